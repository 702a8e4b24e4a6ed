#include "BaseClasses/Song/Song.h"

#include "BaseClasses/Core/StepCounter.h"
#include "BaseClasses/Song/SongFragment.h"
#include "SongTestSupport.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace songtest;

class SongTempoMapTest : public SongTest {
protected:
    // 120 BPM in 4/4 at the root. Part 2 and its line both at 60 BPM (one segment); Part 3's first line
    // at 90 BPM replaces the part's own segment at the same tick, its second line only changes to 3/4,
    // its third only the tempo to 90.
    void Build(Song& song) {
        SongFragment* root = song.GetRoot();
        root->tempo = 120.0f;
        root->beatsPerBar = 4;
        root->AddChild(Node("Part 1", {LineOf("Line 1", {"C", "F", "G", "C"})}));
        root->AddChild(Node("Part 2", {LineOf("Line 1", {"C", "F"})}));
        root->ChildAt(1)->tempo = 60.0f;
        root->ChildAt(1)->ChildAt(0)->tempo = 60.0f;
        root->AddChild(Node(
            "Part 3", {LineOf("Line 1", {"C"}), LineOf("Line 2", {"C"}, 768), LineOf("Line 3", {"C"}, 768)}));
        SongFragment* part3 = root->ChildAt(2);
        part3->ChildAt(0)->tempo = 90.0f;
        part3->ChildAt(1)->beatsPerBar = 3;
        part3->ChildAt(2)->beatsPerBar = 3;
        part3->ChildAt(2)->tempo = 90.0f;
        song.InvalidateAll();
        song.UpdateStructure();
        song.SetTempoMapRate(nullptr, 48000);
    }
};

TEST_F(SongTempoMapTest, SegmentsFollowTempoAndSignatureChanges) {
    Song song;
    Build(song);
    struct SegmentRow {
        int32 start;
        int32 length;
        float tempo;
        int32 beatsPerBar;
        int64 startSample;
        int64 sampleLength;
    };
    const SegmentRow expected[] = {{0, 4096, 120.0f, 4, 0, 384000},
                                   {4096, 2048, 60.0f, 4, 384000, 384000},
                                   {6144, 1024, 90.0f, 4, 768000, 128000},
                                   {7168, 768, 120.0f, 3, 896000, 72000},
                                   {7936, 768, 90.0f, 3, 968000, 96000}};
    ASSERT_EQ(song.CountTempoSegments(), 5);
    for (int32 i = 0; i < 5; ++i) {
        const TempoSegment segment = song.TempoSegmentAt(i);
        EXPECT_EQ(segment.start, expected[i].start) << i;
        EXPECT_EQ(segment.length, expected[i].length) << i;
        EXPECT_EQ(segment.tempo, expected[i].tempo) << i;
        EXPECT_EQ(segment.beatsPerBar, expected[i].beatsPerBar) << i;
        EXPECT_EQ(segment.startSample, expected[i].startSample) << i;
        EXPECT_EQ(segment.sampleLength, expected[i].sampleLength) << i;
        EXPECT_EQ(segment.rate, 48000) << i;
    }
    EXPECT_EQ(song.TempoSegmentAt(2).fragment, song.GetRoot()->ChildAt(2)->ChildAt(0));
}

TEST_F(SongTempoMapTest, TickAndSampleConvertBothWaysAtEveryChange) {
    Song song;
    Build(song);
    struct Row {
        int32 tick;
        int64 sample;
    };
    // Every change, a point inside, the end, past the end and before the start.
    const Row rows[] = {{0, 0},         {256, 24000},   {4096, 384000},  {4352, 432000}, {6144, 768000},
                        {7168, 896000}, {7936, 968000}, {8704, 1064000}, {8960, 1096000}};
    for (const Row& row : rows) {
        EXPECT_EQ(song.TickToSample(row.tick), row.sample) << row.tick;
        EXPECT_EQ(song.SampleToTick(row.sample), row.tick) << row.sample;
    }
    // Before the start: extrapolated backwards for ticks, never a negative tick for samples.
    EXPECT_EQ(song.TickToSample(-256), -24000);
    EXPECT_EQ(song.SampleToTick(-24000), 0);
    EXPECT_EQ(song.lastTempoSegment.load(), -1);
    EXPECT_EQ(song.BeatToSample(1.0), 24000);
    EXPECT_EQ(song.BeatToSample(-1.0), -24000);
    EXPECT_EQ(song.BeatToSample(17.0), 384000 + 48000);
    EXPECT_TRUE(song.IsSampleInTickRange(24000, 256, 512));
    EXPECT_FALSE(song.IsSampleInTickRange(48000, 256, 512));

    // The hint steps back and forth and always agrees with a fresh search.
    const int64 samples[] = {10, 500000, 900000, 1000000, 970000, 800000, 400000, 383999, 5, 2000000, 100};
    for (const int64 sample : samples) {
        const int32 hinted = song.SampleToTick(sample);
        const int32 hint = song.lastTempoSegment.load();
        song.lastTempoSegment.store(-1);
        EXPECT_EQ(hinted, song.SampleToTick(sample)) << sample;
        song.lastTempoSegment.store(hint);
    }
}

