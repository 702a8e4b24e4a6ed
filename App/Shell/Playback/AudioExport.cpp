/*
 * Runs one audio export at a time on its own thread and publishes the outcome under a single
 * mutex. Start fills a job, opens the panel and resumes the thread. The thread notes each track's
 * mute and solo state, renders the mix or one audible track after another, puts the states back
 * and closes the panel, and only then stores the results and clears gRunning. The job stays
 * allocated until the next Start or a successful WaitEnded joins the thread and frees it. A cancel
 * is an atomic flag which the render's progress callback and the per-track loop check.
 */
#include "App/Shell/Playback/AudioExport.h"

#include "App/Shell/Services/ShellServices.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Core/SoundFile.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint32 kAlertAccent = 0xFFEE6688;
constexpr const char* kCreateFailed = "Could not create sound file!";

// Taken before the export changes a track: muted and solo are put back at the end, while audible,
// from IsMuted(), decides which tracks get a file of their own.
struct TrackState {
    Track* track;
    bool muted;
    bool solo;
    bool audible;
    // The name its header shows.
    std::string name;
};

// The one export at a time.
struct ExportJob {
    ShellServices* editor = nullptr;
    std::string path;
    bool wave = true;
    bool perTrack = false;
    // Set by the panel's button or by Cancel() and read on the export thread without gMutex, hence
    // atomic.
    std::atomic<bool> cancel{false};
    std::unique_ptr<CxThread> thread;
    UILayer* layer = nullptr;
    UITextView* progressText = nullptr;
    // The finished paths joined by '\n', with none at the end; a failed or cancelled file is not
    // added.
    std::string files;
    int32 failures = 0;
};

// Guards the globals below, including the test hooks.
std::mutex gMutex;
std::condition_variable gEnded;
ExportJob* gJob = nullptr;
bool gRunning = false;
// These two keep the previous export's results until the running one ends.
std::string gLastFiles;
int32 gLastFailures = 0;
int32 gCompleted = 0;
AudioExport::ProgressHook gProgressHook = nullptr;
void* gProgressCookie = nullptr;
AudioExport::CuedHook gCuedHook = nullptr;
void* gCuedCookie = nullptr;

// A test's hook, read under the lock and called without it.
template <typename Hook, typename Argument>
void CallHook(const Hook& stored, void* const& storedCookie, Argument argument) {
    Hook hook = nullptr;
    void* cookie = nullptr;
    {
        // The parameters are references, so the globals are read here, inside the lock; passed by
        // value they would be read before it. As the call comes after the unlock, a hook may
        // itself call Running() or Cancel(), and a hook replaced at that moment can still run once
        // more.
        std::lock_guard<std::mutex> guard(gMutex);
        hook = stored;
        cookie = storedCookie;
    }
    if (hook != nullptr)
        hook(argument, cookie);
}

void CallProgressHook(int32 percent) {
    CallHook(gProgressHook, gProgressCookie, percent);
}

void CallCuedHook(SongPlayer* player) {
    CallHook(gCuedHook, gCuedCookie, player);
}

// Called from the export thread, so the views are touched only between LockViews and UnlockViews.
// Without a window, a panel or the lock the text is dropped and the render goes on.
void ShowProgress(ExportJob& job, const char* text) {
    UIWindow* window = job.editor->GetWindow();
    if (window == nullptr || job.progressText == nullptr || !window->LockViews())
        return;
    job.progressText->SetText(text, false);
    job.progressText->Invalidate(0);
    window->UnlockViews();
}

