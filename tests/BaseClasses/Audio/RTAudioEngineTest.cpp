#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/RenderRest.h"

#include "AudioTestSupport.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Core/SoundFile.h"
#include "BaseClasses/Midi/MidiClock.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Session/SoundFontInstrumentFile.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "OfflineRenderSupport.h"
#include "Platform/MidiPortsMemory.h"
#include "Platform/NullAudioOutput.h"
#include "tests/BaseClasses/Tracks/TrackTestSupport.h"
#include "tests/support/ThreadNames.h"
#include "tools/render/NoteListPlayer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <new>
#include <string>
#include <thread>

// Allocation counting for the render-path test. The replacement is global to the test program, so it
// only counts while a test has switched counting on; otherwise it is plain malloc/free.
namespace {
std::atomic<bool> gCountAllocations{false};
std::atomic<int64> gAllocations{0};

void* CountedAllocate(size_t size) {
    if (gCountAllocations.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}
} // namespace

void* operator new(size_t size) {
    return CountedAllocate(size);
}
void* operator new[](size_t size) {
    return CountedAllocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    if (gCountAllocations.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}

namespace {

class AllocationCounter {
public:
    AllocationCounter() {
        gAllocations = 0;
        gCountAllocations = true;
    }
    ~AllocationCounter() { gCountAllocations = false; }
    int64 Count() const { return gAllocations.load(); }
};

// A player that adds a constant to every sample after the instruments and notes its deletion.
class ConstantPlayer : public SongPlayer {
public:
    ConstantPlayer(float value, bool* deleted) : value(value), deleted(deleted) {}
    ~ConstantPlayer() override {
        if (deleted != nullptr)
            *deleted = true;
    }
    void RenderBlock(uint64, uint32, float*, float*, float*) override { ++blocks; }
    void MixAudioTracks(uint64, uint32 frames, float* mix) override {
        for (uint32 i = 0; i < frames * 2; ++i)
            mix[i] += value;
    }
    // Counted on the render thread, read by the test on its own.
    std::atomic<int32> blocks{0};

private:
    float value;
    bool* deleted;
};

class RTAudioEngineTest : public SynthFixture {
protected:
    // Empties the ring buffer into storage reserved once.
    void TakeRingInto(RTAudioEngine& engine) {
        int32 delivered = 0;
        engine.RingBuffer().Read(scratch.data(), int32(scratch.size() / 2), &delivered);
    }
    std::vector<float> scratch = std::vector<float>(8192 * 2);
    std::vector<float> TakeRing(RTAudioEngine& engine) {
        std::vector<float> frames(size_t(engine.RingBuffer().FramesAvailable()) * 2);
        int32 delivered = 0;
        engine.RingBuffer().Read(frames.data(), int32(frames.size() / 2), &delivered);
        frames.resize(size_t(delivered) * 2);
        return frames;
    }

    // A fresh engine and synthesiser play the note into a file; its bytes.
    std::vector<uint8> RenderNoteFile(const std::string& path, int32 fileType) {
        synth = MakeSynth(48000);
        SelectPreset(0);
        std::vector<uint8> bytes;
        {
            SoundFile file(path.c_str(), fileType, kSoundFileCreate);
            SoundFormat format{kEncodingPcm, 2, 16, 48000};
            EXPECT_EQ(file.SetFormat(&format), 0);
            RTAudioEngine engine;
            engine.SetFormat(48000, 480);
            auto* player = new NoteListPlayer({{1000, 0x90, 0, 60, 100}, {6000, 0x80, 0, 60, 0}}, 4800);
            engine.AddPlayer(player, 0);
            player->Cue();
            EXPECT_GT(engine.RenderOffline(player, &file, 48000), 0);
            engine.DeleteAllPlayers();
        }
        void* block = nullptr;
        const int32 size = ReadFileToBuffer(path.c_str(), &block);
        if (size > 0)
            bytes.assign(static_cast<uint8*>(block), static_cast<uint8*>(block) + size);
        std::free(block);
        return bytes;
    }
};

TEST_F(RTAudioEngineTest, OfflineRendersAreIdenticalAndStartOnTheNextBlockBoundary) {
    const std::vector<uint8> first = RenderNoteFile(temp / "a.wav", SoundFile::kWaveType);
    const std::vector<uint8> second = RenderNoteFile(temp / "b.wav", SoundFile::kWaveType);
    ASSERT_GT(first.size(), 44u);
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::string(first.begin(), first.begin() + 4), "RIFF");
    EXPECT_EQ(ReadLittleEndian32(first.data() + 4), uint32(first.size() - 8));
    EXPECT_EQ(ReadLittleEndian32(first.data() + 40), uint32(first.size() - 44));

    // The note at frame 1000 sounds from the block at 1024: every frame before is silent.
    const auto* samples = reinterpret_cast<const int16*>(first.data() + 44);
    const size_t frames = (first.size() - 44) / 4;
    size_t onset = frames;
    for (size_t i = 0; i < frames && onset == frames; ++i) {
        if (samples[2 * i] != 0 || samples[2 * i + 1] != 0)
            onset = i;
    }
    EXPECT_GE(onset, 1024u);
    EXPECT_LT(onset, 1088u);
    // Rendering ends with the player: the last event plus its tail, in whole blocks.
    EXPECT_EQ(frames % 480, 0u);
    EXPECT_GE(frames, 6000u + 4800u);
}

// The program keeps one synthesiser for its whole run: an export renders the same file however much the
// synthesiser played before it (nothing, the first time), with reverb and chorus on, wherever its counter
// stands and whatever still rings from before.
TEST_F(RTAudioEngineTest, OfflineRendersOfOneSynthesiserAreIdenticalWhateverItPlayedBefore) {
    delete SF2Synth::Get();
    CxMessage soundFonts(FourCC("sfnt"));
    synth = SF2Synth::Get(0.5f, 1, 1, &soundFonts, 48000);
    SelectPreset(0);
    RTAudioEngine engine;
    engine.SetFormat(48000, 480);
    const auto play = [&](int32 key, int32 frames) {
        synth->NoteOn(0, 0, key, 90);
        Render(frames);
        synth->NoteOff(0, 0, key);
        Render(333);
    };
    const auto renderNote = [&](const std::string& path) {
        auto* player = new NoteListPlayer({{1000, 0x90, 0, 60, 100}, {6000, 0x80, 0, 60, 0}}, 4800);
        engine.AddPlayer(player, 0);
        player->Cue();
        std::vector<uint8> bytes = RenderPlayerToWave(engine, player, path, 48000);
        engine.DeleteAllPlayers();
        return bytes;
    };
    const std::vector<uint8> first = renderNote(temp / "first.wav");
    // Between the exports it sounds a note of its own, still ringing as the next export starts, and runs
    // on by a count that is no multiple of its block.
    play(64, 1237);
    const std::vector<uint8> second = renderNote(temp / "second.wav");
    ASSERT_GT(first.size(), 44u);
    ASSERT_EQ(first.size(), second.size());
    const std::vector<int16> a = WaveSamples(first);
    const std::vector<int16> b = WaveSamples(second);
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i)
        differing += a[i] != b[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << "of " << a.size() << " samples";
    EXPECT_EQ(Onsets(a, 100), Onsets(b, 100));
}

// An independent reader finds the exported files' rate, channels and length.
TEST_F(RTAudioEngineTest, SoxReadsTheExportedFiles) {
    if (std::system("command -v soxi >/dev/null 2>&1 && command -v sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox is not installed (scripts/install-deps installs it)";
    struct Case {
        const char* name;
        int32 type;
        size_t header;
    };
    for (const Case& c :
         {Case{"export.wav", SoundFile::kWaveType, 44}, Case{"export.aif", SoundFile::kAiffType, 54}}) {
        const std::string path = temp / c.name;
        const std::vector<uint8> bytes = RenderNoteFile(path, c.type);
        ASSERT_GT(bytes.size(), c.header);
        const std::string frames = std::to_string((bytes.size() - c.header) / 4) + "\n";
        auto ask = [&](const std::string& command) {
            std::string answer;
            if (FILE* pipe = ::popen((command + " '" + path + "' 2>/dev/null").c_str(), "r")) {
                char line[256];
                while (std::fgets(line, sizeof(line), pipe) != nullptr)
                    answer += line;
                ::pclose(pipe);
            }
            return answer;
        };
        EXPECT_EQ(ask("soxi -r"), "48000\n") << c.name;
        EXPECT_EQ(ask("soxi -c"), "2\n") << c.name;
        EXPECT_EQ(ask("soxi -s"), frames) << c.name;
        EXPECT_EQ(ask("sox --i -b"), "16\n") << c.name;
        EXPECT_EQ(ask("sox --i -s"), frames) << c.name;
    }
}

TEST_F(RTAudioEngineTest, TheRenderPassAllocatesNothing) {
    SelectPreset(0);
    RTAudioEngine engine;
    engine.SetFormat(48000, 480);
    std::vector<TimedMidiEvent> events;
    for (uint64 t = 0; t < 96000; t += 1200) {
        events.push_back({t, 0x90, 0, uint8(48 + t / 1200 % 24), 100});
        events.push_back({t + 200, 0xB0, 0, 7, uint8(t / 1200 % 128)});
        events.push_back({t + 900, 0x80, 0, uint8(48 + t / 1200 % 24), 0});
    }
    auto* player = new NoteListPlayer(std::move(events), 4800);
    engine.AddPlayer(player, 0);
    player->Cue();
    std::vector<int16> device(480 * 2);
    {
        // The counter sees allocations at all.
        AllocationCounter probe;
        delete new int(1);
        EXPECT_EQ(probe.Count(), 1);
    }
    // One block first, so everything made on first use exists.
    engine.RenderBlock(480, 480, true);
    TakeRing(engine);
    {
        AllocationCounter counter;
        for (uint64 block = 2; block < 200; ++block) {
            engine.RenderBlock(block * 480, 480, block % 2 == 0);
            engine.FillInterleaved16(device.data(), 480);
        }
        synth->NoteOn(0, 0, 60, 90);
        EXPECT_EQ(counter.Count(), 0);
    }
    EXPECT_GT(engine.masterPeakLeft.load(), 0.0f);
    engine.DeleteAllPlayers();
}

// A composition played by the song player: once a first pass has warmed the tracks' lists up, a second
// pass over the same song (window renders, loop wraps, event times, queueing) allocates nothing.
TEST_F(RTAudioEngineTest, TheSongPlayersRenderPassAllocatesNothingOnceWarmedUp) {
    SelectPreset(0);
    ModelSettings::ResetAll();
    StandardHarmonyLibraries libraries;
    Song song;
    song.GetRoot()->AddChild(songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C", "F", "G", "C"})}));
    song.GetRoot()->tempo = 120.0f;
    song.InvalidateAll();
    song.UpdateStructure();
    Track* track = song.CreateTrack(nullptr, 0);
    track->SetInstrumentKind(Track::kSoundFontInstrument);
    track->GetInstrument().kind = Instrument::kSoundFont;
    track->SetMidiChannel(1);
    ASSERT_TRUE(track->AddPhrase(tracktest::ChordPhrase(4), 0));

    RTAudioEngine engine;
    engine.SetFormat(48000, 480);
    SongPlayer player(&song, false, false, false);
    engine.AddPlayer(&player, 1);
    uint64 position = 0;
    auto play = [&](int32 blocks) {
        for (int32 i = 0; i < blocks; ++i) {
            position += 480;
            engine.RenderBlock(position, 480, false);
            TakeRingInto(engine);
        }
    };
    // 4096 ticks are 384000 samples, 800 blocks: a looping pass crosses the loop end twice in 1700.
    player.Cue(0, 0, 4096, true);
    play(1700);
    player.Cue(0, 0, 4096, true);
    {
        AllocationCounter counter;
        play(1700);
        EXPECT_EQ(counter.Count(), 0);
    }
    EXPECT_TRUE(player.running.load());
    engine.RemovePlayer(&player);
}

// An idle engine's device blocks are silence without a render pass; a player registered to play, or a
// note queued on the synthesiser, ends the rest at once and the player's first block sounds.
TEST_F(RTAudioEngineTest, AnIdleEngineRestsAndWhatMaySoundWakesItAtOnce) {
    SelectPreset(0);
    RTAudioEngine engine;
    engine.SetFormat(48000, 480);
    // The main player is registered but not playing, as in an idle program.
    engine.AddPlayer(new NoteListPlayer({{0, 0x90, 0, 60, 100}, {4800, 0x80, 0, 60, 0}}, 48000), 0);
    uint64 position = 0;
    auto pass = [&] {
        position += 480;
        engine.RenderBlock(position, 480, false);
        return TakeRing(engine);
    };
    // Half a second of quiet synthesiser, then the passes rest.
    for (int32 block = 0; block < 200 && !RenderRest::IsResting(); ++block)
        pass();
    ASSERT_TRUE(RenderRest::IsResting());
    // Silence played at rest is no underrun.
    std::vector<int16> device(480 * 2, 1);
    for (int32 i = 0; i < 3; ++i)
        engine.FillInterleaved16(device.data(), 480);
    EXPECT_EQ(device[0], 0);
    EXPECT_EQ(engine.CountUnderruns(), 0u);

    synth->QueueEvent(synth->SampleCounter() + 100000, 0x90, 0, 62, 100);
    EXPECT_FALSE(RenderRest::IsResting()) << "a queued note wakes it";
    synth->CancelQueuedAfter(0);
    for (int32 block = 0; block < 200 && !RenderRest::IsResting(); ++block)
        pass();
    ASSERT_TRUE(RenderRest::IsResting());

    auto* starting = new NoteListPlayer({{0, 0x90, 0, 60, 100}, {4800, 0x80, 0, 60, 0}}, 48000);
    starting->Cue();
    engine.AddPlayer(starting, 1);
    EXPECT_FALSE(RenderRest::IsResting()) << "a player registered to play wakes it";
    EXPECT_GT(Peak(pass(), 0, 480), 0.0f) << "the player's first block sounds";
    engine.DeleteAllPlayers();
}

// A controller turned on the keyboard while the engine rests: the render thread, woken by it, renders
// at once as a device period would. However the two threads interleave, a pass that rests again has
// applied the controller; one that rested before seeing it would leave it queued until the next wake.
TEST_F(RTAudioEngineTest, AnImmediateEventQueuedAtRestIsAppliedBeforeTheEngineRestsAgain) {
    RTAudioEngine engine;
    engine.SetFormat(48000, 480);
    std::atomic<bool> stop{false};
    std::thread device([&] {
        uint64 position = 0;
        while (!stop.load()) {
            if (RenderRest::IsResting()) {
                std::this_thread::yield();
                continue;
            }
            position += 480;
            engine.RenderBlock(position, 480, false);
            TakeRingInto(engine);
        }
    });
    const auto settled = [](auto condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return condition();
    };
    ASSERT_TRUE(settled([] { return RenderRest::IsResting(); })) << "half a second of quiet";
    int32 lost = 0;
    int32 turn = 0;
    for (; turn < 20000 && lost == 0; ++turn) {
        const int32 value = 20 + turn % 100;
        synth->ControlChange(-1, 0, 7, value);
        settled([&] { return RenderRest::IsResting(); });
        if (synth->ControllerValue(0, 7) != value)
            ++lost;
    }
    stop = true;
    device.join();
    EXPECT_EQ(lost, 0) << "the engine rested with turn " << turn << " still queued";
}

// The "Null" output of an idle engine stops pulling; a player registered to play wakes it, and its first
// block is rendered without waiting for a period.
TEST_F(RTAudioEngineTest, TheNullOutputOfAnIdleEngineRestsUntilAPlayerStarts) {
    struct Made {
        NullAudioOutput* output = nullptr;
    } made;
    RTAudioEngine engine;
    engine.SetOutputFactory(
        [](void* context, int32) -> std::unique_ptr<AudioOutput> {
            auto output = std::make_unique<NullAudioOutput>();
            static_cast<Made*>(context)->output = output.get();
            return output;
        },
        &made);
    engine.AddPlayer(new NoteListPlayer({}, 48000), 0);
    ASSERT_EQ(engine.SetDevice("Null", "", 48000, 10, 0, true), 0);
    ASSERT_NE(made.output, nullptr);
    const auto wait = [](auto condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return condition();
    };
    // Half a second of quiet synthesiser, then the output rests.
    ASSERT_TRUE(wait([&] { return made.output->RestsTaken() >= 1; }));
    const uint64 pulledAtRest = made.output->PeriodsPulled();
    bool deleted = false;
    auto* starting = new ConstantPlayer(0.25f, &deleted);
    engine.AddPlayer(starting, 1);
    EXPECT_TRUE(wait([&] { return made.output->PeriodsPulled() >= pulledAtRest + 20; }));
    EXPECT_GT(starting->blocks.load(), 0);
    EXPECT_EQ(made.output->RestsTaken(), 1u) << "a sounding engine keeps it pulling";
    engine.DeleteAllPlayers();
}

// A synthesiser that cannot sound (its rate beyond FluidSynth's) never keeps an idle engine awake.
TEST_F(RTAudioEngineTest, ASynthesiserThatCannotSoundLetsTheEngineRest) {
    synth = MakeSynth(400000);
    RTAudioEngine engine;
    engine.SetFormat(48000, 480);
    for (uint64 position = 480; position <= 960; position += 480) {
        engine.RenderBlock(position, 480, false);
        TakeRingInto(engine);
    }
    EXPECT_TRUE(RenderRest::IsResting());
}

TEST_F(RTAudioEngineTest, ADeviceDrivenPassSkipsABlockWhoseLockIsHeldElsewhere) {
    RTAudioEngine engine;
    bool deleted = false;
    engine.AddPlayer(new ConstantPlayer(0.25f, &deleted), 7);
    std::promise<void> held;
    std::promise<void> release;
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> guard(engine.EngineLock());
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    // Neither the render pass nor the registry waits for the holder.
    auto pass = std::async(std::launch::async, [&] {
        engine.RenderBlock(480, 480, false);
        return engine.FindPlayer(7);
    });
    ASSERT_EQ(pass.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(pass.get(), nullptr);
    EXPECT_EQ(engine.RingBuffer().FramesAvailable(), 0);
    release.set_value();
    holder.join();
    engine.RenderBlock(960, 480, false);
    EXPECT_EQ(engine.RingBuffer().FramesAvailable(), 480);
    engine.DeleteAllPlayers();
    EXPECT_TRUE(deleted);
}

TEST_F(RTAudioEngineTest, MasterStageClipsAfterTheGainAndKeepsUnclippedPeaks) {
    RTAudioEngine engine;
    engine.AddPlayer(new ConstantPlayer(1.5f, nullptr), 1);
    struct Case {
        float gain;
        float stored;
        float sample;
        float peak;
    };
    for (const Case& c : {Case{1.0f, 1.0f, 1.0f, 1.5f}, Case{0.5f, 0.5f, 0.75f, 0.75f},
                          Case{0.0f, 0.0001f, 0.00015f, 0.00015f}, Case{5.0f, 2.0f, 1.0f, 3.0f}}) {
        engine.SetMasterGain(c.gain);
        EXPECT_FLOAT_EQ(engine.MasterGain(), c.stored);
        engine.masterPeakLeft = 0.0f;
        engine.RenderBlock(480, 64, true);
        const std::vector<float> out = TakeRing(engine);
        ASSERT_EQ(out.size(), 128u);
        EXPECT_FLOAT_EQ(out[0], c.sample) << c.gain;
        EXPECT_FLOAT_EQ(engine.masterPeakLeft.load(), c.peak) << c.gain;
    }
    engine.DeleteAllPlayers();
}

TEST_F(RTAudioEngineTest, DisposedPlayersLeaveAtOnceAndAreDeletedThreeSecondsLater) {
    CxManualClock clock;
    RTAudioEngine engine;
    bool firstDeleted = false, secondDeleted = false;
    auto* first = new ConstantPlayer(0.0f, &firstDeleted);
    auto* second = new ConstantPlayer(0.0f, &secondDeleted);
    engine.AddPlayer(first, 1);
    engine.AddPlayer(second, 2);
    first->disposeRequested = true;
    engine.RenderBlock(480, 480, true);
    EXPECT_EQ(engine.PlayerAt(0), second);
    EXPECT_EQ(engine.CountPlayers(), 1);
    EXPECT_EQ(first->blocks.load(), 0);
    EXPECT_EQ(second->blocks.load(), 1);
    clock.Advance(RTAudioEngine::kDisposalDelay);
    engine.RenderBlock(960, 480, true);
    EXPECT_FALSE(firstDeleted);
    clock.Advance(1);
    engine.RenderBlock(1440, 480, true);
    EXPECT_TRUE(firstDeleted);
    engine.DeleteAllPlayers();
    EXPECT_TRUE(secondDeleted);
}

// The players of a composition being replaced leave the list at once, yet whoever took one a moment ago
// (the playback follower) may still read it until the disposal delay has passed.
TEST_F(RTAudioEngineTest, RetiredPlayersLeaveAtOnceAndAreDeletedAfterTheDisposalDelay) {
    CxManualClock clock;
    bool deleted = false;
    {
        RTAudioEngine engine;
        auto* player = new ConstantPlayer(0.0f, &deleted);
        engine.AddPlayer(player, 0);
        engine.RetireAllPlayers();
        EXPECT_EQ(engine.CountPlayers(), 0);
        EXPECT_EQ(engine.PlayerAt(0), nullptr);
        engine.RenderBlock(480, 480, true);
        EXPECT_FALSE(deleted);
        EXPECT_EQ(player->blocks, 0) << "a retired player renders nothing";
        clock.Advance(RTAudioEngine::kDisposalDelay + 1);
        engine.RenderBlock(960, 480, true);
        EXPECT_TRUE(deleted);

        // One still waiting when the engine ends goes with it.
        deleted = false;
        engine.AddPlayer(new ConstantPlayer(0.0f, &deleted), 0);
        engine.RetireAllPlayers();
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);
}

// A thread reading the first player meanwhile (the playback follower's round) keeps it, however long the
// round takes: the player is deleted by the first purge after the use ends.
TEST_F(RTAudioEngineTest, APlayerInUseOutlivesTheDisposalDelayUntilTheUseEnds) {
    CxManualClock clock;
    bool deleted = false;
    RTAudioEngine engine;
    auto* player = new ConstantPlayer(0.0f, &deleted);
    engine.AddPlayer(player, 0);
    {
        const RTAudioEngine::PlayerUse use(&engine);
        EXPECT_EQ(use.Player(), player);
        engine.RetireAllPlayers();
        clock.Advance(RTAudioEngine::kDisposalDelay * 10);
        engine.RenderBlock(480, 480, true);
        engine.PurgeDisposedPlayers();
        EXPECT_FALSE(deleted) << "deleted while a round still read it";
        const RTAudioEngine::PlayerUse later(&engine);
        EXPECT_EQ(later.Player(), nullptr) << "a use taken after the retirement never meets the player";
    }
    engine.RenderBlock(960, 480, true);
    EXPECT_TRUE(deleted);
}

// A player disposed just before the engine goes (a preview stopped at quit) goes with it.
TEST_F(RTAudioEngineTest, AnEngineEndingDeletesThePlayersWaitingForDisposal) {
    CxManualClock clock;
    bool deleted = false;
    {
        RTAudioEngine engine;
        EXPECT_GE(CountThreadsNamed("AudioRenderer"), 1) << "the render thread carries its name";
        auto* player = new ConstantPlayer(0.0f, &deleted);
        engine.AddPlayer(player, 1);
        player->disposeRequested = true;
        engine.RenderBlock(480, 480, true);
        EXPECT_EQ(engine.CountPlayers(), 0);
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);
}

TEST_F(RTAudioEngineTest, DeviceCallbacksFollowTheDeviceAndPlaySilenceOnUnderrun) {
    RTAudioEngine engine;
    engine.SetFormat(48000, 480);
    // The callbacks wake the render thread; it skips its blocks while the test holds the engine lock.
    std::lock_guard<std::recursive_mutex> quiet(engine.EngineLock());
    engine.SetOffline(true);
    std::vector<int16> buffer(8192 * 2 * 2, 1);
    engine.FillInterleaved16(buffer.data(), 480);
    EXPECT_EQ(engine.OutputSampleCounter(), 0u);
    EXPECT_EQ(buffer[0], 0);
    engine.SetOffline(false);

    // The device decides the block length; an empty ring plays silence.
    std::fill(buffer.begin(), buffer.end(), int16(1));
    engine.FillInterleaved16(buffer.data(), 441);
    EXPECT_EQ(engine.BlockFrames(), 441u);
    EXPECT_EQ(engine.OutputSampleCounter(), 441u);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[2 * 441 - 1], 0);
    EXPECT_EQ(buffer[2 * 441], 1);

    // A device block longer than the buffers is served in slices.
    engine.FillInterleaved16(buffer.data(), 10000);
    EXPECT_EQ(engine.OutputSampleCounter(), 10441u);
    EXPECT_EQ(engine.BlockFrames(), 10000u - RTAudioEngine::kMaxBlockFrames);
}

TEST_F(RTAudioEngineTest, OverfillControlThrowsAwayABlockAfterAStreak) {
    RTAudioEngine engine;
    std::vector<float> frames(size_t(100) * 2 * 11, 0.5f);
    std::vector<int16> buffer(200);
    // The callbacks wake the render thread; it skips its blocks while the test holds the engine lock.
    std::lock_guard<std::recursive_mutex> quiet(engine.EngineLock());
    auto fillTo = [&](int32 held) {
        TakeRing(engine);
        engine.RingBuffer().Write(frames.data(), held);
    };
    // At 10 blocks held, the third callback in a row drops one block besides the one it plays.
    for (int32 call = 1; call <= 3; ++call) {
        fillTo(1000);
        engine.FillInterleaved16(buffer.data(), 100);
        EXPECT_EQ(engine.RingBuffer().FramesAvailable(), call < 3 ? 900 : 800) << call;
    }
    // At three blocks held, it takes 21 callbacks.
    for (int32 call = 1; call <= 21; ++call) {
        fillTo(300);
        engine.FillInterleaved16(buffer.data(), 100);
        EXPECT_EQ(engine.RingBuffer().FramesAvailable(), call < 21 ? 200 : 100) << call;
    }
}

// The MIDI clock times its events against what the engine has played and at the engine's rate: run for
// the companion plug-in, an event due a thousand samples from now waits for the block that holds it;
// on the clock's own timeline a second of samples at 96 kHz is a second.
TEST(RTAudioEngineMidiClockTest, TheMidiClockFollowsTheEnginesSampleCounterAndRate) {
    for (const bool midiFirst : {true, false}) {
        SCOPED_TRACE(midiFirst ? "MIDI engine made first" : "audio engine made first");
        auto engine = midiFirst ? nullptr : std::make_unique<RTAudioEngine>();
        SetMidiEngine(std::make_unique<RTMidiEngine>(std::make_unique<MidiPortsMemory>(), false));
        if (midiFirst)
            engine = std::make_unique<RTAudioEngine>();
        MidiClock* clock = ExistingMidiEngine()->Clock();
        ASSERT_NE(clock, nullptr);
        engine->SetFormat(96000, 512);
        engine->SetOutputSampleCounter(1000000);

        clock->SetHostDriven(true);
        ASSERT_EQ(clock->ScheduleAtSample(1000, false, nullptr, nullptr, 0x90, 0, 60, 100, 1), 0);
        CxList due;
        clock->TakeDueEvents(1000000, 1000512, due, 1);
        EXPECT_EQ(due.CountItems(), 0);
        clock->TakeDueEvents(1000512, 1001024, due, 1);
        ASSERT_EQ(due.CountItems(), 1);
        EXPECT_EQ(static_cast<MidiClockSlot*>(due.ItemAt(0))->time, 1001000);
        clock->ReleaseTaken(due);

        clock->SetHostDriven(false);
        const int64 before = clock->Now();
        ASSERT_EQ(clock->ScheduleAtSample(96000, false, nullptr, nullptr, 0x90, 0, 60, 100, 1), 0);
        EXPECT_GE(clock->NextDueTime() - before, 1000000);
        EXPECT_LT(clock->NextDueTime() - before, 1100000);
        clock->Clear();
        engine.reset();
        SetMidiEngine(nullptr);
    }
}

TEST(RTAudioEngineRenderPositionTest, CatchesUpBlockByBlockOnlyAfterTwoToFourBlocks) {
    struct Case {
        uint64 counter;
        uint64 position;
    };
    const uint64 previous = 48000;
    for (const Case& c : {Case{previous + 480, previous + 480}, Case{previous + 960, previous + 480},
                          Case{previous + 1440, previous + 480}, Case{previous + 1920, previous + 480},
                          Case{previous + 2400, previous + 2400}, Case{previous + 441, previous + 441},
                          Case{previous, previous}})
        EXPECT_EQ(RTAudioEngine::NextRenderPosition(previous, c.counter, 480), c.position) << c.counter;
}

TEST_F(RTAudioEngineTest, TheNullOutputPullsLikeADeviceAndNoneSwitchesItOff) {
    RTAudioEngine engine;
    ASSERT_EQ(engine.SetDevice("Null", "", 48000, 10, 0, true), 0);
    EXPECT_EQ(engine.OutputKind(), RTAudioEngine::kOutputNull);
    EXPECT_EQ(engine.BlockFrames(), 512u);
    // A sounding player keeps the output pacing (an idle engine lets it rest).
    ConstantPlayer sounding(0.25f, nullptr);
    engine.AddPlayer(&sounding, 1);
    // Fifty periods pass through the interleaved callback with the render thread keeping ahead. The
    // output runs in real time, so a machine busy with other work may preempt the render thread: a run of
    // fifty periods without an underrun is asked for within three tries.
    uint64 cleanRuns = 0;
    for (int32 attempt = 0; attempt < 3 && cleanRuns == 0; ++attempt) {
        const uint64 startSamples = engine.OutputSampleCounter();
        const uint64 startUnderruns = engine.CountUnderruns();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (engine.OutputSampleCounter() < startSamples + 50 * 512 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_GE(engine.OutputSampleCounter(), startSamples + 50u * 512u);
        EXPECT_EQ(engine.OutputSampleCounter() % 512, 0u);
        if (engine.CountUnderruns() == startUnderruns)
            ++cleanRuns;
    }
    EXPECT_EQ(cleanRuns, 1u);

    EXPECT_EQ(engine.SetDevice("None", "", 44100, 20, 0, true), 0);
    EXPECT_EQ(engine.OutputKind(), RTAudioEngine::kOutputNone);
    EXPECT_FALSE(engine.IsOutputOpen());
    EXPECT_EQ(engine.SampleRate(), 48000);
    EXPECT_EQ(engine.BlockFrames(), 480u);
    EXPECT_EQ(engine.SetDevice("Carrier Pigeon", "", 48000, 10, 0, true), -1);
    engine.RemovePlayer(&sounding);
}

} // namespace

TEST_F(RTAudioEngineTest, OfflineRenderGoesOnForItsTailInWholeBlocksAndStopsWhenCancelled) {
    synth = MakeSynth(48000);
    SelectPreset(0);
    SoundFormat format{kEncodingPcm, 2, 16, 48000};
    RTAudioEngine engine;
    engine.SetFormat(48000, 480);
    // The same player once without a tail and once with one second of it.
    auto render = [&](const char* name, int64 tail, int64* reported) {
        SoundFile file((temp / name).c_str(), SoundFile::kWaveType, kSoundFileCreate);
        EXPECT_EQ(file.SetFormat(&format), 0);
        auto* player = new NoteListPlayer({{1000, 0x90, 0, 60, 100}, {2000, 0x80, 0, 60, 0}}, 4800);
        engine.AddPlayer(player, 0);
        player->Cue();
        const int64 written = engine.RenderOffline(player, &file, 1 << 30, tail, [&](int64 frames) {
            *reported = frames;
            return true;
        });
        engine.DeleteAllPlayers();
        return written;
    };
    int64 reported = 0;
    const int64 plain = render("plain.wav", 0, &reported);
    ASSERT_GT(plain, 0);
    const int64 withTail = render("tail.wav", 48000, &reported);
    EXPECT_GE(withTail, plain + 48000);
    EXPECT_LT(withTail, plain + 48000 + 480);
    EXPECT_EQ(withTail % 480, 0);
    EXPECT_EQ(reported, withTail);

    SoundFile file((temp / "cancelled.wav").c_str(), SoundFile::kWaveType, kSoundFileCreate);
    ASSERT_EQ(file.SetFormat(&format), 0);
    auto* player = new NoteListPlayer({{1000, 0x90, 0, 60, 100}}, 48000);
    engine.AddPlayer(player, 0);
    player->Cue();
    int32 blocks = 0;
    EXPECT_EQ(engine.RenderOffline(player, &file, 1 << 30, 48000, [&](int64) { return ++blocks < 3; }), -2);
    EXPECT_EQ(blocks, 3);
    EXPECT_FALSE(engine.IsOffline());
    engine.DeleteAllPlayers();
}
namespace {

// With the General MIDI SoundFont, whose presets hold many samples and layers, reverb and chorus on: the
// first export after a start is the same file as the next, note for note, on two channels.
TEST_F(RTAudioEngineTest, ExportsWithTheGeneralMidiSoundFontAreTheSameFromTheFirstOn) {
    const char* soundFont = FindInstalledGeneralMidiSoundFont();
    if (soundFont == nullptr)
        GTEST_SKIP() << "no General MIDI SoundFont installed (scripts/install-deps installs one)";
    delete SF2Synth::Get();
    CxMessage soundFonts(FourCC("sfnt"));
    synth = SF2Synth::Get(0.5f, 1, 1, &soundFonts, 48000);
    const int32 font = synth->LoadSoundFont(soundFont);
    ASSERT_GT(font, 0);
    ASSERT_EQ(synth->ProgramSelect(font, 0, 0, 0), 0);
    ASSERT_EQ(synth->ProgramSelect(font, 48, 0, 1), 0);
    RTAudioEngine engine;
    engine.SetFormat(48000, 480);
    const auto render = [&](const std::string& path) {
        auto* player = new NoteListPlayer({{1000, 0x90, 0, 36, 40},
                                           {2000, 0x90, 0, 84, 110},
                                           {3000, 0x90, 1, 60, 70},
                                           {6000, 0x80, 0, 36, 0},
                                           {6000, 0x80, 0, 84, 0},
                                           {6000, 0x80, 1, 60, 0}},
                                          4800);
        engine.AddPlayer(player, 0);
        player->Cue();
        std::vector<uint8> bytes = RenderPlayerToWave(engine, player, path, 48000);
        engine.DeleteAllPlayers();
        return bytes;
    };
    const std::vector<uint8> first = render(temp / "first.wav");
    const std::vector<uint8> second = render(temp / "second.wav");
    ASSERT_GT(first.size(), 44u);
    EXPECT_EQ(first, second);
    EXPECT_FALSE(Onsets(WaveSamples(first), 100).empty());
}

} // namespace
