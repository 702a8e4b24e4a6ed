// The real program with a companion registered: the previews take the companion's instrument, under
// relative sync the host's start plays from where the user put the song editor's playhead, the settings
// page's choice of sync holds from the next block, and a quit warns of the connection.
#include "App/ChordSelector/ChordPalette.h"
#include "App/Inspectors/TransportPanel.h"
#include "App/MusicControls/UIUniversalController.h"
#include "App/Shell/Playback/AudioExport.h"
#include "App/Shell/Playback/BridgeHosting.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/PreviewInstruments.h"
#include "App/Shell/Services/ShortcutRegistry.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Audio/BridgeCompanion.h"
#include "BaseClasses/Audio/BridgeSharedBlock.h"
#include "BaseClasses/Audio/PluginBridge.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Core/BridgeMode.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Midi/MidiClock.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UITabView.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/ExportSupport.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"
#include "support/ProgramSession.h"
#include "support/ThreadNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kRelativeSync =
    "Start Playback From The Current Position\nInstead Of The Host Position:";
constexpr int32 kHostPlaying = 2;
constexpr uint32 kShiftKey = 1;

int64 SampleOfTick(int32 tick) {
    Song* song = LockCurrentSong(VARNEditor::Instance());
    if (song == nullptr)
        return -1;
    const int64 sample = song->TickToSample(tick);
    UnlockSong(song);
    return sample;
}

bool TracksPlayToTheCompanion() {
    Song* song = LockCurrentSong(VARNEditor::Instance());
    if (song == nullptr)
        return false;
    const bool moved = song->CountTracks() > 0 &&
                       std::strcmp(song->TrackAt(0)->GetInstrument().name.Text(), "Plug-in #1 in Host") == 0;
    UnlockSong(song);
    return moved;
}

// The program started with relative sync chosen in its settings file, and a companion's connection.
class BridgeSyncProgram : public ::testing::Test {
protected:
    explicit BridgeSyncProgram(bool keepOnTop = false, bool autoSave = true, bool midiStart = false)
        : program([keepOnTop, autoSave, midiStart](CxSettings& store) {
              ProgramHarness::WithoutPanelAnimation(store);
              store.SetInt32("vst_use_relative_sync_to_host", 1);
              if (keepOnTop)
                  store.SetInt32("vstontop", 1);
              if (!autoSave)
                  store.SetInt32("auto_save", 0);
              if (midiStart)
                  store.SetInt32("rec_midistart", 1);
          }),
          companion(31, ("vtharness" + std::to_string(getpid()) + "_").c_str()) {}
    void SetUp() override {
        window = program.Start();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(program.WaitStarted());
        editor = VARNEditor::Instance();
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override {
        companion.Unregister();
        companion.Disconnect();
        EXPECT_TRUE(program.Quit());
    }
    // Registers as the host "Host" and waits until the composition's tracks play to it.
    void Register() {
        ASSERT_TRUE(companion.Connect());
        // The bridge rests a second after each change of companions before it answers again.
        companion.SetTimeout(10000);
        int32 number = -1;
        ASSERT_TRUE(companion.Register("Host", &number));
        EXPECT_EQ(number, 0);
        ASSERT_TRUE(
            UIDriver::WaitUntil([] { return gVSTBridgeMode.load() == 1 && TracksPlayToTheCompanion(); }));
        ASSERT_TRUE(UIDriver::WaitIdle(window));
    }
    // One host block of 512 frames from the host's sample 0 at the musical position.
    bool Block(int32 flags, double quarter) {
        VstTimeInfo time = {};
        time.samplePos = 0;
        time.sampleRate = 48000;
        time.tempo = 120;
        time.ppqPos = quarter;
        time.flags = flags;
        std::vector<VstMidiEvent> out;
        return companion.Process(time, 512, {}, out);
    }
    // The main player, which the host's blocks play.
    static SongPlayer* MainPlayer() {
        RTAudioEngine* engine = RTAudioEngine::Get();
        return engine != nullptr ? engine->FirstPlayer() : nullptr;
    }
    // What the transport's play button shows once the window has taken in what came before.
    int32 PlayShown(TransportPanel* panel) {
        EXPECT_TRUE(UIDriver::WaitIdle(window));
        EXPECT_TRUE(window->LockViews());
        const int32 value = panel->PlayButton()->Value();
        window->UnlockViews();
        return value;
    }
    // The next host block of 512 frames while the host plays on from its beginning at 120 beats a minute.
    bool HostPlays(int64& hostSample, std::vector<VstMidiEvent>& out) {
        VstTimeInfo time = {};
        time.samplePos = double(hostSample);
        time.sampleRate = 48000;
        time.tempo = 120;
        time.ppqPos = double(hostSample) / 24000.0;
        time.flags = kHostPlaying;
        hostSample += 512;
        return companion.Process(time, 512, {}, out);
    }
    // Chooses the entry of the settings page's row with that caption; false when the row is not there.
    bool Choose(const char* caption, int32 entry) {
        if (!window->LockViews())
            return false;
        auto* list = dynamic_cast<UIListView*>(window->FindView("preflist"));
        UIUniversalController* choice = nullptr;
        for (int32 i = 0; list != nullptr && i < list->CountItems(); ++i)
            if (auto* row = dynamic_cast<UIUniversalController*>(list->ItemAt(i)->ContentView()))
                if (row->Caption() != nullptr && std::strcmp(row->Caption(), caption) == 0)
                    choice = row;
        const bool chosen = choice != nullptr && choice->SelectChoice(entry);
        window->UnlockViews();
        return chosen && UIDriver::WaitIdle(window);
    }
    // The playhead moved as the program's own playback moves it: no placing by the user.
    void MovePlayhead(int32 tick) {
        ASSERT_TRUE(window->LockViews());
        editor->SongEditorView()->SetPlayhead(tick, false, true);
        window->UnlockViews();
    }

    ProgramHarness program;
    BridgeCompanion companion;
    UIWindow* window = nullptr;
    VARNEditor* editor = nullptr;
};

// The same, with the preference that keeps the main window above the host's windows.
class BridgeOnTopProgram : public BridgeSyncProgram {
protected:
    BridgeOnTopProgram() : BridgeSyncProgram(true) {}
};

// The same, without "auto_save", so that a changed composition would be asked about at the quit.
class BridgeAskingProgram : public BridgeSyncProgram {
protected:
    BridgeAskingProgram() : BridgeSyncProgram(false, false) {}
};

// The same, taking MIDI Start, Stop and Continue from the input devices.
class BridgeMidiStartProgram : public BridgeSyncProgram {
protected:
    BridgeMidiStartProgram() : BridgeSyncProgram(false, true, true) {}
};

} // namespace

