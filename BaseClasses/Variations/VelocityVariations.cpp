#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/PhraseTrack.h"
#include "BaseClasses/Variations/VariationSetups.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32 kAutomatedRow = 0x9000001;
constexpr uint32 kVelocityFlags = 0x400001;
// Without a song the velocity generator's track-range function spans this many ticks.
constexpr int32 kFallbackSongLength = 4096;
// The graph of the velocity generator holds at most this many samples, whatever the length.
constexpr int32 kMaxGraphPoints = 65536;

// A note's song position.
int32 NoteTick(const Phrase& phrase, const PhraseNote& note) {
    return SongTick(int64(phrase.Start()) + note.startbeat);
}

// Phrase runs write the level and reset the factor; track-range runs write only the factor.
void WriteVelocity(PhraseNote& note, float velocity, bool overRange) {
    const float v = std::clamp(velocity, 0.0f, 127.0f);
    if (overRange) {
        note.velocity = v / 127.0f;
    } else {
        note.velocity = 1.0f;
        note.level = int8(TruncateToInt32(v));
    }
}

// Calls fn(phrase, note) for every note a velocity variation works on.
template <typename Fn> void ForEachVelocityNote(const ProcessTarget& target, Fn fn) {
    ForEachTargetPhrase(target, [&](Phrase& phrase, int32) {
        for (PhraseNote& note : phrase.processed.notes)
            fn(phrase, note);
    });
}

// The class of a note's position: 0 downbeat, 1 on-beat, 2 off-beat, 3 eighth, 4 sixteenth.
int32 PositionClass(int64 tick, int32 beatsPerBar, int64 origin) {
    const int64 d = tick - origin;
    const int64 beat = d >= 0 ? d >> 8 : -((-d + 255) >> 8);
    const int64 bar = beat / beatsPerBar;
    const int64 o = d - bar * beatsPerBar * 256;
    int32 c;
    if (beatsPerBar == 4)
        c = (o >= 0 && o <= 32) || o >= 992 ? 0 : (o >= 480 && o <= 544 ? 1 : 2);
    else
        c = (o >= 0 && o <= 32) || o >= int64(beatsPerBar) * 256 - 32 ? 0 : 2;
    const int32 s = int32(tick & 0xFF);
    if (s >= 96 && s <= 159)
        return 3;
    if ((s >= 32 && s <= 95) || (s >= 160 && s <= 223))
        return 4;
    return c;
}

struct FunctionInputs {
    float frequency = 0.0f;
    float amplitude = 0.0f;
    float phase = 0.0f;
    float offset = 0.0f;
    float linearity = 0.0f;
    float randomness = 0.0f;
};

FunctionInputs ReadFunction(const GeneratorDescriptor& descriptor, int32 tick) {
    return {descriptor.GetValueAt(2, tick), descriptor.GetValueAt(3, tick), descriptor.GetValueAt(4, tick),
            descriptor.GetValueAt(5, tick), descriptor.GetValueAt(6, tick), descriptor.GetValueAt(7, tick)};
}

