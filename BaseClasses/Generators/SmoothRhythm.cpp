/*
 * Two rhythm makers that replace a phrase's notes with randomly drawn events. One walks along a
 * ladder of doubling durations: it adds an event, moves to its end and picks the next duration
 * from the neighbours that the position permits. The other goes beat by beat, draws one of the
 * enabled patterns and places its notes around the beat, then sorts the list because upbeats are
 * added out of order. Both reset the random state of parameter 0 before their first draw and read
 * their settings at the phrase start.
 */
#include "BaseClasses/Generators/SmoothRhythm.h"

#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// From a 1/32 note to 8/4, so one index step halves or doubles a duration. The choices for the
// shortest length begin at index 0, those for the longest at index 1.
constexpr int32 kLadder[] = {32, 64, 128, 256, 512, 1024, 2048};

// The longest duration that may start at the position.
int32 Allowance(int32 pos, bool allow121) {
    // On a beat, the place within four beats decides: beat 0 may start 1024 ticks, beat 2 may
    // start 512, beats 1 and 3 may start 256. With 1:2:1 division, beat 1 rises to 512 and beat 2
    // to 1024.
    if (pos % 256 == 0) {
        switch ((pos / 256) % 4) {
        case 0:
            return 1024;
        case 2:
            return allow121 ? 1024 : 512;
        case 1:
            return allow121 ? 512 : 256;
        default:
            return 256;
        }
    }
    // Off the beat, the coarsest grid containing the position sets the limit. The 1:2:1 case
    // doubles it where a middle part can start: position 128 allows 256, making 1/8 + 1/4 + 1/8,
    // while 384 / 128 is 3 and stays at 128.
    for (const int32 g : {128, 64, 32, 16, 8}) {
        if (pos % g == 0)
            return allow121 && (pos / g) % 4 == 1 ? 2 * g : g;
    }
    return 0;
}

// A duration that is not on the ladder, such as 0, 8 or 16, comes back as index 0.
int32 LadderIndex(int32 ticks) {
    for (int32 i = 0; i < 7; ++i) {
        if (kLadder[i] == ticks)
            return i;
    }
    return 0;
}

} // namespace

void DefineSmoothRhythm(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Smooth Rhythm", 0x20000);
    AddParameters(
        descriptor,
        {ButtonListChoice(
             "smallestdur", "Shortest Note Length|1/32|1/16|1/8|1/4|2/4|4/4",
             "Specify shortest allowed note length in the pattern.\nThis length should be smaller "
             "than 'longest note length'.",
             5.0f, 2.0f),
         ButtonListChoice("longestdur", "Longest Note Length|1/16|1/8|1/4|2/4|4/4|8/4",
                          "Specify longest allowed note length in the pattern.\nThis length should be bigger "
                          "than 'shortest note length'.",
                          5.0f, 3.0f),
         {.key = "allow121",
          .label = "Allow 1:2:1 Division",
          .help = "When enabled, 4 quarter notes can be divided into 1/4+1/2+1/4.\nThis is valid to other "
                  "durations, e.g. dividing 2/4 into 1/8+1/4+1/8, etc.",
          .kind = 2,
          .maximum = 1.0f}});
    descriptor.process = SmoothRhythmProcess;
}

void DefineBassRhythm(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Bass Rhythm", 0x20000);
    AddParameters(
        descriptor,
        {{.key = "insert",
          .label = "Patterns|One note on beat|Two notes, 16th note (quarter beat) before and after beat|Two "
                   "notes, 8th note (half beat) before and after beat|Two notes, 16th note (quarter beat) "
                   "before and a note on beat|Two notes, 8th note (half beat) before and a note on beat",
          .help = "Specify the possible patterns to insert to each beat",
          .kind = 6,
          .maximum = 31.0f,
          .value = 31.0f},
         ButtonListChoice("length", "Note Length|Short|Medium|Long", "Specify note length", 2.0f, 1.0f)});
    descriptor.process = BassRhythmProcess;
}

void SmoothRhythmProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                         const int64*) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    const int32 at = phrase.Start();
    const int32 span = RhythmSpan(*descriptor, phrase);
    const int32 low = ClampParameter(ParameterInt(*descriptor, 0, at), 0, 5);
    // The list of longest lengths begins one rung higher, hence the shift: the default choice 3,
    // 2/4, becomes rung 4, 512 ticks.
    const int32 high = ClampParameter(ParameterInt(*descriptor, 1, at), 0, 5) + 1;
    const bool allow121 = ParameterInt(*descriptor, 2, at) != 0;
    descriptor->ResetRandomState(0);
    RandomState* random = &descriptor->definitions[0].random;
    PhraseDefinition& definition = phrase.definition;
    definition.ClearNotes();

    const float first = RandomUnit(random);
    // Picks a rung from low to high. With the defaults, 2 to 4, a draw of 0.5 gives 2 + floor(1.5)
    // = 3, or 256 ticks. Draws above 0.99 go straight to high, so a draw of 1 cannot step past it.
    int32 current = low + (first > 0.99f ? high - low : int32(std::floor(float(high - low + 1) * first)));
    current = std::clamp(current, 0, 6);
    int32 pos = 0;
    // Only the start is tested against the span, so the last event may reach beyond it.
    while (pos < span) {
        // Positions rise, so appending keeps start order.
        definition.AddNote(MiddleCRhythmEvent(pos, kLadder[current], -1));
        pos += kLadder[current];
        // Looked up after pos has moved, for the place where the next event will start. The limit
        // never exceeds 1024 ticks, so a duration of 2048 can occur only as the first event.
        const int32 allowed = LadderIndex(Allowance(pos, allow121));
        int32 candidates[3];
        int32 n = 0;
        if (low < current && current - 1 <= allowed)
            candidates[n++] = current - 1;
        if (current <= allowed)
            candidates[n++] = current;
        // Strict comparisons, because the candidate is one rung above current and must itself stay
        // within both limits.
        if (current < high && current < allowed)
            candidates[n++] = current + 1;
        // Drawn even when there is no candidate, so each pass uses up one number.
        const float r = RandomUnit(random);
        // No candidate only when the shortest allowed duration exceeds the longest: the duration stays.
        if (n > 0)
            current = candidates[RandomIndex(n, r)];
    }
}

void BassRhythmProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                       const int64*) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    const int32 at = phrase.Start();
    const int32 span = RhythmSpan(*descriptor, phrase);
    uint32 mask = uint32(ParameterInt(*descriptor, 0, at));
    // An empty selection counts as the first pattern, one note on the beat.
    if (mask == 0)
        mask = 1;
    const int32 n = std::popcount(mask & 31u);
    constexpr int32 kDivisors[] = {12, 8, 6};
    const int32 divisor = kDivisors[ClampParameter(ParameterInt(*descriptor, 1, at), 0, 2)];
    // Short, medium and long give 64, 96 and 128 ticks on the beat, and half of that for the notes
    // around it.
    const int32 longNote = 768 / divisor;
    const int32 shortNote = 384 / divisor;
    descriptor->ResetRandomState(0);
    RandomState* random = &descriptor->definitions[0].random;
    PhraseDefinition& definition = phrase.definition;
    definition.ClearNotes();

    // With a span of 1024, a start of -64 lands at 960. Adding one span is enough: notes are
    // placed only if a whole beat fits, and an upbeat reaches back 128 ticks at most.
    const auto place = [&](int32 start, int32 length) {
        // An upbeat before the first beat belongs to the next repetition: it goes to the end of the span.
        if (start < 0)
            start += span;
        definition.AddNote(RhythmEvent(start, length, -1));
    };
    // A remainder shorter than 256 ticks gets no pattern of its own.
    const int32 beats = span / 256;
    definition.EnsureCapacity(2 * beats + 1);
    for (int32 b = 0; b < beats; ++b) {
        const int32 pos = 256 * b;
        const int32 c = RandomIndex(n, RandomUnit(random));
        int32 bit = -1;
        // Finds the set bit numbered c, counting from 0. Mask 22 has bits 1, 2 and 4 set, so c = 1
        // gives bit 2. The counter moves only on set bits, because && skips its right side
        // otherwise.
        for (int32 i = 0, seen = 0; i < 5; ++i) {
            if ((mask & (1u << i)) != 0 && seen++ == c) {
                bit = i;
                break;
            }
        }
        switch (bit) {
        case 0:
            place(pos, longNote);
            break;
        case 1:
            place(pos + 64, shortNote);
            place(pos - 64, shortNote);
            break;
        case 2:
            place(pos + 128, shortNote);
            place(pos - 128, shortNote);
            break;
        case 3:
            place(pos, longNote);
            place(pos - 64, shortNote);
            break;
        case 4:
            place(pos, longNote);
            place(pos - 128, shortNote);
            break;
        // Taken when bit is still -1, as with a mask that has none of the five pattern bits; the
        // beat stays empty.
        default:
            break;
        }
    }
    // Inserting each event after every event that starts at or before it is a stable sort by start.
    std::stable_sort(definition.notes.begin(), definition.notes.end(),
                     [](const PhraseNote& a, const PhraseNote& b) { return a.startbeat < b.startbeat; });
}
