// The chord-voicing row's header and keys: the wheel over its lane or its keyboard strip moves or sizes
// its keys, a double click on the strip gives the automatic layout back, the display menu sets the
// shading and the note names, and the preview pop-up's boxes set their bits of the preview setting.
#include "App/PhraseEditorElement/ChordVoicingEditorElement.h"
#include "App/SongEditor/SongEditorHeaderItem.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Windows/UILayer.h"
#include "Platform/NativeWindow.h"
#include "SongEditorFixture.h"
#include "support/MenuDriving.h"
#include "support/UIDriver.h"

#include <cmath>
#include <cstring>
#include <thread>

namespace {

class SongEditorVoicingRowTest : public SongEditorFixture {
protected:
    void SetUp() override {
        SongEditorFixture::SetUp();
        SongEditorSettings::Get().preferenceSlot = [this](const char* key) -> int32* {
            if (std::strcmp(key, "voicing_track_note_shading") == 0)
                return &storedShading;
            if (std::strcmp(key, "voicing_track_chord_preview") == 0)
                return &storedPreview;
            return nullptr;
        };
        editor->SetShowVoicingRow(true);
        Paint();
        element = Held([&] { return editor->VoicingEditor(); });
        ASSERT_NE(element, nullptr);
        ASSERT_GT(Held([&] { return element->KeyStripWidth(); }), 8.0f);
    }
    void TearDown() override {
        while (window->window->CountLayers() > 0)
            window->window->CloseTopLayer(true);
        SongEditorSettings::Get().preferenceSlot = nullptr;
        SongEditorFixture::TearDown();
    }
    void Click(CxPoint at, int32 clicks = 1) {
        window->native->InjectClicks(int32(at.x), int32(at.y), 1, clicks, 0);
        ASSERT_TRUE(window->Settle());
        Paint();
    }
    // Read under the views: painting places the items.
    CxPoint ItemCentre(uint32 code) {
        UIViewLock views(window->window);
        const SongEditorHeaderItem* item = FindHeaderItem(editor->VoicingHeader(), code);
        EXPECT_NE(item, nullptr);
        return item != nullptr
                   ? CxPoint(std::floor(item->x + item->width / 2), std::floor(item->y + item->height / 2))
                   : CxPoint();
    }
    // A point on the keyboard strip of the header column, and one on the row's lane; the window lays the
    // rows and the keys out under the views.
    CxPoint StripPoint() {
        return Held([&] {
            const SongEditorRow& row = Row(kChordVoicingRow);
            return CxPoint(float(editor->HeaderWidth()) - 1 - element->KeyStripWidth() / 2,
                           float(row.y + row.height / 2));
        });
    }
    CxPoint LanePoint() {
        return Held([&] {
            const SongEditorRow& row = Row(kChordVoicingRow);
            return CxPoint(float(editor->HeaderWidth()) + 200, float(row.y + row.height / 2));
        });
    }
    // The keys as the wheel and the presses left them on the mouse worker, and as painting fits them.
    int16 FixedBottom() {
        return Held([&] { return element->FixedBottomPitch(); });
    }
    float RowHeight() {
        return Held([&] { return element->RowHeight(); });
    }

