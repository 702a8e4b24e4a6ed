/*
 * Carries chords, progressions and scales in messages as their chunk bytes, through two templates
 * that need no more of a type than WriteChunk and ReadChunk.
 */
#include "App/ChordSelector/ChordMessages.h"

#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxTypeCodes.h"

namespace {

template <typename TRecord> void AddRecord(CxMessage& message, const char* name, const TRecord& record) {
    CxBuffer buffer;
    record.WriteChunk(buffer);
    // After writing, the offset marks the end of the chunk and so gives its length.
    message.AddData(name, kCxTypeBuffer, buffer.buffer, uint32(buffer.offset));
}

template <typename TRecord> bool FindRecord(const CxMessage& message, const char* name, TRecord& out) {
    const void* data = nullptr;
    uint32 size = 0;
    if (message.FindData(name, kCxTypeBuffer, &data, &size) != kCxOk || data == nullptr)
        return false;
    CxBuffer buffer(data, int32(size));
    return out.ReadChunk(buffer) == 0;
}

} // namespace

void AddChord(CxMessage& message, const char* name, const Chord& chord) {
    AddRecord(message, name, chord);
}

bool FindChord(const CxMessage& message, const char* name, Chord& out) {
    // Read into a copy, since a chunk that fails halfway may already have changed some members;
    // out is assigned after a complete read.
    Chord read = out;
    if (!FindRecord(message, name, read))
        return false;
    out = read;
    return true;
}

void AddProgression(CxMessage& message, const char* name, const ChordProgression& progression) {
    AddRecord(message, name, progression);
}

// Reads straight into out, whose content is not to be used after false. HandleOpenForProgression
// therefore passes a fresh object and assigns from it on success.
bool FindProgression(const CxMessage& message, const char* name, ChordProgression& out) {
    return FindRecord(message, name, out);
}

void AddScale(CxMessage& message, const char* name, const Scale& scale) {
    AddRecord(message, name, scale);
}

bool FindScale(const CxMessage& message, const char* name, Scale& out) {
    Scale read = out;
    if (!FindRecord(message, name, read))
        return false;
    out = read;
    return true;
}
