#include "BaseClasses/Audio/SongPlayer.h"

#include "AudioTestSupport.h"
#include "BaseClasses/Core/VstAbi.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "FakePlayerSong.h"
#include "OfflineRenderSupport.h"
#include "Platform/MidiPortsMemory.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <thread>

namespace {

struct Queued {
    uint64 time; // on the synthesiser's counter: samples since the player's first block
    uint8 status;
    uint8 channel;
    uint8 data1;
    uint8 data2;
    int32 block; // the player block that queued it
};

struct CallbackLog {
    std::vector<std::pair<int32, float>> positions;
    int32 stops = 0;
};

void OnPosition(int32 tick, float tempo, void* argument) {
    static_cast<CallbackLog*>(argument)->positions.emplace_back(tick, tempo);
}

void OnStopped(void* argument) {
    ++static_cast<CallbackLog*>(argument)->stops;
}

using Note = FakePlayerSong::Note;

// Drives a player over a fake song block by block and keeps what reached the SoundFont queue.
class SongPlayerTest : public SynthFixture {
protected:
    SongPlayer& MakePlayer(float bpm, int32 length, bool temporary = false) {
        song = new FakePlayerSong(bpm, length);
        player = std::make_unique<SongPlayer>(song, temporary, true);
        player->SetCallbacks(&OnPosition, &OnStopped, &log);
        return *player;
    }

    // Runs one block at the next position and collects the events it queued.
    void Block(uint32 frames) {
        player->RenderBlock(next, frames, nullptr, nullptr, nullptr);
        synth->Queue().Drain(
            UINT64_MAX,
            [](void* context, const SynthQueueEntry& entry) {
                auto* self = static_cast<SongPlayerTest*>(context);
                self->queued.push_back(
                    {entry.time, entry.status, entry.channel, entry.data1, entry.data2, self->blocks});
            },
            this, true);
        next += frames;
        ++blocks;
    }
    void Blocks(int32 count, uint32 frames) {
        for (int32 i = 0; i < count; ++i)
            Block(frames);
    }
    // Runs the blocks on a thread of their own while an edit holds the song, waited for on a condition
    // with a time-out: false when they waited for the song.
    bool BlocksWhileTheSongIsHeld(int32 count, uint32 frames) {
        std::unique_lock<std::mutex> edit(song->songLock);
        std::future<void> done = std::async(std::launch::async, [&] { Blocks(count, frames); });
        const bool returned = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        edit.unlock();
        done.get();
        return returned;
    }

    std::vector<Queued> NoteOns() const {
        std::vector<Queued> out;
        for (const Queued& q : queued)
            if (q.status == 0x90)
                out.push_back(q);
        return out;
    }
    std::vector<Queued> Controllers(uint8 number) const {
        std::vector<Queued> out;
        for (const Queued& q : queued)
            if (q.status == 0xB0 && q.data1 == number)
                out.push_back(q);
        return out;
    }

    FakePlayerSong* song = nullptr;
    std::unique_ptr<SongPlayer> player;
    CallbackLog log;
    std::vector<Queued> queued;
    uint64 next = 0;
    int32 blocks = 0;
};

TEST_F(SongPlayerTest, NotesAreQueuedAtTheSampleOfTheirTickInTheBlockThatHoldsIt) {
    SongPlayer& p = MakePlayer(120.0f, 4096);
    song->AddTrack(PlayerTrack::kSoundFont, 3,
                   {{0, 0, 60, 100}, {128, 1, 60, 0}, {256, 0, 62, 90}, {260, 0, 64, 80}, {512, 0, 67, 70}});
    p.Cue(0, 0, -1, false);
    EXPECT_EQ(log.positions, (std::vector<std::pair<int32, float>>{{0, 120.0f}}));
    // Blocks of 375 frames are 4 ticks at 120 BPM and 48 kHz: tick 256 begins block 64, tick 260 block 65.
    next = 1000;
    Blocks(200, 375);

    const std::vector<Queued> ons = NoteOns();
    ASSERT_EQ(ons.size(), 4u);
    struct Case {
        uint64 sample;
        int32 block;
        uint8 key;
    };
    const Case cases[] = {{0, 0, 60}, {24000, 64, 62}, {24375, 65, 64}, {48000, 128, 67}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ons[i].time, cases[i].sample) << i;
        EXPECT_EQ(ons[i].block, cases[i].block) << i;
        EXPECT_EQ(ons[i].data1, cases[i].key) << i;
        EXPECT_EQ(ons[i].channel, 2) << "the track's channel 3 is sent as 2";
    }
    // The note-off was normalised to a status and written back.
    ASSERT_EQ(queued.size(), 5u);
    EXPECT_EQ(queued[1].status, 0x80);
    EXPECT_EQ(queued[1].time, 12000u);
    EXPECT_EQ(p.position.load(), int64(199) * 375);
}