    ChordVoicingEditorElement* element = nullptr;
    int32 storedShading = -1;
    int32 storedPreview = -1;
};

TEST_F(SongEditorVoicingRowTest, TheWheelMovesAndSizesTheKeysAndADoubleClickResetsThem) {
    for (const CxPoint at : {LanePoint(), StripPoint()}) {
        // As a reset of the keys does it: under the views the window paints them under.
        const int16 bottom = Held([&] {
            element->ResetRows();
            element->FitPitchRange();
            return element->VisibleBottom();
        });
        const float rowHeight = RowHeight();
        const float scroll = editor->ScrollOffset().y;
        // Towards the user higher keys, away lower ones; the view does not scroll.
        Wheel(at.x, at.y, -1, 0);
        EXPECT_EQ(FixedBottom(), bottom + 4) << at.x;
        Wheel(at.x, at.y, 1, 0);
        Wheel(at.x, at.y, 1, 0);
        EXPECT_EQ(FixedBottom(), bottom - 4) << at.x;
        EXPECT_EQ(editor->ScrollOffset().y, scroll);
        // Ctrl: a pixel taller a notch.
        Wheel(at.x, at.y, 1, kNativeControl);
        EXPECT_EQ(RowHeight(), rowHeight + 1) << at.x;
        Paint();
    }
    // Dragging the strip down by three rows shows keys three rows higher.
    const int16 bottom = FixedBottom();
    const float rowHeight = RowHeight();
    const CxPoint from = StripPoint();
    ASSERT_TRUE(UIDriver::Drag(window->window, from, CxPoint(from.x, from.y + 3 * rowHeight), 3));
    EXPECT_EQ(FixedBottom(), bottom + 3);
    // Half a row further moves the keys by those pixels, not by nothing or a whole row.
    const int32 r = int32(rowHeight);
    ASSERT_GE(r, 4);
    const auto shown = [&] {
        return Held([&] { return int32(element->FixedBottomPitch()) * r - element->PixelOffset(); });
    };
    const int32 before = shown();
    const CxPoint at = StripPoint();
    ASSERT_TRUE(UIDriver::Drag(window->window, at, CxPoint(at.x, at.y + float(r / 2)), 1));
    EXPECT_EQ(shown(), before + r / 2);
    // Pressed away from the last press: two presses in one place would be a double click.
    const CxPoint back(at.x, at.y - 10);
    ASSERT_TRUE(UIDriver::Drag(window->window, back, CxPoint(back.x, back.y - float(r / 2)), 1));
    EXPECT_EQ(shown(), before);
    // Two clicks on the strip: the keys fit the voicings again.
    Click(StripPoint(), 2);
    EXPECT_EQ(FixedBottom(), -1);
    EXPECT_EQ(Held([&] { return element->FixedRowHeight(); }), -1.0f);
}

// The lane's own drag entry (no press routes to it yet): a double click on another row leaves the keys
// alone, on the voicing row it fits them again.
TEST_F(SongEditorVoicingRowTest, TheLanesDragEntryResetsTheKeysOnADoubleClickOfItsOwnRow) {
    const CxPoint lane = LanePoint();
    Wheel(lane.x, lane.y, -1, 0);
    const int16 moved = FixedBottom();
    ASSERT_NE(moved, -1);
    // As the press would run it on the mouse worker: the rows and the keys under the views.
    Held([&] {
        editor->DragVoicingLane(Row(kTrackRow), lane, 2);
        EXPECT_EQ(element->FixedBottomPitch(), moved);
        editor->DragVoicingLane(Row(kChordVoicingRow), lane, 2);
        EXPECT_EQ(element->FixedBottomPitch(), -1);
        EXPECT_EQ(element->FixedRowHeight(), -1.0f);
    });
}

TEST_F(SongEditorVoicingRowTest, TheDisplayMenuSetsTheShadingAndTheNoteNames) {
    struct Case {
        int32 row;
        int32 shading, names;
    };
    // Rows of the menu: four shadings, the separator, the note names.
    for (const Case c : {Case{2, 2, 0}, Case{5, 2, 1}, Case{0, 0, 1}, Case{5, 0, 0}}) {
        NativeWindowHeadless* menuWindow = PressForMenu(ItemCentre(FourCC("view")));
        ASSERT_NE(menuWindow, nullptr);
        UIMenu same;
        for (const char* entry :
             {"Hide Note Shading", "Shade Black Piano Keys", "Shade Scale Notes", "Shade Out-Of-Scale Notes"})
            same.AddItem(new UIMenuItem(entry, uint32(0), 0, 0));
        same.AddSeparator();
        same.AddItem(new UIMenuItem("Show Notes Names On Keyboard", uint32(0), 0, 0));
        menu_driving::Click(menuWindow, menu_driving::RowCentre(same, c.row));
        ASSERT_TRUE(WaitUntil([&] {
            UIViewLock views(window->window);
            const SongEditorSettings& settings = SongEditorSettings::Get();
            return settings.voicingNoteShading == c.shading && settings.voicingAllNoteNames == c.names;
        })) << c.row;
        ASSERT_TRUE(window->Settle());
        EXPECT_EQ(storedShading, c.shading);
    }
    // The window's looper may still be laying the rows out from them.
    UIViewLock views(window->window);
    SongEditorSettings::Get().voicingAllNoteNames = 0;
    SongEditorSettings::Get().voicingNoteShading = 0;
}

TEST_F(SongEditorVoicingRowTest, ThePreviewBoxesSetTheirBitsOfTheSetting) {
    Held([&] { SongEditorSettings::Get().voicingChordPreview = 3; });
    Click(ItemCentre(FourCC("prev")));
    // The pop-up's layer and its boxes are laid out and painted on the window thread.
    UIControl* background = nullptr;
    UIControl* adding = nullptr;
    Held([&] {
        ASSERT_GT(window->window->CountLayers(), 0);
        UIView* popup = window->window->LayerAt(window->window->CountLayers() - 1)->view;
        background = dynamic_cast<UIControl*>(popup->FindChild("previewbackground"));
        adding = dynamic_cast<UIControl*>(popup->FindChild("previewadding"));
    });
    ASSERT_NE(background, nullptr);
    ASSERT_NE(adding, nullptr);
    EXPECT_EQ(Held([&] { return background->Value(); }), 1);
    auto centre = [&](const UIView* view) {
        const CxRect frame = Held([&] { return view->Frame(); });
        return CxPoint(std::floor(frame.left + 8), std::floor((frame.top + frame.bottom) / 2));
    };
    Click(centre(background));
    EXPECT_EQ(SongEditorSettings::Get().voicingChordPreview, 1);
    EXPECT_EQ(storedPreview, 1);
    Click(centre(adding));
    EXPECT_EQ(SongEditorSettings::Get().voicingChordPreview, 0);
    Click(centre(background));
    EXPECT_EQ(SongEditorSettings::Get().voicingChordPreview, 2);
    Held([&] { SongEditorSettings::Get().voicingChordPreview = 3; });
}

// The master track's switch turns the row off on the mouse worker once the press has let the views go,
// while the window thread draws the fixed rows by it: the switch waits for the views, then goes through.
TEST_F(SongEditorVoicingRowTest, SwitchingTheRowOffWaitsForTheViews) {
    ASSERT_TRUE(window->window->LockViews());
    std::thread press([&] { editor->SetShowVoicingRow(false); });
    EXPECT_TRUE(WaitFor([&] { return window->window->ViewLockWaiters() > 0; }, 5));
    EXPECT_EQ(editor->ShowVoicingRow(), 1);
    window->window->UnlockViews();
    press.join();
    Held([&] {
        EXPECT_EQ(editor->ShowVoicingRow(), 0);
        EXPECT_EQ(editor->FindRow(kChordVoicingRow), nullptr);
    });
}

} // namespace
