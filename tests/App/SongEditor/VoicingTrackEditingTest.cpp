// Presses on the voicing track's lane: a chord tone clicked sounds or falls silent in the section's voicing
// (renamed "Custom"), Ctrl+click adds or removes a pitch class of the section's chord, and the refusals
// and the presses that hit nothing change nothing.
#include "App/PhraseEditorElement/ChordVoicingEditorElement.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Song/SongFragment.h"
#include "Duolith/Windows/UILayer.h"
#include "Platform/NativeWindow.h"
#include "SongEditorFixture.h"

#include <cmath>
#include <cstring>

namespace {

class VoicingTrackEditingTest : public SongEditorFixture {
protected:
    void SetUp() override {
        SongEditorFixture::SetUp();
        editor->SetShowVoicingRow(true);
        Paint();
        element = Held([&] { return editor->VoicingEditor(); });
        ASSERT_NE(element, nullptr);
        ASSERT_GT(Held([&] { return element->CountChordSpans(); }), 1);
        section = Held([&] { return element->ChordSpanAt(0).fragment; });
        ASSERT_NE(section, nullptr);
        // The refusals are shown by the song editor; the test notes them too.
        auto shown = element->EditServices().refuse;
        element->EditServices().refuse = [this, shown](CxPoint at, const char* text) {
            refusals.emplace_back(text);
            shown(at, text);
        };
        element->EditServices().preview = [this](const Chord& chord, const Scale*) {
            previews.push_back(chord.voicing.Text());
        };
    }
    void TearDown() override {
        while (window->window->CountLayers() > 0)
            window->window->CloseTopLayer(true);
        SongEditorFixture::TearDown();
    }
    // A press on the row of the pitch in the middle of the first section.
    // The lane lays its rows and spans out as the window paints it: read under the views.
    CxPoint PitchPoint(int32 pitch) {
        return Held([&] {
            return CxPoint(std::floor(element->TickToX(512)),
                           std::floor(element->RowTop(pitch) + element->RowHeight() / 2));
        });
    }
    void ClickPitch(int32 pitch, uint32 modifiers = 0) {
        const CxPoint at = PitchPoint(pitch);
        const float x = at.x, y = at.y;
        window->native->InjectClicks(int32(x), int32(y), 1, 1, modifiers);
        ASSERT_TRUE(window->Settle());
        window->native->InjectMotion(int32(x), int32(y), 0);
        ASSERT_TRUE(window->Settle());
        Paint();
    }
    int32 Voiced() {
        return Held([&] {
            int32 count = 0;
            for (const uint8 on : element->ChordSpanAt(0).voicedByPitch)
                count += on != 0 ? 1 : 0;
            return count;
        });
    }
    // As an edit changes the chord the master track and the lane paint: under the views and the composition.
    void SetChord(const char* text) {
        Edit([&] {
            section->chord.ChangeChord(Chord::ChordFromText(text), false);
            section->chord.SetVoicing(CxString());
            section->chord.Render(section->GetScale());
        });
        editor->Refresh();
        Paint();
    }

    ChordVoicingEditorElement* element = nullptr;
    SongFragment* section = nullptr;
    std::vector<std::string> refusals;
    std::vector<std::string> previews;
};

TEST_F(VoicingTrackEditingTest, ClickedTonesSoundOrFallSilentInACustomVoicing) {
    SetChord("C");
    ASSERT_EQ(Voiced(), 3);
    const int32 root = section->chord.pitches[0];
    // The root an octave up joins the voicing: its first item doubles.
    ClickPitch(root + 12);
    EXPECT_EQ(std::string(section->chord.voicing.Text()), "Custom@0,1;0;0");
    EXPECT_EQ(Voiced(), 4);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].rfind("Chord changed to '", 0), 0u) << steps[0];
    EXPECT_TRUE(section->selected != 0);
    // The change previews (bit 0 of the preview setting) with the new voicing.
    ASSERT_FALSE(previews.empty());
    EXPECT_EQ(previews.back(), "Custom@0,1;0;0");
    // And leaves again: a triad sounding at its own pitches.
    ClickPitch(root + 12);
    EXPECT_EQ(std::string(section->chord.voicing.Text()), "Custom@0;0;0");
    EXPECT_EQ(Voiced(), 3);
    EXPECT_TRUE(refusals.empty());
    // Down to two notes, then no further.
    ClickPitch(root + 4);
    EXPECT_EQ(Voiced(), 2);
    EXPECT_EQ(std::string(section->chord.voicing.Text()), "Custom@0;;0");
    const size_t before = steps.size();
    ClickPitch(root);
    EXPECT_EQ(Voiced(), 2);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0], ChordVoicingEditorElement::kTwoVoicedText);
    EXPECT_EQ(steps.size(), before);
}

