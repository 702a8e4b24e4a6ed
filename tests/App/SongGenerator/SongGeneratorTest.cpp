// The song generator's fills, insertions and restructuring on compositions built in memory, with the
// shipped libraries for the chord phrase and the two variations.
#include "App/SongGenerator/SongGenerator.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/LibraryVariation.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "support/ChordSections.h"
#include "support/ShippedLibraries.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using songtest::LineOf;
using songtest::Node;

class SongGeneratorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new TempFolder();
        ASSERT_TRUE(LoadShippedLibraries(*folder / "VellatoneV3"));
    }
    static void TearDownTestSuite() {
        FreeLibraries();
        delete folder;
    }

    // The track's variations after the "Expression" every track starts with.
    static std::vector<std::string> VariationNames(const Track* track) {
        std::vector<std::string> names;
        for (int32 i = 0; i < track->VariationCount(); ++i)
            if (std::string(track->VariationAt(i)->GetName()) != "Expression")
                names.emplace_back(track->VariationAt(i)->GetName());
        return names;
    }
    static GeneratorDescriptor* Named(const Track* track, const char* name) {
        for (int32 i = 0; i < track->VariationCount(); ++i)
            if (std::string(track->VariationAt(i)->GetName()) == name)
                return track->VariationAt(i);
        return nullptr;
    }

    static TempFolder* folder;
    Song song;
};

TempFolder* SongGeneratorTest::folder = nullptr;

