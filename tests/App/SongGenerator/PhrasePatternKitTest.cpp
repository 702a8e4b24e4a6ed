// The phrase pattern kit: the writers' forms and fit rules, the random writer's exact fill, relabelling,
// the text form and the placing of a pattern on a track's lines.
#include "App/SongGenerator/PhrasePatternKit.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Text(const uint8* pattern) {
    CxString out;
    PatternToText(out, pattern);
    return out.Text();
}

PatternWriter WriterOf(int32 phrases, int32 variations, int32 index) {
    std::vector<PatternWriter> list;
    PatternWritersFor(list, 1, phrases, variations);
    return index < int32(list.size()) ? list[size_t(index)] : nullptr;
}

TEST(PhrasePatternKit, WritersFollowTheirFormsAndFitRules) {
    const int32 bar[3] = {1024, 1024, 1024};
    struct Case {
        int32 phrases, variations, index, total, overlap;
        const char* expected;
    };
    const Case cases[] = {
        // A A B A: whole cycles only.
        {2, 0, 0, 8 * 1024, 0, "A A B A A A B A"},
        {2, 0, 0, 6 * 1024, 0, ""},
        // A A1 A A2: without a full cycle the last unvaried phrase is the second variation.
        {1, 2, 0, 1024, 0, "A2"},
        {1, 2, 0, 2048, 0, "A2 A1"},
        {1, 2, 0, 3072, 0, "A A1 A2"},
        {1, 2, 0, 4096, 0, "A A1 A A2"},
        // A total shorter than one phrase still gives one.
        {1, 0, 0, 100, 0, "A"},
        // Overlapping phrases: starts 0, 768, 1536, 2304, 3072.
        {1, 0, 0, 4096, 256, "A A A A A"},
        {1, 1, 0, 3072, 0, "A A A1"},
        // A B ... B A.
        {2, 0, 4, 5 * 1024, 0, "A B B B A"},
        {2, 0, 4, 2 * 1024, 0, "A A"},
        {3, 0, 3, 5 * 1024, 0, ""},
        {3, 0, 3, 6 * 1024, 0, "A A B A A C"},
        {3, 0, 5, 5 * 1024, 0, "A A B A C"},
    };
    for (const Case& c : cases) {
        PatternWriter writer = WriterOf(c.phrases, c.variations, c.index);
        ASSERT_NE(writer, nullptr) << c.expected;
        uint8 pattern[kPatternBytes];
        writer(pattern, c.total, c.overlap, c.phrases, c.variations, bar);
        EXPECT_EQ(Text(pattern), c.expected) << c.phrases << "," << c.variations << " #" << c.index;
    }
    // The groups hold the table's writers; nothing outside it.
    std::vector<PatternWriter> list;
    const int32 sizes[3][4] = {{1, 3, 3, 1}, {5, 5, 6, 4}, {6, 3, 3, 3}};
    for (int32 p = 1; p <= 3; ++p)
        for (int32 v = 0; v <= 3; ++v) {
            PatternWritersFor(list, 1, p, v);
            EXPECT_EQ(int32(list.size()), sizes[p - 1][v]) << p << "," << v;
        }
    PatternWritersFor(list, 0, 2, 0);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(AllPatternWriters().size(), 43u);
}

TEST(PhrasePatternKit, PhrasesThatDoNotAdvanceEndAtTheBound) {
    const int32 lengths[3] = {256, 256, 256};
    uint8 pattern[kPatternBytes];
    // Length equal to the overlap: every phrase fits at the same place.
    EXPECT_EQ(WriterOf(1, 0, 0)(pattern, 4096, 256, 1, 0, lengths), kMaxPatternPairs);
    EXPECT_EQ(PatternFromText(pattern, "A B", 4096, 300, 2, 0, lengths), kMaxPatternPairs);
    // Nothing to read: an empty line, not a loop.
    EXPECT_EQ(PatternFromText(pattern, "  ", 4096, 0, 2, 0, lengths), 0);
    EXPECT_EQ(WriteRandomPattern(pattern, 4096, 256, 2, 0, lengths), 0);
}

TEST(PhrasePatternKit, TheRandomWriterFillsExactlyOrGivesUp) {
    const int32 lengths[3] = {768, 512, 1024};
    uint8 pattern[kPatternBytes];
    for (int32 round = 0; round < 20; ++round) {
        const int32 pairs = WriteRandomPattern(pattern, 4096, 0, 3, 0, lengths);
        ASSERT_GT(pairs, 0);
        int32 sum = 0;
        for (int32 i = 0; i < pairs; ++i) {
            EXPECT_EQ(pattern[2 * i + 1], kUnvaried);
            sum += lengths[pattern[2 * i] - 1];
        }
        EXPECT_EQ(sum, 4096);
    }
    // 4096 cannot be made of 768s: given up, not searched for ever.
    const int32 odd[1] = {768};
    EXPECT_EQ(WriteRandomPattern(pattern, 4096, 0, 1, 0, odd), 0);
}

