/*
 * Reshapes the notes of phrases: their lengths, overlaps, pitches and the range they may use. Each
 * setup function fills a descriptor with parameter rows and stores the matching apply function in
 * process. The apply function reads the rows back by index, so row order and index must change
 * together. A target with a range is walked phrase by phrase, otherwise the single phrase is
 * handled, except for the note range limit, which needs a range. Note edits go to
 * phrase.processed, while the transposition of a single phrase is only stored as a shift on the
 * phrase.
 */
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Variations/VariationSetups.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Floors before the conversion so that negative values round down too: -0.5 gives -1, where
// truncation alone would give 0.
int32 FloorToInt(float value) {
    return TruncateToInt32(std::floor(value));
}

// The staccato or legato length of a note from the distance to the next event.
int32 ShapedLength(int32 length, float amount, int64 distanceToNext) {
    // Negative amounts pull the length toward 64 ticks, a quarter beat: 256 at -50 becomes 256 -
    // 0.5 * 192 = 160, and -100 gives 64. Positive amounts pull it toward distanceToNext: 128 with
    // 512 to go becomes 320 at +50 and 512 at +100. An amount of 0 changes nothing.
    int32 shaped = length;
    if (amount < 0.0f)
        shaped = TruncateToInt32(float(length) + (amount / 100.0f) * float(length - 64));
    else if (amount > 0.0f)
        shaped = TruncateToInt32(float(length) + (amount / 100.0f) * float(distanceToNext - length));
    // A note at or past the next onset (or the phrase end) has no room to reach: it keeps its length.
    return shaped >= 1 ? shaped : length;
}

// Shapes one phrase on its own, so the last notes can reach no further than the phrase's length.
// Only lengths change, never starts, so shaping one note does not disturb the search for the
// following ones.
void StaccatoLegatoPhrase(GeneratorDescriptor& descriptor, Phrase& phrase) {
    PhraseNoteArray& notes = phrase.processed.notes;
    for (int32 i = 0; i < notes.count; ++i) {
        PhraseNote& note = notes[i];
        // Summed in 64 bits so that a very long note cannot overflow the end.
        const int64 end = int64(note.startbeat) + note.notelength;
        int64 next = phrase.processed.length;
        // Onsets inside the note are passed over: for a note at 0 with length 256 and later onsets
        // at 128 and 384, next is 384. The first match is the nearest one only while the notes are
        // sorted by start.
        for (int32 j = i + 1; j < notes.count; ++j) {
            if (notes[j].startbeat >= end) {
                next = notes[j].startbeat;
                break;
            }
        }
        // Note starts are relative to the phrase, parameter curves are read at song ticks. Reading
        // per note lets the amount change within a phrase.
        const float amount = descriptor.GetValueAt(0, phrase.Start() + note.startbeat);
        note.notelength = ShapedLength(note.notelength, amount, next - note.startbeat);
    }
}

} // namespace

// The row's limits of -100 and 100 are the percentages ShapedLength divides by 100; the default of
// 0 leaves all lengths alone.
void SetupStaccatoLegato(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Staccato-Legato", GeneratorDescriptor::kTrackRangeMode);
    descriptor.explanation = "Make notes shorter (staccato) or longer\n(legato) than the original length.";
    AddParameters(descriptor, {{.key = "staccatolegato",
                                .label = "Staccato-Legato",
                                .help = "Make the notes shorter (staccato) or\nlonger until the next event "
                                        "(legato).\nWhen using legato, notes that end\nafter the next event "
                                        "will be shortened.",
                                .format = "%.0f",
                                .flags = kOneValueRow,
                                .options = 0x1F,
                                .minimum = -100.0f,
                                .maximum = 100.0f,
                                .value = 0.0f,
                                .minLabel = "STAC.",
                                .midLabel = " ",
                                .maxLabel = "LEG."}});
    descriptor.process = ApplyStaccatoLegato;
}

void ApplyStaccatoLegato(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                         const int64*) {
    if (descriptor == nullptr)
        return;
    // Without a range there is only the phrase itself to look at, and a target with neither is
    // left alone.
    if (target.range == nullptr) {
        if (target.phrase != nullptr)
            StaccatoLegatoPhrase(*descriptor, *target.phrase);
        return;
    }
    const TrackRange& range = *target.range;
    ForEachRangePhrase(range, [&](Phrase& phrase, int32 x) {
        PhraseNoteArray& notes = phrase.processed.notes;
        for (int32 i = 0; i < notes.count; ++i) {
            PhraseNote& note = notes[i];
            const float amount = descriptor->GetValueAt(0, phrase.Start() + note.startbeat);
            // Staccato and zero do not use the distance, so the onset search is skipped and 0 is
            // passed in its place.
            if (amount <= 0.0f) {
                note.notelength = ShapedLength(note.notelength, amount, 0);
                continue;
            }
            // The search takes the range and the phrase's index x, not just this phrase's notes,
            // and the predicate accepts every note as the next event.
            const int64 next =
                NextMatchingTrackOnset(range, x, phrase, i, [](const PhraseNote&) { return true; });
            // The onset is a song tick, so both the phrase start and the note start come off: an
            // onset at 1408 with a phrase at 1024 and a note at 128 leaves 256 ticks.
            note.notelength = ShapedLength(note.notelength, amount, next - phrase.Start() - note.startbeat);
        }
    });
}

