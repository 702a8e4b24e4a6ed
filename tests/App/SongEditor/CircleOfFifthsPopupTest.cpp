// The master track's circle-of-fifths pop-up: a press on a section opens it below the section, a click in
// the circle sets the section's chord, and the click mode with Ctrl or Alt decides which scale it sets.
#include "App/MusicControls/UICircleOfFifth.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Song/SongFragment.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Windows/KeyState.h"
#include "SongEditorFixture.h"

#include <cmath>
#include <string>

namespace {

class CircleOfFifthsPopupTest : public SongEditorFixture {
protected:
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
        return window->Settle() && WaitUntil([&] { return Circle() != nullptr; });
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
