#include "BaseClasses/Audio/AiffFile.h"

#include <cstdlib>

AiffFile::~AiffFile() {
    FileClose(handle);
    for (SoundChunk* chunk : chunks) {
        std::free(chunk->data);
        delete chunk;
    }
    std::free(extra);
}

void DeleteAiffFile(AiffFile* file) {
    delete file;
}
