/*
 * Gives each existing note of a phrase a scale degree by a random walk whose next move depends on
 * whether the last two degrees rose, fell or repeated. The definition function lays out the
 * parameters in a fixed order, and the process function and both button functions reach them
 * through index tables, so that order, the rule table and the enum must change together.
 * Processing reads the parameters at the phrase start, seeds the random state, then walks the
 * notes in array order, picking a weighted rule and then one of its offsets. Note times and
 * lengths are left alone; only index and flags are written.
 */
#include "BaseClasses/Generators/MarkovMelody.h"

#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace {

// Scale degree, generated.
constexpr uint32 kMarkovNoteFlags = 0x802;
constexpr int32 kOffsetBits = 7;

// The rules by their digits: the picture, weight and (for the first eight) offset-set parameters.
struct RuleRow {
    // Read as second last, last and next note: "132" is a rise from 1 to 3 followed by a note
    // between them.
    const char* digits;
    const char* weightLabel;
    // Sign of the offsets, not of the whole movement: "132" follows a rise but steps down from the
    // last note, so it is false there.
    bool upward;
    bool hasOffsets;
    // A bit set stored as a float: 3 allows steps 1 and 2, 7 allows steps 1, 2 and 3.
    float offsetDefault;
    // Puts the 0x200 flag on the weight, for rules that have no offset parameter after it to carry
    // the flag.
    bool closesRowAtWeight;
    const char* offsetHelp;
};

constexpr const char* kLastNoteHelp =
    "Specify possible scale step offset for the next note compared to the last note.";
constexpr const char* kBetweenHelp =
    "Specify possible scale step offset for the next note compared to the last note.\nPlease note that the "
    "resulting note will be guaranteed between the last two notes,\neven if the required note offsets are "
    "unselected.";
constexpr const char* kSecondLastHelp =
    "Specify possible scale step offset for the next note compared to the second last note.";

// Row order matches the Weight enum and both index tables below. The eight rows with offsets must
// stay first, because offset set i is read with the sign and default of row i.
constexpr RuleRow kRules[] = {
    {"135", "Higher Than Both", true, true, 3.0f, false, kLastNoteHelp},
    {"132", "Between", false, true, 7.0f, false, kBetweenHelp},
    {"130", "Lower Than Both", false, true, 7.0f, false, kSecondLastHelp},
    {"536", "Higher Than 2nd Last", true, true, 7.0f, false, kSecondLastHelp},
    {"534", "Between", true, true, 7.0f, false, kBetweenHelp},
    {"532", "Lower Than Both", false, true, 3.0f, false, kLastNoteHelp},
    {"335", "Higher After Repetition", true, true, 7.0f, false, kLastNoteHelp},
    {"331", "Lower After Repetition", false, true, 7.0f, false, kLastNoteHelp},
    {"121", "Repeat 2nd Last", false, false, 0.0f, true, ""},
    {"212", "Repeat 2nd Last", false, false, 0.0f, true, ""},
    {"122", "Repeat Last", false, false, 0.0f, true, ""},
    {"211", "Repeat Last", false, false, 0.0f, false, ""},
};

// Parameter indexes of the weights and the offset sets, in parameter order.
constexpr int32 kWeightParameters[] = {1, 4, 7, 10, 13, 16, 19, 22, 25, 27, 29, 31};
// Eight rules take three parameters each (picture, weight, offsets), filling 0 to 23. The other
// four take two each, filling 24 to 31, and the two buttons follow at 32 and 33.
constexpr int32 kOffsetParameters[] = {2, 5, 8, 11, 14, 17, 20, 23};
constexpr float kDefaultWeight = 20.0f;
// As step sets these are {1}, {1, 2}, {1, 2, 3} and {2, 3}.
constexpr float kRandomOffsetSets[] = {1.0f, 3.0f, 7.0f, 6.0f};

enum Weight { k135, k132, k130, k536, k534, k532, k335, k331, k121, k212, k122, k211 };

// A copy of the parameter's first value replaced, as the panel's buttons store values.
void SetFirstValue(GeneratorDescriptor& descriptor, int32 parameter, float value) {
    ValueSlot& slot = descriptor.slots[size_t(parameter)];
    // An existing first point is overwritten in place, so later points of the parameter keep their
    // values.
    if (slot.count > 0 && slot.Points() != nullptr)
        slot.Points()[0].value = value;
    else
        descriptor.InitValue(parameter, value);
}

int32 Pick(const IndexList& offsets, RandomState* state) {
    // Drawn before the empty test, so an empty set uses up one random number like a filled one and
    // later draws stay in step. An empty set then gives 0, no movement.
    const float u = RandomUnit(state);
    if (offsets.count == 0)
        return 0;
    return offsets[std::clamp(IndexForUnit(offsets.count, u), 0, offsets.count - 1)];
}

} // namespace

// The argument order becomes the index PickWeighted returns, so it has to agree with the case
// numbers in the process function.
FloatArray MakeRuleWeights(float a, float b, float c, float d, float e) {
    FloatArray weights;
    for (const float w : {a, b, c, d, e})
        weights.Add(w);
    return weights;
}

