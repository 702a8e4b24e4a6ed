// The note accent pop-up in a headless window: the buttons and slider it opens with, what each press
// writes into the note, and presses after the note has gone.
#include "App/SongEditor/NoteAccentPopup.h"

#include "App/MusicControls/SliderControl.h"
#include "BaseClasses/Core/PhraseNote.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "support/BuiltinFaces.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

const char* const kButtons[4] = {"Weak", "Medium", "Strong", "Velocity:"};

class NoteAccentPopupTest : public BuiltinFacesTest {
protected:
    void SetUp() override {
        BuiltinFacesTest::SetUp();
        window = std::make_unique<TestWindow>(500, 300);
    }
    void TearDown() override {
        while (window->window->CountLayers() > 0)
            window->window->CloseTopLayer(true);
        window.reset();
        BuiltinFacesTest::TearDown();
    }
    UILayer* Open(int8 level) {
        note.level = level;
        UILayer* layer = NoteAccentPopup::ShowNoteAccentPopup(
            window->window, window->root, CxPoint(120, 40), [this] { return gone ? nullptr : &note; },
            [this] { ++changes; });
        window->window->UpdateNow();
        return layer;
    }
    // The window thread lays the pop-up out and paints it, and the presses set its controls on the mouse
    // worker: all of it is read under the views.
    UIView* Find(const char* name) {
        const UIViewLock views(window->window);
        UILayer* layer = window->window->LayerAt(window->window->CountLayers() - 1);
        return layer != nullptr ? layer->view->FindChild(name) : nullptr;
    }
    int32 ButtonValue(const char* name) {
        auto* button = dynamic_cast<UIControl*>(Find(name));
        const UIViewLock views(window->window);
        return button != nullptr ? button->Value() : -1;
    }
    CxRect FrameOf(const UIView* view) {
        const UIViewLock views(window->window);
        return view->Frame();
    }
    float SliderValue() {
        SliderControl* slider = Slider();
        const UIViewLock views(window->window);
        return slider != nullptr ? slider->GetValue() : -1.0f;
    }
    // The buttons on, as a word of four marks in the order Weak, Medium, Strong, Velocity.
    std::string Pressed() {
        std::string marks;
        for (const char* name : kButtons)
            marks += ButtonValue(name) == 1 ? 'x' : '-';
        return marks;
    }
    SliderControl* Slider() { return dynamic_cast<SliderControl*>(Find("velo")); }
    void ClickAt(float x, float y) {
        window->native->InjectClicks(int32(x), int32(y), 1, 1, 0);
        ASSERT_TRUE(window->Settle());
    }
    void Click(const char* name) {
        UIView* view = Find(name);
        ASSERT_NE(view, nullptr) << name;
        const CxRect frame = FrameOf(view);
        ClickAt(std::floor((frame.left + frame.right) / 2), std::floor((frame.top + frame.bottom) / 2));
    }

    std::unique_ptr<TestWindow> window;
    PhraseNote note;
    bool gone = false;
    int32 changes = 0;
};

TEST_F(NoteAccentPopupTest, ItOpensWithTheButtonAndSliderOfTheNotesLevel) {
    struct Case {
        int8 level;
        const char* pressed;
        float slider;
    };
    for (const Case& c : {Case{-1, "--x-", 127}, Case{-2, "-x--", 100}, Case{-3, "x---", 80},
                          Case{64, "---x", 64}, Case{0, "---x", 0}, Case{-7, "----", 0}}) {
        ASSERT_NE(Open(c.level), nullptr);
        EXPECT_EQ(Pressed(), c.pressed) << int32(c.level);
        ASSERT_NE(Slider(), nullptr);
        EXPECT_EQ(SliderValue(), c.slider) << int32(c.level);
        window->window->CloseTopLayer(true);
    }
    EXPECT_EQ(changes, 0);
}

TEST_F(NoteAccentPopupTest, AMediumNoteTakesTheShownVelocityAsAnExplicitOne) {
    ASSERT_NE(Open(-2), nullptr);
    Click("Velocity:");
    EXPECT_EQ(note.level, 100);
    EXPECT_EQ(changes, 1);
}

TEST_F(NoteAccentPopupTest, WeakAfterAnExplicitVelocityShowsEightyWithoutTurningVelocityBackOn) {
    ASSERT_NE(Open(110), nullptr);
    Click("Weak");
    EXPECT_EQ(note.level, -3);
    EXPECT_EQ(SliderValue(), 80);
    EXPECT_EQ(Pressed(), "x---");
    EXPECT_EQ(changes, 1);
}

TEST_F(NoteAccentPopupTest, MovingTheSliderWhileStrongSwitchesToItsVelocity) {
    ASSERT_NE(Open(-1), nullptr);
    SliderControl* slider = Slider();
    ASSERT_NE(slider, nullptr);
    const CxRect frame = FrameOf(slider);
    // Near the bar's middle: a value well away from the 127 shown for Strong.
    ClickAt(std::floor(frame.left + frame.Width() * 0.45f), std::floor((frame.top + frame.bottom) / 2));
    const float value = SliderValue();
    EXPECT_GT(value, 0);
    EXPECT_LT(value, 120);
    EXPECT_EQ(note.level, int8(value));
    EXPECT_EQ(Pressed(), "---x");
    EXPECT_GE(changes, 1);
}

TEST_F(NoteAccentPopupTest, TheStoredVelocityStaysWithinTheMidiRange) {
    ASSERT_NE(Open(-3), nullptr);
    const CxRect frame = FrameOf(Slider());
    // Pressed past either end of the bar: the velocity stops at 0 and at 127.
    ClickAt(frame.right - 1, std::floor((frame.top + frame.bottom) / 2));
    EXPECT_EQ(note.level, 127);
    ClickAt(frame.left + 1, std::floor((frame.top + frame.bottom) / 2));
    EXPECT_EQ(note.level, 0);
}

TEST_F(NoteAccentPopupTest, PressesAfterTheNoteWentChangeNothing) {
    ASSERT_NE(Open(-2), nullptr);
    gone = true;
    Click("Strong");
    Click("Velocity:");
    EXPECT_EQ(note.level, -2);
    EXPECT_EQ(changes, 0);
    window->window->CloseTopLayer(true);
    // Nor does a pop-up open for a note that is not there.
    EXPECT_EQ(Open(-1), nullptr);
}

} // namespace
