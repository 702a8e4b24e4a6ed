/*
 * Checks how a track fills a song part from the phrases, variations and rhythm patterns stored in
 * its idea. Most tests build a part of 1024-tick sections, add candidates with AddPossible, set
 * the idea's options and call GenerateInPart. They then read the track back, often through
 * PlacedOn, which turns the phrase list into comparable records. The random state is reset before
 * each fixture test, and where the choice may still vary the expectations accept any outcome that
 * keeps the rule. A separate test covers the tables of letter patterns that give the order of
 * phrases.
 */
#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "BaseClasses/Tracks/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using songtest::LineOf;
using songtest::Node;

// One placed phrase as the tests see it: start, the name of its notes, the index of its source in the
// track's list (-1 without), and its inhibit-copying-variations flag.
struct Placed {
    int32 start;
    std::string name;
    // An index instead of a pointer, so expected records can be written without knowing the phrase
    // objects.
    int32 source;
    int32 inhibit;
    bool operator==(const Placed&) const = default;
};

// Lets GoogleTest print readable records when a comparison fails. It has to stay in the namespace
// of Placed to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Placed& p) {
    return out << "{" << p.start << " " << p.name << " src=" << p.source << " inh=" << p.inhibit << "}";
}

class TrackIdeaGenerationTest : public tracktest::TrackSongTest {
protected:
    void SetUp() override {
        TrackSongTest::SetUp();
        ResetGlobalRandomState();
    }

    // A plain one-note phrase of the length among the track's possible phrases.
    Phrase* AddPossible(Track* track, const char* name, int32 length, bool generated = false) {
        // The phrase becomes a candidate and is not placed on the track. The caller may still
        // change it through the returned pointer before generating.
        auto* phrase = new Phrase(nullptr);
        phrase->definition.name = name;
        phrase->SetLength(length);
        PhraseNote note;
        note.startbeat = 0;
        note.notelength = 128;
        note.noteflags = PhraseNote::kChordNote;
        phrase->definition.AddNote(note);
        if (generated) {
            // The flag and the generator are set together, so that a phrase marked as generated
            // has a generator to work with.
            phrase->definition.flags |= PhraseDefinition::kGenerated;
            phrase->definition.generator = std::make_unique<GeneratorDescriptor>();
            DefineDummyGenerator(*phrase->definition.generator);
        }
        phrase->track = track;
        track->idea.possiblePhrases.AddItem(phrase);
        return phrase;
    }

    // A song of one part whose single line holds the given number of 1024-tick sections.
    void BuildBars(int32 bars) {
        std::vector<const char*> chords(size_t(bars), "C");
        SongFragment* line = Node("Line 1", {});
        // Each section is as long as the usual candidate phrase, so the number of bars is also the
        // number of phrases the line takes.
        for (const char* chord : chords)
            line->AddChild(songtest::Section(1024, chord));
        songtest::Build(song, {Node("Part 1", {line})});
    }

    static std::vector<Placed> PlacedOn(const Track& track) {
        std::vector<Placed> out;
        for (int32 i = 0; i < track.TrackPhraseCount(); ++i) {
            const Phrase* phrase = track.TrackPhraseAt(i);
            // Stays -1 for a phrase without a source, and also when its source is not on this
            // track.
            int32 source = -1;
            for (int32 j = 0; j < track.TrackPhraseCount(); ++j) {
                if (phrase->source == track.TrackPhraseAt(j))
                    source = j;
            }
            // A ghost is reported under the name of the phrase it repeats, since the notes are
            // that one's.
            const Phrase* root = phrase->source != nullptr ? phrase->source : phrase;
            out.push_back({phrase->start, root->definition.name.Text(), source, phrase->inhibitvariations});
        }
        return out;
    }
};