void SetupMakeMonophonic(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Make Monophonic", GeneratorDescriptor::kTrackRangeMode);
    descriptor.explanation = "Make notes shorter if they overlap in time to make monphonic phrases.";
    // The first part of the text is the label; the choices after it count from 0, so the default
    // of 1 is "Use Highest".
    AddParameters(descriptor,
                  {HeldChoiceRow("sametime", "Concurrent Notes|Use Lowest|Use Highest|Use Random",
                                 "Choose what to do with notes beginning at the same time. Only one "
                                 "note can remain, this can be the lowest, highest or random note.",
                                 2.0f, 1.0f)});
    descriptor.process = ApplyMakeMonophonic;
}

void ApplyMakeMonophonic(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                         const int64*) {
    // The random state is taken directly from the first definition below, so that row has to
    // exist.
    if (descriptor == nullptr || descriptor->parameterCount < 1)
        return;
    // Restarted on every run, so "Use Random" keeps its choice until the descriptor is reseeded.
    descriptor->ResetRandomState(0);
    // One state serves all phrases of a run. The choices of a later phrase therefore depend on how
    // many draws the earlier ones made.
    RandomState* random = &descriptor->definitions[0].random;
    // Read once at tick 0, so the same mode holds for the whole range.
    const int32 mode = TruncateToInt32(descriptor->GetValueAt(0, 0));
    if (target.range == nullptr) {
        if (target.phrase != nullptr)
            target.phrase->processed.MakeMonophonic(mode, -256, random);
        return;
    }
    const TrackRange& range = *target.range;
    ForEachRangePhrase(range, [&](Phrase& phrase, int32 x) {
        // Stays at -256, the value the single phrase mode passes, when no later phrase sets a
        // limit.
        int32 limit = -256;
        const Phrase* next = RangePhraseAt(range, x + 1);
        // Only a phrase that starts strictly later gives a limit, so the limit is always positive
        // here. Phrases at 1024 and 3072 give 2048, relative to the start of the first.
        if (next != nullptr && next->Start() > phrase.Start())
            limit = next->Start() - phrase.Start();
        phrase.processed.MakeMonophonic(mode, limit, random);
    });
}

void SetupTranspose(GeneratorDescriptor& descriptor) {
    static constexpr const char* kExplanation = "Transposes notes with the specified\nnumber of semitones.";
    BeginDefinition(descriptor, "Transpose", GeneratorDescriptor::kTrackRangeMode);
    descriptor.explanation = kExplanation;
    // Row 0 counts semitones and row 1 octaves; ApplyTranspose adds them up.
    AddParameters(descriptor, {{.key = "transpose",
                                .label = "Transpose",
                                .help = kExplanation,
                                .format = "%.0f",
                                .flags = kOneValueRow,
                                .options = 0x3B,
                                .minimum = -36.0f,
                                .maximum = 36.0f,
                                .value = 0.0f,
                                .minLabel = "-36",
                                .midLabel = "0",
                                .maxLabel = "+36"},
                               {.key = "octavexpose",
                                .label = "Octave Transpose",
                                .help = "Transposes notes with the specified number of octaves.",
                                .format = "%.0f",
                                .flags = kOneValueRow,
                                .options = 0x3B,
                                .minimum = -4.0f,
                                .maximum = 4.0f,
                                .value = 0.0f,
                                .minLabel = "-4",
                                .midLabel = "0",
                                .maxLabel = "+4"}});
    descriptor.process = ApplyTranspose;
}

