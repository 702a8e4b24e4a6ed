/*
 * Runs the section clearing and the rhythm processing of a phrase definition on short note lists
 * and compares what is left with tables worked out by hand. Cleared calls ClearSection directly,
 * while Shape builds a phrase, lets a table row set fields on its definition and then runs
 * ApplyRhythmSettings. The later tests cover accent codes, humanizing, the controller that scales
 * accents, and random settings processed twice. Rhythm amounts here count in units of 64 ticks, so
 * a rest start of 8 means tick 512.
 */
#include "BaseClasses/Phrases/PhraseDefinition.h"

#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Phrases/FakePhraseTrack.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Span = std::pair<int32, int32>;

// Builds a definition from (start, length) pairs, clears one section and returns the surviving
// pairs. Pitch 60 and level 100 are fillers, as the result carries only the spans. The pairs come
// back sorted by start and then length, so an expected list must be written in that order.
std::vector<Span> Cleared(std::vector<Span> spans, int32 start, int32 length, bool restart,
                          bool removeWhole) {
    PhraseDefinition definition;
    for (const Span& span : spans)
        definition.notes.Add(PhraseNote(span.first, span.second, 60, 100));
    definition.ClearSection(start, length, restart, removeWhole);
    std::vector<Span> result;
    for (const PhraseNote& note : definition.notes)
        result.push_back({note.startbeat, note.notelength});
    // Restarted copies are placed by start among notes the section left unordered; compare as a set.
    std::sort(result.begin(), result.end());
    return result;
}

