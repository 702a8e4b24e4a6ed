// The real program on the "Null" output: PLAY moves the playhead and the displays, STOP ends playback,
// and the audio export writes the mix and each audible track, restoring the mutes; PLAY ends a browser's
// audition.
#include "App/Browsers/InstrumentBrowser.h"
#include "App/Browsers/NoteSetBrowser.h"
#include "App/Inspectors/TransportPanel.h"
#include "App/Inspectors/UITimecodeView.h"
#include "App/Shell/Playback/AudioExport.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/ShortcutRegistry.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Audio/Metronome.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/ScaleDB.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "BaseClasses/Tracks/TrackTestSupport.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITextView.h"
#include "support/BrowserDriving.h"
#include "support/ExportSupport.h"
#include "support/LooperState.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

CxPoint Centre(UIView* view) {
    const CxRect frame = view->Frame();
    return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
}

std::vector<bool> Mutes() {
    std::vector<bool> mutes;
    Song* song = LockCurrentSong(VARNEditor::Instance());
    for (int32 i = 0; song != nullptr && i < song->CountTracks(); ++i)
        mutes.push_back(song->TrackAt(i)->GetMuteFlag());
    if (song != nullptr)
        UnlockSong(song);
    return mutes;
}

struct MetronomeTrackState {
    bool present = false;
    bool hidden = false;
    bool muted = false;
    int32 clicks = 0;
};

MetronomeTrackState MetronomeTrack() {
    MetronomeTrackState state;
    Song* song = LockCurrentSong(VARNEditor::Instance());
    if (song == nullptr)
        return state;
    if (const Track* track = song->FindTrackById(metronome::kTrackId)) {
        state.present = true;
        state.hidden = track->IsHiddenInEditor();
        state.muted = track->GetMuteFlag();
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
            state.clicks += track->TrackPhraseAt(i)->definition.CountNotes();
    }
    UnlockSong(song);
    return state;
}

int32 CompositionBeats() {
    Song* song = LockCurrentSong(VARNEditor::Instance());
    if (song == nullptr)
        return -1;
    const int32 beats = song->GetRoot()->length / 256;
    UnlockSong(song);
    return beats;
}

// How far a playhead that keeps its position can have moved on over the samples the engine has played
// since `samples`, at the composition's tempo times its speed factor now (the faster of a change), with
// a beat for the follower's rounds and the output's blocks. The time a step takes under load is not
// known in advance; the samples played meanwhile are.
int32 MostTicksPlayedSince(uint64 samples) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    Song* song = LockCurrentSong(VARNEditor::Instance());
    if (engine == nullptr || song == nullptr) {
        if (song != nullptr)
            UnlockSong(song);
        return 0;
    }
    const double beatsPerSecond = double(song->GetRoot()->GetTempo()) / 60.0 * std::max(song->speedFactor, 1);
    UnlockSong(song);
    const double seconds =
        double(engine->OutputSampleCounter() - samples) / std::max(engine->SampleRate(), 1);
    return int32(seconds * beatsPerSecond * 256.0) + 256;
}

// The playhead as the follower's latest round left it, and the engine's samples then.
std::pair<int32, uint64> FreshPlayhead(PlaybackControl* control) {
    const int64 rounds = control->FollowRounds();
    UIDriver::WaitUntil([&] { return control->FollowRounds() > rounds; }, 20);
    return {control->Playhead(), RTAudioEngine::Get()->OutputSampleCounter()};
}

// The file panel's button of that name clicked as a person clicks it, the panel going with the click.
bool ClickPanelButton(UIWindow* panel, const char* name) {
    if (!panel->LockViews())
        return false;
    const CxRect button = panel->RootView()->FindChild(name)->Frame();
    panel->UnlockViews();
    return UIDriver::ClickToClose(
        panel, CxPoint(button.left + button.Width() / 2, button.top + button.Height() / 2));
}

// The program started as it starts, and its transport; the control is null when the start failed.
// Tests copy both into plain variables, which lambdas can capture under clang 14 as under gcc.
struct Started {
    UIWindow* window = nullptr;
    PlaybackControl* control = nullptr;
};
Started StartWithTransport(ProgramHarness& program) {
    Started started;
    started.window = program.Start();
    if (started.window != nullptr && program.WaitStarted())
        started.control = PlaybackControl::Get();
    return started;
}

} // namespace

// PLAY rebuilds the hidden metronome track, a click a beat, heard only while the metronome button is
// on; the button mutes and unmutes it at once while playing.
TEST(PlaybackProgram, TheMetronomeTrackIsBuiltAtPlayAndFollowsItsButton) {
    ProgramHarness program;
    const Started started = StartWithTransport(program);
    UIWindow* const window = started.window;
    PlaybackControl* const control = started.control;
    ASSERT_NE(control, nullptr);
    UIControl* play = control->Panel()->PlayButton();
    UIControl* metronome = control->MetronomeButton();
    ASSERT_NE(metronome, nullptr);
    EXPECT_FALSE(MetronomeTrack().present);

    ASSERT_TRUE(UIDriver::Click(window, Centre(play)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->IsPlaying(); }, 20));
    MetronomeTrackState state = MetronomeTrack();
    ASSERT_TRUE(state.present);
    EXPECT_TRUE(state.hidden);
    EXPECT_TRUE(state.muted) << "the metronome starts off";
    EXPECT_EQ(state.clicks, CompositionBeats());
    EXPECT_GT(state.clicks, 0);

    ASSERT_TRUE(UIDriver::Click(window, Centre(metronome)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !MetronomeTrack().muted; }, 20));
    EXPECT_EQ(metronome->Value(), 1);
    ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->StopButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying() && play->Value() == 0; }, 20));

    // A second start rebuilds the same track rather than adding one, and keeps it audible.
    ASSERT_TRUE(UIDriver::Click(window, Centre(play)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->IsPlaying(); }, 20));
    state = MetronomeTrack();
    EXPECT_FALSE(state.muted);
    EXPECT_EQ(state.clicks, CompositionBeats());
    ASSERT_TRUE(UIDriver::Click(window, Centre(metronome)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return MetronomeTrack().muted; }, 20));
    ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->StopButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying(); }, 20));
    EXPECT_TRUE(program.Quit());
}

