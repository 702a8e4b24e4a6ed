#include "App/Shell/Playback/BridgeHosting.h"

#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/MainWindowSettings.h"
#include "App/Shell/Services/PreviewInstruments.h"
#include "App/Shell/Services/ShellMessages.h"
#include "App/Shell/Services/ShellServices.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Audio/BridgeConnection.h"
#include "BaseClasses/Audio/BridgeSongHost.h"
#include "BaseClasses/Audio/PluginBridge.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Core/BridgeMode.h"
#include "BaseClasses/Core/HostValues.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Midi/MidiClock.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/AudioPhraseLengths.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/ApplicationKit/UserNotifier.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindow.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

std::atomic<bool> RunsHosted{false};

namespace {

constexpr int32 kStartupChecks = 100;
constexpr int64 kStartupCheckPause = 100000;

Song* MainPlayerSong() {
    RTAudioEngine* engine = RTAudioEngine::Get();
    SongPlayer* main = engine != nullptr ? engine->FirstPlayer() : nullptr;
    return main != nullptr ? main->GetSong() : nullptr;
}

// What a change of companions does to the program.
class ShellConnection : public BridgeConnectionHost {
public:
    bool WaitForStartup() override {
        for (int32 check = 0; check < kStartupChecks; ++check) {
            if (shuttingDown.load())
                return false;
            if (startupFinished.load())
                return true;
            Snooze(kStartupCheckPause);
        }
        return false;
    }
    void EnterBridgeMode() override {
        UserNotifier::Report("Vellatone", "VST bridge mode", kAlertIconInformation);
        // The host's instruments make the sound and its blocks give the time.
        if (RTAudioEngine* engine = RTAudioEngine::Get())
            engine->SetBridged();
        if (RTMidiEngine* midi = ExistingMidiEngine(); midi != nullptr && midi->Clock() != nullptr)
            midi->Clock()->SetHostDriven(true);
        ModelSettings::Set(ModelSetting::kSendMidiClock, 0);
        // The user asked for the window to stay above the host's windows while it serves the host.
        ShellServices* editor = ShellServices::Current();
        UIWindow* window = editor != nullptr ? editor->GetWindow() : nullptr;
        if (window != nullptr && editor->Preferences().vstontop != 0)
            if (NativeWindow* native = window->Native())
                native->SetTopmost(true);
        // Last: the window's new composition is current before the library is rebuilt for the host.
        if (editor != nullptr)
            editor->SwitchToBridgeMode();
    }
    InstrumentDB* InstrumentLibrary() override { return gInstrumentDB; }
    // The library's records were all deleted: every copy that still names one is pointed at a new record,
    // or forgets its record, before anything reads it again.
    void RetargetInstruments(const Picker& pick) override {
        if (Song* song = MainPlayerSong()) {
            CxAutoLock guard(song->GetLock());
            for (int32 i = 0; guard.IsLocked() && i < song->CountTracks(); ++i) {
                Track* track = song->TrackAt(i);
                bool fellBack = false;
                if (Instrument* instrument = pick(track->GetInstrument().name.Text(), &fellBack))
                    track->SetInstrument(instrument, -1);
                else
                    track->GetInstrument().record = nullptr;
            }
        }
        ShellServices* editor = ShellServices::Current();
        if (editor == nullptr || gInstrumentDB == nullptr)
            return;
        // The window's thread edits the previews under the library's lock.
        CxAutoLock library(gInstrumentDB->lock.get());
        if (gInstrumentDB->lock && !library.IsLocked())
            return;
        editor->EditablePreviews().Retarget(
            [&pick](const char* name, bool* fellBack) -> const Instrument* { return pick(name, fellBack); });
    }
    void LibraryRebuilt() override {
        if (gInstrumentDB == nullptr)
            return;
        gInstrumentDB->ApplyViewPattern(nullptr, nullptr, true);
        gInstrumentDB->NotifyListeners(BridgeConnection::kLibraryChanged);
        // The preview pickers are built again on the window's looper, for the host's instruments.
        ShellServices* editor = ShellServices::Current();
        if (UIWindow* window = editor != nullptr ? editor->GetWindow() : nullptr)
            window->PostWhat(kRebuildPreviewSection);
    }

