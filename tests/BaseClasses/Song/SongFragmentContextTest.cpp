/*
 * Checks how a fragment finds the values in force for it: a getter looks at the fragment, then at
 * its ancestors, and ends at the host or a default. The fixture supplies one chain from root to
 * section, and the tests set values at different heights and ask from the section. Where a source
 * pointer is passed, it reports which fragment supplied the value. The last test builds a larger
 * song to see where voice leading starts afresh.
 */
#include "BaseClasses/Core/HostValues.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "SongTestSupport.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using namespace songtest;

class SongFragmentContextTest : public SongTest {
protected:
    // Host values are global, so they return to zero here and cannot influence the next test.
    void TearDown() override {
        HostTempo.store(0.0f);
        HostBeatsPerBar.store(0);
        SongTest::TearDown();
    }

    // root > part > line > section, with the root at 120 BPM in 4/4.
    void SetUp() override {
        SongTest::SetUp();
        root.tempo = 120.0f;
        root.beatsPerBar = 4;
        root.AddChild(Node("Part 1", {LineOf("Line 1", {"Am"})}));
        root.PrepareTree(nullptr, nullptr, 0);
        part = root.ChildAt(0);
        line = part->ChildAt(0);
        section = line->ChildAt(0);
    }

    SongFragment root;
    // Shortcuts to nodes below root, set once the tree is built; the fixture never deletes them.
    SongFragment* part = nullptr;
    SongFragment* line = nullptr;
    SongFragment* section = nullptr;
};

TEST_F(SongFragmentContextTest, TempoAndBeatsPerBarInheritWithTheirSources) {
    line->tempo = 90.0f;
    SongFragment* source = nullptr;
    EXPECT_EQ(section->GetTempo(&source), 90.0f);
    EXPECT_EQ(source, line);
    EXPECT_EQ(section->GetBeatsPerBar(&source), 4);
    EXPECT_EQ(source, &root);

    // -1 inherits like 0.
    line->tempo = -1.0f;
    EXPECT_EQ(section->GetTempo(), 120.0f);

    // -2 follows the host, with 120 and 4 while the host gives nothing usable; no source then.
    struct HostCase {
        float hostTempo;
        int32 hostBeats;
        float tempo;
        int32 beats;
    };
    for (const HostCase& row :
         {HostCase{0.0f, 0, 120.0f, 4}, HostCase{133.5f, 3, 133.5f, 3}, HostCase{1.0f, -1, 120.0f, 4}}) {
        HostTempo.store(row.hostTempo);
        HostBeatsPerBar.store(row.hostBeats);
        // The mark on the line ends the search, so the root is not asked. Only the middle row
        // proves this, because the fallbacks of 120 and 4 equal the root's own values.
        line->tempo = -2.0f;
        line->beatsPerBar = -2;
        source = nullptr;
        EXPECT_EQ(section->GetTempo(&source), row.tempo);
        EXPECT_EQ(section->GetBeatsPerBar(&source), row.beats);
        EXPECT_EQ(source, nullptr);
    }
    // Nobody sets a tempo and the host gives 1: 1 is not above 1.
    line->tempo = 0.0f;
    root.tempo = 0.0f;
    HostTempo.store(1.0f);
    EXPECT_EQ(section->GetTempo(), 120.0f);
}

TEST_F(SongFragmentContextTest, ScaleChordNotationAndRuleSet) {
    SongFragment* source = &root;
    const Scale* scale = section->GetScale(&source);
    EXPECT_EQ(scale, &SongFragment::DefaultScale());
    EXPECT_EQ(source, &root);
    EXPECT_EQ(scale->base, 0);
    EXPECT_TRUE(scale->IsUsable());

    part->scale.SetByName("Minor", 9);
    EXPECT_EQ(section->GetScale(&source), &part->scale);
    EXPECT_EQ(source, part);

    EXPECT_EQ(section->GetChord(), &section->chord);
    EXPECT_EQ(line->GetChord(), &SongFragment::DefaultChord());
    EXPECT_EQ(SongFragment::DefaultChord().notecount, 3);
    EXPECT_EQ(SongFragment::DefaultChord().notes[1], 4);

    EXPECT_EQ(section->GetChordNotation(), -1);
    // Zero is a real notation and -1 means unset, so unlike tempo this value cannot treat 0 as
    // inherited.
    root.chordNotation = 0;
    EXPECT_EQ(section->GetChordNotation(), 0);

    // Old text in the caller's string must be cleared when no fragment names a rule set.
    CxString ruleSet("stale");
    EXPECT_EQ(section->GetRuleSetName(ruleSet, &source), "");
    part->ruleSetName.SetTo("Pop");
    EXPECT_EQ(section->GetRuleSetName(ruleSet, &source), "Pop");
    EXPECT_EQ(source, part);
}

