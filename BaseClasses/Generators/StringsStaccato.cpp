/*
 * Fills the phrase with repeated staccato notes, voice by voice. A table fixes the chord note and
 * octave of each voice; a first random draw decides which root voices move to another chord note,
 * and further draws pick a rhythm pattern per voice from the list for the chosen density. Each
 * voice repeats its pattern up to the phrase end, and a final sort merges the voices in time. The
 * tables refer to one another by position, so reordering one means adjusting the others.
 */
#include "BaseClasses/Generators/StringsStaccato.h"

#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <algorithm>

namespace {

constexpr uint32 kVoiceFlags = 0x201;
constexpr int8 kVoiceLevel = 95;
constexpr int32 kVoiceSlots = 16;

// Both in ticks; the start counts from the beginning of the current repetition.
struct PatternEvent {
    int32 start;
    int32 length;
};

// Only the first count entries are events; the rest are zero and would read as empty notes at the
// pattern's start. Starts must rise, since the first one at or past the phrase end stops the
// voice.
struct RhythmPattern {
    int32 span;
    int32 count;
    PatternEvent events[8];
};

// The density lists name these rows by index, 0 to 23. The last three span 512 ticks, so they play
// twice while the others play once.
constexpr RhythmPattern kPatterns[] = {
    {1024, 4, {{0, 200}, {256, 200}, {512, 200}, {768, 200}}},
    {1024, 2, {{0, 200}, {512, 200}}},
    {1024, 2, {{256, 200}, {768, 200}}},
    {1024, 4, {{0, 150}, {192, 50}, {512, 150}, {704, 50}}},
    {1024, 6, {{0, 100}, {256, 100}, {384, 100}, {512, 100}, {768, 100}, {896, 100}}},
    {1024, 8, {{0, 100}, {128, 50}, {256, 100}, {384, 100}, {512, 100}, {640, 50}, {768, 100}, {896, 100}}},
    {1024, 4, {{0, 100}, {384, 100}, {512, 100}, {896, 100}}},
    {1024, 6, {{0, 100}, {128, 200}, {384, 100}, {512, 100}, {640, 200}, {896, 100}}},
    {1024, 4, {{128, 200}, {384, 100}, {640, 200}, {896, 100}}},
    {1024, 4, {{0, 200}, {256, 100}, {512, 200}, {768, 100}}},
    {1024, 2, {{384, 100}, {896, 100}}},
    {1024, 8, {{0, 100}, {128, 100}, {256, 100}, {384, 100}, {512, 100}, {640, 100}, {768, 100}, {896, 100}}},
    {1024, 4, {{0, 200}, {384, 100}, {512, 200}, {896, 100}}},
    {1024, 4, {{0, 100}, {128, 200}, {512, 100}, {640, 200}}},
    {1024, 4, {{256, 50}, {384, 50}, {768, 50}, {896, 50}}},
    {1024, 2, {{0, 320}, {512, 320}}},
    {1024, 4, {{0, 100}, {128, 320}, {512, 100}, {640, 320}}},
    {1024, 2, {{128, 50}, {640, 50}}},
    {1024, 8, {{0, 100}, {128, 50}, {192, 50}, {384, 100}, {512, 100}, {640, 50}, {704, 50}, {896, 100}}},
    {1024, 8, {{0, 100}, {192, 50}, {256, 100}, {384, 100}, {512, 100}, {704, 50}, {768, 100}, {896, 100}}},
    {1024, 2, {{256, 100}, {768, 100}}},
    {512, 4, {{128, 50}, {320, 30}, {384, 30}, {480, 30}}},
    {512, 4, {{0, 100}, {192, 50}, {256, 30}, {448, 30}}},
    {512, 5, {{0, 200}, {256, 30}, {288, 30}, {352, 30}, {416, 30}}},
};

// Unused entries are zero, which is a real pattern index, so count alone marks where the list
// ends.
struct DensityList {
    int32 count;
    int8 patterns[24];
};

// Rows follow the order of the density choices. The combined rows are unions: the second holds the
// 5 low and 10 medium patterns, the fifth the 10 medium and 9 high ones, the third all 24.
constexpr DensityList kDensities[] = {
    {5, {1, 2, 15, 17, 20}},
    {15, {1, 2, 15, 17, 20, 0, 3, 6, 8, 9, 10, 12, 13, 14, 16}},
    {24, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
    {10, {0, 3, 6, 8, 9, 10, 12, 13, 14, 16}},
    {19, {0, 3, 6, 8, 9, 10, 12, 13, 14, 16, 4, 5, 7, 11, 18, 19, 21, 22, 23}},
    {9, {4, 5, 7, 11, 18, 19, 21, 22, 23}},
};

struct Voice {
    int8 index;
    int8 octave;
};

// Voice 0 first; the last four serve no polyphony the control offers.
constexpr Voice kVoices[kVoiceSlots] = {{0, 1},  {2, 0},  {1, 0},  {0, 0},  {2, -1}, {1, -1},
                                        {0, -1}, {2, -2}, {1, -2}, {0, -2}, {2, -3}, {1, -3},
                                        {0, -3}, {2, -4}, {1, -4}, {0, -4}};

// Per voice on the root, in order: 1 turns it into chord note 3 an octave lower.
constexpr int8 kRootFlags[2][6] = {{0, 1, 0, 1, 0, 1}, {0, 1, 1, 0, 1, 0}};

} // namespace

void DefineStringsStaccato(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, kStringsStaccatoName, 0x20000);
    AddParameters(
        descriptor,
        {{.key = "poly",
          .label = "Polyphony",
          .help = "Specify polyphony.",
          .format = "%.0f",
          .flags = 0x4000001,
          .options = 1,
          .minimum = 3.0f,
          .maximum = 12.0f,
          .value = 9.0f,
          .minLabel = "3",
          .maxLabel = "12"},
         {.key = "density",
          .label = "Density|Low|Low+Medium|Low+Medium+High|Medium|Medium+High|High",
          .help = "Specify note density:\nLow: less than 4 events per 4 beats\nMedium: 4 events per 4 "
                  "beats\nHigh: more than 4 events per 4 beats",
          .kind = 3,
          .maximum = 5.0f,
          .value = 2.0f}});
    descriptor.process = StringsStaccatoProcess;
}

void StringsStaccatoProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                            const int64*) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    const int32 at = phrase.Start();
    // Stored values index the voice and density tables: they are taken into them.
    const int32 polyphony = std::clamp(ParameterInt(*descriptor, 0, at), 0, kVoiceSlots);
    const DensityList& density = kDensities[std::clamp(ParameterInt(*descriptor, 1, at), 0, 5)];

    descriptor->ResetRandomState(0);
    RandomState* random = &descriptor->definitions[0].random;
    PhraseDefinition& definition = phrase.definition;
    definition.ClearNotes();

    // One draw selects the row for all root voices. Both rows begin with 0, so voice 0 stays on
    // the root.
    const int8* rootFlags = kRootFlags[RandomUnit(random) < 0.5f ? 1 : 0];
    int32 chosen[kVoiceSlots];
    // Fills all sixteen slots whatever the polyphony, so the number of draws is fixed and a change
    // of polyphony does not disturb the patterns of the voices that remain.
    for (int32& pattern : chosen)
        pattern = density.patterns[RandomIndex(density.count, RandomUnit(random))];

    // 64 bits, like offset and start, so that positions near the int32 limit cannot wrap before
    // they are compared.
    const int64 end = phrase.Length();
    int32 rootVoice = 0;
    for (int32 v = 0; v < polyphony; ++v) {
        Voice voice = kVoices[v];
        // rootVoice advances on root voices only; the voice table has six, matching the six flags.
        // With nine voices, the roots are voices 0, 3 and 6, and the row starting 0, 1, 0 moves
        // just voice 3, from the root in octave 0 to chord note 3 in octave -1.
        if (voice.index == 0 && rootFlags[rootVoice++] != 0)
            voice = {3, int8(voice.octave - 1)};
        const RhythmPattern& pattern = kPatterns[chosen[v]];
        // Ends through past alone. In a phrase of 1500 ticks, a 512-tick pattern repeats at 0, 512
        // and 1024; its event at 480 would then start at 1504, which stops the voice.
        for (int64 offset = 0;; offset += pattern.span) {
            bool past = false;
            for (int32 e = 0; e < pattern.count && !past; ++e) {
                const int64 start = offset + pattern.events[e].start;
                past = start >= end;
                if (past)
                    break;
                PhraseNote note;
                note.startbeat = int32(start);
                // Taken as it stands in the table: a note that starts just before the phrase end
                // is not shortened.
                note.notelength = pattern.events[e].length;
                note.noteflags = kVoiceFlags;
                note.noteindex = voice.index;
                note.octaveoffset = voice.octave;
                note.level = kVoiceLevel;
                definition.AddNote(note);
            }
            if (past)
                break;
        }
    }
    // Notes were appended voice after voice, so the starts jump back with each new voice.
    definition.SortNotes();
}