// The companion's "bring to front" shows a hidden main window and brings it to the foreground; it does
// not leave the window above every other unless the preference asks for that.
TEST_F(BridgeSyncProgram, BringToFrontShowsTheHiddenWindowInTheForeground) {
    Register();
    NativeWindowHeadless* native = UIDriver::Headless(window);
    ASSERT_NE(native, nullptr);
    window->Hide();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !native->IsVisible(); }));
    const int32 activations = window->ActivationCount();
    ASSERT_TRUE(companion.BringToFront());
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return native->IsVisible() && !window->IsHidden(); }));
    EXPECT_GT(window->ActivationCount(), activations);
    EXPECT_FALSE(native->IsTopmost());
}

// The first connection of a run the host did not start: the mixer thread ends, the device pages go, the
// window's own transport buttons stop working (the local sequencer switch joins the bar) and a new
// composition, on the host's instrument, replaces the current one.
TEST_F(BridgeSyncProgram, TheFirstConnectionHandsTheDevicesAndTheTransportToTheHost) {
    EXPECT_EQ(CountThreadsNamed("mixer"), 1);
    Song* before = editor->GetSong();
    Register();
    EXPECT_NE(editor->GetSong(), before) << "a new composition";
    EXPECT_EQ(CountThreadsNamed("mixer"), 0);

    PlaybackControl* playback = PlaybackControl::Get();
    ASSERT_NE(playback, nullptr);
    TransportPanel* panel = playback->Panel();
    std::vector<std::string> pages;
    std::vector<bool> enabled;
    bool switchShown = false;
    CxPoint play(-1, -1);
    ASSERT_TRUE(window->LockViews());
    for (int32 i = 0; i < editor->MainTabs()->CountTabs(); ++i)
        if (std::strcmp(editor->MainTabs()->TabName(i), "Settings") == 0)
            if (auto* settings = dynamic_cast<UITabView*>(editor->MainTabs()->PageAt(i)))
                for (int32 page = 0; page < settings->CountTabs(); ++page)
                    pages.emplace_back(settings->TabName(page));
    for (UIControl* button :
         {panel->PlayButton(), panel->StopButton(), panel->BackwardButton(), panel->ForwardButton(),
          panel->RecordButton(), panel->LoopButton(), panel->RegionButton(), panel->PhraseButton()})
        enabled.push_back(button->IsEnabled());
    UIView* localSwitch = panel->LocalButton();
    switchShown = localSwitch != nullptr && localSwitch->Parent() == panel->TransportBar() &&
                  localSwitch->Frame().Width() > 0;
    const CxRect frame = panel->PlayButton()->Frame();
    play = CxPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    window->UnlockViews();
    for (const char* gone : {"MIDI", "Audio", "VSTi", "Soundfonts"})
        EXPECT_EQ(std::find(pages.begin(), pages.end(), gone), pages.end()) << gone;
    EXPECT_NE(std::find(pages.begin(), pages.end(), "Preview"), pages.end());
    EXPECT_EQ(enabled, std::vector<bool>(8, false));
    EXPECT_TRUE(switchShown);
    EXPECT_FALSE(panel->LocalSequencer());

    // PLAY clicked: the host drives playback, the window starts none of its own.
    ASSERT_TRUE(UIDriver::Click(window, play));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_FALSE(playback->IsPlaying());

    // The local sequencer switched on: the transport is the window's again, the notes are silenced
    // without the panic's notice.
    ASSERT_TRUE(window->LockViews());
    const CxPoint local = localSwitch->Frame().Center();
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(window, local));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return panel->LocalSequencer(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_TRUE(panel->PlayButton()->IsEnabled());
    EXPECT_FALSE(MessagePanelShows(window, "Panic! All sounds muted."));
}

