// The master track's circle-of-fifths pop-up: a press on a section opens it below the section, a click in
// the circle sets the section's chord, and the click mode with Ctrl or Alt decides which scale it sets.
#include "App/MusicControls/UICircleOfFifth.h"
#include "App/SongEditor/ChordButtonServices.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Song/SongFragment.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "SongEditorFixture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

namespace {

class CircleOfFifthsPopupTest : public SongEditorFixture {
protected:
    void TearDown() override {
        // The window goes first: no click reaches a preview hook of a test that has ended.
        SongEditorFixture::TearDown();
        ChordButtonServices& services = ChordButtonServices::Get();
        services.clickPreview = nullptr;
        services.stopPreview = nullptr;
        services.releasePreview = nullptr;
    }
    SongFragment* First() { return song.FragmentAt(0, -1); }
    std::string ChordName(SongFragment* section) {
        Chord chord = section->chord;
        const char* name = chord.DisplayName(false, 0, section->GetScale());
        return name != nullptr ? name : "";
    }
    bool OpenOnFirstSection() {
        editor->chordEntryMode = SongEditor::kCircleOfFifths;
        const SongEditorRow& master = Row(kMasterTrackRow);
        const SectionBlock& block = (*master.sectionBlocks)[0];
        const CxPoint at(float(block.x) + 10 - editor->ScrollOffset().x, float(block.y) + 10);
        window->native->InjectClicks(int32(at.x), int32(at.y), 1, 1, 0);
        // Faded in: a pop-up still fading in takes no presses yet.
        return window->Settle() && WaitUntil([&] { return Circle() != nullptr && CircleFadedIn(); });
    }
    bool CircleFadedIn() {
        const UIViewLock views(window->window);
        UIView* circle = window->window->FindViewInLayers("circle");
        for (int32 i = 0; circle != nullptr && i < window->window->CountLayers(); ++i) {
            UILayer* layer = window->window->LayerAt(i);
            if (layer->view != nullptr && layer->view->IsInSubtree(circle))
                return layer->alpha >= 1.0f && !window->window->IsLayerAnimating(layer);
        }
        return false;
    }
    UIView* Circle() {
        window->window->LockViews();
        UIView* circle = window->window->FindViewInLayers("circle");
        window->window->UnlockViews();
        return circle;
    }
    // A click that far from the circle's centre at the angle (degrees counter-clockwise from 3 o'clock).
    bool ClickCircle(float distance, float degrees, uint32 modifiers = 0) {
        UIView* circle = Circle();
        if (circle == nullptr)
            return false;
        window->window->LockViews();
        const CxRect frame = circle->Frame();
        window->window->UnlockViews();
        const double a = degrees * 3.14159265 / 180;
        const int32 x = int32(frame.left + 200 + distance * std::cos(a));
        const int32 y = int32(frame.top + 200 - distance * std::sin(a));
        window->native->InjectClicks(x, y, 1, 1, modifiers);
        return window->Settle();
    }
};

} // namespace

TEST_F(CircleOfFifthsPopupTest, ClicksSetTheChordAndCtrlOrAltTheScaleInForceOrTheSectionsOwn) {
    ASSERT_TRUE(OpenOnFirstSection());
    EXPECT_EQ(editor->chordEntryMode, SongEditor::kCircleOfFifths);
    SongFragment* section = First();
    SongFragment* source = nullptr;
    const Scale before = *section->GetScale(&source);
    // Click mode 0: a plain click on A minor (the minor half's top) sets only the chord.
    ASSERT_TRUE(ClickCircle(100, 90));
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 1; }));
    EXPECT_EQ(ChordName(section), "Am");
    EXPECT_EQ(steps.back().rfind("Chord changed to '", 0), 0u) << steps.back();
    EXPECT_FALSE(section->scale.IsUsable());
    // Alt: the section gets the clicked ring's scale of its own.
    ASSERT_TRUE(ClickCircle(100, 60, kModifierAlt));
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 2; }));
    EXPECT_EQ(ChordName(section), "Em");
    EXPECT_STREQ(section->scale.name, "Minor");
    EXPECT_EQ(section->scale.Base(), 9);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source, section);
    EXPECT_TRUE(source->scale.IsSame(before));
    // Ctrl (with Alt too) replaces the scale where it is set; the section's own goes first so that the
    // part's scale is the one in force again. The window paints the section's scale: it changes under
    // the view lock.
    ASSERT_TRUE(window->window->LockViews());
    section->scale = Scale();
    window->window->UnlockViews();
    ASSERT_TRUE(ClickCircle(100, 90, kModifierControl | kModifierAlt));
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 3; }));
    EXPECT_STREQ(source->scale.name, "Minor");
    EXPECT_EQ(source->scale.Base(), 9);
    EXPECT_FALSE(section->scale.IsUsable());
}

