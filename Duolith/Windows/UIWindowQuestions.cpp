// The window's question boxes: alerts of our own with the question icon.

#include "CORVEX/ApplicationKit/UserNotifier.h"
#include "Duolith/Windows/CxAlert.h"
#include "Duolith/Windows/UIWindow.h"

namespace {

// Builds the box, ties it to the window and returns what Go() gives. A two-button box passes
// nullptr as third.
int32 Ask(UIWindow* window, const char* caption, const char* text, const char* first, const char* second,
          const char* third, int32 cancel) {
    auto* alert = new CxAlert(caption, text, first, second, third, nullptr, nullptr,
                              kAlertIconQuestion | kAlertEqualButtons);
    // The cancel button is named by its position counted from 0: 1 is the second button, 2 the
    // third.
    alert->SetCancelButton(cancel);
    alert->SetOwner(window);
    return alert->Go();
}

} // namespace

bool UIWindow::AskOkCancel(UIWindow* window, const char* caption, const char* text) {
    return Ask(window, caption, text, "OK", "Cancel", nullptr, 1) != 0;
}

bool UIWindow::AskYesNo(UIWindow* window, const char* caption, const char* text) {
    return Ask(window, caption, text, "Yes", "No", nullptr, 1) != 0;
}

int32 UIWindow::AskYesNoCancel(UIWindow* window, const char* caption, const char* text) {
    const int32 answer = Ask(window, caption, text, "Yes", "No", "Cancel", 2);
    // Any answer besides 0 and 1, such as -1, counts as "Cancel".
    return answer == 0 || answer == 1 ? answer : 2;
}