TEST_F(SongPlayerTest, EventsBeforeTheStartTickAreNeverSent) {
    SongPlayer& p = MakePlayer(120.0f, 4096);
    song->AddTrack(PlayerTrack::kSoundFont, 1, {{200, 0, 50, 100}, {299, 0, 51, 100}, {300, 0, 52, 100}});
    p.Cue(300, 0, -1, false);
    Blocks(10, 480);
    const std::vector<Queued> ons = NoteOns();
    ASSERT_EQ(ons.size(), 1u);
    EXPECT_EQ(ons[0].data1, 52);
    EXPECT_EQ(ons[0].time, 0u) << "the start tick plays at the first block";
}

TEST_F(SongPlayerTest, WindowsAlignToQuarterNotesAndALocateRendersItsOwnWindow) {
    SongPlayer& p = MakePlayer(120.0f, 4096);
    song->AddTrack(PlayerTrack::kSoundFont, 1);
    p.Cue(300, 0, -1, false);
    Block(480);
    // Cue renders the first window whatever the start; the first block renders the one holding 300.
    ASSERT_EQ(song->renders.size(), 2u);
    EXPECT_EQ(song->renders[0], (std::pair<int32, int32>{0, 256}));
    EXPECT_EQ(song->renders[1], (std::pair<int32, int32>{256, 512}));
    // Blocks move on window by window.
    Blocks(50, 480);
    EXPECT_EQ(song->renders.back(), (std::pair<int32, int32>{512, 768}));

    song->renders.clear();
    p.Locate(100);
    Block(480);
    ASSERT_FALSE(song->renders.empty());
    EXPECT_EQ(song->renders.front(), (std::pair<int32, int32>{0, 256}));
    // A locate silences what was sounding, at the block where it takes effect.
    ASSERT_EQ(Controllers(123).size(), 1u);
    EXPECT_EQ(Controllers(123)[0].block, blocks - 1);
    EXPECT_EQ(song->tracks[0]->resets, 2) << "reset at the cue and at the locate";
}

TEST_F(SongPlayerTest, ALoopWrapsInsideTheBlockWithAnAllNotesOffAtTheWrapSample) {
    SongPlayer& p = MakePlayer(120.0f, 4096);
    song->AddTrack(PlayerTrack::kSoundFont, 1, {{0, 0, 60, 100}, {768, 0, 67, 100}, {1000, 1, 67, 0}});
    p.Cue(0, 0, 1024, true);
    // 448-frame blocks: the loop end at sample 96000 lies inside block 214 (95872 .. 96320).
    Blocks(216, 448);

    const std::vector<Queued> ons = NoteOns();
    ASSERT_EQ(ons.size(), 3u);
    EXPECT_EQ(ons[0].time, 0u);
    EXPECT_EQ(ons[1].time, 72000u);
    EXPECT_EQ(ons[2].time, 96000u) << "the loop start plays at the wrap sample";
    EXPECT_EQ(ons[2].block, 214) << "in the block that crosses the loop end";
    const std::vector<Queued> offs = Controllers(123);
    ASSERT_EQ(offs.size(), 1u);
    EXPECT_EQ(offs[0].time, 96000u);
    EXPECT_EQ(offs[0].block, 214);
    // The all-notes-off comes before the loop's first note at the same sample.
    const auto offAt =
        std::find_if(queued.begin(), queued.end(), [](const Queued& q) { return q.status == 0xB0; });
    EXPECT_EQ(offAt->data1, 123);
    EXPECT_EQ((offAt + 1)->status, 0x90);
    EXPECT_EQ(log.positions.back(), (std::pair<int32, float>{0, 120.0f}));
    EXPECT_EQ(p.position.load(), int64(215) * 448 - 96000);
    EXPECT_TRUE(p.running.load());
    EXPECT_EQ(log.stops, 0);
}

TEST_F(SongPlayerTest, AWrapIsCountedOnceThePositionLiesPastIt) {
    // The follower reads the count first and then the position: counted at the wrap's block, the
    // position read after it would still lie before the loop's end.
    SongPlayer& p = MakePlayer(120.0f, 4096);
    song->AddTrack(PlayerTrack::kSoundFont, 1, {{0, 0, 60, 100}});
    p.Cue(512, 512, 1024, true);
    // The loop end at sample 96000 lies inside block 214 of 448 frames (from sample 48000).
    Blocks(107, 448);
    EXPECT_EQ(p.wraps.load(), 0u);
    Block(448);
    EXPECT_EQ(p.wraps.load(), 0u) << "the wrap's own block";
    Block(448);
    EXPECT_EQ(p.wraps.load(), 1u);
    EXPECT_EQ(p.lastWrapTick.load(), 512);
    EXPECT_LT(p.position.load(), int64(96000)) << "the pass after the wrap";
    // A wrap at a block's start is counted in that block.
    p.Cue(512, 512, 1024, true);
    Blocks(100, 480);
    EXPECT_EQ(p.wraps.load(), 1u);
    Block(480);
    EXPECT_EQ(p.wraps.load(), 2u);
    // A new cue owes no wrap to the pass before it.
    p.Cue(512, 512, 1024, true);
    Blocks(108, 448);
    p.Cue(0, 0, 1024, true);
    Block(448);
    EXPECT_EQ(p.wraps.load(), 2u);
}

