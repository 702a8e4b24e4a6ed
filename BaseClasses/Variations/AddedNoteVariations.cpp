/*
 * Builds two variations that thicken a phrase with companion notes: one at a scale interval, the
 * other at the chord note one to three places away. Each setup function fills a descriptor with
 * the same three kinds of row and hands over its apply function, which reads the rows by position
 * at the phrase's start. Both apply functions reserve room, append companions behind the original
 * notes, mark originals for removal if asked, and only then remove and sort. They work on a single
 * phrase and return at once when a track range is given.
 */
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/NoteResolution.h"
#include "BaseClasses/Phrases/PitchToRelativeNote.h"
#include "BaseClasses/Variations/VariationSetups.h"

#include <algorithm>
#include <array>

namespace {

// Companions go down by at most this many octaves.
constexpr int32 kLowestOctaveLevel = 5;

// Two companions share each level: k = 2 and 3 give 1, k = 4 and 5 give 2, and k = 10 and 11 give
// 5, which is as far as a polyphony of 12 reaches.
int32 OctaveLevel(int32 k) {
    return std::min(k / 2, kLowestOctaveLevel);
}

// The number includes the note itself, so the minimum of 2 means one companion. The apply
// functions clamp to the same 2 to 12, so a wider range here has no effect unless the clamps
// change too.
ParameterSpec PolyphonyParameter() {
    return {.key = "poly",
            .label = "Polyphony",
            .help = "Specify polyphony.",
            .format = "%.0f",
            .flags = kOneValueRow,
            .options = 0x1,
            .minimum = 2.0f,
            .maximum = 12.0f,
            .value = 2.0f,
            .minLabel = "2",
            .maxLabel = "12"};
}

ParameterSpec MuteParameter(const char* help) {
    return HeldSwitchRow("muteorig", "Mute Original Notes", help);
}

// The chord-note conversions of the pitches against one chord and scale, made once per pitch: the search
// for companions meets the same pitches note after note.
class ChordNoteTable {
public:
    // Only the marks are cleared: IsChordNote rewrites an unmarked entry before reading it. Needed
    // whenever the chord changes, because the entries hold conversions against the former one.
    void Reset() { known.fill(false); }

    // Whether the pitch converts to a chord note without offsets; the conversion in fields.
    bool IsChordNote(int32 pitch, const Scale* scale, Chord& chord, PhraseNote& fields) {
        // The pitch serves as an index without a check, so the caller has to keep it within 0 to
        // 127.
        Entry& entry = entries[size_t(pitch)];
        if (!known[size_t(pitch)]) {
            int8 steps = 0;
            int8 semitones = 0;
            PitchToRelativeNote(kConvertChordSemitones, pitch, scale, &chord, &entry.flags, &entry.index,
                                &steps, &semitones, &entry.octave);
            entry.chordNote = steps == 0 && semitones == 0;
            known[size_t(pitch)] = true;
        }
        // The fields are written even when the answer is false, so they mean a chord note only
        // after true.
        fields.noteflags = entry.flags;
        fields.noteindex = entry.index;
        fields.octaveoffset = entry.octave;
        return entry.chordNote;
    }

private:
    struct Entry {
        uint32 flags = 0;
        int8 index = 0;
        int8 octave = 0;
        bool chordNote = false;
    };
    std::array<Entry, 128> entries{};
    std::array<bool, 128> known{};
};

// Used when the context gives no harmony: a plain major triad and the major scale.
struct DefaultHarmony {
    DefaultHarmony() : chord(Chord::ChordFromText("tmp")), scale("Major", 0, nullptr) {}
    Chord chord;
    Scale scale;
};

} // namespace

