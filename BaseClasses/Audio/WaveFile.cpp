/*
 * Destroys a WAVE file object, closing its handle before freeing its chunks.
 */
#include "BaseClasses/Audio/WaveFile.h"

WaveFile::~WaveFile() {
    FileClose(handle);
    DeleteSoundChunks(chunks);
}

void DeleteWaveFile(WaveFile* file) {
    delete file;
}
