// Every built-in variation, on random phrases with random settings (a fixed seed, so a failure repeats):
// the stored notes stay as they were and every note written keeps a length, a MIDI pitch or the silent
// mark, and a level and velocity factor in range.
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Variations/VariationRegistry.h"
#include "VariationTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

using variationtest::RawNotes;

// A context table for phrase mode: codes and values belong together by index, and a 0 code closes
// the table. The two lists are passed as addresses in slots 4 and 5, which must stay in step with
// kContextChordList and kContextScaleList. Those addresses point to members of this object, so a
// copy would still refer to the original, and the object must outlive the runs that use it.
struct Harmony {
    Harmony() {
        c.start = 0;
        g.start = 1024;
        chords.AddItem(&c);
        chords.AddItem(&g);
        scales.AddItem(&major);
        values[4] = int64(reinterpret_cast<intptr_t>(&chords));
        values[5] = int64(reinterpret_cast<intptr_t>(&scales));
    }
    Chord c = Chord::ChordFromText("C");
    Chord g = Chord::ChordFromText("G7");
    Scale major{"Major", 0, nullptr};
    CxList chords;
    CxList scales;
    uint32 codes[7] = {kContextSignature,
                       kContextBarOrigin,
                       kContextPosition,
                       kContextLength,
                       kContextChordList,
                       kContextScaleList,
                       0};
    int64 values[7] = {3, 0, 0, 2048, 0, 0, 0};
};

// Draws a phrase of 512 to 2048 ticks with 0 to 40 notes, so empty phrases are covered too. Every
// draw advances the shared generator; a draw added or removed here changes all the phrases that
// follow.
void FillRandom(Phrase& phrase, std::mt19937& random) {
    const auto draw = [&](int32 low, int32 high) {
        return std::uniform_int_distribution<int32>(low, high)(random);
    };
    phrase.length = 512 * draw(1, 4);
    phrase.definition.length = phrase.length;
    const int32 count = draw(0, 40);
    std::vector<int32> starts;
    // About one start in nine repeats the one drawn before it, which puts several notes on one
    // tick. The others may lie up to 64 ticks past the phrase's end.
    for (int32 i = 0; i < count; ++i)
        starts.push_back(draw(0, 8) == 0 ? starts.empty() ? 0 : starts.back() : draw(0, phrase.length + 64));
    std::sort(starts.begin(), starts.end());
    for (const int32 start : starts) {
        PhraseNote note(start, draw(1, 700), draw(0, 127), draw(-3, 127));
        note.pitch = int16(draw(0, 10) == 0 ? PhraseNote::kSilentPitch : draw(0, 127));
        // Two of the four cases leave the note without chord or scale flags. Chord indexes run
        // from -2 to 5, so they also go below the first chord note and above the last one of a
        // triad.
        switch (draw(0, 3)) {
        case 0:
            note.noteflags = PhraseNote::kChordNote | (draw(0, 4) == 0 ? PhraseNote::kCountFromTop : 0u);
            note.noteindex = int8(draw(-2, 5));
            break;
        case 1:
            note.noteflags = PhraseNote::kScaleNote;
            note.noteindex = int8(draw(0, 9));
            note.noteoffsetsemi = int8(draw(-1, 1));
            break;
        default:
            break;
        }
        note.octaveoffset = int8(draw(-2, 2));
        note.startoffset = draw(0, 6) == 0 ? draw(0, 30) : 0;
        phrase.definition.AddNote(note);
    }
    // Variations work on the processed notes; the definition is the stored side that must stay the
    // same.
    phrase.processed.Copy(phrase.definition);
}

// Sets each parameter at tick 0 only, within its own range. Choices and switches take whole
// numbers, so a drawn 13.6 becomes 14.
void RandomSettings(GeneratorDescriptor& variation, std::mt19937& random) {
    for (int32 p = 0; p < variation.parameterCount; ++p) {
        const ParameterDefinition& definition = variation.definitions[p];
        if (definition.kind == ParameterDefinition::kKindText || definition.kind == 7)
            continue;
        float value = std::uniform_real_distribution<float>(definition.minimum, definition.maximum)(random);
        if (definition.kind == ParameterDefinition::kKindChoice ||
            definition.kind == ParameterDefinition::kKindOnOff)
            value = std::round(value);
        variation.SetValueAt(p, 0, value);
    }
}