// With the local sequencer on, the window's PLAY plays on the host's blocks while the host stands still,
// and a host that starts elsewhere does not move it: the transport is the window's own.
TEST_F(BridgeSyncProgram, WithTheLocalSequencerOnPlayPlaysWhileTheHostStandsStill) {
    Register();
    PlaybackControl* playback = PlaybackControl::Get();
    ASSERT_NE(playback, nullptr);
    TransportPanel* panel = playback->Panel();
    ASSERT_TRUE(window->LockViews());
    const CxPoint local = panel->LocalButton()->Frame().Center();
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(window, local));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return panel->LocalSequencer(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->LockViews());
    const CxPoint play = panel->PlayButton()->Frame().Center();
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(window, play));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return playback->IsPlaying(); }));

    SongPlayer* player = MainPlayer();
    ASSERT_NE(player, nullptr);
    // The first block gives the port its place on the timeline, the second starts the player there.
    ASSERT_TRUE(Block(0, 0.0));
    ASSERT_TRUE(Block(0, 0.0));
    const int64 started = player->lastBlockSongSample.load();
    for (int32 i = 0; i < 4; ++i)
        ASSERT_TRUE(Block(0, 0.0));
    EXPECT_EQ(player->lastBlockSongSample.load(), started + 4 * 512);
    ASSERT_TRUE(Block(kHostPlaying, 40.0));
    EXPECT_EQ(player->lastBlockSongSample.load(), started + 5 * 512);
    EXPECT_TRUE(playback->IsPlaying());
}

// The host leads (the local sequencer off) and plays: Escape silences every channel of the companion in
// the next block and keeps the transport the host's. The main player plays on from where it was, and the
// window neither shows a stop nor hears of one, as it would were the player stopped under the host.
TEST_F(BridgeSyncProgram, EscapeWhileTheHostPlaysSilencesTheNotesAndLeavesTheTransportToTheHost) {
    Register();
    PlaybackControl* playback = PlaybackControl::Get();
    ASSERT_NE(playback, nullptr);
    TransportPanel* panel = playback->Panel();
    ASSERT_FALSE(panel->LocalSequencer());
    SongPlayer* player = MainPlayer();
    ASSERT_NE(player, nullptr);
    // The host plays on from its beginning, one block of 512 frames after the other.
    int64 hostSample = 0;
    auto play = [&](std::vector<VstMidiEvent>& out) { return HostPlays(hostSample, out); };
    std::vector<VstMidiEvent> out;
    ASSERT_TRUE(Block(0, 0.0));
    for (int32 i = 0; i < 3; ++i)
        ASSERT_TRUE(play(out));
    ASSERT_TRUE(player->running.load());
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const int64 before = player->lastBlockSongSample.load();
    ASSERT_TRUE(window->LockViews());
    const int32 shown = panel->PlayButton()->Value();
    window->UnlockViews();

    ASSERT_TRUE(UIDriver::Key(window, 0xFF1B));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return MessagePanelShows(window, "Panic! All sounds muted."); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_TRUE(player->running.load()) << "the host's transport, not the window's, stops the player";

    out.clear();
    ASSERT_TRUE(play(out));
    for (uint8 controller : {uint8(123), uint8(120)})
        for (int32 channel = 0; channel < 16; ++channel)
            EXPECT_NE(std::find_if(out.begin(), out.end(),
                                   [&](const VstMidiEvent& e) {
                                       return uint8(e.midiData[0]) == (0xB0 | channel) &&
                                              uint8(e.midiData[1]) == controller;
                                   }),
                      out.end())
                << "controller " << int(controller) << " on channel " << channel;
    EXPECT_EQ(player->lastBlockSongSample.load(), before + 512) << "played on, not started again";
    EXPECT_EQ(PlayShown(panel), shown);
}

