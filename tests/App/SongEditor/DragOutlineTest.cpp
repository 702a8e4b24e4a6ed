// The dashed outline painted into a bitmap during phrase drags: which pixels a walk paints, how the
// dashes move with the phase, and that erasing puts back exactly what was there.
#include "App/SongEditor/DragOutline.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

// Checks the drag outline against a model of its own: Walk lists the border pixels in order,
// Dashes picks those a phase should paint, and Painted reads back what the bitmap really holds.
// The fixture fills the bitmap with distinct values and keeps a copy, so that after each Erase the
// whole picture can be compared. The tests follow one cycle: Begin, SetVisible, Draw, then Erase
// before the outline is drawn elsewhere.
constexpr int32 kWidth = 20, kHeight = 12;

class DragOutlineTest : public ::testing::Test {
protected:
    DragOutlineTest() : bitmap(CxRect(0, 0, kWidth, kHeight), 4) {
        // A distinct value per pixel, so a pixel put back in the wrong place shows.
        for (int32 i = 0; i < kWidth * kHeight; ++i)
            Pixels()[i] = 0xFF100000u + uint32(i);
        before.assign(Pixels(), Pixels() + kWidth * kHeight);
    }
    // Callers index this as y * kWidth + x, which relies on rows following each other without
    // padding.
    uint32* Pixels() { return reinterpret_cast<uint32*>(bitmap.Pixels()); }
    std::set<std::pair<int32, int32>> Painted() {
        std::set<std::pair<int32, int32>> painted;
        for (int32 y = 0; y < kHeight; ++y)
            for (int32 x = 0; x < kWidth; ++x)
                if (Pixels()[y * kWidth + x] == DragOutline::kColor)
                    painted.insert({x, y});
        return painted;
    }
    // The visits of the outline of (0, 0, 10, 6) in walking order.
    static std::vector<std::pair<int32, int32>> Walk() {
        // Each side leaves its end corner to the next one, so no pixel is visited twice: 10 + 6 +
        // 10 + 6 = 32 visits.
        std::vector<std::pair<int32, int32>> walk;
        for (int32 x = 0; x < 10; ++x)
            walk.push_back({x, 0});
        for (int32 y = 0; y < 6; ++y)
            walk.push_back({10, y});
        for (int32 x = 10; x > 0; --x)
            walk.push_back({x, 6});
        for (int32 y = 6; y > 0; --y)
            walk.push_back({0, y});
        return walk;
    }
    // Bit 1 of phase + i decides, giving two visits off and two on. Phase 0 paints visits 2, 3, 6,
    // 7 and so on; phase 1 paints 1, 2, 5, 6, one visit nearer the start.
    static std::set<std::pair<int32, int32>> Dashes(int32 phase) {
        std::set<std::pair<int32, int32>> dashes;
        const auto walk = Walk();
        for (size_t i = 0; i < walk.size(); ++i)
            if (((uint32(phase) + i) & 2) != 0)
                dashes.insert(walk[i]);
        return dashes;
    }
    bool Unchanged() { return std::equal(before.begin(), before.end(), Pixels()); }

    CxBufferWindow bitmap;
    std::vector<uint32> before;
};

TEST_F(DragOutlineTest, PaintsTwoOfEveryFourVisitsAndErasesToTheOldPicture) {
    DragOutline outline;
    outline.Begin(0, 0, 10, 6, 3, 2);
    outline.SetVisible(true);
    outline.Draw(bitmap);
    ASSERT_EQ(Walk().size(), 32u);
    EXPECT_EQ(Painted(), Dashes(0));
    EXPECT_EQ(Painted().size(), 16u);
    EXPECT_EQ(outline.SavedPixels(), 16u);
    outline.Erase(bitmap);
    EXPECT_TRUE(Unchanged());
    EXPECT_FALSE(outline.Drawn());
}

