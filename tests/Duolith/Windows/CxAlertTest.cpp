#include "Duolith/Windows/CxAlert.h"

#include "CORVEX/UtilityKit/CallCompletion.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/ScreenFrame.h"
#include "Duolith/Widgets/UIImageView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/ModalScriptScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace {

constexpr uint32 kMark = FourCC("mark");
constexpr int64 kTimeout = 10 * 1000 * 1000;

// Runs the alert's Go on a thread of its own in its real window; onShown runs on that thread once the
// alert window is shown and must make the alert answer. Fails instead of hanging when no answer comes.
int32 RunAlert(CxAlert* alert, std::function<void(UIWindow*)> onShown) {
    ModalScriptScope script;
    script.Window();
    std::atomic<UIWindow*> shown{nullptr};
    UIWindow::ShowHook previous = UIWindow::SetShowHook([&](UIWindow* window) {
        shown.store(window);
        onShown(window);
    });
    std::future<int32> result = std::async(std::launch::async, [alert] { return alert->Go(); });
    if (result.wait_for(std::chrono::microseconds(kTimeout)) != std::future_status::ready) {
        ADD_FAILURE() << "the alert did not answer";
        if (UIWindow* window = shown.load())
            window->PostWhat(FourCC("msg1"));
    }
    const int32 answer = result.get();
    UIWindow::SetShowHook(std::move(previous));
    return answer;
}

UIView* ButtonRow(UIWindow* window) {
    return window->RootView()->FindChild("buttons");
}

UIControl* ButtonAt(UIWindow* window, int32 index) {
    return static_cast<UIControl*>(ButtonRow(window)->ChildAt(index));
}

bool SignalMark(void* cookie, CxMessage*) {
    static_cast<CallCompletion*>(cookie)->Signal();
    return false; // the alert's own handler sees the message too
}

// Posts a marker behind everything posted so far and waits until the window has handled it.
void WaitUntilHandled(UIWindow* window) {
    CallCompletion handled;
    window->AddHandler(kMark, &SignalMark, &handled);
    window->PostWhat(kMark);
    EXPECT_EQ(CallCompletion::kDone, handled.WaitFor(kTimeout));
    window->RemoveHandler(kMark, &SignalMark, &handled);
}

TEST(CxAlert, ButtonsOneThreeFiveAnswerTheirOwnIndex) {
    struct Case {
        int32 pressed; // position in the row
        int32 expected;
    };
    for (const Case c : {Case{0, 0}, Case{1, 2}, Case{2, 4}}) {
        auto* alert = new CxAlert("Title", "Some text", "One", nullptr, "Three", nullptr, "Five");
        const int32 answer = RunAlert(alert, [&](UIWindow* window) {
            EXPECT_STREQ("alert", window->Name());
            EXPECT_EQ("Title", window->Title());
            UIView* row = ButtonRow(window);
            ASSERT_EQ(3, row->CountChildren());
            EXPECT_STREQ("One", ButtonAt(window, 0)->Label());
            EXPECT_STREQ("Three", ButtonAt(window, 1)->Label());
            EXPECT_STREQ("Five", ButtonAt(window, 2)->Label());
            EXPECT_EQ(uint32(CxAlert::kButtonColor), ButtonAt(window, 2)->Color());
            // Centred on the screen.
            float w = 0, h = 0;
            window->RootView()->GetPreferredSize(&w, &h);
            CxRect screen;
            GetScreenFrame(screen);
            EXPECT_FLOAT_EQ(std::floor((screen.Width() - w) / 2), window->Frame().left);
            EXPECT_FLOAT_EQ(std::floor((screen.Height() - h) / 2), window->Frame().top);
            EXPECT_TRUE(ButtonAt(window, c.pressed)->Invoke());
        });
        EXPECT_EQ(c.expected, answer) << "button at " << c.pressed;
    }
}

TEST(CxAlert, CloseAnswersMinusOneOnlyWhenClosable) {
    // Closable: the close is the answer; a later press and a second close change nothing, and the window
    // is ended once (the sanitizer would report a second deletion).
    auto* closable = new CxAlert("T", "Close me", "OK", "Cancel", nullptr, nullptr, nullptr, kAlertClosable);
    EXPECT_EQ(-1, RunAlert(closable, [](UIWindow* window) {
        window->PostWhat(kQuitRequested);
        window->PostWhat(FourCC("msg2"));
        window->PostWhat(kQuitRequested);
    }));

    // Not closable: the window manager's close answers the cancel button (the last one unless set), so
    // the alert never stays waiting after the user closed it; Escape does the same, Enter gives button 1.
    struct KeyCase {
        int32 cancel; // -1: not set
        int32 key;    // 0: the close request
        int32 expected;
    };
    for (const KeyCase c :
         {KeyCase{-1, 0, 2}, KeyCase{1, 0, 1}, KeyCase{-1, 27, 2}, KeyCase{1, 27, 1}, KeyCase{1, 13, 0}}) {
        auto* fixed = new CxAlert("T", "Stay", "OK", "Cancel", "More");
        if (c.cancel >= 0)
            fixed->SetCancelButton(c.cancel);
        EXPECT_EQ(c.expected, RunAlert(fixed,
                                       [&](UIWindow* window) {
                                           auto* native =
                                               dynamic_cast<NativeWindowHeadless*>(window->Native());
                                           ASSERT_NE(nullptr, native);
                                           if (c.key == 0)
                                               native->InjectCloseRequest();
                                           else
                                               native->InjectKey(c.key == 27 ? 0xff1b : 0xff0d, 0, true, "");
                                       }))
            << "cancel " << c.cancel << " key " << c.key;
    }

    // A press first, then a close: the press stands.
    auto* pressed = new CxAlert("T", "Press", "OK", "Cancel", nullptr, nullptr, nullptr, kAlertClosable);
    EXPECT_EQ(0, RunAlert(pressed, [](UIWindow* window) {
                  ButtonAt(window, 0)->Invoke();
                  window->PostWhat(kQuitRequested);
              }));
}