// The host leads and plays: each of the window's ways of stopping leaves the transport to the host, so
// the main player plays on through the next block instead of stopping for the host to start it again,
// and the play button shows what it showed.
TEST_F(BridgeMidiStartProgram, StopCommandsWhileTheHostPlaysLeaveTheTransportToTheHost) {
    Register();
    PlaybackControl* playback = PlaybackControl::Get();
    ASSERT_NE(playback, nullptr);
    TransportPanel* panel = playback->Panel();
    ASSERT_FALSE(panel->LocalSequencer());
    SongPlayer* player = MainPlayer();
    ASSERT_NE(player, nullptr);
    int64 hostSample = 0;
    auto play = [&] {
        std::vector<VstMidiEvent> out;
        return HostPlays(hostSample, out);
    };
    ASSERT_TRUE(Block(0, 0.0));
    for (int32 i = 0; i < 3; ++i)
        ASSERT_TRUE(play());
    ASSERT_TRUE(player->running.load());
    const int32 shown = PlayShown(panel);

    struct Stop {
        const char* name;
        std::function<bool()> send;
    };
    const Stop stops[] = {
        {"Return (STOP)", [&] { return UIDriver::Key(window, 0xFF0D); }},
        {"Shift+Return (STO2)", [&] { return UIDriver::Key(window, 0xFF0D, kShiftKey); }},
        {"Space (PLAY)", [&] { return UIDriver::Key(window, 0x20); }},
        {"MIDI Stop",
         [] {
             RTMidiEngine* midi = ExistingMidiEngine();
             return midi != nullptr && RTMidiEngine::ProcessInput(0xFC, uint32(-1), midi) != 0;
         }},
    };
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.name);
        ASSERT_TRUE(stop.send());
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        EXPECT_TRUE(player->running.load()) << "the host's transport, not the window's, stops the player";
        const int64 before = player->lastBlockSongSample.load();
        ASSERT_TRUE(play());
        EXPECT_EQ(player->lastBlockSongSample.load(), before + 512) << "played on, not started again";
        EXPECT_EQ(PlayShown(panel), shown);
    }
}

