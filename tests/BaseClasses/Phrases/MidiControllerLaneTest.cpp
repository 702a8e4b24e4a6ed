/*
 * Covers a lane of controller values over time: its naming and ranges, point edits, time edits,
 * its binary chunk, bulk loading and recording. A new lane already holds one point, which explains
 * the counts and ticks below. The flags decide how points act: kOneValue makes the first point
 * answer for the whole lane, and kSharedTicks lets several points sit on one tick. Chunk tests
 * write a lane, compare bytes or read them into a fresh lane, and the cost tests read the static
 * StepCounter around the measured calls.
 */
#include "fuzz/PhraseChunkFixtures.h"

#include "BaseClasses/Core/StepCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<int32> Ticks(const MidiControllerLane& lane) {
    std::vector<int32> ticks;
    for (int32 i = 0; i < lane.points.count; ++i)
        ticks.push_back(lane.points.Points()[i].tick);
    return ticks;
}

std::vector<std::pair<int32, float>> PointsOf(const MidiControllerLane& lane) {
    std::vector<std::pair<int32, float>> points;
    for (int32 i = 0; i < lane.points.count; ++i)
        points.emplace_back(lane.points.Points()[i].tick, lane.points.Points()[i].value);
    return points;
}

// The chunk of a volume lane with the given points, in the order given.
std::vector<uint8_t> LaneChunk(const std::vector<std::pair<int32, float>>& points) {
    MidiControllerLane lane;
    lane.SetController(7, -1, nullptr);
    lane.definition.flags = 0;
    // Drops the point a new lane starts with. The points are then written directly into reserved
    // storage, because AddPoint would sort them and merge equal ticks, and the chunk is meant to
    // keep the caller's order.
    lane.points.count = 0;
    lane.points.Reserve(int32(points.size()));
    for (const auto& [tick, value] : points) {
        lane.points.Points()[lane.points.count].tick = tick;
        lane.points.Points()[lane.points.count].value = value;
        ++lane.points.count;
    }
    return phrasechunks::Written(lane);
}

