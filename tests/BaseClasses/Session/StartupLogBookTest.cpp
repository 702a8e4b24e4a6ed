/*
 * Checks how StartupLogBook folds a sequence of reports into log lines, writes them to a file and
 * bounds their length and number. The order of the Add calls matters, because a report can
 * complete the line that an earlier one opened.
 */
#include "BaseClasses/Session/StartupLogBook.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace {

// The start-up's reports as the log keeps them: a stage's line, its closing summary, warnings and
// errors of their own or continuing the line.
TEST(StartupLogBookTest, StagesCloseOnTheirLineAndWarningsAndErrorsAreMarked) {
    StartupLogBook book;
    struct Report {
        const char* text;
        int32 level;
    };
    // Level 0 opens a stage, 1 closes it with OK, 2 marks a warning and 3 an error. With
    // kContinues added, the error stays on the audio line; the SoundFont warning lacks it and
    // starts its own line, which the null text at level 1 then closes with a bare OK. The two line
    // breaks in that warning shrink to one space, so a report cannot spread over several lines.
    const Report reports[] = {
        {"Loading chords from '/d/DB'", 0},
        {"12 chords loaded", 1},
        {"Loading preferences", 0},
        {"Loaded /d/Settings/settings", 1 + StartupLogBook::kContinues},
        {"Setting audio output: API='ALSA'", 0},
        {"Failed to initialize 'Default'", 3 + StartupLogBook::kContinues},
        {"No SoundFont was found.\n\nChoose one.", 2},
        {nullptr, 1},
        {"Opening MIDI", 0},
        {nullptr, 2},
    };
    for (const Report& report : reports)
        book.Add(report.text, report.level);
    const std::vector<std::string> expected = {
        "Loading chords from '/d/DB'... OK, 12 chords loaded",
        "Loading preferences... OK, Loaded /d/Settings/settings",
        "Setting audio output: API='ALSA'... Error: Failed to initialize 'Default'",
        "Warning: No SoundFont was found. Choose one.... OK",
        "Opening MIDI... Warning",
    };
    EXPECT_EQ(book.Lines(), expected);

    TempFolder folder;
    const std::string path = folder / "startup.log";
    ASSERT_TRUE(book.WriteTo(path));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), book.Text());
    EXPECT_EQ(book.Text().substr(0, expected[0].size() + 1), expected[0] + "\n");
    // WriteTo does not create a missing folder but returns false.
    EXPECT_FALSE(book.WriteTo(folder / "missing/startup.log"));

    book.Clear();
    EXPECT_TRUE(book.Lines().empty());
}

// A stage that reports without end cannot make the log grow without bound.
TEST(StartupLogBookTest, LinesAndTheirNumberAreBounded) {
    StartupLogBook book;
    const std::string longText(10000, 'x');
    book.Add(longText.c_str(), 0);
    book.Add(longText.c_str(), 1);
    ASSERT_EQ(book.Lines().size(), 1u);
    // Both reports of 10000 letters went into this one line, so the bound holds for the joined
    // line.
    EXPECT_EQ(book.Lines()[0].size(), 4096u);
    for (int32 i = 0; i < 5000; ++i)
        book.Add("stage", 0);
    // With the long line, 5001 lines were opened in all.
    EXPECT_EQ(book.Lines().size(), 2000u);
}

} // namespace
