/*
 * Repeats notes as delayed copies whose velocity changes from one echo to the next. ApplyMidiEcho
 * gets the settings from ReadEcho, has EchoNote collect the copies in a separate list, and gives
 * that list to InsertEchoes only after the walk over the notes, so no echo is echoed again and the
 * note list does not grow under the loop. A lone phrase uses one set of settings for all its
 * notes. Over a track range they are read anew at the song position of each note inside the range,
 * and the phrase length grows to hold the tail.
 */
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Variations/VariationSetups.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int32 kSliderChoice = 12;
// An echo that would leave an earlier note of its pitch shorter than this is dropped.
constexpr int32 kShortestCutNote = 32;

// Ticks for choices 0 to 11, at 256 to a quarter note, in the order of the labels in
// SetupMidiEcho; the two lists must change together. Fractions are dropped: two thirds of 256 is
// 170.67, stored as 170.
constexpr int32 kChoiceDelays[] = {512, 384, 256, 192, 170, 128, 85, 64, 51, 42, 32, 16};

int32 EchoDelay(const GeneratorDescriptor& descriptor, int32 choice, int32 tick) {
    // The slider counts beats, so 0.5 gives 128 ticks, the same as choice 5.
    if (choice == kSliderChoice)
        return TruncateToInt32(descriptor.GetValueAt(1, tick) * 256.0f);
    if (choice >= 0 && choice < kSliderChoice)
        return kChoiceDelays[choice];
    // With a delay of 0, EchoNote leaves the note untouched and adds nothing.
    return 0;
}

struct EchoSettings {
    int32 delay;
    int32 repetitions;
    float decay;
    int32 swing;
};

EchoSettings ReadEcho(const GeneratorDescriptor& descriptor, int32 choice, int32 tick) {
    EchoSettings echo;
    echo.delay = EchoDelay(descriptor, choice, tick);
    echo.repetitions = ParameterInt(descriptor, 2, tick);
    echo.decay = descriptor.GetValueAt(3, tick) / 100.0f;
    const float swing = descriptor.GetValueAt(4, tick);
    // Swing is a percentage of the delay: a delay of 128 with swing 50 gives 0.5 * 50 / 100 * 256
    // = 64 ticks.
    echo.swing = TruncateToInt32(float(echo.delay) / 256.0f * swing / 100.0f * 256.0f);
    return echo;
}

// Appends the echoes of the note and shortens the note itself to the delay. limited: the echo velocities
// follow the note's and stay at full velocity at most (a track), else they are the decay's powers alone.
void EchoNote(PhraseNote& note, const EchoSettings& echo, bool limited, std::vector<PhraseNote>& echoes) {
    // Without a delay the echoes would pile up on the note with no length left to any of them.
    if (echo.repetitions < 1 || echo.delay < 1)
        return;
    float factor = 1.0f;
    for (int32 k = 0; k < echo.repetitions; ++k) {
        factor *= echo.decay;
        PhraseNote copy = note;
        // The first, third and further odd echoes carry the swing. With delay 128 and swing 64, a
        // note at 0 echoes at 192, 256, 448 and 512. The 64-bit sum is clamped before it is
        // narrowed, so a late start cannot wrap.
        const int64 start = int64(note.startbeat) + int64(k + 1) * echo.delay + (k % 2 == 0 ? echo.swing : 0);
        copy.startbeat = int32(std::clamp<int64>(start, INT32_MIN, INT32_MAX));
        // The last echo keeps the full length, since no other follows it.
        if (k + 1 < echo.repetitions)
            copy.notelength = std::min(note.notelength, echo.delay);
        // With decay 0.9 and a note velocity of 0.8, limited echoes get 0.72, 0.648, 0.583;
        // otherwise they get 0.9, 0.81, 0.729.
        copy.velocity = limited ? std::min(1.0f, note.velocity * factor) : factor;
        echoes.push_back(copy);
    }
    // This must follow the loop: the copies take their length from the uncut note.
    note.notelength = std::min(note.notelength, echo.delay);
}

void InsertEchoes(PhraseDefinition& container, const std::vector<PhraseNote>& echoes) {
    // The notes grow by a fixed step: room for every echo at once spares a copy of the list per step.
    container.EnsureCapacity(container.CountNotes() + int32(echoes.size()));
    for (const PhraseNote& echo : echoes)
        container.AddNoteCuttingSame(echo, kShortestCutNote);
}

} // namespace