    std::atomic<bool> startupFinished{false};
    std::atomic<bool> shuttingDown{false};
};

struct Hosting {
    ShellConnection shell;
    BridgeConnection connection{&shell};
    std::unique_ptr<BridgeSongHost> host;
};

std::string gPrefix;
std::unique_ptr<Hosting> gHosting;

} // namespace

void HeldHostChanges::Hold(const char* field, int32 value, int64 now) {
    std::lock_guard<std::mutex> hold(mMutex);
    if (mFields.empty())
        mDue = now + kHoldMicros;
    for (auto& [name, held] : mFields)
        if (name == field) {
            held = value;
            return;
        }
    mFields.emplace_back(field, value);
}

std::vector<std::pair<std::string, int32>> HeldHostChanges::Take(int64 now) {
    std::lock_guard<std::mutex> hold(mMutex);
    std::vector<std::pair<std::string, int32>> taken;
    taken.swap(mFields);
    if (now > mDue)
        taken.clear();
    return taken;
}

namespace {

HeldHostChanges gHeldHostChanges;

// The companion's "bring to front": the main window comes back when hidden and takes the foreground; it
// passes above the host's windows for a moment, and stays there only when "vstontop" keeps it on top.
void BringMainWindowToFront() {
    ShellServices* editor = ShellServices::Current();
    UIWindow* window = editor != nullptr ? editor->GetWindow() : nullptr;
    if (window == nullptr)
        return;
    if (window->IsHidden())
        window->Show();
    window->Activate();
    if (editor->Preferences().vstontop != 0)
        return;
    if (NativeWindow* native = window->Native()) {
        native->SetTopmost(true);
        native->SetTopmost(false);
    }
}

void PostToWindow(UIWindow* window, const char* field, int32 value) {
    CxMessage message(FourCC("host"));
    message.AddInt32(field, value);
    window->PostMessage(&message);
}

} // namespace

void PostHostMessage(const char* field, int32 value) {
    ShellServices* editor = ShellServices::Current();
    UIWindow* window = editor != nullptr ? editor->GetWindow() : nullptr;
    if (window == nullptr) {
        gHeldHostChanges.Hold(field, value, CxClock::Current().SystemTime());
        return;
    }
    PostToWindow(window, field, value);
}

bool HandleHostChange(ShellServices* editor, CxMessage* message) {
    if (editor == nullptr || message == nullptr || message->what != FourCC("host"))
        return false;
    int32 value = 0;
    const bool tempo = message->FindInt32("tempo", &value) == kCxOk;
    const bool signature = !tempo && message->FindInt32("sig", &value) == kCxOk;
    const bool rate = !tempo && !signature && message->FindInt32("srate", &value) == kCxOk;
    Song* song = editor->LockCurrentSong();
    if (song == nullptr)
        return true;
    if (rate)
        Song::SetEngineSampleRate(value);
    song->InvalidateTempoMap();
    // Clips last as long in time as before: their tick lengths follow the new tempo map.
    if (tempo || signature)
        UpdateAudioPhraseLengths(*song);
    ShellServices::UnlockSong(song);
    if ((tempo || signature) && editor->ApplicationContext() != nullptr)
        editor->ApplicationContext()->RaiseEvent("FragmentDataChanged", nullptr, nullptr, 0, nullptr, false);
    return true;
}

void SetBridgeHostingPrefix(const char* prefix) {
    gPrefix = prefix != nullptr ? prefix : "";
}