TEST_F(CircleOfFifthsPopupTest, ClickModeTwoGivesTheSectionAModeOnTheCirclesRoot) {
    context.options[SongEditorContext::kCircleClickMode] = 2;
    ASSERT_TRUE(OpenOnFirstSection());
    UIControl* dorian = nullptr;
    window->window->LockViews();
    if (UIView* controls = window->window->FindViewInLayers("circlecontrols"))
        for (int32 i = 0; i < controls->CountChildren(); ++i)
            if (auto* button = dynamic_cast<UIControl*>(controls->ChildAt(i));
                button != nullptr && button->Tag == 2)
                dorian = button;
    const CxRect frame = dorian != nullptr ? dorian->Frame() : CxRect();
    window->window->UnlockViews();
    ASSERT_NE(dorian, nullptr);
    const int32 x = int32((frame.left + frame.right) / 2), y = int32((frame.top + frame.bottom) / 2);
    window->native->InjectClicks(x, y, 1, 1, 0);
    ASSERT_TRUE(window->Settle());
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 1; }));
    SongFragment* section = First();
    EXPECT_STREQ(section->scale.name, "Dorian");
    EXPECT_EQ(steps.back().rfind("Scale changed to '", 0), 0u) << steps.back();
}

TEST_F(CircleOfFifthsPopupTest, APressThatLeavesNoPopUpOpenBringsQuickSuggestionsBack) {
    ASSERT_TRUE(OpenOnFirstSection());
    // A press on a lane, right of the pop-up, closes the circle; the press after that on a section opens
    // Quick Suggestions.
    const CxRect lane = editor->RowWindowRect(TrackRow(2));
    window->window->LockViews();
    const float right = window->window->FindViewInLayers("circlepopup")->Frame().right;
    window->window->UnlockViews();
    ASSERT_LT(right + 20, lane.right);
    window->native->InjectClicks(int32(right + 10), int32(lane.top + 10), 1, 1, 0);
    ASSERT_TRUE(window->Settle());
    ASSERT_TRUE(WaitUntil([&] { return Circle() == nullptr; }));
    EXPECT_EQ(editor->chordEntryMode, 0);
    const SectionBlock& block = (*Row(kMasterTrackRow).sectionBlocks)[1];
    window->native->InjectClicks(int32(float(block.x) + 10 - editor->ScrollOffset().x), int32(block.y) + 10,
                                 1, 1, 0);
    ASSERT_TRUE(window->Settle());
    ASSERT_TRUE(WaitUntil([&] { return PopupLayer() != nullptr; }));
    EXPECT_EQ(Circle(), nullptr);
    EXPECT_EQ(editor->chordEntryMode, 1) << "Quick Suggestions";
}

TEST_F(CircleOfFifthsPopupTest, AScaleThatIsNoModeLightsNoModeButton) {
    Edit([&] { song.GetRoot()->scale.SetByName("Harmonic Minor", 9); });
    ASSERT_TRUE(OpenOnFirstSection());
    window->window->LockViews();
    int32 lit = 0, buttons = 0;
    if (UIView* controls = window->window->FindViewInLayers("circlecontrols"))
        for (int32 i = 0; i < controls->CountChildren(); ++i)
            if (auto* button = dynamic_cast<UIControl*>(controls->ChildAt(i));
                button != nullptr && button->Tag >= 1 && button->Tag <= 7) {
                ++buttons;
                lit += button->Value();
            }
    window->window->UnlockViews();
    EXPECT_EQ(buttons, 7);
    EXPECT_EQ(lit, 0);
}

