/*
 * Writes two kinds of runs as notes that name chord or scale positions instead of fixed pitches.
 * The piano run discards the notes of its phrase and steps through a table of figures, moving up
 * or down an octave at each repeat. The dyads run needs notes already present: it keeps their
 * rhythm, replaces their pitches with a scale line and stacks further voices on it. Both read
 * their settings once at the phrase start, clamp them to the ranges the code can index, and sort
 * the notes at the end.
 */
#include "BaseClasses/Generators/RunGenerators.h"

#include "BaseClasses/Generators/GenerationHarmony.h"
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <algorithm>

namespace {

constexpr uint32 kRunFlags = 0xC0;
// Chord note plus scale steps, generated.
constexpr uint32 kPianoRunNoteFlags = 0x841;
// Scale degree plus semitones.
constexpr uint32 kDyadsNoteFlags = 0x12;

// Ticks per event in the order of the "division" label, with 128 for 1/8. The triplet entries are
// rounded down (256 / 3 gives 85, 128 / 3 gives 42, 64 / 3 gives 21), and NextPianoRunTick makes
// up the lost ticks at each beat.
constexpr int32 kGridSteps[] = {128, 85, 64, 42, 32, 21, 16};
// Holds "notelength" choices 1 to 3, hence the minus one where it is read. Choice 0 uses the grid
// step.
constexpr int32 kFixedNoteLengths[] = {128, 256, 512};
// The highest valid choices of the parameters. They have to change together with the labels and
// tables, because the clamped values are used as indexes.
constexpr int32 kLastTechnique = 5;
constexpr int32 kLastMotion = 5;
constexpr int32 kLastDivision = 6;
constexpr int32 kLastNoteLength = 3;
// Far beyond the 40 the dial offers. It bounds stored values that lie outside the dial's range.
constexpr int32 kMaxMotionRange = 1 << 20;
constexpr int32 kMaxPolyphony = 12;

// Values follow the "direction" label, since the parameter is compared with them directly.
enum Motion { kUpwards, kDownwards, kUpDown, kDownUp, kUpDownAlternating, kDownUpAlternating };
// Listed in the order of the "tech" label and of the rows of kTables.
enum Technique {
    kStraddle,
    kStraddleWithoutMiddle,
    kTwoOneBreakup,
    kThreeOneBreakup,
    kWaterfall,
    kWaterfallInversions
};

// A chord note by index, with its octave relative to the running shift of the process, so one
// figure serves every octave the run passes through.
struct RunNote {
    int8 index;
    int8 octave;
};

// One event: one to three chord notes sounding together.
struct RunEvent {
    int8 count;
    RunNote notes[3];
};

// A technique's figure in one direction; after its last event the octave shift moves by `restart` and the
// figure starts again.
struct RunTable {
    const RunEvent* events;
    int32 count;
    int8 restart;
};

// Takes the event count from the array itself, so adding or removing an event needs no second
// edit.
template <size_t N> constexpr RunTable Table(const RunEvent (&events)[N], int8 restart) {
    return {events, int32(N), restart};
}

// Outer pairs alternate with the note between them: 0+2, 1, 1+3, 2, then 2 with 1 an octave
// higher, then 3. The next pass starts again at 0+2 one octave up.
constexpr RunEvent kStraddleUp[] = {{2, {{0, 0}, {2, 0}}}, {1, {{1, 0}}},         {2, {{1, 0}, {3, 0}}},
                                    {1, {{2, 0}}},         {2, {{2, 0}, {1, 1}}}, {1, {{3, 0}}}};
// Opens on the same pair as the upward figure, then works downwards, which is why the later notes
// carry octave -1.
constexpr RunEvent kStraddleDown[] = {{2, {{0, 0}, {2, 0}}}, {1, {{1, 0}}},           {2, {{1, 0}, {2, -1}}},
                                      {1, {{3, -1}}},        {2, {{3, -1}, {1, -1}}}, {1, {{2, -1}}}};
constexpr RunEvent kStraddleBareUp[] = {{2, {{0, 0}, {2, 0}}}, {2, {{1, 0}, {3, 0}}}, {2, {{2, 0}, {1, 1}}}};
constexpr RunEvent kStraddleBareDown[] = {
    {2, {{0, 0}, {2, 0}}}, {2, {{1, 0}, {2, -1}}}, {2, {{3, -1}, {1, -1}}}};
constexpr RunEvent kTwoOneUp[] = {{2, {{1, 0}, {2, 0}}}, {1, {{0, 0}}},         {2, {{2, 0}, {3, 0}}},
                                  {1, {{1, 0}}},         {2, {{0, 1}, {1, 1}}}, {1, {{2, 0}}}};
constexpr RunEvent kTwoOneDown[] = {{2, {{1, 0}, {2, 0}}}, {1, {{0, 0}}},           {2, {{0, 0}, {1, 0}}},
                                    {1, {{2, -1}}},        {2, {{2, -1}, {3, -1}}}, {1, {{1, -1}}}};
constexpr RunEvent kThreeOneUp[] = {{3, {{1, 0}, {2, 0}, {3, 0}}}, {1, {{0, 0}}},
                                    {3, {{2, 0}, {3, 0}, {1, 1}}}, {1, {{1, 0}}},
                                    {3, {{0, 1}, {1, 1}, {2, 1}}}, {1, {{2, 0}}}};
constexpr RunEvent kThreeOneDown[] = {{3, {{1, 0}, {2, 0}, {3, 0}}},   {1, {{0, 0}}},
                                      {3, {{0, 0}, {1, 0}, {2, 0}}},   {1, {{2, -1}}},
                                      {3, {{2, -1}, {3, -1}, {1, 0}}}, {1, {{1, -1}}}};
constexpr RunEvent kWaterfall3Up[] = {{1, {{0, 0}}}, {1, {{1, 0}}}, {1, {{2, 0}}}};
constexpr RunEvent kWaterfall3Down[] = {{1, {{2, 0}}}, {1, {{1, 0}}}, {1, {{0, 0}}}};
constexpr RunEvent kWaterfall4Up[] = {{1, {{0, 0}}}, {1, {{1, 0}}}, {1, {{2, 0}}}, {1, {{3, 0}}}};
constexpr RunEvent kWaterfall4Down[] = {{1, {{3, 0}}}, {1, {{2, 0}}}, {1, {{1, 0}}}, {1, {{0, 0}}}};
// Groups of three, each starting one chord note higher: 0 1 2, then 1 2 0', then 2 0' 1', where
// the mark means an octave up. The restart then continues with 0' 1' 2', so the climb has no gap.
constexpr RunEvent kInversions3Up[] = {{1, {{0, 0}}}, {1, {{1, 0}}}, {1, {{2, 0}}},
                                       {1, {{1, 0}}}, {1, {{2, 0}}}, {1, {{0, 1}}},
                                       {1, {{2, 0}}}, {1, {{0, 1}}}, {1, {{1, 1}}}};
constexpr RunEvent kInversions3Down[] = {{1, {{2, 0}}}, {1, {{1, 0}}},  {1, {{0, 0}}},
                                         {1, {{1, 0}}}, {1, {{0, 0}}},  {1, {{2, -1}}},
                                         {1, {{0, 0}}}, {1, {{2, -1}}}, {1, {{1, -1}}}};
// The same idea in groups of four. Sixteen events pass before the octave shift moves, against nine
// for three-note chords.
constexpr RunEvent kInversions4Up[] = {{1, {{0, 0}}}, {1, {{1, 0}}}, {1, {{2, 0}}}, {1, {{3, 0}}},
                                       {1, {{1, 0}}}, {1, {{2, 0}}}, {1, {{3, 0}}}, {1, {{0, 1}}},
                                       {1, {{2, 0}}}, {1, {{3, 0}}}, {1, {{0, 1}}}, {1, {{1, 1}}},
                                       {1, {{3, 0}}}, {1, {{0, 1}}}, {1, {{1, 1}}}, {1, {{2, 1}}}};
constexpr RunEvent kInversions4Down[] = {{1, {{3, 0}}}, {1, {{2, 0}}},  {1, {{1, 0}}},  {1, {{0, 0}}},
                                         {1, {{2, 0}}}, {1, {{1, 0}}},  {1, {{0, 0}}},  {1, {{3, -1}}},
                                         {1, {{1, 0}}}, {1, {{0, 0}}},  {1, {{3, -1}}}, {1, {{2, -1}}},
                                         {1, {{0, 0}}}, {1, {{3, -1}}}, {1, {{2, -1}}}, {1, {{1, -1}}}};

// Upward and downward tables by technique; the waterfalls by chord size (3, then 4 notes).
constexpr RunTable kTables[][2][2] = {
    {{Table(kStraddleUp, 1), Table(kStraddleDown, -1)}, {Table(kStraddleUp, 1), Table(kStraddleDown, -1)}},
    {{Table(kStraddleBareUp, 1), Table(kStraddleBareDown, -1)},
     {Table(kStraddleBareUp, 1), Table(kStraddleBareDown, -1)}},
    {{Table(kTwoOneUp, 1), Table(kTwoOneDown, -1)}, {Table(kTwoOneUp, 1), Table(kTwoOneDown, -1)}},
    {{Table(kThreeOneUp, 1), Table(kThreeOneDown, -1)}, {Table(kThreeOneUp, 1), Table(kThreeOneDown, -1)}},
    {{Table(kWaterfall3Up, 1), Table(kWaterfall3Down, -1)},
     {Table(kWaterfall4Up, 1), Table(kWaterfall4Down, -1)}},
    {{Table(kInversions3Up, 1), Table(kInversions3Down, -1)},
     {Table(kInversions4Up, 1), Table(kInversions4Down, -1)}},
};

ParameterSpec ChoiceSpec(const char* key, const char* label, const char* help, uint32 kind, float maximum,
                         float value) {
    return {.key = key, .label = label, .help = help, .kind = kind, .maximum = maximum, .value = value};
}

ParameterSpec CountSpec(const char* key, const char* label, const char* help, float minimum, float maximum,
                        float value, const char* minLabel, const char* maxLabel) {
    return {.key = key,
            .label = label,
            .help = help,
            .format = "%.0f",
            .flags = 0x4000001,
            .options = 1,
            .minimum = minimum,
            .maximum = maximum,
            .value = value,
            .minLabel = minLabel,
            .maxLabel = maxLabel};
}

} // namespace

