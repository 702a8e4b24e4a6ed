// factorygen: writes the factory phrases, rhythms and chord progressions the program ships into DIR/DB
// ("Phrases.qvPHRS", "Rhythms.qvRHYT", "FactoryProgressions.qvCHPR") through the libraries' own writers.
// The phrases are written relative to the harmony (chord tones, scale steps from them, the chord's bass),
// so they follow whatever chords they are played over; the drum phrases are fixed General MIDI notes. The
// progressions are written in scale degrees, so they fit any key. Chord symbols are read with the chord
// library of the shipped data in DATA. Usage: factorygen DATA DIR
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionDB.h"
#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Session/LibraryLoader.h"
#include "tools/ShippedLibraries.h"
#include "tools/ToolArguments.h"

namespace {

// Times in this file are in ticks, 256 to a beat. That makes a bar 1024, an eighth 128 and a
// sixteenth 64, all without rounding. The lengths below often end 16 or 32 ticks early to leave a
// short gap before the next note.
constexpr int32 kBeat = 256;
constexpr int32 kBar = 4 * kBeat;
constexpr int32 kEighth = kBeat / 2;
constexpr int32 kSixteenth = kBeat / 4;
// Swung eighths and triplets: two thirds of a beat, rounded to the tick.
constexpr int32 kSwing = 171;

constexpr const char* kProgressionsFile = "FactoryProgressions.qvCHPR";
// A fixed creation date, so that the files are written again byte for byte.
constexpr const char* kCreationDate = "2026-01-01";
// The same day as kCreationDate with a time added. Both go into the tags of a record, so change
// them together.
constexpr const char* kCreationDateTime = "2026-01-01 00:00:00";

// Accent levels (as velocities: 127, 101, 76).
constexpr int8 kStrong = -1;
// Accents are negative, so they share the one level field with the velocities 1 to 127 without
// overlapping them.
constexpr int8 kMedium = -2;
constexpr int8 kSoft = -3;

// The parts of a chord a phrase note names.
enum Tone : int8 { kRoot = 0, kThird = 1, kFifth = 2, kFourthTone = 3 };

struct Note {
    int32 start;
    int32 length;
    PhraseNote note;
};

// A chord tone (index into the chord's notes), moved by scale steps and octaves.
PhraseNote ChordTone(int8 tone, int8 octave = 0, int8 steps = 0) {
    // The flag decides how the other fields are read; for a chord note noteindex picks the tone.
    // ChordTone(kRoot, -2, 1) is the root two octaves down, moved up one scale step.
    PhraseNote note;
    note.noteflags = PhraseNote::kChordNote;
    note.noteindex = tone;
    note.octaveoffset = octave;
    note.noteoffsetsteps = steps;
    return note;
}

// The chord's bass note (its slash bass, else its root).
PhraseNote BassTone(int8 octave) {
    // noteindex keeps its default here, since the bass flag already says which note is meant.
    PhraseNote note;
    note.noteflags = PhraseNote::kBassNote;
    note.octaveoffset = octave;
    return note;
}

// A General MIDI drum note.
PhraseNote Drum(int32 pitch) {
    PhraseNote note;
    note.noteflags = PhraseNote::kFixedPitch;
    // The key number goes where a chord note keeps its tone index. The field is an int8, which
    // holds the MIDI keys 0 to 127.
    note.noteindex = int8(pitch);
    return note;
}

// General MIDI percussion.
constexpr int32 kKick = 36;
constexpr int32 kSideStick = 37;
constexpr int32 kSnare = 38;
constexpr int32 kClap = 39;
constexpr int32 kClosedHat = 42;
constexpr int32 kPedalHat = 44;
constexpr int32 kOpenHat = 46;
constexpr int32 kLowTom = 45;
constexpr int32 kMidTom = 47;
constexpr int32 kHighTom = 50;
constexpr int32 kCrash = 49;
constexpr int32 kRide = 51;

// Gathers the notes of one phrase through chained calls, then Build turns them into a library
// object. The texts are kept as bare pointers and not copied, so they must outlive the builder;
// the factory table passes string literals, which do.
class PhraseBuilder {
public:
    PhraseBuilder(const char* name, const char* group, int32 length, const char* explanation)
        : mName(name), mGroup(group), mLength(length), mExplanation(explanation) {}

