#pragma once
// The shell's notifier: shows each alert reported from below the user interface in the framework's alert
// window with one "OK" button. The alerts are shown one after another on a thread of the notifier's own,
// so the code that reports never waits for the user.

#include "CORVEX/ApplicationKit/UserNotifier.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CxAlert;

class AlertNotifier : public UserNotifier {
public:
    AlertNotifier();
    // Drops the alerts not yet shown and closes the one on screen, if any: quitting never waits for the
    // user to answer an alert.
    ~AlertNotifier() override;
    AlertNotifier(const AlertNotifier&) = delete;
    AlertNotifier& operator=(const AlertNotifier&) = delete;

    void Notify(const char* title, const char* text, uint32 flags) override;

private:
    struct Pending {
        std::string title;
        std::string text;
        uint32 flags = 0;
    };

    void ShowAlerts();

    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<Pending> mPending;
    bool mStopping = false;
    // The alert on screen, guarded by mMutex.
    CxAlert* mShowing = nullptr;
    std::thread mWorker;
};
