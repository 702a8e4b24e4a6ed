/*
 * Fills drum maps from a 'drm0' block or from another map, writes them back, and answers look-ups
 * by note number. Look-ups go through tables derived from the note list, and shown_count is the
 * state that ties them together: negative means stale. Read rebuilds the tables at once, while
 * ShareNotesOf only marks them stale, so the next ShownNoteIndex rebuilds them and IndexOfPitch
 * scans the list until then.
 */
#include "BaseClasses/Core/DrumMap.h"

#include <algorithm>
#include <cstring>

#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxString.h"

namespace {

// The least a note takes in a 'drm0' block: two 32-bit numbers and an empty name.
constexpr int32 kSmallestNote = 9;

// A string of the block, or the empty name when no data remains.
void ReadName(CxBuffer* in, char (&to)[kDrumNameSize]) {
    CxString text;
    if (in->Remaining() > 0)
        in->ReadString(text);
    DrumMap::CopyName(to, text.Text());
}

} // namespace

void DrumMap::CopyName(char (&to)[kDrumNameSize], const char* from) {
    // Stops at 63 characters, which leaves the last byte for the NUL; null gives an empty name.
    const size_t length = from != nullptr ? strnlen(from, sizeof(to) - 1) : 0;
    if (length > 0)
        std::memcpy(to, from, length);
    to[length] = '\0';
}

DrumNoteList::~DrumNoteList() {
    // The base destructor can't reach this override any more, so owned notes must be deleted here.
    DrumNoteList::MakeEmpty();
}

void DrumNoteList::MakeEmpty() {
    if (owns_notes != 0 || owns_notes_too != 0)
        for (int32 i = 0; i < CountItems(); ++i)
            delete NoteAt(i);
    CxList::MakeEmpty();
}

void DrumMap::Write(CxBuffer* out) const {
    if (out == nullptr)
        return;
    out->WriteInt32(int32(kDrumMapBlockCode));
    out->WriteString(name);
    out->WriteInt32(notes.CountItems());
    for (int32 i = 0; i < notes.CountItems(); ++i) {
        const DrumNote* note = notes.NoteAt(i);
        out->WriteInt32(note->note);
        out->WriteInt32(note->show);
        out->WriteString(note->name);
    }
}

int32 DrumMap::Read(CxBuffer* in) {
    if (in == nullptr || in->Remaining() < 4)
        return -1;
    uint32 code = 0;
    in->ReadUInt32(code);
    if (code != kDrumMapBlockCode)
        return -1;
    ReadName(in, name);
    int32 count = 0;
    if (in->Remaining() > 0)
        in->ReadInt32(count);
    // With 30 bytes left, a stored count of 1000 becomes 30 / 9 = 3, and a negative one 0.
    count = std::clamp(count, 0, in->Remaining() / kSmallestNote);
    // Empty under the old flags: setting owns_notes first would delete notes that another map
    // owns.
    notes.MakeEmpty();
    // The notes made here belong to this map.
    notes.owns_notes = 1;
    for (int32 i = 0; i < count; ++i) {
        auto* note = new DrumNote();
        int32 value = 0;
        // A failed read leaves the remaining fields at their defaults, but the note is still
        // added.
        if (in->ReadInt32(value)) {
            note->note = int16(value);
            if (in->ReadInt32(value)) {
                note->show = int16(value);
                ReadName(in, note->name);
            }
        }
        notes.AddItem(note);
    }
    RebuildShownNotes();
    return 0;
}

void DrumMap::RebuildShownNotes() {
    std::fill(std::begin(pitch_index), std::end(pitch_index), -1);
    // From the end, so the first note on a pitch is the one kept.
    for (int32 i = notes.CountItems() - 1; i >= 0; --i) {
        const DrumNote* note = notes.NoteAt(i);
        if (note != nullptr && note->note >= 0 && note->note < kDrumPitches)
            pitch_index[note->note] = i;
    }
    // Rows follow list order and stop at 128; notes beyond that are still found by pitch.
    shown_count = 0;
    for (int32 i = 0; i < notes.CountItems() && shown_count < kMaxShownNotes; ++i) {
        const DrumNote* note = notes.NoteAt(i);
        if (note->show == 0)
            continue;
        shown_notes[shown_count] = uint8(note->note);
        shown_index[shown_count] = uint8(i);
        ++shown_count;
    }
}

// Unlike IndexOfPitch this may write the tables, so concurrent callers need them built beforehand.
int32 DrumMap::ShownNoteIndex(uint8 note) {
    if (shown_count < 0)
        RebuildShownNotes();
    for (int32 i = 0; i < shown_count; ++i)
        if (shown_notes[i] == note)
            return shown_index[i];
    return -1;
}

int32 DrumMap::IndexOfPitch(int32 pitch) const {
    if (pitch < 0 || pitch >= kDrumPitches)
        return -1;
    if (shown_count >= 0)
        return pitch_index[pitch];
    for (int32 i = 0; i < notes.CountItems(); ++i)
        if (const DrumNote* note = notes.NoteAt(i); note != nullptr && note->note == pitch)
            return i;
    return -1;
}

void DrumMap::ShareNotesOf(const DrumMap& other) {
    if (&other == this)
        return;
    // Must come before the flags are cleared, or notes this map owns would never be deleted.
    notes.MakeEmpty();
    notes.owns_notes = notes.owns_notes_too = 0;
    for (int32 i = 0; i < other.notes.CountItems(); ++i)
        notes.AddItem(other.notes.NoteAt(i));
    CopyName(name, other.name);
    shown_count = -1;
}