TEST(PhrasePatternKit, RelabellingAndTheTextForm) {
    uint8 pattern[kPatternBytes];
    EXPECT_EQ(PatternFromText(pattern, "A B C", 3072, 0, 3, 0, std::vector<int32>{1024, 1024, 1024}.data()),
              3);
    RelabelPattern(pattern, 3, 5);
    EXPECT_EQ(Text(pattern), "C B A");
    RelabelPattern(pattern, 2, 1);
    EXPECT_EQ(Text(pattern), "C A B");
    // The text read cyclically; a variation the fill lacks ends the line.
    const int32 lengths[3] = {1024, 512, 1024};
    PatternFromText(pattern, "A B1", 4096, 0, 2, 1, lengths);
    EXPECT_EQ(Text(pattern), "A B1 A B1 A");
    PatternFromText(pattern, "A B2", 4096, 0, 2, 1, lengths);
    EXPECT_EQ(Text(pattern), "A A A A");
}

TEST(PhrasePatternKit, LabelUtilities) {
    uint32 labels[4];
    AssignLabels(labels, 4, 0.0f, 0.0f);
    EXPECT_EQ(std::vector<uint32>(labels, labels + 4), (std::vector<uint32>{1, 1, 1, 1}));
    AssignLabels(labels, 4, 1.0f, 0.0f);
    EXPECT_EQ(std::vector<uint32>(labels, labels + 4), (std::vector<uint32>{1, 2, 3, 4}));
    // Two labels twice: the orderings 1122 1212 1221 2112 2121 2211; choice 0.5 takes the fourth.
    AssignLabels(labels, 4, 0.25f, 0.5f);
    EXPECT_EQ(std::vector<uint32>(labels, labels + 4), (std::vector<uint32>{2, 1, 1, 2}));

    uint32 parts[4];
    EXPECT_EQ(SplitIntoPowersOfTwo(parts, 3, 12), 3);
    EXPECT_EQ(std::vector<uint32>(parts, parts + 3), (std::vector<uint32>{4, 4, 4}));
    EXPECT_EQ(SplitIntoPowersOfTwo(parts, 2, 7), 2);
    EXPECT_EQ(parts[0] + parts[1], 7u);
    EXPECT_EQ(SplitIntoPowersOfTwo(parts, 4, 2), 4);
    EXPECT_EQ(std::vector<uint32>(parts, parts + 4), (std::vector<uint32>{1, 1, 1, 1}));

    uint32 runs[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    int32 start = -1, length = -1;
    EXPECT_EQ(FindFreeRun(runs, 8, 1, 3, 10, &start, &length), 1);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(FindFreeRun(runs, 8, 6, 3, 10, &start, &length), 0);
    EXPECT_EQ(CountEqual(runs, 8, 0), 6);
    EXPECT_EQ(FindNthIndex(runs, 8, 0, 3), 5);
    EXPECT_EQ(FindNthIndex(runs, 8, 7, 0), -1);
    EXPECT_EQ(CountSetBits(0xF0F0u), 8);
}

TEST(PhrasePatternKit, APatternFillsEachRealLineOfTheTrack) {
    StandardHarmonyLibraries libraries;
    Song song;
    songtest::Build(song, {songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C", "F", "G", "C"}),
                                                     songtest::LineOf("Line 2", {"C", "F"})})});
    Track* track = song.CreateTrack(nullptr, 0);
    PhraseDefinition a, b;
    a.length = 1024;
    b.length = 1024;
    PhraseDefinition* definitions[2] = {&a, &b};
    const int32 lengths[2] = {1024, 1024};
    PatternFill fill;
    fill.phraseCount = 2;
    fill.definitions = definitions;
    fill.lengths = lengths;
    fill.link = true;
    FillTrackWithPatternText(song.GetRoot(), track, "A B", fill);
    std::vector<int32> starts;
    for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
        starts.push_back(track->TrackPhraseAt(i)->Start());
    EXPECT_EQ(starts, (std::vector<int32>{0, 1024, 2048, 3072, 4096, 5120}));
    // The second A of the first line follows the first.
    EXPECT_EQ(track->TrackPhraseAt(2)->source, track->TrackPhraseAt(0));

    // Aiming phrases without notes at a pitch: no transpose ever reaches it, and the walk still ends.
    fill.link = false;
    fill.pitchRule = 60;
    FillTrackWithPatternText(song.GetRoot(), track, "A B", fill);
    ASSERT_EQ(track->TrackPhraseCount(), 6);
    for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
        EXPECT_LE(std::abs(track->TrackPhraseAt(i)->Transpose()), 128) << i;
}

} // namespace
