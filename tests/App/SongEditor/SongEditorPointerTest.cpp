// The pointer over the song editor without a button: the sizing cursors over the handles, the hover
// marks of the master track's labels, and the chord strip a progression dragged from its browser shows
// over the master track.
#include "SongEditorFixture.h"

#include "App/ChordSelector/ChordMessages.h"
#include "App/PhraseEditorElement/ChordVoicingEditorElement.h"
#include "App/SongEditor/SongEditorMidiDrop.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Platform/NativeWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/Screenshots.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

class SongEditorPointerTest : public SongEditorFixture {
protected:
    NativeCursor CursorAt(float x, float y) {
        window->native->InjectMotion(int32(x), int32(y), 0);
        EXPECT_TRUE(window->Settle());
        return window->native->Cursor();
    }
    // The master track's blocks, which a layout rebuilds and painting labels under the views: only used
    // under them.
    const std::vector<SectionBlock>& Blocks() { return *Row(kMasterTrackRow).sectionBlocks; }
    bool HasBlocks() {
        return Held([&] { return Row(kMasterTrackRow).sectionBlocks != nullptr; });
    }
    size_t CountBlocks() {
        return Held([&] { return Blocks().size(); });
    }
    const SectionBlock* FirstBlock() {
        return Held([&] { return &Blocks()[0]; });
    }
    float ChordY() {
        return Held([&] { return editor->Frame().top + float(Blocks()[0].y + 2); });
    }
    float BlockLeft(size_t i) {
        return Held([&] { return editor->Frame().left + float(Blocks()[i].x); });
    }
    float BlockRight(size_t i) {
        return Held([&] { return editor->Frame().left + float(Blocks()[i].x + Blocks()[i].width); });
    }
    CxRect RectOf(int32 kind) {
        return Held([&] { return editor->RowWindowRect(Row(kind)); });
    }
    CxRect TrackRect(int32 n) {
        return Held([&] { return editor->RowWindowRect(TrackRow(n)); });
    }
    float XOfMasterTick(int32 tick) {
        return Held([&] { return XOfTick(Row(kMasterTrackRow), tick); });
    }
    // The labels of the first section as last drawn: each paint sets them again, under the view lock.
    bool LabelsDrawn(CxRect SectionBlock::*a, CxRect SectionBlock::*b) {
        const UIViewLock views(window->window);
        return (Blocks()[0].*a).IsValid() && (Blocks()[0].*b).IsValid();
    }
    CxPoint LabelMiddle(CxRect SectionBlock::*label) {
        const UIViewLock views(window->window);
        const SectionBlock& first = Blocks()[0];
        const CxRect& rect = first.*label;
        const CxRect frame = editor->Frame();
        return CxPoint(frame.left + float(first.x) + (rect.left + rect.right) / 2,
                       frame.top + float(first.y) + (rect.top + rect.bottom) / 2);
    }
};

TEST_F(SongEditorPointerTest, HandlesShowTheirSizingCursors) {
    ASSERT_TRUE(HasBlocks());
    const size_t last = CountBlocks() - 1;
    const CxRect track = TrackRect(0);
    const CxRect ruler = RectOf(kRulerRow);
    struct Case {
        const char* where;
        float x, y;
        NativeCursor cursor;
    };
    const Case cases[] = {
        {"middle of a chord", (BlockLeft(1) + BlockRight(1)) / 2, ChordY(), NativeCursor::kArrow},
        {"last 6 pixels of a block", BlockRight(1) - 3, ChordY(), NativeCursor::kResizeHorizontal},
        {"middle of the next block", BlockLeft(2) + 12, ChordY(), NativeCursor::kArrow},
        {"first 6 pixels of a block", BlockLeft(2) + 2, ChordY(), NativeCursor::kResizeHorizontal},
        {"first 6 pixels of the first block", BlockLeft(0) + 2, ChordY(), NativeCursor::kArrow},
        {"bottom of a track header", 40, track.bottom - 3, NativeCursor::kResizeVertical},
        {"middle of a track header", 40, (track.top + track.bottom) / 2, NativeCursor::kArrow},
        {"bottom of the ruler's header", 40, ruler.bottom - 2, NativeCursor::kArrow},
        {"the song's end on the ruler", ruler.right - 4, ruler.top + 4, NativeCursor::kResizeHorizontal},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CursorAt(c.x, c.y), c.cursor) << c.where;
    // The last block's right edge is the song's end: the cursor is left as it was.
    CursorAt(BlockRight(1) - 3, ChordY());
    EXPECT_EQ(CursorAt(BlockRight(last) - 3, ChordY()), NativeCursor::kResizeHorizontal);
    CursorAt((BlockLeft(1) + BlockRight(1)) / 2, ChordY());
    EXPECT_EQ(CursorAt(BlockRight(last) - 3, ChordY()), NativeCursor::kArrow);
}

