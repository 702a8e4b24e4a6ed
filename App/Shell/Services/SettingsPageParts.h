#pragma once
// What the settings pages share: text widths for their fixed columns, buttons sized to their labels, the
// paths kept by a list's selected entries, and the worker a page runs its long work on (one at a time;
// its result is taken on the window thread after the join).

#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CxMessage;
class ShellServices;
class UIControl;
class UIWindow;

// Opens a settings page's hint panel of that name and text at the top right of the message's "button",
// or closes it when shown; without a "button" in the message
// the window's view of that name (when given) stands for it.
void ToggleSettingsHints(ShellServices* editor, const char* name, const char* text, CxMessage* message,
                         const char* buttonName = nullptr);

// The hint panels go while their window is still there (their layers are the window's).
void DeleteSettingsHints(ShellServices* editor);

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
