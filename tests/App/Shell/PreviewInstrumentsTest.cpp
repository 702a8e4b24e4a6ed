// The main window's preview instruments: loaded from the saved choices with the library's default for
// a choice that is gone or does not load, and the instrument that auditions notes for each target.
#include "App/Shell/Services/PreviewInstruments.h"

#include "App/Shell/AppMain.h"
#include "App/Shell/Hosting/PluginHosting.h"
#include "BaseClasses/Audio/BridgeConnection.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "support/TempFolder.h"
#include "tests/BaseClasses/Libraries/RecordingSources.h"
#include "tests/BaseClasses/Plugins/TestPlugins.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Each test gets a library built from two small files in a temporary folder, and the global
// pointer aims at it for as long as the fixture lives. A file's name without its extension is the
// group that saved choices refer to, here "GeneralMIDI" and "CustomSynths".
struct PreviewInstrumentsTest : ::testing::Test {
    PreviewInstrumentsTest() {
        // The stream is a temporary, closed at the end of its statement, so the text is on disk
        // before the library is opened on the folder. "Acoustic Piano" stands first because the
        // fallback cases below expect it as the default.
        std::ofstream(folder.Path() + "/GeneralMIDI.qvINST", std::ios::binary)
            << "name=\"Acoustic Piano\"; kind=MIDI; _program=0; category=-1; function=-4; \r\n"
               "name=\"Church Organ\"; kind=MIDI; _program=19; category=\"Organ\"; function=19; \r\n"
               "name=\"Strings\"; kind=MIDI; _program=48; category=\"Strings\"; function=1; \r\n";
        std::ofstream(folder.Path() + "/CustomSynths.qvINST", std::ios::binary)
            << "vstiplugin=\"/usr/lib/vst/Synth.so\"; create_new_instance=0; preset_selection=0; \r\n"
               "name=\"Lead\"; kind=VSTI; _file=\"/usr/lib/vst/Synth.so\"; _program=4; \r\n";
        library = std::make_unique<InstrumentDB>(folder.Path().c_str());
        gInstrumentDB = library.get();
    }
    // The destructor's body runs before the members are destroyed, so the global never points at a
    // deleted library.
    ~PreviewInstrumentsTest() override { gInstrumentDB = nullptr; }

    // Writes the channel unchecked, so that a test can save one outside 1 to 16. Port, gain and
    // state keep their defaults.
    static void Choose(PreviewChannel& channel, const char* group, const char* name, int32 midiChannel) {
        channel.group = group;
        channel.instrument = name;
        channel.channel = midiChannel;
    }

    // Members are destroyed in reverse order: the library goes before the folder it was opened on.
    TempFolder folder;
    RecordingSources sources;
    std::unique_ptr<InstrumentDB> library;
    PreviewChannel saved[EditorPreferences::kPreviewCount];
};

// Each slot takes a different route through the load: chord is found, scale names an instrument
// its group lacks, rhythm names one that is listed but fails to load, and bass is found but has a
// channel out of range.
TEST_F(PreviewInstrumentsTest, AChoiceThatIsGoneOrDoesNotLoadTakesTheLibrarysDefault) {
    Choose(saved[EditorPreferences::kChordPreview], "GeneralMIDI", "Church Organ", 3);
    Choose(saved[EditorPreferences::kScalePreview], "GeneralMIDI", "Gone", 4);
    // The plug-in cannot be loaded: its instance is refused.
    Choose(saved[EditorPreferences::kRhythmPreview], "CustomSynths", "Lead", 10);
    // Channel 17 is expected to come back as 16. The instrument itself was found, so this does not
    // count as a fallback.
    Choose(saved[EditorPreferences::kBassPreview], "GeneralMIDI", "Strings", 17);
    // Must be set before Load, which is where the choices are resolved.
    sources.failLoads = true;
    PreviewInstruments previews;
    previews.Load(saved, nullptr);

    // A fallback replaces the instrument only. Scale and rhythm both end on "Acoustic Piano" but
    // keep their saved channels 4 and 10.
    struct Case {
        int32 slot;
        const char* name;
        uint32 kind;
        uint8 channel;
        bool fallback;
    } cases[] = {
        {EditorPreferences::kChordPreview, "Church Organ", Instrument::kMidi, 3, false},
        {EditorPreferences::kScalePreview, "Acoustic Piano", Instrument::kMidi, 4, true},
        {EditorPreferences::kRhythmPreview, "Acoustic Piano", Instrument::kMidi, 10, true},
        {EditorPreferences::kBassPreview, "Strings", Instrument::kMidi, 16, false},
    };
    for (const Case& c : cases) {
        const Instrument& slot = previews.At(c.slot);
        EXPECT_STREQ(slot.name.Text(), c.name) << c.slot;
        EXPECT_EQ(slot.kind, c.kind) << c.slot;
        // This matters most for rhythm: after the refused plug-in, no instance may be left on the
        // slot.
        EXPECT_EQ(slot.GetVSTi(), nullptr) << c.slot;
        EXPECT_EQ(previews.ChannelOf(c.slot), c.channel) << c.slot;
        // The slot plays on its own channel, not a shared one another preview could move.
        EXPECT_EQ(slot.Channel(), c.channel) << c.slot;
        EXPECT_EQ(previews.TookFallback(c.slot), c.fallback) << c.slot;
    }
}