TEST_F(SongTempoMapTest, ValuesAndBarOriginByTick) {
    Song song;
    Build(song);
    EXPECT_EQ(song.TempoAtTick(5000), 60.0f);
    EXPECT_EQ(song.TempoAtTick(-5), 120.0f);
    EXPECT_EQ(song.TempoAtTick(99999), 90.0f);
    EXPECT_EQ(song.BeatsPerBarAtTick(8000), 3);
    EXPECT_EQ(song.BeatsPerBarAtTick(-1), 4);
    // Tempo changes alone do not restart the bar count; the change to 3/4 does.
    EXPECT_EQ(song.BarOriginAtTick(5000), 0);
    EXPECT_EQ(song.BarOriginAtTick(7500), 7168);
    EXPECT_EQ(song.BarOriginAtTick(8000), 7168);
    EXPECT_EQ(song.BarOriginAtTick(99999), 7168);
    EXPECT_EQ(song.BarOriginAtTick(-1), 0);
}

TEST_F(SongTempoMapTest, SpeedFactors) {
    struct Row {
        int32 factor;
        int64 sampleOfBeat;
    };
    for (const Row& row : {Row{1, 24000}, Row{2, 12000}, Row{-2, 48000}, Row{0, 24000}}) {
        Song song;
        Build(song);
        song.SetSpeedFactor(row.factor);
        song.UpdateStructure();
        song.SetTempoMapRate(nullptr, 48000);
        EXPECT_EQ(song.TickToSample(256), row.sampleOfBeat) << row.factor;
        EXPECT_EQ(song.SampleToTick(row.sampleOfBeat), 256) << row.factor;
    }
}

TEST_F(SongTempoMapTest, TempiAreClampedWhereTheyEnterTheMap) {
    Song song;
    SongFragment* root = song.GetRoot();
    root->AddChild(Node("Part 1", {LineOf("Line 1", {"C"})}));
    root->AddChild(Node("Part 2", {LineOf("Line 1", {"C"})}));
    root->ChildAt(0)->tempo = 5000.0f;
    root->ChildAt(1)->tempo = 0.25f;
    song.UpdateStructure();
    ASSERT_EQ(song.CountTempoSegments(), 2);
    EXPECT_EQ(song.TempoSegmentAt(0).tempo, 999.0f);
    EXPECT_EQ(song.TempoSegmentAt(1).tempo, 1.0f);
    EXPECT_EQ(song.SampleToTick(song.TickToSample(1024)), 1024);
}

TEST_F(SongTempoMapTest, ALateTickCostsWhatAnEarlyOneDoes) {
    // 1,800 bars, each with a tempo of its own: 1,800 segments.
    Song song;
    SongFragment* root = song.GetRoot();
    root->tempo = 120.0f;
    auto* part = new SongFragment();
    for (int32 bar = 0; bar < 1800; ++bar) {
        auto* line = new SongFragment();
        auto* section = new SongFragment();
        section->length = 1024;
        line->AddChild(section);
        line->tempo = 100.0f + float(bar % 40);
        part->AddChild(line);
    }
    root->AddChild(part);
    song.InvalidateAll();
    song.UpdateStructure();
    song.SetTempoMapRate(nullptr, 48000);
    ASSERT_GE(song.CountTempoSegments(), 1800);

    auto steps = [&song](int32 tick) {
        StepCounter::Reset();
        song.TickToSample(tick);
        return StepCounter::Count();
    };
    // A search over 1,800 segments: a dozen halvings, at the start, the end and past it alike.
    for (int32 tick : {0, 512, 1770 * 1024 + 100, 1799 * 1024 + 1023})
        EXPECT_LE(steps(tick), 12) << tick;
    StepCounter::Reset();
    const int64 end = song.TickToSample(1800 * 1024 + 4096);
    EXPECT_LE(StepCounter::Count(), 12);
    EXPECT_GT(end, song.TickToSample(1800 * 1024));
    // The sample of a tick inside a segment counts from the segment's start at its own tempo.
    const TempoSegment late = song.TempoSegmentAt(song.CountTempoSegments() - 30);
    EXPECT_EQ(song.TickToSample(late.start), late.startSample);
}

