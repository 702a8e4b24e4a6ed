/*
 * Fills a phrase with a repeating chord pattern on an even time grid, shifting some notes by
 * random scale steps and optionally doubling every Nth event with a low root. The process function
 * first builds a mask of the events that may change and a shuffled list of intervals, then walks
 * the grid from tick 0 to the phrase end, reading pattern, mask and root spacing by separate
 * counters. All draws come from one random state seeded beforehand, so their order decides the
 * result. Parameters are read by position and must keep the order in which they are defined.
 */
#include "BaseClasses/Generators/OstinatoGenerator.h"

#include "BaseClasses/Generators/MarkovMelody.h"
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseLimits.h"

#include <algorithm>

namespace {

// Chord note plus scale steps, generated.
constexpr uint32 kOstinatoNoteFlags = 0x841;
constexpr int32 kLastPattern = 18;
constexpr int32 kLastDivision = 6;
constexpr int32 kLastNoteLength = 7;
// Longer patterns than this many quarter notes are taken as this long: the change mask stays small.
constexpr int32 kMaxRestartQuarters = 4096;
constexpr int32 kMaxRepeats = 1 << 16;
// A draw that keeps missing the entries it looks for gives up after this many tries per entry and takes
// the next eligible entry in order, so a poor random sequence cannot stall the generator.
constexpr int32 kDrawTriesPerEntry = 64;

// One division: the tick distance between events and how many fall in a quarter of 256 ticks.
// Triplet steps are rounded down, 3 x 85 being 255, and the process loop makes up the missing
// ticks.
struct GridRow {
    int32 step;
    int32 eventsPerQuarter;
};
constexpr GridRow kGrid[] = {{128, 2}, {85, 3}, {64, 4}, {42, 6}, {32, 8}, {21, 12}, {16, 16}};

// Only the first count entries are played. Each pairs a chord note index with scale steps added to
// it, so index 2 with offset 1 is one scale step above the third chord note.
struct Pattern {
    int32 count;
    int8 indexes[16];
    int8 offsets[16];
};

constexpr Pattern kPatterns[] = {
    {3, {0, 1, 2}, {}},
    {3, {2, 1, 0}, {}},
    {4, {0, 1, 2, 1}, {}},
    {4, {2, 1, 0, 1}, {}},
    {4, {0, 2, 1, 2}, {}},
    {4, {2, 0, 1, 0}, {}},
    {4, {0, 1, 0, 2}, {}},
    {4, {2, 1, 2, 0}, {}},
    {8, {0, 1, 2, 0, 2, 1, 0, 2}, {}},
    {10, {0, 1, 2, 1, 0, 2, 1, 0, 1, 2}, {}},
    {2, {1, 0}, {}},
    {4, {1, 0, 0, 0}, {}},
    {4, {0, 1, 2, 2}, {0, 0, 0, 1}},
    {8, {0, 0, 0, 0, 0, 0, 0, 0}, {4, 0, 3, 0, 2, 0, 1, 0}},
    {8, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 2, 0, 3, 0, 4}},
    {6, {0, 1, 2, 2, 2, 1}, {0, 0, -1, 0, -1, 0}},
    {8, {0, 1, 2, 2, 2, 1, 0, 1}, {0, 0, -1, 0, -1, 0, 0, 0}},
    {16,
     {2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0},
     {0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 1, 0, -1, 0}},
    {16, {2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, -1, 0, 0, 0}},
};

// Shared shape of the numeric parameters, which differ only in texts, range and default.
ParameterSpec CountSpec(const char* key, const char* label, const char* help, const char* format,
                        float minimum, float maximum, float value, const char* minLabel,
                        const char* maxLabel) {
    return {.key = key,
            .label = label,
            .help = help,
            .format = format,
            .flags = 0x4000001,
            .options = 1,
            .minimum = minimum,
            .maximum = maximum,
            .value = value,
            .minLabel = minLabel,
            .maxLabel = maxLabel};
}