TEST_F(SongFragmentContextTest, AutoScaleFollowsTheChordInForce) {
    line->scale.SetByName("Major", 0);
    // Only the name is replaced, so the line keeps the intervals and base of C major. A result
    // with base 9 and a third of 3 semitones must therefore come from the Am chord.
    std::strcpy(line->scale.name, "Auto");
    const Scale* derived = section->GetScale();
    EXPECT_NE(derived, &line->scale);
    EXPECT_EQ(derived->base, 9);
    EXPECT_EQ(derived->intervals[2], 3);
    section->chord = Chord::ChordFromText("C");
    // The derived scale is reused: the same address now holds C major. A caller that needs the
    // earlier scale must copy it before asking again.
    EXPECT_EQ(section->GetScale(), derived);
    EXPECT_EQ(derived->base, 0);
    EXPECT_EQ(derived->intervals[2], 4);
}

// Two lines of four chords: which chords the pass voice-leads, by mode.
TEST_F(SongFragmentContextTest, VoiceLeadingRestartsByMode) {
    SongFragment song;
    song.AddChild(Node("Part 1", {LineOf("Line 1", {"C", "Am", "F", "G"})}));
    song.AddChild(
        Node("Part 2", {LineOf("Line 1", {"C", "Am", "F", "G"}), LineOf("Line 2", {"C", "Am", "F", "G"})}));
    song.PrepareTree(nullptr, nullptr, 0);
    CxList sections;
    // The levels set by PrepareTree select the sections here. Indexes 0 to 3 are Part 1, 4 to 7
    // the first line of Part 2, and 8 to 11 its second line.
    song.CollectByLevel(sections, 3, 3, false);
    ASSERT_EQ(sections.CountItems(), 12);
    struct ModeCase {
        int32 mode;
        // Sections left as they were: the first of each run.
        std::vector<int32> unled;
    };
    for (const ModeCase& row : {ModeCase{3, {0, 4, 8}}, ModeCase{2, {0, 4}}, ModeCase{1, {0}}}) {
        // Fresh chords, so an earlier pass leaves no voice-leading state.
        for (int32 i = 0; i < sections.CountItems(); ++i) {
            SongFragment* each = static_cast<SongFragment*>(sections.ItemAt(i));
            each->chord =
                Chord::ChordFromText(i % 4 == 0 ? "C" : (i % 4 == 1 ? "Am" : (i % 4 == 2 ? "F" : "G")));
        }
        // Mode 3 restarts at every line, giving 0, 4 and 8; mode 2 at every part, giving 0 and 4;
        // mode 1 runs through the whole song from 0.
        song.ApplyVoiceLeading(row.mode);
        EXPECT_EQ(song.voiceLeadingMode, row.mode);
        for (int32 i = 0; i < sections.CountItems(); ++i) {
            const SongFragment* each = static_cast<const SongFragment*>(sections.ItemAt(i));
            const bool unled = std::find(row.unled.begin(), row.unled.end(), i) != row.unled.end();
            // The saved octave tells whether a chord was voice-led: it keeps its initial mark only
            // on the first chord of a run, which has no predecessor to follow.
            EXPECT_EQ(each->chord.savedoctave == Chord::kNothingSaved, unled)
                << "mode " << row.mode << " section " << i;
        }
    }
}

} // namespace
