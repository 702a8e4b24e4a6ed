#pragma once
// The WAVE sound-file object. Reading, writing and finishing the header are the audio engine's work;
// what is here is what destroying the object needs: its handle and the chunk records it owns.

#include <vector>

#include "CORVEX/UtilityKit/CxTypes.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "CORVEX/UtilityKit/SoundChunk.h"

class WaveFile {
public:
    enum Mode : int32 { kRead = 0, kCreate = 1, kEdit = 2 };

    WaveFile() = default;
    // Closes the handle and frees the chunk records with their data blocks.
    ~WaveFile();

    WaveFile(const WaveFile&) = delete;
    WaveFile& operator=(const WaveFile&) = delete;

    FileHandle handle = kInvalidFileHandle;
    int32 mode = kRead;
    int64 bytesWritten = 0;
    // Owned, in file order; the first is the outer RIFF chunk. A chunk's data block is malloc'ed.
    std::vector<SoundChunk*> chunks;
    SoundChunk* formatChunk = nullptr;
    SoundChunk* dataChunk = nullptr;
};

// Destroys the object (null is allowed).
void DeleteWaveFile(WaveFile* file);
