#include "App/SongEditor/SongEditorMidiDrop.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIWindow.h"

#include <pthread.h>

#include <cmath>
#include <set>

namespace {

constexpr uint32 kPlaceDrops = FourCC("MiDp");
constexpr int32 kAudioTrack = 3;
constexpr int32 kWholeRange = 0x7FFFFF;
// The edit kind whose step reads "MIDI file dropped".
constexpr int32 kMidiDroppedStep = 17;

// The drop queues alive: a looper callback that comes after its queue went finds it missing here.
std::mutex& LiveLock() {
    static std::mutex lock;
    return lock;
}

std::set<const SongEditorMidiDrops*>& Live() {
    static std::set<const SongEditorMidiDrops*> live;
    return live;
}

} // namespace

SongEditorMidiDrops::SongEditorMidiDrops(SongEditor* editor) : mEditor(editor) {
    std::lock_guard<std::mutex> live(LiveLock());
    Live().insert(this);
}

SongEditorMidiDrops::~SongEditorMidiDrops() {
    {
        std::lock_guard<std::mutex> live(LiveLock());
        Live().erase(this);
    }
    {
        std::lock_guard<std::mutex> hold(mLock);
        mEditor = nullptr;
        mQueue.clear();
    }
    if (mWorker.joinable())
        mWorker.join();
}

void SongEditorMidiDrops::Start(UIWindow* window, Request request) {
    std::lock_guard<std::mutex> hold(mLock);
    if (window == nullptr || mEditor == nullptr)
        return;
    mWindow = window;
    mQueue.push_back(std::move(request));
    ++mPending;
    if (mWorking)
        return;
    mWorking = true;
    // A worker that found its queue empty has returned or is returning: joining it takes no time.
    if (mWorker.joinable())
        mWorker.join();
    mWorker = std::thread([this] { Work(); });
}

int32 SongEditorMidiDrops::Pending() const {
    std::lock_guard<std::mutex> hold(mLock);
    return mPending;
}

void SongEditorMidiDrops::Work() {
    pthread_setname_np(pthread_self(), "async");
    for (;;) {
        Request request;
        {
            std::lock_guard<std::mutex> hold(mLock);
            if (mQueue.empty() || mEditor == nullptr) {
                mWorking = false;
                return;
            }
            request = std::move(mQueue.front());
            mQueue.pop_front();
        }
        Done done;
        const int32 tick = request.tick;
        MidiImporter::UseImportedFile(request.path.c_str(), request.relative, &done.alert, [&](Song& song) {
            done.phrase = MidiImporter::FirstDroppedPhrase(song, tick);
        });
        // A file that gave nothing is read afresh next time.
        if (!done.alert.empty() || done.phrase == nullptr)
            MidiImporter::FreeDropContext();
        done.request = std::move(request);
        std::lock_guard<std::mutex> hold(mLock);
        if (mEditor == nullptr)
            continue;
        mDone.push_back(std::move(done));
        mWindow->PostFieldsWithCallback(kPlaceDrops, &SongEditorMidiDrops::Finish, this,
                                        {{"p:window", static_cast<void*>(mWindow)}});
    }
}

bool SongEditorMidiDrops::Finish(void* cookie, CxMessage* message) {
    void* window = nullptr;
    if (message == nullptr || message->FindPointer("window", &window) != kCxOk || window == nullptr)
        return true;
    // The callback runs on this window's looper, so the window is there; its view lock comes before the
    // list of live queues, as in every other path that takes both.
    ViewsHeld held(static_cast<UIWindow*>(window));
    std::lock_guard<std::mutex> live(LiveLock());
    auto* drops = static_cast<SongEditorMidiDrops*>(cookie);
    if (Live().count(drops) == 0)
        return true;
    drops->PlaceFinished();
    return true;
}

void SongEditorMidiDrops::PlaceFinished() {
    std::deque<Done> finished;
    {
        std::lock_guard<std::mutex> hold(mLock);
        finished.swap(mDone);
    }
    for (Done& done : finished) {
        Place(done);
        std::lock_guard<std::mutex> hold(mLock);
        --mPending;
    }
}

void SongEditorMidiDrops::Place(Done& done) {
    SongEditor* editor = mEditor;
    // The composition or the track may have gone while the file was read.
    if (editor == nullptr || editor->song == nullptr || editor->song != done.request.song)
        return;
    Track* track = editor->song->FindTrackById(done.request.trackId);
    if (track == nullptr)
        return;
    auto* context = dynamic_cast<SongEditorContext*>(editor->Target());
    if (!done.alert.empty() || done.phrase == nullptr) {
        if (context != nullptr)
            context->Alert(done.alert.empty() ? kEmptyTracks : done.alert.c_str());
        return;
    }
    if (done.request.replace)
        track->RemovePhrasesInRange(0, kWholeRange);
    done.phrase->selected = true;
    if (track->AdoptPhrase(std::move(done.phrase), done.request.tick) != nullptr)
        return;
    track->ValidatePhrases();
    track->InvalidateRange(0, kWholeRange, true);
    track->Update();
    editor->Refresh();
    if (context == nullptr)
        return;
    context->RecordEditUndoStep(kMidiDroppedStep);
    context->BroadcastTrackContentsChanged(nullptr, nullptr);
}

bool SongEditor::DropMidiFile(CxPoint point, CxMessage* message) {
    const char* file = nullptr;
    const char* each = nullptr;
    for (int32 i = 0; file == nullptr && message->FindString("file", &each, i) == kCxOk; ++i)
        if (PhraseEditorElement::IsMidiFilePath(each))
            file = each;
    if (file == nullptr || song == nullptr || Window() == nullptr)
        return false;
    const CxRect frame = Frame();
    const CxPoint scroll = ScrollOffset();
    const float dataX = point.x + std::floor(scroll.x + 0.499f) - frame.left;
    const float dataY = point.y + std::floor(scroll.y + 0.499f) - frame.top;
    const bool header = point.x < frame.left + float(headerWidth);
    const SongEditorRow* row = header ? RowAtY(point.y - frame.top, dataY) : RowAtPoint(dataX, dataY);
    // Off the tracks the window takes the file (the import page).
    if (row == nullptr || (!header && row->kind != kTrackRow))
        return false;
    if (row->kind != kTrackRow || row->track == nullptr || row->track->GetKind() == kAudioTrack)
        return true;
    int32 modifiers = 0;
    if (message->FindInt32("modifiers", &modifiers) != kCxOk)
        modifiers = int32(GetModifierKeys());
    SongEditorMidiDrops::Request request;
    request.path = file;
    request.relative = (uint32(modifiers) & kModifierControl) != 0;
    request.replace = header;
    request.tick = header ? 0 : TickAtX(*row, point.x, (uint32(modifiers) & kModifierShift) == 0);
    request.trackId = row->track->GetId();
    request.song = song;
    if (mMidiDrops == nullptr)
        mMidiDrops = std::make_shared<SongEditorMidiDrops>(this);
    mMidiDrops->Start(Window(), std::move(request));
    return true;
}

int32 SongEditor::PendingMidiDrops() const {
    return mMidiDrops != nullptr ? mMidiDrops->Pending() : 0;
}
