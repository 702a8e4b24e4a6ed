// A library file of the data folder damaged between two runs, as the built program meets it on a private
// X server: the start goes on, a "Library File Damaged" box names the file, the factory copy takes its
// place and the damaged file is kept beside it, at every start that finds one.
#include "CORVEX/UtilityKit/CxSettings.h"
#include "support/ProgramHarness.h"
#include "support/UIDriver.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

// X's headers last: their macros would clash with the program's names.
#include "support/RealProgram.h"
#include "support/XTestInput.h"

namespace {

const std::string kShipped = std::string(VELLATONE_TEST_DATA) + "/../../data";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Bytes of a fixed seed; each line of them ends in a newline when lines is set.
std::string RandomBytes(size_t size, uint32_t seed, bool lines) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        char c = char(seed >> 24);
        if (lines)
            c = (i % 61 == 60) ? '\n' : char(' ' + (seed >> 24) % 95);
        bytes.push_back(c);
    }
    bytes.back() = '\n';
    return bytes;
}

// The first n lines of the text.
std::string FirstLines(const std::string& text, int n) {
    size_t at = 0;
    for (int i = 0; i < n && at != std::string::npos; ++i)
        at = text.find('\n', at) == std::string::npos ? std::string::npos : text.find('\n', at) + 1;
    return at == std::string::npos ? text : text.substr(0, at);
}

std::unique_ptr<ProgramHarness> Seed() {
    return std::make_unique<ProgramHarness>(
        [](CxSettings& store) {
            store.SetInt32("firsttimeV2", 0);
            store.SetString("lastver", "3.64");
            store.ReplaceRect("win", CxRect(0, 0, 1000, 700));
        },
        false);
}

// The titles of the mapped top-level windows, for a failure to say what stood in the box's place.
std::string MappedTitles(Display* display) {
    std::string titles;
    for (const ::Window window : realprogram::MappedWindowsTitled(display, ""))
        titles += " \"" + realprogram::TitleOf(display, window) + "\"";
    return titles;
}

// Starts the program, which must show the box and its main window (mapped in either order, and each may
// come late on a loaded machine: both are waited for within one budget); closes both. True when the
// program showed the box, started and ended with 0.
::testing::AssertionResult StartsWithTheBox(RealProgram& program, XTestInput& input) {
    Display* display = input.Connection();
    if (!program.Start())
        return ::testing::AssertionFailure() << "not started";
    ::Window box = 0, main = 0;
    // Kept once seen: the box counts as shown even when it went before the main window came.
    auto seek = [&](::Window& window, const char* title) {
        if (window == 0)
            if (const auto found = realprogram::MappedWindowsTitled(display, title); !found.empty())
                window = found.front();
    };
    UIDriver::WaitUntil(
        [&] {
            seek(box, "Library File Damaged");
            seek(main, "(Unsaved) - ");
            return box != 0 && main != 0;
        },
        RealProgram::kSeconds);
    const std::string shown = MappedTitles(display);
    if (box != 0)
        input.SendCloseRequest(box);
    if (main != 0)
        input.SendCloseRequest(main);
    const int status = program.WaitForEnd();
    if (main == 0)
        return ::testing::AssertionFailure() << "no main window; mapped:" << shown;
    if (box == 0)
        return ::testing::AssertionFailure() << "no box; mapped:" << shown;
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure() << "ended with " << status;
    return ::testing::AssertionSuccess();
}

TEST(LibraryRepairX11Test, ADamagedOrShortShippedLibraryIsNamedRepairedAndKept) {
    const std::string chords = ReadAll(kShipped + "/DB/Chords.qvCHRD");
    const std::string instruments = ReadAll(kShipped + "/DB/GeneralMIDI.qvINST");
    const std::string guitar = ReadAll(kShipped + "/DB/GuitarChords.qvDAT");
    ASSERT_FALSE(chords.empty());
    ASSERT_FALSE(instruments.empty());
    ASSERT_FALSE(guitar.empty());
    struct Case {
        const char* what;
        const char* file;
        std::string damaged;
    };
    const Case cases[] = {
        {"random bytes ending in a newline", "Chords.qvCHRD", RandomBytes(4000, 7, false)},
        {"cut at a line end", "Chords.qvCHRD", FirstLines(chords, 16)},
        {"filled with random lines", "GeneralMIDI.qvINST", RandomBytes(6000, 11, true)},
        {"cut", "GuitarChords.qvDAT", guitar.substr(0, guitar.size() / 3)},
        {"random bytes", "GuitarChords.qvDAT", RandomBytes(3000, 5, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ", " + c.what);
        XvfbServer server;
        if (server.Display().empty())
            GTEST_SKIP() << "Xvfb is not available";
        XTestInput input(server.Display());
        if (!input.Available())
            GTEST_SKIP() << "XTEST is not available";
        const auto seed = Seed();
        RealProgram program(server.Display(), *seed);
        const std::string path = program.Data() + "/DB/" + c.file;
        WriteAll(path, c.damaged);
        EXPECT_TRUE(StartsWithTheBox(program, input));
        EXPECT_EQ(ReadAll(path), ReadAll(kShipped + "/DB/" + c.file));
        EXPECT_EQ(ReadAll(path + ".damaged"), c.damaged);
    }
}

// The same damage before each of several starts: each repairs it and shows the box.
TEST(LibraryRepairX11Test, TheBoxShowsAtEveryStartThatRepairs) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    XTestInput input(server.Display());
    if (!input.Available())
        GTEST_SKIP() << "XTEST is not available";
    const auto seed = Seed();
    RealProgram program(server.Display(), *seed);
    const std::string path = program.Data() + "/DB/Chords.qvCHRD";
    const std::string chords = ReadAll(path);
    for (int start = 1; start <= 5; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        std::filesystem::remove(path + ".damaged");
        WriteAll(path, chords.substr(0, chords.size() / 2));
        ASSERT_TRUE(StartsWithTheBox(program, input));
        EXPECT_TRUE(std::filesystem::exists(path + ".damaged"));
    }
}

} // namespace