    // The level is an accent (kStrong, kMedium, kSoft) or a velocity 1..127.
    PhraseBuilder& Add(int32 start, int32 length, PhraseNote note, int32 level = kMedium) {
        // The note is passed by value, so Repeat and other callers can hand in the same one again.
        // Its start, length and level are overwritten here, whatever it held before.
        note.startbeat = start;
        note.notelength = length;
        note.level = int8(level);
        mNotes.push_back(note);
        return *this;
    }
    // The chord's three lowest tones together.
    PhraseBuilder& Triad(int32 start, int32 length, int32 level = kMedium, int8 octave = 0) {
        // Takes tones 0, 1 and 2 and leaves the fourth alone, so over a seventh chord the seventh
        // is not played.
        for (int8 tone : {kRoot, kThird, kFifth})
            Add(start, length, ChordTone(tone, octave), level);
        return *this;
    }
    // The same note at every step of the span.
    PhraseBuilder& Repeat(int32 from, int32 to, int32 step, int32 length, const PhraseNote& note,
                          int32 level) {
        // The end is exclusive: from kEighth to kBar in steps of kBeat gives 128, 384, 640 and
        // 896, the four off-beats. The step must be positive or the loop does not end.
        for (int32 at = from; at < to; at += step)
            Add(at, length, note, level);
        return *this;
    }