int32 DrawIndex(int32 count, RandomState* state) {
    // The upper bound is held at 0 because std::clamp is undefined when its upper bound lies below
    // its lower one, as a count of 0 would make it.
    return std::clamp(IndexForUnit(count, RandomUnit(state)), 0, std::max(count - 1, 0));
}

// Sets `wanted` entries holding `from` to the other value by random draws.
void FlipEntries(TArray<int8>& mask, int32 wanted, int8 from, RandomState* state) {
    const int32 n = mask.count;
    // The budget is shared by all wanted flips rather than renewed for each. Once it is spent, the
    // remaining flips take the first matching entries in order.
    int64 tries = int64(kDrawTriesPerEntry) * std::max(n, 1);
    for (int32 done = 0; done < wanted; ++done) {
        int32 index = -1;
        while (tries > 0) {
            --tries;
            const int32 k = DrawIndex(n, state);
            if (mask[k] == from) {
                index = k;
                break;
            }
        }
        if (index < 0) {
            const auto found = std::find(mask.begin(), mask.end(), from);
            if (found == mask.end())
                return;
            index = int32(found - mask.begin());
        }
        // The mask holds only 0 and 1, so this turns either into the other, and a flipped entry
        // can no longer match from.
        mask[index] = int8(1 - from);
    }
}

} // namespace

// Returns one entry per event of the pattern length, 1 where the note is to be shifted.
// beatsPerBar must be positive: it is a divisor here and sets the stride of the last loop.
TArray<int8> BuildOstinatoChangeMask(int32 eventsPerQuarter, int32 quarters, int32 beatsPerBar, int32 changes,
                                     RandomState* state) {
    // Leaves out the events that must not change: the first three, plus the downbeat of each later
    // bar. For sixteenths, 8 quarters and 4 beats that is 32 - 2 - 2 = 28 free entries.
    const int32 cnt = std::max(eventsPerQuarter * quarters - quarters / beatsPerBar - 2, 0);
    TArray<int8> mask;
    // Starts from whichever value needs fewer flips. Of 28 entries, 4 changes start from zeros and
    // set 4; 20 changes start from ones and clear 8. More changes than entries leaves all of them
    // set.
    const int8 fill = changes == 0 ? 0 : (changes == cnt ? 1 : (changes < (cnt >> 1) ? 0 : 1));
    for (int32 i = 0; i < cnt; ++i)
        mask.Add(fill);
    if (changes != 0 && changes != cnt) {
        if (changes < (cnt >> 1))
            FlipEntries(mask, changes, 0, state);
        else if (changes < cnt)
            FlipEntries(mask, cnt - changes, 1, state);
    }
    // Protects the opening notes, and also means the mask is never empty, which the caller's
    // modulo relies on.
    for (int32 i = 0; i < 3; ++i)
        mask.Insert(0, 0);
    const int32 bar = beatsPerBar * eventsPerQuarter;
    // Inserted in rising order, so each zero lands on its final position while the mask grows. In
    // the example 28 + 3 = 31 entries get one zero at 16, giving 32, and the loop ends.
    for (int32 k = bar; k < mask.count; k += bar)
        mask.Insert(0, k);
    return mask;
}

