/*
 * Turns a set of pitches into a chord: one the library already knows, or else a new one named
 * according to the naming mode. The public entry points differ in where the pitches come from;
 * each copies them into a local array and hands it to Build, which searches, names, fills in the
 * notes and, on request, passes a copy to the callback that adds it. The library itself is only
 * read here.
 */
#include "BaseClasses/Libraries/UserDefinedChords.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Harmony/NoteNames.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/ChordRecognition.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The widest interval in semitones above the first note that is written by interval name; a wider
// one switches the chord to semitone numbers.
constexpr int32 kMaxIntervalName = 22;

// A null short name repeats the full name. Each is cut to the size of its field.
void SetNames(Chord& out, const std::string& name, const char* shortName) {
    std::snprintf(out.name, sizeof(out.name), "%s", name.c_str());
    std::snprintf(out.shortname, sizeof(out.shortname), "%s",
                  shortName != nullptr ? shortName : name.c_str());
}

} // namespace

UserDefinedChords::UserDefinedChords(const ChordLibrary& library, int32 namingMode, AddChord addChord)
    : mLibrary(library), mNamingMode(namingMode), mAddChord(std::move(addChord)) {}

bool UserDefinedChords::HasName(const char* name) const {
    for (int32 index = 0;; ++index) {
        const Chord* entry = mLibrary.ChordAt(index);
        if (entry == nullptr)
            return false;
        if (CompareNoCase(entry->name, name) == 0)
            return true;
    }
}

// Takes the first free number: with "New Chord" and "New Chord 1" present, the result is "New
// Chord 2" with the short name "new2". When all numbers are taken, the last one is used again.
void UserDefinedChords::NameNewChord(Chord& out) const {
    if (!HasName("New Chord")) {
        SetNames(out, "New Chord", "new");
        return;
    }
    for (int32 number = 1; number <= kMaxNewChordNumber; ++number) {
        const std::string name = "New Chord " + std::to_string(number);
        if (!HasName(name.c_str())) {
            SetNames(out, name, ("new" + std::to_string(number)).c_str());
            return;
        }
    }
    SetNames(out, "New Chord " + std::to_string(kMaxNewChordNumber), "new");
}

