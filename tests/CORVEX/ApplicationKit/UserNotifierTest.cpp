/*
 * Checks where a report to the user ends up: with the innermost notifier installed by a Scoped
 * object, or, when none is installed, in the debug output as one "title: text" line.
 */
#include "CORVEX/ApplicationKit/UserNotifier.h"

#include "Platform/DebugOutput.h"

#include <gtest/gtest.h>

namespace {

TEST(UserNotifier, ReportsReachTheInstalledNotifierElseTheDebugOutput) {
    DebugOutputCapture capture;
    RecordingNotifier outer;
    {
        UserNotifier::Scoped installedOuter(&outer);
        // Declared outside the block that installs it, so its alerts can still be read once the
        // outer notifier is back in place.
        RecordingNotifier inner;
        {
            UserNotifier::Scoped installedInner(&inner);
            UserNotifier::Report("Fatal Error", "No chords found", kAlertIconWarning);
        }
        EXPECT_EQ(UserNotifier::Current(), &outer);
        // A null text is recorded as an empty string.
        UserNotifier::Report("Progression Error", nullptr, 0);
        ASSERT_EQ(inner.Alerts().size(), 1u);
        EXPECT_EQ(inner.Alerts()[0].title, "Fatal Error");
        EXPECT_EQ(inner.Alerts()[0].text, "No chords found");
        EXPECT_EQ(inner.Alerts()[0].flags, kAlertIconWarning);
    }
    ASSERT_EQ(outer.Alerts().size(), 1u);
    EXPECT_EQ(outer.Alerts()[0].title, "Progression Error");
    EXPECT_EQ(outer.Alerts()[0].text, "");
    EXPECT_EQ(capture.Text(), "");

    EXPECT_EQ(UserNotifier::Current(), nullptr);
    UserNotifier::Report("Title", "Text", 0);
    EXPECT_EQ(capture.Text(), "Title: Text\n");
}

} // namespace