TEST_F(TrackIdeaGenerationTest, MissingPhrasesOrLineAreReportedAndChangeNothing) {
    BuildBars(2);
    Track* track = AddTrack();
    track->SetName("Keys");
    // Two phrases are asked for, but there are neither candidates nor phrases on the track to work
    // with.
    track->idea.phrasesToUse = 2;
    CxString errors;
    track->GenerateInPart(song.GetRoot()->ChildAt(0), errors);
    EXPECT_EQ(errors, "Track 'Keys' cannot be generated due to lack of phrases!\n");
    EXPECT_EQ(track->TrackPhraseCount(), 0);

    // With a candidate present the first check passes, so the next call gets as far as the missing
    // line.
    AddPossible(track, "A", 1024);
    SongFragment lonePart;
    // The messages are compared as a whole, so the first one must not remain in the string.
    errors = "";
    track->GenerateInPart(&lonePart, errors);
    EXPECT_EQ(errors, "Internal Error! Part has no line!\n");
    EXPECT_EQ(track->TrackPhraseCount(), 0);
}

TEST_F(TrackIdeaGenerationTest, ArrangementPatternsPlacePhrasesAndGhostTheRepeats) {
    struct Case {
        int32 arrangement;
        int32 bars;
        // Indexes into the first two placed names: 0 the first phrase's, 1 the other.
        std::vector<int32> order;
    };
    const Case cases[] = {
        {5, 4, {0, 1, 1, 0}}, // A B B A
        {100, 3, {0, 1, 1}},  // clamped to the last pattern, A B B
        {0, 4, {0, 1, 0, 1}}, // A B repeated
    };
    for (const Case& c : cases) {
        // A new song for each case, so the track's phrase list starts empty and the indexes in the
        // records begin at 0.
        Song fresh;
        SongFragment* line = Node("Line 1", {});
        for (int32 i = 0; i < c.bars; ++i)
            line->AddChild(songtest::Section(1024, "C"));
        songtest::Build(fresh, {Node("Part 1", {line})});
        Track* track = fresh.CreateTrack(nullptr, 0);
        AddPossible(track, "A", 1024);
        AddPossible(track, "B", 1024);
        track->idea.arrangement = c.arrangement;
        CxString errors;
        track->GenerateInPart(fresh.GetRoot()->ChildAt(0), errors);
        EXPECT_EQ(errors, "");

        const std::vector<Placed> placed = PlacedOn(*track);
        ASSERT_EQ(placed.size(), c.order.size()) << "arrangement " << c.arrangement;
        // The names are taken from what was placed, so the case holds whichever candidate was
        // chosen first.
        const std::string names[2] = {placed[0].name, placed[1].name};
        EXPECT_NE(names[0], names[1]);
        // The first phrase of each definition stands alone; later ones ghost it with variations inhibited.
        std::vector<Placed> expected;
        // Where each of the two names was first placed, or -1 before that.
        int32 firstOf[2] = {-1, -1};
        for (size_t i = 0; i < c.order.size(); ++i) {
            const int32 k = c.order[i];
            const bool repeat = firstOf[k] >= 0;
            // For A B B A the sources come out as -1, -1, 1, 0: the third phrase ghosts the
            // second, and the fourth ghosts the first.
            expected.push_back({int32(i) * 1024, names[k], repeat ? firstOf[k] : -1, repeat ? 1 : 0});
            if (!repeat)
                firstOf[k] = int32(i);
        }
        EXPECT_EQ(placed, expected) << "arrangement " << c.arrangement;
    }
}

TEST_F(TrackIdeaGenerationTest, ThePhraseReachingPastTheLineIsSustainedToItsEnd) {
    // 2560 ticks hold two phrases of 1024 and leave 512, so the third one cannot fit at its own
    // length.
    song.GetRoot()->AddChild(Node("Part 1", {Node("Line 1", {songtest::Section(2560, "C")})}));
    song.InvalidateAll();
    // The part was added by hand, so the song is asked to bring its structure up to date before
    // the track is generated.
    song.UpdateStructure();
    Track* track = AddTrack();
    AddPossible(track, "A", 1024);
    track->idea.phrasesToUse = 1;
    CxString errors;
    track->GenerateInPart(song.GetRoot()->ChildAt(0), errors);
    ASSERT_EQ(track->TrackPhraseCount(), 3);
    const Phrase* last = track->TrackPhraseAt(2);
    EXPECT_EQ(last->start, 2048);
    EXPECT_EQ(last->ResizeMode(), Phrase::kResizeSustain);
    // The last phrase starts at 2048 and is cut to the remaining 512 ticks; the one before it fits
    // and keeps resizing disabled.
    EXPECT_EQ(last->resizedlength, 512);
    EXPECT_EQ(track->TrackPhraseAt(1)->ResizeMode(), Phrase::kResizeDisable);
}

