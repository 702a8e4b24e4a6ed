// The wheel on the song editor: Ctrl zooms the timeline around the pointer's tick over the ruler and the
// master track, and scrolls the view elsewhere, within the content.
#include "SongEditorFixture.h"

#include "Platform/NativeWindow.h"
#include "support/WaitFor.h"

#include <atomic>
#include <thread>

namespace {

// Counts the key-range hints the composition page is sent.
class CompositionPageStandIn : public Context {
public:
    CompositionPageStandIn() : Context("Composition", nullptr) {}
    // A hint may still be delivered on the shared looper: it ends before the stand-in goes.
    ~CompositionPageStandIn() override { StopDeliveries(); }
    int32 MessageReceived(CxMessage* message) override {
        if (message->what == FourCC("msgP"))
            ++hints;
        return 1;
    }
    std::atomic<int32> hints{0};
};

class SongEditorWheelTest : public SongEditorFixture {
protected:
    // The window lays the rows and the rolls out, and the wheel zooms and moves the keys on the mouse
    // worker: all of it is read under the views.
    float RowTop(int32 kind) {
        return Held([&] { return float(Row(kind).y); });
    }
    float TrackTop(int32 n) {
        return Held([&] { return float(TrackRow(n).y); });
    }
    CxRect TrackRect(int32 n) {
        return Held([&] { return editor->RowWindowRect(TrackRow(n)); });
    }
    PhraseEditorElement* Roll(int32 n) {
        return Held([&] { return TrackRow(n).pianoRoll; });
    }
    int32 ZoomNow() {
        return Held([&] { return editor->Zoom(); });
    }
    int16 Bottom(PhraseEditorElement* roll) {
        return Held([&] { return roll->BottomPitch(); });
    }
    float RowHeightOf(PhraseEditorElement* roll) {
        return Held([&] { return roll->RowHeight(); });
    }
};

TEST_F(SongEditorWheelTest, CtrlWheelStepsTheZoomAndKeepsThePointersTick) {
    struct Case {
        int32 zoom, notches, result;
    };
    for (const Case c : {Case{11, 1, 12}, Case{12, 1, 13}, Case{12, -1, 10}, Case{5, -1, 4}, Case{4, -1, 4},
                         Case{32, 1, 35}, Case{100, -1, 90}}) {
        Edit([&] { editor->SetZoom(c.zoom, true); });
        Wheel(float(editor->HeaderWidth() + 40), RowTop(kRulerRow) + 2, c.notches, kNativeControl);
        EXPECT_EQ(ZoomNow(), c.result) << c.zoom << " " << c.notches;
    }
    // Wide enough to scroll: the tick under the pointer stays there.
    Edit([&] { editor->SetZoom(96, true); });
    const float masterX = Held([&] { return float(Row(kMasterTrackRow).x); });
    const float x = 700;
    const float tickBefore = (x + editor->ScrollOffset().x - 6 - masterX) * 256.0f / 96.0f;
    Wheel(x, RowTop(kMasterTrackRow) + 5, 1, kNativeControl);
    ASSERT_EQ(ZoomNow(), 105);
    EXPECT_GT(editor->ScrollOffset().x, 0.0f);
    const float tickAfter = (x + editor->ScrollOffset().x - 6 - masterX) * 256.0f / 105.0f;
    EXPECT_NEAR(tickAfter, tickBefore, 256.0f / 105.0f + 1.0f);
    // The section blocks follow the new zoom.
    EXPECT_EQ(Held([&] { return (*Row(kMasterTrackRow).sectionBlocks)[1].width; }), 105 * 4);
}

TEST_F(SongEditorWheelTest, WheelScrollsWithinTheContent) {
    Edit([&] { editor->SetZoom(96, true); });
    const float headerX = 20;
    const float trackY = TrackTop(0) + 5;
    const float width = Held([&] { return editor->DataRect(nullptr, nullptr).Width(); });
    // Without Ctrl over the ruler a notch away from the user goes 60 pixels right.
    Wheel(float(editor->HeaderWidth() + 40), RowTop(kRulerRow) + 2, 1, 0);
    EXPECT_EQ(editor->ScrollOffset().x, 60.0f);
    Wheel(float(editor->HeaderWidth() + 40), RowTop(kRulerRow) + 2, -1, 0);
    EXPECT_EQ(editor->ScrollOffset().x, 0.0f);
    // Shift over the headers: towards the user 150 pixels right, 25 with Ctrl, away back to 0.
    Wheel(headerX, trackY, -1, kNativeShift);
    EXPECT_EQ(editor->ScrollOffset().x, 150.0f);
    Wheel(headerX, trackY, -1, kNativeShift | kNativeAlt);
    EXPECT_EQ(editor->ScrollOffset().x, 175.0f);
    // One step per event, whatever its size.
    Wheel(headerX, trackY, 3, kNativeShift);
    EXPECT_EQ(editor->ScrollOffset().x, 25.0f);
    Wheel(headerX, trackY, 1, kNativeShift);
    EXPECT_EQ(editor->ScrollOffset().x, 0.0f);
    // Never further than the content allows.
    for (int32 i = 0; i < 40; ++i)
        Wheel(headerX, trackY, -1, kNativeShift);
    EXPECT_LE(editor->ScrollOffset().x, width - 150.0f);
    EXPECT_GT(editor->ScrollOffset().x, 0.0f);
    // Over a controller-free track lane without Shift the view does not scroll.
    const float before = editor->ScrollOffset().x;
    Wheel(500, trackY, 1, 0);
    EXPECT_EQ(editor->ScrollOffset().x, before);
}

// Ctrl and Shift held together count as neither: over the ruler the wheel scrolls, over a lane it moves
// the keys, over the headers it scrolls the rows.
TEST_F(SongEditorWheelTest, CtrlAndShiftTogetherCountAsNeither) {
    Edit([&] { editor->SetZoom(96, true); });
    const uint32 both = kNativeShift | kNativeControl;
    Wheel(float(editor->HeaderWidth() + 40), RowTop(kRulerRow) + 2, 1, both);
    EXPECT_EQ(ZoomNow(), 96);
    EXPECT_EQ(editor->ScrollOffset().x, 60.0f);
    Wheel(float(editor->HeaderWidth() + 40), RowTop(kRulerRow) + 2, -1, 0);
    ASSERT_EQ(editor->ScrollOffset().x, 0.0f);
    PhraseEditorElement* roll = Roll(0);
    ASSERT_NE(roll, nullptr);
    const CxRect rect = TrackRect(0);
    const int16 low = Bottom(roll);
    Wheel(rect.left + 200, (rect.top + rect.bottom) / 2, -1, both);
    Paint();
    EXPECT_EQ(Bottom(roll), low + 4);
    EXPECT_EQ(editor->ScrollOffset().x, 0.0f);
    // Tall rows, so that the view scrolls down.
    Edit([&] {
        for (int32 i = 0; i < song.CountTracks(); ++i)
            song.TrackAt(i)->SetHeight(400);
    });
    editor->Refresh();
    Paint();
    Wheel(20, TrackTop(0) + 5, -1, both);
    EXPECT_EQ(editor->ScrollOffset().x, 0.0f);
    EXPECT_EQ(editor->ScrollOffset().y, 150.0f);
}

// Inverted, the keys move and size the other way while the timeline zoom keeps its direction.
TEST_F(SongEditorWheelTest, OverALaneTheWheelMovesItsKeysAndCtrlSizesThem) {
    CompositionPageStandIn page;
    for (bool inverted : {false, true}) {
        PianoRollSettings::Get().reverseWheel = inverted;
        const float away = inverted ? -1.0f : 1.0f;
        PhraseEditorElement* roll = Roll(0);
        ASSERT_NE(roll, nullptr);
        const CxRect rect = TrackRect(0);
        const float x = rect.left + 200, y = (rect.top + rect.bottom) / 2;
        const int16 low = Bottom(roll);
        Wheel(x, y, -away, 0);
        Paint();
        EXPECT_EQ(Bottom(roll), low + 4) << inverted;
        // Moving the keys tells the composition page, which shows how to get the automatic range back.
        if (!inverted) {
            EXPECT_TRUE(WaitFor([&] { return page.hints.load() == 1; }));
        }
        Wheel(x, y, away, 0);
        Paint();
        EXPECT_EQ(Bottom(roll), low) << inverted;
    }
    // Sizing last: taller rows change the steps above.
    for (bool inverted : {false, true}) {
        PianoRollSettings::Get().reverseWheel = inverted;
        PhraseEditorElement* roll = Roll(0);
        ASSERT_NE(roll, nullptr);
        const CxRect rect = TrackRect(0);
        const float height = RowHeightOf(roll);
        Wheel(rect.left + 200, (rect.top + rect.bottom) / 2, inverted ? -1.0f : 1.0f, kNativeControl);
        Paint();
        EXPECT_GT(RowHeightOf(roll), height) << inverted;
    }
    PianoRollSettings::Get().reverseWheel = false;
}

TEST_F(SongEditorWheelTest, OverATracksKeyStripTheWheelMovesItsKeysAndBesideItScrolls) {
    CompositionPageStandIn page;
    PhraseEditorElement* roll = TallKeysRoll();
    ASSERT_NE(roll, nullptr);
    const CxRect rect = TrackRect(0);
    const float y = (rect.top + rect.bottom) / 2;
    const float edge = float(editor->HeaderWidth()) - 1;
    const int16 low = Bottom(roll);
    // The strip's first and last pixel, then just left of it: the header scrolls the view instead.
    struct Case {
        float x;
        int32 keys;
    };
    for (const Case c : {Case{edge - 32, 4}, Case{edge - 1, 4}, Case{edge - 33, 0}}) {
        const int16 before = Bottom(roll);
        Wheel(c.x, y, -1.0f, 0);
        Paint();
        EXPECT_EQ(Bottom(roll), before + c.keys) << c.x;
    }
    EXPECT_EQ(Bottom(roll), low + 8);
}

TEST_F(SongEditorWheelTest, AResizedScrollKnobFitsTheTimelineIntoTheWidthItStandsFor) {
    const int32 length = Held([&] { return Row(kRulerRow).lengthTicks; });
    ASSERT_GT(length, 0);
    const int32 header = editor->HeaderWidth();
    // The width a zoom gives the timeline, as the knob reports it.
    auto widthFor = [&](int32 zoom) { return float(header + (6 * 256 + zoom * length) / 256); };
    struct Case {
        int32 zoom;
        float width;
        int32 result;
        bool changed;
    };
    for (const Case c :
         {Case{20, widthFor(40), 40, true}, Case{40, widthFor(40), 40, false}, Case{40, 0.0f, 40, false},
          Case{40, -5.0f, 40, false}, Case{40, float(header), 1, true}}) {
        Edit([&] { editor->SetZoom(c.zoom, true); });
        EXPECT_EQ(editor->ZoomFromScrollBar(c.width, true), c.changed) << c.zoom << " " << c.width;
        EXPECT_EQ(ZoomNow(), c.result) << c.zoom << " " << c.width;
    }
    // Zooming in from the knob's right end keeps the tick at the left edge where it was.
    Edit([&] { editor->SetZoom(40, true); });
    editor->ScrollTo(CxPoint(400, 0));
    const float left = editor->ScrollOffset().x;
    const int32 tick = (int32(left) * 256 - 1536) / 40;
    ASSERT_TRUE(editor->ZoomFromScrollBar(widthFor(80), true));
    EXPECT_EQ(ZoomNow(), 80);
    EXPECT_NEAR(editor->ScrollOffset().x, float(tick * 80 / 256 + 6), 1.0f);
    // The scroll bar's callback: the left end dragged keeps the right edge instead.
    Edit([&] { editor->SetZoom(40, true); });
    SongEditor::ZoomFromScrollBarCallback(widthFor(60), -1, editor, 0);
    EXPECT_EQ(ZoomNow(), 60);
}

// The scroll bar calls back on the mouse worker once it has let the views go, while the window thread
// paints by the zoom and the rows: a resized knob's zoom waits for the views, then goes through.
TEST_F(SongEditorWheelTest, AResizedKnobsZoomWaitsForTheViews) {
    const int32 length = Held([&] { return Row(kRulerRow).lengthTicks; });
    const float width = float(editor->HeaderWidth() + (6 * 256 + 40 * length) / 256);
    Edit([&] { editor->SetZoom(20, true); });
    ASSERT_TRUE(window->window->LockViews());
    std::thread bar([&] { SongEditor::ZoomFromScrollBarCallback(width, -1, editor, 1); });
    EXPECT_TRUE(WaitFor([&] { return window->window->ViewLockWaiters() > 0; }, 5));
    EXPECT_EQ(editor->Zoom(), 20);
    window->window->UnlockViews();
    bar.join();
    EXPECT_EQ(ZoomNow(), 40);
}

} // namespace
