#pragma once
// Drives headless windows as a user would, through the headless backend's injection: finds a window by
// name, clicks, double-clicks, drags, turns the wheel, presses keys and types text, and waits until a
// window is idle (every injected event delivered, the mouse worker idle, the looper's queue empty and
// nothing left to paint). Waits end with false after a time-out instead of hanging a test.

#include "CORVEX/UtilityKit/CxPoint.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSession.h"
#include "Duolith/Widgets/UIMenuView.h"
#include "Duolith/Widgets/UIMenuWindow.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/PaintingThread.h"
#include "support/WaitSeconds.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

class UIDriver {
public:
    static constexpr int kDefaultSeconds = kWaitSeconds;
    // Buttons of the injection: 1 primary, 2 middle, 3 secondary.
    static constexpr int32_t kPrimary = 1;
    static constexpr int32_t kSecondary = 3;

    // Polls with a pause between polls; the time-out gives way to a loaded machine (support/WaitSeconds.h).
    template <typename Condition> static bool WaitUntil(Condition condition, int seconds = kDefaultSeconds) {
        return PollUntil(condition, seconds);
    }

    // The newest window of that name once its headless window is open; null after the time-out.
    static UIWindow* FindWindow(const char* name, int seconds = kDefaultSeconds) {
        UIWindow* found = nullptr;
        WaitUntil(
            [&] {
                found = UIWindow::FindByName(name);
                return found != nullptr && Headless(found) != nullptr;
            },
            seconds);
        return found != nullptr && Headless(found) != nullptr ? found : nullptr;
    }

    // Until a press at the point would reach the view or one inside it, as the window's own hit test
    // for presses finds it (a layer still fading in, or covered, takes none yet).
    static bool WaitUntilPressReaches(UIWindow* window, CxPoint point, const UIView* view,
                                      int seconds = kDefaultSeconds) {
        return WaitUntil(
            [&] {
                // The parents read under the view lock the hit test takes too.
                if (!window->LockViews())
                    return false;
                UIView* found = window->HitTest(point, false, true);
                while (found != nullptr && found != view)
                    found = found->Parent();
                window->UnlockViews();
                return found == view;
            },
            seconds);
    }

    static NativeWindowHeadless* Headless(UIWindow* window) {
        return window != nullptr ? dynamic_cast<NativeWindowHeadless*>(window->Native()) : nullptr;
    }

    // Idle twice in a row, so that work one part hands to another is seen through.
    static bool WaitIdle(UIWindow* window, int seconds = kDefaultSeconds) {
        NativeWindowHeadless* native = Headless(window);
        if (native == nullptr)
            return false;
        bool gone = false;
        return SettledOrGone(window, native->NativeId(), &gone, seconds) && !gone;
    }

    // A press and its release. The press is handled while the button is down, as a person's would be;
    // when it closed the window, no release is given and the click counts as taken.
    static bool Click(UIWindow* window, CxPoint at, int32_t button = kPrimary, uint32_t modifiers = 0) {
        NativeWindowHeadless* native = Headless(window);
        if (native == nullptr)
            return false;
        const uint64_t id = native->NativeId();
        const int32_t x = Whole(at.x), y = Whole(at.y);
        native->InjectMotion(x, y, modifiers);
        native->InjectButton(x, y, button, true, modifiers);
        bool gone = false;
        if (!WaitForPress(window, id, &gone))
            return false;
        if (gone)
            return true;
        if (!WhileOpen(
                id, [&](NativeWindowHeadless& open) { open.InjectButton(x, y, button, false, modifiers); }))
            return true;
        return SettledOrGone(window, id);
    }

    // A click on a list row: the row holds the press until the pointer moves or the button comes up, so
    // the release goes in behind the press without waiting for it to be taken.
    static bool ClickRow(UIWindow* window, CxPoint at) { return Clicks(window, at, kPrimary, 1, 0); }

    // A click that ends the window (a dialog's button): nothing of the window is waited for afterwards.
    static bool ClickToClose(UIWindow* window, CxPoint at, int32_t button = kPrimary) {
        NativeWindowHeadless* native = Headless(window);
        if (native == nullptr)
            return false;
        native->InjectClicks(Whole(at.x), Whole(at.y), button, 1, 0);
        return true;
    }

    // Two presses at one place within the double-click time, given in one go: when the second press
    // closes the window (a file chosen), its release goes with the window.
    static bool DoubleClick(UIWindow* window, CxPoint at, uint32_t modifiers = 0) {
        return Clicks(window, at, kPrimary, 2, modifiers);
    }