// False when the library supplied the chord, in which case nothing is added; true when a new one
// was built. b may hold no notes, and n must not exceed the chord's note array.
bool UserDefinedChords::Build(const uint8* b, int32 n, Chord& out, bool add, bool keepOctave,
                              bool byPitchClass, bool keepBassWhenEmpty) const {
    if (n > 0 && ChordRecognition::FindByIntervals(mLibrary, b, n, out, byPitchClass) == kCxOk) {
        if (!keepOctave)
            out.octave = Chord::kOctaveUnset;
        return false;
    }

    int32 base = 0;
    if (n == 0) {
        SetNames(out, "-", nullptr);
        if (!keepBassWhenEmpty)
            out.bass = Chord::kNoBass;
    } else {
        // A local copy, so falling back to semitones affects this chord alone.
        int32 mode = mNamingMode;
        bool named = true;
        if (mode == kNameIntervals) {
            for (int32 i = 0; i < n; ++i) {
                if (b[i] - b[0] < 0 || b[i] - b[0] > kMaxIntervalName)
                    mode = kNameSemitones;
            }
        }
        std::string name;
        if (mode == kNameNewChord) {
            NameNewChord(out);
            named = false;
        } else if (mode == kNameNotesWithOctave || mode == kNameNoteClasses) {
            for (int32 i = 0; i < n; ++i) {
                char text[kFormattedNoteNameSize];
                if (mode == kNameNotesWithOctave)
                    FormatNoteName(int16(b[i]), text, nullptr, false);
                else
                    WriteNoteName(int16(b[i]), text, nullptr, false);
                name += text;
            }
        } else if (mode == kNameIntervals || mode == kNameSemitones) {
            Chord intervals;
            intervals.notecount = n;
            for (int32 i = 0; i < n; ++i)
                intervals.notes[i] = int16(b[i] - b[0]);
            if (mode == kNameIntervals) {
                CxString text;
                name = std::string("(") + intervals.IntervalNamesText(text, false).Text() + ")";
            } else {
                name.assign(1, '(');
                // Starts at the second note, as the first is the reference: 60, 64, 67 gives
                // "(+4+7)".
                for (int32 i = 1; i < n; ++i) {
                    name += '+';
                    name += std::to_string(int32(b[i]) - b[0]);
                }
                name += ')';
            }
        } else {
            named = false;
        }
        if (named)
            SetNames(out, name, nullptr);

        // These two modes store notes relative to the first one, which becomes the root: 62, 65,
        // 69 gives root 2 and notes 0, 3, 7. The others count from the C below: base 60 and notes
        // 2, 5, 9.
        if (mode == kNameIntervals || mode == kNameSemitones) {
            out.SetRoot(int16(b[0] % 12));
            for (int32 i = 0; i < n; ++i)
                out.notes[i] = int16(b[i] - b[0]);
        } else {
            base = 12 * (b[0] / 12);
            for (int32 i = 0; i < n; ++i)
                out.notes[i] = int16(b[i] - base);
        }
        out.bass = Chord::kNoBass;
    }
    // out may come in with an earlier chord's notes, so the unused places are cleared.
    for (int32 i = n; i < Chord::kMaxNotes; ++i)
        out.notes[i] = 0;
    // With no notes there is no lowest note to take an octave from: the octave stays unset.
    out.octave = keepOctave && n > 0 ? base / 12 : Chord::kOctaveUnset;
    out.notecount = n;
    out.ComputeHarmony();
    out.kind = Chord::kKeyboardChord;

    // Single notes and empty chords are not added. The callback takes ownership of a copy, and out
    // stays with the caller.
    if (add && n > 1 && mAddChord) {
        auto copy = std::make_unique<Chord>(out);
        if (keepOctave)
            copy->octave = Chord::kOctaveUnset;
        else
            copy->SetRoot(0);
        mAddChord(std::move(copy));
    }
    return true;
}

void UserDefinedChords::AddUserChord(const uint8* keyStates, Chord& out, bool add, bool keepOctave,
                                     bool byPitchClass) const {
    uint8 notes[kMaxNotes];
    int32 count = 0;
    // Keys are read upwards, so the first note is the lowest, and when too many are held the
    // highest are left out. A null array gives the empty chord "-".
    for (int32 key = 0; keyStates != nullptr && key < 128 && count < kMaxNotes; ++key) {
        if (keyStates[key] != 0)
            notes[count++] = uint8(key);
    }
    Build(notes, count, out, add, keepOctave, byPitchClass, false);
}

void UserDefinedChords::AddUserChordFromPitches(uint8* pitches, int32 count, Chord& out, bool add,
                                                bool keepOctave, bool byPitchClass) const {
    const int32 n = pitches == nullptr || count < 0 ? 0 : (count > kMaxNotes ? kMaxNotes : count);
    uint8 notes[kMaxNotes] = {};
    if (n > 0)
        std::memcpy(notes, pitches, size_t(n));
    const bool built = Build(notes, n, out, add, keepOctave, byPitchClass, true);
    if (built && n > 0 && (mNamingMode == kNameIntervals || mNamingMode == kNameSemitones)) {
        // Rewrites the caller's pitches to match the stored notes: 60, 64, 67 becomes 0, 4, 7. The
        // first is saved beforehand because the loop's first step turns it into 0.
        const uint8 first = pitches[0];
        for (int32 i = 0; i < n; ++i)
            pitches[i] = uint8(pitches[i] - first);
    }
}

void UserDefinedChords::AddUserDefinedChord(const Chord& chord, Chord& out, bool add, bool keepOctave,
                                            bool byPitchClass) const {
    uint8 notes[kMaxNotes];
    const int32 n = chord.UsedNoteCount();
    for (int32 i = 0; i < n; ++i)
        notes[i] = uint8((chord.notes[i] + chord.base + chord.basealter) & 0xFF);
    Build(notes, n, out, add, keepOctave, byPitchClass, false);
}
