/*
 * Builds chord records, edits their root, bass and octave, and rates their consonance. The
 * functions that build a chord or replace its notes finish with ComputeHarmony, so the stored
 * value follows the notes; code that writes the notes directly has to call it again. Root changes
 * leave it alone, because notes are intervals above the root. An octave below 0 means unset, and
 * the root and transposition code branches on that.
 */
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/PitchMath.h"
#include "BaseClasses/Harmony/VoicingCursor.h"

#include <cstring>

namespace {

using PitchMath::ClampCount;
using PitchMath::FloorDiv;
using PitchMath::PitchClassOf;

void CopyName(char* target, int32 size, const char* source) {
    if (source == nullptr) {
        target[0] = '\0';
        return;
    }
    // strncpy writes no terminator when the source fills the space, so the last byte is set
    // separately.
    std::strncpy(target, source, size_t(size - 1));
    target[size - 1] = '\0';
}

} // namespace

Chord::Chord()
    : notecount(0), bass(kNoBass), kind(kKeyboardChord), harmony(0.0f), savedoctave(kNothingSaved), base(0),
      octave(kOctaveUnset), degree(0), relative(0), basealter(0), bassalter(0), pitchcount(0),
      renderedcount(0), fitflags(0), length(0), start(0), enabled(true) {
    std::memset(name, 0, sizeof(name));
    std::memset(shortname, 0, sizeof(shortname));
    std::memset(symbol, 0, sizeof(symbol));
    std::memset(notes, 0, sizeof(notes));
    std::memset(voicingdata, 0, sizeof(voicingdata));
    std::memset(voicingdoublings, 0, sizeof(voicingdoublings));
    // The doublings records end at this marker rather than at zero, so a zeroed array alone would
    // not read as empty.
    voicingdoublings[0] = kDoublingsEnd;
    std::memset(voicedslots, 0, sizeof(voicedslots));
    std::memset(savedvoicingdata, 0, sizeof(savedvoicingdata));
    std::memset(pitches, 0, sizeof(pitches));
    std::memset(rendered, 0, sizeof(rendered));
}

Chord Chord::ChordFromNotes(const char* chordName, int32 count, const int16* noteList, int32 chordKind,
                            int16 bassNote, bool fromPitches) {
    Chord chord;
    CopyName(chord.name, kNameSize, chordName);
    count = ClampCount(count, kMaxNotes);
    chord.notecount = count;
    if (noteList != nullptr)
        std::memcpy(chord.notes, noteList, sizeof(int16) * size_t(count));
    chord.kind = chordKind;
    chord.bass = bassNote;

    if (fromPitches && count > 0) {
        // Read before the loop, which turns notes[0] into 0. Pitches 62, 65, 69 give octave 5,
        // base 2 and notes 0, 3, 7.
        const int16 first = chord.notes[0];
        chord.octave = first / 12;
        chord.base = int16(first % 12);
        for (int32 i = 0; i < count; ++i)
            chord.notes[i] = int16(chord.notes[i] - first);
    } else {
        chord.octave = kOctaveUnset;
        chord.base = 0;
    }

    // Replaces type, notes, kind and bass, but a base and octave taken from pitches above remain.
    if (chordName != nullptr && std::strcmp(chordName, "tmp") == 0) {
        CopyName(chord.name, kNameSize, "Major");
        CopyName(chord.shortname, kShortNameSize, ",M,Maj");
        chord.notecount = 3;
        chord.notes[0] = 0;
        chord.notes[1] = 4;
        chord.notes[2] = 7;
        chord.kind = kKeyboardChord;
        chord.bass = kNoBass;
    }
    chord.relative = 0;
    chord.ComputeHarmony();
    return chord;
}

Chord Chord::ChordCopy(const Chord* source) {
    Chord chord;
    if (source == nullptr)
        return chord;
    std::memcpy(chord.name, source->name, sizeof(name));
    std::memcpy(chord.shortname, source->shortname, sizeof(shortname));
    chord.notecount = source->UsedNoteCount();
    std::memcpy(chord.notes, source->notes, sizeof(int16) * size_t(chord.notecount));
    chord.kind = source->kind;
    chord.bass = source->bass;
    std::memcpy(chord.voicingdata, source->voicingdata, sizeof(voicingdata));
    chord.voicing = source->voicing;
    std::memcpy(chord.voicingdoublings, source->voicingdoublings, sizeof(voicingdoublings));
    chord.base = source->base;
    chord.basealter = source->basealter;
    chord.bassalter = source->bassalter;
    chord.relative = source->relative;
    // Any nonzero relative forces degree to 1, so the copy counts as degree-based even if the
    // source's degree was 0.
    chord.degree = source->relative != 0 ? 1 : source->degree;
    chord.pitchcount = source->pitchcount;
    std::memcpy(chord.pitches, source->pitches, sizeof(pitches));
    chord.octave = source->octave;
    chord.fitflags = source->fitflags;
    chord.savedoctave = source->savedoctave;
    std::memcpy(chord.savedvoicingdata, source->savedvoicingdata, sizeof(savedvoicingdata));
    chord.length = source->length;
    chord.start = source->start;
    // A disabled source still yields an enabled copy.
    chord.enabled = true;
    chord.ComputeHarmony();
    return chord;
}