int32 WordAt(const std::vector<uint8_t>& bytes, size_t offset) {
    int32 value = 0;
    // Copies the bytes because the offset need not be aligned for an int32. The caller keeps
    // offset + 4 within the buffer.
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

TEST(MidiControllerLaneTest, ControllersAndChannelMessages) {
    MidiControllerLane volume;
    // A value of -1 asks for the controller's own default, 100 for volume; the pan lane below
    // passes 90 and a name to override both. The status 176 is the MIDI control change message.
    volume.SetController(7, -1, nullptr);
    EXPECT_TRUE(volume.definition.label == "Volume");
    EXPECT_TRUE(volume.definition.help == "Volume\nMIDI Controller 7");
    EXPECT_TRUE(volume.definition.key == "midi_ctrl_07");
    EXPECT_EQ(volume.GetValueAt(0), 100.0f);
    EXPECT_EQ(volume.GetStatus(), 176);
    EXPECT_EQ(volume.GetNumBytes(), 1);
    EXPECT_EQ(volume.definition.maximum, 127.0f);

    MidiControllerLane plain;
    plain.SetController(3, -1, nullptr);
    EXPECT_TRUE(plain.definition.label == "MIDI Controller 3");
    MidiControllerLane pan;
    pan.SetController(10, 90, "Left-Right");
    EXPECT_TRUE(pan.definition.label == "Left-Right");
    EXPECT_EQ(pan.GetValueAt(0), 90.0f);

    MidiControllerLane bend;
    // Two data bytes of seven bits each give 2^14 - 1 = 16383 as the maximum, and the default -1
    // becomes the centre 8192. The key is built from the status byte in hex (224 is E0), as there
    // is no controller number.
    bend.SetChannelMessage(224, 2, -1, "Pitch Bend");
    EXPECT_EQ(bend.GetValueAt(0), 8192.0f);
    EXPECT_EQ(bend.definition.maximum, 16383.0f);
    EXPECT_TRUE(bend.definition.help == "Pitch Bend\nValue range: 0 to 16383\nCenter: 8192");
    EXPECT_TRUE(bend.definition.key == "midi_ctrl_E0");
    EXPECT_EQ(bend.GetControllerNumber(), -1);
    MidiControllerLane velocity;
    velocity.SetChannelMessage(144, 1, -1, "Note On Velocity");
    EXPECT_TRUE(velocity.definition.key == "midi_ctrl_90");
}

TEST(MidiControllerLaneTest, PointsValuesAndTimeEdits) {
    MidiControllerLane lane;
    lane.definition.flags = 0;
    lane.AddPoint(256, 100.0f, nullptr, 0);
    // Interpolates between the initial point (0, 0) and (256, 100): 100 * 64 / 256 = 25. Past the
    // last point its value holds.
    EXPECT_EQ(lane.GetValueAt(64), 25.0f);
    EXPECT_EQ(lane.GetValueAt(999), 100.0f);
    // Without kSharedTicks an occupied tick is reused: the existing index 1 comes back and the
    // count stays 2.
    EXPECT_EQ(lane.AddPoint(256, 50.0f, nullptr, 0), 1);
    EXPECT_EQ(lane.points.count, 2);
    lane.definition.flags = ParameterDefinition::kSharedTicks;
    // With kSharedTicks the new point goes behind the one already at 256 and gets index 2.
    EXPECT_EQ(lane.AddPoint(256, 70.0f, nullptr, 0), 2);
    // Both points at 256 take the new value, and the result is the index of the first of them,
    // although 2 was passed in.
    EXPECT_EQ(lane.SetValueAtTick(256, 10.0f, 2), 1);
    EXPECT_EQ(lane.points.Points()[1].value, 10.0f);
    EXPECT_EQ(lane.points.Points()[2].value, 10.0f);
    lane.definition.flags = ParameterDefinition::kOneValue;
    // In one-value mode the first point's 0 is returned, even though the points at 256 hold 10.
    EXPECT_EQ(lane.GetValueAt(300), 0.0f);

    MidiControllerLane many;
    for (int32 i = 1; i <= 20; ++i)
        many.AddPoint(i * 10, float(i), nullptr, 0);
    // The 20 added points join the initial one, so the point at tick i * 10 has index i.
    EXPECT_EQ(many.points.count, 21);
    EXPECT_EQ(many.points.capacity, 70);
    EXPECT_EQ(many.FindPoint(200), 20);
    EXPECT_EQ(many.FindPoint(205), -1);

    MidiControllerLane erase;
    erase.AddPoint(100, 1.0f, nullptr, 0);
    erase.AddPoint(200, 2.0f, nullptr, 0);
    // The range covers tick 0 with both ends included, yet the first point stays: a lane keeps at
    // least one point.
    erase.ErasePoints(0, true, 1000, true);
    EXPECT_EQ(Ticks(erase), (std::vector<int32>{0}));
    erase.AddPoint(300, 3.0f, nullptr, 0);
    // One point remains after removing index 0, and its tick is 0, not 300.
    erase.RemovePoint(0);
    EXPECT_EQ(Ticks(erase), (std::vector<int32>{0}));

    MidiControllerLane cut;
    cut.AddPoint(150, 1.0f, nullptr, 0);
    cut.AddPoint(250, 2.0f, nullptr, 0);
    // Cutting 100 ticks from tick 100 drops the point at 150 and moves the one at 250 back to 150.
    cut.DeleteTime(100, 100);
    EXPECT_EQ(Ticks(cut), (std::vector<int32>{0, 150}));
    // Deleting time over the first point keeps it and edits only the range.
    MidiControllerLane first;
    first.points.Points()[0].tick = 50;
    first.AddPoint(80, 1.0f, nullptr, 0);
    first.AddPoint(400, 2.0f, nullptr, 0);
    // The point at 80 falls inside the range and goes, 400 moves to 300, and the first point keeps
    // tick 50 although it lies in the range too.
    first.DeleteTime(0, 100);
    EXPECT_EQ(Ticks(first), (std::vector<int32>{50, 300}));

    MidiControllerLane twice;
    twice.AddPoint(100, 5.0f, nullptr, 0);
    // The point at 100 is copied to 300. The first point at tick 0 gets no copy at 200.
    twice.DuplicateTime(0, 200);
    EXPECT_EQ(Ticks(twice), (std::vector<int32>{0, 100, 300}));
    EXPECT_EQ(twice.points.Points()[2].value, 5.0f);
}

TEST(MidiControllerLaneTest, ChunkImages) {
    MidiControllerLane lane;
    phrasechunks::FillLane(lane);
    const std::vector<uint8_t> bytes = phrasechunks::Written(lane);
    // The fixed part takes 36 bytes and each of the three points 8, which makes 60.
    ASSERT_EQ(bytes.size(), 60u);
    EXPECT_EQ(std::memcmp(bytes.data() + 4, "mctr", 4), 0);
    EXPECT_EQ(WordAt(bytes, 12), 7);
    EXPECT_EQ(WordAt(bytes, 16), 176);
    EXPECT_EQ(WordAt(bytes, 32), 3);
    // The points start at 36; skipping one point of 8 bytes and the value of the second, 4 bytes,
    // leads to the second point's tick.
    EXPECT_EQ(WordAt(bytes, 36 + 8 + 4), 256);
    std::ifstream stream(std::string(VELLATONE_TEST_DATA) + "/phrases/volume.mctr", std::ios::binary);
    const std::vector<uint8_t> golden((std::istreambuf_iterator<char>(stream)),
                                      std::istreambuf_iterator<char>());
    // The stored file pins the layout: a changed field order or width fails here even when writing
    // and reading still agree with each other.
    EXPECT_EQ(bytes, golden);

    MidiControllerLane read;
    CxBuffer in(golden.data(), int32(golden.size()));
    ASSERT_EQ(read.ReadChunk(in), 0);
    EXPECT_TRUE(read.definition.label == "Volume");
    EXPECT_EQ(phrasechunks::Written(read), golden);

    // Version 1: no status and byte count; an expression lane from controller 11.
    std::vector<uint8_t> v1 = {0, 0, 0, 0, 'm', 'c', 't', 'r'};
    // In order: version, controller, flags, row height, point count, then the single point as
    // value and tick. 0x42C80000 is the bit pattern of the float 100. The loop below stores each
    // word with its low byte first.
    for (int32 word : {1, 11, int32(ParameterDefinition::kLaneShown), 60, 1, 0x42C80000, 0}) {
        for (int32 k = 0; k < 4; ++k)
            v1.push_back(uint8(uint32(word) >> (8 * k)));
    }
    // The size can be filled in only once all the words are there. The 8 header bytes and 7 words
    // make 36, which fits the lowest byte, so the other three stay 0.
    v1[0] = uint8(v1.size());
    CxBuffer v1In(v1.data(), int32(v1.size()));
    MidiControllerLane expression;
    ASSERT_EQ(expression.ReadChunk(v1In), 0);
    EXPECT_TRUE(expression.definition.label == "Expression");
    EXPECT_EQ(expression.definition.rowHeight, 60);
    EXPECT_EQ(expression.GetValueAt(0), 100.0f);

    // A pitch-bend lane keeps the constructed label until its track renames it.
    MidiControllerLane bend;
    bend.SetChannelMessage(224, 2, -1, "Pitch Bend");
    const std::vector<uint8_t> bendBytes = phrasechunks::Written(bend);
    CxBuffer bendIn(bendBytes.data(), int32(bendBytes.size()));
    MidiControllerLane bendRead;
    ASSERT_EQ(bendRead.ReadChunk(bendIn), 0);
    EXPECT_TRUE(bendRead.definition.label == "MIDI Controller");
    EXPECT_EQ(bendRead.GetValueAt(0), 8192.0f);
    EXPECT_EQ(bendRead.definition.maximum, 16383.0f);

    const auto make = [] { return std::make_unique<MidiControllerLane>(); };
    const auto readLane = [](MidiControllerLane& l, CxBuffer& b) { return l.ReadChunk(b); };
    const auto write = [](const MidiControllerLane& l, CxBuffer& b) { l.WriteChunk(b); };
    // Offers every prefix of the chunk, from no bytes up to the whole, so the data ends once
    // inside each field.
    for (size_t length = 0; length <= golden.size(); ++length)
        ASSERT_TRUE(
            phrasechunks::CheckChunkReader<MidiControllerLane>(golden.data(), length, make, readLane, write));
    // The fixed seed makes each round repeatable, and the round is printed on failure.
    std::mt19937 random(7);
    for (int32 round = 0; round < 500; ++round) {
        std::vector<uint8_t> damaged = golden;
        // The right side of an assignment is evaluated first, so the first draw is the new byte
        // and the second its position. The byte may happen to equal the old one.
        damaged[random() % damaged.size()] = uint8(random());
        ASSERT_TRUE(phrasechunks::CheckChunkReader<MidiControllerLane>(damaged.data(), damaged.size(), make,
                                                                       readLane, write))
            << round;
    }
}

TEST(MidiControllerLaneTest, ManyPointsAtOnceLandAsOneAddPointAfterAnother) {
    // Out of order, repeated ticks, a tick before the first point's: the same lane both ways, with and
    // without shared ticks.
    const std::vector<std::pair<int32, float>> added = {{300, 1.0f}, {100, 2.0f}, {300, 3.0f}, {-20, 4.0f},
                                                        {100, 5.0f}, {0, 6.0f},   {900, 7.0f}, {300, 8.0f}};
    for (uint32 flags : {0u, uint32(ParameterDefinition::kSharedTicks)}) {
        MidiControllerLane one;
        MidiControllerLane bulk;
        one.definition.flags = bulk.definition.flags = flags;
        std::vector<ValuePoint> points;
        // Each point goes into one lane at once and into the array for the bulk call, so both see
        // the same sequence and repeated ticks are settled by the same order.
        for (const auto& [tick, value] : added) {
            one.AddPoint(tick, value, nullptr, 0);
            ValuePoint point;
            point.tick = tick;
            point.value = value;
            points.push_back(point);
        }
        bulk.AddPoints(points.data(), int32(points.size()));
        EXPECT_EQ(PointsOf(bulk), PointsOf(one)) << flags;
    }

    // A file's points out of order read back sorted, and written again in that order.
    const std::vector<uint8_t> shuffled = LaneChunk({{0, 100.0f}, {512, 1.0f}, {256, 2.0f}, {512, 3.0f}});
    MidiControllerLane read;
    CxBuffer in(shuffled.data(), int32(shuffled.size()));
    ASSERT_EQ(read.ReadChunk(in), 0);
    // The chunk was written with flags 0, so two points cannot share 512: the later one in the
    // file, with value 3, remains, and four points become three.
    EXPECT_EQ(PointsOf(read), (std::vector<std::pair<int32, float>>{{0, 100.0f}, {256, 2.0f}, {512, 3.0f}}));
}

TEST(MidiControllerLaneTest, LoadingAndAppendingCostStepsInProportionToThePoints) {
    // Reading a lane visits each point a fixed number of times, whatever its length: four times the points,
    // four times the steps (one insertion after another scanned and shifted the lane, sixteen times).
    auto stepsToRead = [](int32 count) {
        std::vector<std::pair<int32, float>> points;
        for (int32 i = 0; i < count; ++i)
            points.emplace_back(i * 10, float(i % 128));
        const std::vector<uint8_t> bytes = LaneChunk(points);
        MidiControllerLane lane;
        CxBuffer in(bytes.data(), int32(bytes.size()));
        // The counter is shared static state: it is cleared right before the read and fetched
        // right after it, so building the chunk and comparing the points cannot add to the figure.
        StepCounter::Reset();
        EXPECT_EQ(lane.ReadChunk(in), 0);
        const int64 steps = StepCounter::Count();
        EXPECT_EQ(lane.points.count, count);
        EXPECT_EQ(PointsOf(lane), points);
        return steps;
    };
    const int64 small = stepsToRead(10000);
    const int64 large = stepsToRead(40000);
    // Allows at most two steps per point. The next bound ties the growth to the length and leaves
    // 8 steps for fixed costs.
    EXPECT_LE(large, 2 * 40000);
    EXPECT_LE(large, 4 * small + 8);

    // Appending: a new heap block only when the storage at least doubles.
    MidiControllerLane appended;
    appended.definition.flags = 0;
    int32 blocks = 0;
    const ValuePoint* storage = appended.points.Points();
    StepCounter::Reset();
    for (int32 i = 1; i <= 40000; ++i) {
        appended.AddPoint(i, 1.0f, nullptr, 0);
        if (appended.points.Points() != storage) {
            storage = appended.points.Points();
            ++blocks;
        }
    }
    EXPECT_LE(StepCounter::Count(), 40000);
    // Twelve doublings multiply the capacity by 4096, enough to reach 40001 points from a start of
    // ten; growing by a small fixed amount would take far more blocks.
    EXPECT_LE(blocks, 12);
    // A point inserted into the middle of a long lane is placed by halving: steps for the search and the
    // points that move up.
    StepCounter::Reset();
    // Index and tick coincide, since the first point is at 0 and the loop added 1 to 40000. Both
    // ticks are already taken and the flags are 0, so the existing points are reused and the count
    // stays 40001.
    EXPECT_EQ(appended.AddPoint(39990, 2.0f, nullptr, 0), 39990);
    EXPECT_EQ(appended.AddPoint(39995, 3.0f, nullptr, 0), 39995);
    // Two calls, each with 17 steps for the search, as 2^16 = 65536 exceeds 40001, and 10 for
    // points behind the place found.
    EXPECT_LE(StepCounter::Count(), 2 * (17 + 10));
    EXPECT_EQ(appended.points.count, 40001);
    EXPECT_EQ(appended.FirstPointFrom(20000), 20000);
}

TEST(MidiControllerLaneTest, LanesFromRecordedOrImportedControllerDataPlayEveryPoint) {
    // A new lane holds one value; imported controller events make it a curve through all of them.
    MidiControllerLane imported;
    imported.SetController(1, -1, nullptr);
    // Checked beforehand, since the later test that the flag is cleared would otherwise prove
    // nothing.
    ASSERT_NE(imported.definition.flags & ParameterDefinition::kOneValue, 0u);
    std::vector<ValuePoint> events(3);
    events[0].tick = 480;
    events[0].value = 64.0f;
    events[1].tick = 0;
    events[1].value = 10.0f;
    events[2].tick = 960;
    events[2].value = 127.0f;
    // The events come unsorted. The one at tick 0 takes the place of the initial point, so three
    // points remain, not four.
    imported.AddControllerData(events.data(), int32(events.size()));
    EXPECT_EQ(imported.definition.flags & ParameterDefinition::kOneValue, 0u);
    EXPECT_EQ(PointsOf(imported),
              (std::vector<std::pair<int32, float>>{{0, 10.0f}, {480, 64.0f}, {960, 127.0f}}));
    // Tick 720 lies halfway between 480 and 960, so the value is (64 + 127) / 2 = 95.5.
    EXPECT_EQ(imported.GetValueAt(720), 95.5f);

    // Recording replaces what it passes over since its last event, and the lane plays what was recorded.
    MidiControllerLane recorded;
    recorded.SetController(74, -1, nullptr);
    recorded.definition.flags |= ParameterDefinition::kLaneShown;
    for (int32 tick : {100, 200, 300, 400})
        recorded.AddPoint(tick, 1.0f, nullptr, 0);
    // Marks that nothing has been recorded yet, so the first event at 200 does not wipe the point
    // at 100; it just replaces the one already at 200.
    recorded.SetLastRecordedTick(-1);
    recorded.RecordEvent(200, 50.0f);
    // The last event was at 200, so the stretch up to 350 is replaced and the point at 300 goes.
    // The point at 400 has not been passed and stays.
    recorded.RecordEvent(350, 70.0f);
    EXPECT_EQ(recorded.GetLastRecordedTick(), 350);
    EXPECT_EQ(recorded.definition.flags & ParameterDefinition::kOneValue, 0u);
    EXPECT_NE(recorded.definition.flags & ParameterDefinition::kLaneShown, 0u);
    EXPECT_EQ(PointsOf(recorded), (std::vector<std::pair<int32, float>>{
                                      {0, 0.0f}, {100, 1.0f}, {200, 50.0f}, {350, 70.0f}, {400, 1.0f}}));
}

} // namespace