// The generator's value at t beats, 0 to 1.
float FunctionValue(int32 function, float t, float lengthBeats, const FunctionInputs& in) {
    const float cycle = in.frequency * t + in.phase;
    const float u = cycle - std::floor(cycle);
    float f = 0.0f;
    switch (function) {
    case 0: {
        const float product = 6.28f * in.frequency * t;
        f = float(std::sin(double(product) + 6.28 * double(in.phase)));
        break;
    }
    case 1:
        f = u < 0.25f ? 4.0f * u : (u < 0.75f ? 1.0f - 4.0f * (u - 0.25f) : -1.0f + 4.0f * (u - 0.75f));
        break;
    case 2:
        f = 1.0f - 2.0f * u;
        break;
    case 3:
        f = u < 0.5f ? -1.0f : 1.0f;
        break;
    case 4:
        // A phrase without length has no line to rise along.
        f = 2.0f * (lengthBeats > 0.0f ? t / lengthBeats : 0.0f) + 2.0f * in.phase - 1.0f;
        break;
    default:
        break;
    }
    float v = function >= 0 && function <= 4 ? 2.0f * in.offset + in.amplitude * f : 0.0f;
    if (in.randomness > 0.0f) {
        const float r = float(RandomNext() & 0x7FFF) / 32768.0f;
        v += in.randomness * (r - 0.5f);
    }
    v = v * 0.5f + 0.5f;
    if (in.linearity < 0.0f) {
        const float e = (-in.linearity + 0.1f) * 10.0f;
        v = v >= 0.0f ? std::pow(v, e) : -std::pow(-v, e);
    } else if (in.linearity > 0.0f) {
        const float e = (in.linearity + 0.1f) * 10.0f;
        v = v <= 1.0f ? 1.0f - std::pow(1.0f - v, e) : 1.0f + std::pow(v - 1.0f, e);
    }
    // A damaged stored value must not turn into an undefined velocity.
    return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

// The song length behind a track range: the composition of its first phrase's track.
int32 SongLengthOf(const TrackRange& range) {
    const Phrase* first = RangePhraseAt(range, 0);
    const PhraseTrack* track = first != nullptr ? first->track : nullptr;
    return (track != nullptr ? track->SongLength() : std::nullopt).value_or(kFallbackSongLength);
}

// The velocity rows of the velocity set-ups: an automatable level from 0 to 127, or a random range added
// to one; only their names, help and defaults differ.
ParameterSpec MinimumVelocity(const char* key, const char* label, const char* help, float value) {
    return {.key = key,
            .label = label,
            .help = help,
            .format = "%.0f",
            .flags = kAutomatedRow,
            .options = 0x1F,
            .minimum = 0.0f,
            .maximum = 127.0f,
            .value = value,
            .minLabel = "0",
            .maxLabel = "127"};
}

ParameterSpec RandomRange(const char* key, const char* label, const char* help, float value) {
    ParameterSpec spec = MinimumVelocity(key, label, help, value);
    spec.minLabel = "+0";
    spec.maxLabel = "+127";
    return spec;
}

constexpr const char* kRandomRangeHelp = "Random range added to minimum velocity.\nE.g. if you need a random "
                                         "value between 60 and 100,\nset 60 as the 'minimum' and 40 as the "
                                         "'random range'";

constexpr int32 kGraphParameter = 1;
constexpr int32 kMarkedParameters[] = {0, 2, 3, 4, 5, 6, 7};

void SampleGraph(GeneratorDescriptor& descriptor, int32 function, int32 length) {
    const float lengthBeats = float(length) / 256.0f;
    descriptor.Reseed();
    descriptor.ClearPoints(kGraphParameter);
    int32 points = 0;
    for (float x = 0.0f; x < lengthBeats + 0.125f && points < kMaxGraphPoints; x += 0.125f, ++points) {
        const int32 tick = TruncateToInt32(x * 256.0f);
        const float v =
            FunctionValue(function, float(tick) / 256.0f, lengthBeats, ReadFunction(descriptor, tick));
        // Ticks only grow: appending keeps the slot in order without a search per point.
        descriptor.AppendPoint(kGraphParameter, tick, v, 0);
    }
    for (const int32 parameter : kMarkedParameters)
        descriptor.definitions[parameter].flags &= ~ParameterDefinition::kChanged;
}

} // namespace

void SetupVelocity(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Velocity", kVelocityFlags);
    descriptor.explanation =
        "Sets note on velocity values overwriting the original values.\nIt is especially "
        "useful to use in envelope mode.";
    AddParameters(descriptor, {MinimumVelocity("velo", "Velocity", "Velocity value from 0 to 127.", 100.0f)});
    descriptor.process = ApplyVelocity;
}

void SetupVelocityRange(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Velocity Range", kVelocityFlags);
    descriptor.explanation =
        "Sets note on velocity values depending on the note position.\nDownbeat=1st beat of "
        "the bar\nOn-beat: 3rd beat of the bar (when there are 4 beats per bar)\nOff-beat: "
        "the 2nd and 4th beat of the bar and other subdivisions (e.g. 1/8)\nIt is "
        "especially useful to use in envelope mode.";
    AddParameters(
        descriptor,
        {MinimumVelocity("downvelo", "Downbeat Minimum Vel.",
                         "Minimum velocity value from 0 to 127.\nDownbeat=1st beat of the bar", 100.0f),
         RandomRange(
             "downrnd", "Downbeat Random Range",
             "Random range added to minimum velocity.\nDownbeat=1st beat of the bar\nE.g. if you need a "
             "random value between 60 and 100,\nset 60 as the 'minimum' and 40 as the 'random range'",
             27.0f),
         MinimumVelocity(
             "onvelo", "On-beat Minimum Vel.",
             "Minimum velocity value from 0 to 127.\nOn-beat: 3rd beat of the bar (when there are 4 "
             "beats per bar)",
             80.0f),
         RandomRange(
             "onrnd", "On-beat Random Range",
             "Random range added to minimum velocity.\nOn-beat: 3rd beat of the bar (when there are 4 "
             "beats per bar)\nE.g. if you need a random value between 60 and 100,\nset 60 as the "
             "'minimum' and 40 as the 'random range'",
             30.0f),
         MinimumVelocity("offvelo", "Off-beat Minimum Vel.",
                         "Minimum velocity value from 0 to 127.\nOff-beat: the 2nd and 4th beat of the bar",
                         60.0f),
         RandomRange(
             "offrnd", "Off-beat Random Range",
             "Random range added to minimum velocity.\nOff-beat: the 2nd and 4th beat of the bar\nE.g. "
             "if you need a random value between 60 and 100,\nset 60 as the 'minimum' and 40 as the "
             "'random range'",
             30.0f),
         MinimumVelocity("eighthvelo", "8th Note Minimum Vel.",
                         "Minimum velocity value from 0 to 127 for 8th notes.", 50.0f),
         RandomRange("eighthrnd", "8th Note Random Range", kRandomRangeHelp, 30.0f),
         MinimumVelocity("sixteenthvelo", "16th Note Minimum Vel.",
                         "Minimum velocity value from 0 to 127 for 16th notes.\n", 50.0f),
         RandomRange("sixteenthrnd", "16th Note Random Range", kRandomRangeHelp, 30.0f)});
    descriptor.process = ApplyVelocityRange;
}

