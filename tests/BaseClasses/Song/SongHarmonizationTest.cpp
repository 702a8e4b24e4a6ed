#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Song/HarmonyTestSupport.h"
#include "BaseClasses/Song/MelodyHarmonization.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using harmonytest::BeatMelody;
using harmonytest::Melody;
using songtest::Build;
using songtest::FirstLine;
using songtest::LineOf;
using songtest::Node;
using songtest::SpansOf;

constexpr const char* kNoSolution =
    "No solution found with the current rule and settings.\nPlease relax the restrictions by allowing more "
    "'good' chords.";
const std::vector<int16> kCMajorScale = {60, 62, 64, 65, 67, 69, 71, 72};

// The chord's scale degree, -1 for a letter chord or an empty one.
int32 DegreeOf(const Chord& chord) {
    return chord.notecount > 0 && chord.degree != 0 ? chord.base : -1;
}

bool Sounds(Chord chord, const Scale& scale, int16 pitch) {
    chord.Render(&scale);
    return chord.RenderedHasPitchClass(int16(pitch % 12));
}

// A rule set of the transitions ("from", "to"); an empty from is a start rule. Weights fall in the order
// given, so the first rule from a chord is tried first.
ChordProgressionRule* RuleSet(const char* name,
                              std::initializer_list<std::pair<const char*, const char*>> rules) {
    auto* set = new ChordProgressionRule();
    set->SetName(name);
    float weight = 1.0f;
    for (const auto& [from, to] : rules) {
        if (from[0] == '\0')
            set->start_rules.AddItem(new cprule("", to, weight));
        else
            set->rules.AddItem(new cprule(from, to, weight));
        weight *= 0.9f;
    }
    return set;
}

class SongHarmonizationTest : public songtest::SongTest {
protected:
    void SetUp() override {
        SongTest::SetUp();
        ResetGlobalRandomState();
        savedRules = gChordRulesDB;
        rulesLibrary = std::unique_ptr<ChordRulesDB>(CreateRulesLibrary(folder.Path().c_str()));
        gChordRulesDB = rulesLibrary.get();
    }
    void TearDown() override {
        gChordRulesDB = savedRules;
        SongTest::TearDown();
    }

    // One part of one line holding one section of the length.
    void BuildLine(int32 length) { Build(song, {Node("Part 1", {LineOf("Line 1", {"C"}, length)})}); }

    void Harmonize(int32 algorithm, Phrase& melody, uint32 startEnd, int32 positions, SongFragment* target,
                   const char* ruleSet = nullptr, int32 secondary = 3, int32 sevenths = 0,
                   int32 expectedness = 0) {
        song.Harmonize(algorithm, &scale, ruleSet, &melody, startEnd, positions, 0, secondary, sevenths,
                       expectedness, target, &message);
    }

    TempFolder folder;
    std::unique_ptr<ChordRulesDB> rulesLibrary;
    ChordRulesDB* savedRules = nullptr;
    Scale scale{"Major", 0, nullptr};
    Song song;
    CxString message;
};

TEST_F(SongHarmonizationTest, TwoBarsOnBarsWriteTwoBarSections) {
    BuildLine(4096);
    auto melody = Melody(0, 2048, {{0, 1024, 60}, {1024, 1024, 67}});
    Harmonize(kHarmonizeBasicFunctional, *melody, kStartWithI | kEndWithI, kChordOnBars, nullptr);

    SongFragment* line = FirstLine(song);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(SpansOf(line), (songtest::Spans{{0, 1024}, {1024, 1024}, {2048, 2048}}));
    EXPECT_EQ(DegreeOf(line->ChildAt(0)->chord), 0);
    EXPECT_EQ(DegreeOf(line->ChildAt(1)->chord), 0);
    EXPECT_STREQ(message.Text(), "");
}

TEST_F(SongHarmonizationTest, OnBeatsGivesBeatWindowsInAnyMeter) {
    song.GetRoot()->beatsPerBar = 3;
    BuildLine(1536);
    auto melody = BeatMelody(0, {60, 62, 64, 65});
    Harmonize(kHarmonizeBasicFunctional, *melody, 0, kChordOnBeats, nullptr);
    EXPECT_EQ(SpansOf(FirstLine(song)),
              (songtest::Spans{{0, 256}, {256, 256}, {512, 256}, {768, 256}, {1024, 512}}));
}

