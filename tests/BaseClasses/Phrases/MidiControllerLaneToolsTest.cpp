/*
 * Checks the tools that change the values of many lane points at once: offset, scale, ramp, line,
 * clamp and selection by range. Most take a tick range, and four ticks describe a fade-in and a
 * fade-out, with -1 in all four meaning the whole lane. Each test fills a lane, applies a tool and
 * compares every value that matters, including points just outside the range.
 */
#include "BaseClasses/Phrases/MidiControllerLane.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::pair<int32, float>> PointsOf(const MidiControllerLane& lane) {
    std::vector<std::pair<int32, float>> out;
    for (int32 i = 0; i < lane.points.count; ++i)
        out.emplace_back(lane.points.Points()[i].tick, lane.points.Points()[i].value);
    return out;
}

void Fill(MidiControllerLane& lane, const std::vector<std::pair<int32, float>>& points) {
    lane.definition.flags = 0;
    // A new lane already has a first point, so it is overwritten in place and the others are added
    // behind it. The list must not be empty, as front() is read without a check.
    lane.points.Points()[0].tick = points.front().first;
    lane.points.Points()[0].value = points.front().second;
    for (size_t i = 1; i < points.size(); ++i)
        lane.AddPoint(points[i].first, points[i].second, nullptr, 0);
}

TEST(MidiControllerLaneToolsTest, OffsetFadesInAndOut) {
    MidiControllerLane lane;
    Fill(lane, {{0, 0}, {50, 0}, {100, 0}, {200, 0}, {300, 0}, {350, 0}, {400, 0}, {500, 0}});
    // The offset rises from tick 0 to 100, is full up to 300 and falls to nothing at 400. Tick 50
    // therefore gets 10 * 50 / 100 = 5, and so does 350.
    lane.OffsetValues(10.0f, 0, 100, 300, 400);
    const float expected[] = {0, 5, 10, 10, 10, 5, 0, 0};
    for (int32 i = 0; i < lane.points.count; ++i)
        EXPECT_NEAR(lane.points.Points()[i].value, expected[i], 1e-4f) << i;
    lane.OffsetValues(10.0f, -1, -1, -1, -1);
    EXPECT_NEAR(lane.points.Points()[7].value, 10.0f, 1e-6f);
}

TEST(MidiControllerLaneToolsTest, ScalingHasExactInverses) {
    MidiControllerLane lane;
    Fill(lane, {{0, 40}, {100, 80}, {200, 120}, {300, 60}});
    // With equal fade ticks there is no slope: the points at 100 and 200 get the full factor,
    // their neighbours none.
    lane.ScaleValues(2.0f, 100, 100, 200, 200);
    EXPECT_EQ(PointsOf(lane),
              (std::vector<std::pair<int32, float>>{{0, 40}, {100, 160}, {200, 240}, {300, 60}}));
    lane.UnscaleValues(2.0f, 100, 100, 200, 200);
    EXPECT_EQ(PointsOf(lane),
              (std::vector<std::pair<int32, float>>{{0, 40}, {100, 80}, {200, 120}, {300, 60}}));
    // A factor of 0 acts as 0.001, so 80 becomes 0.08 and not 0. That keeps the value recoverable:
    // the inverse call brings back 80.
    lane.ScaleValues(0.0f, -1, -1, -1, -1);
    EXPECT_NEAR(lane.points.Points()[1].value, 0.08f, 1e-6f);
    lane.UnscaleValues(0.0f, -1, -1, -1, -1);
    EXPECT_NEAR(lane.points.Points()[1].value, 80.0f, 1e-3f);

    IndexList selection;
    selection.Add(1);
    // Scales the distance from 64: 64 + (80 - 64) * 2 = 96. Point 2 is not selected and keeps 120.
    lane.ScaleSelectedValues(selection, 2.0f, 64.0f, -1, -1, -1, -1);
    EXPECT_NEAR(lane.points.Points()[1].value, 96.0f, 1e-3f);
    EXPECT_NEAR(lane.points.Points()[2].value, 120.0f, 1e-3f);
    lane.UnscaleSelectedValues(selection, 2.0f, 64.0f, -1, -1, -1, -1);
    EXPECT_NEAR(lane.points.Points()[1].value, 80.0f, 1e-3f);
    lane.OffsetSelectedValues(selection, 5.0f, -1, -1, -1, -1);
    EXPECT_NEAR(lane.points.Points()[1].value, 85.0f, 1e-3f);
}

TEST(MidiControllerLaneToolsTest, LinesRampsClampsAndSelections) {
    MidiControllerLane ramp;
    Fill(ramp, {{0, 0}, {128, 0}, {300, 7}});
    // The later end is given first and the ramp still works: tick 128 is halfway between 0 and
    // 100. Tick 300 lies outside.
    ramp.RampValues(256, 100.0f, 0, 0.0f);
    EXPECT_EQ(ramp.points.Points()[1].value, 50.0f);
    EXPECT_EQ(ramp.points.Points()[2].value, 7.0f);
    // A ramp without width has no slope to compute; the point takes the first value, 33.
    ramp.RampValues(128, 33.0f, 128, 99.0f);
    EXPECT_EQ(ramp.points.Points()[1].value, 33.0f);

    MidiControllerLane line;
    Fill(line, {{0, 9}, {30, 9}, {200, 9}, {400, 9}});
    // The points at 30 and 200 give way to one point every 64 ticks, each 25 higher than the last.
    line.DrawLine(0, 0.0f, 256, 100.0f, 64);
    EXPECT_EQ(PointsOf(line), (std::vector<std::pair<int32, float>>{
                                  {0, 0}, {64, 25}, {128, 50}, {192, 75}, {256, 100}, {400, 9}}));
    // The first point stays when it lies off the grid; points past the range are left alone.
    MidiControllerLane offGrid;
    Fill(offGrid, {{10, 9}, {500, 9}});
    offGrid.DrawLine(0, 0.0f, 128, 128.0f, 64);
    EXPECT_EQ(PointsOf(offGrid),
              (std::vector<std::pair<int32, float>>{{0, 0}, {10, 10}, {64, 64}, {128, 128}, {500, 9}}));

    MidiControllerLane clamp;
    Fill(clamp, {{0, 5}, {10, 95}, {20, 50}, {2000, 200}});
    clamp.ClampValues(0, 1000, 10.0f, 90.0f);
    EXPECT_EQ(PointsOf(clamp),
              (std::vector<std::pair<int32, float>>{{0, 10}, {10, 90}, {20, 50}, {2000, 200}}));

    // A list moved from holds no storage at all.
    IndexList selection;
    const IndexList taken(std::move(selection));
    selection.growby = 16;
    // Tick and value must both lie in range: point 0 fails on tick 0, while 90, 50 and 200 pass.
    // With growby 16 the empty list grows to 16 slots.
    clamp.SelectPoints(selection, 5, 3000, 40.0f, 250.0f);
    EXPECT_EQ(std::vector<int32>(selection.begin(), selection.end()), (std::vector<int32>{1, 2, 3}));
    EXPECT_EQ(selection.Capacity(), 16);
}

} // namespace