TEST_F(CircleOfFifthsPopupTest, TheChordBuilderFollowsTheClickedChordAndTheMenuHidesIt) {
    std::vector<std::string> heard;
    std::atomic<int32> stops{0}, releases{0};
    ChordButtonServices& services = ChordButtonServices::Get();
    services.clickPreview = [&](const Chord& chord, const Scale*) {
        Chord named = chord;
        const char* name = named.DisplayName(false, 0, nullptr);
        heard.emplace_back(name != nullptr ? name : "");
    };
    services.stopPreview = [&] { ++stops; };
    services.releasePreview = [&] { ++releases; };
    ASSERT_TRUE(OpenOnFirstSection());
    auto builderToggle = [&](const char* label) -> int32 {
        const UIViewLock views(window->window);
        UIView* row = window->window->FindViewInLayers("circlebuilderrow");
        auto* toggle = row != nullptr ? dynamic_cast<UIControl*>(row->FindChild(label)) : nullptr;
        return toggle != nullptr ? toggle->Value() : -1;
    };
    // C major: its third is major; after a click on A minor the builder shows a minor third.
    const int32 majorThird = builderToggle("3");
    ASSERT_TRUE(ClickCircle(100, 90));
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 1; }));
    EXPECT_EQ(heard, std::vector<std::string>{"Am"});
    EXPECT_EQ(releases, 1) << "the release rule runs as the button goes up";
    EXPECT_NE(builderToggle("3"), majorThird);
    // Another button silences the preview instead.
    UIView* circle = Circle();
    window->window->LockViews();
    const CxRect frame = circle->Frame();
    window->window->UnlockViews();
    window->native->InjectClicks(int32(frame.left + 200), int32(frame.top + 100), 3, 1, 0);
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(stops.load(), 1);

    // The menu's last item hides the builder and the pop-up shrinks; the choice holds.
    auto* options = dynamic_cast<UIPopupField*>(window->window->FindViewInLayers("circleoptions"));
    ASSERT_NE(options, nullptr);
    UIMenu* menu = options->Menu();
    const int32 last = menu->CountItems() - 1;
    EXPECT_STREQ(menu->ItemAt(last)->Label(), "Show Chord Builder");
    EXPECT_TRUE(menu->ItemAt(last)->IsMarked());
    const float before = PopupLayer()->view->Frame().Height();
    // The menu holds the press until it closes: the window settles only after it.
    const CxPoint at = MiddleOf(options);
    window->native->InjectClicks(int32(at.x), int32(at.y), 1, 1, 0);
    NativeWindowHeadless* menuWindow = menu_driving::WaitForMenuWindow(0);
    ASSERT_NE(menuWindow, nullptr);
    menu_driving::Click(menuWindow, menu_driving::RowCentre(*menu, last));
    ASSERT_TRUE(WaitUntil([] { return UIMenu::OpenMenuWindows() == 0; }));
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(context.options[SongEditorContext::kShowChordBuilderInCircle], 0);
    EXPECT_FALSE(menu->ItemAt(last)->IsMarked());
    const float hidden = PopupLayer()->view->Frame().Height();
    EXPECT_LT(hidden, before - 20);

    // The next pop-up opens without the builder, its menu item unmarked.
    const CxRect lane = editor->RowWindowRect(TrackRow(2));
    window->window->LockViews();
    const float right = window->window->FindViewInLayers("circlepopup")->Frame().right;
    window->window->UnlockViews();
    window->native->InjectClicks(int32(right + 10), int32(lane.top + 10), 1, 1, 0);
    ASSERT_TRUE(window->Settle());
    ASSERT_TRUE(WaitUntil([&] { return Circle() == nullptr; }));
    ASSERT_TRUE(OpenOnFirstSection());
    {
        const UIViewLock views(window->window);
        UIView* builder = window->window->FindViewInLayers("circlebuilder");
        ASSERT_NE(builder, nullptr);
        EXPECT_FALSE(builder->IsShownThroughParents());
        EXPECT_FLOAT_EQ(context.chordPopupLayer->view->Frame().Height(), hidden);
        auto* again = dynamic_cast<UIPopupField*>(window->window->FindViewInLayers("circleoptions"));
        ASSERT_NE(again, nullptr);
        EXPECT_FALSE(again->Menu()->ItemAt(last)->IsMarked());
    }
}

// In a window too low for the circle and the chord builder, the pop-up keeps to the window: the two
// scroll below its header, and the wheel brings the builder's toggles into sight.
TEST_F(CircleOfFifthsPopupTest, AWindowTooLowForTheBuilderScrollsItIntoSight) {
    ASSERT_TRUE(OpenOnFirstSection());
    const auto frames = [&](CxRect* popup, CxRect* shown, CxRect* toggle) {
        const UIViewLock views(window->window);
        UIView* panel = window->window->FindViewInLayers("circlepopup");
        auto* scroller = dynamic_cast<UIScrollView*>(window->window->FindViewInLayers("circlescroller"));
        UIView* row = window->window->FindViewInLayers("circlebuilderrow");
        UIView* root = row != nullptr ? row->FindChild("Root") : nullptr;
        if (panel == nullptr || root == nullptr)
            return false;
        *popup = panel->Frame();
        // Without a scroll view, what the window shows of the pop-up.
        *shown = scroller != nullptr
                     ? scroller->ContentRect()
                     : CxRect(popup->left, popup->top, popup->right, std::min(popup->bottom, kHeight));
        *toggle = root->Frame();
        return true;
    };
    CxRect popup, shown, toggle;
    ASSERT_TRUE(frames(&popup, &shown, &toggle));
    EXPECT_GE(popup.top, 0);
    EXPECT_LE(popup.bottom, kHeight);
    EXPECT_GT(toggle.bottom, shown.bottom) << "the builder starts below the part shown";
    for (int32 turn = 0; turn < 20 && toggle.bottom > shown.bottom; ++turn) {
        window->native->InjectWheel(int32(shown.left + 20), int32(shown.bottom - 10), -kNativeWheelNotch, 0);
        ASSERT_TRUE(window->Settle());
        ASSERT_TRUE(frames(&popup, &shown, &toggle));
    }
    EXPECT_LE(toggle.bottom, shown.bottom);
    EXPECT_GE(toggle.top, shown.top);
}
