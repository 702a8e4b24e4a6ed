/*
 * Runs one update query at a time on a worker thread and hands the outcome back as a message.
 * StartStartupCheck and Press mark the status as checking and call Start, which gives RunJob a Job
 * of its own. RunJob delivers the result, and the owner must pass it to Apply, which ends the
 * checking state; until then further presses and start-up checks start nothing. RunJob never
 * touches the status, so it needs no lock.
 */
#include "net/UpdateService.h"

#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxThread.h"

#include <strings.h>

#include <utility>

struct UpdateService::Job {
    UpdateSettings settings;
    std::function<void(const CxMessage&)> deliver;
    bool startUp = false;
};

UpdateService::UpdateService(UpdateSettings settings, std::function<void(const CxMessage&)> deliver)
    : mSettings(std::move(settings)), mDeliver(std::move(deliver)) {}

// The looper is kept as a bare pointer, so it must outlive a check that is still running; with a
// null one the results are dropped.
UpdateService::UpdateService(UpdateSettings settings, CxLooper* looper)
    : UpdateService(std::move(settings), [looper](const CxMessage& message) {
          if (looper != nullptr)
              looper->PostMessage(&message);
      }) {}

UpdateService::~UpdateService() {
    WaitForCheck();
}

void UpdateService::WaitForCheck() {
    if (mThread)
        mThread->WaitForExit();
    // The thread reads the job through a bare pointer, so the job is freed only after the thread
    // has ended.
    mThread.reset();
    mJob.reset();
}

uint32 UpdateService::RunJob(void* argument) {
    const Job& job = *static_cast<const Job*>(argument);
    UpdateChecker checker(job.settings);
    std::string version;
    const int32 result = checker.CheckForUpdates(&version);
    CxMessage message(kResultMessage);
    message.AddInt32("result", result);
    message.AddString("version", result == 1 ? version.c_str() : "");
    message.AddBool("startup", job.startUp);
    if (job.deliver)
        job.deliver(message);
    return 0;
}

void UpdateService::Start(bool startUp) {
    WaitForCheck();
    mJob = std::make_unique<Job>(Job{mSettings, mDeliver, startUp});
    mThread = std::make_unique<CxThread>("async", &UpdateService::RunJob, 10, mJob.get());
    if (mThread->Resume() != 0) {
        // No thread: the result is reported at once, as a failure.
        mThread.reset();
        CxMessage message(kResultMessage);
        message.AddInt32("result", -1);
        message.AddString("version", "");
        message.AddBool("startup", startUp);
        // Here deliver runs on the caller's thread, before Start returns.
        if (mDeliver)
            mDeliver(message);
    }
}

bool UpdateService::StartStartupCheck(uint32* lastCheck, uint32 interval) {
    if (interval == 0 || mStatus.Checking())
        return false;
    const uint32 now = UpdateChecker::Now();
    if (!UpdateChecker::IsDue(now, *lastCheck, interval))
        return false;
    // The time is recorded before the query, so a failed one also waits a full interval.
    *lastCheck = now;
    // Marked before Start, because a thread that cannot start has its failure delivered inside
    // Start; marking afterwards could undo an Apply made there and leave the status checking for
    // good.
    mStatus.OnStartupCheckStarted();
    Start(true);
    return true;
}

UpdateStatus::Press UpdateService::Press() {
    UpdateStatus::Press press = mStatus.OnPress();
    if (press == UpdateStatus::Press::kOpenDownloadPage && DownloadUrl().empty())
        return UpdateStatus::Press::kNothing;
    if (press == UpdateStatus::Press::kCheck)
        Start(false);
    return press;
}

bool UpdateService::Apply(const CxMessage& message) {
    if (message.what != kResultMessage)
        return false;
    const char* version = message.GetString("version");
    mStatus.ApplyResult(message.GetInt32("result"), version != nullptr ? version : "",
                        message.GetBool("startup"));
    return true;
}

std::string UpdateService::DownloadUrl() const {
    const std::string& url = mSettings.downloadUrl;
    // One blank, control character or DEL refuses the whole address; bytes from 0x80 up pass.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return {};
    if (::strncasecmp(url.c_str(), "http://", 7) == 0 && url.size() > 7)
        return url;
    if (::strncasecmp(url.c_str(), "https://", 8) == 0 && url.size() > 8)
        return url;
    return {};
}
