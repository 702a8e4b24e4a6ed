#include "BaseClasses/Audio/AiffFile.h"

#include <cstdlib>

AiffFile::~AiffFile() {
    FileClose(handle);
    DeleteSoundChunks(chunks);
    std::free(extra);
}

void DeleteAiffFile(AiffFile* file) {
    delete file;
}