// Over a lane the lane's piano roll says what a press there would do: a phrase's grip sizes the phrase;
// elsewhere on the lane the arrow, whichever handle's cursor the pointer brought along.
TEST_F(SongEditorPointerTest, ALanesPianoRollShowsItsOwnCursors) {
    const CxRect track = TrackRect(0);
    PhraseEditorElement* lane = Held([&] { return TrackRow(0).pianoRoll; });
    ASSERT_NE(lane, nullptr);
    Phrase* phrase = song.TrackAt(0)->TrackPhraseAt(0);
    CxRect block, grip;
    {
        UIViewLock views(window->window);
        block = lane->PhraseRect(phrase);
        grip = lane->EndGripRect(phrase);
    }
    ASSERT_GT(block.Width(), 40.0f);
    const float middleY = std::floor((block.top + block.bottom) / 2);
    // The pointer comes into the view first: entering only sets the arrow.
    CursorAt(40, (track.top + track.bottom) / 2);
    EXPECT_EQ(CursorAt(40, track.bottom - 3), NativeCursor::kResizeVertical);
    EXPECT_EQ(CursorAt(std::floor((block.left + block.right) / 2), middleY), NativeCursor::kArrow)
        << "the middle of a phrase";
    EXPECT_EQ(CursorAt(std::floor(grip.left + 3), middleY), NativeCursor::kResizeHorizontal)
        << "the grip at a phrase's end";
    EXPECT_EQ(CursorAt(std::floor((block.left + block.right) / 2), middleY), NativeCursor::kArrow);
    // Away to a handle of the view's own and back onto the grip.
    EXPECT_EQ(CursorAt(40, track.bottom - 3), NativeCursor::kResizeVertical);
    EXPECT_EQ(CursorAt(std::floor(grip.left + 3), middleY), NativeCursor::kResizeHorizontal);
}

// On the chord-voicing lane, away from the chords' notes, a section edge that a press would move shows the
// sizing cursor and the lane marks the edge's tick; the composition's first and last edges stay put.
TEST_F(SongEditorPointerTest, TheVoicingLanesMovableSectionEdgesShowTheSizingCursorAndAreMarked) {
    editor->SetShowVoicingRow(true);
    Paint();
    ChordVoicingEditorElement* lane = Held([&] { return editor->VoicingEditor(); });
    ASSERT_NE(lane, nullptr);
    const CxRect rect = RectOf(kChordVoicingRow);
    const SongFragment* first = song.FragmentAt(0, 3);
    ASSERT_TRUE(first != nullptr && first->length >= 1024);
    const int32 edge = first->position + first->length;
    float middle = 0, boundary = 0, start = 0;
    {
        UIViewLock views(window->window);
        middle = std::floor(lane->TickToX(first->position + first->length / 2));
        boundary = std::floor(lane->TickToX(edge));
        start = std::floor(lane->TickToX(first->position));
    }
    struct Case {
        const char* where;
        float x;
        NativeCursor cursor;
        int32 marker;
    };
    const Case cases[] = {
        {"inside a section's right edge", boundary - 3, NativeCursor::kResizeHorizontal, edge},
        {"the middle of a section", middle, NativeCursor::kArrow, -1},
        {"inside the next section's left edge", boundary + 2, NativeCursor::kResizeHorizontal, edge},
        {"the composition's start", start + 2, NativeCursor::kArrow, -1},
    };
    // A height with no chord note at any of the places.
    float y = -1;
    for (float at = rect.top + 2; at < rect.bottom - 2 && y < 0; ++at) {
        UIViewLock views(window->window);
        bool clear = true;
        for (const Case& c : cases)
            clear = clear && !lane->IsChordNoteAt(CxPoint(c.x, at));
        if (clear)
            y = at;
    }
    ASSERT_GE(y, 0.0f);
    // The pointer comes into the view first: entering only sets the arrow.
    CursorAt(middle, y);
    for (const Case& c : cases) {
        EXPECT_EQ(CursorAt(c.x, y), c.cursor) << c.where;
        // The motion marks the edge on the mouse worker as the lane paints the mark.
        EXPECT_EQ(Held([&] { return lane->PositionMarker(); }), c.marker) << c.where;
    }
}

