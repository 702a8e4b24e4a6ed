/*
 * Checks how a track keeps its phrase list: the order, the links between phrases, and what is
 * refused, removed or changed on the way in. Place puts phrases into the list directly, in
 * whatever state a test needs, and ValidatePhrases then sorts it, repairs links and drops what may
 * not stay; AddPhrase takes the regular way, with its checks made at once. Other tests remove,
 * split, anchor and expand phrases and look at the list afterwards. A link is a source pointer,
 * and sourcedetached tells a repetition copy (true) from a ghost (false).
 */
#include "BaseClasses/Core/StepCounter.h"
#include "BaseClasses/Tracks/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

#include <memory>

namespace {

using namespace tracktest;

class TrackPhraseListTest : public TrackSongTest {
protected:
    void SetUp() override {
        TrackSongTest::SetUp();
        // Four bars of 1024 ticks, so the song ends at 4096. The limits tested below depend on
        // that.
        BuildSong({"C", "F", "G", "C"});
        track = AddTrack();
    }

    // A phrase placed directly in the list, as a file read leaves it.
    Phrase* Place(int32 start, int32 length, uint32 flags = 0) {
        auto* phrase = new Phrase(nullptr);
        phrase->SetLength(length);
        phrase->start = start;
        phrase->definition.flags |= flags;
        phrase->track = track;
        track->phrases.AddItem(phrase);
        // AddItem appends without ordering, so the list is marked for the sort that the next
        // ValidatePhrases makes.
        track->needsSort = 1;
        return phrase;
    }

