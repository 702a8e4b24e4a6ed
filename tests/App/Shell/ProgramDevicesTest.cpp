// The program's MIDI devices, its SoundFont synthesiser and its loaders of the user's own rhythms, as
// it starts and quits.
#include "App/Settings/AudioMenus.h"
#include "App/Shell/Pages/AudioSettingsPage.h"
#include "App/Shell/Playback/AudioDeviceCommands.h"
#include "App/Shell/Playback/AudioExport.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/CustomLibraryLoader.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Session/SoundFontInstrumentFile.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UILevelMeter.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/MidiPortsMemory.h"
#include "support/ExportSupport.h"
#include "support/FailingAudioOutput.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"
#include "support/SharedMidiPorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<uint32_t> SentTo(const MidiPortsMemory& devices, const std::string& output) {
    std::vector<uint32_t> sent;
    for (const MidiPortsMemory::SentMessage& message : devices.Sent())
        if (message.output == output)
            sent.push_back(message.message);
    return sent;
}

TEST(ProgramDevicesTest, GoneMidiDevicesGiveWayToTheFirstOnesAndTheQuitClosesThem) {
    auto devices = std::make_shared<MidiPortsMemory>();
    devices->AddOutput("Midi Through: Port 0");
    devices->AddOutput("Synth A: Port 0");
    devices->AddInput("Midi Through: Port 0");
    devices->AddInput("Keys B: Port 0");
    ProgramHarness program([](CxSettings& store) {
        store.SetString("midiout", "Gone: Port 9");
        store.SetString("midiin", "Gone Keys: Port 9");
    });
    // A composition whose one track plays the General MIDI program 5 on channel 10.
    const std::string path = program.Documents() + "/Piano.qvCOMP";
    {
        Song song;
        Instrument piano;
        piano.kind = Instrument::kMidi;
        piano.name.SetTo("Electric Piano 2");
        piano.program = 5;
        Track* track = song.CreateTrack(&piano, 0);
        ASSERT_NE(track, nullptr);
        ASSERT_EQ(track->GetInstrumentKind(), int32(Instrument::kMidi));
        track->SetMidiChannel(10);
        // The file names the instrument by its library group and name.
        track->instrumentPath.SetTo("General MIDI\\Electric Piano 2");
        song.SetFilePath(path.c_str());
        ASSERT_EQ(song.Save(nullptr), 0);
    }
    SetMidiEngine(std::make_unique<RTMidiEngine>(std::make_unique<SharedMidiPorts>(devices), false));

    ASSERT_NE(program.Start({path}), nullptr);
    ASSERT_TRUE(program.WaitStarted([] {
        Song* song = GetSong(VARNEditor::Instance());
        return song != nullptr && song->GetFilePath() != nullptr;
    }));
    // The first outputs that are not the through port; the track's program went to the output.
    EXPECT_EQ(devices->CountOpenOutputs(), 1);
    EXPECT_EQ(devices->OpenInputName(), "Keys B: Port 0");
    EXPECT_EQ(SentTo(*devices, "Synth A: Port 0"), (std::vector<uint32_t>{0xC9 | 5 << 8}));

    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
    EXPECT_EQ(ExistingMidiEngine(), nullptr);
    EXPECT_EQ(devices->CountOpenOutputs(), 0);
    EXPECT_EQ(devices->OpenInputName(), "");
    // The stored choices stay for the day the devices come back.
    CxSettings store("settings", program.SettingsFolder().c_str(), false);
    EXPECT_EQ(store.GetString("midiout", ""), std::string("Gone: Port 9"));
    EXPECT_EQ(store.GetString("midiin", ""), std::string("Gone Keys: Port 9"));
}

TEST(ProgramDevicesTest, TheUsersOwnRhythmsLoadBesideTheWindowAndTheirCountIsKept) {
    TempFolder rhythms;
    const std::string folder = rhythms.Path();
    ProgramHarness program([&](CxSettings& store) { store.SetString("custrhyt", folder.c_str()); });
    {
        RhythmDB writer(folder.c_str(), "Mine.qvRHYT");
        auto* rhythm = new PhraseDefinition();
        rhythm->name.SetTo("Offbeat");
        rhythm->length = 256;
        writer.AddRhythm(false, rhythm, "Mine");
    }
    ASSERT_NE(program.Start(), nullptr);
    ASSERT_TRUE(program.WaitStarted());
    EXPECT_TRUE(CustomLibraryLoader::Rhythms().HasThread());
    ASSERT_TRUE(UIDriver::WaitUntil([] {
        return !CustomLibraryLoader::Rhythms().IsRunning() && gRhythmDB != nullptr &&
               gRhythmDB->FindByName("Offbeat", "Mine") != nullptr;
    }));
    const int32 loaded = gRhythmDB->CountRecords();
    ASSERT_TRUE(program.Quit());
    EXPECT_FALSE(CustomLibraryLoader::Rhythms().HasThread());
    CxSettings store("settings", program.SettingsFolder().c_str(), false);
    EXPECT_EQ(store.GetInt32("lastrhreccnt", -1), loaded);
}

struct TrackSpec {
    const char* name;
    const char* instrumentPath; // library group and name
    uint32 kind;
    int32 program;
    int32 channel;
};

