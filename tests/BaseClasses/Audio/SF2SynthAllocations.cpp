// The synthesiser's render allocates and frees nothing: every block the C library hands out or takes back
// in this program (FluidSynth's and its OpenMP runtime's included, which never pass through operator new)
// is counted while the calling thread renders blocks as the render thread does.

#include "AudioTestSupport.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>

namespace {

class SF2SynthAllocations : public SynthFixture {
protected:
    void SetUp() override {
        SynthFixture::SetUp();
        delete SF2Synth::Get();
        CxMessage soundFonts(FourCC("sfnt"));
        synth = SF2Synth::Get(0.5f, 1, 1, &soundFonts, 48000);
    }

    // Allocations while the blocks render, after a warm-up outside the count.
    int64 CountedBlocks(int32 blocks, int32 frames, bool live) {
        std::vector<float> buffer(size_t(frames) * 2);
        for (int32 i = 0; i < 8; ++i)
            synth->Render(buffer.data(), frames, !live);
        float blockPeak = 0.0f;
        AllocationCounter::Start();
        for (int32 i = 0; i < blocks; ++i) {
            synth->Render(buffer.data(), frames, !live);
            for (float sample : buffer)
                blockPeak = std::max(blockPeak, std::abs(sample));
        }
        AllocationCounter::Stop();
        peak = std::max(peak, blockPeak);
        return AllocationCounter::Count();
    }

    // Blocks the C library took back while the blocks render live, as the render thread renders them;
    // lastPeak is the last block's level.
    int64 FreedWhileRendering(int32 blocks) {
        std::vector<float> buffer(256 * 2);
        AllocationCounter::Start();
        for (int32 i = 0; i < blocks; ++i)
            synth->Render(buffer.data(), 256, false);
        AllocationCounter::Stop();
        lastPeak = 0.0f;
        for (float sample : buffer)
            lastPeak = std::max(lastPeak, std::abs(sample));
        return AllocationCounter::Frees();
    }

    float peak = 0.0f;
    float lastPeak = 0.0f;
};

// Whether the counter sees a block the C library hands out in this build.
bool CounterSeesAllocations() {
    AllocationCounter::Start();
    void* volatile block = std::malloc(24);
    AllocationCounter::Stop();
    std::free(block);
    return AllocationCounter::Count() == 1;
}

TEST_F(SF2SynthAllocations, BlocksWithReverbAndChorusOnAllocateNothing) {
#if defined(VELLATONE_SANITIZER_ALLOCATOR)
    if (!CounterSeesAllocations())
        GTEST_SKIP() << "the sanitizer's allocator does not report its blocks to this program";
#else
    ASSERT_TRUE(CounterSeesAllocations());
#endif
    SelectPreset(0);
    SelectPreset(0, 0, 1);
    // Voices sounding and sending to both effects, so that the effects' part of the render runs.
    for (uint8 key : {60, 64, 67, 72}) {
        synth->QueueEvent(0, 0x90, 0, key, 100);
        synth->QueueEvent(0, 0x90, 1, uint8(key - 12), 90);
    }
    synth->QueueEvent(0, 0xB0, 0, 91, 127);
    synth->QueueEvent(0, 0xB0, 0, 93, 127);
    EXPECT_EQ(CountedBlocks(200, 256, true), 0);
    EXPECT_EQ(CountedBlocks(50, 480, false), 0);
    EXPECT_GT(peak, 0.0f);
}

// A preset's samples are given back when no channel selects it. A note still sounding then keeps them until
// it ends, and they go on the next call from outside the render, never from the render itself: a preset
// changed under a sounding note and a SoundFont released under one.
TEST_F(SF2SynthAllocations, SamplesOfADeselectedPresetAreFreedOffTheRenderAfterTheirLastNote) {
    ASSERT_TRUE(CounterSeesAllocations());
    for (const bool releaseFont : {false, true}) {
        SCOPED_TRACE(releaseFont ? "SoundFont released" : "preset changed");
        const int32 font = synth->LoadSoundFont(soundFontPath.c_str());
        ASSERT_GT(font, 0);
        ASSERT_EQ(synth->ProgramSelect(font, 0, 0, 0), 0);
        synth->QueueEvent(synth->SampleCounter(), 0x90, 0, 60, 100);
        EXPECT_EQ(FreedWhileRendering(8), 0);
        EXPECT_GT(lastPeak, 0.0f);
        if (releaseFont)
            synth->ReleaseSoundFont(font);
        else
            ASSERT_EQ(synth->ProgramSelect(font, 1, 0, 0), 0);
        EXPECT_EQ(synth->KeptPresetCount(), 1);
        EXPECT_EQ(synth->loaded.CountItems(), 1);
        EXPECT_EQ(FreedWhileRendering(8), 0);
        EXPECT_GT(lastPeak, 0.0f) << "the note stopped when its preset was deselected";
        synth->QueueEvent(synth->SampleCounter(), 0x80, 0, 60, 0);
        EXPECT_EQ(FreedWhileRendering(200), 0) << "the render freed the samples as the note ended";
        EXPECT_EQ(lastPeak, 0.0f) << "the note did not end";
        AllocationCounter::Start();
        synth->ReleaseFinishedPresets();
        AllocationCounter::Stop();
        EXPECT_GT(AllocationCounter::Frees(), 0) << "the samples were kept after their note ended";
        EXPECT_EQ(synth->KeptPresetCount(), 0);
        if (!releaseFont)
            synth->ReleaseSoundFont(font);
        EXPECT_EQ(synth->loaded.CountItems(), 0);
    }
}

} // namespace

// The synthesiser runs one-thread regions itself only inside its own render: any other region, here one
// entered directly, gets the OpenMP runtime's team and sees itself one level deep.
extern "C" void GOMP_parallel(void (*body)(void*), void* data, unsigned threads, unsigned flags);

TEST(SF2SynthRegions, RegionsOutsideTheRenderGoToTheRuntime) {
    using LevelFunction = int (*)();
    struct Seen {
        LevelFunction level;
        int inside;
    };
    Seen seen{reinterpret_cast<LevelFunction>(dlsym(RTLD_DEFAULT, "omp_get_level")), -1};
    ASSERT_NE(seen.level, nullptr);
    GOMP_parallel(
        [](void* data) {
            auto* s = static_cast<Seen*>(data);
            s->inside = s->level();
        },
        &seen, 1, 0);
    EXPECT_EQ(seen.inside, 1);
}