// Averages the consonance weight over every pair of notes, each interval folded into one octave. A
// major triad 0, 4, 7 has intervals 4, 7 and 3: (0.6 + 0.85 + 0.5) / 3 = 0.65.
void Chord::ComputeHarmony() {
    const int32 n = UsedNoteCount();
    // No pair to weigh: a lone note counts as a unison, an empty chord as nothing.
    if (n < 2) {
        harmony = n == 1 ? kConsonance[0] : 0.0f;
        return;
    }
    float sum = 0.0f;
    for (int32 i = 0; i < n; ++i) {
        for (int32 j = i + 1; j < n; ++j) {
            int32 interval = int32(notes[j]) - int32(notes[i]);
            if (interval < 0)
                interval = -interval;
            sum += kConsonance[interval % 12];
        }
    }
    harmony = sum / float(n * (n - 1) / 2);
}

void Chord::SetRoot(int16 pitch) {
    if (pitch < 0) {
        base = int16(PitchClassOf(pitch));
    } else if (pitch <= 11) {
        base = pitch;
    } else if (pitch <= 23) {
        // The octave field stays as it was here; only pitches from 24 up set it, as 26 gives
        // octave 2 and base 2.
        base = int16(pitch - 12);
    } else {
        octave = pitch / 12;
        base = int16(pitch % 12);
    }
}

void Chord::SetBass(int16 pitch) {
    bass = pitch < 0 ? kNoBass : int16(pitch % 12);
}

void Chord::TransposeRoot(int32 semitones) {
    // With degree set, base is a scale index, and adding semitones to it would be meaningless.
    if (notecount == 0 || degree != 0)
        return;
    if (octave < 0) {
        base = int16(PitchClassOf(int32(base) + semitones));
        return;
    }
    // Floor division keeps base in 0..11 for any step; within an octave's step it moves the octave by one.
    const int32 r = int32(base) + semitones;
    // Base 10 in octave 4 moved up 3 gives r = 13: octave 5, base 1.
    octave += FloorDiv(r, 12);
    base = int16(PitchClassOf(r));
}

void Chord::EnsureOctave() {
    // Guitar chords keep an unset octave; HasFixedOctave already reports them as fixed.
    if (octave < 0 && kind == kKeyboardChord)
        octave = kDefaultOctave;
}

bool Chord::IsUsable() const {
    if (name[0] == '\0' || notecount == 0)
        return false;
    return enabled;
}

void Chord::SetFromNoteList(const char* chordName, const int16 noteList[7]) {
    CopyName(name, kNameSize, chordName);
    int32 count = 0;
    if (noteList != nullptr) {
        for (int32 i = 0; i < 7; ++i) {
            // Absent entries are closed up, so 0, 4, 7, 255, 14, 255, 255 becomes four notes: 0,
            // 4, 7, 14. A null list leaves the chord with no notes.
            if (noteList[i] != 255)
                notes[count++] = noteList[i];
        }
    }
    notecount = count;
    kind = kKeyboardChord;
    ComputeHarmony();
}

int32 Chord::VoicingSectionLength(const uint8* section) {
    return VoicingCursor::SectionLength(section);
}

int32 Chord::TransposeOctaves(int32 semitones) {
    // Integer division truncates toward zero, so the 6 is added away from zero: 5 gives 0, 6 gives
    // 1, -5 gives 0 and -6 gives -1.
    return semitones >= 0 ? (semitones + 6) / 12 : (semitones - 6) / 12;
}

void AppendNotInScaleMark(char* text, int32 capacity) {
    if (text == nullptr || capacity <= 0)
        return;
    static constexpr char kMark[] = " (!)";
    // The bounded scan stops at capacity; text with no terminator inside it is left untouched.
    const size_t used = strnlen(text, size_t(capacity));
    if (used >= size_t(capacity))
        return;
    // A mark cut short would read as part of the name, so it goes in whole or not at all.
    const size_t add = sizeof(kMark) - 1;
    // The extra 1 is the terminator: with capacity 10, a text of 5 characters takes the mark and
    // one of 6 does not.
    if (used + add + 1 > size_t(capacity))
        return;
    std::memcpy(text + used, kMark, add + 1);
}
