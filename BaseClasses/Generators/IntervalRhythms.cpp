/*
 * Four processes fill a phrase's definition with events on a grid, in ticks of 256 to a beat
 * counted from the phrase start. They share one pattern: check the pointers, take the span from
 * RhythmSpan, read the parameters at the phrase's start, clear the old notes and add new ones in
 * rising order. Simple Intervals and Polyrhythm step from one position to the next, Toggle
 * Intervals counts overlaps in an array of cells, and Subdivision splits a list of intervals
 * before it writes any note. The parameter indexes used in a process follow the order in its
 * definition function.
 */
#include "BaseClasses/Generators/IntervalRhythms.h"

#include "BaseClasses/Generators/ProbabilisticRhythm.h"
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/TimeGrid.h"

#include <algorithm>
#include <vector>

namespace {

// "Simple Intervals" choices after "Bar".
constexpr int32 kSimpleLengths[] = {0, 768, 512, 256, 128, 64, 32, 16, 170, 170, 85, 85, 42, 42};
// These four numbers are indexes into kSimpleLengths. From 8 on the lengths are thirds or sixths
// of a beat cut to whole ticks, such as 170 for 2/3 of 256, so they need snapping to stay on the
// grid.
constexpr int32 kFirstTriplet = 8;
constexpr int32 kQuarterShuffle = 9;
constexpr int32 kEighthShuffle = 11;
constexpr int32 kSixteenthShuffle = 13;
constexpr int32 kToggleLengths[] = {1024, 768, 512, 256, 128, 64, 32, 16};
// Each split adds one interval, so a result holds at most 33 of them.
constexpr int32 kMaxSubdivisions = 32;
// The longest bar "Simple Intervals" lays out, in beats.
constexpr int32 kLongestBar = 64;

constexpr uint32 kGeneratedEvent = PhraseNote::kEditMark;

// The flags given here replace whatever RhythmEvent has set, rather than being added to them.
PhraseNote GridEvent(int32 start, int32 length, uint32 flags, int8 level) {
    PhraseNote note = RhythmEvent(start, length, level);
    note.noteflags = flags;
    return note;
}

} // namespace

// The choices after the title must keep the order of kSimpleLengths, since the chosen number
// indexes that table directly.
void DefineSimpleIntervals(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Simple Intervals", 0);
    AddParameters(descriptor,
                  {{.key = "interval",
                    .label = "Division|Bar|3/4|2/4|1/4|1/8|1/16|1/32|1/64|1/4T|1/4T Shuffle|1/8T|1/8T "
                             "Shuffle|1/16T|1/16T Shuffle",
                    .help = "Division for inserting note events.",
                    .kind = 16,
                    .maximum = 13.0f,
                    .value = 3.0f}});
    descriptor.process = SimpleIntervalsProcess;
}

// The value is a bit mask, where bit n selects kToggleLengths[n]. The default 8 is bit 3, the 1/4
// interval.
void DefineToggleIntervals(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Toggle Intervals", 0);
    AddParameters(descriptor, {{.key = "toggle",
                                .label = "Toggle Every|1/1|3/4|1/2|1/4|1/8|1/16|1/32|1/64",
                                .format = "%.0f",
                                .kind = 18,
                                .maximum = 255.0f,
                                .value = 8.0f}});
    descriptor.process = ToggleIntervalsProcess;
}

// The mode numbers follow the label: 0 weights by position, 1 picks an interval at random and 2,
// the default, is successive.
void DefineSubdivision(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Subdivision", 0x20000);
    AddParameters(
        descriptor,
        {ButtonListChoice(
             "mode", "Subdivision|Random Weighted|Random|Successive",
             "Specify the way of subdividing.\n'Successive' continues at the left or right side of "
             "the last division place;\nonce the smallest allowed interval (1/8 beat) is reached it "
             "continues with the longest interval.\n'Random' picks an interval at random.\n'Random "
             "Weighted' picks a position at random and divides the interval it lies in.",
             2.0f),
         {.key = "numsub",
          .label = "Number of subdivisions",
          .help = "Specify the number of subdivisions.",
          .format = "%.0f",
          .flags = 0x4000001,
          .options = 1,
          .minimum = 1.0f,
          .maximum = 32.0f,
          .value = 6.0f,
          .minLabel = "1",
          .maxLabel = "32"}});
    descriptor.process = SubdivisionProcess;
}