TEST_F(SongHarmonizationTest, AnticipationsAreMarkedOnceHoweverOftenItRuns) {
    BuildLine(2048);
    auto melody = Melody(0, 2048, {{1000, 200, 60}, {1001, 200, 64}});
    for (int32 run = 0; run < 2; ++run) {
        Harmonize(kHarmonizeBasicFunctional, *melody, 0, kChordOnBars, nullptr);
        EXPECT_EQ(melody->definition.NoteAt(0).startoffset, 0);
        EXPECT_EQ(melody->definition.NoteAt(1).startoffset, -23);
    }
}

// Every window's chord holds the melody note that begins it, whatever the settings.
TEST_F(SongHarmonizationTest, AScaleMelodyOnBeatsGetsChordsHoldingEachNote) {
    struct Case {
        int32 algorithm;
        uint32 startEnd;
        int32 secondary;
        int32 sevenths;
        int32 expectedness;
    };
    std::vector<Case> cases;
    for (uint32 startEnd : {0u, kStartWithI | kEndWithI, kStartWithIOrV | kEndWithPerfectCadence,
                            kStartWithV | kEndWithImperfectCadence}) {
        for (int32 level = 0; level <= 4; ++level) {
            cases.push_back({kHarmonizeBasicFunctional, startEnd, level, 4 - level, 0});
            cases.push_back({kHarmonizeByRules, startEnd, 3, level % 4, level});
        }
    }
    const char* ruleSet = RuleSetNameForScale(&scale);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "algorithm " << c.algorithm << " startEnd " << c.startEnd << " level " << c.secondary
                     << "/" << c.sevenths << "/" << c.expectedness);
        Song fresh;
        Build(fresh, {Node("Part 1", {LineOf("Line 1", {"C"}, 2048)})});
        auto melody = BeatMelody(0, kCMajorScale);
        CxString text;
        fresh.Harmonize(c.algorithm, &scale, ruleSet, melody.get(), c.startEnd, kChordOnBeats, 0, c.secondary,
                        c.sevenths, c.expectedness, nullptr, &text);
        EXPECT_STREQ(text.Text(), "");
        SongFragment* line = FirstLine(fresh);
        ASSERT_EQ(line->CountChildren(), 8);
        for (int32 i = 0; i < 8; ++i) {
            const SongFragment* section = line->ChildAt(i);
            ASSERT_EQ(section->position, i * 256);
            EXPECT_TRUE(Sounds(section->chord, scale, kCMajorScale[size_t(i)]))
                << "beat " << i << " chord " << section->chord.name;
            if (c.algorithm == kHarmonizeBasicFunctional && c.secondary == 0) {
                const int32 degree = DegreeOf(section->chord);
                const bool cadenceII = degree == 1 && i == 5 && (c.startEnd & kEndWithImperfectCadence) != 0;
                EXPECT_TRUE(degree == 0 || degree == 3 || degree == 4 || cadenceII) << i;
            }
        }
        if (c.algorithm == kHarmonizeBasicFunctional && (c.startEnd & kStartWithI) != 0) {
            EXPECT_EQ(DegreeOf(line->ChildAt(0)->chord), 0);
        }
        if (c.algorithm == kHarmonizeBasicFunctional && (c.startEnd & kEndWithAny) != 0) {
            EXPECT_EQ(DegreeOf(line->ChildAt(7)->chord), 0);
        }
    }
}