// The library rebuilt for another host: every slot takes its first instrument, and only the slots that
// played something else than a host's instrument before count as not used as they were.
TEST_F(PreviewInstrumentsTest, ARetargetMarksTheFallbacksThatDidNotPlayAHostsInstrument) {
    // The host's instruments have to be in the library before Load, or the chord and rhythm
    // choices would already start as fallbacks.
    ASSERT_TRUE(BridgeConnection::RebuildVSTOutputInstruments(library.get(), {{0, "Host"}}));
    Choose(saved[EditorPreferences::kChordPreview], InstrumentDB::kVSTOutputGroup, "Plug-in #1 in Host", 1);
    Choose(saved[EditorPreferences::kScalePreview], "GeneralMIDI", "Strings", 2);
    Choose(saved[EditorPreferences::kRhythmPreview], InstrumentDB::kVSTOutputGroup, "Plug-in #1 in Host", 10);
    Choose(saved[EditorPreferences::kBassPreview], "GeneralMIDI", "Church Organ", 3);
    PreviewInstruments previews;
    previews.Load(saved, nullptr);
    // Checks the starting point: the flags after the retarget mean something only if this slot
    // really played the host's instrument before.
    ASSERT_STREQ(previews.At(EditorPreferences::kChordPreview).name.Text(), "Plug-in #1 in Host");
    EXPECT_FALSE(previews.TookFallback(EditorPreferences::kChordPreview));

    // From here no instrument named after "Host" exists, so the saved names cannot be found again
    // and every slot has to move to the one of "Other".
    library->DeleteAllRecords();
    ASSERT_TRUE(BridgeConnection::RebuildVSTOutputInstruments(library.get(), {{0, "Other"}}));
    previews.Retarget([&](const char* name, bool* fellBack) -> const Instrument* {
        return BridgeConnection::PickVSTOutput(library.get(), name, fellBack);
    });
    // Indexed by slot number, so it relies on chord and rhythm being slots 0 and 2. Those two
    // played a host's instrument before and stay unmarked, although their instrument changed as
    // well.
    const bool expected[EditorPreferences::kPreviewCount] = {false, true, false, true};
    for (int32 slot = 0; slot < EditorPreferences::kPreviewCount; ++slot) {
        EXPECT_STREQ(previews.At(slot).name.Text(), "Plug-in #1 in Other") << slot;
        EXPECT_EQ(previews.TookFallback(slot), expected[slot]) << slot;
        // The group moves along with the instrument, also for the two slots that came from
        // "GeneralMIDI".
        EXPECT_STREQ(previews.LibraryPath(slot).Text(), InstrumentDB::kVSTOutputGroup) << slot;
    }
}

TEST_F(PreviewInstrumentsTest, WithoutALibraryTheSlotsStayEmpty) {
    // Only the global is cleared; the fixture's library still exists. The default instrument comes
    // from the library too, so even a fallback is impossible and the name stays empty.
    gInstrumentDB = nullptr;
    Choose(saved[EditorPreferences::kChordPreview], "GeneralMIDI", "Church Organ", 3);
    PreviewInstruments previews;
    previews.Load(saved, nullptr);
    EXPECT_STREQ(previews.At(EditorPreferences::kChordPreview).name.Text(), "");
}

// Targets from 0 up are track indexes, and -1 to -4 stand for chord, scale, rhythm and bass.
// Whatever leads to no playable track or preview ends at chord.
TEST_F(PreviewInstrumentsTest, TheTargetChoosesTheTrackOrPreviewThatAuditionsNotes) {
    // All channels differ, also from the track's 7, so the channel alone tells which source
    // answered. Scale and bass share "Strings" and differ only by address and channel.
    Choose(saved[EditorPreferences::kChordPreview], "GeneralMIDI", "Church Organ", 2);
    Choose(saved[EditorPreferences::kScalePreview], "GeneralMIDI", "Strings", 3);
    Choose(saved[EditorPreferences::kRhythmPreview], "GeneralMIDI", "Acoustic Piano", 10);
    Choose(saved[EditorPreferences::kBassPreview], "GeneralMIDI", "Strings", 5);
    PreviewInstruments previews;
    previews.Load(saved, nullptr);

    Song song;
    Instrument lead;
    lead.name = "Track Lead";
    auto* played = new Track(0, &lead, &song, false);
    played->SetMidiChannel(7);
    song.AddTrack(played);
    Instrument audio;
    audio.kind = Instrument::kAudio;
    song.AddTrack(new Track(1, &audio, &song, false));

    // The cases compare addresses, not names, so the previews must not be loaded again before the
    // loop ends.
    const Instrument* chord = &previews.At(EditorPreferences::kChordPreview);
    struct Case {
        const Song* song;
        int32 target;
        const Instrument* instrument;
        uint8 channel;
    } cases[] = {
        {&song, 0, &played->GetInstrument(), 7},
        // An audio track has no instrument; a track that is gone, or no composition, the chord preview.
        {&song, 1, chord, 2},
        {&song, 9, chord, 2},
        {nullptr, 0, chord, 2},
        {&song, -1, chord, 2},
        {&song, -2, &previews.At(EditorPreferences::kScalePreview), 3},
        {&song, -3, &previews.At(EditorPreferences::kRhythmPreview), 10},
        {&song, -4, &previews.At(EditorPreferences::kBassPreview), 5},
        {&song, -5, chord, 2},
        {&song, -100, chord, 2},
    };
    for (const Case& c : cases) {
        // Reset for each case: several rows in a row expect 2, and a call that wrote nothing would
        // otherwise pass on the previous row's value.
        uint8 channel = 0;
        EXPECT_EQ(PreviewInstrumentFor(c.song, c.target, previews, &channel), c.instrument) << c.target;
        EXPECT_EQ(channel, c.channel) << c.target;
    }
    // The channel argument may be left out.
    EXPECT_EQ(PreviewInstrumentFor(&song, -2, previews), &previews.At(EditorPreferences::kScalePreview));
}

} // namespace