// The three divisions come first, so that the process can read division k from parameter k. The
// number of beats is parameter 3.
void DefinePolyrhythm(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Polyrhythm", 0);
    const char* help = "Specify the number of events to put into the interval given by 'Beats To Divide'.\n"
                       "E.g. dividing 4 beats into 3 and 5 gives a polyrhythm.";
    const auto division = [help](const char* key, const char* label, float value) {
        return ParameterSpec{.key = key,
                             .label = label,
                             .help = help,
                             .format = "%.0f",
                             .options = 1,
                             .minimum = 1.0f,
                             .maximum = 16.0f,
                             .value = value,
                             .minLabel = "IGNORE",
                             .maxLabel = "16"};
    };
    AddParameters(descriptor, {division("div1", "Division1", 2.0f),
                               division("div2", "Division2", 3.0f),
                               division("div3", "Division3", 0.0f),
                               {.key = "beats",
                                .label = "Beats To Divide",
                                .help = "Number of beats to divide.",
                                .format = "%.0f",
                                .options = 1,
                                .minimum = 1.0f,
                                .maximum = 16.0f,
                                .value = 4.0f,
                                .minLabel = "1",
                                .maxLabel = "16"}});
    descriptor.process = PolyrhythmProcess;
}

void SimpleIntervalsProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                            const int64* values) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    const int32 span = RhythmSpan(*descriptor, phrase);
    const int32 choice = ClampParameter(ParameterInt(*descriptor, 0, phrase.Start()), 0, 13);
    // Choice 0 has no fixed length: with 4 beats in a bar it becomes 1024 ticks. The 0 in the
    // table is only a placeholder for it.
    const int32 interval =
        choice == 0 ? std::min(ContextBeatsPerBar(codes, values), kLongestBar) * 256 : kSimpleLengths[choice];
    const bool triplet = choice >= kFirstTriplet;

    PhraseDefinition& definition = phrase.definition;
    definition.ClearNotes();
    // The loop below adds its first event before it tests the span, so an empty span has to leave
    // here, with the notes already cleared.
    if (span < 1)
        return;
    int32 pos = 0;
    int32 next = 0;
    // The last event is not cut at the span: with an interval of 256 and a span of 1000, the event
    // at 768 still ends at 1024.
    do {
        // Snapping each position keeps the cut-off fractions from adding up. Three plain steps of
        // 170 would end at 510 instead of 512.
        if (triplet)
            pos = SnapTimeRound(pos, interval);
        const int32 start = pos;
        next = start + interval;
        if (triplet)
            next = SnapTimeRound(next, interval);
        const int32 inBeat = start & 255;
        // A shuffle leaves out the middle one of three triplet events. The event before it keeps
        // its own length, so a rest stands in the gap. The offsets tested are snapped positions,
        // which is why 43 appears although the interval is 42.
        const bool skipped = (choice == kQuarterShuffle && inBeat == 170) ||
                             (choice == kEighthShuffle && inBeat == 85) ||
                             (choice == kSixteenthShuffle && (inBeat == 43 || inBeat == 171));
        if (!skipped)
            definition.AddNote(GridEvent(start, next - start, kGeneratedEvent, -1));
        pos = next;
    } while (next < span);
}