    // Press at from, move to to in steps, release there. While a tracking loop or a layer drag polls the
    // pointer, each step waits until the loop has read it.
    static bool Drag(UIWindow* window, CxPoint from, CxPoint to, int steps = 4, uint32_t modifiers = 0) {
        NativeWindowHeadless* native = Headless(window);
        if (native == nullptr || steps < 1)
            return false;
        const uint64_t id = native->NativeId();
        native->InjectMotion(Whole(from.x), Whole(from.y), modifiers);
        native->InjectButton(Whole(from.x), Whole(from.y), kPrimary, true, modifiers);
        bool gone = false;
        if (!WaitForPress(window, id, &gone) || gone)
            return false;
        for (int step = 1; step <= steps; ++step) {
            const int32_t x = Whole(from.x + (to.x - from.x) * float(step) / float(steps));
            const int32_t y = Whole(from.y + (to.y - from.y) * float(step) / float(steps));
            const int32_t polls = native->PointerPolls();
            native->InjectMotion(x, y, modifiers);
            const bool seen = WaitUntil([&] {
                if (native->PendingEvents() != 0)
                    return false;
                // A loop that polls has read the new place once a poll began after the injection.
                return window->TrackingCount() > 0 ? native->PointerPolls() > polls + 1
                                                   : window->MouseWorkerIdle();
            });
            if (!seen)
                return false;
        }
        native->InjectButton(Whole(to.x), Whole(to.y), kPrimary, false, modifiers);
        return WaitIdle(window);
    }

    // A drag that starts on a list row: the row holds the press (waiting for a move or a long hold), so
    // the first move starts the window's drag; each later step waits until the drag loop has read the
    // pointer, and the release drops there.
    static bool DragFromRow(UIWindow* window, CxPoint from, CxPoint to, int steps = 4) {
        NativeWindowHeadless* native = Headless(window);
        if (native == nullptr || steps < 1)
            return false;
        const int32_t x = Whole(from.x), y = Whole(from.y);
        // A step that times out lets the button go, so the row's tracking ends and the program can quit.
        auto fail = [&] {
            native->InjectButton(x, y, kPrimary, false, 0);
            return false;
        };
        native->InjectMotion(x, y, 0);
        native->InjectButton(x, y, kPrimary, true, 0);
        if (!WaitUntil([&] { return native->PendingEvents() == 0 && !window->MouseWorkerIdle(); }))
            return fail();
        native->InjectMotion(x + 4, y, 0);
        if (!WaitUntil([&] { return window->IsDragging(); }))
            return fail();
        for (int step = 1; step <= steps; ++step) {
            const int32_t polls = native->PointerPolls();
            native->InjectMotion(Whole(from.x + (to.x - from.x) * float(step) / float(steps)),
                                 Whole(from.y + (to.y - from.y) * float(step) / float(steps)), 0);
            if (!WaitUntil(
                    [&] { return native->PendingEvents() == 0 && native->PointerPolls() > polls + 1; }))
                return fail();
        }
        native->InjectButton(Whole(to.x), Whole(to.y), kPrimary, false, 0);
        return WaitUntil([&] { return !window->IsDragging(); }) && WaitIdle(window);
    }

    // delta in 1/120 of a notch.
    static bool Wheel(UIWindow* window, CxPoint at, int32_t delta = kNativeWheelNotch,
                      uint32_t modifiers = 0) {
        NativeWindowHeadless* native = Headless(window);
        if (native == nullptr)
            return false;
        native->InjectMotion(Whole(at.x), Whole(at.y), modifiers);
        native->InjectWheel(Whole(at.x), Whole(at.y), delta, modifiers);
        return WaitIdle(window);
    }

    // A key pressed and released in one go; keySym is the display system's symbol (ASCII for printable
    // keys). One that closes the window (Return in a panel) counts as taken once the window has gone.
    static bool Key(UIWindow* window, uint32_t keySym, uint32_t modifiers = 0, const std::string& text = "") {
        NativeWindowHeadless* native = Headless(window);
        if (native == nullptr)
            return false;
        const uint64_t id = native->NativeId();
        native->InjectKeyStroke(keySym, modifiers, text, "");
        return SettledOrGone(window, id);
    }

    // Each character of the UTF-8 text as a key of its own.
    static bool TypeText(UIWindow* window, const std::string& text) {
        NativeWindowHeadless* native = Headless(window);
        if (native == nullptr)
            return false;
        const uint64_t id = native->NativeId();
        for (size_t i = 0; i < text.size();) {
            const auto lead = static_cast<unsigned char>(text[i]);
            const size_t length = lead < 0x80    ? 1
                                  : lead >= 0xF0 ? 4
                                  : lead >= 0xE0 ? 3
                                  : lead >= 0xC0 ? 2
                                                 : 1;
            const std::string character = text.substr(i, length);
            i += length;
            uint32_t keySym = lead;
            if (length > 1) {
                uint32_t code = lead & (0xFF >> (length + 1));
                for (size_t k = 1; k < character.size(); ++k)
                    code = (code << 6) | (static_cast<unsigned char>(character[k]) & 0x3F);
                // Unicode key symbols of the X convention.
                keySym = code < 0x100 ? code : 0x01000000 + code;
            }
            // A key may close the window (Return): the rest goes nowhere.
            if (!WhileOpen(
                    id, [&](NativeWindowHeadless& open) { open.InjectKeyStroke(keySym, 0, character, ""); }))
                return true;
        }
        return SettledOrGone(window, id);
    }

