#include "App/Shell/Services/CustomLibraryLoader.h"

#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "CORVEX/UtilityKit/CxThread.h"

#include <chrono>

namespace {

constexpr int32 kLoaderPriority = 7;
constexpr const char* kProductFolder = "/VellatoneV3";

} // namespace

CustomLibraryLoader& CustomLibraryLoader::Phrases() {
    static CustomLibraryLoader loader("loader", "lastphreccnt", true);
    return loader;
}

CustomLibraryLoader& CustomLibraryLoader::Rhythms() {
    static CustomLibraryLoader loader("rloader", "lastrhreccnt", false);
    return loader;
}

CustomLibraryLoader::CustomLibraryLoader(const char* threadName, const char* countKey, bool phrases)
    : mThreadName(threadName), mCountKey(countKey), mPhrases(phrases) {}

CustomLibraryLoader::~CustomLibraryLoader() = default;

std::string CustomLibraryLoader::ResolveFolder(const char* preference, const char* libraryFolder,
                                               const char* custom, const std::string& dataFolder,
                                               const std::string& roamingFolder) {
    std::string folder;
    if (preference != nullptr && preference[0] != '\0') {
        folder = preference;
    } else if (libraryFolder != nullptr) {
        folder = libraryFolder;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (folder.size() >= 2 && folder.compare(folder.size() - 2, 2, "DB") == 0)
            folder.replace(folder.size() - 2, 2, custom);
    }
    // A folder kept inside the data folder's former place follows the data to its new one.
    const std::string roaming = roamingFolder.empty() ? std::string() : roamingFolder + kProductFolder;
    if (!roaming.empty() && !dataFolder.empty() && roaming != dataFolder) {
        const size_t at = folder.find(roaming);
        if (at != std::string::npos)
            folder = dataFolder + folder.substr(at + roaming.size());
    }
    return folder;
}

Database2* CustomLibraryLoader::Library() const {
    return mPhrases ? static_cast<Database2*>(gPhraseDB) : static_cast<Database2*>(gRhythmDB);
}

int32 CustomLibraryLoader::CurrentCount() const {
    const Database2* library = Library();
    if (library == nullptr)
        return 0;
    // The indicator asks on the window thread, which never waits for the library's lock (the browser's
    // looper holds it while it waits for the views): the count last seen stands in meanwhile.
    CxTryLock guard(library->lock.get());
    if (guard.IsLocked())
        mSeenCount.store(library->CountRecords());
    return mSeenCount.load();
}

void CustomLibraryLoader::SetIndicatorHook(IndicatorHook hook) {
    std::lock_guard guard(mStateMutex);
    mIndicatorHook = std::move(hook);
}

void CustomLibraryLoader::Start(const std::string& folder, CxSettings* settings) {
    if (mThread != nullptr || Library() == nullptr)
        return;
    mFolder = folder;
    {
        std::lock_guard guard(mStateMutex);
        mStop = false;
        mEnded = false;
    }
    mCompleted = false;
    // Read here, on the thread that owns the settings, so the loader never touches the store.
    int32 last = 0;
    if (settings != nullptr) {
        last = settings->GetInt32(mCountKey, 0);
        settings->SetInt32(mCountKey, last);
    }
    mLastCount = last;
    mDue = SystemTime() + kPauseMicros;
    mThread = std::make_unique<CxThread>(mThreadName, &CustomLibraryLoader::Entry, kLoaderPriority, this);
    mThread->Resume();
}

void CustomLibraryLoader::Stop(CxSettings* settings) {
    if (mThread == nullptr)
        return;
    RequestStop();
    mThread->WaitForExit();
    Joined(settings);
}

bool CustomLibraryLoader::StopWithin(CxSettings* settings, int64 micros) {
    if (mThread == nullptr)
        return true;
    RequestStop();
    {
        std::unique_lock lock(mStateMutex);
        if (!mWake.wait_for(lock, std::chrono::microseconds(micros), [this] { return mEnded; }))
            return false;
    }
    // The thread has left its work: the join takes no longer than its return.
    mThread->WaitForExit();
    Joined(settings);
    return true;
}

void CustomLibraryLoader::RequestStop() {
    if (Database2* library = Library())
        library->loading_enabled = 0;
    {
        std::lock_guard guard(mStateMutex);
        mStop = true;
    }
    mWake.notify_all();
}

void CustomLibraryLoader::Joined(CxSettings* settings) {
    mThread.reset();
    if (Database2* library = Library())
        library->loading_enabled = 1;
    // The setter replaces the stored count under the store's lock.
    if (mCompleted.load() && settings != nullptr)
        settings->SetInt32(mCountKey, mFinalCount.load());
}

uint32 CustomLibraryLoader::Entry(void* loader) {
    static_cast<CustomLibraryLoader*>(loader)->Run();
    return 0;
}

bool CustomLibraryLoader::Pause() {
    // A manual clock reaches the time only through a change: the hook makes the wait look again.
    const int32 hook = CxClock::AddChangeHook([this] {
        std::lock_guard guard(mStateMutex);
        mWake.notify_all();
    });
    std::unique_lock lock(mStateMutex);
    while (!mStop) {
        const int64 wait = CxClock::Current().RealWaitUntil(mDue);
        if (wait == 0)
            break;
        if (wait < 0)
            mWake.wait(lock);
        else
            mWake.wait_for(lock, std::chrono::microseconds(wait));
    }
    const bool go = !mStop;
    lock.unlock();
    CxClock::RemoveChangeHook(hook);
    return go;
}

void CustomLibraryLoader::Run() {
    std::lock_guard run(mLoaderLock);
    mRunning = true;
    Database2* library = Library();
    mStartCount = library->CountRecordsLocked();
    mSeenCount = mStartCount.load();
    if (Pause()) {
        IndicatorHook hook;
        {
            std::lock_guard guard(mStateMutex);
            hook = mIndicatorHook;
        }
        std::shared_ptr<void> indicator = hook ? hook(*this) : nullptr;
        const bool load = !hook || indicator != nullptr;
        if (load && mPhrases)
            gPhraseDB->LoadCustomFolder(mFolder.c_str());
        else if (load)
            gRhythmDB->LoadCustomFolder(mFolder.c_str());
        indicator.reset();
        // A load cut short by the quit is no count to measure the next one by.
        if (load && library->loading_enabled.load() != 0) {
            library->RefreshViewLater();
            mFinalCount = library->CountRecordsLocked();
            mCompleted = true;
        }
    }
    mRunning = false;
    {
        std::lock_guard guard(mStateMutex);
        mEnded = true;
    }
    mWake.notify_all();
}
