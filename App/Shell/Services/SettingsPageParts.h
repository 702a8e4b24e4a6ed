#pragma once
// What the settings pages share: text widths for their fixed columns, buttons sized to their labels, the
// paths kept by a list's selected entries, and the worker a page runs its long work on (one at a time;
// its result is taken on the window thread after the join).

#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Context;
class CxMessage;
class PanelLink;
class ShellServices;
class UIControl;
class UIView;
class UIWindow;

// Opens a settings page's hint of that name and text as a note at the top right of the message's
// "button", or closes it when shown; without a "button" in the message the window's view of that name
// (when given) stands for it.
void ToggleSettingsHints(ShellServices* editor, const char* name, const char* text, CxMessage* message,
                         const char* buttonName = nullptr);

// The hints go while their window is still there (their layers are the window's).
void DeleteSettingsHints(ShellServices* editor);

// A note of a few lines (the settings pages' hints, a version line's detail): the text in its colour on
// a rounded panel of the background, lighter towards its top, at least 120 wide. Its preferred size is
// given back.
UIView* NoteRoot(const std::string& text, uint32 background, uint32 textColor, float* width, float* height);
// Shows the link's note with its top-left corner at the button's top-right (window coordinates), its text
// wrapped to the room the window leaves there, or left of the button when not even the note's least width
// fits. A press elsewhere puts it away.
void ShowNoteBeside(PanelLink* link, UIWindow* window, CxRect button, const std::string& text,
                    uint32 background, uint32 textColor);

float SettingsTextWidth(const char* text);
UIControl* SettingsButton(const char* name, const char* label, uint32 code, const char* help);
// The data paths of the selected entries of the window's list of that name, in list order.
std::vector<std::string> SelectedListPaths(UIWindow* window, const char* listName);

class PageWorker {
public:
    ~PageWorker() { Join(); }
    // Runs the work on a thread of its own, then posts the code to the window; false while work runs.
    bool Start(std::function<void()> work, UIWindow* window, uint32 doneCode);
    void Join();
    bool Running() const { return mRunning.load(); }
    // The paths the work added: written by the worker before it posts.
    std::vector<std::string> added;

private:
    std::mutex mLock;
    std::thread mWorker;
    std::atomic<bool> mRunning{false};
};
