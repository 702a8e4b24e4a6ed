// The editor's view state written into the composition the companion's host saves, so reopening the
// host's project brings back the transport, the timeline, the song editor's view and the preview and
// metronome sounds.
#include "App/Inspectors/TransportPanel.h"
#include "App/Shell/Playback/MetronomePanel.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/InspectorOptions.h"
#include "App/Shell/Services/PreviewInstruments.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Audio/BridgeConnection.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/ApplicationKit/CxWeakRef.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

// The loop that uses this starts counting at 1, so it sleeps nine times at most: 9 x 500000
// microseconds, or 4.5 seconds, before the store goes ahead with whatever pages exist.
constexpr int32 kPageLooks = 10;
constexpr int64 kLookMicros = 500000;
// The view lock is only tried: the caller holds the song lock, which a thread holding the view lock may
// be waiting for.
constexpr auto kViewLockWait = std::chrono::milliseconds(200);

// The six slots in their stored order: chord, rhythm, scale and bass preview, then the two metronomes.
constexpr int32 kPreviewOrder[4] = {EditorPreferences::kChordPreview, EditorPreferences::kRhythmPreview,
                                    EditorPreferences::kScalePreview, EditorPreferences::kBassPreview};

// A page that does not exist leaves the slot of the composition as it was, so an earlier stored
// sound survives a save made without that page.
void StoreMetronome(Song& song, int32 slot, const MetronomePanel* page) {
    if (page == nullptr)
        return;
    const MetronomeOptions& options = page->Options();
    song.previewGroup[slot].SetTo(options.instr_grp.Text());
    song.previewName[slot].SetTo(options.instr_nam.Text());
    song.previewValue[slot] = options.vst_channel;
}

// The metronome options of the composition's (slot 4) or the phrase editor's (slot 5) panel.
OptionsContext<MetronomeOptions>* MetronomeContext(int32 slot) {
    // The cast yields null both when no context has that name and when the one found is of another
    // type; the caller skips the slot either way.
    return dynamic_cast<OptionsContext<MetronomeOptions>*>(Context::Find(
        slot == 4 ? MetronomeOptions::kContextName : MetronomeOptions::kPhraseEditorContextName));
}

} // namespace

