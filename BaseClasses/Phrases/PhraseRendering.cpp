// A phrase rendered into MIDI events for a range of ticks, and the operations that turn what a phrase sounds
// like into plain stored notes: rendering with its variations, conversion to absolute pitches.

#include "BaseClasses/Phrases/Phrase.h"

#include "BaseClasses/Core/MIDIEventList.h"
#include "BaseClasses/Core/StepCounter.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/HarmonySection.h"
#include "BaseClasses/Phrases/NoteResolution.h"
#include "BaseClasses/Phrases/PhraseTrack.h"
#include "BaseClasses/Settings/ModelSettings.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <vector>

namespace {

// An articulation slot holding all ones is empty: EmitArticulation sends nothing for it, and
// ConvertArticulations writes only into slots with this value.
constexpr uint32 kNoArticulation = 0xFFFFFFFFu;
// A keyswitch is held this long.
constexpr int64 kKeyswitchTicks = 32;
// RenderWithVariations clears these bits once the generator is detached; the other flag bits of
// the copied definition stay.
constexpr uint32 kNotGeneratedMask = 0xCC140u;

// Either flag is enough. PlaybackRequest then turns transposeAbsolute off, so absolute notes do
// not take the phrase's transpose.
bool IsAbsoluteCurve(const PhraseDefinition& definition) {
    return (definition.flags & (PhraseDefinition::kAbsoluteCurve | PhraseDefinition::kAbsoluteCurve2)) != 0;
}

// Saturates at the int32 limits, so a 64-bit sum of phrase start and offsets cannot wrap round to
// the other end of the timeline.
int32 TickOf(int64 tick) {
    return int32(std::clamp<int64>(tick, INT32_MIN, INT32_MAX));
}

// The test is a negated >=, so a NaN velocity also ends up as 1.
uint8 NoteOnVelocity(float velocity) {
    // A factor above 1.0 (a variation may write one) is held to the data byte's range; a note-on never
    // gets 0, which would end the note.
    if (!(velocity >= 0.01f))
        return 1;
    return uint8(std::clamp(TruncateToInt32(velocity * 127.0f), 1, 127));
}

// Unlike a note-on, a release velocity may be 0, which is also the result for negative and NaN
// input.
uint8 NoteOffVelocity(float velocity) {
    if (!(velocity > 0.0f))
        return 0;
    return uint8(std::clamp(TruncateToInt32(velocity * 127.0f), 0, 127));
}

// The word packs four bytes from the top: keyswitch note, its velocity, controller number,
// controller value. A note or controller byte of 128 or more turns that half off. 0x24640B50 plays
// key 36 at velocity 100 and sets controller 11 to 80; with 0xFF on top only the controller is
// sent.
void EmitArticulation(uint32 word, int64 at, MIDIEventList& events) {
    if (word == kNoArticulation)
        return;
    const uint32 keyswitch = word >> 24;
    if (keyswitch < 128) {
        events.AddEvent(TickOf(at), MIDIEventList::kNoteOn, uint8(keyswitch), uint8((word >> 16) & 0x7F));
        // The release is added without regard to the range being rendered. A later range does not
        // emit this articulation again, so a release held back here would be lost.
        events.AddEvent(TickOf(at + kKeyswitchTicks), MIDIEventList::kNoteOff, uint8(keyswitch), 0);
    }
    const uint32 controller = (word >> 8) & 0xFF;
    if (controller < 128)
        events.AddEvent(TickOf(at), MIDIEventList::kControlChange, uint8(controller), uint8(word & 0x7F));
}

// What playback asks of the resolution (Phrase::RenderNotes builds the same request).
HarmonyRequest PlaybackRequest(const Phrase& phrase) {
    HarmonyRequest request;
    request.applyTranspose = true;
    // Off for absolute curves, whose absolute notes must keep their pitch. ConvertToAbsolute reads
    // this field again when a note has no harmony.
    request.transposeAbsolute = !IsAbsoluteCurve(phrase.definition);
    request.mode = phrase.transposemode;
    request.amount = phrase.transpose;
    request.showHidden = false;
    request.renderChord = true;
    request.guitarGuard = phrase.track != nullptr && phrase.track->IsGuitarTrack();
    return request;
}

// The flags are replaced, not combined, so earlier marks such as kConvertedFromAbsolute are gone
// afterwards. The pitch must fit the int8 index; ConvertToAbsolute checks for 0 to 127 before
// calling.
void MakeAbsolute(PhraseNote& note, int32 pitch) {
    note.noteflags = PhraseNote::kAbsolute | PhraseNote::kSemitoneOffset;
    note.noteindex = int8(pitch);
    note.pitch = int16(pitch);
    note.noteoffsetsteps = 0;
    note.noteoffsetsemi = 0;
    note.octaveoffset = 0;
}

// The sum is made in 32 bits and then held to the int8 range, so 120 + 12 gives 127 and not a
// wrapped negative value.
int8 AddClamped8(int8 field, int32 amount) {
    return int8(std::clamp<int32>(field + amount, INT8_MIN, INT8_MAX));
}

// The first note that can start or end in a window from the tick: the notes are in start order and none
// is longer than the phrase's longest, so every note starting before from minus that length has ended
// before the window. Without a measure that fits the notes, the walk starts at the first note.
int32 FirstNoteToRender(const Phrase& phrase, int32 from) {
    const PhraseNoteArray& notes = phrase.processed.notes;
    // The measured length counts only while longestnotecount equals the current number of notes; a
    // negative longestnote also rules the shortcut out.
    if (phrase.longestnote < 0 || phrase.longestnotecount != notes.count)
        return 0;
    // With from 2000, phrase start 960 and longest note 480, earliest is 560. A note at 559 ends
    // by tick 1999 at the latest, while one at 560 may end exactly on 2000 and still needs its
    // note-off.
    const int64 earliest = int64(from) - phrase.start - phrase.longestnote;
    if (earliest <= 0)
        return 0;
    // Binary search: notes before low start too early, notes from high on do not. It ends on the
    // first of several notes with equal starts, or on notes.count when all have ended.
    int32 low = 0;
    int32 high = notes.count;
    while (low < high) {
        StepCounter::Step();
        const int32 middle = low + (high - low) / 2;
        if (notes[middle].startbeat < earliest)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

} // namespace

// The range is half open, and a note's on and off are tested separately. Adjoining ranges
// therefore emit each event once, and a note begun in one range gets its note-off in a later one.
// Pitches are taken as stored in the processed notes; nothing is resolved here.
void Phrase::RenderMidiEvents(const Phrase& phrase, int32 from, int32 to, MIDIEventList& events) {
    const PhraseNoteArray& notes = phrase.processed.notes;
    if (phrase.muted != 0 || notes.count == 0)
        return;
    const bool zeroNoteOff = ModelSettings::Get(ModelSetting::kMidiExportAlwaysUse0NoteoffVelocity) != 0;
    for (int32 i = FirstNoteToRender(phrase, from); i < notes.count; ++i) {
        StepCounter::Step();
        const PhraseNote& note = notes[i];
        // The sum is 64-bit so that a late phrase cannot overflow. The casts back to int32 below
        // lose nothing, since they follow a test against from and to.
        const int64 on = int64(phrase.start) + note.startbeat;
        // The notes are in start order: none after this one can fall in the range.
        if (on >= to)
            break;
        // A note of no length would have its note-off sorted before its note-on and hang.
        if (note.IsDeleted() || !note.IsSounding() || note.notelength <= 0)
            continue;
        const uint8 pitch = uint8(note.pitch);
        if (from <= on) {
            // The phrase's own articulation goes out with note 0 only. It and the note's two
            // articulations are added ahead of the note-on, at the same tick.
            if (i == 0)
                EmitArticulation(phrase.articulation, on, events);
            EmitArticulation(note.articulation1, on, events);
            EmitArticulation(note.articulation2, on, events);
            events.AddEvent(int32(on), MIDIEventList::kNoteOn, pitch, NoteOnVelocity(note.velocity));
        }
        // An end exactly on to belongs to the next range: for 0 to 480, a note at 240 with length
        // 240 is released by the range starting at 480.
        const int64 off = on + note.notelength;
        if (from <= off && off < to)
            events.AddEvent(int32(off), MIDIEventList::kNoteOff, pitch,
                            zeroNoteOff ? uint8(0) : NoteOffVelocity(note.velocity));
    }
}

// Makes the processed notes the stored definition, then works the transpose variation and the
// front cut into them. Each setting is reset once it is in the notes, otherwise the next rendering
// would apply it a second time.
void Phrase::RenderWithVariations() {
    definition.CopyFrom(processed, true);
    definition.DetachGenerator();
    definition.flags &= ~kNotGeneratedMask;
    definition.name = "Rendered";
    for (PhraseNote& note : definition.notes) {
        if (!note.IsSounding())
            note.noteflags = PhraseNote::kDeleted;
    }
    definition.RemoveMarkedNotes();
    definition.ClearTransientMarks();
    definition.ClearSecondMarks();
    definition.ResetVelocities();

    // Only the first variation named "Transpose" runs here, and it must do so before
    // variationtranspose is read. The others are dropped by ClearVariations without being run.
    for (int32 i = 0; i < variations.CountItems(); ++i) {
        GeneratorDescriptor* variation = variations.ItemAt(i);
        if (variation != nullptr && variation->name == "Transpose") {
            variation->Process(this, nullptr, nullptr);
            break;
        }
    }
    // Absolute notes that follow transposition take the shift in noteindex. The rest take it as
    // octaves when it divides by 12, else as semitones: -24 lowers octaveoffset by 2, while 7 adds
    // 7 to noteoffsetsemi.
    const int32 shift = variationtranspose;
    if (shift != 0) {
        for (PhraseNote& note : definition.notes) {
            if ((note.noteflags & PhraseNote::kAbsolute) != 0 &&
                (note.noteflags & PhraseNote::kIgnoreTranspose) == 0)
                note.noteindex = AddClamped8(note.noteindex, shift);
            else if (shift % 12 == 0)
                note.octaveoffset = AddClamped8(note.octaveoffset, shift / 12);
            else
                note.noteoffsetsemi = AddClamped8(note.noteoffsetsemi, shift);
        }
        variationtranspose = 0;
    }
    ClearVariations();

    bool anyAbsolute = false;
    for (PhraseNote& note : definition.notes) {
        if ((note.noteflags & PhraseNote::kAbsolute) == 0)
            continue;
        // Absolute notes are pinned to their rendered pitch, which overwrites any shift just added
        // to noteindex.
        note.noteindex = int8(uint8(note.pitch & 0xFF));
        anyAbsolute = true;
    }
    if (anyAbsolute) {
        transpose = 0;
        if (track != nullptr)
            track->InvalidateAll(this, true);
    }

    // ClearSection must come first, as its bounds are in the old note times. With a cut of 256, a
    // note at 300 moves to 44 while the phrase start moves 256 later, so it sounds at the same
    // moment.
    const int32 cut = maskbeginning;
    if (cut > 0) {
        // Notes inside the front cut go; notes sounding past it start again there.
        definition.ClearSection(0, cut, true, false);
        for (PhraseNote& note : definition.notes)
            note.startbeat -= cut;
        definition.length -= cut;
        start += cut;
        length -= cut;
        maskbeginning = 0;
    }
    timeoffset = 0;
}

// Works in two passes: the first only fills the pitch list and may return false, the second
// rewrites the notes. A result of true does not mean that every note survived, since notes without
// a usable pitch are removed.
bool Phrase::ConvertToAbsolute() {
    HarmonyRequest request = PlaybackRequest(*this);
    // The pitches are worked out first, so a note that cannot be resolved leaves the phrase unchanged.
    std::vector<int32> pitches(size_t(definition.CountNotes()), PhraseNote::kSilentPitch);
    const HarmonySection* harmonyFragment = nullptr;
    PreparedHarmony harmony;
    for (int32 i = 0; i < definition.CountNotes(); ++i) {
        PhraseNote note = definition.notes[i];
        if (note.IsDeleted())
            continue;
        if ((note.noteflags & PhraseNote::kConvertedFromAbsolute) != 0) {
            // Such a note carries its pitch in pitch2. The unsigned cast lets one comparison
            // reject negative values too: -1 becomes 65535 and counts as silent.
            const uint16 stored = uint16(note.pitch2);
            pitches[size_t(i)] = stored < 128 ? int32(stored) : PhraseNote::kSilentPitch;
            continue;
        }
        const int64 position = int64(start) + timeoffset + note.startbeat;
        const HarmonySection* fragment = nullptr;
        if (track != nullptr) {
            // Harmony is looked up where the note sounds, time offset included. The clamped lookup
            // is tried only when the exact one finds no section.
            fragment = track->HarmonyAt(TickOf(position), -1);
            if (fragment == nullptr)
                fragment = track->HarmonyAtClamped(TickOf(position), -1);
        }
        const Chord* chord = fragment != nullptr ? fragment->SectionChord() : nullptr;
        const Scale* scale = fragment != nullptr ? fragment->SectionScale() : nullptr;
        // Harmony is prepared again only when the section changes, so a run of notes in one
        // section shares the work. PrepareHarmony gets a copy of the chord, which keeps the
        // section's own chord out of its reach.
        if (chord != nullptr && scale != nullptr && fragment != harmonyFragment) {
            Chord working = *chord;
            harmony = PrepareHarmony(&working, scale, request);
            harmonyFragment = fragment;
        }
        if (chord == nullptr || scale == nullptr || !harmony.valid) {
            // An absolute note needs no harmony; a relative one without it has no pitch to keep.
            if ((note.noteflags & PhraseNote::kAbsolute) == 0)
                return false;
            int32 pitch = note.noteindex;
            // The transpose is added by hand because no resolution runs on this path: index 60
            // with a transpose of 5 gives 65.
            if (transposemode != kTransposeDisable && request.transposeAbsolute &&
                (note.noteflags & PhraseNote::kIgnoreTranspose) == 0)
                pitch += transpose;
            pitches[size_t(i)] = pitch;
            continue;
        }
        pitches[size_t(i)] = ResolvePreparedNote(note, harmony);
    }
    for (int32 i = 0; i < definition.CountNotes(); ++i) {
        PhraseNote& note = definition.notes[i];
        if (note.IsDeleted())
            continue;
        const int32 pitch = pitches[size_t(i)];
        if ((note.noteflags & PhraseNote::kConvertedFromAbsolute) != 0 && pitch >= 0 && pitch <= 127) {
            // The rendered pitch stays what was last rendered.
            const int16 rendered = note.pitch;
            MakeAbsolute(note, pitch);
            note.pitch = rendered;
            continue;
        }
        // A pitch outside the MIDI range cannot be stored as an absolute note, so the note is
        // marked here and removed after the loop, which keeps the indices in step with pitches.
        if (pitch >= 0 && pitch <= 127)
            MakeAbsolute(note, pitch);
        else
            note.noteflags = PhraseNote::kDeleted;
    }
    definition.RemoveMarkedNotes();
    // The transpose is now part of the stored pitches and would otherwise be added again.
    transpose = 0;
    return true;
}

// Turns keyswitch notes into articulation words on the notes that start while the key is held,
// then removes the keyswitch notes. Generated definitions are left alone, as are tracks whose
// controller or articulation set is 0.
void Phrase::ConvertArticulations() {
    if (track == nullptr || (definition.flags & PhraseDefinition::kGenerated) != 0)
        return;
    KeyswitchTable table;
    // A value of -1 means that the key is no keyswitch. As an unsigned word it equals
    // kNoArticulation, so it must never be stored as an articulation.
    std::fill(std::begin(table.value), std::end(table.value), -1);
    std::fill(std::begin(table.hash), std::end(table.hash), 0);
    if (!track->CollectKeyswitches(table) || table.controllerSet == 0 || table.articulationSet == 0)
        return;
    auto keyswitchOf = [&table](const PhraseNote& note) {
        // A negative index is read as key 0, so the lookup cannot reach in front of the table.
        const int32 key = std::max<int32>(note.noteindex, 0);
        return table.value[key];
    };
    PhraseNoteArray& notes = definition.notes;
    for (int32 k = 0; k < notes.count; ++k) {
        PhraseNote& keyswitch = notes[k];
        if (keyswitch.IsDeleted() || (keyswitch.noteflags & PhraseNote::kAbsolute) == 0 ||
            keyswitchOf(keyswitch) == -1)
            continue;
        const int32 value = keyswitchOf(keyswitch);
        const int32 hash = table.hash[std::max<int32>(keyswitch.noteindex, 0)];
        const int64 end = int64(keyswitch.startbeat) + keyswitch.notelength;
        // The scan starts at 0, not k + 1, because a note sharing the keyswitch's start may stand
        // before it in the array. Stopping at end relies on the notes being in start order.
        for (int32 j = 0; j < notes.count && notes[j].startbeat < end; ++j) {
            PhraseNote& note = notes[j];
            if (note.IsDeleted() || keyswitchOf(note) != -1 || note.startbeat < keyswitch.startbeat)
                continue;
            if (note.articulation1 == kNoArticulation) {
                note.articulation1 = uint32(value);
                note.artihash1 = hash;
            } else if (note.articulation2 == kNoArticulation) {
                note.articulation2 = uint32(value);
                note.artihash2 = hash;
            } else {
                // Both slots are taken, so a third keyswitch over the same note changes nothing on
                // it.
                continue;
            }
            note.controllerset = table.controllerSet;
            note.articulationset = table.articulationSet;
        }
        // Only marked here: removing it at once would shift the indices that both loops are using.
        keyswitch.noteflags = PhraseNote::kDeleted;
    }
    definition.RemoveMarkedNotes();
}
