// The program's MIDI devices and its loaders of the user's own rhythms, as it starts and quits.
#include "App/Shell/CustomLibraryLoader.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Platform/MidiPortsMemory.h"
#include "support/ProgramHarness.h"
#include "support/SharedMidiPorts.h"

#include <gtest/gtest.h>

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

} // namespace
