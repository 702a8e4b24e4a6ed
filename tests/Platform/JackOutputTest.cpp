// Looking for a JACK server where none runs is the ordinary case at every start of an output: it finds
// none, fails to open, and writes nothing to the program's stderr.
#include "Platform/JackOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

TEST(JackOutput, LookingForAServerThatIsNotThereWritesNothingToStderr) {
    if (!JackOutput::IsBuilt())
        GTEST_SKIP() << "built without JACK";
    // A server name nobody runs, even where a real server is up.
    const std::string server = "vtnoserver" + std::to_string(getpid());
    const char* saved = std::getenv("JACK_DEFAULT_SERVER");
    const std::string previous = saved != nullptr ? saved : "";
    ::setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);

    // Captured at the descriptor, where libjack writes.
    testing::internal::CaptureStderr();
    const std::vector<std::string> servers = JackOutput::FindServers();
    JackOutput output;
    const std::int32_t opened = output.Open(server.c_str(), 48000, 20);
    const std::string written = testing::internal::GetCapturedStderr();

    if (saved != nullptr)
        ::setenv("JACK_DEFAULT_SERVER", previous.c_str(), 1);
    else
        ::unsetenv("JACK_DEFAULT_SERVER");
    EXPECT_TRUE(servers.empty());
    EXPECT_NE(opened, 0);
    EXPECT_EQ(written, "");
}

} // namespace