void AppendUnique(IndexList& into, const IndexList& from) {
    for (const int32 value : from) {
        if (std::find(into.begin(), into.end(), value) == into.end())
            into.Add(value);
    }
}

int32 PickWeighted(const FloatArray& weights, RandomState* state) {
    const float u = RandomUnit(state);
    float sum = 0.0f;
    for (const float w : weights)
        sum += w;
    // With five weights of 20 and u = 0.5 the threshold is 50; the running sums 20, 40, 60 pass it
    // at index 2.
    const float threshold = u * sum;
    float running = 0.0f;
    for (int32 i = 0; i < weights.count; ++i) {
        running += weights[i];
        // The strict comparison keeps a zero weight from being chosen here, even when u is 0. If
        // all weights are zero nothing passes, and the last index is returned below.
        if (running > threshold)
            return i;
    }
    return weights.count - 1;
}

int32 IndexForUnit(int32 count, float unit) {
    if (unit < 0.0f)
        return 0;
    // With count 5, a unit of 0.5 gives 2 and 0.9995 gives 4. A count of 0 gives -1 here, which is
    // one reason callers clamp.
    if (unit > 0.999f)
        return count - 1;
    return TruncateToInt32(unit * float(count));
}

void DefineMarkovMelodyGenerator(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Markov Melody Generator", 0x40);
    for (const RuleRow& rule : kRules) {
        // These strings own the text behind the c_str() pointers below and live only until the end
        // of this pass of the loop.
        const std::string digits = rule.digits;
        const std::string pictureKey = digits + "grf";
        const std::string pictureLabel = "Markov" + digits;
        const std::string offsetKey = "opt" + digits;
        AddParameters(descriptor, {{.key = pictureKey.c_str(),
                                    .label = pictureLabel.c_str(),
                                    .help = "Movement based on last two notes.",
                                    .flags = 0x100,
                                    .options = 0,
                                    .kind = 20}});
        AddParameters(descriptor, {{.key = rule.digits,
                                    .label = rule.weightLabel,
                                    .help = "Weight for probability.",
                                    .format = "%.0f",
                                    .flags = rule.closesRowAtWeight ? 0x4000201u : 0x4000001u,
                                    .options = 1,
                                    .maximum = 100.0f,
                                    .value = kDefaultWeight,
                                    .minLabel = "0",
                                    .maxLabel = "100"}});
        if (rule.hasOffsets) {
            AddParameters(descriptor,
                          {{.key = offsetKey.c_str(),
                            .label = rule.upward ? "Next Note:|+1|+2|+3|+4|+5" : "Next Note:|-1|-2|-3|-4|-5",
                            .help = rule.offsetHelp,
                            .flags = 0x201,
                            .kind = 17,
                            .maximum = 127.0f,
                            .value = rule.offsetDefault}});
        }
    }
    AddParameters(descriptor, {{.key = "rndprst",
                                .label = "Randomize!",
                                .help = "Press this button to randomize parameters.",
                                .flags = 0x1,
                                .options = 0,
                                .kind = 22},
                               {.key = "reset",
                                .label = "Reset",
                                .help = "Press this button to randomize parameters.",
                                .flags = 0x200,
                                .options = 0,
                                .kind = 22}});
    // Found by counting back from the end, so the two buttons must be the last parameters added.
    const int32 buttons = descriptor.parameterCount - 2;
    descriptor.definitions[buttons].action = [](GeneratorDescriptor& pressed, int32) {
        RandomizeMarkovMelody(pressed);
    };
    descriptor.definitions[buttons + 1].action = [](GeneratorDescriptor& pressed, int32) {
        ResetMarkovMelody(pressed);
    };
    descriptor.process = MarkovMelodyProcess;
}

void RandomizeMarkovMelody(GeneratorDescriptor& descriptor) {
    // A descriptor without the full layout is left untouched, since the index tables would reach
    // parameters it does not have.
    if (descriptor.parameterCount < 34)
        return;
    // Five equal bands: a unit of 0.7 gives 3.5, floored to 3, so the weight is 75.
    for (const int32 parameter : kWeightParameters)
        SetFirstValue(descriptor, parameter, std::floor(RandomUnit(nullptr) * 5.0f) * 25.0f);
    for (const int32 parameter : kOffsetParameters) {
        const float u = float(RandomNext() & 0x7FFF) / 32768.0f;
        const int32 index = u > 0.999f ? 3 : std::clamp(TruncateToInt32(u * 4.0f), 0, 3);
        SetFirstValue(descriptor, parameter, kRandomOffsetSets[index]);
    }
}

void ResetMarkovMelody(GeneratorDescriptor& descriptor) {
    if (descriptor.parameterCount < 34)
        return;
    for (const int32 parameter : kWeightParameters)
        SetFirstValue(descriptor, parameter, kDefaultWeight);
    // Offset parameter i belongs to rule row i, which holds only for the first eight rows.
    for (int32 i = 0; i < 8; ++i)
        SetFirstValue(descriptor, kOffsetParameters[i], kRules[i].offsetDefault);
}

void MarkovMelodyProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                         const int64*) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    // Parameters are sampled once, at the phrase start; changes of their values further along do
    // not affect this run.
    const int32 at = phrase.Start();
    float w[12];
    for (int32 i = 0; i < 12; ++i)
        w[i] = descriptor->GetValueAt(kWeightParameters[i], at);
    IndexList offsets[8];
    for (int32 i = 0; i < 8; ++i) {
        const int32 mask = ParameterInt(*descriptor, kOffsetParameters[i], at);
        for (int32 k = 0; k < kOffsetBits; ++k) {
            // Bit k stands for k + 1 steps, so a mask of 6 gives 2 and 3 for an upward rule, or -2
            // and -3 for a downward one.
            if ((mask & (1 << k)) != 0)
                offsets[i].Add(kRules[i].upward ? k + 1 : -(k + 1));
        }
    }
    // Seeding has to precede the first draw. All draws below share one state, so adding, removing
    // or reordering a draw changes every later note for the same seed.
    SeedFirstParameterRandom(descriptor);
    RandomState* state = &descriptor->definitions[1].random;

    // The positions in these lists are the case numbers of the switches below: three moving rules,
    // then repeat second last, then repeat last.
    const FloatArray rise = MakeRuleWeights(w[k135], w[k132], w[k130], w[k121], w[k122]);
    const FloatArray fall = MakeRuleWeights(w[k536], w[k534], w[k532], w[k212], w[k211]);
    FloatArray repetition;
    repetition.Add(w[k335]);
    repetition.Add(w[k331]);

    PhraseDefinition& definition = phrase.definition;
    int32 last = 0;
    int32 secondLast = 0;
    for (int32 i = 0; i < definition.notes.count; ++i) {
        PhraseNote& note = definition.notes[i];
        // The degree was chosen in the previous pass, so the first note is 0 and the choice made
        // after the final note is dropped. Going through uint8 wraps values that do not fit: 130
        // is stored as -126.
        note.noteindex = int8(uint8(last));
        note.noteflags = kMarkovNoteFlags;
        int32 next = last;
        if (i == 0) {
            // There is no movement to judge yet, so the weights are ignored and the step comes
            // from the merged offsets of four rules that count from the last note. With the
            // defaults the pool is 1, 2, 3, -1, -2, -3.
            IndexList start;
            AppendUnique(start, offsets[k135]);
            AppendUnique(start, offsets[k335]);
            AppendUnique(start, offsets[k532]);
            AppendUnique(start, offsets[k331]);
            const int32 n = start.count;
            if (n == 2) {
                std::swap(start[0], start[1]);
            } else if (n > 2) {
                for (int32 j = 0; j < n; ++j) {
                    int32 k = std::clamp(IndexForUnit(n, RandomUnit(state)), 0, n - 1);
                    // A position is not swapped with itself; it takes its right neighbour, or the
                    // left one at the end of the list.
                    if (k == j)
                        k = j < n - 1 ? k + 1 : k - 1;
                    std::swap(start[j], start[k]);
                }
            }
            next = Pick(start, state);
        } else if (secondLast < last) {
            switch (PickWeighted(rise, state)) {
            case 0:
                next = last + Pick(offsets[k135], state);
                break;
            case 1:
                // One step apart leaves no degree between the two, so the walk returns to the
                // second last; two steps apart leaves exactly one. Neither case draws an offset.
                if (last == secondLast + 1) {
                    next = secondLast;
                } else if (last == secondLast + 2) {
                    next = last - 1;
                } else {
                    const int32 v = last + Pick(offsets[k132], state);
                    // Holds the note above the second last: from 0 then 4, an offset of -5 gives
                    // -1, which becomes 1.
                    next = v > secondLast ? v : secondLast + 1;
                }
                break;
            case 2:
                // Counted from the second last, the lower of the two after a rise, so a negative
                // offset lands below both.
                next = secondLast + Pick(offsets[k130], state);
                break;
            case 3:
                next = secondLast;
                break;
            default:
                next = last;
                break;
            }
        } else if (secondLast > last) {
            switch (PickWeighted(fall, state)) {
            case 0:
                // Mirror of the rising case: the second last is now the higher note, so a positive
                // offset from it lands above both.
                next = secondLast + Pick(offsets[k536], state);
                break;
            case 1:
                if (last == secondLast - 1)
                    next = secondLast;
                else if (last == secondLast - 2)
                    next = last + 1;
                else
                    next = std::min(last + Pick(offsets[k534], state), secondLast - 1);
                break;
            case 2:
                next = last + Pick(offsets[k532], state);
                break;
            case 3:
                next = secondLast;
                break;
            default:
                next = last;
                break;
            }
        } else {
            // The last two degrees are equal. With both weights at zero PickWeighted returns 1, so
            // the downward rule is used.
            next = PickWeighted(repetition, state) == 0 ? last + Pick(offsets[k335], state)
                                                        : last + Pick(offsets[k331], state);
        }
        // The old last must be saved before it is replaced, or the next pass would see every
        // movement as a repetition.
        secondLast = last;
        // Steps are unbounded, but held far from overflowing.
        last = std::clamp(next, -(1 << 20), 1 << 20);
    }
    definition.SortNotes();
}
