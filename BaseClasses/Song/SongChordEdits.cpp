// Master-track chord operations: conversions with their reports, fitting and transposing, and chords
// written into the master track as new chord sections or into existing ones.

#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <algorithm>
#include <cstdio>

namespace {

// Rewrites the chords held by the master track's fragment tree. Conversions, fitting and
// transposing are handed to the given fragment, or to the root when it is null, and the
// conversions turn the returned counts into a result code and a message. Inserting and replacing
// work by tick instead: they refresh the structure before looking a fragment up, because their own
// edits move the fragments they search. Appending needs no lookup and adds new sections straight
// to a parent.
constexpr int32 kPlacementGrid = 32;
constexpr int32 kLengthWithoutChordLength = 1024;

// Zero also gives no "s", but the callers here report counts of 1 or more.
const char* Plural(int32 count) {
    return count >= 2 ? "s" : "";
}

// The format must take an int and then a string, in that order. Text longer than 127 characters is
// cut, not overrun.
void Report(CxString* message, const char* format, int32 count) {
    if (message == nullptr)
        return;
    char text[128];
    std::snprintf(text, sizeof(text), format, int(count), Plural(count));
    message->SetTo(text);
}

// A section of a chord written into the master track inherits tempo and beats per bar.
SongFragment* NewChordSection(const Chord& chord, int32 length, Song* song) {
    auto* section = new SongFragment();
    section->level = SongFragment::kSectionLevel;
    section->song = song;
    section->chord = chord;
    section->tempo = -1.0f;
    section->beatsPerBar = -1;
    section->length = length;
    return section;
}

} // namespace

int32 Song::ConvertChordsFromScaleDegrees(CxString* message) {
    return ConvertChordsFromScaleDegrees(nullptr, message);
}

int32 Song::ConvertChordsFromScaleDegrees(SongFragment* fragment, CxString* message) {
    if (message != nullptr)
        message->SetTo("");
    int32 failed = 0;
    int32 converted = 0;
    (fragment != nullptr ? fragment : root.get())->ChordsFromScaleDegrees(&failed, &converted);
    // One failure decides the result even if other chords went through: 2 failed and 5 converted
    // gives -1 and a message about the 2 only.
    if (failed >= 1) {
        Report(message, "%d chord%s could not be converted.", failed);
        return -1;
    }
    // When both counts are zero the message stays empty and the result is still 0.
    if (converted >= 1)
        Report(message, "%d chord%s successfully converted.", converted);
    return 0;
}

int32 Song::ConvertChordsToScaleDegrees(CxString* message, int32 notation) {
    return ConvertChordsToScaleDegrees(nullptr, message, notation);
}

int32 Song::ConvertChordsToScaleDegrees(SongFragment* fragment, CxString* message, int32 notation) {
    if (message != nullptr)
        message->SetTo("");
    int32 failed = 0;
    int32 converted = 0;
    (fragment != nullptr ? fragment : root.get())->ChordsToScaleDegrees(notation, &failed, &converted);
    if (failed >= 1) {
        Report(message, "%d chord%s did not fit the scale.", failed);
        return -1;
    }
    if (converted >= 1)
        Report(message, "%d chord%s successfully converted to universal notation", converted);
    return 0;
}

void Song::FitChordsToScale(SongFragment* fragment, const Scale* scale) {
    if (scale == nullptr)
        return;
    (fragment != nullptr ? fragment : root.get())->FitChordsToScale(*scale);
}

void Song::TransposeHarmony(SongFragment* fragment, int32 semitones, bool scalesToo) {
    (fragment != nullptr ? fragment : root.get())->Transpose(semitones, scalesToo);
}