TEST_F(SongGeneratorTest, JoinedFillsMakeBeatsWithTheMagnetOrOnePhrasePerChordAndAddTheVariationsOnce) {
    // 0 .. 4096: four chords of a bar.
    songtest::Build(song, {Node("Part 1", {LineOf("Line 1", {"C", "F", "G", "C"})})});
    Track* track = song.CreateTrack(nullptr, 0);
    FillTrackWithJoinedChords(&song, track, true);
    ASSERT_EQ(track->TrackPhraseCount(), 16);
    for (int32 i = 0; i < 16; ++i) {
        Phrase* phrase = track->TrackPhraseAt(i);
        EXPECT_EQ(phrase->Start(), i * 256);
        EXPECT_EQ(phrase->Length(), 256);
        EXPECT_EQ(phrase->magnet, Phrase::kMagnetMinimizeDistance);
    }
    FillTrackWithJoinedChords(&song, track, false);
    FillTrackWithJoinedChords(&song, track, false);
    ASSERT_EQ(track->TrackPhraseCount(), 4);
    for (int32 i = 0; i < 4; ++i) {
        EXPECT_EQ(track->TrackPhraseAt(i)->Start(), i * 1024);
        EXPECT_EQ(track->TrackPhraseAt(i)->ResizeMode(), Phrase::kResizeDisable);
    }
    EXPECT_EQ(VariationNames(track), (std::vector<std::string>{"Join Notes", "Transpose"}));
    // No joining across line or chord boundaries, no transposition.
    EXPECT_FLOAT_EQ(Named(track, "Join Notes")->GetValueAt(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(Named(track, "Join Notes")->GetValueAt(1, 0), 1.0f);
    EXPECT_FLOAT_EQ(Named(track, "Transpose")->GetValueAt(0, 0), 0.0f);
}

TEST_F(SongGeneratorTest, ATrackWithTransposeGetsOnlyJoinNotesAfterIt) {
    songtest::Build(song, {Node("Part 1", {LineOf("Line 1", {"C"})})});
    Track* track = song.CreateTrack(nullptr, 0);
    std::unique_ptr<GeneratorDescriptor> transpose = LibraryVariation("Transpose", {3.0f});
    ASSERT_NE(transpose, nullptr);
    track->InsertVariation(transpose.release(), -1);
    FillTrackWithJoinedChords(&song, track, false);
    EXPECT_EQ(VariationNames(track), (std::vector<std::string>{"Transpose", "Join Notes"}));
    EXPECT_FLOAT_EQ(Named(track, "Transpose")->GetValueAt(0, 0), 3.0f);
}

TEST_F(SongGeneratorTest, TheChordFillSustainsOnePhrasePerChordAndLinksTheLaterOnes) {
    songtest::Build(song, {Node("Part 1", {LineOf("Line 1", {"C", "Am"}, 512), LineOf("Line 2", {"F"})})});
    Track* track = song.CreateTrack(nullptr, 0);
    FillTrackWithMasterChords(&song, track, true);
    std::vector<std::pair<int32, int32>> placed;
    for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
        placed.emplace_back(track->TrackPhraseAt(i)->Start(), track->TrackPhraseAt(i)->ResizeMode());
    EXPECT_EQ(placed, (std::vector<std::pair<int32, int32>>{{0, 3}, {512, 3}, {1024, 3}}));
    EXPECT_EQ(track->TrackPhraseAt(0)->resizedlength, 512);
    // With link, the phrases after the first follow it; without, each is its own.
    EXPECT_EQ(track->TrackPhraseAt(1)->source, track->TrackPhraseAt(0));
    FillTrackWithMasterChords(&song, track, false);
    ASSERT_EQ(track->TrackPhraseCount(), 3);
    EXPECT_EQ(track->TrackPhraseAt(1)->source, nullptr);
}

TEST_F(SongGeneratorTest, InsertionsNameTheirCopiesAndARepetitionOfARepetitionKeepsItsSource) {
    songtest::Build(song, {Node("Part 1", {LineOf("Line 1", {"C"}), LineOf("Line 2", {"F"})})});
    SongFragment* part = song.GetRoot()->ChildAt(0);
    SongFragment* second = part->ChildAt(1);
    SongFragment* after = InsertFragmentAfter(second);
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(after->GetName(), "Line 3");
    EXPECT_EQ(part->IndexOfChild(after), 2);
    SongFragment* before = InsertFragmentBefore(after);
    EXPECT_STREQ(before->GetName(), "Line 4");
    EXPECT_EQ(part->IndexOfChild(before), 2);

    SongFragment* repeat = InsertFragmentReferenceAfter(part->ChildAt(0));
    EXPECT_STREQ(repeat->GetName(), "./Line 1");
    SongFragment* again = InsertFragmentReferenceAfter(repeat);
    EXPECT_STREQ(again->GetName(), "./Line 1");
    // A chord section gets an empty bar of its line's beats.
    SongFragment* bar = InsertFragmentAfter(part->ChildAt(0)->ChildAt(0));
    EXPECT_EQ(bar->length, 4 * 256);
    EXPECT_EQ(InsertFragmentAfter(song.GetRoot()), nullptr);

    // Line 1 to Line 4; the two repetitions are not counted.
    EXPECT_EQ(CountRealChildren(part), 4);
    EXPECT_TRUE(CanRemoveFragment(repeat));
    EXPECT_FALSE(CanRemoveFragment(song.GetRoot()));
    MakeFragmentIndependent(again);
    EXPECT_EQ(CountRealChildren(part), 5);
}

TEST_F(SongGeneratorTest, TheLastRealLineOfTheCompositionCannotBeRemoved) {
    songtest::Build(song, {Node("Part 1", {LineOf("Line 1", {"C", "F"})})});
    SongFragment* line = songtest::FirstLine(song);
    EXPECT_FALSE(CanRemoveFragment(line));
    EXPECT_TRUE(CanRemoveFragment(line->ChildAt(0)));
    ClearFragmentLengths(line);
    EXPECT_EQ(line->length, 0);
    EXPECT_EQ(line->ChildAt(1)->length, 0);
}

TEST_F(SongGeneratorTest, RestructuringKeepsTheChordsAtTheirTicksAndRefusesNonPositiveArguments) {
    // 40 beats of 4/4: chords of 3, 7 and 30 beats over two old lines.
    songtest::Build(
        song, {Node("Part 1", {Node("Line 1", {songtest::Section(768, "C"), songtest::Section(1792, "F")}),
                               Node("Line 2", {songtest::Section(7680, "G")})})});
    song.GetRoot()->beatsPerBar = 4;
    const int32 length = song.GetRoot()->length;
    ASSERT_EQ(length, 40 * 256);
    for (const auto& [bars, lines] : std::vector<std::pair<int32, int32>>{{0, 2}, {4, 0}, {-1, 2}})
        EXPECT_FALSE(RestructureComposition(&song, bars, lines)) << bars << " " << lines;
    EXPECT_EQ(song.GetRoot()->length, length);

    // The chord in force at ticks on both sides of the old and new boundaries.
    const std::vector<int32> ticks = {0, 700, 768, 2559, 2560, 4096, 8192, 10239};
    auto chordsAt = [&] {
        std::vector<std::string> names;
        for (int32 tick : ticks) {
            const SongFragment* section = song.FragmentAt(tick, SongFragment::kSectionLevel);
            if (section == nullptr) {
                names.emplace_back("(none)");
                continue;
            }
            Chord chord = section->chord;
            names.emplace_back(chord.DisplayName(true, 0, nullptr));
        }
        return names;
    };
    const std::vector<std::string> before = chordsAt();
    ASSERT_EQ(before[0], before[1]);
    ASSERT_NE(before[1], before[2]);

    ASSERT_TRUE(RestructureComposition(&song, 4, 2));
    SongFragment* root = song.GetRoot();
    ASSERT_EQ(root->CountChildren(), 2);
    EXPECT_STREQ(root->ChildAt(0)->GetName(), "Part 1");
    EXPECT_STREQ(root->ChildAt(1)->GetName(), "Part 2");
    EXPECT_EQ(root->ChildAt(0)->CountChildren(), 2);
    EXPECT_EQ(root->ChildAt(1)->CountChildren(), 1);
    EXPECT_EQ(root->ChildAt(0)->ChildAt(0)->length, 16 * 256);
    EXPECT_STREQ(root->ChildAt(0)->ChildAt(1)->GetName(), "Line 2");
    EXPECT_EQ(chordsAt(), before);
}

TEST_F(SongGeneratorTest, RestructuringUsesTheBeatsPerBarInForceWhenTheRootHasNone) {
    songtest::Build(song, {Node("Part 1", {LineOf("Line 1", {"C", "F", "G"}, 768)})});
    // A root following the host or inheriting the default would have divided by its raw 0 or -2.
    song.GetRoot()->beatsPerBar = SongFragment::kFollowHost;
    song.UpdateStructure();
    const int32 inForce = song.GetRoot()->GetBeatsPerBar();
    if (inForce <= 0) {
        EXPECT_FALSE(RestructureComposition(&song, 1, 1));
        return;
    }
    ASSERT_TRUE(RestructureComposition(&song, 1, 1));
    EXPECT_EQ(songtest::FirstLine(song)->length, inForce * 256);
}

} // namespace