TEST(PlaybackProgram, PlayMovesThePlayheadStopEndsItAndExportWritesFiles) {
    ProgramHarness program;
    const Started started = StartWithTransport(program);
    UIWindow* const window = started.window;
    PlaybackControl* const control = started.control;
    ASSERT_NE(control, nullptr);
    UIControl* play = control->Panel()->PlayButton();
    ASSERT_NE(play, nullptr);
    EXPECT_FALSE(control->Following());

    ASSERT_TRUE(UIDriver::Click(window, Centre(play)));
    // A beat into the composition the displays have followed.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->Playhead() > 256; }, 20));
    EXPECT_TRUE(control->IsPlaying());
    EXPECT_EQ(play->Value(), 1);
    EXPECT_GT(control->FollowRounds(), 0);
    EXPECT_EQ(std::string(control->Display(true)->Text().Text()).rfind("1.", 0), 0u);
    EXPECT_NE(std::string(control->Display(true)->Text().Text()), "1.1.00");

    ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->StopButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying() && !control->Following(); }, 20));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return play->Value() == 0; }, 20));
    // Stopped, the timeline thread sleeps: no rounds pass.
    const int64 rounds = control->FollowRounds();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(control->FollowRounds(), rounds);
    // Stopped mid-beat, the playhead is put on the nearest beat.
    EXPECT_EQ(control->Playhead() % 256, 0) << control->Playhead();

    // Space plays and stops as the buttons do.
    ASSERT_TRUE(UIDriver::Key(window, ' '));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->IsPlaying(); }, 20));
    ASSERT_TRUE(UIDriver::Key(window, ' '));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying() && play->Value() == 0; }, 20));

    const std::vector<bool> mutes = Mutes();
    const std::string mix = program.Documents() + "/mix.wav";
    ASSERT_TRUE(ExportThroughWindow(window, FourCC("WaEx"), mix));
    EXPECT_EQ(AudioExport::LastFiles(), mix) << AudioExport::LastFailures() << " failures";
    // At least the second of tail, 16-bit stereo at the engine's rate.
    EXPECT_GT(std::filesystem::file_size(mix), 44u + 4u * 44100u);
    EXPECT_FALSE(std::filesystem::exists(mix + ".part"));
    // The finished export says so once its progress has gone.
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        UITextView* shown = VARNEditor::Instance()->MessagePanelText();
        return shown != nullptr && std::string(shown->Text()) == "Audio file exported: mix.wav";
    }));

    ASSERT_TRUE(ExportThroughWindow(window, FourCC("WaEX"), mix));
    std::istringstream files(AudioExport::LastFiles());
    int32 count = 0;
    for (std::string file; std::getline(files, file); ++count) {
        EXPECT_EQ(file.rfind(program.Documents() + "/mix_", 0), 0u) << file;
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    }
    EXPECT_GT(count, 0);
    EXPECT_EQ(Mutes(), mutes);

    // A cancelled export leaves no file behind.
    const std::string cancelled = program.Documents() + "/cancelled.wav";
    ASSERT_TRUE(AudioExport::Start(VARNEditor::Instance(), cancelled, true, false));
    AudioExport::Cancel();
    ASSERT_TRUE(AudioExport::WaitEnded(60));
    EXPECT_FALSE(std::filesystem::exists(cancelled));
    EXPECT_FALSE(std::filesystem::exists(cancelled + ".part"));
    EXPECT_TRUE(program.Quit());
}

TEST(PlaybackProgram, ARefusedDeviceIsReportedAndStaysChosen) {
    // The boxes are recorded, unanswered: how many there are depends on the machine's sound cards.
    ModalScriptScope modals;
    modals.ExpectFailure();
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    CxMessage api(FourCC("HAPI"));
    api.AddString("Name", "ALSA Direct");
    api.AddInt32("ID", 1);
    window->PostMessage(&api);
    // On a machine without a sound card the API's default device is refused first; that alert is not the
    // one this test looks for.
    CxMessage device(FourCC("HDEV"));
    device.AddString("Name", "hw:no-such-card");
    device.AddInt32("ID", 3);
    window->PostMessage(&device);
    // The "Audio Error" box names the device; a silent output keeps time meanwhile.
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            for (const ModalRecord& record : ModalScript::Records())
                if (record.title == "Audio Error" &&
                    record.texts[0].find("(ALSA Direct, hw:no-such-card)") != std::string::npos)
                    return true;
            return false;
        },
        20));
    EXPECT_TRUE(RTAudioEngine::Get()->IsSilentFallback());
    EXPECT_STREQ(editor->prefs.audiodevice.Text(), "hw:no-such-card");
    EXPECT_STREQ(editor->prefs.hostapi.Text(), "ALSA Direct");
    // With audio disabled a composition that needs it still plays, with the warning.
    CxMessage disabled(FourCC("HAPI"));
    disabled.AddString("Name", "Audio Disabled");
    disabled.AddInt32("ID", -2);
    window->PostMessage(&disabled);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_STREQ(editor->prefs.hostapi.Text(), "Audio Disabled");
    EXPECT_TRUE(program.Quit());
}

