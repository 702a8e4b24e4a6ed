/*
 * Fills one structure of callbacks for each of two inspector pages and moves it into the page it
 * creates. The callbacks capture nothing but the ShellServices pointer, so that object has to
 * outlive the pages. The song editor, the playback control, the audio engine and the chord
 * selector are looked up again at each call and tested for null, so a page can exist before or
 * without them. Views are touched under the window's view lock and the current song between a lock
 * and its unlock. The second page finds the first by context name at the time of the call, so
 * either may be created first.
 */
#include "App/Shell/Hosting/MasterTrackHosting.h"

#include "App/ChordSelector/ChordPalette.h"
#include "App/Inspectors/MasterTrackInspector.h"
#include "App/Inspectors/TransportPanel.h"
#include "App/Shell/Hosting/TrackInspectorLink.h"
#include "App/Shell/Playback/ChordPreviews.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/MainWindowSettings.h"
#include "App/Shell/Services/ShellServices.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"

namespace {

// The unchecked cast relies on the name "songeditor" belonging to a SongEditorContext. The result
// is null both without that context and while it has no editor view, and callers have to test for
// it.
SongEditor* TheSongEditor() {
    auto* context = static_cast<SongEditorContext*>(Context::Find("songeditor"));
    return context != nullptr ? context->EditorView() : nullptr;
}

// The refresh is dropped, not put off, when the view lock is refused. UnlockViews runs only after
// a lock that succeeded, so the two stay paired.
void RefreshSongEditor(ShellServices* editor) {
    SongEditor* view = TheSongEditor();
    UIWindow* window = editor->GetWindow();
    if (view == nullptr || window == nullptr || !window->LockViews())
        return;
    view->Refresh();
    window->UnlockViews();
}

// What both pages ask of the main window alike: its window, its song and its history.
template <typename THost> void JoinToEditor(THost& host, ShellServices* editor) {
    // The template asks only that a host type has these five members. A song taken through
    // lockSong has to go back through unlockSong; the lock may yield null, which the callers must
    // test.
    host.mainWindow = [editor] { return editor->GetWindow(); };
    host.lockSong = [editor] { return editor->LockCurrentSong(); };
    host.unlockSong = [](Song* song) { ShellServices::UnlockSong(song); };
    host.addHistoryStep = [editor](const char* text) { editor->AddHistoryStep(text); };
    host.songEditorChanged = [editor] { RefreshSongEditor(editor); };
}

} // namespace

