#include "BaseClasses/Song/Song.h"

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "CORVEX/UtilityKit/CxColor.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "SongTestSupport.h"

#include <memory>
#include <vector>

namespace {

using namespace songtest;

class SongStructureTest : public SongTest {};

// The phrases whose generator ran, in order.
std::vector<const Phrase*> gGenerated;

void RecordGeneration(GeneratorDescriptor*, const ProcessTarget& target, const uint32*, const int64*) {
    gGenerated.push_back(target.phrase);
}

// A one-bar generated phrase whose generator records its runs.
Phrase* Generated(uint32 generatorFlags) {
    auto* phrase = new Phrase(nullptr);
    phrase->SetLength(1024);
    phrase->definition.flags |= PhraseDefinition::kGenerated;
    phrase->definition.generator = std::make_unique<GeneratorDescriptor>();
    phrase->definition.generator->flags = generatorFlags;
    phrase->definition.generator->process = RecordGeneration;
    return phrase;
}

// The phrase's rhythm generator follows the track (or phrase) with the id.
void Follow(Phrase& phrase, uint32 flag, int32 id) {
    auto rhythm = std::make_unique<GeneratorDescriptor>();
    rhythm->flags = flag;
    rhythm->AddParameter(ParameterDefinition(), 0.0f);
    rhythm->slots[0].Points()[0].tick = id;
    phrase.definition.rgenerator = std::move(rhythm);
}

// A song of four one-bar sections whose tracks are up to date, nothing regenerated since.
class SongInvalidationTest : public SongTest {
protected:
    void SetUp() override {
        SongTest::SetUp();
        Build(song, {Node("Part 1", {LineOf("Line 1", {"C", "F", "G", "C"})})});
    }
    Phrase* Place(Track* track, Phrase* phrase, int32 tick) {
        EXPECT_TRUE(track->AddPhrase(phrase, tick));
        return phrase;
    }
    void Settle() {
        for (int32 i = 0; i < song.CountTracks(); ++i)
            song.TrackAt(i)->Update();
        gGenerated.clear();
    }
    Song song;
};

TEST_F(SongInvalidationTest, ChordDependentPhrasesOverTheSectionRegenerate) {
    Track* first = song.CreateTrack(nullptr, 0);
    Track* second = song.CreateTrack(nullptr, 0);
    Phrase* dependent = Place(second, Generated(GeneratorDescriptor::kDependsOnChords), 1024);
    Phrase* elsewhere = Place(second, Generated(GeneratorDescriptor::kDependsOnChords), 3072);
    Place(first, Generated(0), 1024);
    (void)elsewhere;
    Settle();
    SongFragment* section = FirstLine(song)->ChildAt(1);
    EXPECT_TRUE(song.InvalidateChordDependentPhrases(section));
    EXPECT_EQ(gGenerated, (std::vector<const Phrase*>{dependent}));
    EXPECT_EQ(dependent->definition.flags & PhraseDefinition::kNeedsRegeneration, 0u);
    // No chord-dependent phrase over the first section.
    gGenerated.clear();
    EXPECT_FALSE(song.InvalidateChordDependentPhrases(FirstLine(song)->ChildAt(0)));
    EXPECT_TRUE(gGenerated.empty());
    EXPECT_FALSE(song.InvalidateChordDependentPhrases(nullptr));
}

TEST_F(SongInvalidationTest, RhythmsFollowingATrackOrAPhraseRegenerate) {
    Track* lead = song.CreateTrack(nullptr, 0);
    Track* backing = song.CreateTrack(nullptr, 0);
    Phrase* melody = Place(lead, Generated(0), 0);
    Phrase* later = Place(lead, Generated(0), 2048);
    Phrase* byTrack = Generated(0);
    Follow(*byTrack, GeneratorDescriptor::kFollowsTrack, lead->GetId());
    Place(backing, byTrack, 0);
    Phrase* byPhrase = Generated(0);
    Follow(*byPhrase, GeneratorDescriptor::kFollowsPhrase, later->id);
    Place(backing, byPhrase, 2048);
    Phrase* byOther = Generated(0);
    Follow(*byOther, GeneratorDescriptor::kFollowsTrack, backing->GetId());
    Place(lead, byOther, 3072);
    Settle();

    // Over the melody's span only the phrase following its track.
    EXPECT_TRUE(song.InvalidateFollowers(melody, nullptr));
    EXPECT_EQ(gGenerated, (std::vector<const Phrase*>{byTrack}));
    gGenerated.clear();
    EXPECT_TRUE(song.InvalidateFollowers(later, nullptr));
    EXPECT_EQ(gGenerated, (std::vector<const Phrase*>{byPhrase}));
    // A whole track: the phrases on the other tracks that follow it or one of its phrases.
    gGenerated.clear();
    EXPECT_TRUE(song.InvalidateFollowers(nullptr, lead));
    EXPECT_EQ(gGenerated.size(), 2u);
    gGenerated.clear();
    EXPECT_TRUE(song.InvalidateFollowers(nullptr, backing));
    EXPECT_EQ(gGenerated, (std::vector<const Phrase*>{byOther}));
    gGenerated.clear();
    EXPECT_FALSE(song.InvalidateFollowers(nullptr, nullptr));
    Phrase loose(nullptr);
    EXPECT_FALSE(song.InvalidateFollowers(&loose, lead));
    EXPECT_TRUE(gGenerated.empty());
}

TEST_F(SongStructureTest, EmptyRootIsFoundOnlyWithALength) {
    Song song;
    EXPECT_EQ(song.FragmentAt(0, -1), nullptr);
    EXPECT_EQ(song.FragmentAtClamped(0, -1), nullptr);
    song.GetRoot()->length = 1024;
    EXPECT_EQ(song.FragmentAt(0, -1), song.GetRoot());
}

TEST_F(SongStructureTest, LayoutNamesColoursPositionsAndPrunes) {
    Song song;
    SongFragment* root = song.GetRoot();
    for (int32 i = 0; i < 3; ++i)
        root->AddChild(Node("", {LineOf("", {"C"}), LineOf("", {"F"}), LineOf("", {"G"})}));
    SongFragment* empty = Node("Empty", {Node("Line 1", {Section(0, "")})});
    root->InsertChildAfter(empty, root->ChildAt(0));
    // Levels as a loaded tree has them, so the new section is attached as a section.
    root->PrepareTree(nullptr, &song, 0);
    root->ChildAt(3)->ChildAt(1)->AddChild(Section(512, "Am"));
    song.InvalidateAll();
    song.UpdateStructure();

    ASSERT_EQ(root->CountChildren(), 3);
    // The section, its line and their part each left the tree.
    EXPECT_EQ(song.CountDetachedFragments(), 3);
    EXPECT_STREQ(root->ChildAt(0)->GetName(), "Part 1");
    EXPECT_STREQ(root->ChildAt(1)->GetName(), "Part 2");
    EXPECT_STREQ(root->ChildAt(2)->GetName(), "Part 3");
    const SongFragment* line = root->ChildAt(2)->ChildAt(1);
    EXPECT_STREQ(line->GetName(), "Line 2");
    EXPECT_STREQ(line->ChildAt(1)->GetName(), "Line 2B");

    // Part hues 39 apart in layout order; the second line is the tint, the third the plain colour.
    for (int32 i = 0; i < 3; ++i) {
        uint8 red = 0;
        uint8 green = 0;
        uint8 blue = 0;
        HsvToRgb(uint8(39 * i), 255, 190, red, green, blue);
        const CxColor color = MakeColor(0xFF, red, green, blue);
        const SongFragment* part = root->ChildAt(i);
        EXPECT_EQ(part->color, color) << i;
        EXPECT_EQ(part->ChildAt(0)->color, color);
        EXPECT_EQ(part->ChildAt(1)->color, BlendColor(color, 0x50FFFFFF));
        EXPECT_EQ(part->ChildAt(2)->color, color);
    }

    EXPECT_EQ(root->ChildAt(1)->position, 3072);
    EXPECT_EQ(root->ChildAt(2)->length, 3584);
    EXPECT_EQ(root->length, 3072 + 3072 + 3584);
    EXPECT_EQ(line->ChildAt(1)->position, 3072 * 2 + 1024 + 1024);
    EXPECT_EQ(line->ChildAt(1)->level, 3);
    EXPECT_EQ(line->ChildAt(1)->song, &song);
}

TEST_F(SongStructureTest, ReferencesAreResolvedBeforeEmptyOnesArePruned) {
    Song song;
    SongFragment* root = song.GetRoot();
    root->AddChild(Node("Part 1", {LineOf("Line 1", {"C", "F"})}));
    // As read from a file: a reference has neither children nor length.
    root->AddChild(Node("./Part 1", {}));
    root->AddChild(Node("./Nothing", {}));
    SongFragment* remembered = song.FragmentAt(0, -1);
    EXPECT_NE(remembered, nullptr);
    song.InvalidateStructure();
    song.UpdateStructure();
    EXPECT_EQ(song.lastFragment.load(), nullptr);
    ASSERT_EQ(root->CountChildren(), 2);
    EXPECT_STREQ(root->ChildAt(1)->GetName(), "./Part 1");
    EXPECT_EQ(root->ChildAt(1)->length, 2048);
    EXPECT_EQ(root->length, 4096);
    // Made again on every structure update, still one set of copies.
    song.InvalidateAll();
    song.UpdateStructure();
    EXPECT_EQ(root->ChildAt(1)->CountChildren(), 1);
    EXPECT_EQ(root->ChildAt(1)->ChildAt(0)->CountChildren(), 2);
    EXPECT_EQ(song.FragmentAt(3072, -1)->chord.base, 5);
}

TEST_F(SongStructureTest, LookupsByLevelAndClamping) {
    Song song;
    SongFragment* root = song.GetRoot();
    root->AddChild(Node("Part 1", {LineOf("Line 1", {"C", "F"}), LineOf("Line 2", {"G", "C"})}));
    song.InvalidateAll();
    const SongFragment* line2 = root->ChildAt(0)->ChildAt(1);
    EXPECT_EQ(song.FragmentAt(2100, 2), line2);
    EXPECT_EQ(song.FragmentAt(2100, 5), line2->ChildAt(0));
    EXPECT_EQ(song.lastFragment.load(), line2->ChildAt(0));
    EXPECT_EQ(song.FragmentAt(4096, -1), nullptr);
    EXPECT_EQ(song.FragmentAtClamped(99999, -1), line2->ChildAt(1));
    EXPECT_EQ(song.FragmentAtClamped(-100, -1), root->ChildAt(0)->ChildAt(0)->ChildAt(0));
    EXPECT_EQ(song.FragmentAtNoUpdate(1500, 1), root->ChildAt(0));

    CxList instances;
    song.CollectFragmentInstances(root->ChildAt(0)->ChildAt(1), instances);
    EXPECT_EQ(instances.CountItems(), 1);
    SongFragment stranger;
    song.CollectFragmentInstances(&stranger, instances);
    EXPECT_EQ(instances.CountItems(), 1);
}

// A long line's sections are found by halving once the song has laid them out, with the answers of the walk
// over every child; a line changed since its layout is walked.
TEST_F(SongStructureTest, ALookupInALongLineHalvesItsSectionsAndAnswersAsTheWalkDoes) {
    constexpr int32 kSections = 4096;
    constexpr int32 kEach = 256;
    Song song;
    SongFragment* line = Node("Line 1", {});
    for (int32 i = 0; i < kSections; ++i)
        line->AddChild(Section(kEach, i % 2 == 0 ? "C" : "G"));
    Build(song, {Node("Part 1", {LineOf("Intro", {"Am"}), line})});
    SongFragment* root = song.GetRoot();
    const int32 end = kEach * kSections + 1024;
    const int32 ticks[] = {
        -1, 0, 1023, 1024, 1024 + kEach - 1, 1024 + kEach, 1024 + kEach * 2047 + 17, end - 1, end, INT32_MAX};
    for (const int32 tick : ticks) {
        for (const int32 level : {-1, 0, 1, 2, 3, 7}) {
            SCOPED_TRACE(testing::Message() << "tick " << tick << ", level " << level);
            song.fragmentLookupSteps = 0;
            EXPECT_EQ(song.FragmentAt(tick, level), root->FindAt(tick, level));
            // The part's two lines, then about log2(4096) = 12 halvings of the long one; a tick outside the
            // song, or the root's own level, looks at no child.
            const bool looksBelowTheRoot = tick >= 0 && tick < end && level != 0;
            EXPECT_EQ(song.fragmentLookupSteps.load() > 0, looksBelowTheRoot);
            EXPECT_LE(song.fragmentLookupSteps.load(), 16);
        }
    }

    // A section added without a new layout: the line is walked, as FindAt walks it.
    SongFragment* extra = Section(kEach, "F");
    line->AddChild(extra);
    extra->position = 1024 + kEach * 100;
    for (const int32 tick : {1024 + kEach * 100, 1024 + kEach * 101}) {
        int64 steps = 0;
        EXPECT_EQ(root->FindAtLaidOut(tick, -1, &steps), root->FindAt(tick, -1));
        EXPECT_GT(steps, kSections);
    }
}

TEST_F(SongStructureTest, InvalidateAllRebuildsEverythingAndMarksTracks) {
    Song song;
    SongFragment* root = song.GetRoot();
    root->AddChild(Node("Part 1", {LineOf("Line 1", {"C"})}));
    Track* track = song.CreateTrack(nullptr, 0);
    song.UpdateStructure();
    EXPECT_EQ(song.CountTempoSegments(), 1);
    root->ChildAt(0)->ChildAt(0)->AddChild(Section(1024, "F"));
    song.renderFrom[1] = 7;
    song.InvalidateAll();
    EXPECT_EQ(song.lastFragment.load(), nullptr);
    EXPECT_EQ(song.renderFrom[1], 0);
    EXPECT_EQ(track->dirty, 1);
    EXPECT_EQ(track->regenerate, 1);
    EXPECT_EQ(track->dirtyTo, Track::kWholeSong);
    EXPECT_EQ(song.tempoMapDirty, 0);
    song.FragmentAt(0, -1);
    EXPECT_EQ(root->length, 2048);
    EXPECT_EQ(song.TempoSegmentAt(0).length, 2048);
}

TEST_F(SongStructureTest, ChangeMarks) {
    Song song;
    SongFragment* root = song.GetRoot();
    root->AddChild(Node("Part 1", {LineOf("Line 1", {"C", "F"}), LineOf("Line 2", {"G", "C"})}));
    root->AddChild(Node("Part 2", {LineOf("Line 1", {"Am", "F"})}));
    root->tempo = 120.0f;
    root->ChildAt(1)->tempo = 90.0f;
    song.InvalidateAll();
    song.UpdateStructure();
    song.RefreshChangeMarks();
    CxList sections;
    root->CollectByLevel(sections, 3, 3, false);
    ASSERT_EQ(sections.CountItems(), 6);
    auto at = [&sections](int32 i) { return static_cast<SongFragment*>(sections.ItemAt(i)); };
    EXPECT_EQ(at(0)->tempoSource, root);
    EXPECT_EQ(at(0)->tempoChanged, 1);
    EXPECT_EQ(at(1)->tempoSource, nullptr);
    // First section of a line: the unchanged source is shown, not marked as a change.
    EXPECT_EQ(at(2)->tempoSource, root);
    EXPECT_EQ(at(2)->tempoChanged, 0);
    EXPECT_EQ(at(4)->tempoSource, root->ChildAt(1));
    EXPECT_EQ(at(4)->tempoChanged, 1);
    EXPECT_EQ(at(5)->tempoChanged, 0);
}

} // namespace
