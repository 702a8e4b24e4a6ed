#pragma once
// The program's version history over the main window: "fullhistory" lists every line of the release
// notes, and a line's "More" opens "history" with the rest of that line next to its button. Both are
// floating panels under the application context; each toggles.
//
// Threads: both are opened from the main window's handler on the window's looper; their links take the
// window's view lock to show and remove their layers.

#include "App/Settings/ReleaseNotes.h"

#include "CORVEX/UtilityKit/CxTypes.h"

#include <vector>

class Context;
class CxMessage;
class UIWindow;
class ShellServices;

namespace VersionHistoryPanels {

constexpr uint32 kShowFullHistory = FourCC("HiSt");
// The "More" buttons' code; the message carries "page" = kMorePage, "line" and "button".
constexpr uint32 kMoreMessage = FourCC("morH");
constexpr const char* kMorePage = "history";
constexpr uint32 kBackground = 0xFF91CCEA;
// The scroll view of the list, no larger than the window less a margin.
constexpr const char* kScrollerName = "historyscroller";

// Opens "fullhistory" centred over the window with a row per line ("•", the text and, for a line with
// more to it, "More"), or closes it (with its line's panel) when it is open. True when it opened.
bool ToggleFullHistory(Context* app, UIWindow* window, const std::vector<ReleaseNotes::Line>& lines);

// A "More" press: "line" and the pointer "button" (without a button nothing happens). An open "history"
// closes first; when it showed the same line that is all. Otherwise "history" opens with its top-left
// corner at the button's top-right, showing the line's detail or "No additional info", wrapped to the
// room the window leaves there (left of the button when less than its least width is left). A press
// outside it and the list closes both. True when it opened.
bool ShowHistoryLineInfo(Context* app, UIWindow* window, const std::vector<ReleaseNotes::Line>& lines,
                         const CxMessage* message);

// The line "history" shows, or -1 when it is not open.
int32 OpenLine(Context* app);

// 'HiSt' and the panel's 'morH' for the main window, over the program's own release notes. False for
// other messages.
bool Handle(ShellServices* editor, CxMessage* message);

} // namespace VersionHistoryPanels