MasterTrackInspector* CreateMasterTrackInspector(ShellServices* editor) {
    MasterTrackHost host;
    JoinToEditor(host, editor);
    host.alert = [editor](const char* text) { editor->ShowAlert(text); };
    host.alertString = [editor](const CxString& text) { editor->ShowAlertString(text); };
    // The view's target need not be a SongEditorContext, hence the dynamic cast: with another
    // target, or without a window, no pop-up is posted.
    host.sectionStepped = [editor](SongFragment* section) {
        SongEditor* view = TheSongEditor();
        auto* context = view != nullptr ? dynamic_cast<SongEditorContext*>(view->Target()) : nullptr;
        if (UIWindow* window = editor->GetWindow(); window != nullptr && context != nullptr)
            SongEditorContext::PostFollowChordPopup(window, context, section);
    };
    host.infoAlert = [editor](const char* text) { editor->ShowInfoAlert(text); };
    host.titleChanged = [editor] { editor->UpdateWindowTitle(); };
    host.composerChanged = [editor](const char* composer) { editor->Preferences().last_comp = composer; };
    host.closestMatch = [editor] { return editor->WindowSettings().find_closest_match_for_chords_mt != 0; };
    host.setClosestMatch = [editor](bool on) {
        editor->WindowSettings().find_closest_match_for_chords_mt = on ? 1 : 0;
    };
    // The change runs exactly once on either path. With a running player the tick is computed
    // before it and the player resynced after it; computed afterwards, the tick would come from
    // the composition as already changed.
    host.keepPlaybackPosition = [](const std::function<void()>& change) {
        RTAudioEngine* engine = RTAudioEngine::Get();
        SongPlayer* player = engine != nullptr ? engine->FirstPlayer() : nullptr;
        if (player == nullptr || !player->IsRunning()) {
            change();
            return;
        }
        player->ComputeTick();
        change();
        player->Resync();
    };
    host.playhead = [] {
        PlaybackControl* playback = PlaybackControl::Get();
        return playback != nullptr ? playback->Playhead() : 0;
    };
    host.setPlayhead = [](int32 tick) {
        if (PlaybackControl* playback = PlaybackControl::Get())
            playback->SetPlayhead(tick, false, false);
    };
    host.activeView = []() -> SongFragment* {
        SongEditor* view = TheSongEditor();
        return view != nullptr ? view->ActiveFragment() : nullptr;
    };
    // The song comes from the page and is not locked here, so keeping it and its track list steady
    // during the loop is up to the caller.
    host.silenceTracks = [](Song* song) {
        if (RTAudioEngine* engine = RTAudioEngine::Get())
            for (int32 i = 0; i < song->CountTracks(); ++i)
                engine->TrackAllNotesOff(song->TrackAt(i));
    };
    // The region is stored even when empty or reversed, but only start < end switches it on: 1024
    // to 2048 enables it, 1024 to 1024 does not. The stored view is updated even when there is no
    // song to write to.
    host.setTimelineRegion = [editor](int32 start, int32 end) {
        editor->StoredView().rangeStart = start;
        editor->StoredView().rangeEnd = end;
        editor->StoredView().rangeEnabled = start < end;
        // The composition keeps the region for its next opening.
        if (Song* song = editor->LockCurrentSong()) {
            song->rangeStart = start;
            song->rangeEnd = end;
            ShellServices::UnlockSong(song);
        }
    };
    // The global is read at each call, not when the page is made, so the page gets the library
    // that is current at that moment.
    host.progressionLibrary = [] { return gChordProgressionDB; };
    // One group for both save pop-ups: the one saved with here is the one the strip offers next.
    host.progressionGroup = [editor] {
        ChordPalette* selector = editor->GetChordSelector();
        return selector != nullptr ? selector->ProgressionGroup() : CxString();
    };
    // Without a chord selector the group is not kept anywhere, and the getter above answers with
    // an empty string.
    host.setProgressionGroup = [editor](const char* group) {
        if (ChordPalette* selector = editor->GetChordSelector())
            selector->SetProgressionGroup(group);
    };
    // Values 0 to 4 pass through and anything else becomes 2: a stored 3 gives 3, while 7 or -1
    // gives 2.
    host.primaryTimeFormat = [editor] {
        const int32 format = editor->StoredView().primaryTime;
        return format >= 0 && format <= 4 ? format : 2;
    };
    host.openInProgressionEditor = [editor](const ChordProgression& progression) {
        if (ChordPalette* selector = editor->GetChordSelector())
            selector->OpenForProgression(&progression, "New", true, CxPoint(400, 100));
    };
    host.startPlayback = [editor](bool region) {
        UIWindow* window = editor->GetWindow();
        if (window == nullptr)
            return;
        // The song's selected chords play as the transport's region, once, from the region's start: the
        // transport takes both switches before the play, in the order posted.
        if (region) {
            CxMessage loop(TransportPanel::kLoop);
            loop.AddInt32("state", 0);
            window->PostMessage(&loop);
            CxMessage range(TransportPanel::kRegionPlay);
            range.AddInt32("state", 1);
            window->PostMessage(&range);
        }
        // When region is false this is the only message posted, so the transport's loop and region
        // switches stay as they are.
        window->PostWhat(FourCC("PLAY"));
    };
    host.preview = [editor](CxMessage* message) { ChordPreviews::HandlePreviewCommand(editor, message); };
    // A plain value, unlike the callbacks: it is read once here and stays fixed for the life of
    // the page.
    host.hosted = editor->IsHosted();
    return new MasterTrackInspector(editor->ApplicationContext(), std::move(host));
}

StructureInspector* CreateStructureInspector(ShellServices* editor) {
    StructureHost host;
    JoinToEditor(host, editor);
    // The page's context can exist while its panel is closed, so both are tested.
    host.masterTrackShown = [] {
        MasterTrackInspector* page = FindMasterTrackInspector();
        return page != nullptr && PanelLinkIsShown(page->Link());
    };
    host.openMasterTrack = [](SongFragment* fragment, UIWindow* window, CxPoint point) {
        MasterTrackInspector::RequestOpen(FindMasterTrackInspector(), fragment, window, point);
    };
    // Null when there is no link, when the link has no page, or when the page itself has no
    // current track.
    host.shownTrack = []() -> Track* {
        TrackInspectorLink* link = TrackInspectorLink::Get();
        return link != nullptr && link->Page() != nullptr ? link->Page()->CurrentTrack() : nullptr;
    };
    host.message = [editor](const char* text) {
        editor->ShowMessagePanel(0xFFEE6688, 8, 10, text, 20, 0xFF000000, nullptr, 0, 0, true);
    };
    // Read from the context, so it can answer while there is no editor view; the other page's
    // activeView asks the view instead.
    host.currentFragment = []() -> SongFragment* {
        auto* context = static_cast<SongEditorContext*>(Context::Find("songeditor"));
        return context != nullptr ? context->activeFragment : nullptr;
    };
    host.trackContentsChanged = [editor] {
        // The filled phrases replace what the piano rolls had selected.
        SongEditor* view = TheSongEditor();
        UIWindow* window = editor->GetWindow();
        if (view != nullptr && window != nullptr && window->LockViews()) {
            view->DeselectNotes();
            window->UnlockViews();
        }
        // The broadcast goes out after the view lock is released, so its receivers do not run
        // under it. It is sent even when there was no view or no lock to deselect with.
        if (auto* context = static_cast<SongEditorContext*>(Context::Find("songeditor")))
            context->BroadcastTrackContentsChanged(nullptr, nullptr);
    };
    return new StructureInspector(editor->ApplicationContext(), std::move(host));
}

// The cast is unchecked: no other kind of context may take kContextName.
MasterTrackInspector* FindMasterTrackInspector() {
    return static_cast<MasterTrackInspector*>(Context::Find(MasterTrackInspector::kContextName));
}