TEST_F(TrackIdeaGenerationTest, MorePhrasesThanPossibleUseCopiesOfGeneratedOnesOnly) {
    // Without a generated phrase the count drops to the three there are: pattern 0 for three is ABCA.
    BuildBars(4);
    Track* plain = AddTrack();
    AddPossible(plain, "P", 1024);
    AddPossible(plain, "Q", 1024);
    AddPossible(plain, "R", 1024);
    // Five are wanted, three exist and none can be copied as a generated phrase, so the count
    // falls to three.
    plain->idea.phrasesToUse = 5;
    CxString errors;
    plain->GenerateInPart(song.GetRoot()->ChildAt(0), errors);
    std::vector<Placed> placed = PlacedOn(*plain);
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_EQ(placed[0].name, "P");
    EXPECT_EQ(placed[1].name, "Q");
    EXPECT_EQ(placed[2].name, "R");
    // The fourth bar returns to the letter A, so it ghosts the phrase at index 0.
    EXPECT_EQ(placed[3].source, 0);

    // With one generated phrase the third slot is an independent copy of it (ABCA again).
    Track* mixed = AddTrack();
    AddPossible(mixed, "P", 1024);
    AddPossible(mixed, "G", 1024, true);
    // One more than there are candidates. Only G is generated, so the extra slot has to come from
    // it and not from P.
    mixed->idea.phrasesToUse = 3;
    mixed->GenerateInPart(song.GetRoot()->ChildAt(0), errors);
    placed = PlacedOn(*mixed);
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_EQ(placed[0].name, "P");
    EXPECT_EQ(placed[1].name, "G");
    EXPECT_EQ(placed[2].name, "G");
    // The name alone would also fit a ghost of the second phrase; the missing source shows that
    // this is a separate copy.
    EXPECT_EQ(placed[2].source, -1);
    EXPECT_EQ(placed[3].source, 0);
    EXPECT_EQ(errors, "");
}

TEST_F(TrackIdeaGenerationTest, RhythmPatternsReplaceTheRhythmOfGeneratedPhrasesOnly) {
    BuildBars(2);
    Track* track = AddTrack();
    Phrase* possible = AddPossible(track, "G", 1024, true);
    PhraseDefinition& main = possible->definition;
    // The rhythm generator needs its flag as well as its descriptor, as the phrase's main
    // generator does.
    main.flags |= PhraseDefinition::kHasRhythmGenerator;
    main.rgenerator = std::make_unique<GeneratorDescriptor>();
    DefineDummyGenerator(*main.rgenerator);
    auto* pattern = new PhraseDefinition();
    pattern->length = 1024;
    // The two note starts are what should come back as points of the new rhythm generator.
    for (int32 start : {0, 512}) {
        PhraseNote note;
        note.startbeat = start;
        note.notelength = 128;
        pattern->AddNote(note);
    }
    track->idea.rhythmPatterns.AddItem(pattern);
    track->idea.phrasesToUse = 1;

    CxString errors;
    track->GenerateInPart(song.GetRoot()->ChildAt(0), errors);
    ASSERT_EQ(track->TrackPhraseCount(), 2);
    const GeneratorDescriptor* rhythm = track->TrackPhraseAt(0)->definition.rgenerator.get();
    ASSERT_NE(rhythm, nullptr);
    // The rhythm taken from the pattern appears as manual editing, replacing the dummy generator
    // on the placed phrase.
    EXPECT_EQ(rhythm->name, kManualEditingName);
    std::vector<int32> ticks;
    for (int32 i = 0; i < rhythm->slots[0].count; ++i) {
        int32 tick = 0;
        // Only the tick is wanted, so the other outputs are passed as null.
        rhythm->GetPoint(0, i, &tick, nullptr, nullptr);
        ticks.push_back(tick);
    }
    EXPECT_EQ(ticks, (std::vector<int32>{0, 512}));
    // The possible phrase keeps its own rhythm generator.
    EXPECT_EQ(main.rgenerator->name, kDummyGeneratorName);
}