    Track* track = nullptr;
};

// Marks a phrase as a morpher, which needs another phrase before it as its source. The removal
// reports call it by the name quoted in the tests below.
constexpr uint32 kMorpher = 0x8000;

TEST_F(TrackPhraseListTest, AddingPlacesLinksAndNumbers) {
    // A start beyond the song's end is refused and the phrase stays with the caller, so a
    // unique_ptr holds it. After a successful call the track has it.
    std::unique_ptr<Phrase> beyond(ChordPhrase(1));
    EXPECT_FALSE(track->AddPhrase(beyond.get(), 5000));
    EXPECT_EQ(track->TrackPhraseCount(), 0);

    Phrase* early = ChordPhrase(1);
    ASSERT_TRUE(track->AddPhrase(early, -256));
    // A start before the song is allowed and is not moved to 0.
    EXPECT_EQ(early->start, -256);
    Phrase* later = ChordPhrase(1);
    later->source = early;
    later->sourcedetached = false;
    ASSERT_TRUE(track->AddPhrase(later, 2048));
    // Ids are given out in the order of adding, and equal starts are later ordered by them.
    EXPECT_EQ(later->id, early->id + 1);
    // A ghost stays one; anything else comes out independent with the repetition flag set.
    EXPECT_EQ(later->source, early);
    EXPECT_EQ(early->source, nullptr);
    EXPECT_TRUE(early->sourcedetached);
    EXPECT_EQ(early->track, track);
    EXPECT_EQ(track->TrackPhraseAt(0), early);
    EXPECT_TRUE(track->IsDirty());
}

TEST_F(TrackPhraseListTest, EmptyPhraseTakesABar) {
    song.GetRoot()->beatsPerBar = 3;
    auto* phrase = new Phrase(nullptr);
    ASSERT_TRUE(track->AddPhrase(phrase, 0));
    // A phrase without a length gets one bar of the song's own metre, here 3 * 256 = 768 ticks.
    EXPECT_EQ(phrase->Length(), 768);
}

TEST_F(TrackPhraseListTest, EmptyMorpherFillsTheGap) {
    Place(0, 1024);
    Place(2048, 1024);
    // The phrases were placed directly, so the list is put in order before AddPhrase looks for the
    // gap around the tick.
    track->ValidatePhrases();
    auto* morpher = new Phrase(nullptr);
    morpher->definition.flags |= kMorpher;
    ASSERT_TRUE(track->AddPhrase(morpher, 1500));
    // The free space around 1500 runs from 1024 to 2048. The morpher takes all of it, so its start
    // moves back from the tick asked for.
    EXPECT_EQ(morpher->start, 1024);
    EXPECT_EQ(morpher->Length(), 1024);

    std::unique_ptr<Phrase> inside(new Phrase(nullptr));
    inside->definition.flags |= kMorpher;
    // Tick 500 lies inside the first phrase, so there is no gap to fill and the caller keeps the
    // phrase.
    EXPECT_FALSE(track->AddPhrase(inside.get(), 500));
}

TEST_F(TrackPhraseListTest, OrderPutsGhostsAfterIndependentPhrases) {
    Phrase* source = Place(0, 512);
    Phrase* ghost = Place(1024, 512);
    // The source lies earlier than the ghost. Were it later, validation would exchange their roles
    // and the order would not be what is tested.
    ghost->source = source;
    Phrase* plain = Place(1024, 512);
    track->ValidatePhrases();
    EXPECT_EQ(track->TrackPhraseAt(1), plain);
    EXPECT_EQ(track->TrackPhraseAt(2), ghost);
    EXPECT_TRUE(Track::ComesBefore(plain, ghost));
    EXPECT_FALSE(Track::ComesBefore(ghost, plain));
}

TEST_F(TrackPhraseListTest, EqualStartsAreOrderedByIdsNotByPlace) {
    // Ids against the order of placing: the list follows the ids, which a file read restores.
    Phrase* sourceB = Place(0, 256);
    sourceB->id = 8;
    Phrase* sourceA = Place(256, 256);
    sourceA->id = 7;
    Phrase* plainLate = Place(1024, 512);
    plainLate->id = 6;
    Phrase* plainEarly = Place(1024, 512);
    plainEarly->id = 5;
    Phrase* ghostOfB = Place(1024, 512);
    ghostOfB->id = 1;
    ghostOfB->source = sourceB;
    Phrase* ghostOfA = Place(1024, 512);
    ghostOfA->id = 2;
    ghostOfA->source = sourceA;
    track->ValidatePhrases();
    // Starts decide first, then independent phrases go before ghosts. The independent ones follow
    // their own ids, 5 before 6. The ghosts follow the ids of their sources, 7 before 8, although
    // their own ids, 2 and 1, would put them the other way round.
    const Phrase* expected[] = {sourceB, sourceA, plainEarly, plainLate, ghostOfA, ghostOfB};
    ASSERT_EQ(track->TrackPhraseCount(), 6);
    for (int32 i = 0; i < 6; ++i)
        EXPECT_EQ(track->TrackPhraseAt(i), expected[i]) << i;
    // A phrase never comes before itself, as a sort requires of its comparison.
    EXPECT_FALSE(Track::ComesBefore(plainEarly, plainEarly));
}

TEST_F(TrackPhraseListTest, GhostBeforeItsSourceTakesOverTheNotes) {
    Phrase* source = Place(2048, 1024);
    source->definition.AddNote(PhraseNote(0, 100, 60, 100));
    Phrase* ghost = Place(0, 1024);
    ghost->source = source;
    track->dirty = 0;
    track->ValidatePhrases();
    // A source has to lie before its ghosts. The earlier phrase therefore takes the notes and
    // becomes the source, and the later one becomes its ghost.
    EXPECT_EQ(ghost->source, nullptr);
    EXPECT_EQ(ghost->definition.CountNotes(), 1);
    EXPECT_EQ(source->source, ghost);
    EXPECT_FALSE(source->sourcedetached);
    // The exchange changes which phrase counts as a ghost, and so its place among equal starts;
    // the list is left marked for another sort.
    EXPECT_EQ(track->needsSort, 1);
    EXPECT_TRUE(track->IsDirty());
}

// A list already in order, as a file gives it, is looked along once, not sorted again; one out of order
// is still sorted.
TEST_F(TrackPhraseListTest, SortingAListInOrderLooksAtEachPhraseOnce) {
    constexpr int32 kPhrases = 4096;
    for (int32 i = 0; i < kPhrases; ++i)
        Place(i * 4, 4);
    // Reset after the placing, so the steps counted are those of the validation.
    StepCounter::Reset();
    track->ValidatePhrases();
    // Two steps a phrase allow 8192, while a sort making n log n comparisons would take about 4096
    // * 12 = 49152.
    EXPECT_LT(StepCounter::Count(), 2 * kPhrases);
    EXPECT_EQ(track->needsSort, 0);

    Phrase* early = Place(1, 1);
    track->ValidatePhrases();
    // Tick 1 lies between the first two phrases, at 0 and 4, so the phrase appended last moves to
    // index 1.
    EXPECT_EQ(track->phrases.ItemAt(1), early);
    for (int32 i = 1; i < track->phrases.CountItems(); ++i)
        EXPECT_LE(track->phrases.ItemAt(i - 1)->start, track->phrases.ItemAt(i)->start);
}

// Placing the roots of many linked copies looks at the list once, not once per copy.
TEST_F(TrackPhraseListTest, CheckingManyLinkedCopiesLooksAtEachPhraseOnce) {
    // The last copy starts at 999 * 4 + 2 = 3998, so every pair lies within the song and none is
    // removed for its position.
    constexpr int32 kPairs = 1000;
    std::vector<Phrase*> copies;
    for (int32 i = 0; i < kPairs; ++i) {
        Phrase* source = Place(i * 4, 2);
        Phrase* copy = Place(i * 4 + 2, 2);
        copy->source = source;
        copies.push_back(copy);
    }
    // One copy placed before its source: the check still finds that the source comes later.
    Phrase* late = Place(4000, 2);
    Phrase* early = Place(1, 1);
    early->source = late;
    // The counter is not reset by the test, so the difference is taken.
    const int64 before = track->validateRootSteps;
    track->ValidatePhrases();
    // There are 2002 phrases and the bound is one step for each. A search through the list for
    // every copy's source would take on the order of a million.
    EXPECT_LE(track->validateRootSteps - before, 2 * kPairs + 2);
    EXPECT_EQ(early->source, nullptr);
    EXPECT_EQ(late->source, early);
    for (const Phrase* copy : copies)
        EXPECT_NE(copy->source, nullptr);
}

TEST_F(TrackPhraseListTest, InvalidMorphersAreRemovedAndReported) {
    // Nothing lies before it, so it has no source phrase.
    Place(0, 512, kMorpher);
    Place(512, 512);
    Phrase* valid = Place(1024, 512, kMorpher);
    // It starts at 1536, exactly where the valid morpher ends, and a morpher may not follow
    // another.
    Place(1536, 512, kMorpher);
    Phrase* target = Place(2048, 512);
    // Past the end of the song: removed without a reason.
    Place(4097, 512);
    // The end tick itself is still allowed as a start; 4097 is the first one that is not.
    Phrase* atEnd = Place(4096, 512);
    track->ValidatePhrases();
    // Three of the seven phrases go, but the report counts two, as the one past the end is left
    // out of it.
    EXPECT_EQ(track->TrackPhraseCount(), 4);
    EXPECT_TRUE(track->ContainsPhrase(valid));
    EXPECT_TRUE(track->ContainsPhrase(atEnd));
    EXPECT_EQ(track->LastRemovalReport(), "2 phrases were removed for the following reason(s):\n"
                                          "- no source phrase found for Rodave Variruv\n"
                                          "- two Rodave Variruvs one after the other is not allowed\n");
    (void)target;

    // One removal, one reason.
    Place(3000, 100, kMorpher);
    // The nearest phrase before 3000 ends at 2560, so nothing reaches up to the morpher. The
    // report is written anew by each validation, and its wording changes for a single phrase.
    track->ValidatePhrases();
    EXPECT_EQ(track->LastRemovalReport(), "1 phrase was removed for the following reason(s):\n"
                                          "- no source phrase found for Rodave Variruv\n");
}

// Removing a morpher takes its repetition copies with it, also those lying before it in the list: the
// walk goes on at the first phrase it has not looked at, so the morpher behind is examined too.
TEST_F(TrackPhraseListTest, AMorpherRemovedWithCopiesBeforeItLeavesTheNextExamined) {
    Phrase* first = Place(1024, 512, kMorpher);
    Phrase* copy = Place(0, 256, kMorpher);
    copy->source = first;
    copy->sourcedetached = true;
    Phrase* plain = Place(256, 256);
    Place(2048, 512, kMorpher);
    track->ValidatePhrases();
    // Three of the four phrases are gone while the report counts two: a copy taken along with its
    // morpher is not counted.
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    EXPECT_EQ(track->TrackPhraseAt(0), plain);
    EXPECT_EQ(track->LastRemovalReport(), "2 phrases were removed for the following reason(s):\n"
                                          "- no source phrase found for Rodave Variruv\n");
}

TEST_F(TrackPhraseListTest, RemovingHandsNotesToTheFirstGhost) {
    Phrase* source = Place(0, 512);
    source->definition.AddNote(PhraseNote(0, 100, 62, 100));
    Phrase* copy = Place(1024, 512);
    copy->source = source;
    copy->sourcedetached = true;
    Phrase* first = Place(2048, 512);
    first->source = source;
    Phrase* second = Place(3072, 512);
    second->source = source;
    // A phrase of another track linked to it is unlinked.
    Track* other = AddTrack();
    auto* elsewhere = new Phrase(nullptr);
    elsewhere->source = source;
    other->phrases.AddItem(elsewhere);
    track->ValidatePhrases();

    // With the second argument false the phrase is taken off the list and handed back, and the
    // caller owns it from then on.
    Phrase* removed = track->RemovePhrase(source, false, true);
    ASSERT_EQ(removed, source);
    std::unique_ptr<Phrase> owned(removed);
    EXPECT_FALSE(track->ContainsPhrase(source));
    // The repetition copy left together with its source; the two ghosts remain.
    EXPECT_EQ(track->TrackPhraseCount(), 2);
    EXPECT_EQ(first->source, nullptr);
    EXPECT_EQ(first->definition.CountNotes(), 1);
    // The first ghost inherits the notes and becomes the source of the second, so no link still
    // points to the removed phrase.
    EXPECT_EQ(second->source, first);
    // The link from the other track is cut and not moved to the new source. Left alone, it would
    // dangle once the removed phrase is deleted.
    EXPECT_EQ(elsewhere->source, nullptr);
    // The phrase is no longer on the track, so null comes back and nothing is deleted, even with
    // delete set; the unique_ptr still owns it.
    EXPECT_EQ(track->RemovePhrase(source, true, true), nullptr);

    // A repetition copy goes alone; with delete set nothing comes back.
    Phrase* copy2 = Place(1024, 512);
    copy2->source = first;
    copy2->sourcedetached = true;
    EXPECT_EQ(track->RemovePhrase(copy2, true, true), nullptr);
    EXPECT_TRUE(track->ContainsPhrase(first));
    EXPECT_TRUE(track->ContainsPhrase(second));
}

TEST_F(TrackPhraseListTest, PhrasesFollowTheirLines) {
    song.GetRoot()->AddChild(songtest::Node("Part 2", {songtest::LineOf("Line 1", {"Am"})}));
    song.InvalidateAll();
    song.UpdateStructure();
    Phrase* first = Place(256, 512);
    Phrase* second = Place(4096 + 512, 256);
    track->ValidatePhrases();
    // The phrases remember their line and their offset in it, so this has to run before the
    // structure changes, and the relocation after the new layout.
    track->AnchorPhrasesToLines();
    // The first part's line loses its first section: everything after it moves back a bar, and the
    // second part's line becomes shorter than the phrase's offset.
    SongFragment* line = song.GetRoot()->ChildAt(0)->ChildAt(0);
    // Fetched before the removal, because index 0 names the next section afterwards.
    SongFragment* gone = line->ChildAt(0);
    line->RemoveChild(gone);
    song.DetachFragment(gone);
    song.GetRoot()->ChildAt(1)->ChildAt(0)->ChildAt(0)->length = 512;
    song.InvalidateAll();
    song.UpdateStructure();
    track->RelocatePhrasesToLines();
    // The first phrase's offset of 256 still fits its line. The second had offset 512 in a line
    // now 512 ticks long, which puts it at the line's end, so it is removed.
    EXPECT_EQ(first->start, 256);
    EXPECT_EQ(track->TrackPhraseCount(), 1);
    (void)second;
}

TEST_F(TrackPhraseListTest, DrumTracksAdaptGeneratedPhrases) {
    // The kind is set first because AddPhrase makes the changes as a phrase comes in.
    track->SetKind(Track::kDrumTrack);
    struct Row {
        const char* name;
        uint32 flags;
        const char* nameAfter;
        bool dummy;
    };
    // With 0x100 the generator is replaced unless the name is Percussion Generator, and the phrase
    // is renamed only for the exact spelling Melody Generator; the lower-case row keeps its name.
    // With 0x40000 the phrase is renamed and keeps its generator.
    const Row rows[] = {
        {"Melody Generator", 0x100, "Rhythm Generator", true},
        {"Percussion Generator", 0x100, "Percussion Generator", false},
        {"Fingerpicking Generator", 0x100, "Fingerpicking Generator", true},
        {"melody generator", 0x100, "melody generator", true},
        {"Line", 0x40000, "Rhythm Generator", false},
    };
    int32 at = 0;
    for (const Row& row : rows) {
        auto* phrase = new Phrase(nullptr);
        phrase->SetLength(256);
        phrase->definition.flags |= row.flags;
        phrase->definition.name = row.name;
        phrase->definition.generator = std::make_unique<GeneratorDescriptor>();
        // A name of its own, so that a replaced descriptor can be told from one left alone.
        phrase->definition.generator->name = "Original";
        ASSERT_TRUE(track->AddPhrase(phrase, at));
        at += 256;
        EXPECT_EQ(phrase->definition.name, row.nameAfter) << row.name;
        EXPECT_EQ(phrase->definition.generator->name == "Dummy", row.dummy) << row.name;
    }
}

TEST_F(TrackPhraseListTest, LinksThatWouldLoopAreRefused) {
    Phrase* a = Place(0, 512);
    Phrase* b = Place(512, 512);
    // Each is the other's source, so a walk up the links would never end.
    a->source = b;
    b->source = a;
    EXPECT_TRUE(Track::LinkClosesCycle(a, b));
    EXPECT_TRUE(Track::LinkClosesCycle(a, a));
    track->ValidatePhrases();
    // It is left open which of the two links validation cuts, as long as one is gone.
    EXPECT_FALSE(a->source != nullptr && b->source != nullptr);
    // A null source ends the chain and cannot close a loop.
    EXPECT_FALSE(Track::LinkClosesCycle(a, nullptr));
}

TEST_F(TrackPhraseListTest, SplittingAndRepetitions) {
    Phrase* phrase = ChordPhrase(2);
    ASSERT_TRUE(track->AddPhrase(phrase, 0));
    // Both ticks are edges of the phrase, so neither cuts it.
    track->SplitPhraseAt(0);
    track->SplitPhraseAt(2048);
    EXPECT_EQ(track->TrackPhraseCount(), 1);
    track->SplitPhraseAt(1024);
    ASSERT_EQ(track->TrackPhraseCount(), 2);
    EXPECT_EQ(track->TrackPhraseAt(1)->start, 1024);
    // The two bars hold eight notes, and the cut at the bar line gives four to each part.
    EXPECT_EQ(track->TrackPhraseAt(1)->definition.CountNotes(), 4);

    // Each line stands only for itself: its phrases are already in every instance.
    track->dirty = 0;
    track->SyncLineInstances();
    EXPECT_EQ(track->TrackPhraseCount(), 2);
    EXPECT_FALSE(track->IsDirty());
}

TEST_F(TrackPhraseListTest, PhraseInAReferenceLineLosesItsVariations) {
    song.GetRoot()->AddChild(songtest::Node("./Part 1", {}));
    song.InvalidateStructure();
    song.UpdateStructure();
    // The second part refers to the first and repeats its 4096 ticks, so tick 5000 lies 904 ticks
    // into the reference.
    ASSERT_EQ(song.GetRoot()->length, 8192);
    std::unique_ptr<GeneratorDescriptor> swing(new GeneratorDescriptor());
    swing->name = "Swing";
    for (const int32 tick : {0, 5000}) {
        Phrase* phrase = ChordPhrase(1);
        // The variation is inserted before the phrase is added, since AddPhrase is what drops it.
        phrase->InsertVariation(*swing, -1);
        ASSERT_TRUE(track->AddPhrase(phrase, tick));
        EXPECT_EQ(phrase->CountVariations(), tick == 0 ? 1 : 0) << tick;
    }
}

TEST_F(TrackPhraseListTest, RefreshingAnAudioTrackChangesNothing) {
    track->SetKind(Track::kAudioTrack);
    track->RefreshAllPhrases(true);
    EXPECT_FALSE(track->IsDirty());
}

TEST_F(TrackPhraseListTest, ContainerGivesWayToItsPhrases) {
    auto* container = new Phrase(nullptr);
    container->SetLength(2048);
    container->definition.generator = std::make_unique<GeneratorDescriptor>();
    GeneratorDescriptor& generator = *container->definition.generator;
    generator.flags |= GeneratorDescriptor::kNestedMaterial;
    generator.phrases = std::make_unique<CxOwningList<Phrase>>();
    // The inner list owns its phrases, so they belong to the container's generator and not to the
    // track.
    generator.phrases->ownsItems = true;
    for (const int32 start : {0, 1024}) {
        Phrase* inner = ChordPhrase(1);
        inner->start = start;
        generator.phrases->AddItem(inner);
    }
    ASSERT_TRUE(track->AddPhrase(container, 0));
    // The container is no longer in the list afterwards, so the test reads the phrases from the
    // track and does not use its pointer again.
    track->ExpandPhraseContainer(container);
    ASSERT_EQ(track->TrackPhraseCount(), 2);
    EXPECT_EQ(track->TrackPhraseAt(0)->start, 0);
    EXPECT_EQ(track->TrackPhraseAt(1)->start, 1024);
    EXPECT_EQ(track->TrackPhraseAt(1)->definition.CountNotes(), 4);
}

} // namespace