// Takes the six stored sounds back into the hosted editor. Slots 0 to 3 are loaded into the
// preview instruments straight away, slots 4 and 5 only change the metronome options. A slot that
// is empty, already matches or names a sound the library lacks leaves the present sound alone.
void VARNEditor::RestoreStoredInstruments(const Song& song) {
    if (!mHosted || gInstrumentDB == nullptr)
        return;
    InstrumentDB& library = *gInstrumentDB;
    bool previewsChanged = false;
    for (int32 slot = 0; slot < Song::kPreviewSlots; ++slot) {
        const CxString& group = song.previewGroup[slot];
        const CxString& name = song.previewName[slot];
        if (group.Length() == 0 || name.Length() == 0)
            continue;
        // The stored number comes from a file and is forced into 1 to 16 before it is narrowed: 0
        // becomes 1, and 300 becomes 16 instead of wrapping to 44.
        const uint8 channel = uint8(std::clamp(song.previewValue[slot], 1, 16));
        if (slot < 4) {
            const int32 index = kPreviewOrder[slot];
            Instrument* current = mPreviews.Editable(index);
            // The preview builders copy the slot under the library's lock.
            CxAutoLock guard(library.lock.get());
            // A library that has no lock object is used without one; a lock that exists but could
            // not be taken skips the slot.
            if (library.lock != nullptr && !guard.IsLocked())
                continue;
            if (library.RecordPath(current->record) == group && current->name == name)
                continue;
            const Instrument* found = library.FindInstrument(group.Text(), name.Text());
            if (found == nullptr)
                continue;
            // The keyboard's fallback may name the sound being replaced: routed again below.
            if (index == EditorPreferences::kChordPreview)
                SetMidiInputFallback(nullptr);
            CxString errors;
            // The found record belongs to the library, so it is loaded while the guard of this
            // iteration still holds the library's lock.
            current->Load(found, nullptr, PreviewInstruments::PreviewId(index), &errors);
            mPreviews.SetChannel(index, channel);
            // The preferences follow the loaded sound because StoreEditorViewState reads slots 0
            // to 3 from them. Without this the next save would write the old names back.
            PreviewChannel& kept = prefs.previews[index];
            kept.group = group;
            kept.instrument = name;
            kept.channel = channel;
            previewsChanged = true;
            continue;
        }
        OptionsContext<MetronomeOptions>* context = MetronomeContext(slot);
        if (context == nullptr)
            continue;
        // The options belong to the metronome panel's context, so they are compared and written
        // only while its weak reference is locked; a failed lock skips the slot.
        CxWeakRef record(&context->lifetime, &context->options);
        CxScopedLock<CxWeakRef> held(record);
        if (!held.IsLocked())
            continue;
        MetronomeOptions& options = context->options;
        if (options.instr_grp == group && options.instr_nam == name)
            continue;
        // The metronome's track takes its instrument from these at the next playback start.
        if (library.FindInstrument(group.Text(), name.Text()) == nullptr)
            continue;
        options.instr_grp = group;
        options.instr_nam = name;
        options.vst_channel = channel;
    }
    // Done once after the loop, however many previews changed. It also restores the keyboard
    // fallback that was cleared above when the chord preview was replaced.
    if (previewsChanged) {
        RouteLiveInputFallback();
        RefreshInstrumentPickers();
    }
    // Each slot's guard ended with its iteration, so the listeners are told with no library lock
    // held by this method.
    library.NotifyListeners(BridgeConnection::kLibraryChanged);
}

// Names the pages StoreEditorViewState reads live values from: the transport panel, the song
// editor and its context. While one is absent, the store would have to fall back on viewState for
// its values.
bool VARNEditor::EditorPagesReady() const {
    PlaybackControl* playback = PlaybackControl::Get();
    return playback != nullptr && playback->Panel() != nullptr && mSongEditor != nullptr &&
           Context::Find("songeditor") != nullptr;
}

// Writes each value from the live page where there is one and from viewState where there is none.
// The caller holds the song's lock throughout, the waiting included, so other threads needing the
// composition may stand still for that time.
void VARNEditor::StoreEditorViewState(Song* song) {
    if (song == nullptr)
        return;
    // Right after start-up the pages may still be coming.
    for (int32 look = 1; look < kPageLooks && !EditorPagesReady(); ++look)
        CxClock::Current().SleepUntil(CxClock::Current().SystemTime() + kLookMicros);
    PlaybackControl* playback = PlaybackControl::Get();
    const TransportPanel* transport = playback != nullptr ? playback->Panel() : nullptr;
    auto* context = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
    // If the view lock is not had in time, zoom, scroll and data rectangle keep what the song
    // already held, and the active view path is stored empty.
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
    // Cleared first, so that a fragment that is missing, foreign or too deeply nested leaves no
    // path from an earlier save behind.
    song->activeViewPath[0] = '\0';
    // The context's pointer is looked for under this song's root before it is followed: a fragment
    // of another composition gives no path.
    if (locked && context != nullptr && context->activeFragment != nullptr && song->GetRoot() != nullptr &&
        song->GetRoot()->FindInSubtree(context->activeFragment)) {
        CxString path;
        context->activeFragment->GetPath(path);
        // The strict comparison leaves room for the closing zero. A longer path is dropped whole,
        // since a cut one could name a different fragment.
        if (path.Length() < int32(sizeof(song->activeViewPath)))
            std::snprintf(song->activeViewPath, sizeof(song->activeViewPath), "%s", path.Text());
    }
    if (locked)
        mWindow->ViewLock().unlock();
    // Goes through kPreviewOrder just as the restore does; both sides have to use the same order
    // or the sounds would change places.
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