int32 StartBridgeHosting(CxApplication* application) {
    if (gHosting)
        return ThePluginBridge() != nullptr ? ThePluginBridge()->Status() : PluginBridge::kStatusBlockTaken;
    // Started by the companion: bridge mode from the start, so the first connection only rebuilds the
    // instruments.
    if (RunsHosted.load())
        gVSTBridgeMode = 1;
    gHosting = std::make_unique<Hosting>();
    Hosting* hosting = gHosting.get();
    BridgeSongHost::Hooks hooks;
    hooks.currentSong = &MainPlayerSong;
    // Relative sync starts where the user last put the playhead.
    hooks.playheadTick = &GetPlayheadTick;
    hooks.storeViewState = [](Song* song) {
        if (ShellServices* editor = ShellServices::Current())
            editor->StoreEditorViewState(song);
    };
    // The last companion gone for good: the program cleans up and ends as on a close.
    hooks.quit = [application] {
        if (application != nullptr)
            application->PostWhat(FourCC("QWIT"));
    };
    hooks.bringToFront = &BringMainWindowToFront;
    hooks.hostChanged = [](const char* field, int32 value) {
        if (std::strcmp(field, "sig") == 0)
            PostHostMessage("sig", value);
        else if (std::strcmp(field, "srate") == 0)
            PostHostMessage("srate", value);
        else if (std::strcmp(field, "tempo") == 0)
            PostHostMessage("tempo", value);
    };
    hooks.connectionChanged = [hosting] {
        if (PluginBridge* bridge = ThePluginBridge())
            hosting->connection.Apply(bridge->Clients());
    };
    hosting->host = std::make_unique<BridgeSongHost>(nullptr, std::move(hooks));
    const int32 status = StartPluginBridge(hosting->host.get(), gPrefix.c_str());
    if (status < 0)
        UserNotifier::Report("Vellatone", PluginBridge::StartFailureText(status).c_str(), kAlertIconWarning);
    return status;
}

void BridgeHostingStartupFinished() {
    ShellServices* editor = ShellServices::Current();
    // The settings are read by now: the transport follows the host's position or starts at the playhead.
    if (editor != nullptr) {
        SetBridgeRelativeSync(editor->WindowSettings().vst_use_relative_sync_to_host != 0);
        SetBridgeResetStartOnPlay(editor->WindowSettings().vst_reset_playback_position_when_relative_sync !=
                                  0);
    }
    if (gHosting)
        gHosting->shell.startupFinished = true;
    // The window and the composition are up: what the host changed meanwhile reaches them, when in time.
    UIWindow* window = editor != nullptr ? editor->GetWindow() : nullptr;
    for (const auto& [field, value] : gHeldHostChanges.Take(CxClock::Current().SystemTime()))
        if (window != nullptr)
            PostToWindow(window, field.c_str(), value);
}

bool ForwardKeyToBridge(uint32 key, int32 sendKeysMask) {
    if (!gHosting || gVSTBridgeMode.load() == 0 || !PluginBridge::SendsKey(sendKeysMask, key))
        return false;
    QueuePluginRequest(key);
    return true;
}

void SetBridgeRelativeSync(bool relative) {
    if (gHosting && gHosting->host)
        gHosting->host->Sync().SetRelativeSync(relative);
}

void SetBridgeResetStartOnPlay(bool reset) {
    if (gHosting && gHosting->host)
        gHosting->host->Sync().SetResetStartOnPlay(reset);
}

int32 BridgeRelativeStartTick() {
    return gHosting && gHosting->host ? gHosting->host->Sync().StartTick() : -1;
}

int64 BridgeBlockSongPosition() {
    return gHosting && gHosting->host ? gHosting->host->Sync().BlockSongPosition() : 0;
}

void ClearBridgeStartTick() {
    if (gHosting && gHosting->host)
        gHosting->host->Sync().ClearStartTick();
}

void StopBridgeHosting() {
    if (!gHosting)
        return;
    gHosting->shell.shuttingDown = true;
    StopPluginBridge();
    gHosting.reset();
    // The run is over: what is cleaned up after this is no longer the host's.
    gVSTBridgeMode = 0;
    HostConnected = 0;
    HostTempo = 0.0f;
    HostBeatsPerBar = 0;
}