// Runs on the caller's thread before the export thread exists, so that thread finds layer and
// progressText already set. Without a window both stay null and the export runs with no panel.
void OpenPanel(ExportJob& job) {
    UIWindow* window = job.editor->GetWindow();
    if (window == nullptr)
        return;
    auto* panel = new UIBackgroundView(CxRect(0, 0, 320, 110), "exportpanel", 0xFF505860, 0xFF30363C, true);
    panel->cornerRadius = 8;
    panel->borderStyle = PanelLook::kBorderSolid;
    panel->SetKind(UIView::kKindColumn);
    panel->SetInsets(16, 12, 16, 12);
    panel->SetSpacing(8);
    panel->AddChild(new UITextView("Exporting audio...", nullptr, 0xFFFFFFFF, false));
    job.progressText = new UITextView("0 %", nullptr, 0xFFDDDDDD, false);
    job.progressText->SetName("exportprogress");
    panel->AddChild(job.progressText);
    // The button keeps a reference to the job, so the panel has to go before the job is freed;
    // ExportEntry closes it before it clears gRunning.
    auto* cancel = new UIControl("Cancel", [&job](UIControl*) { job.cancel.store(true); });
    cancel->SetName("exportcancel");
    panel->AddChild(cancel);
    if (!window->LockViews())
        return;
    panel->CalcSizes();
    float width = 0, height = 0;
    panel->GetPreferredSize(&width, &height);
    // At least 320 wide, then centred: in a window 1000 wide a panel of 320 lands at x = 340.
    width = std::max(width, 320.0f);
    panel->LayoutTo(width, height);
    const CxRect bounds = window->Bounds();
    job.layer = window->AddLayer(panel, CxPoint((bounds.Width() - width) / 2, (bounds.Height() - height) / 2),
                                 1.0f, UILayer::kFlagModal, 0, false, window->LayerMask());
    window->UnlockViews();
}

// HasLayer covers a layer the window has already dropped.
void ClosePanel(ExportJob& job) {
    UIWindow* window = job.editor->GetWindow();
    if (window != nullptr && job.layer != nullptr && window->HasLayer(job.layer))
        window->RemoveLayer(job.layer, true);
    job.layer = nullptr;
    job.progressText = nullptr;
}

// Counts and tells, but stops nothing: when one of three tracks fails, the other two are still
// rendered, and the count holds back the closing "exported" alert.
void ReportFailure(ExportJob& job) {
    ++job.failures;
    job.editor->ShowMessagePanel(kAlertAccent, 8, 10, kCreateFailed, 20, 0xFF000000, nullptr, 0, 0, true);
}

// Renders the song from its start into one file; false when it failed or was cancelled (the file is
// gone then).
bool RenderFile(ExportJob& job, const std::string& path, int64 expectedFrames, int32 index, int32 count) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    // Beside the target, so the rename stays within one directory: "/a/mix.wav" is first
    // "/a/mix.wav.part".
    const std::string temporary = path + ".part";
    // The SoundFile lives only in the block below, so it is destroyed before the rename.
    bool ok = false;
    {
        SoundFile file(temporary.c_str(), job.wave ? SoundFile::kWaveType : SoundFile::kAiffType,
                       kSoundFileCreate);
        SoundFormat format;
        format.encoding = kEncodingPcm;
        format.channels = 2;
        format.bitsPerSample = 16;
        format.sampleRate = engine->SampleRate();
        if (file.Status() != kSoundFileOk || file.SetFormat(&format) != 0) {
            std::remove(temporary.c_str());
            ReportFailure(job);
            return false;
        }
        SongPlayer* player = engine->FirstPlayer();
        bool reported = false;
        // Offline before the player is cued, and cued under the engine's lock (after a live block in
        // progress): a live block in between would play the song's start into the ring buffer, which the
        // offline render throws away, and the file would lack it.
        engine->SetOffline(true);
        std::unique_lock<std::recursive_mutex> cueing(engine->EngineLock());
        if (player != nullptr) {
            if (player->running.load())
                player->Stop();
            // Callbacks are off for the render only; the old value returns once it has ended.
            reported = player->reportCallbacks;
            player->reportCallbacks = false;
            for (int32 i = 1; i <= 3; ++i)
                if (SongPlayer* other = engine->PlayerAt(i))
                    other->Stop();
            player->Cue(0, 0, -1, false);
        }
        // Released by hand, as the lock would otherwise last through the hook and the whole
        // render.
        cueing.unlock();
        CallCuedHook(player);
        int32 lastPercent = -1;
        // No frame limit is given: expectedFrames feeds the percentage alone and never cuts the
        // file short.
        const int64 written = engine->RenderOffline(
            player != nullptr ? player : nullptr, &file, std::numeric_limits<int64>::max(),
            engine->SampleRate(), [&](int64 frames) {
                // Progress spans all files. With 441000 frames expected, the second of two files
                // (index 1) at 220500 frames gives 661500 * 100 / 882000 = 75. The cap at 100
                // covers a render longer than expected, and the max avoids dividing by zero.
                const int64 total = std::max<int64>(1, expectedFrames) * count;
                const int32 percent =
                    int32(std::min<int64>(100, (int64(index) * expectedFrames + frames) * 100 / total));
                if (percent != lastPercent) {
                    lastPercent = percent;
                    char text[32];
                    std::snprintf(text, sizeof(text), "%d %%", int(percent));
                    ShowProgress(job, text);
                    CallProgressHook(percent);
                }
                return !job.cancel.load();
            });
        if (player != nullptr) {
            if (player->running.load())
                player->Stop();
            player->reportCallbacks = reported;
        }
        // A negative result discards the file, but -2 raises no alert, so a cancel is not shown as
        // a failure.
        ok = written >= 0;
        if (!ok && written != -2)
            ReportFailure(job);
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        ReportFailure(job);
    }
    if (!ok)
        std::remove(temporary.c_str());
    else
        job.files += (job.files.empty() ? "" : "\n") + path;
    return ok;
}

