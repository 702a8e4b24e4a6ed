#include "App/Shell/VARNEditor.h"

#include "App/Inspectors/UIInspector.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/Shell/Commands/KeyboardCommands.h"
#include "App/Shell/Hosting/PhraseInspectorLink.h"
#include "App/Shell/Hosting/TrackInspectorLink.h"
#include "App/Shell/MainWindowFrame.h"
#include "App/Shell/Pages/AudioSettingsPage.h"
#include "App/Shell/Pages/PluginSettingsPage.h"
#include "App/Shell/Pages/SoundFontSettingsPage.h"
#include "App/Shell/Playback/BridgeHosting.h"
#include "App/Shell/Playback/MidiTransport.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/SettingsPageParts.h"
#include "App/Shell/Services/ShortcutRegistry.h"
#include "App/SongEditor/KeyboardHelpPanel.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/TopBarPopUps.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Core/BridgeMode.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/PreferenceItem.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "Duolith/Widgets/ScreenFrame.h"
#include "Duolith/Windows/CxAlert.h"
#include "Duolith/Windows/UIWindow.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <string>
#include <thread>

namespace {

std::atomic<VARNEditor*> gInstance{nullptr};

// LockCurrentSong callers between reading the song pointer and taking the song's lock; a replaced song
// is deleted only when none is left, so no caller can reach it after it is gone.
std::mutex gPendingMutex;
std::condition_variable gPendingDone;
int32 gPendingLocks = 0;

struct FocusGroup {
    const char* id;
    const char* name;
};

constexpr FocusGroup kFocusGroups[] = {
    {"trak", "Track Headers"}, {"work", "Workspace"},
    {"time", "Timeline"},      {"mast", "Master Track"},
    {"edit", "Phrase Editor"}, {"chrd", "Chord Selector (all shortcuts must be global)"},
};

uint32 CodeOf(const char* text) {
    return (uint32(uint8(text[0])) << 24) | (uint32(uint8(text[1])) << 16) | (uint32(uint8(text[2])) << 8) |
           uint32(uint8(text[3]));
}

} // namespace

VARNEditor::VARNEditor(CxSettings* store, const Progress& progress, bool ctrlHeld, bool hosted)
    : mSettings(store), mHosted(hosted) {
    RegisterSettings();
    // The setting applies to the open song editor at once, not only to new compositions.
    onMasterTrackHeightChanged = [this](int32 height) {
        SongEditorSettings::Get().masterTrackDefaultHeight = height;
        if (mSongEditor != nullptr)
            mSongEditor->SetMasterTrackHeight(height);
    };
    // The shared "ContextLooper" is made again by the first asynchronous context message.
    Context::StopSharedLooper();
    mAppContext = new Context("app");
    gInstance.store(this);
    ShortcutRegistry& shortcuts = ShortcutRegistry::Get();
    for (const FocusGroup& group : kFocusGroups)
        shortcuts.AddFocusGroup(CodeOf(group.id), group.name);
    shortcuts.SetFocusGroup(CodeOf("work"));
    InstallKeyboardCommands(*this, mSettings);

    CxRect saved;
    const bool restored = mSettings != nullptr && ReadMainWindowFrame(*mSettings, &saved);
    settings.font_scaling = 100;
    CxRect screen;
    GetScreenFrame(screen);
    mFrame = SettleMainWindowFrame(restored ? &saved : nullptr, ctrlHeld, screen);
    if (progress) {
        char text[128];
        std::snprintf(text, sizeof(text), "Window initial frame: x=%.0f y=%.0f w=%.0f h=%.0f",
                      double(mFrame.left), double(mFrame.top), double(mFrame.Width()),
                      double(mFrame.Height()));
        progress(text, 0);
    }
    prefs.genlength = 1;
}