// Bars of 4/4 (two unless told), each track a note a beat on key 60; the tracks name their library
// instruments.
bool WriteComposition(const std::string& path, const std::vector<TrackSpec>& specs, int32 bars = 2) {
    {
        Song song;
        auto* part = new SongFragment();
        part->SetName("Part 1");
        auto* line = new SongFragment();
        for (int32 bar = 0; bar < bars; ++bar) {
            auto* section = new SongFragment();
            section->length = 1024;
            line->AddChild(section);
        }
        part->AddChild(line);
        song.GetRoot()->AddChild(part);
        song.InvalidateAll();
        song.UpdateStructure();
        for (const TrackSpec& spec : specs) {
            Instrument instrument;
            instrument.kind = spec.kind;
            const char* name = std::strchr(spec.instrumentPath, '\\');
            instrument.name.SetTo(name != nullptr ? name + 1 : spec.instrumentPath);
            instrument.program = spec.program;
            Track* track = song.CreateTrack(&instrument, 0);
            if (track == nullptr)
                return false;
            track->SetName(spec.name);
            track->SetMidiChannel(uint8(spec.channel));
            track->instrumentPath.SetTo(spec.instrumentPath);
            for (int32 bar = 0; bar < bars; ++bar) {
                auto* phrase = new Phrase(nullptr);
                phrase->SetLength(1024);
                for (int32 i = 0; i < 4; ++i) {
                    PhraseNote note(i * 256, 200, 60, 110);
                    note.noteflags = PhraseNote::kFixedPitch;
                    phrase->definition.AddNote(note);
                }
                if (!track->AddPhrase(phrase, bar * 1024)) {
                    delete phrase;
                    return false;
                }
            }
        }
        song.SetFilePath(path.c_str());
        if (song.Save(nullptr) != 0)
            return false;
    }
    // Writing SoundFont tracks made a synthesiser without SoundFonts; the program starts without one.
    delete SF2Synth::Existing();
    return true;
}

// The main window's message panel's text, empty without one.
std::string MessagePanelText(UIWindow* window, VARNEditor* editor) {
    std::string text;
    if (window->LockViews()) {
        if (UITextView* view = editor->MessagePanelText())
            text = view->Text() != nullptr ? view->Text() : "";
        window->UnlockViews();
    }
    return text;
}

// Starts the program on the composition and waits until it has opened it.
UIWindow* StartWith(ProgramHarness& program, const std::string& path) {
    UIWindow* window = program.Start({path});
    if (window == nullptr || !program.WaitStarted([] {
            Song* song = GetSong(VARNEditor::Instance());
            return song != nullptr && song->GetFilePath() != nullptr;
        }))
        return nullptr;
    return window;
}

} // namespace

// SoundFont tracks sound from the start: the synthesiser is made from the preferences and the stored
// list, the listed SoundFonts bring their instruments, and a first start imports the General MIDI one,
// whose piano becomes the default (so the program gives no notice about a missing SoundFont).
TEST(ProgramDevicesTest, StoredSoundFontsSoundFromTheStart) {
    TempFolder fonts;
    const std::string kit = fonts / "Kit.sf2";
    const std::vector<uint8> bytes = SoundFontBuilder::TestSoundFont();
    ASSERT_EQ(WriteFileAtomically(kit.c_str(), bytes.data(), bytes.size()), int64(bytes.size()));
    ASSERT_EQ(WriteSoundFontInstrumentFile(kit.c_str(), (kit + ".qvINST").c_str()), 4);
    ProgramHarness program([&](CxSettings& store) {
        CxMessage list;
        list.AddString("path", kit.c_str());
        list.AddString("name", "Kit.sf2");
        list.AddString("info", "4 presets");
        store.SetMessage("soundfonts", list);
        store.SetInt32("sf2_reverb", 0);
        store.SetInt32("sf2_chorus", 0);
    });
    const std::string path = program.Documents() + "/Square.qvCOMP";
    ASSERT_TRUE(WriteComposition(path, {{"Square", "Kit.sf2\\Square", Instrument::kSoundFont, 2, 1}}));

    UIWindow* window = StartWith(program, path);
    ASSERT_NE(window, nullptr);
    SF2Synth* synth = SF2Synth::Existing();
    ASSERT_NE(synth, nullptr);
    EXPECT_TRUE(synth->HasSynth());
    EXPECT_GE(synth->FindListedSoundFont(kit.c_str()), 0);
    EXPECT_GE(synth->FindListedSoundFont(program.TestSoundFontPath().c_str()), 0);
    ASSERT_NE(gInstrumentDB, nullptr);
    const Instrument* piano = gInstrumentDB->DefaultInstrument();
    ASSERT_NE(piano, nullptr);
    EXPECT_EQ(piano->kind, Instrument::kSoundFont);
    {
        Song* song = LockCurrentSong(VARNEditor::Instance());
        ASSERT_NE(song, nullptr);
        const Instrument& instrument = song->TrackAt(0)->GetInstrument();
        const bool fromLibrary = instrument.record != nullptr;
        const uint32 kind = instrument.kind;
        UnlockSong(song);
        EXPECT_TRUE(fromLibrary);
        EXPECT_EQ(kind, uint32(Instrument::kSoundFont));
    }

    const std::string mix = program.Documents() + "/square.wav";
    ASSERT_TRUE(ExportThroughWindow(window, FourCC("WaEx"), mix));
    EXPECT_GT(WavePeakSample(mix), 1000);

    ASSERT_TRUE(program.Quit());
    // The list is written back as the program found it, the imported one added.
    CxSettings store("settings", program.SettingsFolder().c_str(), false);
    CxMessage stored;
    ASSERT_EQ(store.GetMessage("soundfonts", &stored), 0);
    const char* first = nullptr;
    ASSERT_EQ(stored.FindString("path", &first, 0), 0);
    EXPECT_EQ(std::string(first), kit);
    EXPECT_EQ(SF2Synth::Existing(), nullptr);
}

