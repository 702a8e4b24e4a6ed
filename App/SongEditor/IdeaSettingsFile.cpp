/*
 * Turns a track's idea settings into one block of bytes and back; a file and the clipboard are
 * just two places to keep that block. Saving and copying take the bytes from ChunkOf, while
 * loading and pasting both pass through LoadBytes, so a rule added there holds for either way in.
 * An empty block stands for nothing to save or paste.
 */
#include "App/SongEditor/IdeaSettingsFile.h"

#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::vector<uint8>& Clipboard() {
    static std::vector<uint8> bytes;
    return bytes;
}

std::vector<uint8> ChunkOf(const Track& track) {
    CxBuffer buffer;
    track.WriteIdeaChunk(buffer);
    if (buffer.buffer == nullptr || buffer.offset <= 0)
        return {};
    return std::vector<uint8>(buffer.buffer, buffer.buffer + buffer.offset);
}

} // namespace

// The test is case-sensitive: "a.qvIDEA" stays as it is, while "a.QVIDEA" becomes
// "a.QVIDEA.qvIDEA".
std::string IdeaSettingsFile::WithExtension(const char* path) {
    std::string full = path != nullptr ? path : "";
    const size_t length = std::strlen(kExtension);
    if (full.size() < length || full.compare(full.size() - length, length, kExtension) != 0)
        full += kExtension;
    return full;
}

std::string IdeaSettingsFile::Save(const Track& track, const char* path) {
    if (path == nullptr || path[0] == '\0')
        return {};
    const std::string full = WithExtension(path);
    const std::vector<uint8> bytes = ChunkOf(track);
    if (bytes.empty() || WriteFileAtomically(full.c_str(), bytes.data(), bytes.size()) < 0)
        return {};
    return full;
}

bool IdeaSettingsFile::LoadBytes(Track& track, const uint8* data, size_t size) {
    if (data == nullptr || size == 0 || size > kMaxFileBufferSize)
        return false;
    // A chunk that fails part-way would leave the lists half read: the scratch track takes it first.
    Track scratch(-1, nullptr, track.GetSong(), false);
    CxBuffer trial(data, int32(size));
    if (scratch.ReadIdeaChunk(trial) != 0)
        return false;
    // A second buffer starts again at the first byte, whatever the trial read has used up.
    CxBuffer in(data, int32(size));
    return track.ReadIdeaChunk(in) == 0;
}

bool IdeaSettingsFile::Load(Track& track, const char* path) {
    if (path == nullptr)
        return false;
    void* block = nullptr;
    const int32 read = ReadFileToBuffer(path, &block);
    // Takes the block before the result is looked at, so that it is freed after a failed read too;
    // free accepts null.
    const std::unique_ptr<void, decltype(&std::free)> owned(block, &std::free);
    return read > 0 && LoadBytes(track, static_cast<const uint8*>(block), size_t(read));
}

void IdeaSettingsFile::Copy(const Track& track) {
    Clipboard() = ChunkOf(track);
}

bool IdeaSettingsFile::Paste(Track& track) {
    const std::vector<uint8>& bytes = Clipboard();
    return !bytes.empty() && LoadBytes(track, bytes.data(), bytes.size());
}

bool IdeaSettingsFile::HasClipboard() {
    return !Clipboard().empty();
}

void IdeaSettingsFile::ForgetClipboard() {
    Clipboard().clear();
}

void IdeaSettingsFile::Clear(Track& track) {
    track.ResetIdeaSettings();
}
