// "Import!" on the MIDI Import page replaces the composition with the one made from the file: over a changed
// composition it asks first, as Open and New do, and Cancel keeps what was there. The program is started
// from its executable on a private X server; the edit is typed (F11, set up as the shortcut of "Add 1 Bar
// At Playback Position", then F10 opens the chord selector, whose window shows that the keys before it
// were handled), and the file is opened and imported on the page with the pointer and the keyboard through
// XTEST. The test sees what the X server shows: the windows' titles and pictures.
#include "support/KeptWork.h"
#include "support/MidiFixture.h"
#include "support/ProgramHarness.h"
#include "support/Screenshots.h"
#include "support/UIDriver.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

// X's headers last: their macros would clash with the program's names.
#include "support/RealProgram.h"
#include "support/XTestInput.h"

namespace {

using keptwork::FileLength;
using keptwork::KeptLengths;
using keptwork::LastSession;
using realprogram::Differs;
using realprogram::MappedWindowsTitled;
using realprogram::PictureOf;
using realprogram::PointInto;
using realprogram::Steady;

constexpr int kSeconds = 120;
// Where the program lays out the page's tab and its file name field in its main window of 1092 by 730 (the
// seeded frame less the frame it keeps for a window manager's decoration), in the window's coordinates.
// The page's rows are centred and move with what they show: "Import!" is found in the picture.
constexpr CxPoint kMidiImportTab(359, 9);
constexpr CxPoint kFileNameField(678, 43);

// Whether two pixels are clearly apart: a control's face against the page, not the page's own shading.
bool ClearlyApart(uint32_t a, uint32_t b) {
    constexpr int kApart = 24;
    for (const int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > kApart)
            return true;
    return false;
}

// The buttons of the lowest row of controls in a picture: that row is the lowest run of lines, up from the
// picture's bottom, where some pixel stands clearly apart from the background at the left edge, and a
// button is a run of such pixels along the row's top line, its light border (a face is hardly lighter
// than the background).
struct Row {
    int top = 0;
    int bottom = 0;
    std::vector<std::pair<int, int>> buttons;
    Screenshot picture;

    CxPoint Middle(size_t i) const {
        return CxPoint(float(buttons[i].first + buttons[i].second) / 2, float(top + bottom) / 2);
    }
    // The button's pixels, to tell how it looks wherever the row has placed it.
    Screenshot Look(size_t i) const {
        return picture.Part(buttons[i].first, top, buttons[i].second - buttons[i].first, bottom - top);
    }
};

Row LowestRow(Screenshot picture) {
    const auto apart = [&](int x, int y) { return ClearlyApart(picture.At(x, y), picture.At(0, y)); };
    const auto inked = [&](int y) {
        for (int x = 1; x < picture.width; ++x)
            if (apart(x, y))
                return true;
        return false;
    };
    Row row;
    int bottom = picture.height - 1;
    while (bottom > 0 && !inked(bottom))
        --bottom;
    int top = bottom;
    while (top > 0 && inked(top - 1))
        --top;
    constexpr int kSmallestButton = 16;
    if (bottom - top < kSmallestButton / 2)
        return row;
    row.top = top;
    row.bottom = bottom + 1;
    for (int x = 1; x < picture.width; ++x) {
        if (!apart(x, top))
            continue;
        const int left = x;
        while (x < picture.width && apart(x, top))
            ++x;
        if (x - left >= kSmallestButton)
            row.buttons.emplace_back(left, x);
    }
    row.picture = std::move(picture);
    return row;
}

// Adds a bar on the master track with the keyboard, waits until the chord selector opened after it shows
// that the keys were handled, and closes the selector again.
bool TypeTheEdit(XTestInput& input, RealProgram& program, ::Window main) {
    Display* display = input.Connection();
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, main, &attributes))
        return false;
    PointInto(display, main, attributes.width / 2, attributes.height - 40);
    if (!input.Key(XK_F11) || !input.Key(XK_F10))
        return false;
    const ::Window selector = program.WaitForWindow(display, "Chord Selector");
    return selector != 0 && input.SendCloseRequest(selector) &&
           program.WaitForNoWindow(display, "Chord Selector");
}

