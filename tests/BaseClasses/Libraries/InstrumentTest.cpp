/*
 * Checks what happens when an instrument slot takes over another instrument: which plug-in
 * instances and SoundFonts it acquires, programs and releases, and in what order. RecordingSources
 * stands in for the real sound sources and logs requests as text lines, which TakeCalls returns
 * and clears, so a comparison covers just the calls since the last one. Channels are one-based in
 * the instruments and zero-based in the log. The third argument of Load is zero or above for the
 * tracks here and negative for the previews, and this decides whether programs are sent and which
 * channel is used.
 */
#include "BaseClasses/Libraries/Instrument.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "support/TempFolder.h"
#include "tests/BaseClasses/Libraries/RecordingSources.h"

namespace {

using Calls = std::vector<std::string>;

// Instruments made in a test body are destroyed before this fixture, so anything they give back on
// the way out still finds the sources and the library alive.
class InstrumentTest : public ::testing::Test {
protected:
    InstrumentTest() {
        // The test's name is part of the path, so two tests of this fixture never share a folder.
        folder = ProcessTempBase() / (std::string("vt-instrument-") +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was aborted may have left files behind; the library has to start from an
        // empty folder.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        library = new InstrumentDB(folder.c_str());
        gInstrumentDB = library;
    }
    ~InstrumentTest() override {
        // The global is cleared before the delete so that it never points at a destroyed library.
        gInstrumentDB = nullptr;
        delete library;
        std::filesystem::remove_all(folder);
    }

    // Leaves the bank fields and send_bank_select at their defaults, so a load of such an
    // instrument posts a bare program.
    static void MakePlugin(Instrument& instrument, const char* file, int32 program) {
        instrument.kind = Instrument::kVSTi;
        instrument.file.SetTo(file);
        instrument.name.SetTo(file);
        instrument.program = program;
    }

    // Sets no name, and the bank goes into bank_msb alone.
    static void MakeSoundFont(Instrument& instrument, int32 folder, const char* file, int32 program,
                              int32 bank) {
        instrument.kind = Instrument::kSoundFont;
        instrument.source_index = folder;
        instrument.file.SetTo(file);
        instrument.program = program;
        instrument.bank_msb = bank;
    }

    RecordingSources sources;
    std::filesystem::path folder;
    InstrumentDB* library = nullptr;
};

// Loading the same plug-in file again only changes the program on i1. A different file acquires i2
// before i1 is released, so a failure in between can't leave the track without an instance.
TEST_F(InstrumentTest, SamePluginKeepsItsInstanceAndAnotherIsTakenBeforeTheOldGoes) {
    uint8 channel = 3;
    Instrument track;
    // The track only points at this byte and doesn't own it, so the byte is declared first and
    // outlives the track.
    track.channel_ref = &channel;
    Instrument first;
    MakePlugin(first, "Synth.so", 5);
    Instrument again;
    MakePlugin(again, "Synth.so", 7);
    again.send_bank_select = 1;
    again.bank_msb = 2;
    again.bank_lsb = -1;
    Instrument other;
    MakePlugin(other, "Other.so", 1);

    CxString errors;
    track.Load(&first, nullptr, 4, &errors);
    EXPECT_EQ(sources.TakeCalls(), (Calls{"acquire Synth.so 4", "post program i1 5"}));
    track.Load(&again, nullptr, 4, &errors);
    // With send_bank_select set, the program and both bank bytes go out together: program 7, bank
    // 2 and -1, on channel 3, logged as ch2.
    EXPECT_EQ(sources.TakeCalls(), (Calls{"bank and program i1 7 2 -1 ch2"}));
    track.Load(&other, nullptr, 4, &errors);
    EXPECT_EQ(sources.TakeCalls(), (Calls{"acquire Other.so 4", "release i1", "post program i2 1"}));
    EXPECT_EQ(track.GetVSTi(), sources.Fake(2));

    // A failed load keeps the running instance and says which plug-in failed.
    sources.failLoads = true;
    track.Load(&first, nullptr, 4, &errors);
    EXPECT_EQ(sources.TakeCalls(), (Calls{"acquire Synth.so 4"}));
    EXPECT_EQ(track.GetVSTi(), sources.Fake(2));
    // The fields are copied only after the instance was obtained, so the track still names the
    // plug-in that is really running.
    EXPECT_STREQ(track.file.Text(), "Other.so");
    EXPECT_STREQ(errors.Text(), "Cannot load Synth.so");
    sources.failLoads = false;

    // Another kind gives the instance back before the copy.
    Instrument midi;
    track.Load(&midi, nullptr, 4, &errors);
    EXPECT_EQ(sources.TakeCalls(), (Calls{"release i2"}));
    EXPECT_EQ(track.GetVSTi(), nullptr);
}

TEST_F(InstrumentTest, SavedStateAlwaysLoadsAnewReadsTheWholeFileAndGivesThePreviewItsOwnChannel) {
    // Larger than any cap a state was ever cut at.
    std::vector<char> state(5 * 1024 * 1024, 'x');
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before the load reads it.
    std::ofstream(folder / "Synth-Pad (VSTi).qvVSTI", std::ios::binary)
        .write(state.data(), std::streamsize(state.size()));
    Instrument saved;
    MakePlugin(saved, "Synth.so", 0);
    saved.chunk.SetTo("Synth-Pad (VSTi).qvVSTI");
    saved.chunk_channel = 9;

    Instrument preview;
    Instrument plain;
    MakePlugin(plain, "Synth.so", 3);
    // Gives the preview a running instance of the same plug-in. The saved state must still replace
    // it with a new one instead of reusing i1.
    preview.Load(&plain, nullptr, -2, nullptr);
    sources.TakeCalls();
    preview.Load(&saved, nullptr, -2, nullptr);
    // The new instance plays already: it takes the state while suspended.
    EXPECT_EQ(sources.TakeCalls(), (Calls{"release i1", "instantiate Synth.so -2 #41", "suspend i2",
                                          "set state i2 " + std::to_string(state.size()), "resume i2"}));
    // The preview has no channel_ref of its own and would play on the shared default channel.
    // Writing 9 there would move the other users of that channel as well.
    EXPECT_EQ(preview.Channel(), 9);
    EXPECT_FALSE(preview.UsesSharedChannel());
    EXPECT_EQ(*Instrument::DefaultChannel(), 1) << "the shared default channel must not move";

    // A track's own channel byte takes the saved channel.
    uint8 trackChannel = 2;
    Instrument track;
    track.channel_ref = &trackChannel;
    track.Load(&saved, nullptr, 0, nullptr);
    EXPECT_EQ(trackChannel, 9);

    // Without its file the new instance keeps its defaults: no state, no program.
    saved.chunk.SetTo("Synth-Missing.qvVSTI");
    // Drops the calls of the track's load above, which made i3. The missing file then shows as an
    // instantiate with no suspend, set state or resume after it.
    sources.TakeCalls();
    track.Load(&saved, nullptr, 0, nullptr);
    EXPECT_EQ(sources.TakeCalls(), (Calls{"release i3", "instantiate Synth.so 0 #43"}));
}

// The source of the copy has a running instance, so its current state is read from i1 and put into
// i2. No program is posted, unlike a load from an instrument that has no instance.
TEST_F(InstrumentTest, CopyOfALiveTrackTakesItsStateWhileSuspended) {
    Instrument source;
    MakePlugin(source, "Synth.so", 3);
    Instrument live;
    live.Load(&source, nullptr, 0, nullptr);
    sources.liveState = {1, 2, 3};
    sources.TakeCalls();
    Instrument copy;
    copy.Load(&live, nullptr, 1, nullptr);
    EXPECT_EQ(sources.TakeCalls(),
              (Calls{"acquire Synth.so 1", "get state i1", "suspend i2", "set state i2 3", "resume i2"}));
}

TEST_F(InstrumentTest, SoundFontsAreSharedAndPreviewsPlayOnTheirChannels) {
    Instrument piano;
    MakeSoundFont(piano, 0, "GM.sf2", 0, 0);
    Instrument organ;
    MakeSoundFont(organ, 0, "GM.sf2", 19, 0);

    Instrument preview;
    preview.Load(&piano, nullptr, -3, nullptr);
    EXPECT_EQ(sources.TakeCalls(), (Calls{"acquire sf 0 GM.sf2", "select 100 0 0 ch28"}));
    // The preview was given channel 29 for its argument of -3, which the log shows as ch28.
    EXPECT_EQ(preview.Channel(), 29);
    // The same SoundFont: the new reference comes before the old one goes.
    preview.Load(&organ, nullptr, -3, nullptr);
    EXPECT_EQ(sources.TakeCalls(), (Calls{"acquire sf 0 GM.sf2", "release sf 100", "select 100 19 0 ch28"}));

    // A track keeps its own channel; an unset channel selects nothing.
    uint8 unset = Instrument::kChannelUnset;
    Instrument track;
    track.channel_ref = &unset;
    track.Load(&piano, nullptr, 2, nullptr);
    EXPECT_EQ(sources.TakeCalls(), (Calls{"acquire sf 0 GM.sf2"}));
    // The SoundFont is held even though no program could be selected for it.
    EXPECT_EQ(track.sfont_id, 100);
    track.Release();
    EXPECT_EQ(sources.TakeCalls(), (Calls{"release sf 100"}));
    EXPECT_EQ(track.sfont_id, -1);

    // Taking the default instrument gives a held SoundFont back first.
    preview.AssignAll(track);
    EXPECT_EQ(sources.TakeCalls(), (Calls{"release sf 100"}));
    EXPECT_EQ(preview.sfont_id, -1);
    // Unlike Load, AssignAll takes the channel pointer too, so both instruments now refer to the
    // same byte.
    EXPECT_EQ(preview.channel_ref, &unset);
}

TEST_F(InstrumentTest, MidiProgramsReachAPreviewOnlyAndNullAndAudioSourcesOnlyCopy) {
    Instrument midi;
    midi.program = 24;
    midi.bank_msb = -1;
    midi.bank_lsb = 3;
    uint8 channel = 5;
    Instrument track;
    track.channel_ref = &channel;
    track.Load(&midi, nullptr, 0, nullptr);
    EXPECT_TRUE(sources.TakeCalls().empty());
    Instrument preview;
    preview.Load(&midi, nullptr, -1, nullptr);
    // The same instrument that sent nothing for the track is sent for the preview, on the default
    // channel 1, logged as ch0. The -1 for the unset bank byte is passed on as it is.
    EXPECT_EQ(sources.TakeCalls(), (Calls{"midi program ch0 24 -1 3 port-1"}));

    Instrument audio;
    audio.kind = Instrument::kAudio;
    audio.name.SetTo("Audio");
    track.Load(&audio, nullptr, 0, nullptr);
    EXPECT_TRUE(sources.TakeCalls().empty());
    EXPECT_STREQ(track.name.Text(), "Audio");

    Instrument sounding;
    MakeSoundFont(sounding, 1, "A.sf2", 0, 0);
    track.Load(&sounding, nullptr, 0, nullptr);
    sources.TakeCalls();
    track.Load(nullptr, nullptr, 0, nullptr);
    EXPECT_TRUE(sources.TakeCalls().empty());
    EXPECT_STREQ(track.name.Text(), "");
    EXPECT_STREQ(track.file.Text(), "");
    // Name and file are emptied but the SoundFont is neither released nor forgotten, so sfont_id
    // can be valid while the file is blank.
    EXPECT_EQ(track.sfont_id, 101) << "a null source keeps the sound source";
}

TEST_F(InstrumentTest, AnInstanceInUseNeedsAnInstrumentOfItsPlugin) {
    Instrument instrument;
    CxString errors;
    sources.instancePlugin = "Unknown.so";
    // The library lies over an empty folder and knows no instrument for this plug-in. The instance
    // is refused and not released, so it stays with the caller.
    instrument.UseVSTiInstance(sources.Fake(7), nullptr, 0, &errors);
    EXPECT_STREQ(errors.Text(), "Invalid Instrument Selected");
    EXPECT_EQ(instrument.GetVSTi(), nullptr);
    EXPECT_TRUE(sources.TakeCalls().empty());
}

TEST(InstrumentNamesTest, FunctionNamesAndPathParts) {
    uint32 flag = 0;
    EXPECT_STREQ(InstrumentFunctionName(3, &flag), "Percussion");
    // The flag is one bit per function index: 1 << 3 is 8. An index outside the table, such as 6
    // or -1, gives null and leaves the flag untouched.
    EXPECT_EQ(flag, 8u);
    EXPECT_STREQ(InstrumentFunctionName(5, nullptr), "Sound FX");
    flag = 99;
    EXPECT_EQ(InstrumentFunctionName(6, &flag), nullptr);
    EXPECT_EQ(InstrumentFunctionName(-1, &flag), nullptr);
    EXPECT_EQ(flag, 99u);

    // Null means that the path has no separator; PathFileNameOrSelf turns that case into the text
    // itself.
    EXPECT_EQ(PathFileName("Synth.so"), nullptr);
    EXPECT_STREQ(PathFileNameOrSelf("Synth.so"), "Synth.so");
    EXPECT_STREQ(PathFileName("/usr/lib/vst/Synth.so"), "Synth.so");
    // The last backslash is looked for first.
    EXPECT_STREQ(PathFileName("C:\\VST\\Synths/Pad.dll"), "Synths/Pad.dll");
}

} // namespace