// A musician's session on the "Null" output with in-memory MIDI ports: two SoundFont tracks and one MIDI
// track play, the MIDI output hears Start and the controller resets, the meter rises, a region loops,
// STOP sends Stop, both exports write sound, and the test tone starts and stops.
TEST(ProgramDevicesTest, PlayLoopStopExportAndTestTone) {
    auto devices = std::make_shared<MidiPortsMemory>();
    devices->AddOutput("Synth A: Port 0");
    ProgramHarness program([](CxSettings& store) {
        store.SetString("midiout", "Synth A: Port 0");
        store.SetInt32("send_midi_spp", 1);
    });
    const std::string path = program.Documents() + "/Band.qvCOMP";
    ASSERT_TRUE(
        WriteComposition(path, {{"Bass", "default-GM.sf2\\Saw", Instrument::kSoundFont, 1, 1},
                                {"Piano", "default-GM.sf2\\Acoustic Piano", Instrument::kSoundFont, 0, 2},
                                {"Organ", "General MIDI\\Electric Piano 2", Instrument::kMidi, 5, 3}}));
    SetMidiEngine(std::make_unique<RTMidiEngine>(std::make_unique<SharedMidiPorts>(devices), true));
    UIWindow* window = StartWith(program, path);
    ASSERT_NE(window, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    PlaybackControl* control = PlaybackControl::Get();
    ASSERT_NE(control, nullptr);
    auto centre = [](UIView* view) {
        const CxRect frame = view->Frame();
        return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
    };
    auto sent = [&](uint32_t message) {
        const std::vector<uint32_t> all = SentTo(*devices, "Synth A: Port 0");
        return std::count(all.begin(), all.end(), message);
    };
    auto everything = [&] {
        std::string text;
        for (const MidiPortsMemory::SentMessage& m : devices->Sent())
            text += m.output + ":" + std::to_string(m.message) + " ";
        return text;
    };
    // The two bars play in a loop while the stops are checked: the song plays in real time whatever the
    // test's pace, and a stop pressed after it had ended by itself would find nothing playing to stop.
    ASSERT_TRUE(UIDriver::Click(window, centre(control->Panel()->LoopButton())));
    ASSERT_TRUE(control->Panel()->Loop());
    // With only the song position pointer sent, a stop tells the synth where playback stopped.
    ASSERT_EQ(editor->prefs.send_midistart, 0);
    const auto pointers = [&] {
        const std::vector<uint32_t> all = SentTo(*devices, "Synth A: Port 0");
        return std::count_if(all.begin(), all.end(), [](uint32_t m) { return (m & 0xFF) == 0xF2; });
    };
    devices->ClearSent();
    ASSERT_TRUE(UIDriver::Click(window, centre(control->Panel()->PlayButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->Playhead() > 128; }, 20));
    ASSERT_TRUE(UIDriver::Click(window, centre(control->Panel()->StopButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying() && !control->Following(); }, 20));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return pointers() == 2; }, 20)) << everything();
    EXPECT_EQ(sent(0xFC), 0);
    CxMessage home(PlaybackControl::kSetPlayhead);
    home.AddInt32("tick", 0);
    window->PostMessage(&home);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->Playhead() == 0; }, 20));

    // "Send MIDI Start/Stop/Continue" ticked on the MIDI page, as a musician does.
    ASSERT_TRUE(window->LockViews());
    UIView* sendStart = program.ShowSettingsPage("MIDI") ? window->FindView("send_midistart") : nullptr;
    window->UnlockViews();
    ASSERT_NE(sendStart, nullptr);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->LockViews());
    const CxRect box = sendStart->Frame();
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(window, CxPoint(box.left + 6, box.top + box.Height() / 2)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->prefs.send_midistart == 1; }, 20));
    // Back to the Composition tab, which the transport bar tops.
    ASSERT_TRUE(window->LockViews());
    const bool composition = ProgramHarness::SelectTabNamed(editor->MainTabs(), "Composition");
    window->UnlockViews();
    ASSERT_TRUE(composition);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    devices->ClearSent();

    ASSERT_TRUE(UIDriver::Click(window, centre(control->Panel()->PlayButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->Playhead() > 128; }, 20));
    // From tick 0: Start, then controllers 121, 10 and 7 on each of the sixteen channels.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return sent(0xFA) == 1; }, 20)) << everything();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return sent(0xB0 | 121 << 8) == 1; }, 20));
    // Each PLAY gives the MIDI track's synth its program again (channel 3), in case it was changed there.
    const auto programChanges = [&] {
        const std::vector<uint32_t> all = SentTo(*devices, "Synth A: Port 0");
        return std::count_if(all.begin(), all.end(), [](uint32_t m) { return (m & 0xFF) == 0xC2; });
    };
    EXPECT_EQ(programChanges(), 1) << everything();
    for (uint32_t channel = 0; channel < 16; ++channel) {
        EXPECT_EQ(sent((0xB0 | channel) | 121 << 8), 1) << channel;
        EXPECT_EQ(sent((0xB0 | channel) | 10 << 8 | 64 << 16), 1) << channel;
        EXPECT_EQ(sent((0xB0 | channel) | 7 << 8 | 100 << 16), 1) << channel;
    }
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return control->Meter()->Level(0) > 0.01f; }, 20))
        << "the SoundFont tracks reach the meter";

    ASSERT_TRUE(UIDriver::Click(window, centre(control->Panel()->StopButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying() && !control->Following(); }, 20));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return sent(0xFC) == 1; }, 20));

    // From the second bar: the song position (tick 1024 is sixteenth 16) and Continue, no resets.
    CxMessage move(PlaybackControl::kSetPlayhead);
    move.AddInt32("tick", 1024);
    window->PostMessage(&move);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->Playhead() == 1024; }, 20));
    devices->ClearSent();
    ASSERT_TRUE(UIDriver::Click(window, centre(control->Panel()->PlayButton())));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return sent(0xF2 | 16 << 8) == 1 && sent(0xFB) == 1; }, 20))
        << everything();
    EXPECT_EQ(sent(0xB0 | 121 << 8), 0);
    EXPECT_EQ(programChanges(), 1);
    ASSERT_TRUE(UIDriver::Click(window, centre(control->Panel()->StopButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying() && !control->Following(); }, 20));
    move.ReplaceInt32("tick", 0);
    window->PostMessage(&move);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->Playhead() == 0; }, 20));

    ASSERT_TRUE(UIDriver::Click(window, centre(control->Panel()->LoopButton())));
    ASSERT_FALSE(control->Panel()->Loop());

    // A one-beat region played in a loop comes round again and again.
    // As the ruler's drag hands it on.
    auto* songEditor = static_cast<SongEditorContext*>(Context::Find("songeditor"));
    ASSERT_NE(songEditor, nullptr);
    ASSERT_TRUE(window->LockViews());
    songEditor->regionStart = 0;
    songEditor->regionEnd = 256;
    songEditor->regionEnabled = true;
    songEditor->regionChanged();
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(UIDriver::Click(window, centre(control->Panel()->LoopButton())));
    ASSERT_TRUE(UIDriver::Click(window, centre(control->Panel()->RegionButton())));
    ASSERT_TRUE(control->Panel()->Loop());
    ASSERT_TRUE(control->Panel()->RegionPlay());
    ASSERT_TRUE(UIDriver::Click(window, centre(control->Panel()->PlayButton())));
    // The playhead left at the second bar shows until the first block of the region has played.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->Playhead() < 256; }, 20));
    int32 highest = 0, wraps = 0, previous = 0;
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            const int32 tick = control->Playhead();
            highest = std::max(highest, tick);
            wraps += tick < previous ? 1 : 0;
            previous = tick;
            return wraps >= 2;
        },
        30));
    EXPECT_LE(highest, 256 + 64) << "the playhead stays in the region";
    ASSERT_TRUE(UIDriver::Click(window, centre(control->Panel()->StopButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying() && !control->Following(); }, 20));
    ASSERT_TRUE(UIDriver::Click(window, centre(control->Panel()->RegionButton())));
    ASSERT_TRUE(UIDriver::Click(window, centre(control->Panel()->LoopButton())));

    const std::string mix = program.Documents() + "/mix.wav";
    ASSERT_TRUE(ExportThroughWindow(window, FourCC("WaEx"), mix));
    EXPECT_GT(WavePeakSample(mix), 1000);
    EXPECT_GT(WaveRms(mix), 100.0) << "the notes sound through the mix, not a click";
    // Two bars at 120 beats a minute and the second of tail, 16-bit stereo at the engine's rate.
    EXPECT_GE(std::filesystem::file_size(mix), 44u + 4u * 44100u * 5u);

    ASSERT_TRUE(ExportThroughWindow(window, FourCC("WaEX"), mix));
    for (const char* name : {"mix_Bass.wav", "mix_Piano.wav"}) {
        const std::string file = program.Documents() + "/" + name;
        EXPECT_GT(WavePeakSample(file), 1000) << name;
    }
    {
        Song* song = LockCurrentSong(editor);
        ASSERT_NE(song, nullptr);
        bool anyMuted = false;
        for (int32 i = 0; i < song->CountTracks(); ++i)
            anyMuted = anyMuted || (song->TrackAt(i)->GetId() != -100 && song->TrackAt(i)->GetMuteFlag());
        UnlockSong(song);
        EXPECT_FALSE(anyMuted) << "the mutes are as they were";
    }

    RTAudioEngine* engine = RTAudioEngine::Get();
    ASSERT_NE(engine, nullptr);
    window->PostWhat(kTestToneCode);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return engine->FindPlayer(TestToneKey(editor)) != nullptr; }, 20));
    window->PostWhat(kTestToneCode);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return engine->FindPlayer(TestToneKey(editor)) == nullptr; }, 20));
    ASSERT_TRUE(program.Quit());
}