TEST_F(TrackPhraseListTest, EveryPhraseAcrossTheTickIsSplitWhenAnEmptyLeftPartGoes) {
    // The earlier phrase's notes all lie right of the tick: its left part goes, and the list moves up
    // under the walk. The phrase after it crosses the tick too.
    Phrase* early = ChordPhrase(2);
    // Notes are taken from index 0 four times because the rest move up. What remains is the second
    // bar's four notes, from tick 1024 on.
    for (int32 i = 0; i < 4; ++i)
        early->definition.RemoveNote(0);
    ASSERT_TRUE(track->AddPhrase(early, 0));
    Phrase* later = ChordPhrase(1);
    later->SetLength(1536);
    ASSERT_TRUE(track->AddPhrase(later, 512));
    // The first phrase runs from 0 to 2048 and the second from 512 to 2048, so both cross 1024.
    track->SplitPhraseAt(1024);
    std::vector<std::pair<int32, int32>> placed;
    for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
        placed.emplace_back(track->TrackPhraseAt(i)->start, track->TrackPhraseAt(i)->Length());
    // The empty part from 0 to 1024 is gone. The second phrase gives 512 to 1024 and 1024 to 2048,
    // and the first leaves its right half at 1024.
    EXPECT_EQ(placed, (std::vector<std::pair<int32, int32>>{{512, 512}, {1024, 1024}, {1024, 1024}}));
}