// "Individual WAV..." names each file after the track as its header shows it, one file for each track
// however alike their names, and asks nothing about the file name chosen, which it does not write.
TEST(PlaybackProgram, EachTracksOwnFileIsNamedAsItsHeaderShowsItAndNoneIsWrittenOverAnother) {
    ModalScriptScope modals;
    modals.Window();
    // The untitled composition's exports are offered in the documents folder the test made.
    ProgramHarness program(
        [](CxSettings& store) { store.SetString("compdir", std::getenv("VELLATONE_DOCUMENTS")); });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    std::vector<std::string> shown;
    {
        Song* song = LockCurrentSong(VARNEditor::Instance());
        ASSERT_NE(song, nullptr);
        ASSERT_GT(song->CountTracks(), 0);
        // A second track beside the first, with the same instrument and the default name.
        const Instrument& instrument = song->TrackAt(0)->GetInstrument();
        for (int32 i = 0; i < song->CountTracks(); ++i)
            song->TrackAt(i)->SetName("{preset}");
        ASSERT_NE(song->CreateTrack(&instrument, 0), nullptr);
        for (int32 i = 0; i < song->CountTracks(); ++i)
            if (!song->TrackAt(i)->IsMuted())
                shown.push_back(song->TrackAt(i)->GetDisplayName().Text());
        UnlockSong(song);
    }
    ASSERT_GE(shown.size(), 2u);
    ASSERT_EQ(shown[0], shown[1]);
    const int32 before = AudioExport::CompletedExports();
    window->PostWhat(FourCC("WaEX"));
    UIWindow* panel = UIDriver::FindWindow("filepanel");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(UIDriver::WaitIdle(panel));
    const std::vector<ModalRecord> opened = ModalScriptScope::Records();
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_EQ(opened[0].texts.size(), 3u);
    const std::string folder = opened[0].texts[0];
    ASSERT_EQ(folder, program.Documents());
    const std::string stem = folder + "/" + opened[0].texts[1].substr(0, opened[0].texts[1].rfind('.'));
    // A file of the name offered is there already: it is no file of this export.
    std::ofstream(folder + "/" + opened[0].texts[1]) << "kept";
    ASSERT_TRUE(ClickPanelButton(panel, "ok"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return AudioExport::CompletedExports() == before + 1 || ModalScriptScope::Records().size() > 1;
    }));
    if (ModalScriptScope::Records().size() > 1) {
        // Asked about the name chosen, the panel stays; its "Cancel" lets the program go on.
        modals.ExpectFailure();
        ASSERT_TRUE(ClickPanelButton(panel, "cancel"));
        FAIL() << "asked: " << ModalScriptScope::Records()[1].texts[0];
    }
    ASSERT_TRUE(AudioExport::WaitEnded(60));
    std::vector<std::string> expected = {stem + "_" + shown[0] + ".wav", stem + "_" + shown[0] + " 2.wav"};
    for (size_t i = 2; i < shown.size(); ++i)
        expected.push_back(stem + "_" + shown[i] + ".wav");
    std::vector<std::string> written;
    std::istringstream files(AudioExport::LastFiles());
    for (std::string file; std::getline(files, file);)
        written.push_back(file);
    EXPECT_EQ(written, expected);
    for (const std::string& file : expected)
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        UITextView* notice = VARNEditor::Instance()->MessagePanelText();
        return notice != nullptr &&
               std::string(notice->Text()) == std::to_string(expected.size()) + " audio files exported";
    }));
    EXPECT_TRUE(program.Quit());
}

TEST(AudioExport, TrackNamesBecomeOneFileNameComponent) {
    EXPECT_EQ(AudioExport::TrackPath("/tmp/mix.wav", "Bass", true), "/tmp/mix_Bass.wav");
    EXPECT_EQ(AudioExport::TrackPath("/tmp/mix", "Piano", false), "/tmp/mix_Piano.aiff");
    EXPECT_EQ(AudioExport::TrackPath("/tmp/a.b/mix", "Piano", true), "/tmp/a.b/mix_Piano.wav");
    EXPECT_EQ(AudioExport::FileNameComponent("../etc/x\ty"), "_._etc_x_y");
    EXPECT_EQ(AudioExport::FileNameComponent(".hidden"), "_hidden");
    EXPECT_EQ(AudioExport::FileNameComponent(""), "track");
}

// The speed code reaches the playing composition: its tempo map plays faster from the same musical
// position, and a code the menu never gives plays at normal speed.
TEST(PlaybackProgram, ASpeedChangeWhilePlayingKeepsThePosition) {
    ProgramHarness program;
    const Started started = StartWithTransport(program);
    UIWindow* const window = started.window;
    PlaybackControl* const control = started.control;
    ASSERT_NE(control, nullptr);
    auto speed = [] {
        Song* song = LockCurrentSong(VARNEditor::Instance());
        const int32 factor = song != nullptr ? song->speedFactor : 0;
        if (song != nullptr)
            UnlockSong(song);
        return factor;
    };
    auto send = [&](int32 code) {
        CxMessage message(TransportPanel::kSpeed);
        message.AddInt32("speed", code);
        control->Panel()->PostMessage(&message, true, 0);
        return UIDriver::WaitIdle(window);
    };
    CxMessage play(TransportPanel::kPlay);
    window->PostMessage(&play);
    // Two seconds in: the samples played so far would make four times as many ticks on the new map.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->Playhead() > 1024; }, 20));
    const std::pair<int32, uint64> fresh = FreshPlayhead(control);
    const int32 before = fresh.first;
    const uint64 samples = fresh.second;
    // The panel takes its messages on the shared looper, not the window's: the change is waited for.
    ASSERT_TRUE(send(4));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return speed() == 4; }, 20)) << speed();
    EXPECT_TRUE(control->IsPlaying());
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->Playhead() != before; }, 20));
    // A jump would add three times the position played so far, more than a second of ticks at the new
    // speed.
    EXPECT_LT(control->Playhead(), before + MostTicksPlayedSince(samples))
        << "the playhead goes on from where it was";
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->Playhead() > before + 256; }, 20));
    ASSERT_TRUE(send(7));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return speed() == 1; }, 20)) << speed();
    CxMessage stop(TransportPanel::kStop);
    window->PostMessage(&stop);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying(); }, 20));
    EXPECT_TRUE(program.Quit());
}

// A position settled on the ruler reaches the window as 'sTim': a running playback goes on from there,
// and stopped, nothing starts. The jump is backwards, which playing on never does, so no time is measured.
TEST(PlaybackProgram, ASettledPositionMovesARunningPlayback) {
    ProgramHarness program;
    const Started started = StartWithTransport(program);
    UIWindow* const window = started.window;
    PlaybackControl* const control = started.control;
    ASSERT_NE(control, nullptr);
    auto locate = [&](int32 tick) {
        CxMessage message(SongEditor::kLocatePlayback);
        message.AddInt32("position", tick);
        window->PostMessage(&message);
        return UIDriver::WaitIdle(window);
    };
    ASSERT_TRUE(locate(2048));
    EXPECT_FALSE(control->IsPlaying());
    CxMessage play(TransportPanel::kPlay);
    window->PostMessage(&play);
    // Within the composition's sixteen beats, well before its end.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->IsPlaying() && control->Playhead() > 512; }, 20))
        << control->Playhead();
    ASSERT_TRUE(locate(128));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->IsPlaying() && control->Playhead() < 512; }, 20))
        << control->Playhead();
    EXPECT_GE(control->Playhead(), 128);
    CxMessage stop(TransportPanel::kStop);
    window->PostMessage(&stop);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying(); }, 20));
    EXPECT_TRUE(program.Quit());
}