TEST_F(SongEditorPointerTest, ALabelUnderThePointerIsMarked) {
    ASSERT_TRUE(HasBlocks());
    ASSERT_TRUE(LabelsDrawn(&SectionBlock::scaleLabelRect, &SectionBlock::tempoLabelRect));
    const CxRect frame = editor->Frame();
    // The master track's label strip as drawn (the lanes below show hover marks of their own).
    const CxRect strip = RectOf(kMasterTrackRow);
    auto picture = [&] {
        Paint();
        std::vector<uint32_t> pixels;
        for (int32 y = int32(strip.top); y < int32(strip.bottom); ++y)
            for (int32 x = int32(strip.left); x < int32(strip.right); ++x)
                pixels.push_back(window->native->PresentedPixel(x, y));
        return pixels;
    };
    const std::vector<uint32_t> plain = picture();
    // The pointer comes into the view first: entering only sets the arrow.
    CursorAt(frame.left + float(editor->HeaderWidth()) + 40, TrackRect(1).top + 20);
    const CxPoint scale = LabelMiddle(&SectionBlock::scaleLabelRect);
    CursorAt(scale.x, scale.y);
    EXPECT_EQ(editor->hoverScaleBlock.load(), FirstBlock());
    EXPECT_EQ(editor->hoverTempoBlock.load(), nullptr);
    EXPECT_FALSE(picture() == plain) << "the hovered label is painted in the hover colour";
    {
        Screenshot shot;
        shot.pixels = window->native->PresentedImage(&shot.width, &shot.height);
        EXPECT_TRUE(SaveScreenshot("master-track-label-hover", shot));
    }
    const CxPoint tempo = LabelMiddle(&SectionBlock::tempoLabelRect);
    CursorAt(tempo.x, tempo.y);
    EXPECT_EQ(editor->hoverScaleBlock.load(), nullptr);
    EXPECT_EQ(editor->hoverTempoBlock.load(), FirstBlock());
    // Off the labels, on a lane, the marks go and the row looks as before.
    CursorAt(frame.left + float(editor->HeaderWidth()) + 40, TrackRect(1).top + 20);
    EXPECT_EQ(editor->hoverTempoBlock.load(), nullptr);
    EXPECT_TRUE(picture() == plain) << "the strip looks as before";
}