// The order of the choices is part of the arithmetic in ApplyAddInterval: seven intervals above,
// from second to octave, then seven below in the same order. The rows are read as 0, 1 and 2, so
// they can't be reordered alone.
void SetupAddInterval(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Add Interval", 0x2040);
    descriptor.explanation = "Duplicate notes at the selected interval below the note.";
    AddParameters(
        descriptor,
        {HeldChoiceRow("interval",
                       "Interval|Second Above|Third Above|Fourth Above|Fifth Above|Sixth Above|Seventh "
                       "Above|Octave Above|Second Below|Third Below|Fourth Below|Fifth Below|Sixth "
                       "Below|Seventh Below|Octave Below",
                       "Specify interval.", 13.0f, 1.0f),
         PolyphonyParameter(),
         MuteParameter("The original notes will be removed, and only the newly added notes will "
                       "sound.")});
    KeepDefaultRowHeights(descriptor);
    descriptor.process = ApplyAddInterval;
}

// Three choices above come first, then three below; ApplyAddChordNotes turns the position into a
// signed count and relies on this.
void SetupAddChordNotes(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Add Chord Notes", 0x2040);
    descriptor.explanation = "Add chord notes above or below the note.";
    AddParameters(
        descriptor,
        {HeldChoiceRow("numchnotes",
                       "Interval|1 Chord Note Interval Above|2 Chord Notes Interval Above|3 Chord Notes "
                       "Interval Above|1 Chord Note Interval Below|2 Chord Notes Interval Below|3 Chord "
                       "Notes Interval Below",
                       "Specify number of chord note interval to add.", 5.0f, 3.0f),
         PolyphonyParameter(),
         MuteParameter("The original notes will be removed, and only added chord notes will sound.")});
    KeepDefaultRowHeights(descriptor);
    descriptor.process = ApplyAddChordNotes;
}

void ApplyAddInterval(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                      const int64* values) {
    if (descriptor == nullptr || target.phrase == nullptr || target.range != nullptr)
        return;
    Phrase& phrase = *target.phrase;
    const int32 tick = phrase.Start();
    const int32 interval = ParameterInt(*descriptor, 0, tick);
    const int32 poly = std::clamp(ParameterInt(*descriptor, 1, tick), 2, 12);
    const bool mute = ParameterInt(*descriptor, 2, tick) != 0;
    // Choices 0 to 6 become 1 to 7 steps up, choices 7 to 13 become 1 to 7 steps down: choice 1, a
    // third above, gives 2, and choice 8, a third below, gives 6 - 8 = -2.
    int32 steps = interval <= 6 ? interval + 1 : 6 - interval;
    // An octave takes as many steps as the scale has notes: with a five-note scale the 7 becomes
    // 5.
    if (steps == 7 || steps == -7) {
        const Scale* scale = ScaleInForce(ContextScaleList(codes, values));
        const int32 octave = scale != nullptr ? scale->UsedIntervalCount() : 7;
        steps = steps > 0 ? octave : -octave;
    }
    PhraseDefinition& container = phrase.processed;
    // Counted before anything is added, so the loop never visits its own companions. Ten notes at
    // polyphony 3 gain two each and need 30 places.
    const int32 n = container.CountNotes();
    container.EnsureCapacity(n * poly);
    for (int32 i = 0; i < n; ++i) {
        const PhraseNote note = container.notes[i];
        if (note.IsDeleted())
            continue;
        // The first companion carries the interval without an octave drop. From k = 2 on, each
        // pair lies an octave further down, one with the interval and one without: the even k has
        // it for an interval above, the odd k for one below.
        for (int32 k = 1; k < poly; ++k) {
            PhraseNote copy = note;
            int32 delta = 0;
            bool withInterval = k == 1;
            if (k >= 2) {
                const int32 m = OctaveLevel(k);
                copy.octaveoffset = int8(-m);
                delta = -12 * m;
                withInterval = (k % 2 == 0) == (steps > 0);
            }
            if (withInterval) {
                copy.noteoffsetsteps = int8(copy.noteoffsetsteps + steps);
                delta += steps;
            }
            copy.pitch = ShiftedPitch(note.pitch, delta);
            container.AddNote(copy);
        }
        if (mute)
            container.MarkNoteRemoved(i);
    }
    // Removal waits until the loop is over, because it would shift the indexes that the loop still
    // uses.
    container.RemoveMarkedNotes();
    container.SortNotes();
}