void Click(Display* display, ::Window window, CxPoint at) {
    PointInto(display, window, int(at.x), int(at.y));
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

// Opens the MIDI file on the page as a musician does (its tab, the file name typed into the page's field
// and Return), clicks "Import!" once the file has loaded, and answers the question that comes with Escape
// (Cancel). Fails when the composition was replaced without a question.
testing::AssertionResult ImportAndCancel(XTestInput& input, RealProgram& program, ::Window main,
                                         const std::string& midi, const std::string& title) {
    Display* display = input.Connection();
    // The page's lowest row holds its two import buttons, "Import!" first.
    const auto importButtons = [&](Row& row) {
        row = LowestRow(Steady(display, main));
        return row.buttons.size() == 2;
    };
    const Screenshot composition = Steady(display, main);
    Click(display, main, kMidiImportTab);
    Row disabled;
    if (!UIDriver::WaitUntil(
            [&] {
                return importButtons(disabled) &&
                       Differs(
                           composition, disabled.picture,
                           CxRect(0, float(disabled.top), float(composition.width), float(disabled.bottom)));
            },
            kSeconds))
        return testing::AssertionFailure() << "the MIDI Import page did not show";
    Click(display, main, kFileNameField);
    const CxRect field(kFileNameField.x - 90, kFileNameField.y - 10, kFileNameField.x + 90,
                       kFileNameField.y + 10);
    if (!UIDriver::WaitUntil([&] { return Differs(disabled.picture, Steady(display, main), field); },
                             kSeconds))
        return testing::AssertionFailure() << "the file name field took no edit";
    PointInto(display, main, int(kFileNameField.x), int(kFileNameField.y));
    if (!input.Type(midi) || !input.Key(XK_Return))
        return testing::AssertionFailure() << "the path could not be typed: " << midi;
    // The file is read and analysed on a thread of the page's own; the buttons are enabled at the end.
    Row enabled;
    if (!UIDriver::WaitUntil(
            [&] {
                if (!importButtons(enabled))
                    return false;
                // Pictures of two sizes differ in their count of pixels.
                return enabled.Look(0).pixels != disabled.Look(0).pixels;
            },
            kSeconds))
        return testing::AssertionFailure() << "\"Import!\" was not enabled by the file";
    Click(display, main, enabled.Middle(0));
    std::vector<::Window> question;
    if (!UIDriver::WaitUntil(
            [&] {
                question = MappedWindowsTitled(display, "Composition Changed");
                return !question.empty() ||
                       realprogram::TitleOf(display, main).find("Song.mid") != std::string::npos;
            },
            kSeconds))
        return testing::AssertionFailure() << "\"Import!\" did nothing";
    if (question.empty())
        return testing::AssertionFailure() << "the import replaced the changed composition unasked";
    // The question of Open and New: "Yes", "No" and "Cancel".
    const Row answers = LowestRow(Steady(display, question.front()));
    if (answers.buttons.size() != 3)
        return testing::AssertionFailure() << "the question shows " << answers.buttons.size() << " buttons";
    PointInto(display, question.front());
    if (!input.Key(XK_Escape) || !program.WaitForNoWindow(display, "Composition Changed"))
        return testing::AssertionFailure() << "Cancel did not end the question";
    const std::string shown = realprogram::TitleOf(display, main);
    if (shown.rfind(title, 0) != 0 || shown.find("Song.mid") != std::string::npos)
        return testing::AssertionFailure() << "after Cancel the window shows " << shown;
    return testing::AssertionSuccess();
}

// The program ended by itself with status 0.
testing::AssertionResult EndedCleanly(int status) {
    if (status == -1)
        return testing::AssertionFailure() << "the program did not end";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return testing::AssertionFailure() << "ended with status " << status;
    return testing::AssertionSuccess();
}

struct Screen {
    Screen() {
        if (server.Display().empty()) {
            skip = "Xvfb is not available";
            return;
        }
        input = std::make_unique<XTestInput>(server.Display());
        if (!input->Available())
            skip = "XTEST is not available";
    }
    XvfbServer server;
    std::unique_ptr<XTestInput> input;
    std::string skip;
};

std::string WriteMelody(const std::string& folder) {
    const std::string path = folder + "/Song.mid";
    MidiFixture melody;
    melody.Chunk().Name("Lead").Note(0, 0, 72, 96).Note(96, 0, 76, 96).Note(192, 0, 79, 96);
    melody.Save(path);
    return path;
}

// Over an edited composition that has a file the import asks; Cancel keeps the composition with its edit,
// which the next way out (a signal, "auto_save" on) saves into its file.
TEST(ImportOverChangesX11Test, ImportOverAnEditedCompositionAsksAndCancelKeepsIt) {
    Screen screen;
    if (!screen.skip.empty())
        GTEST_SKIP() << screen.skip;
    const auto seed = keptwork::TypedEditSeed(1);
    RealProgram program(screen.server.Display(), *seed);
    const std::string composition = program.Data() + "/Song.qvCOMP";
    {
        Song song;
        ASSERT_EQ(song.Save(composition.c_str()), 0);
    }
    const int32 before = FileLength(composition);
    ASSERT_GT(before, 0);
    const std::string midi = WriteMelody(program.Data());
    ASSERT_TRUE(program.Start({composition}));
    Display* display = screen.input->Connection();
    const ::Window main = program.WaitForWindow(display, "Song.qvCOMP - ");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(TypeTheEdit(*screen.input, program, main));
    ASSERT_TRUE(ImportAndCancel(*screen.input, program, main, midi, "Song.qvCOMP - "));
    program.Signal(SIGTERM);
    ASSERT_TRUE(EndedCleanly(program.WaitForEnd()));
    EXPECT_GT(FileLength(composition), before);
}

// The work a start brings back (kept at the last one's signal, no file of its own) counts as changed: the
// import asks over it too, and after Cancel the next way out keeps it again, edit and all.
TEST(ImportOverChangesX11Test, ImportOverKeptWorkBroughtBackAtStartAsksAndCancelKeepsIt) {
    Screen screen;
    if (!screen.skip.empty())
        GTEST_SKIP() << screen.skip;
    const auto seed = keptwork::TypedEditSeed(1);
    RealProgram program(screen.server.Display(), *seed);
    const std::string kept = program.Data() + "/Untitled.qvCOMP";
    const std::string midi = WriteMelody(program.Data());
    Display* display = screen.input->Connection();
    ASSERT_TRUE(program.Start());
    const ::Window first = program.WaitForWindow(display, "(Unsaved) - ");
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(TypeTheEdit(*screen.input, program, first));
    program.Signal(SIGTERM);
    ASSERT_TRUE(EndedCleanly(program.WaitForEnd()));
    const std::string reader = program.Documents() + "/Reader";
    const std::pair<int32, int32> edited = KeptLengths(reader, kept);
    ASSERT_GT(edited.second, edited.first);

    ASSERT_TRUE(program.Start());
    const ::Window main = program.WaitForWindow(display, "(Unsaved) - ");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(ImportAndCancel(*screen.input, program, main, midi, "(Unsaved) - "));
    program.Signal(SIGTERM);
    ASSERT_TRUE(EndedCleanly(program.WaitForEnd()));
    EXPECT_EQ(LastSession(program.Data() + "/Settings"), kept);
    EXPECT_EQ(KeptLengths(reader, kept).second, edited.second);
}

} // namespace