TEST_F(VoicingTrackEditingTest, CtrlClicksAddAndRemovePitchClassesOfTheChord) {
    SetChord("D");
    const int32 root = section->chord.pitches[0];
    ASSERT_EQ(root % 12, 2);
    // C above D is no tone of D major: pitch class 10 above the root joins the chord.
    const int32 c = root + 10;
    ClickPitch(c, kNativeControl);
    EXPECT_TRUE(section->chord.HasInterval(10)) << section->chord.name;
    EXPECT_EQ(section->chord.UsedNoteCount(), 4);
    EXPECT_TRUE(Held([&] { return element->ChordSpanAt(0).voicedByPitch[c] != 0; }));
    EXPECT_EQ(std::string(section->chord.voicing.Text()).rfind("Custom@", 0), 0u);
    EXPECT_EQ(steps.size(), 1u);
    // Ctrl on a tone takes its whole pitch class out.
    ClickPitch(c, kNativeControl);
    EXPECT_FALSE(section->chord.HasInterval(10));
    EXPECT_EQ(section->chord.UsedNoteCount(), 3);
    EXPECT_EQ(steps.size(), 2u);
    // A chord of two notes keeps them.
    ClickPitch(root + 4, kNativeControl);
    ASSERT_EQ(section->chord.UsedNoteCount(), 2);
    ClickPitch(root, kNativeControl);
    EXPECT_EQ(section->chord.UsedNoteCount(), 2);
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0], ChordVoicingEditorElement::kTwoNotesText);
}

TEST_F(VoicingTrackEditingTest, PressesThatMatchNothingChangeNothing) {
    SetChord("C");
    const std::string voicing = section->chord.voicing.Text();
    const int32 root = section->chord.pitches[0];
    // The chord changed behind the track's back: G is shown as a tone but matches no note of Am.
    Edit([&] { section->chord.ChangeChord(Chord::ChordFromText("Am"), false); });
    ClickPitch(root + 7, kNativeControl);
    EXPECT_STREQ(section->chord.name, Chord::ChordFromText("Am").name);
    EXPECT_TRUE(steps.empty());
    editor->Refresh();
    Paint();
    // A background click only selects and previews the section's chord as it is.
    Edit([&] { section->selected = 0; });
    previews.clear();
    ClickPitch(root + 1);
    EXPECT_TRUE(section->selected != 0);
    EXPECT_EQ(previews.size(), 1u);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(std::string(section->chord.voicing.Text()), voicing);
}

TEST_F(VoicingTrackEditingTest, ASectionThatLeftTheSongAndAFullChordAreNotEdited) {
    SetChord("C");
    const std::string voicing = section->chord.voicing.Text();
    const int32 root = section->chord.pitches[0];
    // Taken out of the song after the track was built: its span is stale and a press edits nothing.
    SongFragment* parent = section->parent;
    const int32 index = parent->IndexOfChild(section);
    Edit([&] { ASSERT_TRUE(parent->RemoveChild(section)); });
    element->MouseDown(PitchPoint(root + 12), 1, 1, 0);
    Edit([&] { parent->InsertChildBefore(section, parent->ChildAt(index)); });
    EXPECT_EQ(std::string(section->chord.voicing.Text()), voicing);
    EXPECT_FALSE(Held([&] { return element->ChordDataChanged(); }));
    EXPECT_TRUE(steps.empty());
    // A chord of 32 notes (C and G over sixteen octaves) takes no 33rd by Ctrl+click.
    Edit([&] {
        Chord& full = section->chord;
        full.notecount = Chord::kMaxNotes;
        for (int32 i = 0; i < Chord::kMaxNotes; ++i)
            full.notes[i] = int16((i % 2 == 0 ? 0 : 7) + 12 * (i / 2));
        full.Render(section->GetScale());
    });
    editor->Refresh();
    Paint();
    ASSERT_EQ(Held([&] { return element->ChordSpanAt(0).degreeByPitch[root + 2]; }), 0);
    ClickPitch(root + 2, kNativeControl);
    EXPECT_EQ(section->chord.UsedNoteCount(), Chord::kMaxNotes);
    EXPECT_FALSE(section->chord.HasInterval(2));
    EXPECT_TRUE(steps.empty());
}

// The margin rows below pitch 0 are drawn but are no pitch: a press there touches nothing.
TEST(VoicingTrackRows, RowsBelowPitchZeroAreNoPitch) {
    StandardHarmonyLibraries libraries;
    SongFragment section;
    section.chord = Chord::ChordFromText("C");
    section.chord.SetOctave(0);
    Scale scale;
    scale.SetByName("Major", 0);
    ChordVoicingEditorElement element(ChordVoicingEditorElement::kSongEditorOptions);
    element.ResizeTo(400, 200, false);
    element.SetTimeRange(0, 1024);
    element.SetHorizontalZoom(64);
    element.SetHeight(200);
    element.SetRowMargin(4);
    element.AddChordSpan(0, 1024, &section.chord, scale, &section);
    element.FitPitchRange();
    ASSERT_LT(element.ContentBottom(), 0);
    bool called = false;
    VoicingEditServices services;
    services.selectionChanged = [&] { called = true; };
    services.chordChanged = [&](SongFragment*, const char*) { called = true; };
    element.SetEditServices(services);
    const HarmonySpan before = element.ChordSpanAt(0);
    const float y = element.RowTop(-2) + element.RowHeight() / 2;
    ASSERT_EQ(element.YToPitch(y), -2);
    element.MouseDown(CxPoint(element.TickToX(512), y), 1, 1, 0);
    EXPECT_FALSE(called);
    EXPECT_EQ(std::memcmp(&before, &element.ChordSpanAt(0), sizeof before), 0);
    EXPECT_FALSE(element.ChordDataChanged());
}

} // namespace