// The host leads: a MIDI Start or Continue (from a device or passed on by the host), the window's play
// keys or a PLAY another panel asks for neither start the main player while the host stands still nor
// start it again while the host plays, so only the host's transport runs (PLAY is greyed meanwhile).
TEST_F(BridgeMidiStartProgram, StartCommandsWhileTheHostLeadsLeaveTheTransportToTheHost) {
    Register();
    PlaybackControl* playback = PlaybackControl::Get();
    ASSERT_NE(playback, nullptr);
    TransportPanel* panel = playback->Panel();
    ASSERT_FALSE(panel->LocalSequencer());
    SongPlayer* player = MainPlayer();
    ASSERT_NE(player, nullptr);
    int64 hostSample = 0;
    auto block = [&](bool playing) {
        VstTimeInfo time = {};
        time.samplePos = double(hostSample);
        time.sampleRate = 48000;
        time.tempo = 120;
        time.ppqPos = double(hostSample) / 24000.0;
        time.flags = playing ? kHostPlaying : 0;
        if (playing)
            hostSample += 512;
        std::vector<VstMidiEvent> out;
        return companion.Process(time, 512, {}, out);
    };
    auto midi = [](uint32 status) {
        return [status] {
            RTMidiEngine* engine = ExistingMidiEngine();
            return engine != nullptr && RTMidiEngine::ProcessInput(status, uint32(-1), engine) != 0;
        };
    };
    auto shown = [&] {
        EXPECT_TRUE(window->LockViews());
        const int32 value = panel->PlayButton()->Value();
        window->UnlockViews();
        return value;
    };
    struct Command {
        const char* name;
        std::function<bool()> send;
    };
    const Command commands[] = {
        {"MIDI Start", midi(0xFA)},
        {"MIDI Continue", midi(0xFB)},
        {"Space (PLAY)", [&] { return UIDriver::Key(window, 0x20); }},
        {"Shift+Space (PLLO)", [&] { return UIDriver::Key(window, 0x20, kShiftKey); }},
        // As the master track's region play and the phrase page's loop ask for it.
        {"PLAY posted to the window",
         [&] {
             window->PostWhat(TransportPanel::kPlay);
             return true;
         }},
        {"the Start Recording shortcut (REC!)",
         [&] {
             window->PostWhat(FourCC("REC!"));
             return true;
         }},
    };

    ASSERT_TRUE(block(false));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const int32 stoppedShown = shown();
    for (const Command& command : commands) {
        SCOPED_TRACE(std::string(command.name) + " while the host stands still");
        ASSERT_TRUE(command.send());
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        EXPECT_FALSE(playback->IsRecording());
        EXPECT_FALSE(playback->IsPlaying());
        EXPECT_FALSE(player->running.load());
        ASSERT_TRUE(block(false));
        EXPECT_FALSE(player->running.load());
        EXPECT_EQ(shown(), stoppedShown);
    }

    for (int32 i = 0; i < 3; ++i)
        ASSERT_TRUE(block(true));
    ASSERT_TRUE(player->running.load());
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const int32 playingShown = shown();
    for (const Command& command : commands) {
        SCOPED_TRACE(std::string(command.name) + " while the host plays");
        ASSERT_TRUE(command.send());
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        EXPECT_FALSE(playback->IsRecording());
        EXPECT_TRUE(player->running.load());
        const int64 before = player->lastBlockSongSample.load();
        ASSERT_TRUE(block(true));
        EXPECT_EQ(player->lastBlockSongSample.load(), before + 512) << "played on, not started again";
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        EXPECT_EQ(shown(), playingShown);
    }
}

// The host leads and plays while the musician exports: the export's player is the export's alone (the
// host's blocks neither play it at the host's place nor start it again), the window's transport shows
// what it showed, and once the export has ended the host's blocks play the composition on.
TEST_F(BridgeSyncProgram, AnExportWhileTheHostPlaysIsLeftAloneAndTheHostPlaysOnAfter) {
    Register();
    PlaybackControl* playback = PlaybackControl::Get();
    ASSERT_NE(playback, nullptr);
    TransportPanel* panel = playback->Panel();
    SongPlayer* player = MainPlayer();
    ASSERT_NE(player, nullptr);
    int64 hostSample = 0;
    auto play = [&] {
        std::vector<VstMidiEvent> out;
        return HostPlays(hostSample, out);
    };
    auto shown = [&] { return PlayShown(panel); };
    ASSERT_TRUE(Block(0, 0.0));
    for (int32 i = 0; i < 3; ++i)
        ASSERT_TRUE(play());
    ASSERT_TRUE(player->running.load());
    const int32 playing = shown();
    // Where the composition stands against the host's place.
    const int64 offset = player->lastBlockSongSample.load() - (hostSample - 512);

    const std::string path = program.Documents() + "/hosted.wav";
    {
        ExportProgressGate gate;
        CxMessage exportMix(FourCC("WaEx"));
        exportMix.AddString("path", path.c_str());
        window->PostMessage(&exportMix);
        ASSERT_TRUE(gate.WaitHeld(60));
        const int64 exporting = player->position.load();
        for (int32 i = 0; i < 3; ++i)
            ASSERT_TRUE(play());
        EXPECT_EQ(player->position.load(), exporting) << "the host's blocks leave the export's player alone";
        EXPECT_EQ(shown(), playing);
        gate.Release();
        ASSERT_TRUE(AudioExport::WaitEnded(60));
    }
    EXPECT_EQ(AudioExport::LastFailures(), 0);
    EXPECT_EQ(AudioExport::LastFiles(), path);

    // The host's next blocks play on in step with the host, as before the export: the first one starts
    // the player again and silences what the export left sounding, the next plays.
    for (int32 i = 0; i < 3; ++i) {
        ASSERT_TRUE(play());
        EXPECT_TRUE(player->running.load());
    }
    EXPECT_EQ(player->lastBlockSongSample.load(), hostSample - 512 + offset);
    EXPECT_EQ(shown(), playing);
}