// The song is locked only while tracks are read or changed, not while a file renders.
void RunExport(ExportJob& job) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    Song* song = job.editor->LockCurrentSong();
    if (song == nullptr || engine == nullptr) {
        if (song != nullptr)
            ShellServices::UnlockSong(song);
        return;
    }
    std::vector<TrackState> states;
    for (int32 i = 0; i < song->CountTracks(); ++i) {
        Track* track = song->TrackAt(i);
        states.push_back({track, track->GetMuteFlag(), track->IsSolo(), !track->IsMuted(),
                          track->GetDisplayName().Text()});
    }
    const SongFragment* root = song->GetRoot();
    const int32 length = root != nullptr ? root->position + root->ContentLength() : 0;
    // The end of the content in samples plus one second for the tail.
    const int64 expected = song->TickToSample(length) + engine->SampleRate();
    // Tracks that play on MIDI devices cannot be heard in a file.
    for (TrackState& state : states)
        if (state.track->GetInstrumentKind() == 0)
            state.track->SetMuted(true);
    ShellServices::UnlockSong(song);

    if (!job.perTrack) {
        RenderFile(job, job.path, expected, 0, 1);
    } else {
        // Counted up front as the divisor for the progress; index below advances once per rendered
        // track.
        int32 audible = 0;
        for (const TrackState& state : states)
            audible += state.audible ? 1 : 0;
        int32 index = 0;
        std::vector<std::string> written;
        for (const TrackState& state : states) {
            // A cancel skips the remaining tracks instead of leaving the function, so the mute and
            // solo states are still put back.
            if (!state.audible || job.cancel.load())
                continue;
            // Tracks of one name each write a file of their own: the second "Piano 2", and so on.
            std::string path = AudioExport::TrackPath(job.path, state.name, job.wave);
            // Whole paths are compared, after unsuitable characters were replaced: "A/B" and "A_B"
            // both give "A_B", so the later one becomes "A_B 2".
            for (int32 n = 2; std::find(written.begin(), written.end(), path) != written.end(); ++n)
                path = AudioExport::TrackPath(job.path, state.name + " " + std::to_string(n), job.wave);
            written.push_back(path);
            song = job.editor->LockCurrentSong();
            // Solo is cleared everywhere so that the mutes alone decide what sounds: for the
            // second of three tracks they are on, off, on.
            for (const TrackState& other : states) {
                other.track->SetSolo(false, nullptr);
                other.track->SetMuted(other.track != state.track || state.track->GetInstrumentKind() == 0);
            }
            if (song != nullptr)
                ShellServices::UnlockSong(song);
            RenderFile(job, path, expected, index++, audible);
        }
    }
    song = job.editor->LockCurrentSong();
    for (const TrackState& state : states) {
        state.track->SetMuted(state.muted);
        state.track->SetSolo(state.solo, nullptr);
    }
    if (song != nullptr)
        ShellServices::UnlockSong(song);
}

uint32 ExportEntry(void* argument) {
    auto* job = static_cast<ExportJob*>(argument);
    // From the first file to the last the main player is the export's: a plug-in host's blocks neither
    // start it again nor play it where the host is, and take it back once the export has ended.
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (engine != nullptr)
        engine->HoldMainPlayerForExport(true);
    RunExport(*job);
    if (engine != nullptr)
        engine->HoldMainPlayerForExport(false);
    ClosePanel(*job);
    // A finished export says what it wrote once its progress has gone; a failure has said so already.
    if (!job->cancel.load() && job->failures == 0 && !job->files.empty()) {
        // One separator stands between two paths, so "a.wav\nb.wav" has one '\n' and counts as 2.
        const size_t count = size_t(std::count(job->files.begin(), job->files.end(), '\n')) + 1;
        const std::string text =
            count == 1 ? "Audio file exported: " + job->files.substr(job->files.find_last_of('/') + 1)
                       : std::to_string(count) + " audio files exported";
        job->editor->ShowInfoAlert(text.c_str());
    }
    // Results and gRunning change under one lock, so whoever sees the export ended also sees its
    // results. The job is not touched after this, since it may then be freed.
    std::lock_guard<std::mutex> guard(gMutex);
    gLastFiles = job->files;
    gLastFailures = job->failures;
    ++gCompleted;
    gRunning = false;
    gEnded.notify_all();
    return 0;
}

} // namespace