// Steps that land in the last five ticks of a beat are moved to the next beat. Triplet eighths run
// 0, 85, 170, then 255 becomes 256; with a step of 42 the sixth step reaches 252 and also becomes
// 256. Without this the rounded steps would drift ahead of the beat.
int32 NextPianoRunTick(int32 tick, int32 step) {
    int64 next = int64(tick) + step;
    if ((next & 255) >= 251)
        next = (next | 255) + 1;
    // Capped instead of wrapping, because a negative tick would keep the run below the phrase
    // length.
    return int32(std::min<int64>(next, INT32_MAX));
}

// PianoRunProcess reads these parameters by position, 0 to 5, so the order of the list matters.
void DefinePianoRunGenerator(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Piano Run Generator", kRunFlags);
    AddParameters(
        descriptor,
        {ChoiceSpec(
             "tech",
             "Technique|Straddle|Straddle Without Middle Note|2-1 Breakup|3-1 Breakup|Waterfall|Waterfall "
             "Using Inversions",
             "Specify technique to use.", 16, 5.0f, 5.0f),
         ChoiceSpec("direction",
                    "Motion|Upwards|Downwards|Up-Down|Down-Up|Up-Down-Up-Down...|Down-Up-Down-Up...",
                    "Specify motion direction.", 15, 5.0f, 2.0f),
         CountSpec("upmotion", "Up Motion Range", "Specify the number of events when moving up.", 1.0f, 40.0f,
                   19.0f, "1", "40"),
         CountSpec("dnmotion", "Down Motion Range", "Specify the number of events when moving down.", 1.0f,
                   40.0f, 22.0f, "1", "40"),
         ChoiceSpec("division", "Division|1/8|1/8T|1/16|1/16T|1/32|1/32T|1/64",
                    "Specify division. You can control the length of phrase using resizing.", 15, 6.0f, 3.0f),
         ChoiceSpec("notelength", "Note Length|Same As 'Division'|1/8|1/4|1/2", "Specify note length.", 15,
                    3.0f, 0.0f)});
    descriptor.process = PianoRunProcess;
}