void SetupAccents(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Accents 4ths/8ths/16ths", kVelocityFlags);
    descriptor.explanation =
        "Changes relative accents for 4th and 8th, and 8th and 16th notes.\nThese settings can "
        "be automatized.";
    constexpr uint32 kAccentSlider = 21;
    const auto accent = [](const char* key, const char* label, const char* help, uint32 kind,
                           const char* lowText, const char* highText) {
        return ParameterSpec{.key = key,
                             .label = label,
                             .help = help,
                             .format = "%.0f %%",
                             .flags = kAutomatedRow,
                             .options = 0x1F,
                             .kind = kind,
                             .minimum = -100.0f,
                             .maximum = 100.0f,
                             .value = 0.0f,
                             .minLabel = lowText,
                             .maxLabel = highText};
    };
    AddParameters(descriptor, {accent("accent1p4", "4th vs 8th Accent",
                                      "Change of accent for 4th notes.\nIncreasing the accent will decrease "
                                      "the 8th note accents.",
                                      kAccentSlider, "4th", "8th"),
                               accent("accent1p8", "8th vs 16th Accent",
                                      "Change of accent for 8th notes.\nIncreasing the accent will decrease "
                                      "the 16th (and smaller 32th, 64th, etc) note accents.",
                                      kAccentSlider, "8th", "16th"),
                               accent("accent1p16", "16th Notes Accent",
                                      "Change of accent for 16th (and smaller 32th, 64th, etc) notes",
                                      ParameterDefinition::kKindNumber, "-100%", "100%")});
    descriptor.process = ApplyAccents;
}

void SetupVelocityGenerator(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Velocity Generator", kVelocityFlags);
    descriptor.explanation =
        "Sets note on velocity values based on a function.\nThis is especially useful for "
        "electronic music. When\nadded to a track, parameters are automatable.";
    constexpr uint32 kGraphKind = 7;
    const auto number = [](const char* key, const char* label, const char* help, float low, float value,
                           uint32 flags, uint32 options, const char* lowText, const char* highText) {
        return ParameterSpec{.key = key,
                             .label = label,
                             .help = help,
                             .format = "%.3f",
                             .flags = flags,
                             .options = options,
                             .minimum = low,
                             .maximum = 1.0f,
                             .value = value,
                             .minLabel = lowText,
                             .maxLabel = highText};
    };
    AddParameters(
        descriptor,
        {ChoiceRow("function", "Function|Sine|Triangle|Sawtooth|Square|Linear",
                   "Specify function. Not all parameter names are valid for all functions,\ne.g. for Linear "
                   "'Frequency' is ignored.",
                   4.0f, 0.0f, 0x19000001),
         {.key = "graf",
          .label = "Function",
          .help = "Displays current function",
          .format = "%.3f",
          .flags = 0x2,
          .options = 0x46,
          .kind = kGraphKind,
          .minimum = 0.0f,
          .maximum = 1.0f,
          .value = 0.1f},
         number("p1", "Frequency",
                "First parameter of function selected above,\ntypically frequency from 0 to 1/beat.", 0.0f,
                0.1f, kAutomatedRow, 0x1F, "0.0", "1.0"),
         number("p2", "Amplitude", "Second parameter of function selected above,\ntypically amplitude.",
                -1.0f, 1.0f, kAutomatedRow, 0x1F, "-1.0", "1.0"),
         number("p3", "Phase",
                "Third parameter of function selected above,\ntypically phrase. This cannot be automated.",
                0.0f, 0.0f, kAutomatedRow, 0x1, "0.0", "1.0"),
         number("p4", "Offset", "Fourth parameter of function selected above,\ntypically vertical offset.",
                -1.0f, 0.0f, kAutomatedRow, 0x1F, "-1.0", "1.0"),
         number("linearity", "Linearity", "Set linearity.", -1.0f, 0.0f, kAutomatedRow, 0x1F, "-1.0", "1.0"),
         number("rnd", "Randomness", "Random value to be added or subtracted.", 0.0f, 0.0f, 0xD000001, 0x1F,
                "0.0", "1.0")});
    descriptor.definitions[kGraphParameter].randomLow2 = 4.0f;
    descriptor.definitions[kGraphParameter].randomHigh2 = 16.0f;
    descriptor.process = ApplyVelocityGenerator;
}