// A drag over the master track marks the label under the pointer as a plain move does, without a cursor
// of the view's own; over a lane the marks go.
TEST_F(SongEditorPointerTest, ALabelUnderADragIsMarkedAndTheDragKeepsItsCursor) {
    ASSERT_TRUE(HasBlocks());
    ASSERT_TRUE(LabelsDrawn(&SectionBlock::scaleLabelRect, &SectionBlock::signatureLabelRect));
    const CxRect frame = editor->Frame();
    ChordProgression progression;
    Chord chord = Chord::ChordFromText("Am");
    chord.length = 512;
    progression.AddChord(chord);
    CxMessage drag(FourCC("DRpr"));
    AddProgression(drag, "chordprogression", progression);
    auto move = [&](CxPoint at) {
        ASSERT_TRUE(window->window->LockViews());
        editor->MouseMoved(at, UIView::kTransitInside, &drag);
        window->window->UnlockViews();
        ASSERT_TRUE(window->Settle());
    };
    // Whatever the set-up left queued runs first: a pointer event still due would set the cursor again.
    ASSERT_TRUE(window->Settle());
    // Set on the window thread, which the settling above does not wait for.
    window->window->SetCursor(NativeCursor::kMove);
    ASSERT_TRUE(WaitUntil([&] { return window->native->Cursor() == NativeCursor::kMove; }));
    move(LabelMiddle(&SectionBlock::scaleLabelRect));
    EXPECT_EQ(editor->hoverScaleBlock.load(), FirstBlock());
    move(LabelMiddle(&SectionBlock::signatureLabelRect));
    EXPECT_EQ(editor->hoverScaleBlock.load(), nullptr);
    EXPECT_EQ(editor->hoverSignatureBlock.load(), FirstBlock());
    move(CxPoint(frame.left + float(editor->HeaderWidth()) + 40, TrackRect(1).top + 20));
    EXPECT_EQ(editor->hoverSignatureBlock.load(), nullptr);
    EXPECT_EQ(window->native->Cursor(), NativeCursor::kMove) << "a drag shows its own cursor";
}

TEST_F(SongEditorPointerTest, AProgressionDraggedOverTheMasterTrackShowsItsChordsAtThePointer) {
    ChordProgression progression;
    progression.SetName("Four");
    for (const char* name : {"C", "Am", "F", "G"}) {
        Chord chord = Chord::ChordFromText(name);
        chord.length = 512;
        progression.AddChord(chord);
    }
    CxMessage drag(FourCC("DRpr"));
    AddProgression(drag, "chordprogression", progression);
    const CxRect rect = RectOf(kMasterTrackRow);
    const float y = (rect.top + rect.bottom) / 2;
    auto move = [&](float x, const CxMessage* message, int32 transit) {
        ASSERT_TRUE(window->window->LockViews());
        editor->MouseMoved(CxPoint(x, y), transit, message);
        window->window->UnlockViews();
        ASSERT_TRUE(window->Settle());
    };
    move(XOfMasterTick(2048) + 2, &drag, UIView::kTransitEntered);
    // The strip's layer is painted, and closed, on the window thread: read under the views.
    SongEditorMidiChords* strip = Held([&] { return editor->MidiChordStrip(); });
    ASSERT_NE(strip, nullptr);
    CxPoint at;
    Held([&] {
        ASSERT_NE(strip->Layer(), nullptr);
        ASSERT_EQ(strip->Shown().size(), 4u);
        for (const Chord& chord : strip->Shown())
            EXPECT_EQ(chord.length, 512);
        window->window->GetLayerInfo(strip->Layer(), &at, nullptr, nullptr, nullptr);
    });
    EXPECT_FLOAT_EQ(at.x, XOfMasterTick(2048));
    Paint();
    {
        Screenshot shot;
        shot.pixels = window->native->PresentedImage(&shot.width, &shot.height);
        EXPECT_TRUE(SaveScreenshot("master-track-progression-strip", shot));
    }
    // Ctrl lays the chords over the sections from the one under the pointer.
    CxMessage anchored(drag);
    anchored.AddInt32("modifiers", int32(kModifierControl));
    move(XOfMasterTick(1024 + 300), &anchored, UIView::kTransitInside);
    Held([&] {
        EXPECT_TRUE(strip->Anchored());
        for (const Chord& chord : strip->Shown())
            EXPECT_EQ(chord.length, 1024);
    });
    // Off the master track the strip goes.
    move(XOfMasterTick(2048), nullptr, UIView::kTransitInside);
    EXPECT_EQ(Held([&] { return strip->Layer(); }), nullptr);
    EXPECT_TRUE(steps.empty());
}

} // namespace
