#pragma once
// The user's own phrases and rhythms live in folders of their choosing, which may hold many files: a
// thread each ("loader" for the phrases, "rloader" for the rhythms) reads them into the library after
// the main window is up, two seconds after it begins, below normal priority. The record count of the
// last complete load is kept in the settings ("lastphreccnt", "lastrhreccnt") for the next run's
// progress display.
//
// Stopping clears the library's loading flag, so a load ends at the next file, and ends the pause at
// once; the clean-up then waits only for the file being read.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CxSettings;
class CxThread;
class Database2;

class CustomLibraryLoader {
public:
    static constexpr int64 kPauseMicros = 2000000;
    // How long the end after a lost display waits for each loader.
    static constexpr int64 kDisplayLostStopMicros = 500000;

    // The phrase loader ("loader", "lastphreccnt") and the rhythm loader ("rloader", "lastrhreccnt").
    static CustomLibraryLoader& Phrases();
    static CustomLibraryLoader& Rhythms();

    // The custom folder the preference names, or beside the library's "DB" folder ("CustomPhrases",
    // "CustomRhythms"); a folder inside the roaming data folder moves with the data folder.
    static std::string ResolveFolder(const char* preference, const char* libraryFolder, const char* custom,
                                     const std::string& dataFolder, const std::string& roamingFolder);

    // Starts the thread that reads folder into the library; the stored count is read from the settings.
    // Nothing while a thread of this loader is kept.
    void Start(const std::string& folder, CxSettings* settings);
    // Ends the load (the pause at once, a folder load at its next file), waits for the thread and stores
    // a complete load's count in the settings. Nothing without a thread.
    void Stop(CxSettings* settings);
    // Stop for an end that cannot wait long (the display is gone): waits at most micros for the thread.
    // True when it ended and was joined (the count stored as Stop stores it); false when it still runs,
    // which is then left to a later Stop.
    bool StopWithin(CxSettings* settings, int64 micros);

    bool IsRunning() const { return mRunning.load(); }
    bool HasThread() const { return mThread != nullptr; }
    int32 StartCount() const { return mStartCount.load(); }
    int32 LastCount() const { return mLastCount.load(); }
    // The library's record count now, or the one last seen while another thread holds the library.
    int32 CurrentCount() const;
    // Shows the load's progress: called on the loader's thread after the pause, and what it returns is
    // destroyed when the folder has been read. An installed hook that returns null could show nothing
    // (the window takes no layer now): the folder is then left for the next start. Set before Start.
    using IndicatorHook = std::function<std::shared_ptr<void>(CustomLibraryLoader& loader)>;
    void SetIndicatorHook(IndicatorHook hook);

    // Held by the thread for its whole run: whoever must not overlap a load of this folder takes it.
    std::mutex& LoaderLock() { return mLoaderLock; }

private:
    CustomLibraryLoader(const char* threadName, const char* countKey, bool phrases);
    ~CustomLibraryLoader();
    static uint32 Entry(void* loader);
    void Run();
    // False when stopped during the pause.
    bool Pause();
    // Clears the library's loading flag and ends the pause.
    void RequestStop();
    // After the thread's end: forgets it, lets the library load again and stores a complete load's count.
    void Joined(CxSettings* settings);
    Database2* Library() const;

    const char* mThreadName;
    const char* mCountKey;
    bool mPhrases;
    std::string mFolder;
    std::unique_ptr<CxThread> mThread;
    std::mutex mLoaderLock;
    std::mutex mStateMutex;
    IndicatorHook mIndicatorHook; // guarded by mStateMutex
    std::condition_variable mWake;
    bool mStop = false;
    // Set under mStateMutex as the thread leaves its work.
    bool mEnded = false;
    // The end of the pause: two seconds after Start.
    int64 mDue = 0;
    std::atomic<bool> mRunning{false};
    std::atomic<bool> mCompleted{false};
    std::atomic<int32> mStartCount{0};
    std::atomic<int32> mLastCount{0};
    std::atomic<int32> mFinalCount{0};
    mutable std::atomic<int32> mSeenCount{0};
};
