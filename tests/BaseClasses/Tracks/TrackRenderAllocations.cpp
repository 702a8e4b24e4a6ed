// The render path of a warmed-up song allocates nothing: every global allocation of this program is
// counted while the calling thread renders block after block, as the audio thread does.

#include "BaseClasses/Audio/SongPlayerSource.h"
#include "BaseClasses/Core/HostValues.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongUpdater.h"
#include "BaseClasses/Tracks/TrackTestSupport.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <new>
#include <thread>
#include <vector>

namespace {

thread_local bool gCounting = false;
std::atomic<int64> gAllocations{0};

void* CountedAllocation(size_t size) {
    if (gCounting)
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

} // namespace

void* operator new(size_t size) {
    return CountedAllocation(size);
}
void* operator new[](size_t size) {
    return CountedAllocation(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    if (gCounting)
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    if (gCounting)
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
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

namespace {

using namespace tracktest;

class TrackRenderAllocations : public TrackSongTest {
protected:
    // The replacement is in force: one allocation is seen as one.
    static int64 OneAllocationCounted() {
        gCounting = true;
        // Through a volatile pointer: the optimiser may drop a new whose block nothing sees.
        int* volatile block = new int(1);
        gCounting = false;
        delete block;
        return gAllocations.exchange(0);
    }
};

TEST_F(TrackRenderAllocations, WarmedUpBlocksAllocateNothing) {
    ASSERT_EQ(OneAllocationCounted(), 1);

    BuildSong({"C", "F", "G", "C", "Am", "Dm", "G", "C"});
    for (int32 t = 0; t < 3; ++t) {
        Track* track = AddTrack();
        for (int32 bar = 0; bar < 8; bar += 2)
            ASSERT_TRUE(track->AddPhrase(ChordPhrase(2), bar * 1024));
        track->CreateControllerLane(7, 100, "Volume", 0xB0, 1);
    }
    // 256 frames at 48 kHz and 120 BPM: 2.73 ticks a block; the blocks tile the song, then loop.
    const double ticksPerFrame = 256.0 * 2.0 / 48000.0;
    const int32 songLength = 8 * 1024;
    auto renderPass = [&](int64& rendered) {
        for (int64 frame = 0;; frame += 256) {
            const auto from = int32(double(frame) * ticksPerFrame);
            const auto to = int32(double(frame + 256) * ticksPerFrame);
            if (from >= songLength)
                break;
            rendered += song.RenderRange(from, to, 0, true);
            for (int32 i = 0; i < song.CountTracks(); ++i) {
                MIDIEventList& list = song.TrackAt(i)->GetEventList();
                if (list.TryLock()) {
                    for (int32 e = 0; e < list.CountEvents(); ++e)
                        list.EventPointer(e)->time = song.TickToSample(list.EventAt(e).tick);
                    list.Unlock();
                }
            }
        }
    };
    int64 warm = 0;
    renderPass(warm);
    renderPass(warm);
    ASSERT_GT(warm, 0);

    int64 rendered = 0;
    gAllocations.store(0);
    gCounting = true;
    renderPass(rendered);
    renderPass(rendered);
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_GT(rendered, 0);
}

TEST_F(TrackRenderAllocations, AChangedSongIsBroughtUpToDateOffTheRenderThread) {
    ASSERT_EQ(OneAllocationCounted(), 1);
    BuildSong({"C", "F", "G", "C"});
    Track* track = AddTrack();
    ASSERT_TRUE(track->AddPhrase(ChordPhrase(2), 0));
    ASSERT_TRUE(song.NeedsRenderUpdate());
    SongUpdater::Start();
    const long before = SongUpdater::Updates();
    // The render thread's render of the changed song: refused at once, nothing allocated.
    gAllocations.store(0);
    gCounting = true;
    const int32 refused = song.TryRenderRange(0, 1024, 0, true);
    gCounting = false;
    EXPECT_EQ(refused, -1);
    EXPECT_EQ(gAllocations.load(), 0);
    // The updater's thread brings it up to date; the next render has it.
    const bool updated = WaitFor([before] { return SongUpdater::Updates() > before; }, 20);
    SongUpdater::Stop();
    ASSERT_TRUE(updated);
    EXPECT_FALSE(song.NeedsRenderUpdate());
    EXPECT_EQ(song.TryRenderRange(0, 1024, 0, true), 7);
}

// A host's new tempo is timed into the map on the bridge's render thread as the block that brings it
// comes: nothing allocated, no wait for the song's lock (held here by another thread), and the map the
// same as a rebuild from the fragments makes. A section with a tempo of its own keeps it.
TEST_F(TrackRenderAllocations, AHostTempoIsTimedInOnTheRenderThreadWhileTheSongIsHeld) {
    ASSERT_EQ(OneAllocationCounted(), 1);
    BuildSong({"C", "F", "G", "C"});
    SongFragment* second = song.FragmentAt(1100, -1);
    ASSERT_NE(second, nullptr);
    second->tempo = 100.0f;
    song.InvalidateTempoMap();
    song.UpdateStructure();

    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        CxAutoLock guard(song.GetLock());
        held = true;
        while (!release.load())
            std::this_thread::yield();
    });
    ASSERT_TRUE(WaitFor([&] { return held.load(); }, 10));
    const int32 ticks[] = {0, 500, 1024, 1100, 2048, 3000, 4095, 6000};
    std::vector<int64> timed;
    bool retimed = true;
    gAllocations.store(0);
    for (float tempo : {90.0f, 140.0f, 75.5f}) {
        HostTempo = tempo;
        gCounting = true;
        retimed = song.RetimeTempoMap() && retimed;
        gCounting = false;
        EXPECT_EQ(song.TempoAtTick(0), tempo);
    }
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_TRUE(retimed);
    EXPECT_EQ(song.TempoAtTick(1100), 100.0f);
    EXPECT_EQ(song.TempoAtTick(2100), 75.5f);
    for (int32 tick : ticks)
        timed.push_back(song.TickToSample(tick));
    release = true;
    holder.join();

    song.RebuildTempoMap();
    for (size_t i = 0; i < std::size(ticks); ++i)
        EXPECT_EQ(song.TickToSample(ticks[i]), timed[i]) << ticks[i];
    // The spares are made again and the replaced maps freed off the render thread.
    song.KeepTempoMapUpkeep();
    EXPECT_EQ(song.CountRetiredTempoMaps(), 0);
    HostTempo = 0.0f;
}

// An audio track's clips edited while blocks mix them: the render thread finds the copy it plays out of
// date and asks the song updater for a new one, allocating nothing; the block after the updater's copy
// plays the edit.
TEST_F(TrackRenderAllocations, AnAudioTracksClipsEditedWhileBlocksMixAreCopiedOffTheRenderThread) {
    ASSERT_EQ(OneAllocationCounted(), 1);
    BuildSong({"C", "F", "G", "C"});
    song.SetTempoMapRate(nullptr, 48000);
    Track* track = song.CreateAudioTrack();
    auto addClip = [&](float value, int32 start) {
        auto* clip = new Phrase(nullptr);
        const std::vector<float> stereo(2 * 4800, value);
        clip->definition.SetAudioSamples(stereo.data(), 4800);
        clip->start = start;
        clip->track = track;
        track->phrases.AddItem(clip);
        return clip;
    };
    Phrase* first = addClip(1.0f, 0);

    SongPlayerSource source(&song, false);
    std::vector<float> mix(2 * 256);
    // One block at the song's start, as the player mixes it: the value of its first frame.
    auto block = [&] {
        std::fill(mix.begin(), mix.end(), 0.0f);
        gCounting = true;
        if (source.TryHoldTracks()) {
            source.MixTrackAudio(0, 0, mix.data(), 256);
            source.ReleaseTracks();
        }
        gCounting = false;
        return mix[0];
    };
    SongUpdater::Start();
    gAllocations.store(0);
    const bool firstPlayed = WaitFor([&] { return block() == 1.0f; }, 20);
    // Edits as the song editor makes them, each under the song lock: a clip added over the first, the
    // first moved away, then taken out and deleted.
    const std::function<void()> edits[] = {
        [&] { addClip(2.0f, 0); },
        [&] {
            track->phrases.RemoveItem(first);
            first->start = 2048;
            track->phrases.AddItem(first);
        },
        [&] {
            track->phrases.RemoveItem(first);
            delete first;
        },
    };
    const float expected[] = {3.0f, 2.0f, 2.0f};
    auto copied = [&] {
        CxAutoLock guard(song.GetLock());
        return !track->AudioImageStale();
    };
    for (size_t i = 0; i < std::size(edits); ++i) {
        {
            CxAutoLock guard(song.GetLock());
            edits[i]();
        }
        block();
        EXPECT_TRUE(WaitFor(copied, 20)) << i;
        EXPECT_EQ(block(), expected[i]) << i;
    }
    SongUpdater::Stop();
    EXPECT_TRUE(firstPlayed);
    EXPECT_EQ(gAllocations.load(), 0);
}

} // namespace
