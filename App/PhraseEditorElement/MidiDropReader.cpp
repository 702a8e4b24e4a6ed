#include "App/PhraseEditorElement/MidiDropReader.h"

#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "Duolith/Windows/UIWindow.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace {

constexpr uint32 kLandDrops = FourCC("MiDp");

} // namespace

struct MidiDropReader::Shared : std::enable_shared_from_this<MidiDropReader::Shared> {
    struct Done {
        Result result;
        Land land;
    };
    mutable std::mutex lock;
    bool alive = true;
    bool working = false;
    UIWindow* window = nullptr;
    std::deque<std::pair<Job, Land>> queue;
    std::deque<Done> done;
    int32 pending = 0;
};

namespace {

// The readers alive: a looper callback that comes after its reader went finds it missing here.
// Never destroyed: a reader owned by a static object may end after the program's other statics.
std::mutex& LiveLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::set<const void*>& Live() {
    static auto* live = new std::set<const void*>;
    return *live;
}

// The workers running, counted from before each starts until after its last touch of shared state.
struct Workers {
    std::mutex lock;
    std::condition_variable ended;
    int32 running = 0;
};

Workers& TheWorkers() {
    static Workers workers;
    return workers;
}

struct WorkerEnd {
    ~WorkerEnd() {
        Workers& workers = TheWorkers();
        std::lock_guard<std::mutex> hold(workers.lock);
        --workers.running;
        workers.ended.notify_all();
    }
};

// The first phrase of the built form, or the chords of its sections.
void CopyOut(const std::string& path, bool relative, bool phrase, bool chords, MidiDropReader::Result& result,
             std::unique_ptr<Phrase>& into) {
    if (!result.alert.empty())
        return;
    MidiImporter::UseImportedFile(path.c_str(), relative, &result.alert, [&](Song& song) {
        if (phrase)
            into = MidiImporter::FirstDroppedPhrase(song, 0);
        if (chords) {
            CxOwningList<Chord> list;
            song.CollectChordsWithLengths(list);
            for (int32 i = 0; i < list.CountItems(); ++i)
                result.chords.push_back(*list.ItemAt(i));
        }
    });
}

} // namespace

MidiDropReader::MidiDropReader() : mShared(std::make_shared<Shared>()) {
    std::lock_guard<std::mutex> live(LiveLock());
    Live().insert(mShared.get());
}

MidiDropReader::~MidiDropReader() {
    {
        std::lock_guard<std::mutex> live(LiveLock());
        Live().erase(mShared.get());
    }
    std::deque<Shared::Done> dropped;
    std::deque<std::pair<Job, Land>> queued;
    {
        std::lock_guard<std::mutex> hold(mShared->lock);
        mShared->alive = false;
        dropped.swap(mShared->done);
        queued.swap(mShared->queue);
    }
    // A worker still reading keeps the shared state and ends on its own.
}

void MidiDropReader::Read(UIWindow* window, Job job, Land land) {
    if (window == nullptr || job.path.empty())
        return;
    std::lock_guard<std::mutex> hold(mShared->lock);
    mShared->window = window;
    mShared->queue.emplace_back(std::move(job), std::move(land));
    ++mShared->pending;
    if (mShared->working)
        return;
    mShared->working = true;
    {
        Workers& workers = TheWorkers();
        std::lock_guard<std::mutex> count(workers.lock);
        ++workers.running;
    }
    std::thread(&MidiDropReader::Work, mShared).detach();
}

int32 MidiDropReader::Pending() const {
    std::lock_guard<std::mutex> hold(mShared->lock);
    return mShared->pending;
}

int32 MidiDropReader::Queued() const {
    std::lock_guard<std::mutex> hold(mShared->lock);
    return int32(mShared->queue.size());
}

bool MidiDropReader::WaitForWorkers(int64 timeoutMicroseconds) {
    Workers& workers = TheWorkers();
    std::unique_lock<std::mutex> hold(workers.lock);
    return workers.ended.wait_for(hold, std::chrono::microseconds(timeoutMicroseconds),
                                  [&workers] { return workers.running == 0; });
}

void MidiDropReader::Work(std::shared_ptr<Shared> given) {
    // Declared first so it ends last, after this worker let go of the shared state (a parameter would
    // outlive it).
    WorkerEnd end;
    std::shared_ptr<Shared> shared = std::move(given);
    pthread_setname_np(pthread_self(), "async");
    for (;;) {
        std::pair<Job, Land> next;
        {
            std::lock_guard<std::mutex> hold(shared->lock);
            if (shared->queue.empty() || !shared->alive) {
                shared->working = false;
                return;
            }
            next = std::move(shared->queue.front());
            shared->queue.pop_front();
        }
        const Job& job = next.first;
        Shared::Done done;
        done.land = std::move(next.second);
        CopyOut(job.path, false, job.absolute, false, done.result, done.result.absolute);
        {
            // A reader gone meanwhile wants nothing more of this file.
            std::lock_guard<std::mutex> hold(shared->lock);
            if (!shared->alive)
                continue;
        }
        CopyOut(job.path, true, job.relative, job.chords, done.result, done.result.relative);
        const bool missing = (job.absolute && done.result.absolute == nullptr) ||
                             (job.relative && done.result.relative == nullptr);
        // A file that gave nothing is read afresh next time.
        if (!done.result.alert.empty() || missing)
            MidiImporter::FreeDropContext();
        std::lock_guard<std::mutex> hold(shared->lock);
        if (!shared->alive)
            continue;
        shared->done.push_back(std::move(done));
        shared->window->PostFieldsWithCallback(kLandDrops, &MidiDropReader::Finish, shared.get(),
                                               {{"p:window", static_cast<void*>(shared->window)}});
    }
}

bool MidiDropReader::Finish(void* cookie, CxMessage* message) {
    void* pointer = nullptr;
    if (message == nullptr || message->FindPointer("window", &pointer) != kCxOk || pointer == nullptr)
        return true;
    // The callback runs on this window's looper, so the window is there; its view lock comes before the
    // list of live readers, as in every other path that takes both.
    auto* window = static_cast<UIWindow*>(pointer);
    if (!window->LockViews())
        return true;
    std::shared_ptr<Shared> shared;
    {
        std::lock_guard<std::mutex> live(LiveLock());
        if (Live().count(cookie) != 0)
            shared = static_cast<Shared*>(cookie)->shared_from_this();
    }
    while (shared != nullptr) {
        Shared::Done done;
        {
            std::lock_guard<std::mutex> hold(shared->lock);
            if (!shared->alive || shared->done.empty())
                break;
            done = std::move(shared->done.front());
            shared->done.pop_front();
        }
        // The landing may destroy the reader: the loop then finds it dead.
        if (done.land)
            done.land(done.result);
        std::lock_guard<std::mutex> hold(shared->lock);
        --shared->pending;
    }
    window->UnlockViews();
    return true;
}
