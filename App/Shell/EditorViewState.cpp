// The editor's view state written into the composition the companion's host saves, so reopening the
// host's project brings back the transport, the timeline, the song editor's view and the preview and
// metronome sounds.
#include "App/Inspectors/TransportPanel.h"
#include "App/Shell/Playback/MetronomePanel.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/InspectorOptions.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

constexpr int32 kPageLooks = 10;
constexpr int64 kLookMicros = 500000;
// The view lock is only tried: the caller holds the song lock, which a thread holding the view lock may
// be waiting for.
constexpr auto kViewLockWait = std::chrono::milliseconds(200);

// The six slots in their stored order: chord, rhythm, scale and bass preview, then the two metronomes.
constexpr int32 kPreviewOrder[4] = {EditorPreferences::kChordPreview, EditorPreferences::kRhythmPreview,
                                    EditorPreferences::kScalePreview, EditorPreferences::kBassPreview};

void StoreMetronome(Song& song, int32 slot, const MetronomePanel* page) {
    if (page == nullptr)
        return;
    const MetronomeOptions& options = page->Options();
    song.previewGroup[slot].SetTo(options.instr_grp.Text());
    song.previewName[slot].SetTo(options.instr_nam.Text());
    song.previewValue[slot] = options.vst_channel;
}

} // namespace

bool VARNEditor::EditorPagesReady() const {
    PlaybackControl* playback = PlaybackControl::Get();
    return playback != nullptr && playback->Panel() != nullptr && mSongEditor != nullptr &&
           Context::Find("songeditor") != nullptr;
}

void VARNEditor::StoreEditorViewState(Song* song) {
    if (song == nullptr)
        return;
    // Right after start-up the pages may still be coming.
    for (int32 look = 1; look < kPageLooks && !EditorPagesReady(); ++look)
        CxClock::Current().SleepUntil(CxClock::Current().SystemTime() + kLookMicros);
    PlaybackControl* playback = PlaybackControl::Get();
    const TransportPanel* transport = playback != nullptr ? playback->Panel() : nullptr;
    auto* context = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
    const bool locked =
        mWindow != nullptr && mWindow->IsValid() && mWindow->ViewLock().try_lock_for(kViewLockWait);
    song->loopOn = transport != nullptr ? uint8(transport->Loop()) : uint8(viewState.loop);
    song->rangePlayback =
        transport != nullptr ? uint8(transport->RegionPlay()) : uint8(viewState.rangePlayback);
    song->speedSetting = transport != nullptr ? transport->Speed() : viewState.speed;
    song->rangeStart = context != nullptr ? context->regionStart : viewState.rangeStart;
    song->rangeEnd = context != nullptr ? context->regionEnd : viewState.rangeEnd;
    song->primaryTimeFormat = viewState.primaryTime;
    song->secondaryTimeFormat = viewState.secondaryTime;
    song->playhead = mSongEditor != nullptr ? mSongEditor->Playhead() : viewState.playhead;
    // The song editor's own view is read only while its tree is held.
    if (locked && mSongEditor != nullptr) {
        song->zoom = float(std::max(1, mSongEditor->Zoom()));
        const CxPoint scroll = mSongEditor->ScrollOffset();
        song->scrollX = scroll.x;
        song->scrollY = scroll.y;
        const CxRect data = mSongEditor->DataRect();
        song->dataRect[0] = data.left;
        song->dataRect[1] = data.top;
        song->dataRect[2] = data.right;
        song->dataRect[3] = data.bottom;
    }
    song->activeViewPath[0] = '\0';
    if (locked && context != nullptr && context->activeFragment != nullptr && song->GetRoot() != nullptr &&
        song->GetRoot()->FindInSubtree(context->activeFragment)) {
        CxString path;
        context->activeFragment->GetPath(path);
        if (path.Length() < int32(sizeof(song->activeViewPath)))
            std::snprintf(song->activeViewPath, sizeof(song->activeViewPath), "%s", path.Text());
    }
    if (locked)
        mWindow->ViewLock().unlock();
    for (int32 slot = 0; slot < 4; ++slot) {
        const PreviewChannel& channel = prefs.previews[kPreviewOrder[slot]];
        song->previewGroup[slot].SetTo(channel.group.Text());
        song->previewName[slot].SetTo(channel.instrument.Text());
        song->previewValue[slot] = channel.channel;
    }
    StoreMetronome(*song, 4, playback != nullptr ? playback->MetronomePage(false) : nullptr);
    StoreMetronome(*song, 5, playback != nullptr ? playback->MetronomePage(true) : nullptr);
    song->restoreViewState = 1;
}