TEST(RhythmSettingsTest, ClearSectionByKindOfOverlap) {
    struct Row {
        const char* what;
        bool restart;
        bool removeWhole;
        std::vector<Span> expected;
    };
    // The section is [256, 512). Notes: before it, inside, running in, starting in and running out, spanning
    // it, ending exactly at its end, after it.
    const std::vector<Span> notes = {{0, 128},   {300, 50},  {200, 100}, {400, 200},
                                     {128, 512}, {256, 256}, {512, 64}};
    // Notes {300, 50} and {256, 256} lie fully inside and go in each row. {200, 100} ends at 300
    // and is cut to 256 - 200 = 56. With restart, {400, 200} ends at 600 and leaves 600 - 512 = 88
    // ticks at 512, and {128, 512} ends at 640 and leaves 128 there besides its cut head. With
    // removeWhole, a note that merely touches the section goes entirely.
    const Row rows[] = {
        {"cut, no restart", false, false, {{0, 128}, {128, 128}, {200, 56}, {512, 64}}},
        {"cut and restart", true, false, {{0, 128}, {128, 128}, {200, 56}, {512, 64}, {512, 88}, {512, 128}}},
        {"remove whole", false, true, {{0, 128}, {512, 64}}},
        {"remove whole wins over restart", true, true, {{0, 128}, {512, 64}}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Cleared(notes, 256, 256, row.restart, row.removeWhole), row.expected) << row.what;
}

TEST(RhythmSettingsTest, ClearSectionLeavesOtherNotesAlone) {
    const std::vector<Span> notes = {{0, 128}, {300, 50}};
    // An empty section removes nothing, even with restart set.
    EXPECT_EQ(Cleared(notes, 256, 0, true, false), notes);
    // The section [1000, 1256) begins after the last note has ended at 350.
    EXPECT_EQ(Cleared(notes, 1000, 256, true, false), notes);
    // A silent note outside the section stays: only what the section removes goes.
    PhraseDefinition definition;
    PhraseNote silent(0, 128, 60, 100);
    silent.pitch = PhraseNote::kSilentPitch;
    definition.notes.Add(silent);
    definition.notes.Add(PhraseNote(300, 50, 60, 100));
    definition.ClearSection(256, 256, false, false);
    // The note at 300 is gone and the silent one is left. This has to be an ASSERT, because the
    // next line indexes the first note.
    ASSERT_EQ(definition.notes.end() - definition.notes.begin(), 1);
    EXPECT_EQ(definition.notes[0].startbeat, 0);
}

// The rhythm settings applied to a fresh phrase of the length holding the notes; (start, length, level).
using Shaped = std::tuple<int32, int32, int32>;

// Returns the notes in the order the definition holds them, without sorting, so the tables also
// pin the order the processing leaves. Any callable taking a PhraseDefinition& will do as the
// setter.
template <typename Set> std::vector<Shaped> Shape(std::vector<Span> spans, int32 length, Set set) {
    Phrase phrase(nullptr);
    phrase.SetLength(length);
    for (const Span& span : spans)
        phrase.definition.notes.Add(PhraseNote(span.first, span.second, 60, 100));
    set(phrase.definition);
    // With a null target the phrase's own definition is changed, which is why the result is read
    // back from it.
    PhraseDefinition::ApplyRhythmSettings(phrase, nullptr);
    std::vector<Shaped> result;
    for (const PhraseNote& note : phrase.definition.notes)
        result.emplace_back(note.startbeat, note.notelength, note.level);
    return result;
}

TEST(RhythmSettingsTest, SettingsTable) {
    struct Row {
        const char* what;
        std::vector<Span> notes;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*set)(PhraseDefinition&);
        std::vector<Shaped> expected;
    };
    // Dotting keeps a pair's total: 256 + 256 becomes 384 + 128, and 128 + 128 becomes 192 + 64. A
    // pair of quarters starting at 256 or of eighths starting at 128 begins halfway through such a
    // total and stays as it was. In the sustain row each note grows to the next onset and the last
    // one to the phrase end, 1024 - 256 = 768.
    const Row rows[] = {
        {"dotted quarter pair",
         {{0, 256}, {256, 256}},
         [](PhraseDefinition& d) { d.dottednotes = 1; },
         {{0, 384, 100}, {384, 128, 100}}},
        {"dotted pair off the grid",
         {{256, 256}, {512, 256}},
         [](PhraseDefinition& d) { d.dottednotes = 1; },
         {{256, 256, 100}, {512, 256, 100}}},
        {"dotted eighth pair",
         {{0, 128}, {128, 128}},
         [](PhraseDefinition& d) { d.dottednotes = 2; },
         {{0, 192, 100}, {192, 64, 100}}},
        {"dotted eighth pair off the grid",
         {{128, 128}, {256, 128}},
         [](PhraseDefinition& d) { d.dottednotes = 2; },
         {{128, 128, 100}, {256, 128, 100}}},
        {"equal length 0 gives 32",
         {{0, 64}, {100, 64}},
         [](PhraseDefinition& d) {
             // An amount of 0 would give empty notes, so the length is held at 32.
             d.notelengthmode = 2;
             d.notelengthamount = 0.0f;
         },
         {{0, 32, 100}, {100, 32, 100}}},
        {"equal length 0.5 gives 32 too",
         {{0, 64}, {20, 64}},
         [](PhraseDefinition& d) {
             // 0.5 x 64 is 32. The first note may still sound past the onset at 20, because that
             // onset lies before the note's own original end at 64.
             d.notelengthmode = 2;
             d.notelengthamount = 0.5f;
         },
         {{0, 32, 100}, {20, 32, 100}}},
        {"sustain",
         {{0, 64}, {256, 64}},
         [](PhraseDefinition& d) { d.notelengthmode = 1; },
         {{0, 256, 100}, {256, 768, 100}}},
        {"notes starting together are limited by the first onset after their own end",
         {{0, 64}, {0, 128}, {300, 10}},
         [](PhraseDefinition& d) {
             // 8 x 64 asks for 512 ticks. The notes at 0 end at 64 and 128, so the onset that
             // limits both is 300. The last note has 1024 - 300 = 724 ticks of room and gets its
             // full 512.
             d.notelengthmode = 2;
             d.notelengthamount = 8.0f;
         },
         {{0, 300, 100}, {0, 300, 100}, {300, 512, 100}}},
        {"overlap allowed",
         {{0, 64}, {100, 64}},
         [](PhraseDefinition& d) {
             // Both notes grow from 64 to 192 ticks. The first then runs past the onset at 100,
             // which allowoverlap lets stand.
             d.notelengthmode = 3;
             d.notelengthamount = 3.0f;
             d.allowoverlap = 1;
         },
         {{0, 192, 100}, {100, 192, 100}}},
        {"change by offset, at least 16",
         {{0, 64}, {512, 64}},
         [](PhraseDefinition& d) {
             // The negative offset shortens the notes, and the result stops at 16 ticks instead of
             // reaching zero or less.
             d.notelengthmode = 4;
             d.notelengthamount = -2.0f;
         },
         {{0, 16, 100}, {512, 16, 100}}},
        {"rotate a quarter",
         {{0, 10}, {256, 20}, {512, 30}, {768, 40}},
         [](PhraseDefinition& d) {
             // 25 percent of 1024 is 256, so each note moves 256 ticks later. The one at 768
             // reaches the phrase end and wraps to 0, where it is listed first. The four different
             // lengths show which note went where.
             d.rotate = 25.0f;
             d.rotatesnap = 256;
         },
         {{0, 40, 100}, {256, 10, 100}, {512, 20, 100}, {768, 30, 100}}},
        {"accent classes",
         {{128, 10}, {64, 10}, {250, 10}},
         [](PhraseDefinition& d) {
             // The changes are percentages of 127 without the fraction: 10 gives 12, 20 gives 25
             // and -30 gives -38. Tick 128 takes accent8 and becomes 125, tick 64 takes accent16
             // and becomes 62. Tick 250 is close enough to 256 to take accent4 and becomes 112.
             d.accent4 = 10.0f;
             d.accent8 = 20.0f;
             d.accent16 = -30.0f;
         },
         {{128, 10, 125}, {64, 10, 62}, {250, 10, 112}}},
        {"remove after, repeated",
         {{0, 128}, {128, 128}, {256, 128}, {384, 128}, {512, 128}, {640, 128}, {768, 128}, {896, 128}},
         [](PhraseDefinition& d) {
             // Start 4 and length 4 clear [256, 512), and repeat 8 clears the same stretch again
             // 512 ticks later, [768, 1024).
             d.restsmode = 1;
             d.restsstart = 4.0f;
             d.restslength = 4.0f;
             d.restsrepeat = 8.0f;
         },
         {{0, 128, 100}, {128, 128, 100}, {512, 128, 100}, {640, 128, 100}}},
        {"remove before ends one tick before the position",
         {{256, 128}, {384, 128}, {512, 128}},
         [](PhraseDefinition& d) {
             // The position is 8 x 64 = 512 and the length 2 x 64 = 128. The note at 384 goes,
             // while the one starting exactly on the position stays.
             d.restsmode = 2;
             d.restsstart = 8.0f;
             d.restslength = 2.0f;
         },
         {{256, 128, 100}, {512, 128, 100}}},
        {"clear section with restart",
         {{256, 768}},
         [](PhraseDefinition& d) {
             // The section is [512, 768). The long note keeps 256 to 512, and its rest from 768 to
             // 1024 starts anew as a note of 256.
             d.restsmode = 3;
             d.restsstart = 8.0f;
             d.restslength = 4.0f;
             d.restsrestart = 1;
         },
         {{256, 256, 100}, {768, 256, 100}}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Shape(row.notes, 1024, row.set), row.expected) << row.what;
}

TEST(RhythmSettingsTest, AccentCodesAndHumanizing) {
    // An accent code becomes a plain velocity: 127 + 12, held to 127.
    Phrase phrase(nullptr);
    phrase.SetLength(1024);
    // The float velocity is deliberately out of step with the level, so the later check on 1.0
    // shows that it is rewritten along with it.
    PhraseNote strong(0, 64, 60, -1);
    strong.velocity = 0.5f;
    phrase.definition.AddNote(strong);
    phrase.definition.accent4 = 10.0f;
    PhraseDefinition::ApplyRhythmSettings(phrase, nullptr);
    EXPECT_EQ(phrase.definition.NoteAt(0).level, 127);
    EXPECT_EQ(phrase.definition.NoteAt(0).velocity, 1.0f);

    // Humanizing draws the same values on every processing of the same definition, into a target too.
    auto humanized = []() {
        Phrase source(nullptr);
        source.SetLength(4096);
        for (int32 i = 0; i < 16; ++i)
            source.definition.AddNote(PhraseNote(i * 256, 128, 60, 90));
        source.definition.humanizepositions = 100.0f;
        source.definition.humanizelengths = 50.0f;
        source.definition.humanizevelocities = 80.0f;
        PhraseDefinition target;
        target.Copy(source.definition);
        // With a target given, the result goes there and the source keeps its notes, as the check
        // on its second note confirms.
        PhraseDefinition::ApplyRhythmSettings(source, &target);
        EXPECT_EQ(source.definition.NoteAt(1).startbeat, 256);
        std::vector<Shaped> result;
        for (const PhraseNote& note : target.notes) {
            // Measures the distance to the nearest multiple of 256 on either side: a start of 260
            // gives 4, and one of 250 gives 250 - 256 = -6. At 100 percent a note may move by up
            // to 32 ticks.
            EXPECT_LE(std::abs(note.startbeat % 256 - (note.startbeat % 256 > 128 ? 256 : 0)), 32);
            result.emplace_back(note.startbeat, note.notelength, note.level);
        }
        return result;
    };
    const std::vector<Shaped> first = humanized();
    EXPECT_EQ(humanized(), first);
    int32 changedLevels = 0;
    for (const Shaped& note : first)
        changedLevels += std::get<2>(note) != 90 ? 1 : 0;
    // Some draws may leave a level at 90, so more than half of the 16 notes is asked for, not all.
    EXPECT_GT(changedLevels, 8);
}

TEST(RhythmSettingsTest, AccentVelocityFollowsTheExpressionController) {
    Phrase phrase(nullptr);
    phrase.start = 512;
    EXPECT_EQ(Phrase::AccentVelocity(phrase, 64), 64);
    // Without a track there is no controller to ask, and the codes have these fixed velocities. A
    // level that is not negative is returned as it is, as checked above.
    const std::vector<std::pair<int8, uint8>> fixed = {{-1, 127}, {-2, 101}, {-3, 76}, {-4, 100}};
    for (const auto& [level, velocity] : fixed)
        EXPECT_EQ(Phrase::AccentVelocity(phrase, level), velocity) << int32(level);

    FakePhraseTrack track;
    phrase.track = &track;
    GeneratorDescriptor expression;
    expression.name = "Expression";
    // The track keeps a pointer, so the parameter and value added to the descriptor below take
    // effect without adding it again.
    track.controllers.push_back(&expression);
    // A controller without parameters gives 100 for every accent.
    EXPECT_EQ(Phrase::AccentVelocity(phrase, -1), 100);
    ParameterDefinition strongAccent;
    strongAccent.key = "strong";
    strongAccent.label = "Strong Accent";
    expression.AddParameter(strongAccent, 100.0f);
    // The value is set at tick 512, where the phrase starts. 50 percent of 127 is 63.5, which
    // comes out as 63. Codes that find no parameter give 100, so -2 no longer gives the 101 it has
    // without a track.
    expression.SetValueAt(0, 512, 50.0f);
    EXPECT_EQ(Phrase::AccentVelocity(phrase, -1), 63);
    EXPECT_EQ(Phrase::AccentVelocity(phrase, -2), 100);
    EXPECT_EQ(Phrase::AccentVelocity(phrase, -9), 100);
}

TEST(RhythmSettingsTest, RandomSettingsStayBoundedAndRepeatable) {
    // Settings as a damaged file may hold them, over notes of every shape: the sanitizers watch the
    // arithmetic, and the same definition always gives the same rhythm.
    RandomState random;
    // A fixed seed makes a failing round come up again on the next run, and the round number is
    // printed with it.
    random.seed = 777;
    random.current = 777;
    auto draw = [&random](float low, float high) { return low + RandomUnit(&random) * (high - low); };
    // These include values no int32 can hold: 2147483647.0f itself rounds up to 2147483648 as a
    // float. The 0.75 pair lies below one whole unit.
    const float extremes[] = {0.0f, -1e30f, 1e30f, 2147483647.0f, -0.75f, 0.75f};
    for (int32 round = 0; round < 200; ++round) {
        PhraseDefinition settings;
        settings.length = int32(draw(-100.0f, 5000.0f));
        const int32 count = int32(draw(0.0f, 40.0f));
        for (int32 i = 0; i < count; ++i) {
            PhraseNote note(int32(draw(-300.0f, 5000.0f)), int32(draw(-50.0f, 2000.0f)), 60,
                            int32(draw(-4.0f, 127.0f)));
            // In each seventh round the first note is so long that start + length passes INT32_MAX
            // for a start above 10.
            if (i == 0 && round % 7 == 0)
                note.notelength = INT32_MAX - 10;
            settings.AddNote(note);
        }
        auto pick = [&](float low, float high) {
            // About 15 percent of the draws take an extreme. The remainder keeps the index inside
            // the six entries even if the random unit is exactly 1.
            return RandomUnit(&random) < 0.15f ? extremes[int32(RandomUnit(&random) * 6.0f) % 6]
                                               : draw(low, high);
        };
        settings.dottednotes = int32(draw(-1.0f, 10.0f));
        settings.notelengthmode = int32(draw(-1.0f, 6.0f));
        settings.allowoverlap = int32(draw(0.0f, 2.0f));
        settings.notelengthamount = pick(-4.0f, 8.0f);
        settings.restsmode = int32(draw(-1.0f, 5.0f));
        settings.restsrestart = int32(draw(0.0f, 2.0f));
        settings.restsstart = pick(-8.0f, 64.0f);
        settings.restslength = pick(-8.0f, 16.0f);
        settings.restsrepeat = pick(-4.0f, 32.0f);
        settings.rotatesnap = int32(draw(-10.0f, 600.0f));
        settings.rotate = pick(-150.0f, 150.0f);
        settings.accent4 = pick(-100.0f, 100.0f);
        settings.accent8 = pick(-100.0f, 100.0f);
        settings.accent16 = pick(-100.0f, 100.0f);
        settings.humanizepositions = pick(0.0f, 100.0f);
        settings.humanizelengths = pick(0.0f, 100.0f);
        settings.humanizevelocities = pick(0.0f, 100.0f);

        std::vector<Shaped> results[2];
        // Each pass starts from a new copy of the untouched settings, since processing changes the
        // phrase's own notes.
        for (std::vector<Shaped>& result : results) {
            Phrase phrase(nullptr);
            phrase.definition.Copy(settings);
            PhraseDefinition::ApplyRhythmSettings(phrase, nullptr);
            for (const PhraseNote& note : phrase.definition.notes) {
                // Levels are drawn from -4 upward, and no accent or humanizing may push one below
                // that.
                ASSERT_GE(note.level, -4) << round;
                result.emplace_back(note.startbeat, note.notelength, note.level);
            }
        }
        EXPECT_EQ(results[0], results[1]) << round;
    }
}

} // namespace
