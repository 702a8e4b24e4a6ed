// A progression laid over a time range of the master track, or given to sections in their rhythm.
#include "BaseClasses/Song/RangeProgression.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace songtest;

namespace {

// One line of C F G Am (1024 ticks each) in C major.
class RangeProgressionTest : public SongTest {
protected:
    // The fixture writes scale and signature straight into the root's fields, then UpdateStructure
    // runs last so that positions and chord lookups take them in. The four sections start at ticks
    // 0, 1024, 2048 and 3072.
    void SetUp() override {
        SongTest::SetUp();
        Build(song, {Node("Part", {LineOf("Line", {"C", "F", "G", "Am"})})});
        song.GetRoot()->scale.SetByName("Major", 0);
        song.GetRoot()->scale.enabled = true;
        song.GetRoot()->beatsPerBar = 4;
        song.UpdateStructure();
    }
    SongFragment* TheLine() { return FirstLine(song); }
    // The temporary behind *Of(...) lives until the end of the full expression, so the progression
    // outlasts the call it is passed to.
    static std::unique_ptr<ChordProgression> Of(std::initializer_list<const char*> texts) {
        auto progression = std::make_unique<ChordProgression>();
        for (const char* text : texts)
            progression->AddChord(Chord::ChordFromText(text));
        return progression;
    }
    static std::string Letters(Chord chord) { return chord.NameText(0, nullptr); }
    // A tick without a chord gives an empty string, so a miss fails the comparison instead of
    // dereferencing null.
    std::string NameAt(int32 tick) {
        const Chord* chord = song.ChordAtTick(tick);
        return chord != nullptr ? Letters(*chord) : std::string();
    }

    Song song;
};

} // namespace

TEST_F(RangeProgressionTest, ARangeOfWholeBeatsAndSomeTicksIsFilledOverItsWholeBeats) {
    // Ten beats and three ticks from the second section: the ticks past the tenth beat keep their chord.
    const int32 start = 1024;
    // 2563 ticks divided by 256 is 10, and the remaining 3 ticks are dropped.
    const int32 beats = RangeProgression::BeatsIn(start, start + 10 * 256 + 3);
    ASSERT_EQ(10, beats);
    // A range that ends before it starts counts as zero beats, not a negative number.
    EXPECT_EQ(0, RangeProgression::BeatsIn(300, 200));
    const int32 placed = RangeProgression::LayOverRange(song, *Of({"Dm", "Em", "F"}), start, beats);
    ASSERT_GT(placed, 0);
    const SongFragment* line = TheLine();
    int32 covered = 0;
    for (int32 i = 0; i < line->CountChildren(); ++i) {
        const SongFragment* section = line->ChildAt(i);
        // The range runs from 1024 to 3584, so it ends inside the Am section that began at 3072.
        // Sections starting within it must be selected, the others not.
        if (section->position >= start && section->position < start + beats * 256) {
            covered += section->length;
            EXPECT_EQ(1, section->selected) << i;
            EXPECT_EQ(SongFragment::kSectionLevel, section->level);
        } else {
            EXPECT_EQ(0, section->selected) << i;
        }
    }
    // The number of sections laid is left open, but their lengths must add up to 2560. A gap, or a
    // section running past the end, would change the sum.
    EXPECT_EQ(beats * 256, covered);
    EXPECT_EQ("C Major", NameAt(0));
    EXPECT_EQ("D Minor", NameAt(start));
    // Tick 3585 lies just past the filled beats, where the remainder of the Am section must still
    // sound.
    EXPECT_EQ("A Minor", NameAt(start + beats * 256 + 1));
    // Nothing to lay: nothing changes.
    EXPECT_EQ(0, RangeProgression::LayOverRange(song, ChordProgression(), 0, 4));
    EXPECT_EQ(0, RangeProgression::LayOverRange(song, *Of({"C"}), 0, 0));
}

TEST_F(RangeProgressionTest, SectionsKeepTheirRhythmAndTakeAsManyChordsAsThereAre) {
    // Five sections, three chords: the first three change, the others keep theirs; degrees become letters.
    SongFragment* line = TheLine();
    // The fifth section needs an UpdateStructure before its span is read, as the spans taken below
    // are the reference for the rhythm.
    line->AddChild(Section(1024, "E"));
    song.UpdateStructure();
    std::vector<SongFragment*> sections;
    for (int32 i = 0; i < line->CountChildren(); ++i)
        sections.push_back(line->ChildAt(i));
    ASSERT_EQ(5u, sections.size());
    const Spans before = SpansOf(line);
    EXPECT_EQ(3, RangeProgression::GiveToSections(song, *Of({"II", "V", "I"}), sections));
    EXPECT_EQ(before, SpansOf(line));
    // Degree 0 shows that the chord is now stored by its letter.
    EXPECT_EQ(0, line->ChildAt(0)->chord.degree);
    std::vector<std::string> names;
    for (int32 i = 0; i < line->CountChildren(); ++i)
        names.push_back(Letters(line->ChildAt(i)->chord));
    EXPECT_EQ((std::vector<std::string>{"D Major", "G Major", "C Major", "A Minor", "E Major"}), names);
    // A section an undo took away is left alone.
    SongFragment gone;
    EXPECT_EQ(0, RangeProgression::GiveToSections(song, *Of({"C"}), {&gone}));
}

TEST_F(RangeProgressionTest, GenerationNeedsTheNamedRuleSetAndLaysOutInTheSignatureAtTheStart) {
    TempFolder folder;
    // The folder is declared before the database, so the database is destroyed first.
    std::unique_ptr<ChordRulesDB> rules(CreateRulesLibrary(folder.Path().c_str()));
    ASSERT_NE(nullptr, rules);
    std::vector<RuleSetMenuItem> items;
    FillRuleSetMenu(rules.get(), items, "");
    ASSERT_FALSE(items.empty());
    RangeGeneratorOptions options;
    options.chords = 4;
    ChordProgression out;
    options.ruleSet = "No Such Rules";
    EXPECT_EQ(RangeProgression::kNoRuleSet,
              RangeProgression::Generate(song, rules.get(), options, 0, 4096, out));
    // A null database gives the same status as an unknown name.
    EXPECT_EQ(RangeProgression::kNoRuleSet, RangeProgression::Generate(song, nullptr, options, 0, 4096, out));
    options.ruleSet = items[0].rulename;
    options.connectNext = true;
    // Leading into the G after the range: done, or told that the rules have no way there.
    const int32 status = RangeProgression::Generate(song, rules.get(), options, 0, 2048, out);
    EXPECT_TRUE(status == 0 || status == kGenerateNoNext) << status;
    // The same progression went through the two failed calls, so a count of 4 also shows that
    // nothing from them is left in it.
    EXPECT_EQ(4, out.CountChords());

    struct Case {
        int32 signature;
        int32 laidOut;
    };
    // Six beats are laid out in threes and seven in fours, while 3, 4 and 5 stay as they are.
    for (const Case& c : {Case{3, 3}, Case{6, 3}, Case{5, 5}, Case{7, 4}, Case{4, 4}}) {
        song.GetRoot()->beatsPerBar = c.signature;
        // The signature is assigned directly to the field, so the song is invalidated and rebuilt
        // before the layout is read.
        song.InvalidateAll();
        song.UpdateStructure();
        EXPECT_EQ(c.laidOut, RangeProgression::LayoutBeatsPerBar(song, 0)) << c.signature;
    }
}
