#pragma once
// The AIFF and AIFC sound-file object. Reading, writing and finishing the header are the audio engine's
// work; what is here is what destroying the object needs: its handle, the chunk records and the extra
// block it owns.

#include <vector>

#include "CORVEX/UtilityKit/CxTypes.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "CORVEX/UtilityKit/SoundChunk.h"

class AiffFile {
public:
    enum Mode : int32 { kRead = 0, kCreate = 1, kEdit = 2 };

    AiffFile() = default;
    // Closes the handle and frees the chunk records with their data blocks and the extra block.
    ~AiffFile();

    AiffFile(const AiffFile&) = delete;
    AiffFile& operator=(const AiffFile&) = delete;

    FileHandle handle = kInvalidFileHandle;
    int32 mode = kRead;
    int64 bytesWritten = 0;
    uint32 frameCount = 0;
    // Owned, in file order; the first is the outer FORM chunk. A chunk's data block is malloc'ed.
    std::vector<SoundChunk*> chunks;
    SoundChunk* formatChunk = nullptr; // 'COMM'
    SoundChunk* dataChunk = nullptr;   // 'SSND'
    void* extra = nullptr;             // malloc'ed
};

// Destroys the object (null is allowed).
void DeleteAiffFile(AiffFile* file);