// Phrase-mode echoes carry the decay's powers, above 1.0 for a rising decay; the note rendering holds the
// velocity it sends at 127.
bool MayRaiseFactor(const char* name, bool overRange) {
    return !overRange && std::string(name) == "MIDI Echo";
}

// A failed ASSERT ends only this function, so a broken variation reports its first bad note in a
// phrase and the caller goes on. A NaN factor fails as well, since it does not compare as at least
// 0.0.
void ExpectSound(const Phrase& phrase, const char* name, int32 round, bool overRange) {
    for (const PhraseNote& note : phrase.processed.notes) {
        ASSERT_GT(note.notelength, 0) << name << " round " << round;
        ASSERT_LE(note.pitch, 127) << name << " round " << round;
        ASSERT_TRUE(note.pitch >= 0 || note.pitch == PhraseNote::kSilentPitch)
            << name << " round " << round << " pitch " << note.pitch;
        ASSERT_GE(note.level, -3) << name << " round " << round;
        ASSERT_GE(note.velocity, 0.0f) << name << " round " << round;
        if (!MayRaiseFactor(name, overRange)) {
            ASSERT_LE(note.velocity, 1.0f) << name << " round " << round;
        }
    }
}

TEST(VariationPropertyTest, EveryVariationKeepsStoredNotesAndWritesPlayableNotes) {
    // Declared first, so it exists before the chords are parsed and is destroyed after them and
    // the registry.
    StandardHarmonyLibraries libraries;
    Harmony harmony;
    VariationRegistry registry;
    BuildVariationRegistry(registry);
    std::mt19937 random(20261217u);
    for (int32 v = 0; v < registry.CountVariations(); ++v) {
        const GeneratorDescriptor& prototype = *registry.VariationAt(v);
        // Round 0 runs with the defaults, and even rounds pass the harmony context. The phrase run
        // has to come before the range run, because ApplyToRange leaves kRunningOverRange set in
        // the descriptor; for that reason too each round creates its own variation.
        for (int32 round = 0; round < 40; ++round) {
            std::unique_ptr<GeneratorDescriptor> variation = registry.Create(prototype.GetName());
            if (round > 0)
                RandomSettings(*variation, random);
            // Phrase mode, with and without a context table.
            Phrase phrase(nullptr);
            FillRandom(phrase, random);
            const std::vector<uint8_t> stored = RawNotes(phrase.definition);
            if (round % 2 == 0)
                variationtest::ApplyToPhrase(*variation, phrase, harmony.codes, harmony.values);
            else
                variationtest::ApplyToPhrase(*variation, phrase);
            EXPECT_EQ(RawNotes(phrase.definition), stored) << prototype.GetName();
            ExpectSound(phrase, prototype.GetName(), round, false);

            // Over a track range of three phrases.
            Phrase a(nullptr);
            Phrase b(nullptr);
            Phrase c(nullptr);
            FillRandom(a, random);
            FillRandom(b, random);
            FillRandom(c, random);
            // The phrases lie end to end: with lengths of 512 and 1024 the third one starts at
            // 1536.
            b.start = a.length;
            c.start = b.start + b.length;
            std::vector<std::vector<uint8_t>> storedRange;
            for (const Phrase* each : {&a, &b, &c})
                storedRange.push_back(RawNotes(each->definition));
            variationtest::ApplyToRange(*variation, {&a, &b, &c});
            int32 k = 0;
            for (const Phrase* each : {&a, &b, &c}) {
                EXPECT_EQ(RawNotes(each->definition), storedRange[size_t(k++)]) << prototype.GetName();
                ExpectSound(*each, prototype.GetName(), round, true);
            }
        }
    }
}

} // namespace
