// The song player over a real composition: tracks render their phrases against the master track, the
// player queues them at the samples of the song's tempo map, and the silencing operations reach every
// kind of instrument of a song.
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Audio/SongPlayerSource.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "OfflineRenderSupport.h"
#include "Platform/MidiPortsMemory.h"
#include "RootNotePhrase.h"
#include "tools/sf2gen/SoundFontBuilder.h"

#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongUpdater.h"
#include "BaseClasses/Tracks/Track.h"
#include "BaseClasses/Tracks/TrackTestSupport.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <set>
#include <thread>

namespace {

struct Queued {
    uint64 time;
    uint8 status;
    uint8 channel;
    uint8 data1;
    uint8 data2;
};

class SongPlayerCompositionTest : public tracktest::TrackSongTest {
protected:
    void SetUp() override {
        TrackSongTest::SetUp();
        soundFontPath = temp / "Test.sf2";
        const std::vector<uint8> bytes = SoundFontBuilder::TestSoundFont();
        ASSERT_EQ(WriteFileAtomically(soundFontPath.c_str(), bytes.data(), bytes.size()),
                  int64(bytes.size()));
        MakeSynth();
    }
    void TearDown() override {
        delete SF2Synth::Existing();
        SetMidiEngine(nullptr);
        TrackSongTest::TearDown();
    }

    SF2Synth* MakeSynth() {
        delete SF2Synth::Existing();
        CxMessage soundFonts(FourCC("sfnt"));
        SF2Synth* synth = SF2Synth::Get(0.5f, 0, 0, &soundFonts, 48000);
        const int32 font = synth->LoadSoundFont(soundFontPath.c_str());
        EXPECT_EQ(synth->ProgramSelect(font, 0, 0, 0), 0);
        return synth;
    }

    Track* SoundFontTrack(uint8 channel) {
        Track* track = AddTrack();
        track->SetInstrumentKind(Track::kSoundFontInstrument);
        track->GetInstrument().kind = Instrument::kSoundFont;
        track->SetMidiChannel(channel);
        return track;
    }
    Track* MidiTrack(uint8 channel, int32 port) {
        Track* track = AddTrack();
        track->SetInstrumentKind(Track::kMidiInstrument);
        track->SetMidiChannel(channel);
        track->midiPort = port;
        return track;
    }

    std::vector<Queued> TakeQueue() {
        std::vector<Queued> out;
        SF2Synth::Existing()->Queue().Drain(
            UINT64_MAX,
            [](void* context, const SynthQueueEntry& e) {
                static_cast<std::vector<Queued>*>(context)->push_back(
                    {e.time, e.status, e.channel, e.data1, e.data2});
            },
            &out, true);
        return out;
    }

    // The messages waiting on the MIDI clock, per output: (channel, controller) of each controller.
    std::map<uint32, std::vector<std::pair<int32, int32>>>
    ClockControllers(std::initializer_list<uint32> ports) {
        std::map<uint32, std::vector<std::pair<int32, int32>>> out;
        MidiClock* clock = ExistingMidiEngine()->Clock();
        for (uint32 port : ports) {
            CxList due;
            clock->TakeDueEvents(0, int64(1) << 40, due, port);
            for (int32 i = 0; i < due.CountItems(); ++i) {
                auto* slot = static_cast<MidiClockSlot*>(due.ItemAt(i));
                if ((slot->status & 0xF0) == 0xB0)
                    out[port].emplace_back(slot->channel, slot->data1);
            }
            clock->ReleaseTaken(due);
        }
        return out;
    }

    void InstallMidiEngine() {
        SetMidiEngine(std::make_unique<RTMidiEngine>(std::make_unique<MidiPortsMemory>(), false));
    }