TEST_F(SongHarmonizationTest, ATargetTakesTheChordsUpToItsLength) {
    struct Case {
        const char* label;
        int32 targetLength;
        std::vector<harmonytest::MelodyNote> notes;
        int32 melodyLength;
        songtest::Spans spans;
    };
    const Case cases[] = {
        {"third chord unused", 2048, {{0, 2560, 60}}, 2560, {{0, 1024}, {1024, 1024}}},
        {"one chord grown", 2048, {{0, 512, 60}}, 1536, {{0, 2048}}},
        {"no length", 0, {{0, 2560, 60}}, 2560, {{0, 1024}, {1024, 1024}, {2048, 512}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Song fresh;
        Build(fresh, {Node("Part 1", {LineOf("Line 1", {"C"}, 4096)})});
        auto melody = Melody(0, c.melodyLength, {});
        for (const auto& n : c.notes) {
            PhraseNote note(n.start, n.length, n.pitch, 100);
            note.pitch = n.pitch;
            melody->processed.AddNote(note);
        }
        SongFragment target;
        target.length = c.targetLength;
        CxString text;
        fresh.Harmonize(kHarmonizeBasicFunctional, &scale, nullptr, melody.get(), 0, kChordOnBars, 0, 0, 0, 0,
                        &target, &text);
        songtest::Spans spans;
        int32 at = 0;
        for (int32 i = 0; i < target.CountChildren(); ++i) {
            spans.emplace_back(at, target.ChildAt(i)->length);
            at += target.ChildAt(i)->length;
            EXPECT_GT(target.ChildAt(i)->chord.notecount, 0);
        }
        EXPECT_EQ(spans, c.spans);
    }
}

TEST_F(SongHarmonizationTest, FailuresAreReportedAndTheChordsWrittenAllTheSame) {
    BuildLine(2048);
    auto melody = Melody(0, 1024, {{0, 1024, 60}});

    Harmonize(kHarmonizeByRules, *melody, 0, kChordOnBars, nullptr, "No Such Rules");
    EXPECT_EQ(std::string(message.Text()),
              std::string("Harmonization failed. Rule not found.\n") + kNoSolution);

    // An unknown algorithm chooses nothing: the empty chord is written and reported.
    message.SetTo("");
    SongFragment target;
    target.length = 1024;
    Harmonize(7, *melody, 0, kChordOnBars, &target);
    EXPECT_STREQ(message.Text(), kNoSolution);
    ASSERT_EQ(target.CountChildren(), 1);
    EXPECT_EQ(target.ChildAt(0)->chord.notecount, 0);
}

TEST_F(SongHarmonizationTest, ATargetWithoutWindowsGetsThePlaceholderChord) {
    BuildLine(2048);
    // A melody whose only window is cut away entirely by its length of 0.
    auto melody = Melody(0, 0, {});
    SongFragment* part = song.GetRoot()->ChildAt(0);
    auto* target = new SongFragment();
    target->length = 1024;
    part->AddChild(target);
    Harmonize(kHarmonizeBasicFunctional, *melody, 0, kChordOnBars, target);
    EXPECT_STREQ(message.Text(), "No chords found during harmonization. Bad rule?");
    ASSERT_EQ(target->CountChildren(), 1);
    EXPECT_EQ(target->ChildAt(0)->length, 1024);
    EXPECT_EQ(target->ChildAt(0)->chord.notecount, 3);
}

// Windows prepared from a melody of one note per beat, for the algorithms alone.
class HarmonyAlgorithmTest : public SongHarmonizationTest {
protected:
    void Prepare(const std::vector<int16>& pitches) {
        windows.MakeEmpty();
        auto melody = BeatMelody(0, pitches);
        BuildPitchWindows(*melody, windows, 1, 0);
        PrepareHarmonyWindows(windows, (4 << 8) | kChordOnBeats, &scale);
    }

    std::vector<int32> Degrees() const {
        std::vector<int32> degrees;
        for (int32 i = 0; i < windows.CountItems(); ++i)
            degrees.push_back(DegreeOf(windows.ItemAt(i)->chord));
        return degrees;
    }

    std::vector<bool> Sevenths() const {
        std::vector<bool> sevenths;
        for (int32 i = 0; i < windows.CountItems(); ++i)
            sevenths.push_back(windows.ItemAt(i)->chord.HasExtension(7, nullptr));
        return sevenths;
    }

    void StoreRules(ChordProgressionRule* set) { rulesLibrary->StoreRuleSet(set); }

    PitchWindowList windows;
    RandomState random{0x5EED1234u, 0x5EED1234u};
};

TEST_F(HarmonyAlgorithmTest, BasicFunctionalFollowsItsFixedRows) {
    struct Case {
        const char* label;
        std::vector<int16> melody;
        uint32 startEnd;
        int32 secondary;
        std::vector<int32> degrees;
    };
    const Case cases[] = {
        {"perfect cadence", {60, 62, 60}, kEndWithPerfectCadence, 0, {0, 4, 0}},
        {"imperfect cadence on IV", {65, 67, 60}, kEndWithImperfectCadence, 0, {1, 4, 0}},
        {"fifth degree, start with I", {67}, kStartWithI, 3, {0}},
        {"fifth degree, start with V", {67}, kStartWithV, 3, {4}},
        {"seventh degree", {71, 71, 71}, 0, 4, {4, 4, 4}},
        // Always: the first open row takes II by credit, and II is never open after II.
        {"second degree, secondary always", {62, 62, 62}, 0, 4, {4, 1, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Prepare(c.melody);
        HarmonizeBasicFunctional(&scale, windows, &random, c.startEnd, c.secondary, 0, 0, nullptr);
        EXPECT_EQ(Degrees(), c.degrees);
    }
}

TEST_F(HarmonyAlgorithmTest, TheDominantSeventhComesByCredit) {
    Prepare({71, 71, 71, 71});
    HarmonizeBasicFunctional(&scale, windows, &random, 0, 0, 4, 0, nullptr);
    EXPECT_EQ(Sevenths(), (std::vector<bool>{true, false, true, false}));
    Prepare({71, 71});
    HarmonizeBasicFunctional(&scale, windows, &random, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(Sevenths(), (std::vector<bool>{false, false}));
}

TEST_F(HarmonyAlgorithmTest, AMelodyWithoutNotesGetsAnEmptyChord) {
    StoreRules(RuleSet("Any", {{"", "I"}}));
    for (int32 algorithm : {kHarmonizeBasicFunctional, kHarmonizeByRules}) {
        SCOPED_TRACE(algorithm);
        windows.MakeEmpty();
        auto silent = Melody(0, 512, {});
        BuildPitchWindows(*silent, windows, 4, 0);
        PrepareHarmonyWindows(windows, (4 << 8) | kChordOnBars, &scale);
        ASSERT_EQ(windows.CountItems(), 1);
        windows.ItemAt(0)->chord = Chord::ChordFromText("C");
        if (algorithm == kHarmonizeBasicFunctional)
            HarmonizeBasicFunctional(&scale, windows, &random, kStartWithI, 0, 0, 0, nullptr);
        else
            HarmonizeByRules(&scale, "Any", windows, &random, kStartWithI, 0, 0, 0, 0, &message);
        EXPECT_EQ(windows.ItemAt(0)->chord.notecount, 0);
    }
    EXPECT_STREQ(message.Text(), "");
}

TEST_F(HarmonyAlgorithmTest, VoicingKeepsTheChordsAndCanTopThemWithTheMelody) {
    StoreRules(RuleSet(
        "Scale",
        {{"", "I"}, {"I", "IIm"}, {"IIm", "IIIm"}, {"IIIm", "IV"}, {"IV", "V"}, {"V", "VIm"}, {"VIm", "V"}}));
    const std::vector<int16> melody = {72, 74, 76, 77, 79, 81, 79};
    for (int32 algorithm : {kHarmonizeBasicFunctional, kHarmonizeByRules}) {
        for (int32 inversion = kInversionNone; inversion <= kInversionSmoothTop; ++inversion) {
            SCOPED_TRACE(::testing::Message() << "algorithm " << algorithm << " inversion " << inversion);
            Prepare(melody);
            if (algorithm == kHarmonizeBasicFunctional)
                HarmonizeBasicFunctional(&scale, windows, &random, 0, 0, 0, inversion, nullptr);
            else
                HarmonizeByRules(&scale, "Scale", windows, &random, 0, 0, 0, inversion, 0, &message);
            ASSERT_EQ(windows.CountItems(), int32(melody.size()));
            for (int32 i = 0; i < windows.CountItems(); ++i) {
                Chord chord = windows.ItemAt(i)->chord;
                ASSERT_GT(chord.notecount, 0) << i;
                EXPECT_TRUE(Sounds(chord, scale, melody[size_t(i)])) << i;
                if (inversion == kInversionTopNoteToMelody) {
                    chord.Render(&scale);
                    int32 top = -1;
                    for (int32 k = 0; k < chord.renderedcount; ++k)
                        top = std::max<int32>(top, chord.rendered[k]);
                    EXPECT_EQ(top, melody[size_t(i)]) << i;
                }
            }
        }
    }
    EXPECT_STREQ(message.Text(), "");
}

TEST_F(HarmonyAlgorithmTest, RulesGiveAChainThatFollowsThem) {
    StoreRules(RuleSet(
        "Small", {{"", "I"}, {"", "IV"}, {"I", "IV"}, {"I", "V"}, {"IV", "V"}, {"IV", "I"}, {"V", "I"}}));
    Prepare({60, 65, 67, 60});
    CxString text;
    HarmonizeByRules(&scale, "Small", windows, &random, kStartWithI | kEndWithI, 0, 0, 0, 0, &text);
    EXPECT_EQ(Degrees(), (std::vector<int32>{0, 3, 4, 0}));
    EXPECT_STREQ(text.Text(), "");
}

TEST_F(HarmonyAlgorithmTest, RulesBackTrackOutOfADeadEnd) {
    // From I the only way on (V) lacks the F of the second window; VIm leads on through IIm.
    StoreRules(RuleSet("Dead End", {{"", "I"}, {"", "VIm"}, {"I", "V"}, {"VIm", "IIm"}, {"IIm", "V"}}));
    Prepare({64, 65, 67});
    HarmonizeByRules(&scale, "Dead End", windows, &random, 0, 0, 0, 0, 0, &message);
    EXPECT_EQ(Degrees(), (std::vector<int32>{5, 1, 4}));
    EXPECT_STREQ(message.Text(), "");
}

TEST_F(HarmonyAlgorithmTest, WithoutAChainTheRelaxedSearchHoldsTheChordOver) {
    StoreRules(RuleSet("Hold", {{"", "I"}, {"I", "V"}}));
    Prepare({60, 64, 67});
    HarmonizeByRules(&scale, "Hold", windows, &random, 0, 0, 0, 0, 0, &message);
    EXPECT_EQ(Degrees(), (std::vector<int32>{0, 0, 4}));
    EXPECT_STREQ(message.Text(), "");

    // Nothing holds the F: the search stops short and says so.
    Prepare({60, 65, 67});
    HarmonizeByRules(&scale, "Hold", windows, &random, 0, 0, 0, 0, 0, &message);
    EXPECT_EQ(Degrees(), (std::vector<int32>{0, -1, -1}));
    EXPECT_NE(std::string(message.Text()).find("Harmonization stopped, less chords were found."),
              std::string::npos);
}

TEST_F(HarmonyAlgorithmTest, ALastWindowWithoutCandidatesEndsTheChainEmpty) {
    StoreRules(RuleSet("Short", {{"", "I"}, {"I", "IV"}}));
    Prepare({60, 62});
    HarmonizeByRules(&scale, "Short", windows, &random, 0, 0, 0, 0, 0, &message);
    EXPECT_EQ(Degrees(), (std::vector<int32>{0, -1}));
    EXPECT_STREQ(message.Text(), "");
}

TEST_F(HarmonyAlgorithmTest, SixthsAndSeventhsAreCandidatesOnlyWhenAllowed) {
    StoreRules(RuleSet("Colours", {{"", "I"}, {"", "I6"}, {"", "Imaj7"}, {"", "I9"}, {"", "IV"}}));
    Prepare({60});
    struct Case {
        int32 sixthsSevenths;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {kNoSixthsOrSevenths, {"I", "IV"}},
        {kOnlySixths, {"I", "I6", "IV"}},
        {kOnlySevenths, {"I", "Imaj7", "IV"}},
        {kSixthsAndSevenths, {"I", "I6", "Imaj7", "IV"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sixthsSevenths);
        HarmonyRulesData data;
        data.ruleSet = rulesLibrary->RuleSetByName("Colours");
        data.scale = &scale;
        data.windows = &windows;
        data.random = &random;
        data.sixthsSevenths = c.sixthsSevenths;
        CxList out;
        GenerateHarmonyCandidates(&data, 0, nullptr, &out);
        std::vector<std::string> names;
        for (int32 i = 0; i < out.CountItems(); ++i) {
            Chord* chord = static_cast<Chord*>(out.ItemAt(i));
            names.emplace_back(chord->FormatName(1, &scale, true, false, nullptr, false, false, nullptr));
        }
        ReleaseHarmonyCandidates(&data, &out);
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(HarmonyAlgorithmTest, OpeningAndExpectednessChooseTheFirstCandidateAtEvenOdds) {
    StoreRules(RuleSet("Order", {{"", "I"}, {"", "IIIm"}, {"", "V"}, {"", "VIm"}, {"", "IV"}}));
    // The melody's E is in I, IIIm and VIm; its G in I, IIIm and V.
    struct Case {
        const char* label;
        int16 pitch;
        uint32 startEnd;
        int32 expectedness;
        std::vector<std::string> firsts;
    };
    const Case cases[] = {
        {"most expected", 64, 0, 0, {"I"}},
        {"expected of three", 64, 0, 1, {"I", "IIIm"}},
        {"less expected of three", 64, 0, 2, {"IIIm", "VIm"}},
        {"random of three", 64, 0, 4, {"IIIm", "VIm"}},
        {"start with I or V", 67, kStartWithIOrV, 4, {"I", "V"}},
        {"start with V", 67, kStartWithV, 4, {"V"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Prepare({c.pitch});
        HarmonyRulesData data;
        data.ruleSet = rulesLibrary->RuleSetByName("Order");
        data.scale = &scale;
        data.windows = &windows;
        data.random = &random;
        data.startEnd = c.startEnd;
        data.expectedness = c.expectedness;
        std::map<std::string, int32> seen;
        for (int32 draw = 0; draw < 64; ++draw) {
            CxList out;
            GenerateHarmonyCandidates(&data, 0, nullptr, &out);
            ASSERT_FALSE(out.IsEmpty());
            ++seen[static_cast<Chord*>(out.ItemAt(0))
                       ->FormatName(1, &scale, true, false, nullptr, false, false, nullptr)];
            ReleaseHarmonyCandidates(&data, &out);
        }
        std::vector<std::string> firsts;
        for (const auto& [name, count] : seen) {
            firsts.push_back(name);
            EXPECT_GT(count, 16) << name;
        }
        EXPECT_EQ(firsts, c.firsts);
    }
}

TEST_F(HarmonyAlgorithmTest, UnexpectedOfFourPutsTheThirdOrFourthFirst) {
    // The melody's A is in all but the first of these; with sevenths allowed IIm7 is the fourth.
    StoreRules(RuleSet("Four", {{"", "I"}, {"", "VIm"}, {"", "IV"}, {"", "IIm"}, {"", "IIm7"}}));
    Prepare({69});
    HarmonyRulesData data;
    data.ruleSet = rulesLibrary->RuleSetByName("Four");
    data.scale = &scale;
    data.windows = &windows;
    data.random = &random;
    data.sixthsSevenths = kSixthsAndSevenths;
    auto firstOf = [&data](std::vector<std::string>* all) {
        CxList out;
        GenerateHarmonyCandidates(&data, 0, nullptr, &out);
        std::vector<std::string> names;
        for (int32 i = 0; i < out.CountItems(); ++i)
            names.emplace_back(static_cast<Chord*>(out.ItemAt(i))
                                   ->FormatName(1, data.scale, true, false, nullptr, false, false, nullptr));
        ReleaseHarmonyCandidates(&data, &out);
        if (all != nullptr)
            *all = names;
        return names.empty() ? std::string() : names[0];
    };
    std::vector<std::string> inWeightOrder;
    firstOf(&inWeightOrder);
    ASSERT_EQ(inWeightOrder.size(), 4u);

    data.expectedness = 3;
    std::map<std::string, int32> seen;
    for (int32 draw = 0; draw < 64; ++draw)
        ++seen[firstOf(nullptr)];
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_GT(seen[inWeightOrder[2]], 16);
    EXPECT_GT(seen[inWeightOrder[3]], 16);
}

} // namespace
