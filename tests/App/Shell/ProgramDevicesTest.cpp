// The program's MIDI devices, its SoundFont synthesiser and its loaders of the user's own rhythms, as
// it starts and quits.
#include "App/Shell/AudioExport.h"
#include "App/Shell/CustomLibraryLoader.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Audio/SF2Synth.h"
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
#include "Platform/MidiPortsMemory.h"
#include "support/ProgramHarness.h"
#include "support/SharedMidiPorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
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

// The largest sample of a 16-bit WAVE file's data.
int32 PeakSample(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return 0;
    std::fseek(file, 44, SEEK_SET);
    int32 peak = 0;
    int16 samples[4096];
    for (size_t read; (read = std::fread(samples, sizeof(int16), 4096, file)) > 0;)
        for (size_t i = 0; i < read; ++i)
            peak = std::max(peak, std::abs(int32(samples[i])));
    std::fclose(file);
    return peak;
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
    {
        Song song;
        auto* part = new SongFragment();
        part->SetName("Part 1");
        auto* line = new SongFragment();
        for (int32 bar = 0; bar < 2; ++bar) {
            auto* section = new SongFragment();
            section->length = 1024;
            line->AddChild(section);
        }
        part->AddChild(line);
        song.GetRoot()->AddChild(part);
        song.InvalidateAll();
        song.UpdateStructure();
        Instrument square;
        square.kind = Instrument::kSoundFont;
        square.name.SetTo("Square");
        square.program = 2;
        Track* track = song.CreateTrack(&square, 0);
        ASSERT_NE(track, nullptr);
        track->instrumentPath.SetTo("Kit.sf2\\Square");
        for (int32 bar = 0; bar < 2; ++bar) {
            auto* phrase = new Phrase(nullptr);
            phrase->SetLength(1024);
            for (int32 i = 0; i < 4; ++i) {
                PhraseNote note(i * 256, 200, 60, 110);
                note.noteflags = PhraseNote::kFixedPitch;
                phrase->definition.AddNote(note);
            }
            const bool added = track->AddPhrase(phrase, bar * 1024);
            if (!added)
                delete phrase;
            ASSERT_TRUE(added);
        }
        song.SetFilePath(path.c_str());
        ASSERT_EQ(song.Save(nullptr), 0);
    }
    // Writing the track made a synthesiser without SoundFonts; the program starts without one.
    delete SF2Synth::Existing();

    UIWindow* window = program.Start({path});
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted([] {
        Song* song = GetSong(VARNEditor::Instance());
        return song != nullptr && song->GetFilePath() != nullptr;
    }));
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
    const int32 before = AudioExport::CompletedExports();
    CxMessage exportMix(FourCC("WaEx"));
    exportMix.AddString("path", mix.c_str());
    window->PostMessage(&exportMix);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return AudioExport::CompletedExports() == before + 1; }, 60));
    ASSERT_TRUE(AudioExport::WaitEnded(60));
    EXPECT_GT(PeakSample(mix), 1000);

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
