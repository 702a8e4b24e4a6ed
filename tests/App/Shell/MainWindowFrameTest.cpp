#include "App/Shell/MainWindowFrame.h"
#include "CORVEX/UtilityKit/CxMessage.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

const CxRect kScreen(0, 0, 1920, 1080);

void ExpectFrame(CxRect frame, float left, float top, float right, float bottom) {
    EXPECT_EQ(frame.left, left);
    EXPECT_EQ(frame.top, top);
    EXPECT_EQ(frame.right, right);
    EXPECT_EQ(frame.bottom, bottom);
}

TEST(MainWindowFrameTest, SavedFramesStayOnTheScreen) {
    struct Case {
        CxRect saved;
        CxRect settled;
    };
    const Case cases[] = {
        {{100, 120, 1100, 920}, {100, 120, 1100, 920}},
        {{0, 0, 1000, 700}, {8, 30, 1000, 700}},         // never nearer than (8, 30)
        {{3000, 2000, 4000, 2600}, {8, 30, 1008, 630}},  // a monitor that is gone: size kept
        {{-5000, 100, -4000, 700}, {8, 100, 1208, 700}}, // left raised to 8, then too narrow
        {{100, 100, 2500, 1500}, {100, 100, 1920, 992}}, // cut to the screen (88 kept below)
        {{100, 100, 300, 200}, {100, 100, 1300, 900}},   // under 400: widened and heightened
    };
    for (const Case& c : cases) {
        const CxRect frame = SettleMainWindowFrame(&c.saved, false, kScreen);
        ExpectFrame(frame, c.settled.left, c.settled.top, c.settled.right, c.settled.bottom);
    }
}

TEST(MainWindowFrameTest, WithoutASavedFrameOrWithCtrlTheWindowIsCentred) {
    const CxRect saved(100, 120, 1100, 920);
    ExpectFrame(SettleMainWindowFrame(nullptr, false, kScreen), 360, 140, 1560, 940);
    ExpectFrame(SettleMainWindowFrame(&saved, true, kScreen), 360, 140, 1560, 940);
    // A small screen: at (8, 30) and cut to it.
    ExpectFrame(SettleMainWindowFrame(nullptr, false, CxRect(0, 0, 1024, 600)), 8, 30, 1024, 600);
}

TEST(MainWindowFrameTest, AStoredFrameThatIsNotFiniteCountsAsAbsent) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    CxRect frame;
    CxMessage settings;
    EXPECT_FALSE(ReadMainWindowFrame(settings, &frame));
    for (CxRect bad : {CxRect(nan, 0, 100, 100), CxRect(0, 0, inf, 100), CxRect(0, -inf, 100, 100)}) {
        settings.ReplaceRect("win", bad);
        EXPECT_FALSE(ReadMainWindowFrame(settings, &frame));
    }
    settings.ReplaceRect("win", CxRect(1, 2, 3, 4));
    ASSERT_TRUE(ReadMainWindowFrame(settings, &frame));
    ExpectFrame(frame, 1, 2, 3, 4);
}

} // namespace