TEST_F(DragOutlineTest, EachAdvanceMovesTheDashesOnePixelAlongTheWalk) {
    DragOutline outline;
    outline.Begin(0, 0, 10, 6, 0, 0);
    outline.SetVisible(true);
    // Runs one phase past the cycle of four, so phase 4 must look like phase 0 again.
    for (int32 phase = 0; phase <= 4; ++phase) {
        outline.Draw(bitmap);
        EXPECT_EQ(Painted(), Dashes(phase % 4)) << "phase " << phase;
        outline.Erase(bitmap);
        ASSERT_TRUE(Unchanged());
        outline.AdvancePhase();
    }
}

TEST_F(DragOutlineTest, FollowsThePointerAndStaysAwayFromTheBitmapsEdges) {
    DragOutline outline;
    outline.Begin(2, 2, 8, 5, 4, 3);
    outline.SetVisible(true);
    // The last two arguments of Begin are where the pointer took hold. Going from (4, 3) to (6, 4)
    // shifts the rectangle by (2, 1), from (2, 2, 8, 5) to (4, 3, 10, 6).
    outline.MoveTo(6, 4);
    outline.Draw(bitmap);
    const float* drawn = outline.DrawnRect();
    EXPECT_EQ(std::vector<float>(drawn, drawn + 4), (std::vector<float>{4, 3, 10, 6}));
    // The walk now starts at (4, 3). At phase 0 visit 0 is a gap and visit 2, at (6, 3), is
    // painted.
    EXPECT_EQ(Painted().count({6, 3}), 1u);
    EXPECT_EQ(Painted().count({4, 3}), 0u);
    outline.Erase(bitmap);
    ASSERT_TRUE(Unchanged());

    // Right edge on the bitmap's width: nothing painted, and the next erase restores nothing.
    outline.MoveTo(4 + float(kWidth) - 8, 3);
    // The pointer is at x = 16, a shift of 12, which puts the right edge at 8 + 12 = 20, one past
    // the last column, 19.
    outline.Draw(bitmap);
    EXPECT_FALSE(outline.Drawn());
    EXPECT_TRUE(Unchanged());
    // A mark made after the skipped draw must survive the erase.
    Pixels()[0] = 7;
    outline.Erase(bitmap);
    EXPECT_EQ(Pixels()[0], 7u);
}

TEST_F(DragOutlineTest, AHiddenOutlinePaintsNothingAndKeepsWhatWasDrawn) {
    DragOutline outline;
    outline.Begin(0, 0, 10, 6, 0, 0);
    // Begin alone leaves the outline hidden, so this draw does nothing.
    outline.Draw(bitmap);
    EXPECT_TRUE(Unchanged());
    EXPECT_FALSE(outline.Drawn());

    outline.SetVisible(true);
    outline.Draw(bitmap);
    outline.SetVisible(false);
    outline.MoveTo(5, 5);
    // Drawing while hidden neither paints at the new place nor forgets the old one. The erase that
    // follows must therefore restore the pixels where they were saved, not where the pointer has
    // moved.
    outline.Draw(bitmap);
    EXPECT_TRUE(outline.Drawn());
    outline.Erase(bitmap);
    EXPECT_TRUE(Unchanged());
}

TEST(DragOutlineLargeTest, AnOutlineLongerThanTheFirstRoomIsSavedWhole) {
    // 4000 by 2000 visits 12000 pixels and paints 6000 of them: more than the room kept at first.
    constexpr int32 kW = 4002, kH = 2002;
    // Two pixels wider and higher than the outline, which keeps its edges at x = 4000 and y = 2000
    // inside the bitmap.
    CxBufferWindow bitmap(CxRect(0, 0, kW, kH), 4);
    uint32* pixels = reinterpret_cast<uint32*>(bitmap.Pixels());
    for (int32 i = 0; i < kW * kH; ++i)
        pixels[i] = uint32(i);
    DragOutline outline;
    outline.Begin(0, 0, 4000, 2000, 0, 0);
    outline.SetVisible(true);
    outline.Draw(bitmap);
    EXPECT_EQ(outline.SavedPixels(), 6000u);
    outline.Erase(bitmap);
    // Stops at the first wrong pixel instead of reporting up to eight million.
    for (int32 i = 0; i < kW * kH; ++i)
        ASSERT_EQ(pixels[i], uint32(i)) << i;
}

} // namespace