TEST_F(SongPlayerTest, WithoutLoopThePlayerStopsWhereTheRangeEnds) {
    struct Case {
        int32 endTick;
        uint32 frames;
        int32 stopBlock; // the block in which running goes off
        size_t notes;    // notes sent before the stop
    };
    // End 1024 is a window end: the player stops in the block that crosses it (96000 in block 214 of
    // 448 frames). End 1000 lies inside a window: it stops in the first block that begins at or after
    // 93750 (block 210 begins at 94080).
    for (const Case& c : {Case{1024, 448, 214, 3}, Case{1000, 448, 210, 2}}) {
        SongPlayer& p = MakePlayer(120.0f, 4096);
        log = CallbackLog();
        queued.clear();
        next = 0;
        blocks = 0;
        song->AddTrack(PlayerTrack::kSoundFont, 1, {{0, 0, 60, 100}, {990, 0, 61, 100}, {1020, 0, 62, 100}});
        p.Cue(0, 0, c.endTick, false);
        int32 stoppedIn = -1;
        for (int32 i = 0; i < 230 && stoppedIn < 0; ++i) {
            Block(c.frames);
            if (!p.running.load())
                stoppedIn = i;
        }
        EXPECT_EQ(stoppedIn, c.stopBlock) << c.endTick;
        EXPECT_EQ(log.stops, 1) << c.endTick;
        EXPECT_EQ(NoteOns().size(), c.notes) << c.endTick;
        // The stop is delivered in the next block: every instrument silenced at its first sample.
        EXPECT_TRUE(Controllers(123).empty());
        Block(c.frames);
        ASSERT_EQ(Controllers(123).size(), 1u);
        EXPECT_EQ(Controllers(123)[0].time, uint64(stoppedIn + 1) * c.frames);
        Block(c.frames);
        EXPECT_EQ(Controllers(123).size(), 1u) << "delivered once";
    }
}

TEST_F(SongPlayerTest, StopSilencesInTheNextBlockThenFadesTheAudioTracksOut) {
    SongPlayer& p = MakePlayer(120.0f, 4096);
    song->AddTrack(PlayerTrack::kSoundFont, 1, {{0, 0, 60, 100}});
    song->AddTrack(PlayerTrack::kAudio, 1).audioLevel = 0.5f;
    p.Cue(0, 0, -1, false);
    std::vector<float> mix(480 * 2, 0.0f);
    for (int32 i = 0; i < 3; ++i) {
        Block(480);
        std::fill(mix.begin(), mix.end(), 0.0f);
        p.MixAudioTracks(next - 480, 480, mix.data());
        EXPECT_FLOAT_EQ(mix[0], 0.5f);
    }
    p.Stop();
    EXPECT_FALSE(p.running.load());
    EXPECT_EQ(log.stops, 1);
    EXPECT_TRUE(Controllers(123).empty()) << "nothing is sent from the user's thread";

    Block(480);
    ASSERT_EQ(Controllers(123).size(), 1u);
    EXPECT_EQ(Controllers(123)[0].time, 3u * 480);
    std::fill(mix.begin(), mix.end(), 0.0f);
    p.MixAudioTracks(next - 480, 480, mix.data());
    for (int32 k = 0; k < 40; ++k) {
        EXPECT_NEAR(mix[2 * k], 0.5 * std::pow(0.9, k), 1e-5) << k;
        EXPECT_NEAR(mix[2 * k + 1], 0.5 * std::pow(0.9, k), 1e-5) << k;
    }
    for (int32 k = 40; k < 480; ++k)
        ASSERT_EQ(mix[2 * k], 0.0f) << k;
    // The next block is silent and sends nothing.
    const size_t before = queued.size();
    Block(480);
    std::fill(mix.begin(), mix.end(), 0.0f);
    p.MixAudioTracks(next - 480, 480, mix.data());
    EXPECT_EQ(queued.size(), before);
    EXPECT_EQ(mix[0], 0.0f);
}

TEST_F(SongPlayerTest, ATemporaryPlayerAsksToBeDisposedOnceItsStopIsDelivered) {
    SongPlayer& p = MakePlayer(120.0f, 512, true);
    song->AddTrack(PlayerTrack::kSoundFont, 1, {{0, 0, 60, 100}});
    p.Cue(0, 0, -1, false);
    // 512 ticks are 100 blocks: the end stops the player in block 100, block 101 delivers the stop.
    Blocks(101, 480);
    EXPECT_FALSE(p.running.load());
    EXPECT_FALSE(p.disposeRequested.load());
    Block(480);
    EXPECT_TRUE(p.disposeRequested.load());
    EXPECT_EQ(Controllers(123).size(), 1u);
}