void SetupMidiEcho(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "MIDI Echo", GeneratorDescriptor::kTrackRangeMode);
    descriptor.explanation = "Repeat notes delayed";
    // ReadEcho, EchoDelay and ApplyMidiEcho address these rows by position, 0 to 4, so reordering
    // them means changing those indexes too.
    AddParameters(
        descriptor,
        {ChoiceRow("delay",
                   "Delay|2/4|3/8|1/4|3/16|2/3 Quarter Note|1/8|1/3 Quarter Note|1/16|1/5 Quarter "
                   "Note|1/6 Quarter Note|1/32|1/64|Use Slider:",
                   "Specify note delay. Delay can be expressed in beats or\narbitrary values can be "
                   "set by using the slider.",
                   13.0f, 5.0f),
         {.key = "sdelay",
          .label = "Delay",
          .help = "Delay from 0 to 2 beats",
          .format = "%.3f",
          .flags = kOneValueRow,
          .options = 31,
          .minimum = 0.0f,
          .maximum = 2.0f,
          .value = 0.5f,
          .minLabel = "None",
          .midLabel = "1",
          .maxLabel = "2 Beats"},
         {.key = "numreps",
          .label = "Repetitions",
          .help = "Note repetition count.",
          .format = "%.0f",
          .flags = kOneValueRow,
          .options = 31,
          .minimum = 0.0f,
          .maximum = 16.0f,
          .value = 4.0f,
          .minLabel = "0",
          .maxLabel = "16"},
         {.key = "decay",
          .label = "Decay",
          .help = "Change of note on velocity between each echo in percent.",
          .format = "%.0f %%",
          .flags = kOneValueRow,
          .options = 31,
          .minimum = 0.0f,
          .maximum = 200.0f,
          .value = 90.0f,
          .minLabel = "0",
          .maxLabel = "200%"},
         {.key = "swing",
          .label = "Swing",
          .help = "Delays every 2nd echo with the amount specified.",
          .format = "%.0f",
          .flags = kOneValueRow,
          .options = 31,
          .minimum = 0.0f,
          .maximum = 100.0f,
          .value = 0.0f,
          .minLabel = "0",
          .midLabel = "+1/4",
          .maxLabel = "+1/2"}});
    descriptor.process = ApplyMidiEcho;
}

void ApplyMidiEcho(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                   const int64*) {
    if (descriptor == nullptr)
        return;
    const int32 choice = TruncateToInt32(std::floor(descriptor->GetValueAt(0, 0)));
    if (target.range == nullptr) {
        if (target.phrase == nullptr)
            return;
        Phrase& phrase = *target.phrase;
        const EchoSettings echo = ReadEcho(*descriptor, choice, phrase.Start());
        std::vector<PhraseNote> echoes;
        // A negative repetition count cast to size_t would ask for a huge reserve.
        echoes.reserve(size_t(phrase.processed.CountNotes()) * size_t(std::max(echo.repetitions, 0)));
        for (PhraseNote& note : phrase.processed.notes)
            EchoNote(note, echo, false, echoes);
        InsertEchoes(phrase.processed, echoes);
        return;
    }
    const TrackRange& range = *target.range;
    ForEachRangePhrase(range, [&](Phrase& phrase, int32) {
        std::vector<PhraseNote> echoes;
        EchoSettings last{0, 0, 0.0f, 0};
        for (PhraseNote& note : phrase.processed.notes) {
            const int64 position = int64(phrase.Start()) + note.startbeat;
            if (position < range.firstTick)
                continue;
            // Stopping here relies on the notes being in startbeat order.
            if (position >= range.endTick)
                break;
            last = ReadEcho(*descriptor, choice, int32(position));
            EchoNote(note, last, true, echoes);
        }
        // The growth follows the last echoed note: delay 128 with 4 repetitions adds 512 ticks. If
        // no note lay in the range, last is still zero and the length stays.
        const int64 grown = int64(phrase.processed.length) + int64(last.delay) * last.repetitions;
        phrase.processed.length = int32(std::clamp<int64>(grown, INT32_MIN, INT32_MAX));
        InsertEchoes(phrase.processed, echoes);
    });
}