std::string AudioExport::FileNameComponent(const std::string& name) {
    std::string out = name;
    // The cast keeps UTF-8 bytes from 0x80 up, which a signed char would make negative and so
    // below 0x20.
    for (char& c : out)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    if (!out.empty() && out[0] == '.')
        out[0] = '_';
    return out.empty() ? "track" : out;
}

std::string AudioExport::TrackPath(const std::string& path, const std::string& trackName, bool wave) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    // A dot counts only after the last slash: "/my.songs/mix" has no extension and gives
    // "/my.songs/mix_Piano.wav", while "/a/mix.aiff" keeps its own whatever wave says.
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot) : (wave ? ".wav" : ".aiff");
    return stem + "_" + FileNameComponent(trackName) + extension;
}

// True means only that the export has started; a file that fails later shows in LastFailures().
bool AudioExport::Start(ShellServices* editor, const std::string& path, bool wave, bool perTrack) {
    if (editor == nullptr || path.empty() || editor->GetSong() == nullptr || RTAudioEngine::Get() == nullptr)
        return false;
    std::unique_lock<std::mutex> lock(gMutex);
    if (gRunning)
        return false;
    // The previous job's thread has ended (gRunning was cleared as its last step): join and free it.
    if (gJob != nullptr) {
        gJob->thread->WaitForExit();
        delete gJob;
        gJob = nullptr;
    }
    auto* job = new ExportJob();
    job->editor = editor;
    job->path = path;
    job->wave = wave;
    job->perTrack = perTrack;
    gJob = job;
    // Set before the unlock, so a second Start is refused while the panel is still being built,
    // and gMutex is not held while the window is locked.
    gRunning = true;
    lock.unlock();
    OpenPanel(*job);
    // Stored before Resume, so a job whose export has ended has a thread to join.
    job->thread = std::make_unique<CxThread>("export", &ExportEntry, 10, job);
    job->thread->Resume();
    return true;
}

bool AudioExport::Running() {
    std::lock_guard<std::mutex> guard(gMutex);
    return gRunning;
}

void AudioExport::Cancel() {
    std::lock_guard<std::mutex> guard(gMutex);
    if (gRunning && gJob != nullptr)
        gJob->cancel.store(true);
}

// Called from a hook it could only time out, as gRunning cannot clear until the hook returns.
bool AudioExport::WaitEnded(int32 seconds) {
    std::unique_lock<std::mutex> lock(gMutex);
    if (!gEnded.wait_for(lock, std::chrono::seconds(seconds), [] { return !gRunning; }))
        return false;
    if (gJob != nullptr) {
        // Joining under gMutex cannot deadlock: the thread clears gRunning in its last locked
        // section and needs the lock no more.
        gJob->thread->WaitForExit();
        delete gJob;
        gJob = nullptr;
    }
    return true;
}

std::string AudioExport::LastFiles() {
    std::lock_guard<std::mutex> guard(gMutex);
    return gLastFiles;
}

int32 AudioExport::LastFailures() {
    std::lock_guard<std::mutex> guard(gMutex);
    return gLastFailures;
}

// Counts cancelled and failed exports too, even one that found no song to render.
int32 AudioExport::CompletedExports() {
    std::lock_guard<std::mutex> guard(gMutex);
    return gCompleted;
}

// Hook and cookie change together under the lock, so CallHook never pairs one with the other's
// predecessor.
void AudioExport::SetCuedHook(CuedHook hook, void* cookie) {
    std::lock_guard<std::mutex> guard(gMutex);
    gCuedHook = hook;
    gCuedCookie = cookie;
}

void AudioExport::SetProgressHook(ProgressHook hook, void* cookie) {
    std::lock_guard<std::mutex> guard(gMutex);
    gProgressHook = hook;
    gProgressCookie = cookie;
}