VARNEditor::~VARNEditor() {
    // The window paints no more (its animations included): the views it would draw read the playback
    // control and the pages, which go before the window does.
    if (mWindow != nullptr && mWindow->LockViews()) {
        mWindow->EnableDrawing(false);
        mWindow->UnlockViews();
    }
    // The tour's timers end before the views they build in go; a question still up goes unanswered.
    mTourOffer.reset();
    mSplashCloser.reset();
    {
        std::lock_guard guard(mTourQuestionMutex);
        mTourQuestionEnded = true;
        if (mTourQuestion != nullptr)
            mTourQuestion->Dismiss();
    }
    if (mTourQuestionThread.joinable())
        mTourQuestionThread.join();
    mTourShown.store(nullptr);
    mTour.reset();
    RemovePhraseInspector();
    RemoveTrackInspector();
    // The selector's window goes first: its edits take this window's view lock, and it listens to the MIDI
    // engine that playback control ends.
    DeleteChordSelector();
    RemoveKeyboardCommands();
    RemoveMidiTransport();
    RemovePlaybackControl();
    StorePreferences();
    // The next start opens the composition this one ended with, when it has a file.
    if (mSettings != nullptr && !mHosted) {
        CxSettings::Guard guard(CxSettings::SharedLock());
        Song* song = GetSong();
        const char* path = song != nullptr ? song->GetFilePath() : nullptr;
        if (prefs.open_last != 0 && path != nullptr && path[0] != '\0')
            mSettings->SetString("lastsession", path);
        else
            mSettings->RemoveName("lastsession");
    }
    StopMixer();
    if (RTAudioEngine* engine = RTAudioEngine::Get())
        engine->DeleteAllPlayers();
    // The inspectors' panels leave the window before it closes; the inspectors go later. That holds for
    // the panels opened for one task under "app" as well (a merge still open at the quit).
    for (Context* page : mPageContexts)
        if (auto* inspector = dynamic_cast<UIInspector*>(page))
            inspector->ReleasePanel();
    for (int32 i = 0; mAppContext != nullptr && i < mAppContext->CountChildren(); ++i)
        if (auto* inspector = dynamic_cast<UIInspector*>(mAppContext->ChildAt(i)))
            inspector->ReleasePanel();
    // A SoundFont or plug-in scan ends first: its result is posted to the window.
    EndSoundFontScan();
    EndPluginWork();
    DeleteSettingsHints(this);
    // The window's frame is kept as "win"; without a window the settled frame is.
    CloseWindow();
    if (mSettings != nullptr) {
        CxSettings::Guard guard(CxSettings::SharedLock());
        mSettings->ReplaceRect(kMainWindowFrameKey, mFrame);
    }
    // The inspector and browser contexts hand their options to the store as they go.
    mPageContexts.clear();
    mAppContext->DeleteChildren();
    if (mAudioEngine) {
        mAudioEngine->StopOutput();
        // A composition opened while the window closed (a queued open) brought a player of its own.
        mAudioEngine->DeleteAllPlayers();
        mAudioEngine.reset();
    }
    // No render pass reads the synthesiser any more.
    mSoundFontSynth.reset();
    DeleteSong(SetSongPointer(nullptr));
    // The pages under "app" hand their preferences to the store as they go; the store is not "app"'s.
    delete mAppContext;
    mAppContext = nullptr;
    // No window is left to read the hooks while they are cleared.
    RemoveInterfaceHooks();
    gInstance.store(nullptr);
}

VARNEditor* VARNEditor::Instance() {
    return gInstance.load();
}

ShellServices* ShellServices::Current() {
    return VARNEditor::Instance();
}

void ShellServices::UnlockSong(Song* song) {
    VARNEditor::UnlockSong(song);
}

void VARNEditor::AttachPreferencesToApplicationContext() {
    if (mSettings != nullptr)
        mAppContext->SetPreferences(mSettings, true);
}

Song* VARNEditor::GetSong() {
    std::lock_guard guard(mSongMutex);
    return mSong;
}

bool VARNEditor::ChordInputOn() {
    // Under the pointer's mutex the composition cannot be deleted.
    std::lock_guard guard(mSongMutex);
    return mSong != nullptr && mSong->chordOverrideEnabled.load() != 0;
}