// A saved plug-in choice that loads plays on an instance of its own, which gets the saved state and gain;
// the slots beside it keep their MIDI choices, and releasing the previews gives the instance back.
TEST(PreviewInstrumentsPlugin, ASavedPluginChoiceLoadsWithItsStateAndGain) {
    TempFolder folder;
    const std::filesystem::path root(folder.Path());
    std::filesystem::create_directories(root / "vst");
    std::filesystem::create_directories(root / "db");
    ::setenv("VST_PATH", (root / "vst").c_str(), 1);
    // The same path goes into the library file's header, its record and the plug-in list.
    const std::string plugin = TestPluginPath("vt_testchunk");
    std::ofstream(root / "db" / "GeneralMIDI.qvINST", std::ios::binary)
        << "name=\"Acoustic Piano\"; kind=MIDI; _program=0; category=-1; function=-4; \r\n";
    std::ofstream(root / "db" / "libvt_testchunk.so.qvINST", std::ios::binary)
        << "vstiplugin=\"" << plugin << "\"; create_new_instance=1; \r\n"
        << "name=\"Init\"; kind=VSTI; _file=\"" << plugin << "\"; _program=0; \r\n";
    // Deleted by hand at the end, after the inner block has destroyed the previews, the log and
    // the settings.
    gInstrumentDB = new InstrumentDB((root / "db").c_str());
    {
        CxSettings settings(kSettingsFileName, (root / "Settings").c_str(), true);
        CxMessage list;
        list.AddString("path", plugin.c_str());
        list.AddString("name", "Chunk");
        list.AddString("info", "Acme");
        settings.SetMessage(kPluginListKey, list);
        // Hosting reads the plug-in list from the settings, so the list is stored first, and
        // hosting must run before Load asks for an instance.
        StartPluginHosting(settings, nullptr);
        // Opened before Load so that the calls made while loading are recorded.
        TestPluginLog log("vt_testchunk");

        PreviewChannel saved[EditorPreferences::kPreviewCount];
        PreviewChannel& bass = saved[EditorPreferences::kBassPreview];
        bass.group = "libvt_testchunk.so";
        bass.instrument = "Init";
        bass.channel = 6;
        bass.gain = 0.25f;
        bass.hasState = true;
        bass.state = {1, 2, 3, 4, 5};
        PreviewInstruments previews;
        previews.Load(saved, nullptr);

        const Instrument& slot = previews.At(EditorPreferences::kBassPreview);
        VSTiInstance* instance = slot.GetVSTi();
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(slot.kind, Instrument::kVSTi);
        EXPECT_FALSE(previews.TookFallback(EditorPreferences::kBassPreview));
        EXPECT_EQ(previews.ChannelOf(EditorPreferences::kBassPreview), 6);
        EXPECT_FLOAT_EQ(instance->gain, 0.25f);
        // Starts at -1 to tell "never sent" from an empty state. The call's value carries the byte
        // count, 5 for the state above; if there were several such calls, the last would count.
        int32 stateSize = -1;
        for (const LoggedCall& call : log.Calls())
            if (call.opcode == effSetChunk)
                stateSize = int32(call.value);
        EXPECT_EQ(stateSize, 5) << "the saved state reached the plug-in";
        const Instrument& chord = previews.At(EditorPreferences::kChordPreview);
        EXPECT_EQ(chord.kind, Instrument::kMidi);
        EXPECT_EQ(chord.GetVSTi(), nullptr);

        // Released while hosting still runs. The instance pointer must not be used after this.
        previews.Release();
        EXPECT_EQ(previews.At(EditorPreferences::kBassPreview).GetVSTi(), nullptr);
        StopPluginHosting(settings);
    }
    ::unsetenv("VST_PATH");
    delete gInstrumentDB;
    gInstrumentDB = nullptr;
}