TEST_F(SongPlayerTest, QueuedChordsAndSongsContinueWithoutTheStoppedCallback) {
    bool playedDeleted = false;
    song = new FakePlayerSong(120.0f, 512, &playedDeleted);
    player = std::make_unique<SongPlayer>(song, false, true);
    player->SetCallbacks(&OnPosition, &OnStopped, &log);
    song->AddTrack(PlayerTrack::kSoundFont, 1, {{0, 0, 60, 100}});
    Chord* chord = new Chord();
    chord->base = 7;
    player->QueueChord(chord);
    bool firstDeleted = false;
    auto* first = new FakePlayerSong(120.0f, 512, &firstDeleted);
    first->AddTrack(PlayerTrack::kSoundFont, 1, {{0, 0, 70, 100}});
    auto* second = new FakePlayerSong(120.0f, 512);
    second->AddTrack(PlayerTrack::kSoundFont, 1, {{0, 0, 72, 100}});
    player->QueueSource(first);
    player->QueueSource(second);
    EXPECT_TRUE(firstDeleted) << "a second queued song replaces the first";

    // 512 ticks are 48000 samples, 100 blocks of 480: the first pass, then the pass with the queued
    // chord as the root chord, then the queued song.
    player->Cue(0, 0, -1, false);
    Blocks(150, 480);
    EXPECT_EQ(song->rootChords, std::vector<int32>{7});
    EXPECT_EQ(log.stops, 0);
    Blocks(100, 480);
    // The render thread frees nothing: the song the queued one replaced waits for the user's side.
    EXPECT_FALSE(playedDeleted);
    EXPECT_EQ(player->GetSource(), second);
    EXPECT_TRUE(player->running.load());
    EXPECT_EQ(log.stops, 0);
    Blocks(100, 480);
    EXPECT_FALSE(player->running.load());
    EXPECT_EQ(log.stops, 1);

    std::vector<uint8> keys;
    for (const Queued& q : NoteOns())
        keys.push_back(q.data1);
    EXPECT_EQ(keys, (std::vector<uint8>{60, 60, 72}));
    // Each move to the next pass silenced the instruments where the new pass began.
    EXPECT_EQ(Controllers(123).size(), 3u);
    player.reset();
    EXPECT_TRUE(playedDeleted) << "the replaced song goes with the player";
}

TEST_F(SongPlayerTest, ATempoChangeContinuesFromTheTickThatWasPlaying) {
    SongPlayer& p = MakePlayer(120.0f, 4096);
    song->AddTrack(PlayerTrack::kSoundFont, 1, {{600, 0, 60, 100}});
    p.Cue(0, 0, -1, false);
    Blocks(100, 480);
    // The last block began at 47520, tick 506.88 at 120 BPM.
    p.ComputeTick();
    EXPECT_EQ(p.currentTick, 506);
    song->tempo = 60.0f;
    p.Resync();
    Blocks(100, 480);
    const std::vector<Queued> ons = NoteOns();
    ASSERT_EQ(ons.size(), 1u);
    // Tick 600 is 94 ticks after 506: 17625 samples at 60 BPM after the block that took the change.
    EXPECT_EQ(ons[0].time, 17625u);
    EXPECT_EQ(ons[0].block, 100 + 17625 / 480);
    EXPECT_TRUE(Controllers(123).empty()) << "a resync silences nothing";
}

// Between the new tempo map and the render thread's next block the position is still anchored on the
// old map: read then, it would put the playhead where the old samples fall on the new map (twice as far
// at half the tempo here), so it is not offered until the block has taken the change.
TEST_F(SongPlayerTest, ThePlayedPositionWaitsForTheBlockThatTakesATempoChange) {
    SongPlayer& p = MakePlayer(120.0f, 4096);
    song->AddTrack(PlayerTrack::kSoundFont, 1, {{600, 0, 60, 100}});
    int64 sample = -1;
    p.Cue(0, 0, -1, false);
    EXPECT_FALSE(p.PlayedPosition(&sample)) << "a start not yet taken";
    Blocks(100, 480);
    ASSERT_TRUE(p.PlayedPosition(&sample));
    EXPECT_EQ(sample, 47520);
    p.ComputeTick();
    ASSERT_EQ(p.currentTick, 506);
    song->tempo = 60.0f;
    p.Resync();
    EXPECT_FALSE(p.PlayedPosition(&sample));
    Block(480);
    ASSERT_TRUE(p.PlayedPosition(&sample));
    // Tick 506 at 60 BPM, 187.5 samples a tick.
    EXPECT_EQ(sample, 94875);
}

// Between ComputeTick and Resync the render thread holds the song: a block then, before or after the new
// map, plays nothing. Played on, the block on the old map would play the note at 514 that the resync at
// 506 plays again, and the block on the new map with the old anchoring would jump back to tick 256 and
// play the note at 300 a second time.
TEST_F(SongPlayerTest, BlocksBetweenComputeTickAndResyncHoldTheSong) {
    SongPlayer& p = MakePlayer(120.0f, 4096);
    song->AddTrack(PlayerTrack::kSoundFont, 1, {{300, 0, 48, 100}, {514, 0, 60, 100}});
    p.Cue(0, 0, -1, false);
    Blocks(100, 480);
    p.ComputeTick();
    ASSERT_EQ(p.currentTick, 506);
    Block(480);
    song->ChangeTempo(60.0f);
    int64 sample = -1;
    EXPECT_FALSE(p.PlayedPosition(&sample));
    Block(480);
    EXPECT_EQ(p.position.load(), 47520) << "the song's time stood still";
    p.Resync();
    Blocks(20, 480);
    const std::vector<Queued> ons = NoteOns();
    ASSERT_EQ(ons.size(), 2u);
    EXPECT_EQ(ons[0].data1, 48);
    EXPECT_EQ(ons[1].data1, 60);
    // Tick 514 is 8 ticks after 506: 1500 samples at 60 BPM after the block that took the resync.
    EXPECT_EQ(ons[1].time, 1500u);
    EXPECT_EQ(ons[1].block, 102 + 1500 / 480);
}

