#include "CORVEX/ApplicationKit/UserNotifier.h"

#include "Platform/DebugOutput.h"

#include <atomic>

namespace {
std::atomic<UserNotifier*> gCurrentNotifier{nullptr};
}

UserNotifier* UserNotifier::Current() {
    return gCurrentNotifier.load(std::memory_order_acquire);
}

void UserNotifier::SetCurrent(UserNotifier* notifier) {
    gCurrentNotifier.store(notifier, std::memory_order_release);
}

void UserNotifier::Report(const char* title, const char* text, uint32 flags) {
    if (UserNotifier* notifier = Current()) {
        notifier->Notify(title, text, flags);
        return;
    }
    const std::string line =
        std::string(title != nullptr ? title : "") + ": " + (text != nullptr ? text : "") + "\n";
    DebugOutput(line.c_str());
}

void RecordingNotifier::Notify(const char* title, const char* text, uint32 flags) {
    std::lock_guard guard(mMutex);
    mAlerts.push_back({title != nullptr ? title : "", text != nullptr ? text : "", flags});
}

std::vector<RecordingNotifier::Alert> RecordingNotifier::Alerts() const {
    std::lock_guard guard(mMutex);
    return mAlerts;
}