// A label whose button is `width` pixels wide.
std::string LabelOfWidth(float width) {
    const float characters = (width - UIControl::kDefaultHorizontalPadding) / TextMeasure::kCharacterWidth;
    return std::string(size_t(characters), 'x');
}

TEST(CxAlert, EqualSizeRule) {
    struct Case {
        std::vector<float> widths; // of the labels 1 to 5 (0 = no label)
        uint32 flags;
        std::vector<float> expected; // of the buttons in the row
    };
    const Case cases[] = {
        {{60, 90}, kAlertEqualButtons, {80, 80}}, // below 100: 80, even for the 90 one
        {{60, 120}, kAlertEqualButtons, {120, 120}},
        {{60, 0, 0, 0, 120}, kAlertEqualButtons, {120, 120}}, // the fifth button counts like the others
        {{99, 36, 0, 45}, kAlertEqualButtons, {80, 80, 80}},
        {{60, 90}, 0, {60, 90}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> labels;
        for (float w : c.widths)
            labels.push_back(w > 0 ? LabelOfWidth(w) : std::string());
        labels.resize(5);
        auto label = [&](int i) { return labels[size_t(i)].empty() ? nullptr : labels[size_t(i)].c_str(); };
        auto* alert = new CxAlert("T", "Sizes", label(0), label(1), label(2), label(3), label(4), c.flags);
        RunAlert(alert, [&](UIWindow* window) {
            UIView* row = ButtonRow(window);
            ASSERT_EQ(int32(c.expected.size()), row->CountChildren());
            const float height = ButtonAt(window, 0)->preferredHeight;
            for (int32 i = 0; i < row->CountChildren(); ++i) {
                UIControl* button = ButtonAt(window, i);
                EXPECT_FLOAT_EQ(c.expected[size_t(i)], button->preferredWidth) << "button " << i;
                EXPECT_FLOAT_EQ(button->preferredWidth, button->minWidth);
                EXPECT_FLOAT_EQ(button->preferredWidth, button->maxWidth);
                EXPECT_FLOAT_EQ(height, button->preferredHeight);
            }
            ButtonAt(window, 0)->Invoke();
        });
    }
}

TEST(CxAlert, IconOfTheFirstIconBit) {
    auto* withIcon = new CxAlert("T", "Icon", "OK", nullptr, nullptr, nullptr, nullptr,
                                 kAlertIconInformation | kAlertIconWarning);
    RunAlert(withIcon, [](UIWindow* window) {
        UIView* root = window->RootView();
        EXPECT_EQ(5, root->CountChildren()); // margin, icon, gap, column, margin
        auto* icon = static_cast<UIImageView*>(root->FindChild("icon"));
        ASSERT_NE(nullptr, icon);
        EXPECT_EQ(CxAlert::IconPixels(kAlertIconInformation), icon->Pixels());
        EXPECT_FLOAT_EQ(16, icon->Origin().y);
        EXPECT_FLOAT_EQ(32, icon->preferredWidth);
        EXPECT_FLOAT_EQ(48, icon->preferredHeight);
        ButtonAt(window, 0)->Invoke();
    });

    auto* plain = new CxAlert("T", "No icon", "OK", nullptr, nullptr, nullptr, nullptr, kAlertEqualButtons);
    RunAlert(plain, [](UIWindow* window) {
        EXPECT_EQ(3, window->RootView()->CountChildren()); // no icon, no gap
        // A dialog of our own does not cost a screen-sized back-buffer.
        EXPECT_TRUE(window->WindowFlags() & UIWindow::kFlagSmallBackBuffer);
        EXPECT_LT(window->AllocatedWidth(), UIWindow::kBackBufferMinimumWidth);
        EXPECT_EQ(nullptr, window->RootView()->FindChild("icon"));
        ButtonAt(window, 0)->Invoke();
    });

    // Four distinct pictures, one per icon bit.
    const uint32 bits[] = {kAlertIconInformation, kAlertIconWarning, kAlertIconStop, kAlertIconQuestion};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(size_t(CxAlert::kIconSize * CxAlert::kIconSize), CxAlert::IconPixels(bits[i]).size());
        for (size_t j = i + 1; j < 4; ++j)
            EXPECT_NE(CxAlert::IconPixels(bits[i]), CxAlert::IconPixels(bits[j]));
    }
    EXPECT_TRUE(CxAlert::IconPixels(kAlertEqualButtons | kAlertClosable).empty());
}

TEST(CxAlert, LosingActivationBringsItBack) {
    auto* alert = new CxAlert("T", "Front", "OK");
    RunAlert(alert, [](UIWindow* window) {
        const int32 before = window->ActivationCount();
        CxMessage lost(FourCC("_ACT"));
        lost.AddBool("active", false);
        CxMessage gained(FourCC("_ACT"));
        gained.AddBool("active", true);
        window->PostMessage(&lost);
        window->PostMessage(&gained);
        window->PostWhat(FourCC("_ACT")); // no "active" field counts as lost
        WaitUntilHandled(window);
        EXPECT_EQ(before + 2, window->ActivationCount());
        ButtonAt(window, 0)->Invoke();
    });
}

} // namespace