// A tempo map changed without ComputeTick and Resync (a tempo edit in the song editor) is taken up by the
// render thread at its next block, from the tick its last block ended at: the song plays on from there,
// neither jumping back nor playing a note twice.
TEST_F(SongPlayerTest, ANewTempoMapIsTakenUpAtTheNextBlockFromTheTickPlayedTo) {
    SongPlayer& p = MakePlayer(120.0f, 4096);
    song->AddTrack(PlayerTrack::kSoundFont, 1, {{300, 0, 48, 100}, {600, 0, 60, 100}});
    p.Cue(0, 0, -1, false);
    Blocks(100, 480);
    int64 sample = -1;
    ASSERT_TRUE(p.PlayedPosition(&sample));
    // The blocks ended at sample 48000, tick 512 at 120 BPM.
    song->ChangeTempo(60.0f);
    EXPECT_FALSE(p.PlayedPosition(&sample)) << "the position is anchored on the old map";
    Block(480);
    ASSERT_TRUE(p.PlayedPosition(&sample));
    EXPECT_EQ(sample, 512 * 375 / 2) << "tick 512 at 187.5 samples a tick";
    Blocks(100, 480);
    const std::vector<Queued> ons = NoteOns();
    ASSERT_EQ(ons.size(), 2u);
    EXPECT_EQ(ons[0].data1, 48);
    // Tick 600 is 88 ticks after 512: 16500 samples after the block that took the change.
    EXPECT_EQ(ons[1].time, 48000u + 16500u);
    // A map rebuilt with the same tempo keeps the song sample: nothing plays twice, nothing is skipped.
    song->ChangeTempo(60.0f);
    Blocks(10, 480);
    EXPECT_EQ(NoteOns().size(), 2u);
    EXPECT_TRUE(Controllers(123).empty()) << "taking up a new map silences nothing";
}

// ComputeTick on the user's thread while the render thread plays: the tick it takes is one a block
// began at, never a mix of two blocks' fields, and each bracket goes on from where the last one left it.
TEST_F(SongPlayerTest, ComputeTickOnAnotherThreadTakesTheTickOfAWholeBlock) {
    SongPlayer& p = MakePlayer(120.0f, 1 << 20);
    song->AddTrack(PlayerTrack::kSoundFont, 1, {});
    p.Cue(0, 0, -1, false);
    Block(480);
    std::atomic<bool> done{false};
    std::thread render([&] {
        for (int32 i = 0; i < 4000; ++i)
            p.RenderBlock(next + uint64(i) * 480, 480, nullptr, nullptr, nullptr);
        done = true;
    });
    // Every tick lies within what the blocks have played; a resync's round trip from tick to sample and
    // back may give the tick before.
    const int32 most = song->SampleToTick(int64(next) + 4000 * 480);
    int32 last = 0;
    int32 brackets = 0;
    while (!done.load()) {
        p.ComputeTick();
        EXPECT_GE(p.currentTick, last - 1);
        EXPECT_LE(p.currentTick, most);
        last = p.currentTick;
        p.Resync();
        ++brackets;
    }
    render.join();
    EXPECT_GT(brackets, 0);
}