TEST_F(TrackPhraseListTest, APhraseWithoutNotesAcrossTheTickStaysWhole) {
    // Nothing of an audio clip or an empty phrase can be cut: splitting the track leaves them as they are.
    struct Case {
        const char* name;
        bool audio;
    } cases[] = {{"audio clip", true}, {"empty phrase", false}};
    for (const Case& c : cases) {
        // Clears the previous case's phrase, so that the count below concerns this case alone.
        track->RemovePhrasesInRange(0, 0x7FFFFF);
        auto* phrase = new Phrase(nullptr);
        if (c.audio) {
            // Five seconds: some 10 beats.
            std::vector<float> frames(2 * 5 * 44100, 0.25f);
            // The buffer holds two floats a frame, and the call takes the number of frames, not of
            // floats.
            ASSERT_EQ(phrase->definition.SetAudioSamples(frames.data(), 5 * 44100), 0);
        } else {
            phrase->SetLength(2048);
        }
        ASSERT_TRUE(track->AddPhrase(phrase, 0)) << c.name;
        // The phrase must reach past 1024, or the split would leave it whole for the wrong reason.
        ASSERT_GT(phrase->Length(), 1024) << c.name;
        const int32 length = phrase->Length();
        track->SplitPhraseAt(1024);
        ASSERT_EQ(track->TrackPhraseCount(), 1) << c.name;
        EXPECT_EQ(track->TrackPhraseAt(0), phrase) << c.name;
        EXPECT_EQ(phrase->Length(), length) << c.name;
    }
}