void DefineDyadsRunGenerator(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Dyads Run Generator", kRunFlags);
    AddParameters(
        descriptor,
        {ChoiceSpec("direction", "Motion|Upwards|Downwards", "Specify motion direction.", 15, 1.0f, 1.0f),
         ChoiceSpec("interval", "Interval|Third|Fourth|Fifth|Sixth|Seventh|Octave", "Specify interval.", 15,
                    5.0f, 0.0f),
         CountSpec("poly", "Polyphony", "Specify polyphony.", 2.0f, 12.0f, 2.0f, "2", "12")});
    descriptor.process = DyadsRunProcess;
}

// Each pass of the loop writes one event, advances the tick, then decides whether to stop or turn.
// With the default settings (19 up, 22 down, step 42) the run has 41 events, the last at tick 6 *
// 256 + 4 * 42 = 1704, provided the phrase is long enough.
void PianoRunProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                     const int64* values) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    const int32 at = phrase.Start();
    // Stored values are held to the tables they index.
    const int32 technique = ClampParameter(ParameterInt(*descriptor, 0, at), 0, kLastTechnique);
    const int32 motion = ClampParameter(ParameterInt(*descriptor, 1, at), 0, kLastMotion);
    const int32 up = ClampParameter(ParameterInt(*descriptor, 2, at), 1, kMaxMotionRange);
    const int32 down = ClampParameter(ParameterInt(*descriptor, 3, at), 1, kMaxMotionRange);
    const int32 step = kGridSteps[ClampParameter(ParameterInt(*descriptor, 4, at), 0, kLastDivision)];
    const int32 lengthChoice = ClampParameter(ParameterInt(*descriptor, 5, at), 0, kLastNoteLength);
    const int32 noteLength = lengthChoice == 0 ? step : kFixedNoteLengths[lengthChoice - 1];
    SeedParameterRandom(descriptor, 1);

    const GenerationHarmony harmony(codes, values, at);
    const Chord* first = harmony.FirstContextChord();
    // Tables exist for three and four notes, so other sizes are pulled to the nearer one: two
    // becomes 3, five becomes 4. With no chord in the context, 3 is used.
    const int32 chordSize = first != nullptr ? std::clamp(first->UsedNoteCount(), 3, 4) : 3;

    PhraseDefinition& definition = phrase.definition;
    definition.ClearNotes();
    const int32 phraseLength = phrase.Length();
    const auto& tables = kTables[technique][chordSize - 3];
    bool upward = motion == kUpwards || motion == kUpDown || motion == kUpDownAlternating;
    int32 shift = 0;
    int32 tick = 0;
    int32 count = 0;
    int32 position = 0;
    for (;;) {
        const RunTable& table = tables[upward ? 0 : 1];
        // Checked before the next event, not after the last one, so a run that turns exactly at
        // the end of a figure does not move the octave shift first.
        if (position >= table.count) {
            // Held to the range of the int8 octave field it feeds.
            shift = std::clamp(shift + table.restart, -128, 127);
            position = 0;
        }
        const RunEvent& event = table.events[position++];
        for (int32 i = 0; i < event.count; ++i) {
            PhraseNote note;
            note.startbeat = tick;
            // Can be longer than the step, so notes may overlap, and the last one may ring past
            // the phrase end because just the start is tested.
            note.notelength = noteLength;
            note.noteflags = kPianoRunNoteFlags;
            note.noteindex = event.notes[i].index;
            note.octaveoffset = int8(std::clamp(shift + event.notes[i].octave, -128, 127));
            note.level = -1;
            definition.AddNote(note);
        }
        tick = NextPianoRunTick(tick, step);
        ++count;
        // One-way motions must leave here. Further down, reaching the range would turn them round
        // instead.
        if (motion == kUpwards && count >= up)
            break;
        if (motion == kDownwards && count >= down)
            break;
        // Down-Up is complete once its upward half is done, while the other motions turn. The
        // figure and the event count start afresh, but the shift is kept, so the descent begins in
        // the octave the climb reached.
        if (upward && count >= up) {
            if (motion == kDownUp)
                break;
            upward = false;
            position = 0;
            count = 0;
        } else if (!upward && count >= down) {
            // Up-Down ends after its downward half. The alternating motions pass both tests and
            // run until the phrase is full.
            if (motion == kUpDown)
                break;
            upward = true;
            position = 0;
            count = 0;
        }
        // Tested after writing, so even a phrase of length zero receives one event.
        if (tick >= phraseLength)
            break;
    }
    definition.SortNotes();
}

