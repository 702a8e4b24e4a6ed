// The progression strip's preview: the progression as a temporary composition played by the audio engine
// under the selector's preview key, a follower that marks the chord that sounds, and the end of the
// preview, which the render thread only reports to the preview counter.
#include "App/ChordSelector/ChordPalette.h"

#include "App/ChordSelector/PreviewCounter.h"
#include "App/ChordSelector/UIChordButton.h"
#include "BaseClasses/Audio/PlayerSong.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Windows/UIWindow.h"

#include <chrono>
#include <pthread.h>
#include <utility>

namespace {

constexpr int32 kUnsetChordTicks = 512;
constexpr auto kFollowInterval = std::chrono::milliseconds(50);

// The render thread's end of the player: a mark and a wake for the counter, nothing else.
void ProgressionPlayerStopped(void*) {
    PreviewCounter::MarkPreviewEnded();
}

// The player registered under the key that plays, found under the engine lock the caller holds.
SongPlayer* PlayingUnder(RTAudioEngine& engine, uint64 key) {
    for (int32 i = 0; i < engine.CountPlayers(); ++i) {
        SongPlayer* player = engine.PlayerAt(i);
        if (player->key == key && player->running.load())
            return player;
    }
    return nullptr;
}

// The index of the chord sounding at the tick: by the chords' own lengths when the first has one
// (chords without count 512 ticks), else one unit a chord (the preview song's first section: a phrase
// preview plays one phrase a chord).
int32 ChordIndexAtTick(const std::vector<int32>& lengths, int32 unit, int32 tick) {
    if (tick < 0 || lengths.empty())
        return -1;
    if (lengths[0] <= 0)
        return tick / (unit > 0 ? unit : kUnsetChordTicks);
    int32 end = 0;
    for (size_t i = 0; i < lengths.size(); ++i) {
        end += lengths[i] > 0 ? lengths[i] : kUnsetChordTicks;
        if (tick < end)
            return int32(i);
    }
    return -1;
}

} // namespace

bool ChordPalette::ProgressionPreviewPlaying() const {
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (engine == nullptr)
        return false;
    std::lock_guard guard(engine->EngineLock());
    return PlayingUnder(*engine, PreviewKey()) != nullptr;
}

bool ChordPalette::StopProgressionPreview() {
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (engine == nullptr)
        return false;
    bool stopped = false;
    {
        std::lock_guard guard(engine->EngineLock());
        while (SongPlayer* player = PlayingUnder(*engine, PreviewKey())) {
            player->Stop();
            stopped = true;
        }
    }
    if (stopped)
        SetPreviewValue(0);
    return stopped;
}

void ChordPalette::SetPreviewValue(int32 value) {
    if (mWindow == nullptr || !mWindow->LockViews())
        return;
    if (previewButton != nullptr && previewButton->Value() != value) {
        previewButton->SetValue(value);
        previewButton->Invalidate(0);
    }
    mWindow->UnlockViews();
}

void ChordPalette::OnStripPreview() {
    if (StopProgressionPreview())
        return;
    RTAudioEngine* engine = RTAudioEngine::Get();
    Song* song = nullptr;
    if (engine != nullptr && progression.CountChords() > 0 && mHost.buildProgressionPreview)
        song = mHost.buildProgressionPreview(settings.PreviewFlags(), progression, scale);
    if (song == nullptr) {
        SetPreviewValue(0);
        return;
    }
    EndFollower();
    std::vector<int32> lengths;
    for (int32 i = 0; i < progression.CountChords(); ++i)
        lengths.push_back(progression.ChordAt(i)->length);
    // Read before the engine has the song.
    int32 unit = kUnsetChordTicks;
    if (SongFragment* first = song->FragmentAt(0, 2); first != nullptr && first != song->GetRoot())
        unit = first->length > 0 ? first->length : kUnsetChordTicks;
    engine->PrepareSongPreview(song);
    auto* player = new SongPlayer(song, true, true, true);
    player->SetCallbacks(nullptr, &ProgressionPlayerStopped, nullptr);
    // Cued before the engine has it: once added, the engine may render or delete it on its own threads.
    player->Cue(0, 0, -1, loopProgression != 0);
    engine->AddPlayer(player, PreviewKey());
    if (mWindow->LockViews()) {
        if (previewButton != nullptr) {
            previewButton->SetValue(1);
            previewButton->Invalidate(0);
        }
        if (loopButton != nullptr)
            loopButton->SetEnabled(false);
        mWindow->UnlockViews();
    }
    mFollowStop = false;
    mFollower = std::thread([this, key = PreviewKey(), unit, lengths = std::move(lengths)]() mutable {
        FollowPreview(key, unit, std::move(lengths));
    });
    pthread_setname_np(mFollower.native_handle(), "async");
}

void ChordPalette::FollowPreview(uint64 key, int32 unit, std::vector<int32> lengths) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    int32 last = -1;
    int32 builds = -1;
    while (engine != nullptr) {
        int32 tick = -1;
        {
            std::lock_guard guard(engine->EngineLock());
            SongPlayer* player = PlayingUnder(*engine, key);
            if (player == nullptr)
                break;
            if (PlayerSong* source = player->GetSource())
                tick = source->SampleToTick(player->position.load());
        }
        const int32 index = ChordIndexAtTick(lengths, unit, tick);
        const int32 rebuilt = mStripBuilds.load();
        if (index >= 0 && (index != last || rebuilt != builds) && mWindow->LockViews()) {
            if (size_t(index) < stripGroup.buttons.size()) {
                last = index;
                builds = rebuilt;
                for (size_t i = 0; i < stripGroup.buttons.size(); ++i) {
                    UIChordButton* button = stripGroup.buttons[i];
                    button->marked = int32(i) == index;
                    button->UpdateColor();
                }
            }
            mWindow->UnlockViews();
        }
        std::unique_lock wait(mFollowMutex);
        if (mFollowWake.wait_for(wait, kFollowInterval, [this] { return mFollowStop; }))
            return;
    }
    if (mWindow->LockViews()) {
        if (previewButton != nullptr) {
            for (UIChordButton* button : stripGroup.buttons) {
                if (button->marked) {
                    button->marked = false;
                    button->UpdateColor();
                }
            }
            if (loopButton != nullptr)
                loopButton->SetEnabled(true);
        }
        mWindow->UnlockViews();
    }
}

void ChordPalette::EndFollower() {
    {
        std::lock_guard guard(mFollowMutex);
        mFollowStop = true;
    }
    mFollowWake.notify_all();
    if (mFollower.joinable())
        mFollower.join();
}

void ChordPalette::OnPreviewEnded() {
    if (mWindow == nullptr || !mWindow->LockViews())
        return;
    if (previewButton != nullptr && previewButton->Value() != 0 && !ProgressionPreviewPlaying()) {
        previewButton->SetEnabled(true);
        previewButton->SetValue(0);
        previewButton->Invalidate(0);
    }
    mWindow->UnlockViews();
}
