/*
 * Saves songs and track templates that play a plug-in, loads them again and checks which instance
 * each track gets and what state it holds. StartRoster sets up the plug-in list, Shape and
 * AddSynthTrack build a song with one known note, and RenderLeft turns it into samples. Between
 * save and load the roster is deleted, so whatever the loaded song plays must come from the image.
 * The roster and the instrument database are global and are reset around each test.
 */
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "tests/BaseClasses/Plugins/TestPlugins.h"
#include "tests/BaseClasses/Tracks/TrackTestSupport.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32 kFrames = 512;
constexpr float kSavedVolume = 0.8f;

// Compositions whose tracks play the test synth, saved and read back into a fresh roster. The synth
// sounds velocity / 127 x its "Volume" parameter while a note is held, so the level it renders tells
// whether the saved state reached the instance the loaded track plays.
class VSTiCompositionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ModelSettings::ResetAll();
        engine.SetFormat(48000, kFrames);
        gInstrumentDB = new InstrumentDB(folder.Path().c_str());
    }
    // The roster goes first, since it was handed a lookup function of the instrument database.
    void TearDown() override {
        VSTiRoster::Delete();
        delete gInstrumentDB;
        gInstrumentDB = nullptr;
    }

    // The roster as start-up leaves it: the plug-in in its list, its instrument file in the library.
    VSTiRoster* StartRoster(bool oneInstance) {
        VSTiRoster* roster = VSTiRoster::Get();
        roster->SetInstrumentFolder(folder.Path().c_str());
        roster->SetPluginLookup(&InstrumentDB::LookupPlugin);
        // The first start adds the plug-in, which writes its instrument file into the folder, and
        // loads that file into a new database. Later starts in the same test find both in place
        // and enter the plug-in in the new roster's list.
        if (!written) {
            delete gInstrumentDB;
            gInstrumentDB = new InstrumentDB(folder.Path().c_str());
            EXPECT_EQ(
                roster->AddPlugin(plugin.c_str(), nullptr, nullptr, nullptr, oneInstance ? 1 : 0, 1, false),
                1);
            EXPECT_EQ(gInstrumentDB->LoadInstrumentFileOf(plugin.c_str(), 1), 1);
            written = true;
        } else {
            roster->AddPluginEntry("Test Synth", "Acme  (2 presets)", plugin.c_str());
        }
        return roster;
    }

    // One part of one C line at 120 BPM (tick 256 is sample 24000 at 48000 Hz).
    static void Shape(Song& song) {
        song.GetRoot()->AddChild(songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C"})}));
        song.GetRoot()->tempo = 120.0f;
        song.InvalidateAll();
        song.UpdateStructure();
    }

    // Adds a track with one phrase holding a note from tick 256 to 512 at velocity 127, so the
    // synth sounds at exactly its volume parameter, from sample 24000 up to 48000.
    Track* AddSynthTrack(Song& song) {
        const Instrument* synth = gInstrumentDB->FindInstrument("libvt_testsynth.so", "Init");
        EXPECT_NE(synth, nullptr);
        Track* track = song.CreateTrack(synth, 0);
        auto* phrase = new Phrase(nullptr);
        phrase->SetLength(1024);
        phrase->definition.AddNote(PhraseNote(256, 256, 60, 127));
        EXPECT_TRUE(track->AddPhrase(phrase, 0));
        return track;
    }

    // The left channel of the song rendered offline from its start.
    std::vector<float> RenderLeft(Song& song, uint32 blocks) {
        // The player is a local the engine refers to, so it is removed again before this method
        // returns.
        SongPlayer player(&song, false, false, false);
        engine.AddPlayer(&player, 1);
        engine.SetOffline(true);
        player.Cue(0, 0, -1, false);
        std::vector<float> left;
        // The position is a member and runs on from one call to the next, so engine time does not
        // go back in a second rendering.
        for (uint32 b = 0; b < blocks; ++b, position += kFrames) {
            engine.RenderBlock(position, kFrames, true);
            // The buffer holds interleaved stereo, two floats for each frame. The delivered count
            // is in frames, so the left sample of frame i is at 2 * i.
            std::vector<float> block(size_t(kFrames) * 2);
            int32 delivered = 0;
            engine.RingBuffer().Read(block.data(), int32(kFrames), &delivered);
            for (int32 i = 0; i < delivered; ++i)
                left.push_back(block[size_t(2 * i)]);
        }
        engine.SetOffline(false);
        engine.RemovePlayer(&player);
        return left;
    }

    TempFolder folder;
    const std::string plugin = TestPluginPath("vt_testsynth");
    bool written = false;
    RTAudioEngine engine;
    uint64 position = 0;
    StandardHarmonyLibraries libraries;
};