TEST_F(SongPlayerTest, EachTrackPlaysOnItsOwnKindOfInstrument) {
    SetMidiEngine(std::make_unique<RTMidiEngine>(std::make_unique<MidiPortsMemory>(), false));
    VSTiInstance instance("/nonexistent/plugin.so", 0);
    SongPlayer& p = MakePlayer(120.0f, 4096);
    const std::vector<Note> notes = {{0, 0, 60, 100}, {128, 1, 60, 0}};
    song->AddTrack(PlayerTrack::kVstInstrument, 2, notes).info.vsti = &instance;
    song->AddTrack(PlayerTrack::kVstInstrument, 3, notes); // no instance: nothing to send to
    song->AddTrack(PlayerTrack::kSoundFont, 4, notes).info.muted = true;
    FakePlayerSong::Track& midi = song->AddTrack(PlayerTrack::kMidiDevice, 10, {{0, 0, 36, 110}});
    midi.info.outputId = 5;
    song->AddTrack(PlayerTrack::kAudio, 1, notes);
    p.Cue(0, 0, -1, false);
    next = 4800;
    Blocks(30, 480);

    // The VST instrument's block list gets driver times and the kinds as the track stored them.
    MIDIEventList& block = instance.blockEvents;
    ASSERT_EQ(block.CountEvents(), 2);
    EXPECT_EQ(block.EventAt(0).time, 4800);
    EXPECT_EQ(block.EventAt(0).kind, 0);
    EXPECT_EQ(block.EventAt(0).channel, 1);
    EXPECT_EQ(block.EventAt(1).time, 4800 + 12000);
    EXPECT_EQ(block.EventAt(1).kind, 1);
    EXPECT_TRUE(queued.empty()) << "the muted SoundFont track sends nothing";

    // The MIDI-device track's note went onto the MIDI clock for its output.
    MidiClock* clock = ExistingMidiEngine()->Clock();
    ASSERT_EQ(clock->CountPending(), 1);
    CxList due;
    clock->TakeDueEvents(0, int64(1) << 40, due, 5);
    ASSERT_EQ(due.CountItems(), 1);
    const auto* slot = static_cast<MidiClockSlot*>(due.ItemAt(0));
    EXPECT_EQ(slot->status, 0x90);
    EXPECT_EQ(slot->channel, 9);
    EXPECT_EQ(slot->data1, 36);
    EXPECT_EQ(slot->data2, 110);
    EXPECT_EQ(slot->handler, &RTMidiEngine::SendClockEvent);
    clock->ReleaseTaken(due);

    // A stop silences each of them: controller 123 on the VST block list and on the clock.
    p.Stop();
    Block(480);
    ASSERT_EQ(block.CountEvents(), 3);
    EXPECT_EQ(block.EventAt(2).kind, 0xB0);
    EXPECT_EQ(block.EventAt(2).number, 123);
    EXPECT_EQ(block.EventAt(2).time, int64(next - 480));
    EXPECT_GE(clock->CountPending(), 1);
    SetMidiEngine(nullptr);
}

TEST_F(SongPlayerTest, AListHeldByAnotherThreadIsSkippedForTheBlockWithoutWaiting) {
    SongPlayer& p = MakePlayer(120.0f, 4096);
    FakePlayerSong::Track& track =
        song->AddTrack(PlayerTrack::kSoundFont, 1, {{0, 0, 60, 100}, {8, 0, 61, 100}});
    p.Cue(0, 0, -1, false);
    Block(480); // the first window is rendered and tick 0 sent
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        std::lock_guard<std::mutex> guard(track.lock);
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    // Tick 8 (750) falls into the second block, which finds the list taken.
    Block(480);
    release.set_value();
    holder.join();
    Blocks(5, 480);
    const std::vector<Queued> ons = NoteOns();
    ASSERT_EQ(ons.size(), 1u);
    EXPECT_EQ(ons[0].data1, 60) << "the skipped block's note is not sent later";
}

// The song is held by an edit across two windows: the blocks return at once, and the first block after
// the release renders from the first window owed: what fell due meanwhile plays late at that block's start
// (the note-off of the note before, then the note begun meanwhile), the rest at its own samples.
TEST_F(SongPlayerTest, ABusySongIsNotWaitedForAndItsWindowIsRenderedOnceFree) {
    SongPlayer& p = MakePlayer(120.0f, 4096);
    song->AddTrack(PlayerTrack::kSoundFont, 1,
                   {{0, 0, 60, 100}, {300, 1, 60, 0}, {300, 0, 62, 90}, {600, 0, 64, 80}});
    p.Cue(0, 0, -1, false);
    // 375 frames are 4 ticks: the window of tick 256 begins at block 64, that of 512 at block 128.
    Blocks(60, 375);
    const size_t rendersBefore = song->renders.size();
    ASSERT_TRUE(BlocksWhileTheSongIsHeld(84, 375)) << "the render waited for the song";
    EXPECT_EQ(song->renders.size(), rendersBefore) << "nothing rendered while the song was held";
    Block(375); // block 144, tick 576
    ASSERT_FALSE(song->renders.empty());
    EXPECT_EQ(song->renders.back(), std::make_pair(256, 768)) << "from the first window owed";
    Blocks(20, 375);

    const std::vector<Queued> ons = NoteOns();
    ASSERT_EQ(ons.size(), 3u);
    EXPECT_EQ(ons[0].data1, 60);
    EXPECT_EQ(ons[1].data1, 62) << "tick 300's note is begun late, not lost";
    EXPECT_EQ(ons[1].time, 54000u);
    EXPECT_EQ(ons[1].block, 144);
    EXPECT_EQ(ons[2].data1, 64);
    EXPECT_EQ(ons[2].time, 56250u) << "tick 600 plays at its own sample";
    std::vector<Queued> offs;
    for (const Queued& q : queued)
        if (q.status == 0x80)
            offs.push_back(q);
    ASSERT_EQ(offs.size(), 1u);
    EXPECT_EQ(offs[0].data1, 60);
    EXPECT_EQ(offs[0].time, 54000u) << "the owed note-off at the start of the first block rendered";
    EXPECT_EQ(offs[0].block, 144);
}