// While the host leads, the song editor's playhead follows the host's playing, which the window is never
// told of, and stays where it is once the host stops: there the musician places it.
TEST_F(BridgeSyncProgram, WhileTheHostLeadsThePlayheadFollowsItsPlayingAndRestsWhenItStops) {
    Register();
    PlaybackControl* playback = PlaybackControl::Get();
    ASSERT_NE(playback, nullptr);
    SongEditor* songEditor = editor->SongEditorView();
    ASSERT_NE(songEditor, nullptr);
    ASSERT_TRUE(Block(0, 0.0));
    // Two beats at the host's 120 beats a minute.
    for (int64 sample = 0; sample < 48000;) {
        std::vector<VstMidiEvent> out;
        ASSERT_TRUE(HostPlays(sample, out));
    }
    Song* song = LockCurrentSong(editor);
    ASSERT_NE(song, nullptr);
    const int32 played = song->SampleToTick(BridgeBlockSongPosition());
    UnlockSong(song);
    ASSERT_GT(played, 256);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return songEditor->Playhead() == played; }))
        << songEditor->Playhead() << " instead of " << played;

    ASSERT_TRUE(Block(0, 0.0));
    MovePlayhead(2048);
    const int64 rounds = playback->FollowRounds();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return playback->FollowRounds() > rounds + 2; }));
    EXPECT_EQ(songEditor->Playhead(), 2048);
}

// With "vstontop" the first connection puts the window on top, and bringing it to the front keeps it
// there.
TEST_F(BridgeOnTopProgram, TheFirstConnectionKeepsTheWindowOnTop) {
    Register();
    NativeWindowHeadless* native = UIDriver::Headless(window);
    ASSERT_NE(native, nullptr);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return native->IsTopmost(); }));
    ASSERT_TRUE(companion.BringToFront());
    EXPECT_TRUE(native->IsTopmost());
}

// A program that a connection switched into bridge mode warns of the connected plug-in at the quit, as a
// "-vst" start does, instead of offering to save: Cancel keeps it serving the host.
TEST_F(BridgeAskingProgram, QuittingWhileACompanionIsConnectedWarnsOfIt) {
    Register();
    editor->AddHistoryStep("Tempo changed");
    ASSERT_TRUE(editor->CompositionChanged());
    {
        ModalScriptScope script;
        script.Button(1);
        program.RequestClose();
        ASSERT_TRUE(UIDriver::WaitUntil(
            [] { return ModalScript::PendingAnswers() == 0 && ModalScript::Records().size() == 1; }));
        const ModalRecord asked = ModalScript::Records().at(0);
        EXPECT_EQ(asked.title, "Are you sure?");
        ASSERT_FALSE(asked.texts.empty());
        EXPECT_EQ(asked.texts[0], PluginBridge::QuitWarningText(1));
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        EXPECT_TRUE(program.Running());
        EXPECT_EQ(VARNEditor::Instance(), editor);
    }
}

// The rebuilt library holds only the companion's instrument: the preview instruments, which copied their
// library records, take it as the tracks do, and the rebuilt preview page reads no record that is gone.
TEST_F(BridgeSyncProgram, ARegistrationPointsThePreviewInstrumentsAtTheCompanion) {
    Register();
    ASSERT_NE(gInstrumentDB, nullptr);
    std::vector<std::string> names;
    std::vector<bool> recorded;
    {
        CxAutoLock library(gInstrumentDB->lock.get());
        for (int32 slot = 0; slot < EditorPreferences::kPreviewCount; ++slot) {
            const Instrument& preview = editor->EditablePreviews().At(slot);
            names.emplace_back(preview.name.Text());
            recorded.push_back(preview.record != nullptr && gInstrumentDB->CountRecords() == 1 &&
                               preview.record == gInstrumentDB->RecordAt(0));
        }
    }
    EXPECT_EQ(names, std::vector<std::string>(EditorPreferences::kPreviewCount, "Plug-in #1 in Host"));
    EXPECT_EQ(recorded, std::vector<bool>(EditorPreferences::kPreviewCount, true));
}

