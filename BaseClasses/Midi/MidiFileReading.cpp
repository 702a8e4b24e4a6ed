/*
 * Feeds an in-memory MIDI file to the process-wide reader, whose hooks carry no context and so
 * find their bytes through gActive. The constructor installs the byte hooks, Run parses, and the
 * destructor clears every hook and makes the earlier reading current again.
 */
#include "BaseClasses/Midi/MidiFileReading.h"

#include "BaseClasses/Core/StandardMidiFile.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

MidiFileReading* gActive = nullptr;

} // namespace

MidiFileReading::MidiFileReading(const uint8* data, size_t size)
    : mData(data), mSize(size), mPrevious(gActive) {
    ResetMidiFileHooks();
    gActive = this;
    Mf_getc = [] {
        MidiFileReading* r = gActive;
        // A data byte of 0xFF comes back as 255, so it cannot be mistaken for the -1 that marks
        // the end.
        return r != nullptr && r->mPosition < r->mSize ? int32(r->mData[r->mPosition++]) : -1;
    };
    Mf_filesize = [] {
        const MidiFileReading* r = gActive;
        return r != nullptr ? int32(std::min<size_t>(r->mSize, size_t(std::numeric_limits<int32>::max())))
                            : 0;
    };
}

MidiFileReading::~MidiFileReading() {
    ResetMidiFileHooks();
    gActive = mPrevious;
}

void MidiFileReading::Run() {
    if (mSize > 0)
        mfread();
}

bool ReadMidiFileBytes(const char* path, int64 maxSize, std::vector<uint8>& bytes) {
    bytes.clear();
    if (path == nullptr || path[0] == '\0')
        return false;
    FILE* file = std::fopen(NativePath(path).c_str(), "rb");
    if (file == nullptr)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    // A failed ftell gives -1 and is refused here like an empty file, so the resize below gets a
    // length from 1 to maxSize.
    ok = ok && size > 0 && size <= maxSize && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(size_t(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
    }
    std::fclose(file);
    if (!ok)
        bytes.clear();
    return ok;
}