    TempFolder temp;
    std::string soundFontPath;
};

TEST_F(SongPlayerCompositionTest, NotesOfTheTracksAreQueuedAtTheSamplesOfTheSongsTempoMap) {
    BuildSong({"C", "F", "G", "C"});
    song.GetRoot()->tempo = 120.0f;
    song.InvalidateAll();
    Track* track = SoundFontTrack(2);
    ASSERT_TRUE(track->AddPhrase(RootNotes({0, 256, 512, 1024}, 2048), 0));

    RTAudioEngine engine;
    engine.SetFormat(48000, 480);
    SongPlayer player(&song, false, false, false);
    player.Cue(0, 0, -1, false);
    std::vector<Queued> queued;
    for (uint64 b = 0; b < 101 * 480; b += 480) {
        player.RenderBlock(b, 480, nullptr, nullptr, nullptr);
        for (const Queued& q : TakeQueue())
            queued.push_back(q);
    }
    std::vector<Queued> ons;
    std::copy_if(queued.begin(), queued.end(), std::back_inserter(ons),
                 [](const Queued& q) { return q.status == 0x90; });
    ASSERT_EQ(ons.size(), 3u) << "tick 1024 lies beyond the 101 blocks";
    const uint64 samples[] = {0, 24000, 48000};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ons[i].time, samples[i]) << i;
        EXPECT_EQ(ons[i].channel, 1);
        EXPECT_EQ(ons[i].data1 % 12, 0) << "the root of C";
    }
}