void ApplyAddChordNotes(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                        const int64* values) {
    if (descriptor == nullptr || target.phrase == nullptr || target.range != nullptr)
        return;
    Phrase& phrase = *target.phrase;
    const int32 tick = phrase.Start();
    const int32 choice = ParameterInt(*descriptor, 0, tick);
    const int32 poly = std::clamp(ParameterInt(*descriptor, 1, tick), 2, 12);
    const bool mute = ParameterInt(*descriptor, 2, tick) != 0;
    // Positive counts search upward, negative ones downward: choice 1 gives 2, choice 4 gives 2 -
    // 4 = -2.
    const int32 count = choice <= 2 ? choice + 1 : 2 - choice;
    const CxList* chords = ContextChordList(codes, values);
    // Has to live for the whole call, since scale may point into it.
    DefaultHarmony fallback;
    const Scale* scale = ScaleInForce(ContextScaleList(codes, values));
    if (scale == nullptr)
        scale = &fallback.scale;
    // Rendering caches pitches in the chord: work on a copy, never on the context's chords.
    Chord working = fallback.chord;
    // Null stands for the fallback chord, which the working copy already holds, so leading notes
    // without a chord need neither a copy nor a reset.
    const Chord* workingFrom = nullptr;
    ChordNoteTable table;
    PhraseDefinition& container = phrase.processed;
    const int32 n = container.CountNotes();
    // The notes grow by a fixed step: room for every companion at once spares a copy of the list per step.
    container.EnsureCapacity(n * poly);
    for (int32 i = 0; i < n; ++i) {
        const PhraseNote note = container.notes[i];
        if (note.IsDeleted() || note.pitch < 0)
            continue;
        const Chord* inForce = ChordAtTick(chords, SongTick(int64(tick) + note.startbeat));
        if (inForce != workingFrom) {
            working = inForce != nullptr ? *inForce : fallback.chord;
            workingFrom = inForce;
            table.Reset();
        }
        PhraseNote probe = note;
        const int32 pitch =
            ResolveNotePitch(probe, &working, scale, false, false, kTransposeDisable, 0, true);
        if (pitch < 0)
            continue;
        const int32 direction = count > 0 ? 1 : -1;
        int32 met = 0;
        PhraseNote companion = note;
        bool found = false;
        // Walks away from the note one semitone at a time and counts the chord notes it meets.
        // With C, E and G in force, pitch 60 and count 2, it passes 64 as the first and stops at
        // 67. Running out of 0 to 127 leaves found false.
        for (int32 p = pitch + direction; p >= 0 && p <= 127; p += direction) {
            if (!table.IsChordNote(p, scale, working, companion) || ++met < std::abs(count))
                continue;
            // The fields from the table name this pitch exactly, so offsets inherited from the
            // note must not be added to it.
            companion.noteoffsetsteps = 0;
            companion.noteoffsetsemi = 0;
            companion.pitch = int16(p);
            found = true;
            break;
        }
        // A note without a companion stays, even when originals are to be muted, so no gap appears
        // in its place.
        if (!found)
            continue;
        container.AddNote(companion);
        // k = 1 was the companion itself. With the note at 60, the companion at 67 and polyphony
        // 4, k = 2 shifts 67 by -12 and k = 3 shifts 60 by -12.
        for (int32 k = 2; k < poly; ++k) {
            const int32 m = OctaveLevel(k);
            // Even k takes the companion above the note, odd k below it; the note itself the other turn.
            const bool takeCompanion = (k % 2 == 0) == (count > 0);
            PhraseNote copy = takeCompanion ? companion : note;
            copy.octaveoffset = int8(takeCompanion ? companion.octaveoffset - m : -m);
            // What sounds follows the octave the copy names.
            copy.pitch = ShiftedPitch(copy.pitch, -12 * m);
            container.AddNote(copy);
        }
        if (mute)
            container.MarkNoteRemoved(i);
    }
    container.RemoveMarkedNotes();
    container.SortNotes();
}