void ApplyTranspose(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                    const int64*) {
    if (descriptor == nullptr)
        return;
    const bool overRange = target.range != nullptr;
    if (!overRange && target.phrase == nullptr)
        return;
    // A range uses one amount, read at tick 0, while a phrase reads the amount at its own start.
    const int32 tick = overRange ? 0 : target.phrase->Start();
    // Semitones -5 and octave +1 give 7. With the rows' limits the sum stays within 36 + 48 = 84
    // either way, which fits int8; wider limits could overflow it.
    const auto total =
        int8(FloorToInt(descriptor->GetValueAt(0, tick)) + 12 * FloorToInt(descriptor->GetValueAt(1, tick)));
    // Also reached when the rows cancel out, such as -12 semitones with +1 octave.
    if (total == 0) {
        // The flag must go, or the descriptor would still report the shift of an earlier run.
        // transpositionTotal keeps its old value.
        descriptor->flags &= ~GeneratorDescriptor::kTransposedTrack;
        // Nothing else resets the phrase's shift: a transposition turned back to 0 must not keep sounding.
        if (!overRange)
            target.phrase->variationtranspose = 0;
        return;
    }
    if (!overRange) {
        // The note rendering adds it to every pitch it resolves.
        target.phrase->variationtranspose = total;
        return;
    }
    // Over a range the shift is written into the pitches themselves, and variationtranspose is not
    // touched.
    ForEachRangePhrase(*target.range, [&](Phrase& phrase, int32) {
        for (PhraseNote& note : phrase.processed.notes)
            note.pitch = ShiftedPitch(note.pitch, total);
        // The phrase's pitch bounds move with its notes so that they still describe them.
        phrase.lowestpitch = int16(phrase.lowestpitch + total);
        phrase.highestpitch = int16(phrase.highestpitch + total);
    });
    // Set together with the total, and only for a shift other than 0.
    descriptor->flags |= GeneratorDescriptor::kTransposedTrack;
    descriptor->transpositionTotal = total;
}

void SetupLimitNoteRange(GeneratorDescriptor& descriptor) {
    // kTracksOnly goes with ApplyLimitNoteRange, which does nothing without a range.
    BeginDefinition(descriptor, "Limit Note Range",
                    GeneratorDescriptor::kTrackRangeMode | GeneratorDescriptor::kTracksOnly);
    descriptor.explanation = "You can limit the rendered note range with this variation.\nNotes outside the "
                             "range can be ignored, or transposed into the range ";
    // Rows 0 and 1 are the bounds as note numbers, row 2 is the mode: 0 removes, 1 transposes.
    AddParameters(descriptor, {{.key = "rangelow",
                                .label = "Lowest Note",
                                .help = "Lowest note in the range.",
                                .format = "%s",
                                .flags = kOneValueRow,
                                .options = 0x1F,
                                .minimum = 0.0f,
                                .maximum = 127.0f,
                                .value = 0.0f,
                                .minLabel = "C-1",
                                .maxLabel = "G9"},
                               {.key = "rangehi",
                                .label = "Highest Note",
                                .help = "Highest note in the range.",
                                .format = "%s",
                                .flags = kOneValueRow,
                                .options = 0x1F,
                                .minimum = 0.0f,
                                .maximum = 127.0f,
                                .value = 127.0f,
                                .minLabel = "C-1",
                                .maxLabel = "G9"},
                               ChoiceRow("rangemode", "Out-of-range Notes|Remove|Transpose",
                                         "Specify what to do with notes out of range.", 1.0f, 1.0f)});
    descriptor.process = ApplyLimitNoteRange;
}

void ApplyLimitNoteRange(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                         const int64*) {
    // A single phrase has no range of its own to keep.
    if (descriptor == nullptr || target.range == nullptr)
        return;
    // The mode is read once at tick 0, but the bounds are read again at each phrase's start and
    // can follow a curve from phrase to phrase.
    const int32 mode = FloorToInt(descriptor->GetValueAt(2, 0));
    ForEachRangePhrase(*target.range, [&](Phrase& phrase, int32) {
        // Nothing forces low to be at or below high. When it is above, every sounding note ends up
        // silent in both modes, since no pitch can meet both bounds.
        const auto low = int16(FloorToInt(descriptor->GetValueAt(0, phrase.Start())));
        const auto high = int16(FloorToInt(descriptor->GetValueAt(1, phrase.Start())));
        for (PhraseNote& note : phrase.processed.notes) {
            // Notes that do not sound are skipped, so that transposing cannot turn their pitch
            // into an audible one.
            if (!note.IsSounding())
                continue;
            int32 pitch = note.pitch;
            if (pitch < low) {
                if (mode == 0)
                    pitch = PhraseNote::kSilentPitch;
                else {
                    // Adding 11 rounds up to whole octaves, the fewest that reach low. With low at
                    // 48, pitch 36 rises one octave to 48 and pitch 35 rises two to 59.
                    pitch += 12 * ((low - pitch + 11) / 12);
                    // A range narrower than an octave can be jumped over: with 60 to 64, pitch 58
                    // lands on 70 and is silenced.
                    if (pitch > high)
                        pitch = PhraseNote::kSilentPitch;
                }
            } else if (pitch > high) {
                if (mode == 0)
                    pitch = PhraseNote::kSilentPitch;
                else {
                    // The mirror case: with high at 72, pitch 84 drops one octave to 72 and pitch
                    // 85 drops two to 61.
                    pitch -= 12 * ((pitch - high + 11) / 12);
                    if (pitch < low)
                        pitch = PhraseNote::kSilentPitch;
                }
            }
            note.pitch = int16(pitch);
        }
    });
}

// Has the signature of the apply functions, so it can be stored in process where a variation
// should leave its target unchanged.
void IgnoreVariation(GeneratorDescriptor*, const ProcessTarget&, const uint32*, const int64*) {}