// The MIDI engine's end of a playback it drove stops the main player and gives pop-up help back; the
// same code from another sender changes nothing.
TEST(PlaybackProgram, TheMidiEnginesPlaybackEndStopsThePlayer) {
    ProgramHarness program;
    const Started started = StartWithTransport(program);
    UIWindow* const window = started.window;
    PlaybackControl* const control = started.control;
    ASSERT_NE(control, nullptr);
    RTMidiEngine* engine = ExistingMidiEngine();
    ASSERT_NE(engine, nullptr);
    CxMessage play(TransportPanel::kPlay);
    window->PostMessage(&play);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->IsPlaying(); }, 20));
    const int32 identity = int32(uint32(reinterpret_cast<uintptr_t>(engine)));
    const int32 help = window->HelpEnableCount();
    CxMessage other(kMidiPlaybackEnded);
    other.AddInt32("lParam", identity + 1);
    window->PostMessage(&other);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_TRUE(control->IsPlaying());
    EXPECT_EQ(window->HelpEnableCount(), help);
    CxMessage ended(kMidiPlaybackEnded);
    ended.AddInt32("lParam", identity);
    window->PostMessage(&ended);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying(); }, 20));
    EXPECT_EQ(window->HelpEnableCount(), help + 1);
    EXPECT_TRUE(program.Quit());
}

// The tracks tell the transport what they regenerate: while the composition plays, a range at the
// playhead (reaching a beat before its start) asks the track to let go of its notes; stopped, or away
// from the playhead, nothing is asked.
TEST(PlaybackControl, ARangeIsAtThePlayheadFromABeatBeforeItToItsEnd) {
    struct Case {
        int32 from;
        int32 to;
        bool at;
    };
    for (const Case& c : {Case{1024, 2048, true}, Case{1536, 2048, false}, Case{0, 1000, false},
                          Case{0, 1001, true}, Case{1256, 1300, true}, Case{1257, 1300, false}})
        EXPECT_EQ(PlaybackControl::RegeneratedAtPlayhead(c.from, c.to, 1000), c.at) << c.from << " " << c.to;
}

// The transport page's handler runs on the shared looper and calls into the control (a count-in change
// starts the control's question thread): deleting the control ends the page's deliveries first, waiting
// for one that runs, so none reaches a control being torn down. A thread of the test stands in for the
// looper, changing the count-in again and again until the page refuses.
TEST(PlaybackControl, DeletingItEndsTheTransportPagesDeliveriesFirst) {
    TempFolder folder;
    CxSettings store("settings", folder.Path().c_str(), false);
    ModalScriptScope script;
    // Without a window the questions go unanswered, each declined.
    script.ExpectFailure();
    {
        VARNEditor editor(&store, nullptr, false, false);
        auto* control = new PlaybackControl(&editor);
        TransportPanel* page = control->Panel();
        std::atomic<int32> delivered{0};
        std::thread looper([&] {
            CxMessage countIn(TransportPanel::kCountIn);
            countIn.AddInt32("bars", 1);
            for (int32 round = 0; page->DeliverWaiting(&countIn) != 0; ++round) {
                countIn.ReplaceInt32("bars", round % 3);
                delivered.fetch_add(1);
            }
        });
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return delivered.load() >= 3; }, 20));
        delete control;
        looper.join();
        EXPECT_TRUE(page->DeliveriesEnding());
    }
    ShortcutRegistry::Reset();
}

// The window's looper finds the control through Get for each transport message it handles: the control
// is taken away between two of them, so deleting it while a thread of the test floods the window with
// playhead moves frees nothing a handler still uses.
TEST(PlaybackProgram, DeletingTheControlWaitsForTheWindowsHandlerThatUsesIt) {
    ProgramHarness program;
    const Started started = StartWithTransport(program);
    UIWindow* const window = started.window;
    PlaybackControl* const control = started.control;
    ASSERT_NE(control, nullptr);
    constexpr int32 kMoves = 4000;
    std::atomic<int32> posted{0};
    std::thread poster([&, window = window] {
        for (int32 i = 0; i < kMoves; ++i) {
            CxMessage move(PlaybackControl::kSetPlayhead);
            move.AddInt32("tick", (i % 64) * 16);
            window->PostMessage(&move);
            posted.fetch_add(1);
        }
    });
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return posted.load() >= kMoves / 8; }, 20));
    delete control;
    poster.join();
    EXPECT_EQ(PlaybackControl::Get(), nullptr);
    EXPECT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_TRUE(program.Quit());
}

// The host's tracks are told by their names as written: the capitals or the first letter only.
TEST(PlaybackControl, AReaperTrackIsKnownByItsNameAsWritten) {
    struct Case {
        const char* name;
        bool reaper;
    };
    for (const Case& c : {Case{"REAPER Track 1", true}, Case{"Drums (Reaper)", true},
                          Case{"reaper bus", false}, Case{"ReApEr", false}, Case{"Bass", false}}) {
        Track track(1, nullptr, nullptr, false);
        track.SetName(c.name);
        EXPECT_EQ(IsReaperTrack(track), c.reaper) << c.name;
    }
}