// Each selected interval adds 1 to the cells it covers, and cells with an odd total sound. With
// 1/4 and 1/8 selected, 1/4 covers the whole beat and 1/8 its first half. The first half counts 2
// and is silent, the second counts 1, so one event of 128 ticks starts at 128.
void ToggleIntervalsProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                            const int64*) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    const int32 span = RhythmSpan(*descriptor, phrase);
    uint32 mask = uint32(ParameterInt(*descriptor, 0, phrase.Start())) & 0xFFu;
    // An empty mask falls back to bit 3, the 1/4 interval.
    if (mask == 0)
        mask = 1u << 3;
    // A cell is 16 ticks, and the count is rounded down to whole beats of 16 cells. A span of 1000
    // gives 62 cells, cut to 48, so events end by tick 768.
    const int32 cellCount = (span / 16) & ~15;
    std::vector<uint8> cells(static_cast<size_t>(cellCount));
    int32 longest = 256;
    for (int32 bit = 0; bit < 8; ++bit) {
        if ((mask & (1u << bit)) == 0)
            continue;
        const int32 interval = kToggleLengths[bit];
        // An interval under a beat is on for its own length and off for the same length. Longer
        // ones are on for just the first beat of each period, so 1/1 covers ticks 0 to 255 of
        // every 1024.
        const int32 on = interval < 256 ? interval : 256;
        const int32 period = interval < 256 ? 2 * interval : interval;
        for (int32 t = 0; t < span; t += period) {
            for (int32 c = t / 16; c < (t + on) / 16 && c < cellCount; ++c)
                ++cells[size_t(c)];
        }
        // The table runs from long to short, so the last selected bit decides: this ends as the
        // shortest selected interval, held to 256, and becomes the greatest event length.
        longest = interval < 256 ? interval : 256;
    }

    PhraseDefinition& definition = phrase.definition;
    definition.ClearNotes();
    int32 c = 0;
    while (c < cellCount) {
        if ((cells[size_t(c)] & 1) == 0) {
            ++c;
            continue;
        }
        // Runs longer than one event are cut into events of the longest length anyway.
        int32 run = 0;
        while (c + run < cellCount && run < longest / 16 && (cells[size_t(c + run)] & 1) != 0)
            ++run;
        const int32 length = std::min(16 * run, longest);
        definition.AddNote(GridEvent(
            16 * c, length, kGeneratedEvent | PhraseNote::kSemitoneOffset | PhraseNote::kChordNote, -1));
        // The run holds at least the odd cell that began it, so c moves on and the loop ends.
        c += length / 16;
    }
}

// Starts with the whole span as one interval and splits one interval per round. The mode decides
// which interval the next round splits.
void SubdivisionProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                        const int64*) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    const int32 span = RhythmSpan(*descriptor, phrase);
    if (span == 0)
        return;
    const int32 at = phrase.Start();
    const int32 mode = ClampParameter(ParameterInt(*descriptor, 0, at), 0, 2);
    const int32 splits = ClampParameter(ParameterInt(*descriptor, 1, at), 1, kMaxSubdivisions);
    descriptor->ResetRandomState(1);
    RandomState* random = &descriptor->definitions[1].random;

    std::vector<int32> intervals{span};
    intervals.reserve(kMaxSubdivisions + 1);
    // Intervals under 64 ticks are not picked for splitting, so the halves of a picked one are no
    // shorter than 32 ticks, 1/8 of a beat. The result is -1 when none is long enough.
    const auto firstSplittable = [&intervals]() {
        for (size_t i = 0; i < intervals.size(); ++i) {
            if (intervals[i] >= 64)
                return int32(i);
        }
        return -1;
    };
    int32 index = 0;
    for (int32 n = 0; n < splits; ++n) {
        const int32 v = intervals[size_t(index)];
        int32 first = v / 2;
        int32 second = v / 2;
        // An odd number of beats, three or more, is split on a beat instead of in the middle. For
        // 768 the draw gives 256 + 512 or 512 + 256, not two parts of 384.
        if (v >= 512 && (v / 256) % 2 == 1) {
            first = (v / 512 + (RandomUnit(random) >= 0.5f ? 1 : 0)) * 256;
            second = v - first;
        }
        intervals[size_t(index)] = first;
        // The second part goes right behind the first, so the list stays in time order and the
        // starts can later be summed up from it.
        intervals.insert(intervals.begin() + index + 1, second);
        const int32 count = int32(intervals.size());

        int32 chosen = -1;
        if (mode == 2) {
            // Successive mode goes on with one of the two parts just made. When that part is too
            // short it turns to the longest interval in the list, the first one if several are
            // equal.
            chosen = RandomUnit(random) > 0.5f ? index + 1 : index;
            if (intervals[size_t(chosen)] < 64) {
                chosen = int32(std::max_element(intervals.begin(), intervals.end()) - intervals.begin());
                if (intervals[size_t(chosen)] < 64)
                    break;
            }
        } else {
            // Six draws may miss a long enough interval. After that the first splittable one is
            // taken, and if there is none the splitting ends early with fewer parts than asked
            // for.
            for (int32 attempt = 0; attempt < 6 && chosen < 0; ++attempt) {
                const float r = RandomUnit(random);
                int32 candidate;
                if (mode == 1) {
                    // Draws above 0.99 go to the last interval, so a draw of exactly 1 cannot lead
                    // past the end of the list.
                    candidate = r > 0.99f ? count - 1 : TruncateToInt32(r * float(count));
                } else {
                    // A drawn position favours long intervals: with 512, 256 and 256 the first one
                    // is hit about half the time.
                    const int64 t = r > 0.99f ? int64(span) - 1 : int64(r * float(span));
                    int64 sum = 0;
                    candidate = count - 1;
                    for (int32 i = 0; i < count; ++i) {
                        sum += intervals[size_t(i)];
                        if (t < sum) {
                            candidate = i;
                            break;
                        }
                    }
                }
                candidate = std::clamp(candidate, 0, count - 1);
                if (intervals[size_t(candidate)] >= 64)
                    chosen = candidate;
            }
            if (chosen < 0)
                chosen = firstSplittable();
            if (chosen < 0)
                break;
        }
        index = chosen;
    }

    PhraseDefinition& definition = phrase.definition;
    definition.ClearNotes();
    int32 start = 0;
    for (const int32 interval : intervals) {
        definition.AddNote(GridEvent(start, interval, kGeneratedEvent, start % 256 == 0 ? -1 : -2));
        start += interval;
    }
}

void PolyrhythmProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                       const int64*) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    const int32 at = phrase.Start();
    const int32 span = RhythmSpan(*descriptor, phrase);
    const int32 whole = ClampParameter(ParameterInt(*descriptor, 3, at), 1, 16) * 256;
    // The first division is always in use, held to 1 to 16. Four beats divided by 2 and by 3 give
    // steps of 512 and 341 ticks.
    int32 intervals[3] = {whole / ClampParameter(ParameterInt(*descriptor, 0, at), 1, 16), 0, 0};
    for (int32 k = 1; k < 3; ++k) {
        const int32 division = ParameterInt(*descriptor, k, at);
        // A second or third division below 2 is switched off, and the loop below passes over its
        // 0.
        intervals[k] = division >= 2 ? whole / std::min(division, 16) : 0;
    }

    PhraseDefinition& definition = phrase.definition;
    definition.ClearNotes();
    if (intervals[0] < 2)
        return;
    // No event starts within the last 16 ticks of the span.
    const int32 end = span - 16;
    if (end >= 1) {
        // An event is added once the position after it is known. With steps of 512 and 341 the
        // positions run 0, 341, 512, 682, and the levels are -1, -2, -1, -2.
        int32 current = 0;
        int8 level = -1;
        for (;;) {
            int64 next = INT64_MAX;
            int8 nextLevel = -1;
            for (int32 k = 0; k < 3; ++k) {
                if (intervals[k] == 0)
                    continue;
                const int64 candidate = (int64(current) / intervals[k] + 1) * intervals[k];
                // On a tie the lower division wins, so a shared position gets the stronger level.
                if (candidate < next) {
                    next = candidate;
                    nextLevel = int8(-(k + 1));
                }
            }
            // Of two positions 16 ticks or less apart the later one stays. Three steps of 341
            // reach 1023, which gives way to 1024 from the steps of 512.
            if (next - current > 16)
                definition.AddNote(RhythmEvent(current, 0, level)); // rising positions
            if (next >= end)
                break;
            current = int32(next);
            level = nextLevel;
        }
    }
    LegatoToNext(definition, span);
}
