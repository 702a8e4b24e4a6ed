#include "Duolith/Windows/AlertNotifier.h"

#include "CORVEX/UtilityKit/CxTypes.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/ModalScriptScope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Shown {
    std::string title;
    std::string text;
};

TEST(AlertNotifier, ShowsEachAlertInTurnWithoutKeepingTheCallerWaiting) {
    ModalScriptScope script;
    script.Window().Window();
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Shown> shown;
    UIWindow::ShowHook previous = UIWindow::SetShowHook([&](UIWindow* window) {
        const auto* text = static_cast<const UITextView*>(window->RootView()->FindChild("text"));
        {
            std::lock_guard guard(mutex);
            shown.push_back({window->Title(), text != nullptr ? text->Text() : ""});
        }
        changed.notify_all();
        window->PostWhat(FourCC("msg1")); // the user presses "OK"
    });
    {
        AlertNotifier notifier;
        UserNotifier::Scoped installed(&notifier);
        // Both return before any alert is answered: the reporting thread is never blocked on the user.
        UserNotifier::Report("Fatal Error", "No chords found", kAlertIconWarning);
        UserNotifier::Report("Progression Error", "Second", 0);
        std::unique_lock guard(mutex);
        EXPECT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return shown.size() == 2; }));
    }
    UIWindow::SetShowHook(std::move(previous));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Fatal Error");
    EXPECT_EQ(shown[0].text, "No chords found");
    EXPECT_EQ(shown[1].title, "Progression Error");
    EXPECT_EQ(shown[1].text, "Second");
}

// A program quitting while an alert is on screen (a report during start-up nobody has answered yet) ends
// at once: the notifier closes the alert instead of waiting for the user.
TEST(AlertNotifier, GoingAwayClosesTheAlertOnScreen) {
    ModalScriptScope script;
    script.Window();
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    UIWindow::ShowHook previous = UIWindow::SetShowHook([&](UIWindow*) {
        {
            std::lock_guard guard(mutex);
            open = true;
        }
        changed.notify_all(); // and nobody answers
    });
    const auto start = std::chrono::steady_clock::now();
    {
        AlertNotifier notifier;
        UserNotifier::Scoped installed(&notifier);
        UserNotifier::Report("Vellatone", "VST bridge mode", kAlertIconInformation);
        std::unique_lock guard(mutex);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return open; }));
    }
    UIWindow::SetShowHook(std::move(previous));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

} // namespace