// A run the host did not start, once bridged: with the transport stopped the keys "vstsendkeys" selects
// (3: Space and Return) go to the host with the next block and do nothing in the program, so Return on
// the master track with a section selected opens no chord selector.
TEST_F(BridgeSyncProgram, TheKeysChosenForTheHostGoToItAndNotToTheProgram) {
    Register();
    {
        Song* song = LockCurrentSong(editor);
        ASSERT_NE(song, nullptr);
        const bool section = song->FragmentAt(0, 3) != nullptr;
        if (section)
            song->GetRoot()->SelectRange(0, 1);
        UnlockSong(song);
        ASSERT_TRUE(section);
    }
    ASSERT_TRUE(ShortcutRegistry::Get().SetFocusGroup(FourCC("mast")));
    struct Case {
        uint32_t keySym;
        uint32 command;
    };
    for (const Case& c : {Case{' ', 0xFF20u}, Case{0xFF0D, 0xFF0Du}}) {
        ASSERT_TRUE(UIDriver::Key(window, c.keySym));
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        VstTimeInfo time = {};
        time.sampleRate = 48000;
        time.tempo = 120;
        std::vector<VstMidiEvent> out;
        uint32 command = 0;
        ASSERT_TRUE(companion.Process(time, 512, {}, out, &command));
        EXPECT_EQ(command, c.command) << c.keySym;
    }
    ChordPalette* palette = ChordPalette::Instance();
    EXPECT_TRUE(palette == nullptr || palette->EditedFragment() == nullptr);
}

TEST_F(BridgeSyncProgram, RelativeSyncStartsAtTheSongEditorsPlayheadAndThePageSwitchesItAtOnce) {
    ASSERT_EQ(editor->settings.vst_use_relative_sync_to_host, 1);
    // The first connection starts a new composition: the playhead is placed in that one.
    Register();
    // The user places the playhead with a click on the ruler's lower half, six beats in.
    SongEditor* songEditor = editor->SongEditorView();
    ASSERT_NE(songEditor, nullptr);
    CxPoint at(-1, -1);
    ASSERT_TRUE(window->LockViews());
    if (const SongEditorRow* ruler = songEditor->FindRow(kRulerRow)) {
        const CxRect rect = songEditor->RowWindowRect(*ruler);
        at = CxPoint(rect.left + 6 + 6 * songEditor->Zoom(), rect.bottom - 3);
    }
    window->UnlockViews();
    ASSERT_GE(at.x, 0);
    ASSERT_TRUE(UIDriver::Click(window, at));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return songEditor->Playhead() >= 1024; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const int32 playhead = songEditor->Playhead();
    ASSERT_NE(playhead, 512) << "the host's own position below must differ";

    // The host starts at its beginning, two beats in: relative sync plays from the playhead.
    ASSERT_TRUE(Block(0, 0.0));
    ASSERT_TRUE(Block(kHostPlaying, 2.0));
    EXPECT_EQ(BridgeRelativeStartTick(), playhead);
    EXPECT_EQ(BridgeBlockSongPosition(), SampleOfTick(playhead));

    // "No" on the settings page: the host's next start follows its own position, two beats.
    ASSERT_TRUE(window->LockViews());
    auto* list = dynamic_cast<UIListView*>(window->FindView("preflist"));
    UIUniversalController* choice = nullptr;
    for (int32 i = 0; list != nullptr && i < list->CountItems(); ++i)
        if (auto* row = dynamic_cast<UIUniversalController*>(list->ItemAt(i)->ContentView()))
            if (row->Caption() != nullptr && std::strcmp(row->Caption(), kRelativeSync) == 0)
                choice = row;
    const bool chosen = choice != nullptr && choice->SelectChoice(0);
    window->UnlockViews();
    ASSERT_TRUE(chosen);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(editor->settings.vst_use_relative_sync_to_host, 0);
    ASSERT_TRUE(Block(0, 0.0));
    ASSERT_TRUE(Block(kHostPlaying, 2.0));
    EXPECT_EQ(BridgeBlockSongPosition(), SampleOfTick(512));
}