TEST(PlaybackProgram, ATrackRegeneratedAtThePlayheadWhilePlayingLetsGoOfItsNotes) {
    ProgramHarness program;
    const Started started = StartWithTransport(program);
    UIWindow* const window = started.window;
    PlaybackControl* const control = started.control;
    ASSERT_NE(control, nullptr);
    Song* song = LockCurrentSong(VARNEditor::Instance());
    ASSERT_NE(song, nullptr);
    Track* track = song->TrackAt(0);
    UnlockSong(song);
    ASSERT_NE(track, nullptr);
    // Of the composition but not in its list, so that no player takes what it is asked: its request
    // stays to be read. Updated under the song lock, as the composition's own tracks are.
    auto loose = std::make_unique<Track>(77, nullptr, song, false);
    auto regenerate = [&](int32 from, int32 to, bool anew = true) {
        Song* locked = LockCurrentSong(VARNEditor::Instance());
        loose->InvalidateRange(from, to, anew);
        loose->Update();
        UnlockSong(locked);
        return loose->TakeNotesOffRequest();
    };
    regenerate(0, Track::kWholeSong);
    EXPECT_FALSE(regenerate(0, Track::kWholeSong)) << "stopped";
    // Another composition's track (a preview's) is not asked.
    Track elsewhere(78, nullptr, nullptr, false);

    CxMessage play(TransportPanel::kPlay);
    window->PostMessage(&play);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->IsPlaying() && control->Playhead() > 256; }, 20));
    EXPECT_TRUE(regenerate(0, Track::kWholeSong));
    const int32 ahead = control->Playhead() + 100000;
    EXPECT_FALSE(regenerate(ahead, ahead + 1024));
    EXPECT_FALSE(regenerate(0, Track::kWholeSong, false)) << "a plain re-render asks nothing";
    elsewhere.InvalidateRange(0, Track::kWholeSong, true);
    elsewhere.Update();
    EXPECT_FALSE(elsewhere.TakeNotesOffRequest());

    // A track in the composition's list: the playing player takes the request at its next block.
    track->RequestNotesOff();
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return !track->notesOffRequested.load(); }, 20));
    loose.reset();

    CxMessage stop(TransportPanel::kStop);
    window->PostMessage(&stop);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying(); }, 20));
    EXPECT_TRUE(program.Quit());
}

// While playing, a window that holds its views (as it does while it tears down) never keeps the
// timeline thread waiting: its rounds go on and skip the playhead, which moves again once the views
// are let go.
TEST(PlaybackProgram, TheTimelineThreadSkipsItsRoundsWhileTheWindowHoldsItsViews) {
    ProgramHarness program;
    const Started started = StartWithTransport(program);
    UIWindow* const window = started.window;
    PlaybackControl* const control = started.control;
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->PlayButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->Playhead() > 256; }, 20));

    window->ViewLock().lock();
    const int32 held = control->Playhead();
    const int64 rounds = control->FollowRounds();
    const bool ran = UIDriver::WaitUntil([&] { return control->FollowRounds() > rounds + 4; }, 20);
    const int32 during = control->Playhead();
    window->ViewLock().unlock();
    EXPECT_TRUE(ran);
    EXPECT_EQ(during, held);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->Playhead() > held; }, 20));

    ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->StopButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying() && !control->Following(); }, 20));
}

// A right click on PLAY opens the transport's page under the bar and does not start playback.
TEST(PlaybackProgram, ARightClickOnPlayOpensThePageInsteadOfPlaying) {
    ProgramHarness program;
    const Started started = StartWithTransport(program);
    UIWindow* const window = started.window;
    PlaybackControl* const control = started.control;
    ASSERT_NE(control, nullptr);
    TransportPanel* panel = control->Panel();
    ASSERT_FALSE(PanelLinkIsShown(panel->Link()));
    ASSERT_TRUE(UIDriver::Click(window, Centre(panel->PlayButton()), UIDriver::kSecondary));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(panel->Link()); }, 20));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_FALSE(control->IsPlaying());
    EXPECT_EQ(panel->PlayButton()->Value(), 0);
    EXPECT_TRUE(program.Quit());
}

// A stop that jumps back, and any stop with "cursor jumps to playback start" on, leaves the playhead
// where playback started rather than where it stopped.
TEST(PlaybackProgram, StopsThatJumpBackReturnToWherePlaybackStarted) {
    ProgramHarness program;
    const Started started = StartWithTransport(program);
    UIWindow* const window = started.window;
    PlaybackControl* const control = started.control;
    ASSERT_NE(control, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    auto playFrom = [&](int32 tick) {
        CxMessage move(PlaybackControl::kSetPlayhead);
        move.AddInt32("tick", tick);
        window->PostMessage(&move);
        if (!UIDriver::WaitUntil([&] { return control->Playhead() == tick; }, 20))
            return false;
        window->PostWhat(TransportPanel::kPlay);
        return UIDriver::WaitUntil([&] { return control->Playhead() > tick + 256; }, 20);
    };
    auto stopWith = [&](uint32 code) {
        window->PostWhat(code);
        return UIDriver::WaitUntil([&] { return !control->IsPlaying() && !control->Following(); }, 20) &&
               UIDriver::WaitIdle(window);
    };
    struct Case {
        uint32 stop;
        int32 jumpSetting;
        bool back;
    };
    const Case cases[] = {{TransportPanel::kStop, 0, false},
                          {TransportPanel::kStopJump, 0, true},
                          {TransportPanel::kStop, 1, true}};
    for (const Case& c : cases) {
        editor->settings.cursor_jumps_to_playback_start_when_stopped = c.jumpSetting;
        ASSERT_TRUE(playFrom(512));
        ASSERT_TRUE(stopWith(c.stop));
        if (c.back)
            EXPECT_EQ(control->Playhead(), 512) << c.jumpSetting;
        else
            EXPECT_GT(control->Playhead(), 512 + 128);
    }
    editor->settings.cursor_jumps_to_playback_start_when_stopped = 0;
    EXPECT_TRUE(program.Quit());
}

// A speed chosen while playing keeps the musical position: the playhead goes on from where it was, at
// twice the pace, and does not jump to where the old sample position lies on the new tempo map.
TEST(PlaybackProgram, ASpeedChangeWhilePlayingKeepsThePlayhead) {
    ProgramHarness program;
    const Started started = StartWithTransport(program);
    UIWindow* const window = started.window;
    PlaybackControl* const control = started.control;
    ASSERT_NE(control, nullptr);
    window->PostWhat(TransportPanel::kPlay);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->Playhead() >= 768; }, 20));
    const std::pair<int32, uint64> fresh = FreshPlayhead(control);
    const int32 before = fresh.first;
    const uint64 samples = fresh.second;
    CxMessage speed(TransportPanel::kSpeed);
    speed.AddInt32("speed", 2);
    window->PostMessageTo(&speed, control->Panel());
    ASSERT_TRUE(looperstate::WaitUntil(
        window, [&] { return control->Panel()->Speed() == 2; }, 20));
    const int64 rounds = control->FollowRounds();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->FollowRounds() >= rounds + 3; }, 20));
    const int32 after = control->Playhead();
    EXPECT_GE(after, before);
    // However long the change took, the playhead gained no more than the samples played since make;
    // the old samples read on the new tempo map would add the position played so far again.
    EXPECT_LT(after, before + MostTicksPlayedSince(samples))
        << "the old samples read on the new tempo map would be twice as far";
    // Back to normal speed for the next start.
    speed.ReplaceInt32("speed", 1);
    window->PostMessageTo(&speed, control->Panel());
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->Panel()->Speed() == 1; }, 20));
    window->PostWhat(TransportPanel::kStop);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying() && !control->Following(); }, 20));
    EXPECT_TRUE(program.Quit());
}