Song* VARNEditor::LockCurrentSong() {
    Song* song = nullptr;
    {
        std::lock_guard guard(mSongMutex);
        song = mSong;
        if (song == nullptr)
            return nullptr;
        std::lock_guard pending(gPendingMutex);
        ++gPendingLocks;
    }
    // The song mutex is released before the song lock is taken, so the two never wait on each other.
    // While another thread holds the lock this waits, looking again at the restriction each time, so a
    // song being deleted (even by the holder) refuses the wait instead of keeping it.
    CxLock& lock = song->GetLock();
    const uint32 self = CurrentThreadId();
    bool locked = false;
    for (;;) {
        const uint32 exclusive = lock.ExclusiveThread();
        if (exclusive != 0 && exclusive != self)
            break;
        if (lock.TryLock()) {
            locked = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    {
        std::lock_guard pending(gPendingMutex);
        --gPendingLocks;
    }
    gPendingDone.notify_all();
    return locked ? song : nullptr;
}

void VARNEditor::UnlockSong(Song* song) {
    if (song != nullptr)
        song->GetLock().Unlock();
}

Song* VARNEditor::SetSongPointer(Song* song) {
    BeforeCompositionChange();
    // No player plays the replaced composition once this returns: a render pass holds the engine's lock
    // for its whole block, and the retired players wait out their delay (the playback follower may be
    // reading one) before they go.
    if (RTAudioEngine* engine = RTAudioEngine::Get())
        engine->RetireAllPlayers();
    std::lock_guard guard(mSongMutex);
    Song* old = mSong;
    mSong = song;
    return old;
}

void VARNEditor::DeleteSong(Song* song) {
    if (song == nullptr)
        return;
    // Callers that have read the pointer but not yet reached the lock see the restriction at once.
    song->GetLock().SetExclusiveThread(CurrentThreadId());
    {
        std::unique_lock pending(gPendingMutex);
        gPendingDone.wait(pending, [] { return gPendingLocks == 0; });
    }
    delete song;
}

CxString VARNEditor::ComposeWindowTitle(const char* filePath, const char* songName) {
    std::string title;
    if (filePath == nullptr || filePath[0] == '\0') {
        title = "(Unsaved) - ";
    } else {
        // The file's name whole, backslashes and all, as the musician gave it; a path that names no folder
        // gives none.
        if (NativePath(filePath).find('/') != std::string::npos)
            title = WholeFileName(filePath) + " - ";
    }
    title += kProductTitle;
    title += " - ";
    title += songName != nullptr ? songName : "";
    return CxString(title.c_str());
}

std::string VARNEditor::CurrentFilePath() {
    // The path is read under the song lock: a save elsewhere may replace it meanwhile.
    Song* song = LockCurrentSong();
    if (song == nullptr)
        return std::string();
    const char* path = song->GetFilePath();
    std::string copy = path != nullptr ? path : "";
    UnlockSong(song);
    return copy;
}

void VARNEditor::UpdateWindowTitle() {
    // The name and path are read under the song lock: the song may be replaced meanwhile.
    Song* song = LockCurrentSong();
    if (song == nullptr)
        return;
    mTitle = ComposeWindowTitle(song->GetFilePath(), song->GetName());
    UnlockSong(song);
    if (onTitleChanged)
        onTitleChanged(mTitle.Text());
}

void VARNEditor::FitBarGridsToSignature(uint32 beatsPerBar) {
    const int32 bar = int32(beatsPerBar) * Song::kTicksPerBeat;
    if (prefs.snap > Song::kTicksPerBeat)
        prefs.snap = bar;
    if (prefs.grid > Song::kTicksPerBeat)
        prefs.grid = bar;
    // The song editor's edits snap by the piano roll's copy of the two values.
    PianoRollSettings& roll = PianoRollSettings::Get();
    roll.songEditorSnap = prefs.snap;
    roll.songEditorGrid = prefs.grid;
}

Song* GetSong(ShellServices* editor) {
    return editor != nullptr ? editor->GetSong() : nullptr;
}

Song* LockCurrentSong(ShellServices* editor) {
    return editor != nullptr ? editor->LockCurrentSong() : nullptr;
}

void UnlockSong(Song* song) {
    VARNEditor::UnlockSong(song);
}

std::string CompositionFolder(ShellServices* editor) {
    std::string path;
    if (Song* song = LockCurrentSong(editor)) {
        path = song->GetFilePath() != nullptr ? song->GetFilePath() : "";
        UnlockSong(song);
    }
    const size_t cut = path.find_last_of('/');
    if (cut != std::string::npos && cut > 0)
        return path.substr(0, cut);
    return editor != nullptr ? editor->Preferences().compdir : std::string();
}

std::string CompositionFileName(ShellServices* editor, const char* extension) {
    std::string name;
    if (Song* song = LockCurrentSong(editor)) {
        const std::string path = song->GetFilePath() != nullptr ? song->GetFilePath() : "";
        if (!path.empty()) {
            name = path.substr(path.find_last_of('/') + 1);
            if (const size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
                name.resize(dot);
        } else if (song->GetName() != nullptr) {
            name = song->GetName();
        }
        UnlockSong(song);
    }
    // A name is a file's name here: no folder separators, and never empty.
    for (char& c : name)
        if (c == '/' || c == '\\')
            c = '_';
    if (name.empty())
        name = "Untitled";
    return name + (extension != nullptr ? extension : "");
}

bool VARNEditor::RouteKeyPress(int32 key, int32 modifiers, int32 character) {
    KeyboardCommands::KeyRoute route;
    route.hosted = IsHosted() || gVSTBridgeMode.load() != 0;
    route.playing = IsPlaybackRunning();
    route.sendKeysMask = prefs.vstsendkeys;
    route.forwardToHost = [](uint32 pressed, int32 mask) { return ForwardKeyToBridge(pressed, mask); };
    // A key the host takes does nothing here, whatever is open.
    if (KeyboardCommands::ForwardToHost(route, key))
        return true;
    // Escape closes the guided tour before it does anything else.
    if (character == 0x1B && CloseTutorialPanel())
        return true;
    // Then an open chord pop-up of the song editor, or one of its master track's labels, before it silences
    // the notes.
    if (character == 0x1B && mSongEditor != nullptr &&
        (mSongEditor->CloseChordPopupsOnEscape() || mSongEditor->CloseChangePopupOnEscape()))
        return true;
    // And the panel of gestures, or a pop-up of the top bar: the Escape that closes it mutes nothing.
    if (character == 0x1B && (KeyboardHelp::Close(mWindow) || TopBarPopUps::Close(mWindow)))
        return true;
    // Return on the master track opens the chord selector for the selected chord section.
    if ((key == 13 || character == 0x0D) && modifiers == 0 && mSongEditor != nullptr &&
        ShortcutRegistry::Get().GetFocusGroup() == FourCC("mast") && !KeyboardCommands::KeyCaptureOpen() &&
        mSongEditor->OpenChordSelectorForSelection())
        return true;
    KeyboardCommands::RouteKeyPress(route, ShortcutRegistry::Get(), key, modifiers, character);
    return true;
}

void VARNEditor::PostHostSignature(int32 beatsPerBar) {
    PostHostMessage("sig", beatsPerBar);
}

void VARNEditor::PostHostSampleRate(int32 sampleRate) {
    PostHostMessage("srate", sampleRate);
}