// "Reset Playback Position When Playback Starts:" on the settings page: each start of the host takes the
// playhead where the program's own playback left it; without it the start position holds until the user
// places the playhead.
TEST_F(BridgeSyncProgram, ResettingThePlaybackPositionMakesEveryHostStartTakeThePlayhead) {
    Register();
    ASSERT_NE(editor->SongEditorView(), nullptr);
    EXPECT_EQ(editor->settings.vst_reset_playback_position_when_relative_sync, 0);
    MovePlayhead(1024);
    ASSERT_TRUE(Block(0, 0.0));
    ASSERT_TRUE(Block(kHostPlaying, 2.0));
    EXPECT_EQ(BridgeRelativeStartTick(), 1024);
    ASSERT_TRUE(Block(0, 0.0));
    MovePlayhead(2048);
    ASSERT_TRUE(Block(kHostPlaying, 2.0));
    EXPECT_EQ(BridgeRelativeStartTick(), 1024);

    ASSERT_TRUE(Choose("Reset Playback Position When Playback Starts:", 1));
    EXPECT_EQ(editor->settings.vst_reset_playback_position_when_relative_sync, 1);
    ASSERT_TRUE(Block(0, 0.0));
    // While the host played, the timeline thread kept the playhead where the host played: it is moved
    // once the host has stopped and no round of the timeline thread begun before is left to run.
    PlaybackControl* playback = PlaybackControl::Get();
    ASSERT_NE(playback, nullptr);
    const int64 rounds = playback->FollowRounds();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return playback->FollowRounds() > rounds; }));
    MovePlayhead(2048);
    ASSERT_TRUE(Block(kHostPlaying, 2.0));
    EXPECT_EQ(BridgeRelativeStartTick(), 2048);
    EXPECT_EQ(BridgeBlockSongPosition(), SampleOfTick(2048));
}

// Started by the companion: the MIDI engine is there from the start with its clock given over to the host's
// blocks (its own timer off), so a chord the host passes on from its keyboard is named in the song editor.
TEST(BridgeHostedProgram, AChordTheHostPassesOnIsNamedInTheSongEditor) {
    ProgramHarness program([](CxSettings& store) { ProgramHarness::WithoutPanelAnimation(store); });
    BridgeCompanion companion(31, ("vtharness" + std::to_string(getpid()) + "_").c_str());
    UIWindow* window = program.Start({"-vst"});
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    RTMidiEngine* midi = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return (midi = ExistingMidiEngine()) != nullptr; }, 5));
    ASSERT_NE(midi->Clock(), nullptr);
    EXPECT_TRUE(midi->Clock()->IsHostDriven());
    ASSERT_TRUE(companion.Connect());
    companion.SetTimeout(10000);
    int32 number = -1;
    ASSERT_TRUE(companion.Register("Host", &number));
    ASSERT_EQ(number, 0);
    SongEditor* songEditor = VARNEditor::Instance()->SongEditorView();
    ASSERT_NE(songEditor, nullptr);
    // The song editor's switch lives as long as the process: an earlier start may have left it on.
    ASSERT_TRUE(window->LockViews());
    songEditor->ToggleChordOverride();
    if (!VARNEditor::Instance()->ChordInputOn())
        songEditor->ToggleChordOverride();
    window->UnlockViews();
    ASSERT_TRUE(VARNEditor::Instance()->ChordInputOn());

    auto keys = [&](uint8 status, uint8 velocity) {
        std::vector<VstMidiEvent> in;
        for (uint8 note : {60, 64, 67})
            in.push_back(BridgeBlock::MakeMidiEvent(0, status, note, velocity));
        VstTimeInfo time = {};
        time.sampleRate = 48000;
        time.tempo = 120;
        std::vector<VstMidiEvent> out;
        return companion.Process(time, 512, in, out);
    };
    ASSERT_TRUE(keys(0x90, 100));
    const std::string expected = Chord::ChordFromText("C").NameText(0, nullptr);
    // The name is written under the window's lock by the editor's looper.
    auto named = [&] {
        std::string text;
        if (window->LockViews()) {
            text = songEditor->OverrideChordText();
            window->UnlockViews();
        }
        return text;
    };
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return named() == expected; }, 20)) << named();
    ASSERT_TRUE(keys(0x80, 0));
    ASSERT_TRUE(window->LockViews());
    songEditor->ToggleChordOverride();
    window->UnlockViews();
    companion.Unregister();
    companion.Disconnect();
    EXPECT_TRUE(program.Quit());
}