// An edit that holds the song far longer than a block may render loses nothing: what fell due meanwhile
// is caught up over the following blocks, a bounded range each, every note begun and every note ended.
TEST_F(SongPlayerTest, ASongHeldForManyWindowsLosesNoNote) {
    SongPlayer& p = MakePlayer(120.0f, 32 * 256);
    std::vector<FakePlayerSong::Note> events;
    for (int32 beat = 0; beat < 30; ++beat) {
        events.push_back({beat * 256, 0, uint8(40 + beat), 100});
        events.push_back({beat * 256 + 128, 1, uint8(40 + beat), 0});
    }
    song->AddTrack(PlayerTrack::kSoundFont, 1, events);
    p.Cue(0, 0, -1, false);
    Blocks(10, 375);
    // 20 beats held: 1280 blocks of 4 ticks.
    ASSERT_TRUE(BlocksWhileTheSongIsHeld(1280, 375));
    Blocks(800, 375);
    std::vector<int32> on, off;
    for (const Queued& q : queued) {
        if (q.status == 0x90)
            on.push_back(q.data1);
        else if (q.status == 0x80)
            off.push_back(q.data1);
    }
    std::vector<int32> every;
    for (int32 beat = 0; beat < 30; ++beat)
        every.push_back(40 + beat);
    EXPECT_EQ(on, every);
    EXPECT_EQ(off, every);
    for (const auto& [from, to] : song->renders)
        EXPECT_LE(to - from, 9 * 256) << from;
}

// A tempo change while the song is held re-anchors the timeline inside the window already rendered:
// its lists still hold that window, so its notes play on, at their samples on the new map.
TEST_F(SongPlayerTest, AWindowAlreadyRenderedPlaysOnWhileTheSongIsBusy) {
    SongPlayer& p = MakePlayer(120.0f, 4096);
    song->AddTrack(PlayerTrack::kSoundFont, 1, {{0, 0, 60, 100}, {200, 0, 62, 90}});
    p.Cue(0, 0, -1, false);
    Blocks(20, 375); // up to tick 80
    const size_t rendersBefore = song->renders.size();
    song->ChangeTempo(60.0f);
    ASSERT_TRUE(BlocksWhileTheSongIsHeld(70, 375));
    EXPECT_EQ(song->renders.size(), rendersBefore);
    const std::vector<Queued> ons = NoteOns();
    ASSERT_EQ(ons.size(), 2u);
    // Tick 200 is 120 ticks after the re-anchoring at block 20: 22500 samples at 60 BPM.
    EXPECT_EQ(ons[1].data1, 62);
    EXPECT_EQ(ons[1].time, 7500u + 22500u);
}