// Works in three stages: reduce the phrase to one note per onset, give those notes a stepwise
// scale line, then add the upper and doubling voices. Start, length and level come from the
// existing notes.
void DyadsRunProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                     const int64* values) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    const int32 at = phrase.Start();
    const bool downwards = ClampParameter(ParameterInt(*descriptor, 0, at), 0, 1) == 1;
    const int32 interval = ClampParameter(ParameterInt(*descriptor, 1, at), 0, 5);
    const int32 voices = ClampParameter(ParameterInt(*descriptor, 2, at), 2, kMaxPolyphony);
    SeedParameterRandom(descriptor, 1);

    PhraseDefinition& definition = phrase.definition;
    // Keeps the first note of each onset; starts 0, 0, 128, 128, 256 leave three notes. Only
    // neighbours are compared, so the notes must come in ordered by start. The index stays put
    // after a removal because the next note moves into its place.
    for (int32 i = 1; i < definition.notes.count;) {
        if (definition.notes[i].startbeat == definition.notes[i - 1].startbeat)
            definition.RemoveNote(i);
        else
            ++i;
    }
    if (definition.notes.count == 0)
        return;

    const GenerationHarmony harmony(codes, values, at);
    int8 octave = 0;
    int32 degree = harmony.ScaleAt(at).NearestDegree(60, nullptr, &octave);
    // When no degree is found, the line starts from degree 0 in octave 0.
    if (degree < 0) {
        degree = 0;
        octave = 0;
    }
    const int32 n = definition.notes.count;
    for (int32 k = 0; k < n; ++k) {
        PhraseNote& note = definition.notes[k];
        note.noteflags = kDyadsNoteFlags;
        // One byte: a long run wraps.
        note.noteindex = int8(uint8(downwards ? degree - k : degree + k));
        note.octaveoffset = octave;
        // Clears shifts left over from the earlier pitch, which would otherwise bend the scale
        // line.
        note.noteoffsetsemi = 0;
        note.noteoffsetsteps = 0;
    }
    // The bound n was taken before anything was added, so new notes are not harmonised in turn.
    // This relies on AddNote leaving the first n notes in place. The note is copied because adding
    // may move the storage.
    for (int32 k = 0; k < n; ++k) {
        const PhraseNote note = definition.notes[k];
        PhraseNote upper = note;
        // The choice counts from a third, which is two degrees up: choice 0 adds 2 and choice 5,
        // the octave, adds 7.
        upper.noteindex = int8(uint8(note.noteindex + interval + 2));
        definition.AddNote(upper);
        // Voices beyond the pair alternate between the upper and the lower note, and the octave
        // offset drops after every two. With five voices the extras are upper at -1, lower at -1
        // and upper at -2.
        for (int32 v = 3; v <= voices; ++v) {
            PhraseNote doubling = (v - 3) % 2 == 0 ? upper : note;
            doubling.octaveoffset = int8(-((v - 3) / 2 + 1));
            definition.AddNote(doubling);
        }
    }
    // The added voices were appended behind the whole line. Sorting puts notes of one onset side
    // by side again, which the thinning loop above depends on if the phrase is processed once
    // more.
    definition.SortNotes();
}