// Bad input: SoundFont tracks with the audio output disabled say so at PLAY and still play; an export
// that cannot write its file says so and leaves nothing behind.
TEST(ProgramDevicesTest, DisabledAudioAndAnUnwritableExportAreReported) {
    ProgramHarness program([](CxSettings& store) { store.SetString("hostapi", "Audio Disabled"); });
    const std::string path = program.Documents() + "/Bass.qvCOMP";
    ASSERT_TRUE(WriteComposition(path, {{"Bass", "default-GM.sf2\\Saw", Instrument::kSoundFont, 1, 1}}));
    UIWindow* window = StartWith(program, path);
    ASSERT_NE(window, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    auto panelText = [&] { return MessagePanelText(window, editor); };
    PlaybackControl* control = PlaybackControl::Get();
    ASSERT_NE(control, nullptr);
    window->PostWhat(TransportPanel::kPlay);
    EXPECT_TRUE(UIDriver::WaitUntil(
        [&] { return panelText() == "Audio must be set up before SF2/VSTi playback!"; }, 20));
    window->PostWhat(TransportPanel::kStop);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying(); }, 20));

    const std::string unwritable = program.Documents() + "/missing/folder/mix.wav";
    CxMessage exportMix(FourCC("WaEx"));
    exportMix.AddString("path", unwritable.c_str());
    window->PostMessage(&exportMix);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return panelText() == "Could not create sound file!"; }, 60));
    ASSERT_TRUE(AudioExport::WaitEnded(60));
    EXPECT_FALSE(std::filesystem::exists(unwritable));
    EXPECT_FALSE(std::filesystem::exists(unwritable + ".part"));
    ASSERT_TRUE(program.Quit());
}

