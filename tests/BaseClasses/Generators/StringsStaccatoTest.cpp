#include "BaseClasses/Generators/StringsStaccato.h"

#include "tests/BaseClasses/Generators/AccompanimentTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr int32 kLow = 0;
constexpr int32 kHigh = 5;

GeneratorDescriptor StringsWith(int32 polyphony, int32 density, uint32 seed = 0x6A09E667u) {
    GeneratorDescriptor strings = Defined(DefineStringsStaccato);
    strings.InitValue(0, float(polyphony));
    strings.InitValue(1, float(density));
    strings.definitions[0].random.seed = seed;
    return strings;
}

using Voice = std::pair<int32, int32>;

// The starts of each voice, keyed by (chord note, octave).
std::map<Voice, std::vector<int32>> VoicesOf(const PhraseDefinition& definition) {
    std::map<Voice, std::vector<int32>> voices;
    for (const PhraseNote& note : definition.notes) {
        EXPECT_EQ(note.noteflags, 0x201u);
        EXPECT_EQ(note.level, 95);
        voices[{note.noteindex, note.octaveoffset}].push_back(note.startbeat);
    }
    return voices;
}

// The pattern the first voice draws: the run draws the root-flag set first, then one pattern per slot.
int32 FirstVoicePattern(uint32 seed, int32 choices, const int32* list) {
    RandomState state{seed, seed};
    RandomUnit(&state);
    return list[RandomIndex(choices, RandomUnit(&state))];
}

} // namespace

TEST(StringsStaccatoTest, PatternsRepeatOverThePhrase) {
    // Pattern 21 spans half a bar: over one bar it plays twice.
    const int32 high[] = {4, 5, 7, 11, 18, 19, 21, 22, 23};
    uint32 seed = 1;
    while (FirstVoicePattern(seed * 0x9E3779B1u, 9, high) != 21)
        ++seed;
    GeneratorDescriptor strings = StringsWith(3, kHigh, seed * 0x9E3779B1u);
    auto phrase = PhraseOfLength(1024);
    strings.Process(phrase.get(), nullptr, nullptr);
    const auto voices = VoicesOf(phrase->definition);
    ASSERT_EQ(voices.count({0, 1}), 1u);
    EXPECT_EQ(voices.at({0, 1}), (std::vector<int32>{128, 320, 384, 480, 640, 832, 896, 992}));
    EXPECT_TRUE(
        std::is_sorted(phrase->definition.notes.begin(), phrase->definition.notes.end(),
                       [](const PhraseNote& a, const PhraseNote& b) { return a.startbeat < b.startbeat; }));

    // Low density: every voice plays two notes in a bar.
    GeneratorDescriptor low = StringsWith(9, kLow);
    auto bar = PhraseOfLength(1024);
    low.Process(bar.get(), nullptr, nullptr);
    const auto lowVoices = VoicesOf(bar->definition);
    EXPECT_EQ(lowVoices.size(), 9u);
    for (const auto& [voice, starts] : lowVoices)
        EXPECT_EQ(starts.size(), 2u);

    auto empty = PhraseOfLength(0);
    low.Process(empty.get(), nullptr, nullptr);
    EXPECT_EQ(empty->definition.CountNotes(), 0);
}

TEST(StringsStaccatoTest, VoicesByPolyphony) {
    GeneratorDescriptor three = StringsWith(3, 2);
    auto phrase = PhraseOfLength(2048);
    three.Process(phrase.get(), nullptr, nullptr);
    std::vector<Voice> voices;
    for (const auto& [voice, starts] : VoicesOf(phrase->definition))
        voices.push_back(voice);
    EXPECT_EQ(voices, (std::vector<Voice>{{0, 1}, {1, 0}, {2, 0}}));

    // Twelve voices reach down to the third at three octaves down; the root voices after the first may
    // be turned into chord note 3 an octave lower.
    for (uint32 seed = 1; seed <= 8; ++seed) {
        GeneratorDescriptor twelve = StringsWith(12, 2, seed * 0x9E3779B1u);
        auto full = PhraseOfLength(2048);
        twelve.Process(full.get(), nullptr, nullptr);
        const auto all = VoicesOf(full->definition);
        EXPECT_EQ(all.size(), 12u);
        EXPECT_EQ(all.count({1, -3}), 1u);
        EXPECT_EQ(all.count({0, 1}), 1u);
        EXPECT_EQ(all.count({0, 0}) + all.count({3, -1}), 1u);
        int32 turned = 0;
        for (const auto& [voice, starts] : all)
            turned += voice.first == 3 ? 1 : 0;
        EXPECT_TRUE(turned == 2) << seed;
    }
}

TEST(StringsStaccatoTest, SeedsAndStoredValues) {
    GeneratorDescriptor strings = StringsWith(9, 2);
    auto first = PhraseOfLength(4096);
    strings.Process(first.get(), nullptr, nullptr);
    auto second = PhraseOfLength(4096);
    strings.Process(second.get(), nullptr, nullptr);
    EXPECT_EQ(RowsOf(first->definition), RowsOf(second->definition));
    strings.Reseed();
    auto reseeded = PhraseOfLength(4096);
    strings.Process(reseeded.get(), nullptr, nullptr);
    EXPECT_NE(RowsOf(reseeded->definition), RowsOf(first->definition));

    // Stored values beyond the tables are taken into them: at most sixteen voices, a known density.
    GeneratorDescriptor wild = StringsWith(40, 9);
    auto phrase = PhraseOfLength(1024);
    wild.Process(phrase.get(), nullptr, nullptr);
    EXPECT_EQ(VoicesOf(phrase->definition).size(), 16u);
    GeneratorDescriptor none = StringsWith(-3, -2);
    auto silent = PhraseOfLength(1024);
    none.Process(silent.get(), nullptr, nullptr);
    EXPECT_EQ(silent->definition.CountNotes(), 0);
}