TEST_F(VSTiCompositionTest, ATrackKeepsItsInstanceAndStateAcrossSaveAndLoad) {
    VSTiRoster* roster = StartRoster(false);
    CxBuffer image;
    int32 savedId = 0;
    {
        Song song;
        Shape(song);
        Track* track = AddSynthTrack(song);
        VSTiInstance* instance = track->GetInstrument().GetVSTi();
        ASSERT_NE(instance, nullptr);
        // The id is kept as a number because the instance is gone by the time the loaded one is
        // compared with it.
        savedId = roster->InstanceId(instance);
        EXPECT_EQ(savedId, 1);
        instance->effect->setParameter(instance->effect, 0, kSavedVolume);
        // The file records when it was saved: both saves happen at one moment of a held clock.
        CxManualClock savedAt;
        ASSERT_EQ(song.Write(image), 0);
        // What the plug-in holds afterwards must not be what the loaded composition plays.
        instance->effect->setParameter(instance->effect, 0, 0.1f);
    }
    // The song gave its instance back.
    EXPECT_EQ(roster->InstanceRecordAt(0, nullptr, nullptr, nullptr), nullptr);

    // The new roster knows nothing of the earlier instance, so the id and the volume found below
    // can come only from the image.
    VSTiRoster::Delete();
    roster = StartRoster(false);
    Song loaded;
    // The write offset is the number of bytes written, and so the length to read.
    CxBuffer reading(image.buffer, image.offset);
    ASSERT_EQ(loaded.Read(reading), 0);
    ASSERT_EQ(loaded.CountTracks(), 1);
    Track* track = loaded.TrackAt(0);
    VSTiInstance* instance = track->GetInstrument().GetVSTi();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(roster->InstanceId(instance), savedId);
    EXPECT_EQ(roster->ReferenceCount(instance), 1);
    EXPECT_EQ(roster->OwnerTrack(instance), track->GetId());
    // Restoring the state during the load must not count as a change made by the user.
    EXPECT_EQ(instance->stateChanged.load(), 0);
    EXPECT_EQ(instance->effect->getParameter(instance->effect, 0), kSavedVolume);
    EXPECT_EQ(roster->InstanceRecordAt(1, nullptr, nullptr, nullptr), nullptr);
    // Saved again, the composition gives the same image.
    CxBuffer again;
    {
        CxManualClock savedAt;
        ASSERT_EQ(loaded.Write(again), 0);
    }
    // The sizes must agree before the bytes are compared, or memcmp could read past the end of the
    // shorter image.
    ASSERT_EQ(again.offset, image.offset);
    EXPECT_EQ(std::memcmp(again.buffer, image.buffer, size_t(image.offset)), 0);

    // 120 blocks of 512 frames are 61440 samples, enough to include the silence after the note
    // ends at 48000.
    std::vector<float> left = RenderLeft(loaded, 120);
    ASSERT_EQ(left.size(), size_t(120 * kFrames));
    // The comparison is exact because 127 / 127 is 1, which leaves the volume unchanged. One
    // sample early or late at either edge fails.
    for (int64 i = 0; i < int64(left.size()); ++i)
        ASSERT_EQ(left[size_t(i)], i >= 24000 && i < 48000 ? kSavedVolume : 0.0f) << i;
}

// A template made from a plug-in track brings one instance of its own, holding the stored state.
TEST_F(VSTiCompositionTest, ATemplateOfAPluginTrackLoadsOneInstanceWithItsState) {
    VSTiRoster* roster = StartRoster(false);
    Song song;
    Shape(song);
    Track* track = AddSynthTrack(song);
    VSTiInstance* original = track->GetInstrument().GetVSTi();
    ASSERT_NE(original, nullptr);
    original->effect->setParameter(original->effect, 0, kSavedVolume);
    CxBuffer chunks;
    ASSERT_EQ(track->WriteTemplateChunks(chunks), 0);
    // WriteTemplateChunks gives the chunks alone, so the four leading bytes that FromTemplateBytes
    // reads first are put in front here.
    std::vector<uint8> bytes = {'Q', 'V', 'B', 'N'};
    bytes.insert(bytes.end(), chunks.buffer, chunks.buffer + chunks.offset);

    // Declared after the song, the new track is deleted before the song it was made for.
    std::unique_ptr<Track> made(Track::FromTemplateBytes(bytes.data(), int32(bytes.size()), &song));
    ASSERT_NE(made, nullptr);
    VSTiInstance* instance = made->GetInstrument().GetVSTi();
    ASSERT_NE(instance, nullptr);
    // The original still plays in its own track, so the template may copy its state but not share
    // it.
    EXPECT_NE(instance, original);
    EXPECT_EQ(roster->ReferenceCount(instance), 1);
    EXPECT_EQ(instance->effect->getParameter(instance->effect, 0), kSavedVolume);
    int32 records = 0;
    // Records are numbered without gaps from 0, and the first null ends the count.
    while (roster->InstanceRecordAt(records, nullptr, nullptr, nullptr) != nullptr)
        ++records;
    EXPECT_EQ(records, 2) << "the track's instance and the template's, no other";
}

