/*
 * Notify queues alerts under mMutex and the worker thread takes them one at a time, until the
 * destructor sets mStopping and joins it.
 */
#include "Duolith/Windows/AlertNotifier.h"

#include "Duolith/Windows/CxAlert.h"

// The worker may run at once; mWorker is declared last, so the members it uses are already
// constructed.
AlertNotifier::AlertNotifier() : mWorker([this] { ShowAlerts(); }) {}

AlertNotifier::~AlertNotifier() {
    {
        std::lock_guard guard(mMutex);
        mStopping = true;
        mPending.clear();
        // Called under the lock, since the worker clears mShowing under it before destroying the
        // alert. An alert dismissed before its window exists ends by the flag that Dismiss sets.
        if (mShowing != nullptr)
            mShowing->Dismiss();
    }
    mWake.notify_all();
    mWorker.join();
}

void AlertNotifier::Notify(const char* title, const char* text, uint32 flags) {
    {
        std::lock_guard guard(mMutex);
        if (mStopping)
            return;
        mPending.push_back({title != nullptr ? title : "", text != nullptr ? text : "", flags});
    }
    mWake.notify_one();
}

void AlertNotifier::ShowAlerts() {
    for (;;) {
        Pending alert;
        std::unique_ptr<CxAlert> shown;
        {
            std::unique_lock guard(mMutex);
            mWake.wait(guard, [this] { return mStopping || !mPending.empty(); });
            if (mStopping)
                return;
            alert = std::move(mPending.front());
            mPending.pop_front();
            shown = std::make_unique<CxAlert>(alert.title.c_str(), alert.text.c_str(), "OK", nullptr, nullptr,
                                              nullptr, nullptr, alert.flags);
            mShowing = shown.get();
        }
        // Shown without the lock, so reports made while the user reads the alert queue up behind it.
        shown->Show();
        std::lock_guard guard(mMutex);
        mShowing = nullptr;
    }
}
