#pragma once
// The "Support" tab of the main tab group: the program's version, how often to look for a newer one
// with a button that looks at once, the feedback, forum and wiki buttons and the release notes.
//
// Threads: the page's buttons post their messages to the window; the page handles them, and the update
// check's result, on the window's looper. Checks run on an "async" thread and post their result, so
// neither the window thread nor the looper ever waits for the network. The page is deleted with its
// window (after the window's looper has stopped); its destructor waits for a running check, which its
// deadline bounds.

#include "Duolith/Views/UIPanelView.h"
#include "net/UpdateService.h"

#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CxSettings;
class UIControl;
class UIListView;
class UIPopupField;
class UITextView;
class UIWindow;

// What the page needs of the main window.
struct SupportPageHost {
    // The main window's update-check interval in seconds ("updchkint"; 0 never); the popup writes it.
    int32* interval = nullptr;
    // Opens an http or https address in the web browser (the platform's OpenUrl); true when handed on.
    std::function<bool(const std::string& url)> openUrl;
    // Opens a mailto address in the mail program; without it, openUrl gets the mailto address.
    std::function<bool(const std::string& mailto)> openMailTo;
    // A start-up check found a newer version (the start-up notice); called on the window's looper.
    std::function<void(const std::string& version)> startupUpdateFound;
};

class SupportPage : public UIPanelView {
public:
    // Messages of the page's buttons.
    static constexpr uint32 kCheckMessage = FourCC("Chk!");
    static constexpr uint32 kBugReportMessage = FourCC("bug!");
    static constexpr uint32 kFeatureRequestMessage = FourCC("fea!");
    static constexpr uint32 kForumMessage = FourCC("for!");
    static constexpr uint32 kWikiMessage = FourCC("wik!");
    static constexpr uint32 kCreditsMessage = FourCC("(c)!");
    // To the main window, which opens the guided tour.
    static constexpr uint32 kTutorialMessage = FourCC("QStT");
    // The button under the release notes' heading: every line in a panel of its own over the window.
    static constexpr uint32 kFullHistoryMessage = FourCC("HiSt");
    static constexpr uint32 kSetIntervalMessage = FourCC("!i32");

    static constexpr const char* kProductName = "Vellatone";
    static constexpr const char* kVersionText = "3.64 (x64)";
    static constexpr const char* kBuildDate = "Jan 24 2019";
    static constexpr const char* kLegalNotice = "Copyright © 2019 the Vellatone developers.";

    // The popup's choices: label and interval in seconds.
    struct IntervalChoice {
        const char* label;
        int32 seconds;
    };
    static constexpr IntervalChoice kIntervals[] = {
        {"Never", 0}, {"Once a day", 86400}, {"Once a week", 604800}, {"Once a month", 2592000}};

    // Pixels a continuation row of the release notes is indented by.
    static constexpr float kContinuationIndent = 22.0f;

    SupportPage(UpdateSettings settings, SupportPageHost host);
    ~SupportPage() override;

    // The network settings of the update check and the pages' addresses, from the settings store (keys
    // that are missing are written with their defaults, so a user finds them in the file).
    static UpdateSettings ReadUpdateSettings(CxSettings* store);

    // The start-up check: when interval is above 0 and the last check is at least interval seconds ago,
    // *lastCheck becomes now and a check starts on "async". Never waits. False when none started.
    bool StartStartupCheck(int32* lastCheck, int32 interval);

    // The views the update check changes.
    UIControl* CheckButton() const { return mCheckButton; }
    UITextView* StatusLabel() const { return mStatusLabel; }
    UIPopupField* IntervalPopup() const { return mIntervalPopup; }
    UIListView* HistoryList() const { return mHistoryList; }
    // The state of the update check: 2 none since start-up, -1 failed, 0 up to date, 1 newer.
    int32 UpdateState();
    // Waits until no check runs (tests).
    void WaitForCheck();

    void AttachedToWindow(UIWindow* window) override;

private:
    static bool HandleMessage(void* cookie, CxMessage* message);
    bool Handle(CxMessage* message);
    void OnCheckPressed();
    void OnResult(const CxMessage& message);
    // The check button and the status label as the status says, under the view lock.
    void ShowStatus(const UpdateStatus& status);
    void Open(const std::string& url);
    void OpenMail(const std::string& mailto);
    // Delivers a result from the check's thread: to the window's looper, or kept until the page has one.
    void Deliver(const CxMessage& message);

    void Build();
    void BuildReleaseNotes();

    SupportPageHost mHost;
    UIControl* mCheckButton = nullptr;
    UITextView* mStatusLabel = nullptr;
    UIPopupField* mIntervalPopup = nullptr;
    UIListView* mHistoryList = nullptr;

    std::atomic<UIWindow*> mWindow{nullptr};
    std::mutex mPendingMutex;
    std::optional<CxMessage> mPending;
    // Guards the service: presses and results come on the looper, the start-up check on the main thread.
    std::mutex mServiceMutex;
    std::unique_ptr<UpdateService> mService;
};

// Builds the page once at start-up with the store's settings; the main window puts it in its "Support"
// tab and calls StartStartupCheck when the start-up check is wanted.
SupportPage* BuildSupportPage(CxSettings* settings, SupportPageHost host);
