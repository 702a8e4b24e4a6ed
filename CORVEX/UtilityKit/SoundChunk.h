#pragma once
// The chunk record of the sound-file readers and writers: one chunk of a RIFF or FORM file.

#include <cstdlib>
#include <vector>

#include "CORVEX/UtilityKit/CxTypes.h"

struct SoundChunk {
    SoundChunk(uint32 chunkId, uint32 chunkFormType, uint32 chunkSize, int64 chunkDataOffset,
               SoundChunk* chunkParent, int32 value, void* chunkData)
        : id(chunkId), formType(chunkFormType), size(chunkSize), dataOffset(chunkDataOffset),
          parent(chunkParent), callerValue(value), data(chunkData) {}

    uint32 id;
    uint32 formType;    // the form code after a container's header; 0 for other chunks
    uint32 size;        // bytes of data
    int64 dataOffset;   // the 8-byte header lies just before
    SoundChunk* parent; // null for the outermost chunk
    bool headerChanged = false;
    int32 depth = 0; // set by the sound-file code after construction
    bool dataChanged = false;
    bool flag = false; // meaning given by the sound-file code
    int32 callerValue; // meaning given by the sound-file code
    void* data;        // the chunk's bytes in memory, or null
};

// Frees chunk records the sound-file objects own, with their malloc'ed data blocks, and empties the list.
inline void DeleteSoundChunks(std::vector<SoundChunk*>& chunks) {
    for (SoundChunk* chunk : chunks) {
        std::free(chunk->data);
        delete chunk;
    }
    chunks.clear();
}