void DefineOstinatoGenerator(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Ostinato Generator", 0x40);
    // The process function reads these as parameters 0 to 7, so a new one inserted before the end
    // would shift the meaning of those after it.
    AddParameters(
        descriptor,
        {{.key = "pattern",
          .label =
              "Pattern|1-3-5|5-3-1|1-3-5-3|5-3-1-3|1-5-3-5|5-1-3-1|1-3-1-5|5-3-5-1|1-3-5-1-5-3-1-5|1-3-5-3-1-"
              "5-3-1-3-5|3-1|3-1-1-1|1-3-5-6|1-2-1-3-1-4-1-5|5-1-4-1-3-1-2-1|1-3-4-5-4-3|1-3-4-5-4-3-1-3|5-1-"
              "4-1 V|5-1-5-1 V",
          .help = "Specify pattern to use. 1=lowest chord note, 3=3rd, 5=5th, etc.",
          .kind = 16,
          .maximum = 19.0f,
          .value = 2.0f},
         {.key = "division",
          .label = "Division|1/8|1/8T|1/16|1/16T|1/32|1/32T|1/64",
          .help = "Specify division. You can control the length of phrase using resizing.",
          .kind = 15,
          .maximum = 1.0f,
          .value = 2.0f},
         {.key = "notelength",
          .label = "Note Length|Same As 'Division'|1/8|1/8T|1/16|1/16T|1/32|1/32T|1/64",
          .help = "Specify note length.",
          .kind = 15,
          .maximum = 1.0f,
          .value = 3.0f},
         CountSpec("repeat", "Repeat Notes", "You can repeat individual notes upto 4 times if you want.",
                   "%.0fx", 1.0f, 4.0f, 1.0f, "1x", "4x"),
         CountSpec("retrigger", "Pattern Length (Retrigger)",
                   "Specify pattern length. The number of variations are set for the pattern length.",
                   "%.0f/4", 1.0f, 32.0f, 8.0f, "1/4", "32/4"),
         CountSpec("chdbase", "Insert Chord Root Note Every",
                   "Insert chord root note one octave below every Nth event (not 1/4 note!).", "%.0f", 0.0f,
                   32.0f, 8.0f, "OFF", "32"),
         CountSpec(
             "numvaria", "Changed Notes Count",
             "Here set the number of notes to change randomly in 'pattern length' duration.\nDownbeats and "
             "the first 3 notes are never changed.",
             "%.0f", 0.0f, 32.0f, 4.0f, "NONE", "32"),
         {.key = "allowedmotion",
          .label =
              "Possible Intervals|+1 Scale Step|+2 Scale Steps|+3 Scale Steps|+4 Scale Steps|+5 Scale "
              "Steps|+6 Scale Steps|+7 Scale Steps| -1 Scale Step| -2 Scale Steps| -3 Scale Steps| -4 Scale "
              "Steps| -5 Scale Steps| -6 Scale Steps| -7 Scale Steps",
          .help = "Specify allowed up-motion intervals",
          .kind = 6,
          .maximum = 16383.0f,
          .value = 1927.0f}});
    descriptor.process = OstinatoProcess;
}

void OstinatoProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                     const int64* values) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    const int32 at = phrase.Start();
    // Stored values are held to the tables they index; the panel offers nothing outside them.
    const Pattern& pattern = kPatterns[ClampParameter(ParameterInt(*descriptor, 0, at), 0, kLastPattern)];
    const GridRow& grid = kGrid[ClampParameter(ParameterInt(*descriptor, 1, at), 0, kLastDivision)];
    const int32 lengthChoice = ClampParameter(ParameterInt(*descriptor, 2, at), 0, kLastNoteLength);
    const int32 repeats = ClampParameter(ParameterInt(*descriptor, 3, at), 1, kMaxRepeats);
    const int32 restart = ClampParameter(ParameterInt(*descriptor, 4, at), 0, kMaxRestartQuarters);
    const int32 rootEvery = std::max(ParameterInt(*descriptor, 5, at), 0);
    const int32 changes = std::max(ParameterInt(*descriptor, 6, at), 0);
    const int32 motion = ParameterInt(*descriptor, 7, at);
    // Choice 0 follows the division; the others are one ahead of the grid table, so the default 3
    // reads row 2, 64 ticks.
    const int32 noteLength = lengthChoice == 0 ? grid.step : kGrid[lengthChoice - 1].step;

    SeedFirstParameterRandom(descriptor);
    RandomState* state = &descriptor->definitions[1].random;
    int32 beatsPerBar = ContextGetInt(codes, values, kContextSignature);
    // The beats serve as a divisor for the mask, so a missing or negative signature becomes 4.
    if (beatsPerBar <= 0)
        beatsPerBar = 4;
    beatsPerBar = std::min(beatsPerBar, 64);

    // Built before the intervals are shuffled: both draw from the same state, so swapping the two
    // steps would alter the phrase for a given seed.
    const TArray<int8> mask =
        BuildOstinatoChangeMask(grid.eventsPerQuarter, restart, beatsPerBar, changes, state);

    TArray<int8> intervals;
    for (int32 k = 0; k < 14; ++k) {
        // Bits 0 to 6 are +1 to +7 and bits 7 to 13 are -1 to -7. The default 1927 gives +1, +2,
        // +3, -1, -2, -3, -4.
        if ((motion & (1 << k)) != 0)
            intervals.Add(int8(k < 7 ? k + 1 : -(k - 6)));
    }
    // With nothing ticked one step up is used, so the draws in the note loop have an entry to
    // take.
    if (intervals.count == 0)
        intervals.Add(1);
    const int32 n = intervals.count;
    if (n == 2) {
        std::swap(intervals[0], intervals[1]);
    } else if (n > 2) {
        for (int32 j = 0; j < n; ++j) {
            int32 k = DrawIndex(n, state);
            if (k == j)
                k = j < n - 1 ? k + 1 : k - 1;
            std::swap(intervals[j], intervals[k]);
        }
    }

    PhraseDefinition& definition = phrase.definition;
    definition.ClearNotes();
    // One note per step of the grid: never past a composition's last tick, whatever length was set.
    const int32 phraseLength = std::min(phrase.Length(), kLongestPhraseLength);
    if (phraseLength >= 1) {
        int32 s = 0;
        int32 rep = 0;
        int64 nextRestart = restart;
        int64 ev = 0;
        int64 t = 0;
        do {
            // The pattern starts over after every restart quarters, wherever it stood. One advance
            // is enough, as a grid step is shorter than a quarter and cannot skip a restart point.
            // A restart of 0 turns this off.
            if (restart > 0 && t >= nextRestart * 256) {
                s = 0;
                nextRestart += restart;
            }
            ++rep;
            PhraseNote note;
            note.startbeat = int32(t);
            note.notelength = noteLength;
            note.noteflags = kOstinatoNoteFlags;
            note.noteindex = pattern.indexes[s];
            note.noteoffsetsteps = pattern.offsets[s];
            note.level = -1;
            // The pattern moves on only after its current note has sounded repeats times, and
            // wraps at the pattern's own count.
            if (rep >= repeats) {
                s = s + 1 < pattern.count ? s + 1 : 0;
                rep = 0;
            }
            // The mask repeats along the phrase, so the same positions change each time round, but
            // the interval is drawn afresh for every hit. Pattern offsets of -1 to 4 plus at most
            // 7 steps either way fit an int8.
            if (mask[int32(ev % mask.count)] > 0)
                note.noteoffsetsteps = int8(note.noteoffsetsteps + intervals[DrawIndex(n, state)]);
            definition.AddNote(note);
            // Event 0 qualifies, so an enabled root always sounds at the start. It copies the time
            // and length of the note but drops its steps, including a random shift, and goes an
            // octave down.
            if (rootEvery > 0 && ev % rootEvery == 0) {
                PhraseNote root = note;
                root.noteindex = 0;
                root.noteoffsetsteps = 0;
                root.noteoffsetsemi = 0;
                root.octaveoffset = -1;
                definition.AddNote(root);
            }
            t += grid.step;
            ++ev;
            // Brings rounded triplet grids back onto the quarter: 85, 170, 255 becomes 256, and
            // six steps of 42 end at 252, also moved to 256. Straight divisions reach at most 240
            // within a quarter and are not touched. Without this the events would drift away from
            // the bar positions in the mask.
            if (t % 256 > 250)
                t = (t | 255) + 1;
        } while (t < phraseLength);
    }
    definition.SortNotes();
}
