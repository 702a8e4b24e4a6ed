#pragma once
// Alerts from below the user interface. Model and engine code never opens a window or waits for the user:
// it tells the current notifier, which the shell connects to the alert window and tests connect to a
// RecordingNotifier. Without a current notifier the alert goes to the debug output.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <mutex>
#include <string>
#include <vector>

constexpr uint32 kAlertEqualButtons = 0x1;
constexpr uint32 kAlertIconInformation = 0x2;
constexpr uint32 kAlertIconWarning = 0x4;
constexpr uint32 kAlertIconStop = 0x8;
constexpr uint32 kAlertIconQuestion = 0x10;
// Closing the window cancels the alert with the result -1.
constexpr uint32 kAlertClosable = 0x20;

class UserNotifier {
public:
    virtual ~UserNotifier() = default;

    // Reports one alert (its title, text and alert flags) and returns at once; the texts are copied.
    virtual void Notify(const char* title, const char* text, uint32 flags) = 0;

    static UserNotifier* Current();
    static void SetCurrent(UserNotifier* notifier);
    // Tells the current notifier; without one the title and text go to the debug output.
    static void Report(const char* title, const char* text, uint32 flags);

    // Installs a notifier for the guard's lifetime and puts the previous one back afterwards.
    class Scoped {
    public:
        explicit Scoped(UserNotifier* notifier) : mPrevious(Current()) { SetCurrent(notifier); }
        ~Scoped() { SetCurrent(mPrevious); }
        Scoped(const Scoped&) = delete;
        Scoped& operator=(const Scoped&) = delete;

    private:
        UserNotifier* mPrevious;
    };
};

// Keeps every alert it is told, in order; safe to use from any thread.
class RecordingNotifier : public UserNotifier {
public:
    struct Alert {
        std::string title;
        std::string text;
        uint32 flags = 0;
    };

    void Notify(const char* title, const char* text, uint32 flags) override;
    std::vector<Alert> Alerts() const;

private:
    mutable std::mutex mMutex;
    std::vector<Alert> mAlerts;
};