// An output that fails to open at the start (an injected device, refused with the system's reason): one
// "Audio Error" box names the device and the reason, the program plays through a silent output that
// keeps time, Play says that nothing is heard, and the Audio page names the output in use. The stored
// choice stays for the next start.
TEST(ProgramDevicesTest, AnOutputThatFailsAtTheStartIsReportedOnceAndPlaybackRunsSilently) {
    ModalScriptScope modals;
    modals.Button(0);
    FailingOutputPlan failing;
    failing.reason = "No such file or directory";
    RTAudioEngine::SetOutputFactoryForNewEngines(&MakeFailingOutput, &failing);
    ProgramHarness program([](CxSettings& store) {
        store.SetString("hostapi", "ALSA");
        store.SetString("audiodevice", "USB Audio: Out [CODEC,0]");
    });
    const std::string path = program.Documents() + "/Bass.qvCOMP";
    ASSERT_TRUE(WriteComposition(path, {{"Bass", "default-GM.sf2\\Saw", Instrument::kSoundFont, 1, 1}}));
    UIWindow* window = StartWith(program, path);
    RTAudioEngine::SetOutputFactoryForNewEngines(nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_TRUE(UIDriver::WaitUntil([] { return !ModalScript::Records().empty(); }, 20));
    const std::vector<ModalRecord> shown = ModalScript::Records();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Audio Error");
    EXPECT_NE(shown[0].texts[0].find("USB Audio: Out [CODEC,0]"), std::string::npos) << shown[0].texts[0];
    EXPECT_NE(shown[0].texts[0].find("No such file or directory"), std::string::npos) << shown[0].texts[0];
    EXPECT_GE(failing.opens.load(), 2) << "the stored device, then the API's first one";
    RTAudioEngine* engine = RTAudioEngine::Get();
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(engine->IsSilentFallback());
    EXPECT_EQ(engine->OutputKind(), RTAudioEngine::kOutputNull);
    EXPECT_STREQ(editor->prefs.hostapi.Text(), "ALSA");
    EXPECT_STREQ(editor->prefs.audiodevice.Text(), "USB Audio: Out [CODEC,0]");

    auto panelText = [&] { return MessagePanelText(window, editor); };
    PlaybackControl* control = PlaybackControl::Get();
    ASSERT_NE(control, nullptr);
    window->PostWhat(TransportPanel::kPlay);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return panelText() == PlaybackControl::kNoOutputText; }, 20));
    // The transport runs on the silent output: the playhead moves.
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return control->Playhead() > 128; }, 20));
    window->PostWhat(TransportPanel::kStop);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying(); }, 20));

    ASSERT_TRUE(program.OpenSettingsPage("Audio"));
    ASSERT_TRUE(window->LockViews());
    auto* inUse = dynamic_cast<UITextView*>(window->FindView(kOutputInUseName));
    const std::string inUseText = inUse != nullptr && inUse->Text() != nullptr ? inUse->Text() : "";
    window->UnlockViews();
    EXPECT_EQ(inUseText.rfind("None (silent): the chosen output failed: ", 0), 0u) << inUseText;
    EXPECT_NE(inUseText.find("No such file or directory"), std::string::npos) << inUseText;
    ASSERT_TRUE(program.Quit());
}

