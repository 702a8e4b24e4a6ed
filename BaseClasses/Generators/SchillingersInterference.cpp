/*
 * Builds a rhythm by counting how many periodic pulses meet on each step of a shared grid and
 * letting that count select the accent. The definition function lays out the controls and installs
 * the process function, which reads them back by position, so the order of the parameter list and
 * the indices 0 to 9 belong together. A run replaces the phrase's notes: it reads the settings at
 * the phrase start, walks the span adding events of length zero, then passes the list to
 * LegatoToNext.
 */
#include "BaseClasses/Generators/SchillingersInterference.h"

#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <cstdlib>

namespace {

// Ticks per grid step, in the order of the pulse width labels. A quarter note is 256; the triplet
// entries are rounded down, so 512 / 3 gives 170.
constexpr int32 kPulseWidths[] = {256, 128, 64, 32, 16, 170, 85, 42};
#define ACCENT_CHOICES "|No Event|Strong Accent|Medium Accent|Weak Accent"

// Phases count grid steps, not ticks. A negative difference still leaves remainder 0 on multiples,
// so a pulse also sounds before its phase: duration 3 with phase 4 hits steps 1, 4 and 7. The
// subtraction is done in 64 bits so it cannot overflow; the duration must not be 0.
bool FallsOn(int32 step, int32 phase, int32 duration) {
    return (int64(step) - phase) % duration == 0;
}

} // namespace

void DefineSchillingersInterference(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Schillinger's Interference", 0);
    // The lower bound is 0 for the third pulse alone, where 0 switches the pulse off.
    const auto duration = [](const char* key, const char* label, const char* help, float low, float value) {
        return ParameterSpec{.key = key,
                             .label = label,
                             .help = help,
                             .format = "%.0f",
                             .flags = 257,
                             .options = 1,
                             .minimum = low,
                             .maximum = 16.0f,
                             .value = value,
                             .minLabel = low == 0.0f ? "0" : "1",
                             .maxLabel = "16"};
    };
    const auto phase = [](const char* key, const char* label, const char* help) {
        return ParameterSpec{.key = key,
                             .label = label,
                             .help = help,
                             .format = "%.0f",
                             .flags = 513,
                             .options = 1,
                             .maximum = 16.0f,
                             .minLabel = "0",
                             .maxLabel = "16"};
    };
    AddParameters(
        descriptor,
        {duration("duration1", "Duration1",
                  "Duration of first pulse in the interval specified below\n(quarter note, 8th note, 16th "
                  "note, 32nd note or 64th note).",
                  1.0f, 3.0f),
         phase("phase1", "Phase1", "Starting phase of first pulse in 'pulse width' events."),
         duration("duration2", "Duration2",
                  "Duration of second pulse in the interval specified below\n(quarter note, 8th note, "
                  "16th note, 32nd note or 64th note).",
                  1.0f, 2.0f),
         phase("phase2", "Phase2", "Starting phase of second pulse in 'pulse width' events."),
         duration("duration3", "Duration3",
                  "Duration of third pulse in the interval specified below\n(quarter note, 8th note, 16th "
                  "note, 32nd note or 64th note).",
                  0.0f, 0.0f),
         phase("phase3", "Phase3", "Starting phase of third pulse in 'pulse width' events."),
         {.key = "pulsewidth",
          .label = "Pulse Width|1/4|1/8|1/16|1/32|1/64|1/4T|1/8T|1/16T",
          .help = "Pulse interval",
          .kind = 15,
          .maximum = 7.0f,
          .value = 2.0f},
         {.key = "onep",
          .label = "1 Pulse" ACCENT_CHOICES,
          .help = "Specify what happens when there is\n1 pulse occuring at a given time.",
          .kind = 15,
          .maximum = 3.0f,
          .value = 3.0f},
         {.key = "twop",
          .label = "2 Pulses" ACCENT_CHOICES,
          .help = "Specify what happens when there are\n2 pulses occuring at a given time.",
          .kind = 15,
          .maximum = 3.0f,
          .value = 2.0f},
         {.key = "threep",
          .label = "3 Pulses" ACCENT_CHOICES,
          .help = "Specify what happens when there are\n3 pulses occuring at a given time.",
          .kind = 15,
          .maximum = 3.0f,
          .value = 1.0f}});
    descriptor.process = SchillingersInterferenceProcess;
}

void SchillingersInterferenceProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target,
                                     const uint32*, const int64*) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    const int32 at = phrase.Start();
    const int32 span = RhythmSpan(*descriptor, phrase);
    int32 widthChoice = ParameterInt(*descriptor, 6, at);
    // A stored choice outside the table, negative ones included, falls to the last width, 42
    // ticks, not to the nearest end.
    if (widthChoice < 0 || widthChoice > 7)
        widthChoice = 7;
    const int32 width = kPulseWidths[widthChoice];
    const int32 d1 = ClampParameter(ParameterInt(*descriptor, 0, at), 1, 1 << 20);
    const int32 ph1 = ParameterInt(*descriptor, 1, at);
    const int32 d2 = ClampParameter(ParameterInt(*descriptor, 2, at), 1, 1 << 20);
    const int32 ph2 = ParameterInt(*descriptor, 3, at);
    // May be 0, unlike the other two durations; the test for the third pulse catches that before
    // it could become a divisor.
    const int32 d3 = ClampParameter(ParameterInt(*descriptor, 4, at), 0, 1 << 20);
    const int32 ph3 = ParameterInt(*descriptor, 5, at);
    // Indexed by the number of pulses that meet. Entry 0 is a filler, as steps without a pulse add
    // nothing.
    const int32 accents[4] = {0, ClampParameter(ParameterInt(*descriptor, 7, at), 0, 3),
                              ClampParameter(ParameterInt(*descriptor, 8, at), 0, 3),
                              ClampParameter(ParameterInt(*descriptor, 9, at), 0, 3)};
    // A pulse equal to an earlier one in both duration and phase is left out of the count, so the
    // pair reads as one pulse and not as a meeting of two.
    const bool second = d2 != d1 || ph2 != ph1;
    const bool third = d3 > 0 && (d3 != d1 || ph3 != ph1) && (d3 != d2 || ph3 != ph2);

    PhraseDefinition& definition = phrase.definition;
    definition.ClearNotes();
    definition.EnsureCapacity(span / width + 1);
    int32 step = 0;
    // pos is the tick, step the number of grid steps taken. With durations 3 and 2 and both phases
    // 0, steps 0 to 6 count 2, 0, 1, 1, 1, 0 and 2 pulses.
    for (int32 pos = 0; pos < span; pos = AdvanceOnBeatGrid(pos, width), ++step) {
        const int32 n = (FallsOn(step, ph1, d1) ? 1 : 0) + (second && FallsOn(step, ph2, d2) ? 1 : 0) +
                        (third && FallsOn(step, ph3, d3) ? 1 : 0);
        // The accent is passed as a negative code: -1 strong, -2 medium, -3 weak. A choice of 0
        // leaves the step empty.
        if (n > 0 && accents[n] != 0)
            definition.AddNote(RhythmEvent(pos, 0, int8(-accents[n])));
    }
    // Has to follow the loop, since it works on the complete list of onsets.
    LegatoToNext(definition, span);
}