TEST_F(VSTiCompositionTest, TwoTracksShareOrGetTheirOwnInstancesAsThePluginAsks) {
    struct Case {
        bool oneInstance;
        int32 instances;
    };
    for (const Case c : {Case{true, 1}, Case{false, 2}}) {
        SCOPED_TRACE(c.oneInstance);
        VSTiRoster::Delete();
        // Makes the next start add the plug-in again, this time with the other instance setting.
        written = false;
        VSTiRoster* roster = StartRoster(c.oneInstance);
        CxBuffer image;
        {
            Song song;
            Shape(song);
            Track* first = AddSynthTrack(song);
            Track* second = AddSynthTrack(song);
            ASSERT_NE(first->GetInstrument().GetVSTi(), nullptr);
            // Both tracks use the same instrument. They share an instance exactly when the plug-in
            // was added as a one-instance one.
            EXPECT_EQ(first->GetInstrument().GetVSTi() == second->GetInstrument().GetVSTi(), c.oneInstance);
            ASSERT_EQ(song.Write(image), 0);
        }
        VSTiRoster::Delete();
        // This start takes the branch that does not use the argument, so the sharing seen after
        // the load follows from what was stored earlier.
        roster = StartRoster(c.oneInstance);
        Song loaded;
        CxBuffer reading(image.buffer, image.offset);
        ASSERT_EQ(loaded.Read(reading), 0);
        ASSERT_EQ(loaded.CountTracks(), 2);
        VSTiInstance* firstInstance = loaded.TrackAt(0)->GetInstrument().GetVSTi();
        VSTiInstance* secondInstance = loaded.TrackAt(1)->GetInstrument().GetVSTi();
        ASSERT_NE(firstInstance, nullptr);
        ASSERT_NE(secondInstance, nullptr);
        int32 records = 0;
        while (roster->InstanceRecordAt(records, nullptr, nullptr, nullptr) != nullptr)
            ++records;
        EXPECT_EQ(records, c.instances);
        if (c.oneInstance) {
            EXPECT_EQ(firstInstance, secondInstance);
            EXPECT_EQ(roster->ReferenceCount(firstInstance), 2);
            // With two tracks on one instance neither owns it, and the owner is -1.
            EXPECT_EQ(roster->OwnerTrack(firstInstance), -1);
        } else {
            EXPECT_NE(firstInstance, secondInstance);
            EXPECT_EQ(roster->ReferenceCount(firstInstance), 1);
            EXPECT_EQ(roster->OwnerTrack(firstInstance), loaded.TrackAt(0)->GetId());
            EXPECT_EQ(roster->OwnerTrack(secondInstance), loaded.TrackAt(1)->GetId());
            EXPECT_NE(roster->InstanceId(firstInstance), roster->InstanceId(secondInstance));
        }
    }
}

} // namespace

// A history version may be written without the instruments' states; the next ordinary save has them
// again.
TEST_F(VSTiCompositionTest, AWriteWithoutPluginStatesIsShorterAndTheNextWriteHasThemAgain) {
    StartRoster(false);
    Song song;
    Shape(song);
    AddSynthTrack(song);
    // One held clock covers the three writes, so the saving time in the images cannot make them
    // differ.
    CxManualClock savedAt;
    CxBuffer full, light, again;
    ASSERT_EQ(song.Write(full), 0);
    // The flag holds for a single write. Nothing sets it back before the third write, yet that one
    // must match the first byte for byte.
    song.writePluginStates = 0;
    ASSERT_EQ(song.Write(light), 0);
    ASSERT_EQ(song.Write(again), 0);
    EXPECT_LT(light.offset, full.offset);
    ASSERT_EQ(again.offset, full.offset);
    EXPECT_EQ(std::memcmp(again.buffer, full.buffer, size_t(full.offset)), 0);
}
