#pragma once
// One read of an in-memory MIDI file through the process-wide reader: the byte and length hooks serve
// the bytes of this read only. The caller holds MidiFileLock and installs its event hooks (every other
// hook is cleared first) before Run.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <cstddef>
#include <vector>

class MidiFileReading {
public:
    // Clears every hook and points the byte hooks at the data, which must outlive the reading.
    MidiFileReading(const uint8* data, size_t size);
    ~MidiFileReading();
    MidiFileReading(const MidiFileReading&) = delete;
    MidiFileReading& operator=(const MidiFileReading&) = delete;

    void Run();
    size_t Position() const { return mPosition; }

private:
    const uint8* mData;
    size_t mSize;
    size_t mPosition = 0;
    MidiFileReading* mPrevious;
};

// The whole file into bytes; false when it cannot be opened, is empty or holds more than maxSize bytes.
bool ReadMidiFileBytes(const char* path, int64 maxSize, std::vector<uint8>& bytes);