    // ---- Menus ----
    // Chooses from the open menu as a person would: moves over each entry of the path ("Sub>Item", labels
    // as the menu shows them), waiting for each submenu's window, and clicks the last; true once the menu
    // windows are gone. False when an entry is missing or a window does not come.
    static bool ChooseMenuItem(const std::string& path, int seconds = kDefaultSeconds) {
        size_t start = 0;
        for (size_t level = 0;; ++level) {
            const size_t end = path.find('>', start);
            const size_t length = end == std::string::npos ? std::string::npos : end - start;
            const std::string label = path.substr(start, length);
            NativeWindowHeadless* native = nullptr;
            UIMenu* menu = nullptr;
            UIMenuWindow* shown = nullptr;
            WaitUntil(
                [&] {
                    UIMenuSession::WithOpenWindows([&](const std::vector<UIWindow*>& windows) {
                        if (windows.size() <= level)
                            return;
                        auto* window = static_cast<UIMenuWindow*>(windows[level]);
                        shown = window;
                        native = Headless(window);
                        menu = window->MenuView()->Menu();
                    });
                    return native != nullptr && native->PresentCount() > 0;
                },
                seconds);
            if (native == nullptr || menu == nullptr)
                return false;
            UIMenuItem* item = menu->FindItem(label.c_str());
            if (item == nullptr)
                return false;
            const int32_t row = menu->IndexOf(item);
            const int32_t x = Whole(UIMenu::kLabelLeft);
            // A menu taller than the screen is scrolled with the wheel until the row is clear of its bands.
            UIMenuView* view = shown->MenuView();
            const float centre = menu->RowTop(row) + menu->RowHeight(row) / 2;
            const float height = static_cast<float>(native->ClientFrame().height);
            for (int32_t turn = 0; view->Scrolls() && turn < 400; ++turn) {
                const float at = centre + view->RowOffset();
                const float low = UIMenuView::kScrollBand + UIMenu::kItemHeight / 2;
                if (at >= low && at < height - low)
                    break;
                const float before = view->Scroll();
                native->InjectWheel(x, Whole(height / 2), at < low ? kNativeWheelNotch : -kNativeWheelNotch,
                                    0);
                if (!WaitUntil([&] { return view->Scroll() != before; }, seconds))
                    return false;
            }
            const int32_t y = Whole(centre + view->RowOffset());
            // The press may close the menu, and its window goes with its native one: each event is given
            // only while the window is still listed open (it is quit only after it left the list).
            auto whileOpen = [&](const std::function<void()>& inject) {
                UIMenuSession::WithOpenWindows([&](const std::vector<UIWindow*>& windows) {
                    if (std::find(windows.begin(), windows.end(), shown) != windows.end())
                        inject();
                });
            };
            whileOpen([&] { native->InjectMotion(x, y, 0); });
            if (end == std::string::npos) {
                whileOpen([&] { native->InjectClicks(x, y, kPrimary, 1, 0); });
                return WaitUntil([] { return UIMenu::OpenMenuWindows() == 0; }, seconds);
            }
            start = end + 1;
        }
    }

private:
    static int32_t Whole(float value) { return static_cast<int32_t>(std::floor(value)); }

    // Runs use with the window's native while it is open; false once it has gone.
    static bool WhileOpen(uint64_t id, const std::function<void(NativeWindowHeadless&)>& use) {
        return NativeWindowHeadless::WithOpenWindow(id, use);
    }

    // Idle twice in a row, or the window gone (then *gone is set): the window is read only while its
    // native is held open, so one that a click closed is never touched after it went.
    static bool SettledOrGone(UIWindow* window, uint64_t id, bool* gone = nullptr,
                              int seconds = kDefaultSeconds) {
        int idleInARow = 0;
        bool closed = false;
        const bool settled = WaitUntil(
            [&] {
                bool idle = false;
                closed = !WhileOpen(id, [&](NativeWindowHeadless& native) {
                    idle = native.PendingEvents() == 0 && window->MouseWorkerIdle() && window->IsIdle() &&
                           (PaintingThread::Paints(window) || !window->HasPendingPaint());
                });
                idleInARow = idle ? idleInARow + 1 : 0;
                return closed || idleInARow >= 2;
            },
            seconds);
        if (gone != nullptr)
            *gone = closed;
        return settled;
    }

    // Motion and clicks given in one call, then idle or gone.
    static bool Clicks(UIWindow* window, CxPoint at, int32_t button, int32_t clicks, uint32_t modifiers) {
        NativeWindowHeadless* native = Headless(window);
        if (native == nullptr)
            return false;
        const uint64_t id = native->NativeId();
        native->InjectClicks(Whole(at.x), Whole(at.y), button, clicks, modifiers);
        return SettledOrGone(window, id);
    }

    // The press delivered and either handled or holding the worker in a loop, or the window gone.
    static bool WaitForPress(UIWindow* window, uint64_t id, bool* gone) {
        return WaitUntil([&] {
            bool taken = false;
            *gone = !WhileOpen(id, [&](NativeWindowHeadless& native) {
                taken =
                    native.PendingEvents() == 0 && (window->MouseWorkerIdle() || window->TrackingCount() > 0);
            });
            return *gone || taken;
        });
    }
};
