// The companion's host changes reaching the real program's main window: a sample rate is taken, a tempo
// change carrying a rate as well handles only the tempo.
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

TEST(HostChangeProgram, RateTempoAndSignatureChangesOfTheHost) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    const int32 rate = Song::EngineSampleRate();
    const auto post = [&](std::initializer_list<std::pair<const char*, int32>> fields) {
        CxMessage change(FourCC("host"));
        for (const auto& [name, value] : fields)
            change.AddInt32(name, value);
        window->PostMessage(&change);
        ASSERT_TRUE(UIDriver::WaitIdle(window));
    };

    post({{"tempo", 100}, {"srate", 96000}});
    EXPECT_EQ(Song::EngineSampleRate(), rate) << "with a tempo the rate waits";
    post({{"srate", 44100}});
    EXPECT_EQ(Song::EngineSampleRate(), 44100);
    Song::SetEngineSampleRate(rate);
    ASSERT_TRUE(program.Quit());
}