TEST_F(TrackIdeaGenerationTest, VariationsPerPhraseIsRoundedAndSpentAlongTheLine) {
    struct Case {
        float stored;
        float rounded;
    };
    // Rounding is to one decimal, so 0.44 goes down to 0.4 and 0.46 up to 0.5.
    const Case cases[] = {{0.44f, 0.4f}, {0.46f, 0.5f}, {1.0f, 1.0f}, {2.04f, 2.0f}};
    for (const Case& c : cases) {
        Song fresh;
        SongFragment* line = Node("Line 1", {});
        for (int32 i = 0; i < 4; ++i)
            line->AddChild(songtest::Section(1024, "C"));
        songtest::Build(fresh, {Node("Part 1", {line})});
        Track* track = fresh.CreateTrack(nullptr, 0);
        AddPossible(track, "A", 1024);
        auto* variation = new GeneratorDescriptor();
        variation->name = "Staccato";
        track->idea.possibleVariations.AddItem(variation);
        track->idea.phrasesToUse = 1;
        track->idea.variationsPerPhrase = c.stored;
        CxString errors;
        track->GenerateInPart(fresh.GetRoot()->ChildAt(0), errors);
        // The rounded value is written back to the idea, so the setting itself changes and not
        // just the calculation.
        EXPECT_FLOAT_EQ(track->idea.variationsPerPhrase, c.rounded);
        // The accumulator starts below 1 and gains the rounded value per phrase; each whole unit it reaches
        // is one variation (the only one there is, so every phrase gets at most one at a time).
        int32 total = 0;
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
            const Phrase* phrase = track->TrackPhraseAt(i);
            for (int32 v = 0; v < phrase->CountVariations(); ++v)
                EXPECT_EQ(phrase->VariationAt(v)->name, "Staccato");
            total += phrase->CountVariations();
        }
        // Four phrases at 0.4 add up to 1.6. Depending on where below 1 the accumulator starts,
        // one or two whole units are reached, which is why one more than the whole part is
        // allowed.
        const float spent = c.rounded * 4.0f;
        EXPECT_GE(total, int32(spent)) << c.stored;
        EXPECT_LE(total, int32(spent) + 1) << c.stored;
    }
}

TEST_F(TrackIdeaGenerationTest, ExistingPhrasesAreRevisedInsteadOfReplaced) {
    BuildBars(2);
    Track* track = AddTrack();
    Phrase* kept = tracktest::ChordPhrase(1);
    ASSERT_TRUE(track->AddPhrase(kept, 0));
    GeneratorDescriptor old;
    old.name = "Old";
    // This variation should be gone afterwards; the count of one below shows that the new one
    // replaces it and does not join it.
    kept->InsertVariation(old, 0);
    auto* variation = new GeneratorDescriptor();
    variation->name = "Staccato";
    track->idea.possibleVariations.AddItem(variation);
    // With 0 phrases to use and one already on the track, generation keeps that phrase and applies
    // the idea's variations, magnet and scale lock to it. The second bar stays empty.
    track->idea.phrasesToUse = 0;
    track->idea.variationsPerPhrase = 1.0f;
    track->idea.magnet = Phrase::kMagnetApproachAverage;
    track->idea.lockToScale = 1;

    CxString errors;
    track->GenerateInPart(song.GetRoot()->ChildAt(0), errors);
    EXPECT_EQ(errors, "");
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    EXPECT_EQ(track->TrackPhraseAt(0), kept);
    ASSERT_EQ(kept->CountVariations(), 1);
    EXPECT_EQ(kept->VariationAt(0)->name, "Staccato");
    EXPECT_EQ(kept->magnet, Phrase::kMagnetApproachAverage);
    EXPECT_EQ(kept->locktoscale, 1);
}