// An output that refuses one device by name and opens every other, recording what it was asked for.
struct ChoosyOutputPlan {
    std::string refused;
    std::mutex mutex;
    std::vector<std::string> devices;
    std::vector<int32> rates;
};

class ChoosyOutput : public AudioOutput {
public:
    explicit ChoosyOutput(ChoosyOutputPlan& plan) : mPlan(plan) {}
    std::int32_t Open(const char* device, std::int32_t rate, std::int32_t) override {
        const std::string name = device != nullptr ? device : "";
        {
            std::lock_guard guard(mPlan.mutex);
            mPlan.devices.push_back(name);
            mPlan.rates.push_back(rate);
        }
        if (name == mPlan.refused) {
            SetFailureReason("Device or resource busy");
            return kFailed;
        }
        return 0;
    }
    std::int32_t Start() override { return 0; }
    void Stop() override {}
    void Close() override {}
    std::int32_t SampleRate() const override { return 48000; }
    std::uint32_t PeriodFrames() const override { return 480; }

private:
    ChoosyOutputPlan& mPlan;
};

std::unique_ptr<AudioOutput> MakeChoosyOutput(void* context, int32 kind) {
    if (kind == RTAudioEngine::kOutputNull)
        return nullptr;
    return std::make_unique<ChoosyOutput>(*static_cast<ChoosyOutputPlan*>(context));
}

std::string SplashLine(UIWindow* window, int32 line) {
    VARNEditor* editor = VARNEditor::Instance();
    if (editor == nullptr || !window->LockViews())
        return {};
    UITextView* view = editor->SplashLayer() != nullptr ? editor->SplashStatus(line) : nullptr;
    std::string text = view != nullptr && view->Text() != nullptr ? view->Text() : "";
    window->UnlockViews();
    return text;
}

// A stored output that is gone: the splash names it while the start pauses, then names the API's first
// device, which plays instead.
TEST(ProgramDevicesTest, AStoredOutputThatFailsIsNamedOnTheSplashAndTheDefaultOneFollows) {
    ChoosyOutputPlan plan;
    plan.refused = "USB Audio: Out [CODEC,0]";
    RTAudioEngine::SetOutputFactoryForNewEngines(&MakeChoosyOutput, &plan);
    // No box: the output plays.
    ModalScriptScope modals;
    ProgramHarness program([](CxSettings& store) {
        store.SetString("hostapi", "ALSA");
        store.SetString("audiodevice", "USB Audio: Out [CODEC,0]");
    });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(UIDriver::WaitUntil(
        [&] {
            return SplashLine(window, 0) == "Error When Setting Audio Device:" &&
                   SplashLine(window, 1) == "USB Audio: Out [CODEC,0]";
        },
        20));
    EXPECT_TRUE(
        UIDriver::WaitUntil([&] { return SplashLine(window, 0) == "Default Audio Device Set:"; }, 20));
    ASSERT_TRUE(program.WaitStarted());
    RTAudioEngine::SetOutputFactoryForNewEngines(nullptr, nullptr);
    RTAudioEngine* engine = RTAudioEngine::Get();
    ASSERT_NE(engine, nullptr);
    EXPECT_FALSE(engine->IsSilentFallback());
    EXPECT_EQ(engine->OutputKind(), RTAudioEngine::kOutputAlsa);
    std::ifstream log(program.SettingsFolder() + "/startup.log");
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("Could not set audio output device"), std::string::npos) << logged;
    ASSERT_TRUE(program.Quit());
}

// One second of a 16-bit mono WAVE file at the rate.
void WriteSecondOfWave(const std::string& path, uint32_t rate) {
    std::ofstream out(path, std::ios::binary);
    auto word = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.put(char((value >> (8 * i)) & 0xFF));
    };
    const uint32_t data = rate * 2;
    out.write("RIFF", 4);
    word(36 + data, 4);
    out.write("WAVEfmt ", 8);
    word(16, 4);
    word(1, 2);
    word(1, 2);
    word(rate, 4);
    word(rate * 2, 4);
    word(2, 2);
    word(16, 2);
    out.write("data", 4);
    word(data, 4);
    for (uint32_t i = 0; i < rate; ++i)
        word(uint32_t(int16_t(8000 * ((i / 50) % 2 == 0 ? 1 : -1))) & 0xFFFF, 2);
}