// PLSP cycles what playback renders: every phrase, only the selected ones, only the others. A range the
// composition already rendered is rendered again after each press.
TEST(PlaybackProgram, ThePhrasePlayButtonChoosesWhichPhrasesArePlayed) {
    ProgramHarness program;
    const Started started = StartWithTransport(program);
    UIWindow* const window = started.window;
    PlaybackControl* const control = started.control;
    ASSERT_NE(control, nullptr);
    UIControl* button = control->Panel()->PhraseButton();
    ASSERT_NE(button, nullptr);
    {
        Song* song = LockCurrentSong(VARNEditor::Instance());
        ASSERT_NE(song, nullptr);
        Track* track = song->TrackAt(0);
        ASSERT_NE(track, nullptr);
        ASSERT_TRUE(track->AddPhrase(tracktest::ChordPhrase(1), 0));
        ASSERT_TRUE(track->AddPhrase(tracktest::ChordPhrase(1), 1024));
        track->TrackPhraseAt(1)->selected = true;
        UnlockSong(song);
    }
    // The note-on ticks of the first track in what a filtered render of the first two bars holds.
    auto played = [](int32* mode) {
        std::vector<int32> ticks;
        Song* song = LockCurrentSong(VARNEditor::Instance());
        if (song == nullptr)
            return ticks;
        *mode = song->selectionPlaybackMode;
        song->RenderRange(0, 2048, 0, true);
        for (const auto& [tick, kind, number, value] : tracktest::Events(song->TrackAt(0)->GetEventList()))
            if (kind == MIDIEventList::kNoteOn)
                ticks.push_back(tick);
        UnlockSong(song);
        return ticks;
    };
    int32 mode = -1;
    const std::vector<int32> both = {0, 256, 512, 768, 1024, 1280, 1536, 1792};
    EXPECT_EQ(played(&mode), both);
    const std::vector<int32> expected[] = {{1024, 1280, 1536, 1792}, {0, 256, 512, 768}, both};
    for (int32 press = 0; press < 3; ++press) {
        SCOPED_TRACE(press);
        ASSERT_TRUE(UIDriver::Click(window, Centre(button)));
        ASSERT_TRUE(
            UIDriver::WaitUntil([&] { return control->Panel()->PhrasePlayMode() == (press + 1) % 3; }, 20));
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        EXPECT_EQ(played(&mode), expected[press]);
        EXPECT_EQ(mode, (press + 1) % 3);
    }
    EXPECT_TRUE(program.Quit());
}

// Shift+Space plays the region in a loop; pressed while playing, it only stops, and the loop the playback
// ran with stays as it was.
TEST(PlaybackProgram, ShiftSpacePlaysTheRegionLoopedAndWhilePlayingOnlyStops) {
    ProgramHarness program;
    const Started started = StartWithTransport(program);
    UIWindow* const window = started.window;
    PlaybackControl* const control = started.control;
    ASSERT_NE(control, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    editor->StoredView().rangeEnabled = true;
    editor->StoredView().rangeStart = 0;
    editor->StoredView().rangeEnd = 4096;
    TransportPanel* panel = control->Panel();
    ASSERT_FALSE(panel->Loop());

    window->PostWhat(TransportPanel::kPlay);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->IsPlaying(); }, 20));
    ASSERT_TRUE(UIDriver::Key(window, ' ', kNativeShift, " "));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying(); }, 20));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_FALSE(panel->Loop());
    EXPECT_FALSE(panel->RegionPlay());

    ASSERT_TRUE(UIDriver::Key(window, ' ', kNativeShift, " "));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->IsPlaying(); }, 20));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_TRUE(panel->Loop());
    EXPECT_TRUE(panel->RegionPlay());
    window->PostWhat(TransportPanel::kStop);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying(); }, 20));
    EXPECT_TRUE(program.Quit());
}

// Keys a plug-in's editor window forwards act as they do in the main window: Space plays and stops, and
// Shift+Space plays the region in a loop, the editor's Shift read as the main window's.
TEST(PlaybackProgram, KeysForwardedFromAPluginEditorPlayAndStopAsInTheMainWindow) {
    ProgramHarness program;
    const auto [window, control] = StartWithTransport(program);
    ASSERT_NE(control, nullptr);
    VSTiRoster* roster = VSTiRoster::Existing();
    ASSERT_NE(roster, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    editor->StoredView().rangeEnabled = true;
    editor->StoredView().rangeStart = 0;
    editor->StoredView().rangeEnd = 4096;
    TransportPanel* panel = control->Panel();

    roster->ForwardEditorKey(' ', 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->IsPlaying(); }, 20));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_FALSE(panel->RegionPlay());
    roster->ForwardEditorKey(' ', 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying(); }, 20));

    roster->ForwardEditorKey(' ', kNativeShift);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->IsPlaying(); }, 20));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_TRUE(panel->RegionPlay());
    EXPECT_TRUE(panel->Loop());
    window->PostWhat(TransportPanel::kStop);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying(); }, 20));
    EXPECT_TRUE(program.Quit());
}

