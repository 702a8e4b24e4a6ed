/*
 * Turns the frame kept in the settings into the one the main window opens with.
 * ReadMainWindowFrame fetches the stored rectangle, and SettleMainWindowFrame fits it to the
 * screen or works out a default. Neither keeps state between calls, and a null saved frame selects
 * the default.
 */
#include "App/Shell/MainWindowFrame.h"

#include "CORVEX/UtilityKit/CxMessage.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kMinimumLeft = 8.0f;
constexpr float kMinimumTop = 30.0f;
constexpr float kDefaultWidth = 1200.0f;
constexpr float kDefaultHeight = 800.0f;
constexpr float kSmallest = 400.0f;
// Room kept below a saved frame for the desktop's task bar and the window's border.
constexpr float kBottomMargin = 88.0f;

} // namespace

bool ReadMainWindowFrame(const CxMessage& settings, CxRect* frame) {
    CxRect stored;
    if (settings.FindRect(kMainWindowFrameKey, &stored, 0) != 0)
        return false;
    // A NaN would pass the comparisons in SettleMainWindowFrame, since each is false for it. The
    // caller's frame is written only after this test.
    if (!std::isfinite(stored.left) || !std::isfinite(stored.top) || !std::isfinite(stored.right) ||
        !std::isfinite(stored.bottom))
        return false;
    *frame = stored;
    return true;
}

CxRect SettleMainWindowFrame(const CxRect* saved, bool ctrlHeld, CxRect screen) {
    const float screenWidth = screen.right - screen.left;
    const float screenHeight = screen.bottom - screen.top;
    if (saved != nullptr && !ctrlHeld) {
        CxRect frame = *saved;
        frame.left = std::max(frame.left, kMinimumLeft);
        frame.top = std::max(frame.top, kMinimumTop);
        const bool cornerOnScreen = frame.left >= screen.left && frame.left <= screen.right &&
                                    frame.top >= screen.top && frame.top <= screen.bottom;
        // Moves the frame as a whole: on a 1920 x 1080 screen at 0,0, a saved 3000,100 to 3800,700
        // becomes 8,30 to 808,630.
        if (!cornerOnScreen) {
            const float width = frame.right - frame.left;
            const float height = frame.bottom - frame.top;
            frame.left = screen.left + kMinimumLeft;
            frame.top = screen.top + kMinimumTop;
            frame.right = frame.left + width;
            frame.bottom = frame.top + height;
        }
        frame.right = std::min(frame.right, screenWidth);
        frame.bottom = std::min(frame.bottom, screenHeight - kBottomMargin);
        // Runs after the cut above, which may itself have left too little. A narrow frame gets the
        // full default width, not 400.
        if (frame.left + kSmallest > frame.right)
            frame.right = frame.left + kDefaultWidth;
        if (frame.top + kSmallest > frame.bottom)
            frame.bottom = frame.top + kDefaultHeight;
        return frame;
    }
    // A 1920 x 1080 screen gives 360,140 to 1560,940.
    const float left = std::max(kMinimumLeft, std::round((screenWidth - kDefaultWidth) / 2.0f));
    const float top = std::max(kMinimumTop, std::round((screenHeight - kDefaultHeight) / 2.0f));
    const float width = std::max(100.0f, std::min(kDefaultWidth, screenWidth - left));
    const float height = std::max(100.0f, std::min(kDefaultHeight, screenHeight - top));
    return CxRect(left, top, left + width, top + height);
}