void Song::InsertChordsAt(int32 tick, const CxList& chords) {
    if (chords.CountItems() == 0)
        return;
    // A negative tick means the start of the song; a tick at or behind the end inserts nothing.
    tick = std::max(tick, 0);
    UpdateStructure();
    if (tick >= root->length)
        return;
    SongFragment* at = FragmentAt(tick, -1);
    if (at == nullptr)
        return;
    // Cuts the fragment so that a boundary lies at the tick: a fragment at 1000 and a tick of 1300
    // split 300 into it.
    if (at->position != tick)
        at->Split(tick - at->position);
    root->ClearSelection();
    // Held in 64 bits so that adding up long chords cannot overflow; it is capped only when a
    // section is placed.
    int64 pos = tick;
    for (int32 i = 0; i < chords.CountItems(); ++i) {
        const auto* chord = static_cast<const Chord*>(chords.ItemAt(i));
        if (chord == nullptr)
            continue;
        // The previous pass inserted a section, so the structure is refreshed and the fragment
        // looked up again instead of reusing an old pointer.
        UpdateStructure();
        SongFragment* found = FragmentAt(tick, -1);
        if (found == nullptr || found->parent == nullptr)
            break;
        // Chords of 512, 0 and 256 inserted at 2048 go to 2048, 2560 and 3584, as the second one
        // takes 1024. Snapping affects the placement only; the running position keeps the exact
        // sum.
        const int32 length = chord->length > 0 ? chord->length : kLengthWithoutChordLength;
        SongFragment* section = NewChordSection(*chord, length, this);
        char newName[SongFragment::kNameSize] = {};
        found->parent->NextFreeChildName(newName);
        section->SetName(newName);
        InsertFragment(SnapTimeFloor(int32(std::min<int64>(pos, INT32_MAX)), kPlacementGrid), section);
        pos += length;
    }
    InvalidateAll();
    UpdateStructure();
}

void Song::ReplaceChordsAt(int32 tick, const CxList& chords) {
    if (chords.CountItems() == 0)
        return;
    tick = std::max(tick, 0);
    UpdateStructure();
    if (tick >= root->length)
        return;
    SongFragment* current = FragmentAt(tick, -1);
    if (current == nullptr)
        return;
    root->ClearSelection();
    for (int32 i = 0; i < chords.CountItems() && current != nullptr; ++i) {
        const auto* chord = static_cast<const Chord*>(chords.ItemAt(i));
        // Only the chord is exchanged, the section keeps its position and length. A null entry
        // changes nothing but still uses up its section.
        if (chord != nullptr)
            current->chord = *chord;
        // The next section starts where this one ends, so 1024 with length 512 leads to 1536.
        // Reaching the root's length ends the loop and drops the remaining chords.
        const int64 next = int64(current->position) + current->length;
        UpdateStructure();
        current = next < root->length ? FragmentAt(int32(next), -1) : nullptr;
    }
}

// A maxLength below 1 means no limit. With a limit of 1000, two chords of 600 become sections of
// 600 and 400, and later chords are left out. A chord without a length gives an empty section
// here, not the default length used when inserting. The structure is not updated here.
void Song::AppendChordSections(SongFragment* parent, const CxList& chords, int32 maxLength) {
    if (parent == nullptr)
        return;
    int64 total = 0;
    for (int32 i = 0; i < chords.CountItems() && (maxLength < 1 || total < maxLength); ++i) {
        const auto* chord = static_cast<const Chord*>(chords.ItemAt(i));
        if (chord == nullptr)
            continue;
        int64 length = std::max(chord->length, 0);
        if (maxLength >= 1 && total + length > maxLength)
            length = maxLength - total;
        parent->AddChild(NewChordSection(*chord, int32(length), this));
        total += length;
    }
}

void Song::SetGlobalEnvelopeMode(int32 mode) {
    globalEnvelopeMode = mode;
    // Only mode 1 touches the tracks, and those with an envelope of their own keep it.
    if (mode != 1)
        return;
    for (int32 i = 0; i < tracks.CountItems(); ++i) {
        Track* track = tracks.ItemAt(i);
        if (track->ownEnvelope == 0)
            track->AssignGlobalEnvelope();
    }
}