TEST_F(TrackIdeaGenerationTest, AReferenceLineIsNeverFilled) {
    songtest::Build(song, {Node("Part 1", {Node("./Line 2", {}), LineOf("Line 2", {"C", "F"})})});
    ASSERT_EQ(song.GetRoot()->ChildAt(0)->ChildAt(0)->length, 2048);
    Track* track = AddTrack();
    AddPossible(track, "A", 1024);
    track->idea.phrasesToUse = 1;
    CxString errors;
    track->GenerateInPart(song.GetRoot()->ChildAt(0), errors);
    // Skipping such a line is silent, unlike a part with no line at all, which gives a message.
    EXPECT_EQ(errors, "");
    EXPECT_EQ(track->TrackPhraseCount(), 0);
}

TEST(NoteOrderPatternsTest, ListsPerPhraseCount) {
    struct Case {
        int32 phrases;
        int32 count;
        const char* first;
        const char* last;
    };
    const Case cases[] = {{0, 1, "A", "A"},
                          {1, 1, "A", "A"},
                          {2, 10, "AB", "ABB"},
                          {3, 11, "ABCA", "ABCBAB"},
                          {4, 11, "ABCD", "AABAACAAD"},
                          {8, 4, "ABCDEFGH", "ABCDEFGHGFEDCBA"}};
    for (const Case& c : cases) {
        int32 count = -1;
        // Returns the patterns for that many phrases and stores their number through the pointer.
        const char* const* list = NoteOrderPatterns(c.phrases, &count);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(count, c.count) << c.phrases;
        EXPECT_STREQ(list[0], c.first);
        EXPECT_STREQ(list[count - 1], c.last);
        for (int32 i = 0; i < count; ++i) {
            // Each letter stands for a phrase index, so it must stay below the phrase count: with
            // two phrases B gives 1 and is the highest allowed. The maximum with 1 covers a count
            // of 0, whose list still holds "A".
            for (const char* letter = list[i]; *letter != '\0'; ++letter)
                EXPECT_LT(*letter - 'A', std::max(c.phrases, 1)) << list[i];
        }
    }
    // Nine phrases have no list; the result is null and the caller's count keeps its old value.
    int32 untouched = 7;
    EXPECT_EQ(NoteOrderPatterns(9, &untouched), nullptr);
    EXPECT_EQ(untouched, 7);
}

TEST_F(TrackIdeaGenerationTest, MorphersTheTrackRemovesWhenPlacedLeaveTheirSlotsEmpty) {
    // A morpher needs a phrase ending where it starts; placing one without drops it again at once. The
    // fill goes on past the dropped ones (it used to read the freed phrase) and links no repeat to them.
    BuildBars(3);
    Track* alone = AddTrack();
    // This flag is what makes the phrase a morpher here.
    AddPossible(alone, "M", 1024)->definition.flags |= PhraseDefinition::kForceRegenerate;
    alone->idea.phrasesToUse = 1;
    CxString errors;
    alone->GenerateInPart(song.GetRoot()->ChildAt(0), errors);
    EXPECT_EQ(errors, "");
    // The first morpher has nothing before it and is dropped, which leaves the next one in the
    // same position, so all three bars end up empty.
    EXPECT_EQ(alone->TrackPhraseCount(), 0);

    // Beside a plain phrase the morphers that follow it stay; every one kept has a plain one before it.
    Track* mixed = AddTrack();
    AddPossible(mixed, "M", 1024)->definition.flags |= PhraseDefinition::kForceRegenerate;
    AddPossible(mixed, "P", 1024);
    mixed->idea.phrasesToUse = 2;
    // Pattern 0 for two phrases is AB. If M takes the first slot it is dropped and P stands at
    // 1024 with M after it; if P comes first, M follows at 1024.
    mixed->idea.arrangement = 0;
    mixed->GenerateInPart(song.GetRoot()->ChildAt(0), errors);
    EXPECT_EQ(errors, "");
    const std::vector<Placed> placed = PlacedOn(*mixed);
    // Without this an empty track would pass, because the loop would have nothing to check.
    ASSERT_FALSE(placed.empty());
    for (size_t i = 0; i < placed.size(); ++i) {
        if (placed[i].name == "M") {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(placed[i - 1].name, "P");
            // Both phrases are 1024 ticks long, so P must end exactly where the morpher begins; a
            // gap of one dropped slot would fail here.
            EXPECT_EQ(placed[i - 1].start + 1024, placed[i].start);
        }
    }
}

} // namespace
