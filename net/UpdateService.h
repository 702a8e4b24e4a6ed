#pragma once
// The update check as a service for the support page and the start-up: checks run on a short-lived
// "async" thread and their result comes back as a message (to a looper, or to a function the owner
// gives), which the owner applies on its own thread to the page's state. The owner's thread never waits
// for the network.

#include "net/UpdateChecker.h"
#include "net/UpdateStatus.h"

#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <memory>
#include <string>

class CxLooper;
class CxMessage;
class CxThread;

class UpdateService {
public:
    // The result message: "result" (int32: -1, 0 or 1), "version" (string, for 1), "startup" (bool).
    static constexpr uint32 kResultMessage = FourCC("UpdR");

    // deliver runs on the check's thread with the result message.
    UpdateService(UpdateSettings settings, std::function<void(const CxMessage&)> deliver);
    // Posts the result message to the looper.
    UpdateService(UpdateSettings settings, CxLooper* looper);
    // Waits for a running check, which its deadline bounds.
    ~UpdateService();
    UpdateService(const UpdateService&) = delete;
    UpdateService& operator=(const UpdateService&) = delete;

    // The start-up check: when the interval is above 0 and the check is due, lastCheck becomes now and
    // a check starts. False when none started.
    bool StartStartupCheck(uint32* lastCheck, uint32 interval);
    // The check button: starts a check, or tells the caller to open DownloadUrl, or does nothing while a
    // check runs.
    UpdateStatus::Press Press();
    // Applies a result message on the owner's thread; false for another message.
    bool Apply(const CxMessage& message);

    const UpdateStatus& Status() const { return mStatus; }
    // The configured download page when it is an http or https address, else the empty text.
    std::string DownloadUrl() const;
    const UpdateSettings& Settings() const { return mSettings; }

    // Waits for the running check's thread to end (tests, and before a new check).
    void WaitForCheck();

private:
    struct Job;
    static uint32 RunJob(void* job);
    void Start(bool startUp);

    UpdateSettings mSettings;
    std::function<void(const CxMessage&)> mDeliver;
    UpdateStatus mStatus;
    std::unique_ptr<Job> mJob;
    std::unique_ptr<CxThread> mThread;
};