TEST_F(SongTempoMapTest, EmptyMap) {
    Song song;
    EXPECT_EQ(song.CountTempoSegments(), 0);
    EXPECT_EQ(song.TickToSample(256), 0);
    EXPECT_EQ(song.SampleToTick(1000), 0);
    EXPECT_EQ(song.BeatToSample(2.0), 0);
    EXPECT_EQ(song.TempoAtTick(0), 0.0f);
    EXPECT_EQ(song.BeatsPerBarAtTick(0), 0);
    EXPECT_EQ(song.BarOriginAtTick(100), 0);
    EXPECT_EQ(song.GetRate(), Song::EngineSampleRate());
}

TEST_F(SongTempoMapTest, AHeldMapOutlivesTheRebuildThatReplacesIt) {
    Song song;
    Build(song);
    const int64 before = song.TickToSample(7000);
    {
        const TempoMapPin held(song);
        song.SetSpeedFactor(2);
        song.SetTempoMapRate(nullptr, 48000);
        // The reader still sees the whole map it took; the song already converts on the new one.
        ASSERT_EQ(held.CountItems(), 5);
        EXPECT_EQ(held.ItemAt(0)->rate, 48000);
        EXPECT_EQ(song.TempoSegmentAt(0).rate, 24000);
        EXPECT_EQ(song.CountRetiredTempoMaps(), 1);
    }
    EXPECT_NEAR(double(song.TickToSample(7000)), double(before) / 2.0, 2.0);
    // With no reader left the next publication frees what was kept.
    song.RebuildTempoMap();
    EXPECT_EQ(song.CountRetiredTempoMaps(), 0);
}

TEST_F(SongTempoMapTest, ConversionsOnAnotherThreadReadOneWholeMapWhileItIsRebuilt) {
    // The render thread converts while the user's thread rebuilds: every answer is one map's, never a mix
    // of two or a freed one (which the sanitisers would report).
    Song song;
    Build(song);
    // Every map the rebuilding below publishes, each one's answers.
    const int64 anySample = song.TickToSample(1000);
    std::vector<int64> samples;
    std::vector<int32> ticks;
    auto step = [&](int32 i, bool record) {
        song.SetSpeedFactor(i % 2 == 0 ? 1 : 2);
        song.RebuildTempoMap();
        if (record) {
            samples.push_back(song.TickToSample(7000));
            ticks.push_back(song.SampleToTick(anySample));
        }
        song.SetTempoMapRate(nullptr, 48000);
        if (record) {
            samples.push_back(song.TickToSample(7000));
            ticks.push_back(song.SampleToTick(anySample));
        }
    };
    step(0, true);
    step(1, true);
    auto known = [](const auto& values, auto value) {
        return std::find(values.begin(), values.end(), value) != values.end();
    };
    std::atomic<bool> done{false};
    std::atomic<int32> wrong{0};
    std::atomic<int64> reads{0};
    std::thread render([&] {
        while (!done.load()) {
            const int64 sample = song.TickToSample(7000);
            const float tempo = song.TempoAtTick(7000);
            const int32 tick = song.SampleToTick(anySample);
            if (!known(samples, sample) || tempo != 90.0f || !known(ticks, tick))
                wrong.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    for (int32 i = 0; i < 2000; ++i)
        step(i, false);
    done = true;
    render.join();
    EXPECT_EQ(wrong.load(), 0) << reads.load();
    song.RebuildTempoMap();
    EXPECT_EQ(song.CountRetiredTempoMaps(), 0);
}

} // namespace