// A phrase or note dragged in the song editor is read in both timecode displays; the playhead comes back
// once the drag lets go, and stays where it was meanwhile.
TEST(PlaybackProgram, TheDisplaysShowADraggedPositionThenThePlayheadAgain) {
    ProgramHarness program;
    const Started started = StartWithTransport(program);
    UIWindow* const window = started.window;
    PlaybackControl* const control = started.control;
    ASSERT_NE(control, nullptr);
    auto* context = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
    ASSERT_NE(context, nullptr);
    auto texts = [&, control = control] {
        return std::make_pair(std::string(control->Display(true)->Text().Text()),
                              std::string(control->Display(false)->Text().Text()));
    };
    auto moveTo = [&, window = window, control = control](int32 tick) {
        CxMessage move(PlaybackControl::kSetPlayhead);
        move.AddInt32("tick", tick);
        window->PostMessage(&move);
        return UIDriver::WaitUntil([&] { return control->Playhead() == tick; }, 20);
    };
    ASSERT_EQ(control->Playhead(), 0);
    const auto atPlayhead = texts();
    // Both displays read the position once the playhead has been there.
    ASSERT_TRUE(moveTo(1536));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return texts().first != atPlayhead.first && texts().second != atPlayhead.second; }, 20));
    const auto atDragged = texts();
    ASSERT_TRUE(moveTo(0));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return texts() == atPlayhead; }, 20));

    context->UpdateTimecode(1536);
    EXPECT_EQ(texts(), atDragged);
    EXPECT_EQ(control->Playhead(), 0);
    context->UpdateTimecode(-1);
    EXPECT_EQ(texts(), atPlayhead);
}

// The time displays are boxes in the transport buttons' style: a theme's transport face and its timecode
// colour reach them.
TEST(PlaybackProgram, TheTimeDisplaysTakeTheThemesTransportFaceAndTimecodeColour) {
    ProgramHarness program;
    const Started started = StartWithTransport(program);
    UIWindow* const window = started.window;
    PlaybackControl* const control = started.control;
    ASSERT_NE(control, nullptr);
    ColorManager* manager = ColorManager::Instance();
    ASSERT_NE(manager, nullptr);
    const std::vector<uint8> saved = manager->ExportTable();
    constexpr uint32 kFace = 0xFF2A6FB0;
    constexpr uint32 kTime = 0xFFFFD000;
    manager->SetRoleValue(0x500000, kFace);
    manager->SetRoleValue(0x56FFFF, 0); // a flat face
    manager->SetRoleValue(0x570000, kTime);
    CxRect box;
    ASSERT_TRUE(window->LockViews());
    box = control->Display(true)->Frame();
    control->Display(true)->Invalidate(0);
    window->UnlockViews();
    NativeWindowHeadless* native = UIDriver::Headless(window);
    ASSERT_NE(native, nullptr);
    const int32 left = int32(box.left), top = int32(box.top), bottom = int32(box.bottom);
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        return native->PresentedPixel(left + 3, (top + bottom) / 2) == kFace;
    })) << std::hex
        << native->PresentedPixel(left + 3, (top + bottom) / 2);
    // Somewhere in the time's strokes the timecode colour, as the glyphs' edges let it through.
    auto near = [](uint32 a, uint32 b) {
        for (int32 shift = 0; shift < 24; shift += 8)
            if (std::abs(int32(a >> shift & 0xFF) - int32(b >> shift & 0xFF)) > 16)
                return false;
        return true;
    };
    bool timeSeen = false;
    for (int32 y = top; y < bottom && !timeSeen; ++y)
        for (int32 x = left; x < int32(box.right) && !timeSeen; ++x)
            timeSeen = near(native->PresentedPixel(x, y), kTime);
    EXPECT_TRUE(timeSeen);
    manager->ImportTable(saved.data(), int32(saved.size()), true);
    ASSERT_TRUE(program.Quit());
}

// Started by the companion plug-in, the song editor keeps the playhead in view only while "Enable
// Auto-Scrolling During Playback" is ticked (off by default); as the page ticks it, it follows at once.
TEST(PlaybackProgram, StartedByThePluginTheSongEditorFollowsThePlayheadOnlyWithAutoScrolling) {
    ProgramHarness program;
    UIWindow* window = program.Start({"-vst"});
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    SongEditor* view = editor->SongEditorView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(editor->prefs.disablescrl, 0);
    Song* song = editor->GetSong();
    ASSERT_NE(song, nullptr);
    const int32 end = song->GetRoot()->length - 1;
    // Zoomed in so the song's end lies far right of the view.
    const auto scrollAfterPlayheadAt = [&](int32 tick) {
        if (!window->LockViews())
            return -1.0f;
        view->SetZoom(400, true);
        window->UnlockViews();
        EXPECT_TRUE(UIDriver::WaitIdle(window));
        view->SetPlayhead(tick, false, true);
        EXPECT_TRUE(UIDriver::WaitIdle(window));
        if (!window->LockViews())
            return -1.0f;
        const float x = view->ScrollOffset().x;
        window->UnlockViews();
        return x;
    };
    EXPECT_EQ(scrollAfterPlayheadAt(0), 0.0f);
    EXPECT_EQ(scrollAfterPlayheadAt(end), 0.0f);

    ASSERT_TRUE(program.OpenSettingsPage("Miscellaneous"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    CxMessage tick(FourCC("!i32"));
    tick.AddPointer("ptr", &editor->prefs.disablescrl);
    tick.AddInt32("state", 1);
    window->PostMessage(&tick);
    // The window's looper writes the preference.
    ASSERT_TRUE(looperstate::WaitUntil(window, [&] { return editor->prefs.disablescrl == 1; }));
    EXPECT_EQ(scrollAfterPlayheadAt(0), 0.0f);
    EXPECT_GT(scrollAfterPlayheadAt(end), 0.0f);
    ASSERT_TRUE(program.Quit());
}

// Started by the companion plug-in, a stop the host's transport made keeps the position it stopped at;
// once the local sequencer runs the window's own transport, a stop snaps to the beat as anywhere else.
// Either way the playhead stays inside the composition.
TEST(PlaybackProgram, StartedByThePluginOnlyTheLocalSequencersStopSnapsToTheBeat) {
    ProgramHarness program;
    UIWindow* window = program.Start({"-vst"});
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    PlaybackControl* control = PlaybackControl::Get();
    ASSERT_NE(control, nullptr);
    Song* song = LockCurrentSong(VARNEditor::Instance());
    ASSERT_NE(song, nullptr);
    const int32 length = song->GetRoot()->length;
    UnlockSong(song);
    // 250 lies within 16 ticks of the beat at 256, which a stop takes whatever "snapcursor" says.
    EXPECT_EQ(control->StopPosition(250), 250);
    EXPECT_EQ(control->StopPosition(length + 500), length);
    ASSERT_NE(control->Panel()->LocalButton(), nullptr);
    ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->LocalButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->Panel()->LocalSequencer(); }));
    EXPECT_EQ(control->StopPosition(250), 256);
    EXPECT_EQ(control->StopPosition(length + 500), length);
    ASSERT_TRUE(program.Quit());
}