    // Makes a new object on each call and leaves the builder unchanged. The result is a raw
    // pointer that passes to the caller.
    PhraseDefinition* Build() const {
        auto* definition = new PhraseDefinition();
        definition->name.SetTo(mName);
        definition->length = mLength;
        definition->explanation.SetTo(mExplanation);
        definition->group.SetTo(mGroup);
        // The notes go over in the order they were added, which is not sorted by time: "Root
        // Eighths" adds 0, 256, 512 and 768 before 128, 384, 640 and 896.
        for (const PhraseNote& note : mNotes)
            definition->InsertNote(note, false);
        return definition;
    }
    const char* Group() const { return mGroup; }

private:
    const char* mName;
    const char* mGroup;
    int32 mLength;
    const char* mExplanation;
    std::vector<PhraseNote> mNotes;
};

// The table of shipped phrases; its order is the order in which they are saved. Starts and lengths
// are written as multiples of the constants above, and a phrase's length must cover its last note.
std::vector<PhraseBuilder> FactoryPhrases() {
    std::vector<PhraseBuilder> phrases;
    // Adds an empty phrase and gives a reference for chaining. The reference points into the
    // vector, and the next call may move the elements, so finish one phrase before starting
    // another.
    const auto phrase = [&phrases](const char* name, const char* group, int32 length,
                                   const char* explanation) -> PhraseBuilder& {
        return phrases.emplace_back(name, group, length, explanation);
    };

    // Bass lines: the chord's bass note two octaves down, chord tones an octave below the chord.
    phrase("Root Whole Notes", "Bass", kBar, "The chord's bass note held for the bar.")
        .Add(0, kBar - 16, BassTone(-2), kStrong);
    // Four notes of 224 ticks, with 32 ticks of silence before the same pitch is struck again.
    phrase("Root Quarters", "Bass", kBar, "The chord's bass note on every beat.")
        .Repeat(0, kBar, kBeat, kBeat - 32, BassTone(-2), kMedium);
    // Two interleaved runs, one on the beats and one an eighth later, because Repeat gives its
    // notes a single level.
    phrase("Root Eighths", "Bass", kBar,
           "Driving eighth notes on the chord's bass note, the first of each "
           "beat stronger.")
        .Repeat(0, kBar, kBeat, kEighth - 16, BassTone(-2), kStrong)
        .Repeat(kEighth, kBar, kBeat, kEighth - 16, BassTone(-2), kSoft);
    // The first note follows a slash bass, but the second is the chord's own fifth. At octave -3
    // it lies under the root: over a C chord, the G a fourth below the C.
    phrase("Root Fifth", "Bass", kBar, "Root on beat one, fifth below on beat three: the two-beat feel.")
        .Add(0, 2 * kBeat - 32, BassTone(-2), kStrong)
        .Add(2 * kBeat, 2 * kBeat - 32, ChordTone(kFifth, -3), kMedium);
    // Built on the chord's root and not on BassTone, so over C over E it still starts on C.
    phrase("Root Fifth Octave", "Bass", kBar, "Root, fifth, octave and fifth in quarter notes.")
        .Add(0, kBeat - 32, ChordTone(kRoot, -2), kStrong)
        .Add(kBeat, kBeat - 32, ChordTone(kFifth, -2), kMedium)
        .Add(2 * kBeat, kBeat - 32, ChordTone(kRoot, -1), kMedium)
        .Add(3 * kBeat, kBeat - 32, ChordTone(kFifth, -2), kMedium);
    // Over a C chord in C major this gives C, D, E and G. The second note is the root moved by one
    // scale step, so it follows the scale and not a fixed interval.
    phrase("Walking Bass", "Bass", kBar,
           "A walking line up the chord: root, the scale step above it, third "
           "and fifth.")
        .Add(0, kBeat - 16, ChordTone(kRoot, -2), kStrong)
        .Add(kBeat, kBeat - 16, ChordTone(kRoot, -2, 1), kMedium)
        .Add(2 * kBeat, kBeat - 16, ChordTone(kThird, -2), kMedium)
        .Add(3 * kBeat, kBeat - 16, ChordTone(kFifth, -2), kMedium);
    phrase("Octave Eighths", "Bass", kBar, "Eighth notes jumping between the root and its octave.")
        .Repeat(0, kBar, kBeat, kEighth - 16, ChordTone(kRoot, -2), kStrong)
        .Repeat(kEighth, kBar, kBeat, kEighth - 16, ChordTone(kRoot, -1), kMedium);
    // The onsets are at 0, 384 and 768, that is after three, three and two eighths (384 + 384 +
    // 256 = 1024). The last note changes to the chord's fifth, below the bass note's octave.
    phrase("Tresillo Bass", "Bass", kBar, "The chord's bass note on the 3+3+2 pattern.")
        .Add(0, 3 * kEighth - 16, BassTone(-2), kStrong)
        .Add(3 * kEighth, 3 * kEighth - 16, BassTone(-2), kMedium)
        .Add(6 * kEighth, 2 * kEighth - 16, ChordTone(kFifth, -3), kMedium);

    // Comping: the chord itself in common keyboard and guitar rhythms.
    phrase("Whole Chord", "Comping", kBar, "The chord held for the bar.").Triad(0, kBar - 16, kMedium);
    // Written out beat by edit-friendly beat because Triad places one chord per call and the
    // levels alternate: strong, soft, medium, soft.
    phrase("Quarter Chords", "Comping", kBar, "The chord on every beat.")
        .Triad(0, kBeat - 32, kStrong)
        .Triad(kBeat, kBeat - 32, kSoft)
        .Triad(2 * kBeat, kBeat - 32, kMedium)
        .Triad(3 * kBeat, kBeat - 32, kSoft);
    // Chords at odd multiples of kEighth fall between the beats and are soft. The others are
    // written in beats, kBeat being two eighths.
    phrase("Eighth Note Chords", "Comping", kBar, "Steady eighth-note chords, as a pop piano plays them.")
        .Triad(0, kEighth - 16, kStrong)
        .Triad(kEighth, kEighth - 16, kSoft)
        .Triad(kBeat, kEighth - 16, kMedium)
        .Triad(3 * kEighth, kEighth - 16, kSoft)
        .Triad(2 * kBeat, kEighth - 16, kMedium)
        .Triad(5 * kEighth, kEighth - 16, kSoft)
        .Triad(3 * kBeat, kEighth - 16, kMedium)
        .Triad(7 * kEighth, kEighth - 16, kSoft);
    // Each chord lasts 64 ticks, half of its eighth, so it is cut off well before the next beat.
    phrase("Offbeat Chords", "Comping", kBar, "Short chords on the off-beats, the reggae and ska skank.")
        .Triad(kEighth, kSixteenth, kMedium)
        .Triad(3 * kEighth, kSixteenth, kMedium)
        .Triad(5 * kEighth, kSixteenth, kMedium)
        .Triad(7 * kEighth, kSixteenth, kMedium);
    // The second chord starts at 384, which is beat two (256) plus an eighth. It ends at 512, and
    // the second half of the bar is silent.
    phrase("Charleston", "Comping", kBar, "A chord on beat one and on the and of two.")
        .Triad(0, 3 * kEighth - 32, kStrong)
        .Triad(3 * kEighth, kEighth, kMedium);
    // The added root has the same start, length and level as its triad, so the four notes sound as
    // one chord.
    phrase("Half Note Chords", "Comping", kBar, "Two half-note chords with the root doubled above.")
        .Triad(0, 2 * kBeat - 16, kStrong)
        .Add(0, 2 * kBeat - 16, ChordTone(kRoot, 1), kStrong)
        .Triad(2 * kBeat, 2 * kBeat - 16, kMedium)
        .Add(2 * kBeat, 2 * kBeat - 16, ChordTone(kRoot, 1), kMedium);
    // The bass note lasts 1008 ticks and so sounds on underneath both chords.
    phrase("Ballad Comp", "Comping", kBar, "The bass note, then the chord on beats two and three.")
        .Add(0, kBar - 16, BassTone(-1), kStrong)
        .Triad(kBeat, kBeat - 16, kSoft)
        .Triad(2 * kBeat, 2 * kBeat - 16, kMedium);
    // The third chord is the push: it starts at 896, an eighth before the bar line at 1024, and is
    // held across it.
    phrase("Push Chords", "Comping", 2 * kBar, "Two bars of chords with a push into the second bar.")
        .Triad(0, 3 * kEighth - 16, kStrong)
        .Triad(3 * kEighth, 3 * kEighth - 16, kMedium)
        .Triad(7 * kEighth, kBar + kEighth - 16, kStrong)
        .Triad(kBar + 6 * kEighth, 2 * kEighth - 16, kMedium);

    // Arpeggios: the chord's tones one after another.
    phrase("Arpeggio Up", "Arpeggios", kBar, "Eighth notes up the chord and to the root's octave, twice.")
        .Add(0, kEighth, ChordTone(kRoot), kStrong)
        .Add(kEighth, kEighth, ChordTone(kThird), kSoft)
        .Add(kBeat, kEighth, ChordTone(kFifth), kMedium)
        .Add(3 * kEighth, kEighth, ChordTone(kRoot, 1), kSoft)
        .Add(2 * kBeat, kEighth, ChordTone(kRoot), kMedium)
        .Add(5 * kEighth, kEighth, ChordTone(kThird), kSoft)
        .Add(3 * kBeat, kEighth, ChordTone(kFifth), kMedium)
        .Add(7 * kEighth, kEighth, ChordTone(kRoot, 1), kSoft);
    // Uses the accents of "Arpeggio Up" with the tones reversed. The notes fill their eighths
    // without a gap; neighbours differ in pitch, so none is struck again while it ends.
    phrase("Arpeggio Down", "Arpeggios", kBar, "Eighth notes down the chord from the root's octave, twice.")
        .Add(0, kEighth, ChordTone(kRoot, 1), kStrong)
        .Add(kEighth, kEighth, ChordTone(kFifth), kSoft)
        .Add(kBeat, kEighth, ChordTone(kThird), kMedium)
        .Add(3 * kEighth, kEighth, ChordTone(kRoot), kSoft)
        .Add(2 * kBeat, kEighth, ChordTone(kRoot, 1), kMedium)
        .Add(5 * kEighth, kEighth, ChordTone(kFifth), kSoft)
        .Add(3 * kBeat, kEighth, ChordTone(kThird), kMedium)
        .Add(7 * kEighth, kEighth, ChordTone(kRoot), kSoft);
    // Ends on the third and not the root; when the phrase repeats, the root at its start completes
    // the way down.
    phrase("Arpeggio Up and Down", "Arpeggios", kBar, "Up the chord to the octave and back down.")
        .Add(0, kEighth, ChordTone(kRoot), kStrong)
        .Add(kEighth, kEighth, ChordTone(kThird), kSoft)
        .Add(kBeat, kEighth, ChordTone(kFifth), kMedium)
        .Add(3 * kEighth, kEighth, ChordTone(kRoot, 1), kSoft)
        .Add(2 * kBeat, kEighth, ChordTone(kThird, 1), kMedium)
        .Add(5 * kEighth, kEighth, ChordTone(kRoot, 1), kSoft)
        .Add(3 * kBeat, kEighth, ChordTone(kFifth), kMedium)
        .Add(7 * kEighth, kEighth, ChordTone(kThird), kSoft);
    // One octave below the chord's own position. The fifth takes the four off-beats, while root
    // and third alternate on the beats.
    phrase("Alberti Bass", "Arpeggios", kBar,
           "Low, high, middle, high in eighth notes: the classical "
           "broken chord.")
        .Add(0, kEighth, ChordTone(kRoot, -1), kStrong)
        .Add(kEighth, kEighth, ChordTone(kFifth, -1), kSoft)
        .Add(kBeat, kEighth, ChordTone(kThird, -1), kMedium)
        .Add(3 * kEighth, kEighth, ChordTone(kFifth, -1), kSoft)
        .Add(2 * kBeat, kEighth, ChordTone(kRoot, -1), kMedium)
        .Add(5 * kEighth, kEighth, ChordTone(kFifth, -1), kSoft)
        .Add(3 * kBeat, kEighth, ChordTone(kThird, -1), kMedium)
        .Add(7 * kEighth, kEighth, ChordTone(kFifth, -1), kSoft);
    {
        // The named reference lives in a block of its own, so it is gone before the next phrase is
        // added and may move the vector.
        PhraseBuilder& sixteenths = phrase("Sixteenth Arpeggio", "Arpeggios", kBar,
                                           "Sixteenth notes rolling up the chord over two octaves.");
        // One pass of eight sixteenths fills half a bar: up to the third in the upper octave and
        // back down to the third.
        const struct {
            int8 tone;
            int8 octave;
        } cycle[8] = {{kRoot, 0},  {kThird, 0}, {kFifth, 0}, {kRoot, 1},
                      {kThird, 1}, {kRoot, 1},  {kFifth, 0}, {kThird, 0}};
        // The index modulo 8 runs through the cycle twice, while modulo 4 picks out the beats.
        // Note 4 starts at 256, takes the upper third and is medium, being on beat two; note 5 is
        // soft.
        for (int32 i = 0; i < 16; ++i)
            sixteenths.Add(i * kSixteenth, kSixteenth, ChordTone(cycle[i % 8].tone, cycle[i % 8].octave),
                           i % 4 == 0 ? kMedium : kSoft);
    }
    // Each note starts a beat later and is a beat shorter, so the four pile up into a chord and
    // end together at 1008.
    phrase("Broken Chord Quarters", "Arpeggios", kBar, "The chord's tones in quarter notes, each held on.")
        .Add(0, kBar - 16, ChordTone(kRoot), kMedium)
        .Add(kBeat, 3 * kBeat - 16, ChordTone(kThird), kSoft)
        .Add(2 * kBeat, 2 * kBeat - 16, ChordTone(kFifth), kSoft)
        .Add(3 * kBeat, kBeat - 16, ChordTone(kRoot, 1), kSoft);

    // Drums: General MIDI notes, one or two bars.
    {
        // From here on the levels are plain velocities and not accents, so each drum has its own
        // loudness.
        PhraseBuilder& rock = phrase("Rock Beat", "Drums", kBar,
                                     "Kick on one and three, snare on two and four, eighth-note hi-hat.");
        // Eight hi-hat strokes from 0 to 896, with kicks at 0 and 512 and snares at 256 and 768.
        // Order of adding does not matter to the times, as each stroke has its own start.
        rock.Repeat(0, kBar, kEighth, kSixteenth, Drum(kClosedHat), 90)
            .Add(0, kSixteenth, Drum(kKick), 115)
            .Add(2 * kBeat, kSixteenth, Drum(kKick), 110)
            .Add(kBeat, kSixteenth, Drum(kSnare), 110)
            .Add(3 * kBeat, kSixteenth, Drum(kSnare), 110);
    }
    // The open hi-hat lasts a full eighth and so reaches to the next kick, unlike the other
    // strokes of 64 ticks.
    phrase("Four on the Floor", "Drums", kBar,
           "Kick on every beat, clap on two and four, open hi-hat on the off-beats.")
        .Repeat(0, kBar, kBeat, kSixteenth, Drum(kKick), 115)
        .Repeat(kEighth, kBar, kBeat, kEighth, Drum(kOpenHat), 85)
        .Add(kBeat, kSixteenth, Drum(kClap), 105)
        .Add(3 * kBeat, kSixteenth, Drum(kClap), 105);
    // A second, softer kick at 896, the last eighth of the bar, leads into the next bar.
    phrase("Half-Time Groove", "Drums", kBar, "Kick on one, snare on three, eighth-note hi-hat.")
        .Repeat(0, kBar, kEighth, kSixteenth, Drum(kClosedHat), 85)
        .Add(0, kSixteenth, Drum(kKick), 115)
        .Add(7 * kEighth, kSixteenth, Drum(kKick), 90)
        .Add(2 * kBeat, kSixteenth, Drum(kSnare), 115);
    {
        PhraseBuilder& shuffle = phrase("Shuffle Beat", "Drums", kBar,
                                        "Swung hi-hat with kick on one and three, snare on two and four.");
        for (int32 beat = 0; beat < 4; ++beat) {
            shuffle.Add(beat * kBeat, kSixteenth, Drum(kClosedHat), 95);
            // The late stroke comes 171 ticks into the beat, at 427 in beat two. That leaves 85
            // ticks to the next beat, enough for its length of 64.
            shuffle.Add(beat * kBeat + kSwing, kSixteenth, Drum(kClosedHat), 70);
        }
        shuffle.Add(0, kSixteenth, Drum(kKick), 115)
            .Add(2 * kBeat, kSixteenth, Drum(kKick), 110)
            .Add(kBeat, kSixteenth, Drum(kSnare), 105)
            .Add(3 * kBeat, kSixteenth, Drum(kSnare), 105);
    }
    // The ride strokes are at 0, 256, 427, 512, 768 and 939: beats two and four have a swung
    // stroke after them, and beats one and three do not.
    phrase("Jazz Ride", "Drums", kBar, "Swung ride cymbal with the hi-hat pedal on two and four.")
        .Add(0, kSixteenth, Drum(kRide), 95)
        .Add(kBeat, kSixteenth, Drum(kRide), 100)
        .Add(kBeat + kSwing, kSixteenth, Drum(kRide), 75)
        .Add(2 * kBeat, kSixteenth, Drum(kRide), 95)
        .Add(3 * kBeat, kSixteenth, Drum(kRide), 100)
        .Add(3 * kBeat + kSwing, kSixteenth, Drum(kRide), 75)
        .Add(kBeat, kSixteenth, Drum(kPedalHat), 80)
        .Add(3 * kBeat, kSixteenth, Drum(kPedalHat), 80);
    // The kick repeats every half bar, with main strokes at 0, 512, 1024 and 1536 and softer ones
    // 384 ticks after each. The side stick does not repeat: 0, 384 and 768 in the first bar, 1280
    // and 1664 in the second.
    phrase("Bossa Nova", "Drums", 2 * kBar,
           "Two bars: side stick on the bossa clave over kick and eighth-note hi-hat.")
        .Repeat(0, 2 * kBar, kEighth, kSixteenth, Drum(kClosedHat), 75)
        .Repeat(0, 2 * kBar, 2 * kBeat, kSixteenth, Drum(kKick), 100)
        .Repeat(3 * kEighth, 2 * kBar, 2 * kBeat, kSixteenth, Drum(kKick), 80)
        .Add(0, kSixteenth, Drum(kSideStick), 95)
        .Add(3 * kEighth, kSixteenth, Drum(kSideStick), 95)
        .Add(6 * kEighth, kSixteenth, Drum(kSideStick), 95)
        .Add(kBar + 2 * kEighth, kSixteenth, Drum(kSideStick), 95)
        .Add(kBar + 5 * kEighth, kSixteenth, Drum(kSideStick), 95);
    {
        PhraseBuilder& fill = phrase("Tom Fill", "Drums", kBar,
                                     "A bar ending in sixteenth notes down the toms, for the end of a part.");
        // The hi-hat stops before 512, since the end of the span is exclusive, and leaves the
        // second half of the bar to the fill.
        fill.Repeat(0, 2 * kBeat, kEighth, kSixteenth, Drum(kClosedHat), 85)
            .Add(0, kSixteenth, Drum(kKick), 115)
            .Add(kBeat, kSixteenth, Drum(kSnare), 110);
        const int32 toms[8] = {kSnare, kSnare, kHighTom, kHighTom, kMidTom, kMidTom, kLowTom, kLowTom};
        // Velocity climbs by 4 a stroke, from 90 to 118. The starts run from 512 to 960, so the
        // last stroke ends exactly on the bar line.
        for (int32 i = 0; i < 8; ++i)
            fill.Add(2 * kBeat + i * kSixteenth, kSixteenth, Drum(toms[i]), 90 + 4 * i);
    }
    // The rest of the bar is left empty, so the phrase can lie over another drum part.
    phrase("Crash and Kick", "Drums", kBar, "A crash cymbal with the kick on one, to open a new part.")
        .Add(0, kBeat, Drum(kCrash), 115)
        .Add(0, kSixteenth, Drum(kKick), 120);
    return phrases;
}

// An onset is a plain list of numbers, and WriteFactoryFiles reads the first three without
// checking, so every entry must have all three. The level is 1, 2 or 3 from strongest to weakest;
// the sign is added when it is written.
struct RhythmEntry {
    const char* name;
    const char* group;
    int32 length;
    const char* explanation;
    // (start, length, level) per onset.
    std::vector<std::vector<int32>> onsets;
};

std::vector<RhythmEntry> FactoryRhythms() {
    // Fills the length with evenly spaced onsets, 16 ticks short of the step, so the step must be
    // greater than 16. Beats one and three get level 1, beats two and four level 2 and everything
    // between them level 3. For sixteenths this gives 16 onsets of 48 ticks, level 1 at 0 and 512
    // and level 2 at 256 and 768.
    const auto steady = [](int32 length, int32 step) {
        std::vector<std::vector<int32>> onsets;
        for (int32 at = 0; at < length; at += step)
            onsets.push_back({at, step - 16, at % kBeat == 0 ? (at % (2 * kBeat) == 0 ? 1 : 2) : 3});
        return onsets;
    };
    // The irregular rhythms are written out. In the shuffle the long note lasts 171 - 16 = 155
    // ticks and the short one 256 - 171 - 8 = 77, ending 8 ticks before the next beat. The dotted
    // quarters are four notes of three eighths and two of two, 16 eighths in all, which is exactly
    // two bars.
    return {
        {"Quarter Notes", "Straight", kBar, "One onset on every beat.", steady(kBar, kBeat)},
        {"Eighth Notes", "Straight", kBar, "Even eighth notes, the beats stronger.", steady(kBar, kEighth)},
        {"Sixteenth Notes", "Straight", kBar, "Even sixteenth notes, the beats stronger.",
         steady(kBar, kSixteenth)},
        {"Off-Beat Eighths",
         "Syncopated",
         kBar,
         "Eighth notes between the beats.",
         {{kEighth, kEighth - 16, 2},
          {3 * kEighth, kEighth - 16, 2},
          {5 * kEighth, kEighth - 16, 2},
          {7 * kEighth, kEighth - 16, 2}}},
        {"Tresillo",
         "Syncopated",
         kBar,
         "The 3+3+2 pattern of eighth notes.",
         {{0, 3 * kEighth - 16, 1}, {3 * kEighth, 3 * kEighth - 16, 2}, {6 * kEighth, 2 * kEighth - 16, 2}}},
        {"Charleston",
         "Syncopated",
         kBar,
         "Beat one and the and of two.",
         {{0, 3 * kEighth - 16, 1}, {3 * kEighth, kEighth, 2}}},
        {"Son Clave 3-2",
         "Latin",
         2 * kBar,
         "Two bars: three strokes, then two.",
         {{0, kEighth, 1},
          {3 * kEighth, kEighth, 2},
          {6 * kEighth, kEighth, 2},
          {kBar + 2 * kEighth, kEighth, 1},
          {kBar + 4 * kEighth, kEighth, 2}}},
        {"Shuffle",
         "Swing",
         kBar,
         "Swung eighth notes: long on the beat, short after it.",
         {{0, kSwing - 16, 1},
          {kSwing, kBeat - kSwing - 8, 3},
          {kBeat, kSwing - 16, 2},
          {kBeat + kSwing, kBeat - kSwing - 8, 3},
          {2 * kBeat, kSwing - 16, 1},
          {2 * kBeat + kSwing, kBeat - kSwing - 8, 3},
          {3 * kBeat, kSwing - 16, 2},
          {3 * kBeat + kSwing, kBeat - kSwing - 8, 3}}},
        {"Dotted Quarters",
         "Syncopated",
         2 * kBar,
         "Two bars of dotted quarter notes across the beat, ending on the bar.",
         {{0, 3 * kEighth - 16, 1},
          {3 * kEighth, 3 * kEighth - 16, 2},
          {6 * kEighth, 3 * kEighth - 16, 2},
          {9 * kEighth, 3 * kEighth - 16, 2},
          {12 * kEighth, 2 * kEighth - 16, 2},
          {14 * kEighth, 2 * kEighth - 16, 2}}},
    };
}

// The name is display text; what is stored as harmony comes from the chord symbols alone.
struct ProgressionEntry {
    const char* name;
    const char* group;
    // Chord symbols in scale degrees, and bars per chord (1 unless given).
    std::vector<const char*> chords;
    // Matched to the chords by position. It may be empty or shorter than the chord list, and
    // chords past its end get one bar.
    std::vector<int32> bars;
};

std::vector<ProgressionEntry> FactoryProgressions() {
    // Degrees are in capitals and the quality follows as in a chord name, so the minor sixth
    // degree is "VIm". When bars are given they must add up to the form: the blues entries have 4
    // + 2 + 2 + 1 + 1 + 1 + 1 = 12, and the quick-change one reaches 12 over nine chords.
    return {
        {"I-V-vi-IV", "Pop", {"I", "V", "VIm", "IV"}, {}},
        {"I-vi-IV-V", "Pop", {"I", "VIm", "IV", "V"}, {}},
        {"vi-IV-I-V", "Pop", {"VIm", "IV", "I", "V"}, {}},
        {"I-IV-V-I", "Pop", {"I", "IV", "V", "I"}, {}},
        {"I-IV-vi-V", "Pop", {"I", "IV", "VIm", "V"}, {}},
        {"Canon", "Pop", {"I", "V", "VIm", "IIIm", "IV", "I", "IV", "V"}, {}},
        {"ii-V-I", "Jazz", {"IIm7", "V7", "Imaj7", "Imaj7"}, {}},
        {"Minor ii-V-i", "Jazz", {"IIm7b5", "V7", "Im7", "Im7"}, {}},
        {"I-vi-ii-V Turnaround", "Jazz", {"Imaj7", "VIm7", "IIm7", "V7"}, {}},
        {"iii-vi-ii-V", "Jazz", {"IIIm7", "VIm7", "IIm7", "V7"}, {}},
        {"Twelve-Bar Blues", "Blues", {"I7", "IV7", "I7", "V7", "IV7", "I7", "V7"}, {4, 2, 2, 1, 1, 1, 1}},
        {"Quick-Change Blues",
         "Blues",
         {"I7", "IV7", "I7", "IV7", "I7", "V7", "IV7", "I7", "V7"},
         {1, 1, 2, 2, 2, 1, 1, 1, 1}},
        {"Minor Blues", "Blues", {"Im7", "IVm7", "Im7", "VI7", "V7", "Im7", "V7"}, {4, 2, 2, 1, 1, 1, 1}},
        {"i-VI-III-VII", "Minor", {"Im", "VI", "III", "VII"}, {}},
        {"Andalusian Cadence", "Minor", {"Im", "VII", "VI", "V"}, {}},
        {"i-iv-V-i", "Minor", {"Im", "IVm", "V", "Im"}, {}},
    };
}

// A new record of the library in the group, written into the file.
Record2* NewRecord(const char* name, void* object, const char* group) {
    // The object is held without its type, so this one function serves phrases, rhythms and
    // progressions. The caller must store the record in the library that matches the object.
    auto* record = new Record2();
    record->object = object;
    record->is_dirty = 1;
    record->SetName(name);
    record->taglist = new TagSet();
    // The group is given here as a tag and again to Save in Store; callers pass the same text to
    // both.
    record->taglist->Set("group2", group);
    record->taglist->Set("creationdate", kCreationDate);
    record->taglist->Set("creationdatetime", kCreationDateTime);
    return record;
}

bool Store(Database2& library, Record2* record, const char* group, const std::string& file) {
    // Save reports success as 0; it is turned into true here so that the results can be combined
    // with &=.
    return library.Save(record, group, file.c_str(), false) == 0;
}

// Writes the three files one after another, each through its own library object in its own block,
// so one library is closed before the next is opened. A failed entry does not stop the rest, but
// it makes the result kFailed.
int WriteFactoryFiles(const std::filesystem::path& db) {
    namespace fs = std::filesystem;
    std::error_code error;
    // A folder that already exists is no error here, and the error_code form reports trouble
    // without throwing.
    fs::create_directories(db, error);
    const std::string phrasesFile = (db / kPhrasesFile).string();
    const std::string rhythmsFile = (db / kRhythmsFile).string();
    const std::string progressionsFile = (db / kProgressionsFile).string();
    // Written anew, never added to an older copy.
    for (const std::string& file : {phrasesFile, rhythmsFile, progressionsFile})
        fs::remove(file, error);

    // Combined with &= and not &&, so Store still runs for later entries after one has failed.
    bool written = true;
    {
        PhraseDB phrases(db.c_str(), kPhrasesFile, nullptr);
        // The list is a temporary, but the range-for keeps it alive until the loop ends.
        for (const PhraseBuilder& builder : FactoryPhrases()) {
            PhraseDefinition* definition = builder.Build();
            written &= Store(phrases, NewRecord(definition->name.Text(), definition, builder.Group()),
                             builder.Group(), phrasesFile);
        }
    }
    {
        RhythmDB rhythms(db.c_str(), kRhythmsFile);
        for (const RhythmEntry& entry : FactoryRhythms()) {
            // A rhythm is stored as a phrase whose flag marks it as a rhythm. Its notes share one
            // pitch, so what sets one rhythm apart from another is the start, length and level of
            // its onsets.
            auto* definition = new PhraseDefinition();
            definition->name.SetTo(entry.name);
            definition->length = entry.length;
            definition->explanation.SetTo(entry.explanation);
            definition->flags = RhythmDB::kRhythmFlag;
            for (const std::vector<int32>& onset : entry.onsets) {
                PhraseNote note;
                note.startbeat = onset[0];
                note.notelength = onset[1];
                // Turns levels 1, 2 and 3 into -1, -2 and -3, the same values as kStrong, kMedium
                // and kSoft.
                note.level = int8(-onset[2]);
                note.noteflags = RhythmDB::kRhythmNoteFlags;
                // The shared pitch is set twice, as the note's index and as its pitch; keep the
                // two equal.
                note.noteindex = int8(RhythmDB::kRhythmPitch);
                note.pitch = int16(RhythmDB::kRhythmPitch);
                definition->AddNote(note);
            }
            written &=
                Store(rhythms, NewRecord(entry.name, definition, entry.group), entry.group, rhythmsFile);
        }
    }
    {
        // The constructor takes the folder alone, so the name of the progressions file reaches the
        // library through Store.
        ChordProgressionDB progressions(db.c_str());
        for (const ProgressionEntry& entry : FactoryProgressions()) {
            auto* progression = new ChordProgression();
            progression->SetName(entry.name);
            for (size_t i = 0; i < entry.chords.size(); ++i) {
                Chord chord;
                // Reading a symbol needs the chord library, so this must run while
                // RunWithShippedLibraries has the shipped data loaded. A symbol that cannot be
                // read shows as a chord without notes.
                chord.Parse(entry.chords[i]);
                if (chord.notecount <= 0) {
                    std::fprintf(stderr, "factorygen: the chord %s of %s is unknown\n", entry.chords[i],
                                 entry.name);
                    // The chord is still added with its length, so the others keep their places
                    // and every unknown symbol gets reported, but the run ends as failed.
                    written = false;
                }
                // Bars become ticks: the first chord of the twelve-bar blues lasts 4 * 1024 =
                // 4096, and a chord with no entry lasts 1024.
                chord.length = (i < entry.bars.size() ? entry.bars[i] : 1) * kBar;
                progression->AddChord(chord);
            }
            written &= Store(progressions, NewRecord(entry.name, progression, entry.group), entry.group,
                             progressionsFile);
        }
    }
    return written ? ToolArguments::kDone : ToolArguments::kFailed;
}

} // namespace

int main(int argc, char** argv) {
    // The work runs after the shipped libraries are loaded and before they are freed, and its
    // status becomes the exit status. The files go into the library folder below DIR, not into DIR
    // itself.
    return RunWithShippedLibraries("factorygen", argc, argv, [](const char* out) {
        const int status = WriteFactoryFiles(std::filesystem::path(out) / kLibraryFolder);
        if (status != ToolArguments::kDone)
            std::fprintf(stderr, "factorygen: the factory files of %s could not all be written\n", out);
        return status;
    });
}