// Bridged, the song held by an edit across a window: the note-off due meanwhile still reaches the host
// at the first block rendered after, on each port that plays the track, and the note due meanwhile is
// begun there, late rather than lost.
TEST_F(SongPlayerTest, BridgedANoteOffDueWhileTheSongWasHeldStillEndsItsNoteOnItsPort) {
    SongPlayer& p = MakePlayer(120.0f, 4096);
    FakePlayerSong::Track& midi =
        song->AddTrack(PlayerTrack::kMidiDevice, 2, {{0, 0, 40, 90}, {300, 1, 40, 0}, {300, 0, 42, 90}});
    midi.info.bridgePort = 3;
    p.Cue(0, 0, -1, false);
    std::vector<VstMidiEvent> sent;
    int64 h = 10000;
    // 375 frames are 4 ticks; the other port's block comes first, as the companions' blocks may.
    auto blocks = [&](int32 count) {
        for (int32 i = 0; i < count; ++i, h += 375) {
            for (int32 port : {5, 3}) {
                std::vector<VstMidiEvent> events(16);
                int32 n = 0;
                p.RenderBridgeBlock(false, false, false, h, 375, &n, events.data(), 16, port, 7);
                sent.insert(sent.end(), events.begin(), events.begin() + n);
            }
        }
    };
    blocks(60); // to tick 240
    {
        std::unique_lock<std::mutex> edit(song->songLock);
        std::future<void> held = std::async(std::launch::async, [&] { blocks(84); }); // to tick 576
        ASSERT_EQ(held.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        edit.unlock();
        held.get();
    }
    const size_t beforeRelease = sent.size();
    blocks(4);
    ASSERT_EQ(beforeRelease, 1u) << "only the first note-on went out";
    ASSERT_EQ(sent.size(), 3u) << "the owed note-off, then the owed note-on, late";
    EXPECT_EQ(uint8(sent[1].midiData[0]), 0x81);
    EXPECT_EQ(sent[1].midiData[1], 40);
    EXPECT_EQ(sent[1].deltaFrames, 7) << "at the block's start";
    EXPECT_EQ(uint8(sent[2].midiData[0]), 0x91);
    EXPECT_EQ(sent[2].midiData[1], 42);
    EXPECT_EQ(sent[2].deltaFrames, 7);
}

// Bridged: the host's block positions drive the player; a jump re-anchors it and silences what sounded.
TEST_F(SongPlayerTest, TheBridgeFollowsTheHostAndReanchorsOnlyAtARealJump) {
    SongPlayer& p = MakePlayer(120.0f, 4096);
    song->AddTrack(PlayerTrack::kSoundFont, 1, {{0, 0, 60, 100}, {8, 0, 62, 100}});
    FakePlayerSong::Track& midi =
        song->AddTrack(PlayerTrack::kMidiDevice, 2, {{0, 0, 40, 90}, {8, 0, 41, 90}});
    midi.info.bridgePort = 3;
    p.Cue(0, 0, -1, false);
    std::vector<VstMidiEvent> events(16);
    int32 count = 0;
    auto bridge = [&](int64 h, bool tempoChanged, int32 port) {
        p.RenderBridgeBlock(false, tempoChanged, false, h, 256, &count, events.data(), 16, port, 5);
        std::vector<Queued> out;
        synth->Queue().Drain(
            UINT64_MAX,
            [](void* context, const SynthQueueEntry& e) {
                static_cast<std::vector<Queued>*>(context)->push_back(
                    {e.time, e.status, e.channel, e.data1, e.data2, 0});
            },
            &out, true);
        return out;
    };
    // The first block anchors the song at host sample 10000; the MIDI track's note goes to the host
    // with its delta frames plus the offset, on its channel.
    EXPECT_EQ(bridge(10000, false, 3).size(), 1u);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(events[0].deltaFrames, 5);
    EXPECT_EQ(uint8(events[0].midiData[0]), 0x91);
    EXPECT_EQ(events[0].midiData[1], 40);
    EXPECT_EQ(events[0].byteSize, int32(sizeof(VstMidiEvent)));
    // Tick 8 is 750 samples in: the third block of 256, 14 frames into it.
    EXPECT_TRUE(bridge(10256, false, 3).empty());
    const std::vector<Queued> third = bridge(10512, false, 3);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].data1, 62);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(events[1].deltaFrames, 750 - 512 + 5);

    struct Case {
        int64 h;
        bool tempoChanged;
        bool reanchors;
    };
    // From the block at 10512: 16 samples past the expected 10768 is no jump, 17 is; any step back is;
    // with the tempo changed none is.
    const Case cases[] = {{10784, false, false},
                          {11057, false, true},
                          {11000, false, true},
                          {20000, true, false},
                          {20272, false, false}};
    for (const Case& c : cases) {
        const std::vector<Queued> out = bridge(c.h, c.tempoChanged, 3);
        const bool silenced = std::any_of(out.begin(), out.end(),
                                          [](const Queued& q) { return q.status == 0xB0 && q.data1 == 123; });
        EXPECT_EQ(silenced, c.reanchors) << c.h;
    }

    // A stop is delivered to each port once; port 200 counts as 127.
    midi.info.bridgePort = 127;
    p.Stop();
    count = 0;
    bridge(30000, false, 200);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(uint8(events[0].midiData[0]), 0xB1);
    EXPECT_EQ(events[0].midiData[1], 123);
    count = 0;
    bridge(30256, false, 127);
    EXPECT_EQ(count, 0) << "port 127 has had its stop";
    midi.info.bridgePort = 4;
    bridge(30512, false, 4);
    EXPECT_EQ(count, 1) << "port 4 still had one to deliver";
}

// Three notes a second apart (the test sine's release is a quarter second) export to a WAVE whose
// sound starts at each note's sample, on the synthesiser's first 64-frame block at or after it.
TEST_F(SongPlayerTest, AThreeNoteSongExportsWithItsOnsetsWherePredicted) {
    auto render = [&](const std::string& path) {
        RTAudioEngine engine;
        engine.SetFormat(48000, 480);
        auto* fake = new FakePlayerSong(120.0f, 3072);
        fake->AddTrack(PlayerTrack::kSoundFont, 1,
                       {{0, 0, 60, 100},
                        {256, 1, 60, 0},
                        {1100, 0, 64, 100},
                        {1356, 1, 64, 0},
                        {2300, 0, 67, 100},
                        {2556, 1, 67, 0}});
        SongPlayer exporter(fake, false, false);
        engine.AddPlayer(&exporter, 7);
        exporter.Cue(0, 0, -1, false);
        std::vector<uint8> wave = RenderPlayerToWave(engine, &exporter, path, 48000 * 10);
        engine.RemovePlayer(&exporter);
        return wave;
    };
    synth = MakeSynth(48000);
    SelectPreset(0, 0, 0);
    const std::vector<uint8> first = render(temp / "three.wav");
    // 3072 ticks are 288000 frames: 600 blocks, and the block in which the player finds the end.
    ASSERT_EQ(first.size(), 44u + 601u * 480 * 4);
    const std::vector<int64> onsets = Onsets(WaveSamples(first), 4800);
    ASSERT_EQ(onsets.size(), 3u);
    // Ticks 0, 1100 and 2300 are samples 0, 103125 and 215625: blocks 0, 103168 and 215680.
    const int64 predicted[] = {0, 103168, 215680};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_GE(onsets[i], predicted[i]) << i;
        EXPECT_LT(onsets[i], predicted[i] + 64) << i;
    }
    // A fresh engine and synthesiser give the same bytes.
    synth = MakeSynth(48000);
    SelectPreset(0, 0, 0);
    EXPECT_EQ(render(temp / "again.wav"), first);
}

} // namespace
