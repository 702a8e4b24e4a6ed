#include "BaseClasses/Audio/WaveFile.h"

#include <cstdlib>

WaveFile::~WaveFile() {
    FileClose(handle);
    for (SoundChunk* chunk : chunks) {
        std::free(chunk->data);
        delete chunk;
    }
}

void DeleteWaveFile(WaveFile* file) {
    delete file;
}