// Clips are held at the output's rate: an output opened at another rate, at the start or from the Audio
// page's rate popup, has the audio tracks' clips read again at it, so they keep their pitch and length.
TEST(ProgramDevicesTest, AudioClipsFollowTheOutputsSampleRate) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("samplerate", 44100); });
    const std::string wave = program.Documents() + "/second.wav";
    WriteSecondOfWave(wave, 22050);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    RTAudioEngine* engine = RTAudioEngine::Get();
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(engine->SampleRate(), 44100);
    EXPECT_EQ(Song::EngineSampleRate(), 44100);
    VARNEditor* editor = VARNEditor::Instance();
    Phrase* clip = nullptr;
    {
        Song* song = LockCurrentSong(editor);
        ASSERT_NE(song, nullptr);
        Track* audio = song->CreateAudioTrack();
        clip = new Phrase(nullptr);
        ASSERT_EQ(clip->definition.SetAudioFile(wave.c_str(), 120.0f), 0);
        clip->SetLength(512);
        clip->track = audio;
        audio->phrases.AddItem(clip);
        UnlockSong(song);
    }
    auto frames = [&] {
        Song* song = LockCurrentSong(editor);
        const int32 held = clip->definition.frames;
        UnlockSong(song);
        return held;
    };
    EXPECT_NEAR(frames(), 44100, 8);
    const int32 ticks = clip->definition.length;
    // The rate popup's choice, as its item sends it.
    CxMessage choice(kSampleRateCode);
    choice.AddInt32("rate", 96000);
    window->PostMessage(&choice);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return engine->SampleRate() == 96000; }, 20));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(Song::EngineSampleRate(), 96000);
    EXPECT_NEAR(frames(), 96000, 8);
    {
        Song* song = LockCurrentSong(editor);
        EXPECT_NEAR(clip->definition.length, ticks, 1) << "a second at the clip's tempo still";
        UnlockSong(song);
    }
    ASSERT_TRUE(program.Quit());
    Song::SetEngineSampleRate(48000);
}

// The stored "Internal ASIO" is the system's low-latency output at the device's own rate.
TEST(ProgramDevicesTest, AStoredInternalAsioOpensTheLowLatencyOutputAtTheDevicesRate) {
    ChoosyOutputPlan plan;
    RTAudioEngine::SetOutputFactoryForNewEngines(&MakeChoosyOutput, &plan);
    // No box: the output plays.
    ModalScriptScope modals;
    ProgramHarness program([](CxSettings& store) {
        store.SetString("hostapi", "Internal ASIO");
        store.SetString("audiodevice", "Some Card");
        store.SetInt32("samplerate", 44100);
        store.SetInt32("millisecs", 20);
    });
    ASSERT_NE(program.Start(), nullptr);
    ASSERT_TRUE(program.WaitStarted());
    RTAudioEngine::SetOutputFactoryForNewEngines(nullptr, nullptr);
    {
        std::lock_guard guard(plan.mutex);
        ASSERT_FALSE(plan.rates.empty());
        EXPECT_EQ(plan.rates.front(), 0);
    }
    RTAudioEngine* engine = RTAudioEngine::Get();
    ASSERT_NE(engine, nullptr);
    EXPECT_FALSE(engine->IsSilentFallback());
    ASSERT_TRUE(program.Quit());
}

// The export's player is cued only once the engine is offline: a live block rendered in between would play
// the song's start into the ring buffer the offline render empties, and the file would lack it. The start
// is the file's: the progress reaches 100 %.
TEST(ProgramDevicesTest, AnExportCuesItsPlayerWithTheEngineOfflineAndWritesTheWholeSong) {
    ProgramHarness program;
    const std::string path = program.Documents() + "/Short.qvCOMP";
    ASSERT_TRUE(WriteComposition(path, {{"Bass", "default-GM.sf2\\Saw", Instrument::kSoundFont, 1, 1}}));
    UIWindow* window = StartWith(program, path);
    ASSERT_NE(window, nullptr);
    struct Seen {
        std::mutex mutex;
        int32 cues = 0;
        bool offline = true;
        int64 played = 0;
        std::vector<int32> percentages;
    } seen;
    AudioExport::SetCuedHook(
        [](SongPlayer* player, void* cookie) {
            auto* at = static_cast<Seen*>(cookie);
            std::lock_guard lock(at->mutex);
            ++at->cues;
            at->offline = at->offline && RTAudioEngine::Get()->IsOffline();
            at->played = std::max(at->played, player != nullptr ? player->position.load() : 0);
        },
        &seen);
    AudioExport::SetProgressHook(
        [](int32 percent, void* cookie) {
            auto* at = static_cast<Seen*>(cookie);
            std::lock_guard lock(at->mutex);
            at->percentages.push_back(percent);
        },
        &seen);
    const std::string mix = program.Documents() + "/short.wav";
    const int32 exports = AudioExport::CompletedExports();
    CxMessage exportMix(FourCC("WaEx"));
    exportMix.AddString("path", mix.c_str());
    window->PostMessage(&exportMix);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return AudioExport::CompletedExports() == exports + 1; }, 60));
    ASSERT_TRUE(AudioExport::WaitEnded(60));
    AudioExport::SetCuedHook(nullptr, nullptr);
    AudioExport::SetProgressHook(nullptr, nullptr);
    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(seen.cues, 1);
    EXPECT_TRUE(seen.offline);
    EXPECT_EQ(seen.played, 0);
    ASSERT_FALSE(seen.percentages.empty());
    EXPECT_EQ(seen.percentages.back(), 100);
    EXPECT_TRUE(std::filesystem::exists(mix));
    ASSERT_TRUE(program.Quit());
}

