// The piano-roll element's rules: the note labels of the chord, scale and offset forms, the quantised
// row height, the lanes of overlapping notes, and what it paints for a phrase on a headless window.
#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "App/PhraseEditorElement/PianoRollColors.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "support/BuiltinFaces.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

namespace {

PhraseNote Note(uint32 flags, int32 index, int32 steps = 0, int32 semis = 0) {
    PhraseNote note;
    note.noteflags = flags;
    note.noteindex = int8(index);
    note.noteoffsetsteps = int8(steps);
    note.noteoffsetsemi = int8(semis);
    return note;
}

PhraseNote Sounding(int16 pitch, int32 start, int32 length) {
    PhraseNote note;
    note.noteflags = PhraseNote::kAbsolute;
    note.pitch = pitch;
    note.startbeat = start;
    note.notelength = length;
    note.velocity = 100;
    return note;
}

std::string Label(const PhraseNote& note) {
    char text[64];
    PhraseEditorElement::NoteLabelText(note, text, sizeof text);
    return text;
}

TEST(PianoRollRules, NoteLabelsNameChordScaleAndOffsetForms) {
    struct Case {
        PhraseNote note;
        const char* label;
    };
    const Case cases[] = {
        {Note(PhraseNote::kChordNote, 2, 2, -1), "5th+II-1"},
        {Note(PhraseNote::kChordNote | PhraseNote::kCountFromTop, -3), "(Top-2)"},
        {Note(PhraseNote::kChordNote | PhraseNote::kCountFromTop, -1), "(Top)"},
        {Note(PhraseNote::kChordNote, 0), "Root"},
        {Note(PhraseNote::kScaleNote, 23), "XXIV"},
        {Note(PhraseNote::kScaleNote, 24), "Scale(24)"},
        {Note(PhraseNote::kScaleNote, 0, -3), "I-III"},
        {Note(PhraseNote::kBassNote, 0), "Bass"},
        {Note(0, 0), "Error"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Label(c.note), c.label);
    // A short buffer gets a cut, terminated text.
    char small[4];
    PhraseEditorElement::NoteLabelText(Note(PhraseNote::kScaleNote, 24), small, sizeof small);
    EXPECT_STREQ(small, "Sca");
}

// A phrase transposed up a fifth sounds its absolute note at G4; the note's own parameter, untransposed,
// is the C4 it was written as. The other forms are the same either way: transposition moves the harmony.
TEST(PianoRollRules, UntransposedLabelsNameAnAbsoluteNotesWrittenPitch) {
    PhraseNote absolute = Note(PhraseNote::kAbsolute, 60);
    absolute.pitch = 67;
    char sounding[64], written[64], writtenG[64];
    PhraseEditorElement::NoteLabelText(absolute, sounding, sizeof sounding);
    PhraseEditorElement::NoteLabelText(absolute, written, sizeof written, true);
    absolute.noteindex = 67;
    PhraseEditorElement::NoteLabelText(absolute, writtenG, sizeof writtenG, true);
    EXPECT_STREQ(sounding, writtenG);
    EXPECT_STRNE(written, sounding);
    char plain[64];
    PhraseEditorElement::NoteLabelText(Note(PhraseNote::kChordNote, 2, 2, -1), plain, sizeof plain, true);
    EXPECT_STREQ(plain, "5th+II-1");
}

TEST(PianoRollRules, ZoomStaysWithinOneTo1024) {
    PhraseEditorElement element(0, PhraseEditorElement::kModeTrackLane);
    for (const auto& [asked, stored] :
         {std::pair{0, 1}, std::pair{-5, 1}, std::pair{1, 1}, std::pair{1000000, 1024}}) {
        element.SetZoom(asked);
        EXPECT_EQ(element.Zoom(), stored) << asked;
    }
}

TEST(PianoRollRules, RowHeightsAreQuantised) {
    PhraseEditorElement element(0, PhraseEditorElement::kModeTrackLane);
    element.SetMaxRowHeight(64);
    element.SetHeight(400);
    struct Case {
        float wanted, height;
    };
    for (const Case c : {Case{0.7f, 0.5f}, Case{0.3f, 0.25f}, Case{0.1f, 0.2f}, Case{7.6f, 8.0f},
                         Case{1.4f, 1.0f}, Case{200.0f, 64.0f}}) {
        element.FitRowHeight(c.wanted);
        EXPECT_FLOAT_EQ(element.RowHeight(), c.height) << c.wanted;
    }
}

// The auto-zoom switch is a setting of its own: it leaves the flag bit that makes the height follow
// the bounds alone.
TEST(PianoRollRules, AutoZoomLeavesTheFlagWordAlone) {
    PhraseEditorElement element(0, PhraseEditorElement::kModeTrackLane);
    const uint64 flags = element.Flags64();
    element.SetAutoZoom(true);
    EXPECT_TRUE(element.AutoZoom());
    EXPECT_EQ(element.Flags64(), flags);
    EXPECT_EQ(flags & PhraseEditorElement::kHeightFollowsBounds, 0u);
    element.SetAutoZoom(false);
    EXPECT_FALSE(element.AutoZoom());
}

// Fitting sixteen beats into a width: whole pixels per beat, never below one.
TEST(PianoRollRules, ZoomFitsTheWidthNeverBelowOne) {
    PhraseEditorElement element(0, PhraseEditorElement::kModeTrackLane);
    element.SetVisibleRange(0, 16 * 256);
    struct Case {
        float width;
        int32 zoom;
    };
    for (const Case c : {Case{320, 20}, Case{330, 20}, Case{15, 1}, Case{0, 1}, Case{-1, 1}}) {
        element.FitZoomToWidth(c.width);
        EXPECT_EQ(element.Zoom(), c.zoom) << c.width;
    }
    element.FitZoomToWidth(1000000);
    EXPECT_GE(element.Zoom(), 1);
    EXPECT_LE(element.Zoom(), 1024);
}

// The row-height ladder within the element's limits, and the wheel's scroll that stops at a bottom row
// of 96.
TEST(PianoRollRules, RowZoomLadderAndWheelStayInTheirLimits) {
    struct Case {
        int32 minimum, maximum;
        float start;
        int32 steps;
        float result;
    };
    for (const Case c :
         {Case{0, 16, 0.25f, -1, 0.2f}, Case{0, 16, 0.25f, 1, 0.5f}, Case{0, 16, 0.5f, 1, 1.0f},
          Case{0, 16, 8.0f, 2, 10.0f}, Case{0, 16, 16.0f, 1, 16.0f}, Case{3, 16, 0.5f, 1, 3.0f},
          Case{3, 16, 4.0f, -3, 3.0f}}) {
        PhraseEditorElement element(0, PhraseEditorElement::kModeTrackLane);
        element.ResizeTo(300, 200, false);
        element.SetHeight(200);
        element.SetMinRowHeight(c.minimum);
        element.SetMaxRowHeight(c.maximum);
        element.FitRowHeight(c.start);
        ASSERT_FLOAT_EQ(element.RowHeight(), c.start);
        element.ZoomRows(c.steps);
        EXPECT_FLOAT_EQ(element.RowHeight(), c.result) << c.start << " " << c.steps;
    }
    PhraseEditorElement element(0, PhraseEditorElement::kModeTrackLane);
    element.ResizeTo(300, 200, false);
    element.SetHeight(200);
    element.FitRowHeight(8);
    element.ScrollPitch(-1000);
    element.ScrollPitch(95);
    element.MouseWheel(CxPoint(10, 10), -50, 0);
    EXPECT_EQ(element.BottomPitch(), 96);
    element.MouseWheel(CxPoint(10, 10), -50, 0);
    EXPECT_EQ(element.BottomPitch(), 96);
    for (int32 i = 0; i < 60; ++i)
        element.MouseWheel(CxPoint(10, 10), 50, 0);
    EXPECT_EQ(element.BottomPitch(), 0);

    // The inverted wheel setting turns both the scroll and the zoom round.
    PianoRollSettings::Get().reverseWheel = true;
    element.MouseWheel(CxPoint(10, 10), 50, 0);
    EXPECT_EQ(element.BottomPitch(), 2);
    const float height = element.RowHeight();
    element.MouseWheel(CxPoint(10, 10), -50, 0x2); // Ctrl
    EXPECT_GT(element.RowHeight(), height);
    PianoRollSettings::Get().reverseWheel = false;
}

TEST(PianoRollRules, OverlappingNotesOfOnePitchShareAGroupOfLanes) {
    Phrase phrase(nullptr);
    phrase.SetLength(1024);
    PhraseDefinition& shown = phrase.flattened;
    shown.AddNote(Sounding(60, 0, 256));
    shown.AddNote(Sounding(60, 128, 256));
    shown.AddNote(Sounding(60, 384, 128)); // only touches the second
    shown.AddNote(Sounding(62, 0, 512));   // another pitch
    PhraseEditorElement element(0, PhraseEditorElement::kModePhraseEditor);
    element.SetOverlapLanes(2);
    element.AddPhrase(&phrase);
    element.UpdateOverlapLanes();
    EXPECT_EQ(shown.NoteAt(0).editmark1, 0x20);
    EXPECT_EQ(shown.NoteAt(1).editmark1, 0x21);
    EXPECT_EQ(shown.NoteAt(2).editmark1, 0);
    EXPECT_EQ(shown.NoteAt(3).editmark1, 0);
    element.ClearContents();

    // Twenty notes over each other: fifteen lanes at most, the later notes sharing the last.
    Phrase crowded(nullptr);
    crowded.SetLength(1024);
    for (int32 i = 0; i < 20; ++i)
        crowded.flattened.AddNote(Sounding(60, i, 512));
    PhraseEditorElement many(0, PhraseEditorElement::kModePhraseEditor);
    many.SetOverlapLanes(2);
    many.AddPhrase(&crowded);
    many.UpdateOverlapLanes();
    for (int32 i = 0; i < 20; ++i) {
        const uint8 mark = crowded.flattened.NoteAt(i).editmark1;
        EXPECT_EQ(mark >> 4, 15) << i;
        EXPECT_EQ(mark & 0xF, std::min(i, 14)) << i;
    }
    many.ClearContents();
}

class PianoRollPaintTest : public BuiltinFacesTest {
protected:
    void SetUp() override {
        BuiltinFacesTest::SetUp();
        SongEditorContext::RegisterColorRoles(manager);
    }
};

TEST_F(PianoRollPaintTest, APhraseShowsAsABlockWithItsNotesOnTheirRows) {
    TestWindow window(600, 200);
    auto phrase = std::make_unique<Phrase>(nullptr);
    phrase->SetLength(1024);
    phrase->processed.AddNote(Sounding(60, 256, 256));
    auto* element =
        new PhraseEditorElement(PhraseEditorElement::kTimeGrid, PhraseEditorElement::kModeTrackLane);
    element->SetZoom(64);
    element->SetVisibleRange(0, 4096);
    element->SetMaxRowHeight(16);
    element->SetHeight(150);
    element->AddPhrase(phrase.get());
    element->Rebuild();
    window.window->LockViews();
    element->MoveTo(CxPoint(20, 20), false);
    element->ResizeTo(500, 150, false);
    window.window->UnlockViews();
    window.Add(element);
    element->FitRowHeight(8);
    element->Invalidate(0);
    ASSERT_TRUE(window.window->UpdateNow());

    float left = 0, top = 0, right = 0, bottom = 0;
    element->NoteRect(phrase.get(), phrase->processed.NoteAt(0), &left, &top, &right, &bottom);
    ASSERT_LT(left, right);
    ASSERT_LT(top, bottom);
    // One beat at 64 pixels per beat.
    EXPECT_NEAR(right - left, 64.0f, 1.0f);
    const uint32 workspace = PianoRollColors::Role(PianoRollColors::kWorkspace);
    const uint32 inside =
        window.native->PresentedPixel(int32_t((left + right) / 2), int32_t((top + bottom) / 2));
    EXPECT_NE(inside, workspace);
    // The phrase's block spans its length, and the note lies inside it.
    const CxRect block = element->PhraseRect(phrase.get());
    EXPECT_NEAR(block.Width(), 256.0f, 2.0f);
    EXPECT_GE(left, block.left);
    EXPECT_LE(right, block.right);
    window.window->LockViews();
    element->ClearContents();
    window.window->UnlockViews();
}

// A compact row shows each onset as a mark as tall as its accent is strong; the selected onset's mark is
// lighter inside.
TEST_F(PianoRollPaintTest, CompactRowOnsetsShowMarksByAccentAndSelection) {
    TestWindow window(600, 100);
    auto phrase = std::make_unique<Phrase>(nullptr);
    phrase->SetLength(2048);
    const int8 levels[4] = {-1, -2, -3, -1};
    for (int32 i = 0; i < 4; ++i) {
        PhraseNote onset = Sounding(60, 256 * i, 128);
        onset.level = levels[i];
        if (i == 3)
            onset.noteflags |= PhraseNote::kSelected;
        phrase->definition.AddNote(onset);
        phrase->processed.AddNote(onset);
        phrase->flattened.AddNote(onset);
    }
    auto* element =
        new PhraseEditorElement(PhraseEditorElement::kRhythmRow, PhraseEditorElement::kModeLaneNotes);
    element->SetZoom(64);
    element->SetVisibleRange(0, 2048);
    element->AddPhrase(phrase.get());
    element->Rebuild();
    window.window->LockViews();
    element->MoveTo(CxPoint(20, 20), false);
    element->ResizeTo(500, 40, false);
    window.window->UnlockViews();
    window.Add(element);
    element->Invalidate(0);
    ASSERT_TRUE(window.window->UpdateNow());

    // The colour of a point inside the i-th onset's mark, dy pixels below the note's top, and of the row
    // between two marks at that height.
    auto at = [&](int32 i, float dy, float dx = 1) {
        float left = 0, top = 0, right = 0, bottom = 0;
        element->NoteRect(phrase.get(), phrase->flattened.NoteAt(i), &left, &top, &right, &bottom);
        return window.native->PresentedPixel(int32_t(left + dx), int32_t(top + dy));
    };
    auto row = [&](int32 i, float dy) { return at(i, dy, 30); };
    // All stand on the floor; the strong bar reaches the top, the medium one half way, the weak one not.
    for (int32 i = 0; i < 3; ++i)
        EXPECT_NE(at(i, 14), row(i, 14)) << i;
    EXPECT_NE(at(0, 4), row(0, 4));
    EXPECT_EQ(at(1, 4), row(1, 4));
    EXPECT_EQ(at(2, 4), row(2, 4));
    EXPECT_NE(at(1, 8), row(1, 8));
    EXPECT_EQ(at(2, 8), row(2, 8));
    // The selected onset's bar is full height and lighter inside than at its edge.
    EXPECT_NE(at(3, 4), row(3, 4));
    EXPECT_NE(at(3, 10, 4), at(3, 10, 0));
    window.window->LockViews();
    element->ClearContents();
    window.window->UnlockViews();
}

} // namespace

// The marker's rectangle starts where the notes start (pitch column, padding, margin) and moves with the
// zoom; without the marker flag it is empty.
TEST(PianoRollRules, MarkerRectFollowsTheMarkerTickAndTheColumns) {
    struct Case {
        uint64 flags;
        int32 tick;
        float left;
    };
    using E = PhraseEditorElement;
    // Frame left 10, margin 2, zoom 32 (an eighth of a pixel a tick): 512 ticks are 64 pixels.
    const Case cases[] = {{E::kPositionMarker, 0, 10 + 2 - 1},
                          {E::kPositionMarker, 512, 10 + 2 + 64 - 1},
                          {E::kPositionMarker | E::kPitchColumn | E::kPadLeft, 512, 10 + 40 + 6 + 2 + 64 - 1},
                          {E::kPositionMarker | E::kPitchColumn | E::kRhythmRow, 256, 10 + 14 + 2 + 32 - 1}};
    for (const Case& c : cases) {
        PhraseEditorElement element(c.flags, PhraseEditorElement::kModePhraseEditor);
        element.MoveTo(CxPoint(10, 20), false);
        element.SetZoom(32);
        element.SetPitchColumnWidth(40);
        element.SetHeight(100);
        element.margin = 2;
        element.markerTick = c.tick;
        const CxRect rect = element.MarkerRect();
        EXPECT_FLOAT_EQ(rect.left, c.left) << c.tick;
        EXPECT_FLOAT_EQ(rect.right, c.left + 2) << "three pixels, right inclusive";
        EXPECT_FLOAT_EQ(rect.top, 22);
        EXPECT_FLOAT_EQ(rect.bottom, 22 + 96);
    }
    PhraseEditorElement hidden(0, PhraseEditorElement::kModePhraseEditor);
    const CxRect none = hidden.MarkerRect();
    EXPECT_FLOAT_EQ(none.right, -1);
    EXPECT_FLOAT_EQ(none.bottom, -1);
}