// An edit on another thread holds the song lock: the render thread's blocks return without waiting for
// it, and the first block after the release renders the window, whose notes then sound.
TEST_F(SongPlayerCompositionTest, TheRenderNeverWaitsForTheSongLockAndRendersTheWindowOnceFree) {
    BuildSong({"C", "F", "G", "C"});
    song.GetRoot()->tempo = 120.0f;
    song.InvalidateAll();
    Track* track = SoundFontTrack(2);
    ASSERT_TRUE(track->AddPhrase(RootNotes({0, 256, 600}, 2048), 0));

    RTAudioEngine engine;
    engine.SetFormat(48000, 480);
    SongPlayer player(&song, false, false, false);
    player.Cue(0, 0, -1, false);
    std::vector<Queued> queued;
    uint64 b = 0;
    // 480 frames are 5.12 ticks: the window of tick 256 begins at block 50, that of 512 at block 100.
    auto blocks = [&](int32 count) {
        for (int32 i = 0; i < count; ++i, b += 480) {
            player.RenderBlock(b, 480, nullptr, nullptr, nullptr);
            for (const Queued& q : TakeQueue())
                queued.push_back(q);
        }
    };
    blocks(45);
    std::promise<void> held;
    std::promise<void> release;
    std::thread edit([&] {
        CxAutoLock guard(song.GetLock());
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    // The render thread of its own, waited for on a condition with a time-out.
    std::future<void> done = std::async(std::launch::async, [&] { blocks(10); });
    const bool returned = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    release.set_value();
    edit.join();
    done.get();
    ASSERT_TRUE(returned) << "the render waited for the song lock";
    const size_t beforeRelease = queued.size();
    blocks(80);

    std::vector<Queued> ons;
    std::copy_if(queued.begin(), queued.end(), std::back_inserter(ons),
                 [](const Queued& q) { return q.status == 0x90; });
    ASSERT_EQ(ons.size(), 3u) << "tick 256's note fell due while the song was held: begun late";
    EXPECT_EQ(ons[0].time, 0u);
    EXPECT_EQ(ons[1].time, 55u * 480) << "at the start of the first block rendered";
    EXPECT_EQ(ons[2].time, 56250u) << "tick 600 of the window rendered after the release";
    // The first note's end (tick 256) was owed: it comes at the first block after the release.
    std::vector<Queued> offs;
    std::copy_if(queued.begin() + std::ptrdiff_t(beforeRelease), queued.end(), std::back_inserter(offs),
                 [](const Queued& q) { return q.status == 0x80; });
    ASSERT_FALSE(offs.empty());
    EXPECT_EQ(offs[0].time, 55u * 480) << "at the start of the first block rendered";
    EXPECT_EQ(offs[0].data1, ons[0].data1);
}

// An edit made while the song plays is heard from the next window on: the render thread asks for the
// song's update as soon as a block finds it edited, so that the update is done before the window is due
// and the window's first note sounds at its time.
TEST_F(SongPlayerCompositionTest, AnEditDuringPlaybackReachesTheEventsOfTheNextWindow) {
    BuildSong({"C", "F", "G", "C"});
    song.GetRoot()->tempo = 120.0f;
    song.InvalidateAll();
    Track* track = SoundFontTrack(2);
    ASSERT_TRUE(track->AddPhrase(RootNotes({0}, 256), 0));

    RTAudioEngine engine;
    engine.SetFormat(48000, 480);
    ASSERT_TRUE(SongUpdater::IsRunning()) << "the engine brings songs up to date off the render thread";
    SongPlayer player(&song, false, false, false);
    player.Cue(0, 0, -1, false);
    std::vector<Queued> queued;
    uint64 b = 0;
    auto blocks = [&](int32 count) {
        for (int32 i = 0; i < count; ++i, b += 480) {
            player.RenderBlock(b, 480, nullptr, nullptr, nullptr);
            for (const Queued& q : TakeQueue())
                queued.push_back(q);
        }
    };
    // Into the window of tick 256 (block 50); the window of tick 512 begins at block 100.
    blocks(70);
    const long updates = SongUpdater::Updates();
    {
        // As the interface edits: with the song held.
        CxAutoLock guard(song.GetLock());
        ASSERT_TRUE(track->AddPhrase(RootNotes({0, 8}, 256), 512));
    }
    blocks(1);
    EXPECT_TRUE(WaitFor([&] { return SongUpdater::Updates() > updates; }, 10))
        << "the edit is brought up to date while the window before it plays";
    blocks(40);

    std::vector<Queued> ons;
    std::copy_if(queued.begin(), queued.end(), std::back_inserter(ons),
                 [](const Queued& q) { return q.status == 0x90; });
    ASSERT_EQ(ons.size(), 3u) << "the note before the edit and the two of the edited window";
    EXPECT_EQ(ons[0].time, 0u);
    EXPECT_EQ(ons[1].time, 48000u) << "tick 512, the first sample of the next window";
    EXPECT_EQ(ons[2].time, 48750u) << "tick 520";
}

// A track asked to let go of its notes (its phrases were regenerated under the playhead) is silenced at
// the start of the player's next block, before that block's notes, once; a muted track's request is
// dropped, and the other tracks are left alone.
TEST_F(SongPlayerCompositionTest, ATrackAskedToLetGoIsSilencedAtTheNextBlockOnce) {
    BuildSong({"C", "F"});
    song.GetRoot()->tempo = 120.0f;
    song.InvalidateAll();
    Track* asked = SoundFontTrack(2);
    Track* other = SoundFontTrack(5);
    Track* muted = SoundFontTrack(9);
    muted->SetMuted(true);
    ASSERT_TRUE(asked->AddPhrase(RootNotes({0, 480}, 1024), 0));

    RTAudioEngine engine;
    engine.SetFormat(48000, 480);
    SongPlayer player(&song, false, false, false);
    player.Cue(0, 0, -1, false);
    auto notesOff = [](const std::vector<Queued>& queued) {
        std::vector<Queued> out;
        std::copy_if(queued.begin(), queued.end(), std::back_inserter(out),
                     [](const Queued& q) { return q.status == 0xB0 && q.data1 == 123; });
        return out;
    };
    uint64 b = 0;
    for (; b < 10 * 480; b += 480)
        player.RenderBlock(b, 480, nullptr, nullptr, nullptr);
    EXPECT_TRUE(notesOff(TakeQueue()).empty()) << "nothing asked yet";

    asked->RequestNotesOff();
    muted->RequestNotesOff();
    player.RenderBlock(b, 480, nullptr, nullptr, nullptr);
    const std::vector<Queued> offs = notesOff(TakeQueue());
    ASSERT_EQ(offs.size(), 1u);
    EXPECT_EQ(offs[0].channel, 1) << "the asked track's channel only";
    EXPECT_EQ(offs[0].time, b);
    EXPECT_FALSE(asked->TakeNotesOffRequest()) << "the request was taken";
    EXPECT_FALSE(muted->TakeNotesOffRequest()) << "a muted track's request is dropped, not kept";
    EXPECT_FALSE(other->TakeNotesOffRequest());
    b += 480;
    player.RenderBlock(b, 480, nullptr, nullptr, nullptr);
    EXPECT_TRUE(notesOff(TakeQueue()).empty()) << "once";
}

// Three notes over the chords C, F and G, a second and more apart (the test sine's release is a quarter
// second): the exported WAVE sounds from each note's sample on, at the synthesiser's first 64-frame
// block at or after it, and two exports are identical.
TEST_F(SongPlayerCompositionTest, AThreeNoteCompositionExportsWithItsOnsetsWherePredicted) {
    BuildSong({"C", "F", "G"});
    song.GetRoot()->tempo = 120.0f;
    song.InvalidateAll();
    Track* track = SoundFontTrack(1);
    ASSERT_TRUE(track->AddPhrase(RootNotes({0, 1100, 2300}, 3072), 0));

    auto render = [&](const std::string& path) {
        MakeSynth();
        RTAudioEngine engine;
        engine.SetFormat(48000, 480);
        SongPlayer exporter(&song, false, false, false);
        engine.AddPlayer(&exporter, 2);
        exporter.Cue(0, 0, -1, false);
        std::vector<uint8> wave = RenderPlayerToWave(engine, &exporter, path, 48000 * 10);
        engine.RemovePlayer(&exporter);
        return wave;
    };
    const std::vector<uint8> first = render(temp / "song.wav");
    ASSERT_EQ(first.size(), 44u + 601u * 480 * 4) << "3072 ticks are 600 blocks, and the one that ends it";
    const std::vector<int64> onsets = Onsets(WaveSamples(first), 4800);
    ASSERT_EQ(onsets.size(), 3u);
    // Ticks 0, 1100 and 2300 are samples 0, 103125 and 215625: blocks 0, 103168 and 215680.
    const int64 predicted[] = {0, 103168, 215680};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_GE(onsets[i], predicted[i]) << i;
        EXPECT_LT(onsets[i], predicted[i] + 64) << i;
    }
    EXPECT_EQ(render(temp / "again.wav"), first);
}

// The "File" output plays a composition as a device would (a pacing thread pulling periods, the render
// thread rendering one block per period); what it writes is the offline render, after the whole
// periods that passed before the first block was ready.
TEST_F(SongPlayerCompositionTest, TheFileOutputOfACompositionIsItsOfflineRenderDelayedByWholePeriods) {
    BuildSong({"C", "F"});
    song.GetRoot()->tempo = 240.0f;
    song.InvalidateAll();
    Track* track = SoundFontTrack(1);
    ASSERT_TRUE(track->AddPhrase(RootNotes({0, 512, 1100, 1536}, 2048), 0));
    constexpr uint32 kPeriod = 2048; // 40 ms at 48000 Hz, rounded up to 256 frames

    MakeSynth();
    std::vector<int16> offline;
    {
        RTAudioEngine engine;
        engine.SetFormat(48000, kPeriod);
        SongPlayer exporter(&song, false, false, false);
        engine.AddPlayer(&exporter, 1);
        exporter.Cue(0, 0, -1, false);
        offline = WaveSamples(RenderPlayerToWave(engine, &exporter, temp / "offline.wav", 48000 * 10));
        engine.RemovePlayer(&exporter);
    }

    // One play through the device output; false when the render thread fell behind the pacing thread
    // (an underrun plays silence, as a sound card would), since the file then holds that gap.
    const std::string path = temp / "device.wav";
    auto playThroughDevice = [&]() -> bool {
        MakeSynth();
        RTAudioEngine engine;
        SongPlayer player(&song, false, false, false);
        engine.AddPlayer(&player, 1);
        player.Cue(0, 0, -1, false);
        EXPECT_EQ(engine.SetDevice("File", path.c_str(), 48000, 40, 0, true), 0);
        EXPECT_EQ(engine.BlockFrames(), kPeriod);
        // Wait (bounded) for the player to reach the end, then for a few periods more to reach the file.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (player.running.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(player.running.load()) << "the device output never reached the end";
        const uint64 stoppedAt = engine.OutputSampleCounter();
        while (engine.OutputSampleCounter() < stoppedAt + 4 * kPeriod &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        engine.CloseOutput();
        engine.RemovePlayer(&player);
        return engine.CountUnderruns() == 0;
    };
    bool kept = false;
    for (int attempt = 0; attempt < 5 && !kept && !HasFailure(); ++attempt)
        kept = playThroughDevice();
    ASSERT_FALSE(HasFailure());
    if (!kept)
        GTEST_SKIP() << "the render thread fell behind the device output in every try";
    const std::vector<int16> device = WaveSamples(ReadWholeFile(path));

    auto firstSound = [](const std::vector<int16>& samples) {
        const auto at = std::find_if(samples.begin(), samples.end(), [](int16 v) { return v != 0; });
        return int64(at - samples.begin()) / 2;
    };
    const int64 offset = firstSound(device) - firstSound(offline);
    ASSERT_GE(offset, 0);
    EXPECT_EQ(offset % kPeriod, 0) << offset;
    ASSERT_GE(int64(device.size()) / 2, offset + int64(offline.size()) / 2);
    const std::vector<int16> played(device.begin() + offset * 2,
                                    device.begin() + offset * 2 + int64(offline.size()));
    EXPECT_TRUE(played == offline) << "the device file differs from the offline render";
}

TEST_F(SongPlayerCompositionTest, SongAllNotesOffSilencesEveryMidiTrackOnEveryOutputOfTheSong) {
    BuildSong({"C"});
    InstallMidiEngine();
    RTAudioEngine engine;
    struct Case {
        std::vector<std::pair<uint8, int32>> tracks; // channel, port
        std::map<uint32, std::vector<std::pair<int32, int32>>> expected;
    };
    const Case cases[] = {
        // Two tracks on one output: controller 123 on channels 0 and 9 of it.
        {{{1, 3}, {10, 3}}, {{3, {{0, 123}, {9, 123}}}}},
        // Tracks on three outputs: each track's controller goes to each of them.
        {{{1, 3}, {2, 4}, {3, 5}},
         {{3, {{0, 123}, {1, 123}, {2, 123}}},
          {4, {{0, 123}, {1, 123}, {2, 123}}},
          {5, {{0, 123}, {1, 123}, {2, 123}}}}},
    };
    for (const Case& c : cases) {
        while (song.CountTracks() > 0)
            delete song.RemoveTrackById(song.TrackAt(0)->GetId());
        for (const auto& [channel, port] : c.tracks)
            MidiTrack(channel, port);
        engine.SongAllNotesOff(&song);
        EXPECT_EQ(ClockControllers({3, 4, 5}), c.expected);
    }
}

TEST_F(SongPlayerCompositionTest, PanicSilencesAllChannelsOfEveryOutputAndEveryInstrument) {
    BuildSong({"C"});
    InstallMidiEngine();
    RTAudioEngine engine;
    MidiTrack(1, 3);
    MidiTrack(5, 4);
    SoundFontTrack(2);
    VSTiInstance instance("/nonexistent/plugin.so", 0);
    Track* vst = AddTrack();
    vst->SetInstrumentKind(Track::kVstInstrument);
    vst->GetInstrument().kind = Instrument::kVSTi;
    vst->GetInstrument().vsti = &instance;
    vst->SetMidiChannel(7);

    // A note the SoundFont queue and the VST instrument were to play later goes.
    SF2Synth::Existing()->SetQueueTimeBase(0);
    SF2Synth::Existing()->QueueEvent(5000, 0x90, 1, 60, 100);
    ASSERT_TRUE(instance.timedEvents.TryLock());
    instance.timedEvents.AddTimedEvent(5000, 0x90, 60, 100, 6);
    instance.timedEvents.Unlock();

    engine.SongAllSoundOff(&song);
    const auto controllers = ClockControllers({3, 4});
    ASSERT_EQ(controllers.size(), 2u);
    for (const auto& [port, sent] : controllers) {
        ASSERT_EQ(sent.size(), 32u) << port;
        std::set<std::pair<int32, int32>> distinct(sent.begin(), sent.end());
        EXPECT_EQ(distinct.size(), 32u) << "123 and 120 on each of the 16 channels of output " << port;
    }
    // The SoundFont: both controllers on all 16 channels, the later note gone.
    const std::vector<Queued> queued = TakeQueue();
    EXPECT_EQ(queued.size(), 32u);
    EXPECT_TRUE(std::none_of(queued.begin(), queued.end(), [](const Queued& q) { return q.status == 0x90; }));
    // The VST instrument: 123 then 120 on its channel, the later note gone.
    ASSERT_EQ(instance.timedEvents.CountEvents(), 2);
    EXPECT_EQ(instance.timedEvents.EventAt(0).number, 123);
    EXPECT_EQ(instance.timedEvents.EventAt(1).number, 120);
    EXPECT_EQ(instance.timedEvents.EventAt(1).channel, 6);

    // One track at once: a VST track's controller has time 0, for the next block.
    instance.timedEvents.MakeEmpty();
    engine.TrackAllNotesOff(vst);
    ASSERT_EQ(instance.timedEvents.CountEvents(), 1);
    EXPECT_EQ(instance.timedEvents.EventAt(0).time, 0);
    EXPECT_EQ(instance.timedEvents.EventAt(0).number, 123);
    vst->GetInstrument().vsti = nullptr;
}

TEST_F(SongPlayerCompositionTest, ATrackNotePlaysAtItsSongsTempo) {
    BuildSong({"C"});
    song.GetRoot()->tempo = 60.0f;
    song.InvalidateAll();
    song.UpdateStructure();
    Track* track = SoundFontTrack(3);
    RTAudioEngine engine;
    engine.PrepareSongPreview(&song);
    engine.PreviewTrackNote(track, 256, 64, 0, 0xFFFFFFFFu);
    engine.PreviewTrackNoteAt(track, 128, 256, 65, 200, 0xFFFFFFFFu);
    const std::vector<Queued> queued = TakeQueue();
    ASSERT_EQ(queued.size(), 4u);
    // At 60 BPM a quarter note lasts 48000 samples.
    EXPECT_EQ(queued[0].time, 0u);
    EXPECT_EQ(queued[0].data2, 64);
    EXPECT_EQ(queued[1].time, 24000u);
    EXPECT_EQ(queued[1].data1, 65);
    EXPECT_EQ(queued[1].data2, 127);
    EXPECT_EQ(queued[2].time, 48000u);
    EXPECT_EQ(queued[3].time, 72000u);
    EXPECT_EQ(queued[0].channel, 2);
}

// An audio track's clip is mixed into the block where the song plays it: a clip at tick 256 (sample 24000
// at 120 BPM) sounds from that sample on, in the block that holds it.
TEST_F(SongPlayerCompositionTest, AnAudioTracksClipIsMixedWhereTheSongPlaysIt) {
    BuildSong({"C"});
    song.GetRoot()->tempo = 120.0f;
    song.InvalidateAll();
    Instrument audio;
    audio.kind = Instrument::kAudio;
    auto* track = new Track(-1, &audio, &song, false);
    track->SetKind(Track::kAudioTrack);
    song.AddTrack(track);
    auto* clip = new Phrase(nullptr);
    std::vector<float> stereo(2 * 960);
    for (size_t i = 0; i < stereo.size(); ++i)
        stereo[i] = (i % 2 == 0) ? 0.5f : -0.25f;
    clip->definition.SetAudioSamples(stereo.data(), 960);
    clip->SetLength(256);
    clip->start = 256;
    clip->track = track;
    track->phrases.AddItem(clip);

    RTAudioEngine engine;
    engine.SetFormat(48000, 480);
    SongPlayer player(&song, false, false, false);
    player.Cue(0, 0, -1, false);
    std::vector<float> mix(2 * 480);
    int64 firstSounding = -1;
    for (uint64 b = 0; b < 60 * 480 && firstSounding < 0; b += 480) {
        std::fill(mix.begin(), mix.end(), 0.0f);
        player.RenderBlock(b, 480, nullptr, nullptr, nullptr);
        player.MixAudioTracks(b, 480, mix.data());
        for (int32 k = 0; k < 480 && firstSounding < 0; ++k) {
            if (mix[2 * k] != 0.0f) {
                firstSounding = int64(b) + k;
                EXPECT_FLOAT_EQ(mix[2 * k], 0.5f);
                EXPECT_FLOAT_EQ(mix[2 * k + 1], -0.25f);
            }
        }
    }
    EXPECT_EQ(firstSounding, 24000);
}

} // namespace

// A render may switch a track to its other event list while a reader holds the first: the reader gives back
// the list it took, so the other is never released by a thread that does not hold it and the first is free
// again for the render thread.
TEST(SongPlayerSourceTest, TheTrackListTakenIsTheOneGivenBackAfterTheSongSwitchesLists) {
    Song song;
    Track* track = song.CreateTrack(nullptr, 0);
    ASSERT_NE(track, nullptr);
    SongPlayerSource source(&song, false);
    MIDIEventList* taken = source.LockTrackEvents(0, true);
    ASSERT_EQ(taken, &track->EventListAt(song.renderSlot));
    song.renderSlot ^= 1;
    ASSERT_NE(source.TrackEvents(0), taken);
    source.UnlockTrackEvents(0, taken);
    EXPECT_FALSE(taken->Lock().IsHeldByCurrentThread());
    bool free = false;
    std::thread([&] {
        free = taken->TryLock();
        if (free)
            taken->Unlock();
    }).join();
    EXPECT_TRUE(free);
}