void ApplyVelocity(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                   const int64*) {
    if (descriptor == nullptr)
        return;
    const bool overRange = target.range != nullptr;
    ForEachVelocityNote(target, [&](Phrase& phrase, PhraseNote& note) {
        WriteVelocity(note, descriptor->GetValueAt(0, NoteTick(phrase, note)), overRange);
    });
}

void ApplyVelocityRange(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                        const int64* values) {
    if (descriptor == nullptr || descriptor->parameterCount < 10)
        return;
    const int32 sign = ContextGetInt(codes, values, kContextSignature);
    const int32 beatsPerBar = sign > 0 ? sign : 4;
    const int64 origin = ContextGetInt(codes, values, kContextBarOrigin);
    descriptor->ResetRandomState(0);
    RandomState* random = &descriptor->definitions[0].random;
    const bool overRange = target.range != nullptr;
    ForEachVelocityNote(target, [&](Phrase& phrase, PhraseNote& note) {
        const int32 tick = NoteTick(phrase, note);
        const int32 c = PositionClass(tick, beatsPerBar, origin);
        const float minimum = descriptor->GetValueAt(2 * c, tick);
        const float range = descriptor->GetValueAt(2 * c + 1, tick);
        // One draw per note, also for a range of 0, so the sequence does not depend on the values.
        const float u = RandomUnit(random);
        WriteVelocity(note, minimum + range * u, overRange);
    });
}

void ApplyAccents(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*, const int64*) {
    if (descriptor == nullptr)
        return;
    const bool overRange = target.range != nullptr;
    ForEachVelocityNote(target, [&](Phrase& phrase, PhraseNote& note) {
        const int32 tick = NoteTick(phrase, note);
        const int32 s = tick & 0xFF;
        const int32 a4 = ParameterInt(*descriptor, 0, tick);
        const int32 a8 = ParameterInt(*descriptor, 1, tick);
        const int32 a16 = ParameterInt(*descriptor, 2, tick);
        const int32 w = Phrase::AccentVelocity(phrase, note.level) & 0xFF;
        int32 v;
        if (s <= 15 || s >= 241)
            v = w + a4;
        else if (s >= 113 && s <= 142)
            v = w - a4 + a8;
        else
            v = w - a8 + a16;
        WriteVelocity(note, float(std::clamp(v, 0, 127)), overRange);
    });
}

void ApplyVelocityGenerator(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                            const int64*) {
    if (descriptor == nullptr || descriptor->parameterCount < 8)
        return;
    const bool overRange = target.range != nullptr;
    if (!overRange && target.phrase == nullptr)
        return;
    const int32 function = TruncateToInt32(std::floor(descriptor->GetValueAt(0, 0)));
    const int32 length = overRange ? SongLengthOf(*target.range) : target.phrase->SourceLength();
    bool changed = false;
    for (const int32 parameter : kMarkedParameters)
        changed = changed || (descriptor->definitions[parameter].flags & ParameterDefinition::kChanged) != 0;
    if (changed)
        SampleGraph(*descriptor, function, length);
    descriptor->ResetRandomState(0);
    const float lengthBeats = float(length) / 256.0f;
    descriptor->definitions[kGraphParameter].randomLow2 = lengthBeats;
    if (overRange) {
        ForEachRangePhrase(*target.range, [&](Phrase& phrase, int32) {
            for (PhraseNote& note : phrase.processed.notes) {
                const int32 tick = NoteTick(phrase, note);
                note.velocity = FunctionValue(function, float(tick) / 256.0f, lengthBeats,
                                              ReadFunction(*descriptor, tick));
            }
        });
        return;
    }
    Phrase& phrase = *target.phrase;
    const FunctionInputs inputs = ReadFunction(*descriptor, phrase.Start());
    for (PhraseNote& note : phrase.processed.notes) {
        const float v = FunctionValue(function, float(note.startbeat) / 256.0f, lengthBeats, inputs);
        note.velocity = 1.0f;
        note.level = int8(std::clamp(TruncateToInt32(v * 127.0f), 0, 127));
    }
}