// PLAY ends a browser's audition, the scale browser's as its panel's button starts it and the instrument
// browser's: the composition is not heard under it.
TEST(PlaybackProgram, PlayEndsABrowsersAudition) {
    ProgramHarness program;
    const Started started = StartWithTransport(program);
    UIWindow* const window = started.window;
    PlaybackControl* const control = started.control;
    ASSERT_NE(control, nullptr);
    const auto playEnds = [&](BrowserPreview& preview) {
        ASSERT_TRUE(preview.Playing());
        const int32 pressedAt = preview.Tick();
        ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->PlayButton())));
        // The audition ends where PLAY found it, not at its own end.
        int32 heard = 0;
        ASSERT_TRUE(UIDriver::WaitUntil(
            [&] {
                heard = std::max(heard, preview.Tick());
                return !preview.Playing();
            },
            20));
        EXPECT_LT(heard, std::max(pressedAt, 0) + 2 * 256) << pressedAt;
        EXPECT_TRUE(control->IsPlaying());
        ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->StopButton())));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying(); }, 20));
    };

    auto* scales = dynamic_cast<ScaleBrowser*>(Context::Find("ScaleDB"));
    ASSERT_NE(scales, nullptr);
    ASSERT_TRUE(OpenOver(window, scales));
    // A scale with notes (the library's first, "None", has none to play).
    Record2* scale = nullptr;
    {
        CxAutoLock library(gScaleDB->lock.get());
        for (int32 i = 0; scale == nullptr && i < gScaleDB->CountRecords(); ++i)
            if (const auto* notes = static_cast<const Scale*>(gScaleDB->RecordAt(i)->object))
                if (notes->UsedIntervalCount() > 0)
                    scale = gScaleDB->RecordAt(i);
    }
    ASSERT_NE(scale, nullptr);
    scales->View()->SelectRecord(scale, true);
    CxMessage panel(BrowserPanel::kProperties);
    panel.AddPoint("pos", CxPoint(300, 160));
    scales->PostMessage(&panel, true, 0);
    UIView* button = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!window->LockViews())
            return false;
        button = window->FindView("prvscl");
        window->UnlockViews();
        return button != nullptr;
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(UIDriver::Click(window, Centre(button)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return scales->Preview().Playing(); }, 20));
    // The record panel closes on a press outside it, which it takes: it is closed before PLAY.
    scales->PostWhat(BrowserPanel::kCloseSelection, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!window->LockViews())
            return false;
        const bool closed = window->FindView("prvscl") == nullptr;
        window->UnlockViews();
        return closed;
    }));
    playEnds(scales->Preview());

    auto* browser = dynamic_cast<InstrumentBrowser*>(Context::Find("InstrumentDB"));
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(OpenOver(window, browser));
    Record2* record = nullptr;
    {
        CxAutoLock library(gInstrumentDB->lock.get());
        for (int32 i = 0; record == nullptr && i < gInstrumentDB->CountRecords(); ++i)
            if (gInstrumentDB->RecordAt(i)->object != nullptr)
                record = gInstrumentDB->RecordAt(i);
    }
    ASSERT_NE(record, nullptr);
    browser->View()->SelectRecord(record, true);
    // What the record panel's "Preview" button sends.
    browser->PostWhat(InstrumentBrowser::kPreview, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return browser->Preview().Playing(); }, 20));
    playEnds(browser->Preview());
    EXPECT_TRUE(program.Quit());
}

// PLAY shows what drives playback: the audio engine for a composition that needs it, the MIDI clock for
// one of MIDI instruments only; each has a picture of its own.
TEST(PlaybackProgram, PlayShowsWhetherTheMidiClockOrTheAudioEngineDrivesPlayback) {
    ProgramHarness program;
    const Started started = StartWithTransport(program);
    UIWindow* const window = started.window;
    PlaybackControl* const control = started.control;
    ASSERT_NE(control, nullptr);
    UIControl* play = control->Panel()->PlayButton();
    ASSERT_NE(play, nullptr);
    const auto playOnce = [&](const char* shot) {
        const CxBufferWindow* shown = nullptr;
        EXPECT_TRUE(UIDriver::Click(window, Centre(play)));
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return control->IsPlaying(); }, 20));
        CxRect frame;
        if (window->LockViews()) {
            shown = play->OnImage();
            frame = play->Frame();
            window->UnlockViews();
        }
        if (NativeWindowHeadless* native = UIDriver::Headless(window); native != nullptr && shot != nullptr) {
            EXPECT_TRUE(window->UpdateNow());
            EXPECT_TRUE(SaveScreenshot(shot, CropScreenshot(ScreenshotFromPng(native->Snapshot()), frame)));
        }
        EXPECT_TRUE(UIDriver::Click(window, Centre(control->Panel()->StopButton())));
        EXPECT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying() && play->Value() == 0; }, 20));
        return shown;
    };
    const CxBufferWindow* audio = playOnce("play-audio-engine");
    ASSERT_NE(audio, nullptr);
    EXPECT_NE(audio, play->OffImage());

    // Every track a MIDI instrument.
    Instrument midi;
    midi.kind = Instrument::kMidi;
    midi.name = "MIDI Out";
    ASSERT_TRUE(window->LockViews());
    Song* song = LockCurrentSong(VARNEditor::Instance());
    ASSERT_NE(song, nullptr);
    for (int32 i = 0; i < song->CountTracks(); ++i)
        if (song->TrackAt(i)->GetId() != metronome::kTrackId)
            song->TrackAt(i)->SetInstrument(&midi, 1);
    UnlockSong(song);
    window->UnlockViews();
    const CxBufferWindow* clock = playOnce("play-midi-clock");
    ASSERT_NE(clock, nullptr);
    EXPECT_NE(clock, audio);
    EXPECT_NE(clock, play->OffImage());
    // The same composition plays on the same picture again.
    EXPECT_EQ(playOnce(nullptr), clock);
    EXPECT_TRUE(program.Quit());
}