// A running export shows its panel with the progress and "Cancel" over the window; the transport waits
// meanwhile, and the panel's Cancel ends the export and leaves no file.
TEST(ProgramDevicesTest, AnExportHoldsTheTransportUnderItsPanelAndItsCancelLeavesNoFile) {
    ProgramHarness program;
    const std::string path = program.Documents() + "/Long.qvCOMP";
    // Long enough that the render is still running when the test has looked and pressed.
    ASSERT_TRUE(WriteComposition(path, {{"Bass", "default-GM.sf2\\Saw", Instrument::kSoundFont, 1, 1}}, 400));
    UIWindow* window = StartWith(program, path);
    ASSERT_NE(window, nullptr);
    PlaybackControl* control = PlaybackControl::Get();
    ASSERT_NE(control, nullptr);
    const std::string mix = program.Documents() + "/long.wav";
    CxMessage exportMix(FourCC("WaEx"));
    exportMix.AddString("path", mix.c_str());
    window->PostMessage(&exportMix);

    // The progress climbs past its start on the panel.
    auto progress = [&] {
        std::string text;
        if (window->LockViews()) {
            if (auto* view = dynamic_cast<UITextView*>(window->FindViewInLayers("exportprogress")))
                text = view->Text() != nullptr ? view->Text() : "";
            window->UnlockViews();
        }
        return text;
    };
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !progress().empty() && progress() != "0 %"; }, 60));
    EXPECT_TRUE(AudioExport::Running());
    // PLAY waits for the export (whose render holds the player): the button stays off, nothing follows.
    window->PostWhat(TransportPanel::kPlay);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(control->Panel()->PlayButton()->Value(), 0);
    EXPECT_FALSE(control->Following());
    EXPECT_TRUE(AudioExport::Running());

    CxRect cancelFrame;
    ASSERT_TRUE(window->LockViews());
    UIView* cancel = window->FindViewInLayers("exportcancel");
    if (cancel != nullptr)
        cancelFrame = cancel->Frame();
    window->UnlockViews();
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, CxPoint(cancelFrame.left + cancelFrame.Width() / 2,
                                                cancelFrame.top + cancelFrame.Height() / 2)));
    ASSERT_TRUE(AudioExport::WaitEnded(60));
    EXPECT_FALSE(std::filesystem::exists(mix));
    EXPECT_FALSE(std::filesystem::exists(mix + ".part"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return progress().empty(); }, 20)) << "the panel has gone";
    // The transport answers again.
    window->PostWhat(TransportPanel::kPlay);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return control->IsPlaying() && control->Following(); }, 20));
    window->PostWhat(TransportPanel::kStop);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying(); }, 20));
    ASSERT_TRUE(program.Quit());
}

// Each audible track gets its file: a muted track, and tracks silenced by another's solo, get none; the
// mutes and solos are as they were afterwards.
TEST(ProgramDevicesTest, MutedTracksAndTracksSilencedByASoloGetNoFileOfTheirOwn) {
    ProgramHarness program;
    const std::string path = program.Documents() + "/Trio.qvCOMP";
    ASSERT_TRUE(
        WriteComposition(path, {{"Bass", "default-GM.sf2\\Saw", Instrument::kSoundFont, 1, 1},
                                {"Piano", "default-GM.sf2\\Acoustic Piano", Instrument::kSoundFont, 0, 2},
                                {"Pad", "default-GM.sf2\\Saw", Instrument::kSoundFont, 1, 3}}));
    UIWindow* window = StartWith(program, path);
    ASSERT_NE(window, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    auto withTrack = [&](const char* name, const std::function<void(Track*)>& change) {
        Song* song = LockCurrentSong(editor);
        if (song == nullptr)
            return false;
        bool found = false;
        for (int32 i = 0; i < song->CountTracks(); ++i)
            if (Track* track = song->TrackAt(i); track->GetName() == name) {
                change(track);
                found = true;
            }
        UnlockSong(song);
        return found;
    };
    const std::string mix = program.Documents() + "/mix.wav";
    auto exported = [&] {
        std::vector<std::string> names;
        std::istringstream files(AudioExport::LastFiles());
        for (std::string file; std::getline(files, file);)
            names.push_back(std::filesystem::path(file).filename().string());
        return names;
    };
    // One track muted, or one soloed (which silences the others).
    struct Case {
        const char* track;
        bool solo;
        std::vector<std::string> files;
    };
    const Case cases[] = {{"Pad", false, {"mix_Bass.wav", "mix_Piano.wav"}},
                          {"Piano", true, {"mix_Piano.wav"}}};
    for (const Case& c : cases) {
        auto set = [&](bool on) {
            return withTrack(c.track, [&](Track* track) {
                if (c.solo)
                    track->SetSolo(on, nullptr);
                else
                    track->SetMuted(on);
            });
        };
        ASSERT_TRUE(set(true));
        ASSERT_TRUE(ExportThroughWindow(window, FourCC("WaEX"), mix));
        EXPECT_EQ(exported(), c.files);
        bool kept = false;
        ASSERT_TRUE(withTrack(c.track,
                              [&](Track* track) { kept = c.solo ? track->IsSolo() : track->GetMuteFlag(); }));
        EXPECT_TRUE(kept) << "the mute or solo is as it was";
        ASSERT_TRUE(set(false));
        for (const std::string& file : c.files)
            std::filesystem::remove(program.Documents() + "/" + file);
    }
    ASSERT_TRUE(program.Quit());
}
