// The musician's session as a musician has it: the built executable started on a private X server with a
// fresh documents folder as its HOME, animations on, and only X input through XTEST. The test knows no
// view of the program: it finds where to click from the program's layout at the seeded window size, waits
// on what the X server shows (a pop-up that has come and settled, a chosen track's colour), and reads what
// the program wrote (the composition saved with Ctrl+S after each step, the exported MIDI and WAVE files)
// with the program's own readers. Each step is given once; only a drag whose drop the program did not
// take, which changes nothing, is given again.
#include "BaseClasses/Core/SoundFormat.h"
#include "BaseClasses/Core/WaveFile.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "support/MusicianSession.h"
#include "support/ProgramHarness.h"
#include "support/Screenshots.h"
#include "support/UIDriver.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// X's headers last: their macros would clash with the program's names.
#include "support/RealProgram.h"
#include "support/XTestInput.h"

namespace {

using realprogram::Differs;
using realprogram::MappedWindowsTitled;
using realprogram::PictureOf;
using realprogram::PointInto;

// A step of the real program, which under ThreadSanitizer runs several times slower.
#if defined(VELLATONE_TEST_SLOW_THREADS)
constexpr int kSeconds = 360;
#else
constexpr int kSeconds = 120;
#endif
constexpr int kWidth = 1100;
constexpr int kHeight = 769;

// The program's codes of the function keys the seed binds.
constexpr int32 kF5 = 4101;
constexpr int32 kF6 = 4102;
constexpr int32 kF7 = 4103;

std::unique_ptr<ProgramHarness> Seed() {
    return std::make_unique<ProgramHarness>(
        [](CxSettings& store) {
            store.SetInt32("firsttimeV2", 0);
            store.SetString("lastver", "3.64");
            store.ReplaceRect("win", CxRect(0, 0, kWidth, kHeight));
            // The musician's own key bindings for the keyboard focus areas: F5 the track headers, F6 the
            // master track, F7 the composition's workspace.
            CxMessage shortcuts(0);
            for (const auto& [action, key] :
                 {std::pair{FourCC("focT"), kF5}, {FourCC("focM"), kF6}, {FourCC("focW"), kF7}}) {
                shortcuts.AddInt32("focusID", int32(FourCC("work")));
                shortcuts.AddInt32("actionID", int32(action));
                shortcuts.AddInt32("global", 1);
                shortcuts.AddInt32("key", key);
                shortcuts.AddInt32("modi", 0);
                shortcuts.AddInt32("midi", 0);
            }
            store.SetMessage("shortcuts", shortcuts);
            // The ruler as the session's pointer positions were taken: bars and beats, no structure row.
            CxMessage timeline;
            timeline.AddInt32("displaybars", 0);
            timeline.AddInt32("displaystruc", 0);
            store.SetMessage("Timeline", timeline);
        },
        false);
}

Screenshot Steady(Display* display, ::Window window) {
    return realprogram::Steady(display, window, kSeconds);
}

// The rows a menu window's picture shows: the bands of lines inside its border that hold more than one
// colour (a row's text, its arrow), parted by lines of one colour between the rows.
int MenuRows(const Screenshot& menu) {
    constexpr int kBorder = 3;
    int rows = 0;
    bool inRow = false;
    for (int y = kBorder; y < menu.height - kBorder; ++y) {
        bool ink = false;
        for (int x = kBorder + 1; x < menu.width - kBorder && !ink; ++x)
            ink = menu.At(x, y) != menu.At(kBorder, y);
        rows += ink && !inRow ? 1 : 0;
        inRow = ink;
    }
    return rows;
}

// The mapped menu window other than except (a window of no title that the window manager leaves alone)
// that holds the point of the window, 0 for none.
::Window MenuAt(Display* display, ::Window window, CxPoint at, ::Window except) {
    int x = 0, y = 0;
    if (!realprogram::ScreenPointOf(display, window, int(at.x), int(at.y), &x, &y))
        return 0;
    for (const ::Window menu : MappedWindowsTitled(display, "")) {
        int left = 0, top = 0;
        XWindowAttributes attributes{};
        if (menu != except && menu != window && realprogram::TitleOf(display, menu).empty() &&
            realprogram::ScreenPointOf(display, menu, 0, 0, &left, &top) &&
            XGetWindowAttributes(display, menu, &attributes) && attributes.override_redirect == True &&
            x >= left && x < left + attributes.width && y >= top && y < top + attributes.height)
            return menu;
    }
    return 0;
}

// Whether the part of the picture differs between the two pictures.
// Where a page opened over the picture without it stands, found in the band: its top is the first row
// where the pictures differ, its left that row's leftmost differing pixel, its bottom the row under the last
// one that differs right of its left edge (its right is the band's). A page is placed where its height lets
// it fit in the window, so its controls are found from the edge they keep their distance to. Empty when
// nothing differs.
CxRect PageBounds(const Screenshot& without, const Screenshot& with, CxRect band) {
    if (without.width != with.width || without.height != with.height || with.width == 0)
        return CxRect();
    const int right = std::min(int(band.right), with.width);
    const int bottom = std::min(int(band.bottom), with.height);
    const auto differing = [&](int y, int from) {
        for (int x = from; x < right; ++x)
            if (without.At(x, y) != with.At(x, y))
                return x;
        return -1;
    };
    for (int top = int(band.top); top < bottom; ++top) {
        const int left = differing(top, int(band.left));
        if (left < 0)
            continue;
        for (int last = bottom - 1; last >= top; --last)
            if (differing(last, left) >= 0)
                return CxRect(float(left), float(top), float(right), float(last + 1));
    }
    return CxRect();
}

// The file actions' panel shows its buttons in rows down its bottom part, every row reaching across this
// far from the panel's left edge, left of which lies the panel's own margin.
constexpr float kFileActionsColumn = 100;
constexpr float kFileActionsMargin = 8;
// Rows of the file actions counted up from the panel's bottom, the lowest (the AIFF exports) 1.
constexpr int kExportWaveRow = 2;
constexpr int kExportMidiRow = 5;

// Whether the picture down the panel's column shows the panel's own colour on a line: its margin's there, to
// a trace. A button's shaded face comes that close to the panel for a line or two, never for the lines of the
// gaps between the rows.
bool PanelColourOnTheLine(uint32_t a, uint32_t margin) {
    for (const int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((margin >> shift) & 0xFF)) > 1)
            return false;
    return true;
}
constexpr int kGapLines = 3;

// The centre of the row-th row of buttons from the bottom of a panel found in the picture: the runs of
// lines down the panel's column between gaps of at least kGapLines lines in the panel's own colour. No
// point when the panel has fewer rows.
std::optional<CxPoint> RowFromBottom(const Screenshot& picture, CxRect panel, int row) {
    const int x = int(panel.left + kFileActionsColumn);
    const int margin = int(panel.left + kFileActionsMargin);
    if (panel.Width() <= kFileActionsColumn || x >= picture.width || panel.bottom > float(picture.height))
        return std::nullopt;
    int found = 0;
    int runBottom = -1;
    int gapLines = 0;
    for (int y = int(panel.bottom) - 1; y >= int(panel.top); --y) {
        if (!PanelColourOnTheLine(picture.At(x, y), picture.At(margin, y))) {
            if (runBottom < 0)
                runBottom = y;
            gapLines = 0;
            continue;
        }
        if (runBottom >= 0 && ++gapLines == kGapLines) {
            const int runTop = y + kGapLines;
            if (++found == row)
                return CxPoint(float(x), float(runTop + runBottom) / 2);
            runBottom = -1;
            gapLines = 0;
        }
    }
    return std::nullopt;
}

// Where the program lays out what the session uses in its main window of 1092 by 739 (the seeded frame less
// the frame the program keeps for a window manager's decoration), in the window's coordinates.
constexpr CxPoint kFirstSection(182, 193);
constexpr CxPoint kKeyboardEntry(365, 156);
constexpr CxPoint kChordField(320, 301);
constexpr CxPoint kBrowsersButton(13, 114);
constexpr CxPoint kTrackTemplatesRow(222, 385);
constexpr CxPoint kBassGroup(14, 106);
constexpr CxPoint kFingerBassRow(62, 130);
constexpr CxPoint kBrowserFoot(62, 620);
constexpr CxPoint kBelowTheTracks(492, 620);
constexpr CxPoint kSecondTrackName(40, 530);
// A chosen track's header shows whether the track headers take the keyboard.
constexpr CxPoint kSecondTrackHeader(100, 554);
constexpr CxPoint kThirdTrackHeader(100, 618);
constexpr uint32_t kChosenWithKeyboard = 0x6FB4E0;
constexpr uint32_t kChosen = 0x4F7F9E;
constexpr CxRect kEditingModeButton(141, 101, 173, 127);
constexpr CxPoint kFileButton(43, 114);
// The top bar's left end, which an open browser covers.
constexpr CxRect kTopBarLeft(0, 101, 200, 129);
// Below the file button, where its file actions open.
constexpr CxRect kBelowTheFileButton(0, 130, kWidth, kHeight);
constexpr CxRect kPositionDisplay(387, 25, 517, 50);
// Right of the composition's end, where a pointer changes nothing: keys go to the window under it.
constexpr CxPoint kRestingPlace(900, 600);
// The path field of the program's file panel window, in that window.
constexpr CxPoint kPanelPathField(290, 23);

class Session {
public:
    Session(XTestInput& input, RealProgram& program) : mInput(input), mProgram(program) {}

    Display* Connection() const { return mInput.Connection(); }
    ::Window Main() const { return mMain; }

    ::testing::AssertionResult Open(const std::string& title) {
        mMain = mProgram.WaitForWindow(Connection(), title);
        if (mMain == 0)
            return ::testing::AssertionFailure() << "no window titled \"" << title << "\"";
        if (Steady(Connection(), mMain).width == 0)
            return ::testing::AssertionFailure() << "the window never settled";
        return ::testing::AssertionSuccess();
    }

    void MoveTo(::Window window, CxPoint at) { PointInto(Connection(), window, int(at.x), int(at.y)); }
    void Click(CxPoint at, int button = 1) { Click(mMain, at, button); }
    void Click(::Window window, CxPoint at, int button = 1) {
        MoveTo(window, at);
        XTestFakeButtonEvent(Connection(), unsigned(button), True, CurrentTime);
        XTestFakeButtonEvent(Connection(), unsigned(button), False, CurrentTime);
        XSync(Connection(), False);
    }
    // A key (with Shift or Control held) with the pointer resting on the main window.
    bool Key(KeySym symbol, unsigned modifiers = 0) {
        MoveTo(mMain, kRestingPlace);
        return mInput.Key(symbol, modifiers);
    }

    // A click on the point once the part of the window has changed from the picture and settled: a panel
    // that fades in takes presses once it is there.
    // The picture becomes the one the click was given on.
    ::testing::AssertionResult ClickOnceShown(Screenshot& before, CxRect part, CxPoint at, const char* what) {
        Screenshot now;
        if (!UIDriver::WaitUntil([&] { return Differs(before, now = Steady(Connection(), mMain), part); },
                                 kSeconds))
            return ::testing::AssertionFailure() << what << " did not show";
        before = std::move(now);
        Click(at);
        return ::testing::AssertionSuccess();
    }

    // A click on the row-th row of buttons from the bottom of the panel that opens over the picture without
    // it, found in the band once it has come and settled: the panel is placed where it fits, and its rows
    // are found wherever its title and tabs leave them.
    ::testing::AssertionResult ClickRowOnceShown(const Screenshot& without, CxRect band, int row,
                                                 const char* what) {
        CxPoint at;
        if (!UIDriver::WaitUntil(
                [&] {
                    const Screenshot now = Steady(Connection(), mMain);
                    const std::optional<CxPoint> found =
                        RowFromBottom(now, PageBounds(without, now, band), row);
                    if (found)
                        at = *found;
                    return found.has_value();
                },
                kSeconds))
            return ::testing::AssertionFailure() << what << " did not show";
        Click(at);
        return ::testing::AssertionSuccess();
    }

    // The program's own file panel window of that title answered with the path: the path typed into its
    // field (the whole old name is selected when the edit opens), Enter to end the edit and Enter to choose.
    ::testing::AssertionResult AnswerFilePanel(const char* title, const std::string& path) {
        const ::Window panel = mProgram.WaitForWindow(Connection(), title);
        if (panel == 0)
            return ::testing::AssertionFailure() << "no file panel \"" << title << "\"";
        const Screenshot before = Steady(Connection(), panel);
        if (before.width == 0)
            return ::testing::AssertionFailure() << "the file panel never settled";
        Click(panel, kPanelPathField);
        // The field's edit shows the old name selected.
        if (!UIDriver::WaitUntil(
                [&] {
                    return Differs(before, Steady(Connection(), panel),
                                   CxRect(kPanelPathField.x - 200, kPanelPathField.y - 10,
                                          kPanelPathField.x + 200, kPanelPathField.y + 10));
                },
                kSeconds))
            return ::testing::AssertionFailure() << "the panel's path field took no edit";
        MoveTo(panel, kPanelPathField);
        if (!mInput.Type(path) || !mInput.Key(XK_Return) || !mInput.Key(XK_Return))
            return ::testing::AssertionFailure() << "the path could not be typed: " << path;
        if (!mProgram.WaitForNoWindow(Connection(), title))
            return ::testing::AssertionFailure() << "the file panel stayed after " << path;
        return ::testing::AssertionSuccess();
    }

    // The composition saved with Ctrl+S, read back once the condition holds for what the file has.
    ::testing::AssertionResult SaveAndRead(const std::string& path, const std::function<bool(Song&)>& holds,
                                           std::string* image = nullptr) {
        if (!Key(XK_s, ControlMask))
            return ::testing::AssertionFailure() << "no key for s";
        std::string last;
        const bool held = UIDriver::WaitUntil(
            [&] {
                Song song;
                if (song.Load(path.c_str()) != 0)
                    return false;
                last = session::Image(song);
                return holds(song);
            },
            kSeconds);
        if (image != nullptr)
            *image = last;
        if (!held)
            return ::testing::AssertionFailure() << "the saved composition holds\n" << last;
        return ::testing::AssertionSuccess();
    }

    // True once the window's pixel at the point has the colour.
    bool WaitForColour(CxPoint at, uint32_t colour) {
        return UIDriver::WaitUntil(
            [&] {
                const Screenshot now = PictureOf(Connection(), mMain);
                return now.width > int(at.x) && now.height > int(at.y) &&
                       now.At(int(at.x), int(at.y)) == colour;
            },
            kSeconds);
    }

    // The window's picture kept with the session's pictures.
    void Keep(const std::string& name) { SaveScreenshot(name, Steady(Connection(), mMain)); }

private:
    XTestInput& mInput;
    RealProgram& mProgram;
    ::Window mMain = 0;
};

std::string FileBytes(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

// What the program's reader says of a sound file, for a failure's message.
std::string DescribedWave(const std::string& path) {
    char text[WaveFile::kDescribeSize] = {};
    WaveFile::Describe(path.c_str(), text);
    return text;
}

std::string FilesIn(const std::string& folder) {
    std::string names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names += entry.path().filename().string() + " (" +
                 std::to_string(entry.is_regular_file() ? entry.file_size() : 0) + ") ";
    return names;
}

std::vector<int32> PhraseStarts(Song& song, int32 track) {
    std::vector<int32> starts;
    if (track < song.CountTracks())
        for (int32 p = 0; p < song.TrackAt(track)->TrackPhraseCount(); ++p)
            starts.push_back(song.TrackAt(track)->TrackPhraseAt(p)->Start());
    return starts;
}

// A 16-bit stereo WAVE file as the program's own reader reads it: its seconds of sound and its largest
// sample; no seconds for a file it does not read as such.
struct WaveRead {
    double seconds = 0;
    int32 peak = 0;
};
WaveRead ReadWave(const std::string& path) {
    WaveFile file(path.c_str(), kSoundFileRead);
    SoundFormat* format = file.GetFormat();
    WaveRead read;
    if (format == nullptr || format->channels != 2 || format->bitsPerSample != 16 || format->sampleRate <= 0)
        return read;
    int64 frames = 0;
    std::vector<int16> samples(2 * 4096);
    for (;;) {
        int32 count = 4096;
        if (file.ReadFrames(samples.data(), &count) != 0 || count <= 0)
            break;
        frames += count;
        for (int32 i = 0; i < 2 * count; ++i)
            read.peak = std::max(read.peak, std::abs(int32(samples[size_t(i)])));
    }
    read.seconds = double(frames) / double(format->sampleRate);
    return read;
}

TEST(MusicianSessionProgramX11Test, ASketchMadeInTheProgramIsFoundAgainAtItsNextStart) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    XTestInput input(server.Display());
    if (!input.Available())
        GTEST_SKIP() << "the X server has no XTEST extension";
    const auto seed = Seed();
    RealProgram program(server.Display(), *seed);
    Session session(input, program);
    // A step that failed leaves the picture of where it stopped.
    struct KeepOnFailure {
        Session& session;
        ~KeepOnFailure() {
            if (::testing::Test::HasFailure() && session.Main() != 0)
                session.Keep("session-program-failed");
        }
    } keepOnFailure{session};
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(session.Open("(Unsaved) - "));
    Display* display = session.Connection();

    // A new composition (the one the program starts with is unchanged: no question), kept as "My Song"
    // through the program's own file panel.
    ASSERT_TRUE(session.Key(XK_n, ControlMask));
    ASSERT_TRUE(session.Key(XK_s, ControlMask | ShiftMask));
    const std::string song = program.Documents() + "/My Song.qvCOMP";
    ASSERT_TRUE(session.AnswerFilePanel("Save Composition As", song));
    ASSERT_NE(program.WaitForWindow(display, "My Song.qvCOMP - "), 0u);
    ASSERT_TRUE(session.SaveAndRead(
        song, [](Song& saved) { return session::Sections(saved).size() == 4 && saved.CountTracks() >= 1; }));

    // The progression typed: the first section clicked, "Keyboard" in the menu over it, the chords and
    // Enter.
    Screenshot before = Steady(display, session.Main());
    session.Click(kFirstSection);
    ASSERT_TRUE(session.ClickOnceShown(
        before,
        CxRect(kKeyboardEntry.x - 30, kKeyboardEntry.y - 12, kKeyboardEntry.x + 30, kKeyboardEntry.y + 12),
        kKeyboardEntry, "the chord entry menu"));
    // The entry's pop-up opens under the section, its field white below the help on the chord syntax.
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            const Screenshot now = Steady(display, session.Main());
            return now.width > 0 && now.At(int(kChordField.x), int(kChordField.y)) == 0xFFFFFF;
        },
        kSeconds))
        << "no chord entry field";
    ASSERT_TRUE(input.Type("Dm7 G7 Cmaj7 A7"));
    ASSERT_TRUE(input.Key(XK_Return));
    ASSERT_TRUE(session.SaveAndRead(song, [](Song& saved) {
        return session::ChordNames(saved, 4) == std::vector<std::string>{"Dm7", "G7", "Cmaj7", "A7"};
    }));
    session.Keep("session-program-2-progression");

    // A track from the library's track templates: the browsers' menu, "Track Templates", the "Bass" group
    // opened and "Finger Bass" dragged below the tracks, down the browser's own column first, so the
    // pointer never crosses a lane it would replace. A drag whose drop the program missed (it reads the
    // pointer while the button is held) adds nothing and is given again.
    before = Steady(display, session.Main());
    const Screenshot withoutBrowser = before;
    session.Click(kBrowsersButton);
    ASSERT_TRUE(session.ClickOnceShown(before,
                                       CxRect(kTrackTemplatesRow.x - 40, kTrackTemplatesRow.y - 8,
                                              kTrackTemplatesRow.x + 40, kTrackTemplatesRow.y + 8),
                                       kTrackTemplatesRow, "the browsers' menu"));
    ASSERT_TRUE(session.ClickOnceShown(
        before, CxRect(kBassGroup.x, kBassGroup.y - 8, kBassGroup.x + 40, kBassGroup.y + 8), kBassGroup,
        "the track templates"));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            return Differs(before, Steady(display, session.Main()),
                           CxRect(kFingerBassRow.x - 20, kFingerBassRow.y - 6, kFingerBassRow.x + 40,
                                  kFingerBassRow.y + 6));
        },
        kSeconds))
        << "the \"Bass\" group did not open";
    auto twoTracks = [](Song& saved) { return saved.CountTracks() == 2; };
    bool dropped = false;
    for (int attempt = 0; attempt < 3 && !dropped; ++attempt) {
        session.MoveTo(session.Main(), kFingerBassRow);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        const CxPoint path[] = {{kFingerBassRow.x + 6, kFingerBassRow.y + 2},
                                {kFingerBassRow.x, (kFingerBassRow.y + kBrowserFoot.y) / 2},
                                kBrowserFoot,
                                {(kBrowserFoot.x + kBelowTheTracks.x) / 2, kBrowserFoot.y},
                                kBelowTheTracks};
        for (const CxPoint& step : path) {
            session.MoveTo(session.Main(), step);
            Steady(display, session.Main());
        }
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        Steady(display, session.Main());
        dropped = session.SaveAndRead(song, twoTracks);
    }
    ASSERT_TRUE(dropped) << "the template's track never came";
    session.Keep("session-program-3-template");
    // W closes the browser; it fades out over the track headers, which take clicks once it has gone.
    ASSERT_TRUE(session.Key(XK_w));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return !Differs(withoutBrowser, Steady(display, session.Main()), kTopBarLeft); }, kSeconds))
        << "the browser stayed";

    // Another track from the library's instruments: the template's track chosen by its name (the track
    // headers take the keyboard), then + adds one.
    session.Click(kSecondTrackName);
    ASSERT_TRUE(session.WaitForColour(kSecondTrackHeader, kChosenWithKeyboard)) << "the track was not chosen";
    ASSERT_TRUE(session.Key(XK_KP_Add));
    ASSERT_TRUE(session.SaveAndRead(song, [](Song& saved) { return saved.CountTracks() == 3; }));

    // The new track, chosen once it is added, plays the progression: H fills it with the master track's
    // chords.
    ASSERT_TRUE(session.WaitForColour(kThirdTrackHeader, kChosenWithKeyboard))
        << "the new track was not chosen";
    ASSERT_TRUE(session.Key(XK_h));
    ASSERT_TRUE(session.SaveAndRead(song, [](Song& saved) {
        return saved.CountTracks() == 3 && saved.TrackAt(2)->TrackPhraseCount() > 0;
    }));

    // The template's track filled with phrases generated: chosen again from the keyboard (2, the track
    // headers still take the keys), B fills it with the library's "Bass Generator", a phrase a section.
    // (What they play is read from the MIDI export below.) A second click on the name of a chosen track
    // would open its name for editing.
    ASSERT_TRUE(session.Key(XK_2));
    ASSERT_TRUE(session.WaitForColour(kSecondTrackHeader, kChosenWithKeyboard)) << "the track was not chosen";
    ASSERT_TRUE(session.Key(XK_b));
    std::vector<int32> generated;
    ASSERT_TRUE(session.SaveAndRead(song, [&](Song& saved) {
        generated = PhraseStarts(saved, 1);
        return saved.CountTracks() == 3 && generated == std::vector<int32>{0, 1024, 2048, 3072};
    }));

    // The phrases edited: with the workspace taking the keyboard (F7; the track headers let go of it), all
    // of the chosen track's selected and moved right by a beat.
    ASSERT_TRUE(session.Key(XK_F7));
    ASSERT_TRUE(session.WaitForColour(kSecondTrackHeader, kChosen)) << "the workspace did not take the keys";
    ASSERT_TRUE(session.Key(XK_a, ControlMask));
    ASSERT_TRUE(session.Key(XK_Right));
    std::string moved;
    ASSERT_TRUE(session.SaveAndRead(
        song,
        [&](Song& saved) {
            const std::vector<int32> now = PhraseStarts(saved, 1);
            if (now.size() != generated.size() || now.empty() || now[0] <= generated[0])
                return false;
            for (size_t i = 0; i < now.size(); ++i)
                if (now[i] - generated[i] != now[0] - generated[0])
                    return false;
            return true;
        },
        &moved));

    // Undo takes the move back; redo makes it again.
    ASSERT_TRUE(session.Key(XK_z, ControlMask));
    ASSERT_TRUE(session.SaveAndRead(song, [&](Song& saved) { return PhraseStarts(saved, 1) == generated; }));
    ASSERT_TRUE(session.Key(XK_y, ControlMask));
    ASSERT_TRUE(session.SaveAndRead(song, [&](Song& saved) { return session::Image(saved) == moved; }));

    // The notes edited in note editing (F2): all selected and raised by a semitone, which the file
    // keeps; then back to phrase editing.
    const std::string beforeNotes = FileBytes(song);
    before = Steady(display, session.Main());
    ASSERT_TRUE(session.Key(XK_F2));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return Differs(before, Steady(display, session.Main()), kEditingModeButton); }, kSeconds))
        << "note editing did not come";
    ASSERT_TRUE(session.Key(XK_a, ControlMask));
    ASSERT_TRUE(session.Key(XK_Up));
    std::string raised;
    ASSERT_TRUE(session.SaveAndRead(
        song, [&](Song& saved) { return session::Image(saved) == moved && FileBytes(song) != beforeNotes; },
        &raised));
    ASSERT_TRUE(session.Key(XK_F1));
    session.Keep("session-program-4-edited");

    // Played with Space: the position display runs; Space again stops it, Enter takes it back.
    before = Steady(display, session.Main());
    ASSERT_TRUE(session.Key(XK_space));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return Differs(before, PictureOf(display, session.Main()), kPositionDisplay); }, kSeconds))
        << "the position did not move";
    ASSERT_TRUE(session.Key(XK_space));
    ASSERT_TRUE(session.Key(XK_Return));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return !Differs(before, Steady(display, session.Main()), kPositionDisplay); }, kSeconds))
        << "the position did not go back to the start";

    // Saved, and left by the window's close request.
    ASSERT_TRUE(session.SaveAndRead(song, [&](Song& saved) { return session::Image(saved) == raised; }));
    ASSERT_TRUE(input.SendCloseRequest(session.Main()));
    int status = program.WaitForEnd();
    ASSERT_NE(status, -1) << "the program did not end after its close request";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // The next start opens it again.
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(session.Open("My Song.qvCOMP - "));
    session.Keep("session-program-5-again");
    {
        Song saved;
        ASSERT_EQ(saved.Load(song.c_str()), 0);
        EXPECT_EQ(session::Image(saved), raised);
    }

    // Exported as MIDI with Ctrl+E, read back with the program's MIDI reader: every track's notes, to the
    // composition's last bar.
    const std::string midi = program.Documents() + "/My Song.mid";
    ASSERT_TRUE(session.Key(XK_e, ControlMask));
    ASSERT_TRUE(session.AnswerFilePanel("Export MIDI File", midi));
    std::vector<std::pair<int64, int32>> notes;
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            notes = session::MidiNotes(midi);
            return !notes.empty() && notes.back().first >= 3 * 4 * 96;
        },
        kSeconds))
        << notes.size() << " notes";

    // Exported as WAVE from the file button's actions, read back with the program's WAVE reader: the
    // composition's four bars at 120 beats a minute, not silent.
    const std::string wave = program.Documents() + "/My Song.wav";
    before = Steady(display, session.Main());
    session.Click(kFileButton);
    ASSERT_TRUE(session.ClickRowOnceShown(before, kBelowTheFileButton, kExportWaveRow, "the file actions"));
    ASSERT_TRUE(session.AnswerFilePanel("Export Audio", wave));
    WaveRead read;
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return (read = ReadWave(wave)).seconds >= 8; }, kSeconds))
        << read.seconds << " s; " << DescribedWave(wave) << "; " << FilesIn(program.Documents());
    EXPECT_GT(read.peak, 100);
    session.Keep("session-program-6-exported");

    ASSERT_TRUE(input.SendCloseRequest(session.Main()));
    status = program.WaitForEnd();
    ASSERT_NE(status, -1) << "the program did not end after its close request";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The README's first steps on a fresh install, as written there, at the window the program opens with on
// a 1280 x 1024 screen (its main window at 1200 x 800). The composition is saved first under a name, and
// with Ctrl+S after a step, only so that the test can read what the step did.
constexpr CxPoint kFreshFirstSection(222, 214);
constexpr CxPoint kFreshKeyboardEntry(367, 178);
constexpr CxPoint kFreshChordField(326, 315);
constexpr CxPoint kFreshPhrasesButton(935, 42);
constexpr CxPoint kFreshSearchField(101, 781);
constexpr CxPoint kFreshBassGroup(14, 153);
constexpr CxPoint kFreshWalkingBassRow(93, 201);
// The first track's lane in its second bar, right of the open browser.
constexpr CxPoint kFreshFirstTrackBar2(322, 340);
constexpr CxPoint kFreshFirstTrackHeader(50, 258);
// The track page as it opens beside the first track's header, its "Actions" tab shown.
constexpr CxPoint kFreshActionsTab(358, 255);
constexpr CxPoint kFreshSaveAsTemplate(245, 436);
constexpr CxPoint kFreshTemplateOk(193, 527);
constexpr CxPoint kFreshAddTemplateMenu(275, 529);
constexpr CxPoint kFreshTemplatesGroup(293, 529);
constexpr CxPoint kFreshSavedTemplate(422, 529);
// Away from the page and the menus, where a press only dismisses a menu.
constexpr CxPoint kFreshOutsideTheMenus(1100, 700);
constexpr CxPoint kFreshAddFromTemplate(260, 504);
constexpr CxPoint kFreshTrackPageClose(179, 255);
// The new track's copy of the bass phrase, and the phrase page as it opens there and then stands once its
// "Actions" tab has been chosen.
constexpr CxPoint kFreshNewTracksPhrase(420, 730);
constexpr CxPoint kFreshPhraseActionsTab(617, 551);
constexpr CxPoint kFreshConvertToGenerator(517, 530);
constexpr CxPoint kFreshGeneratorTab(697, 201);
constexpr CxPoint kFreshPhrasePageClose(432, 201);
constexpr CxPoint kFreshSecondSection(315, 214);
// The chord selector's window, in its own coordinates: the root "A" and, for a root of the C major scale's
// sixth degree, the kind "m7".
constexpr CxPoint kSelectorRootA(326, 161);
constexpr CxPoint kSelectorMinorSeventh(334, 257);
// The selector's close button at its top left, in its window.
constexpr CxPoint kSelectorClose(10, 9);
// The chord entry strip's "Palette" over the second section.
constexpr CxPoint kFreshPaletteEntry(292, 178);
// The top bar down to the master track's chords, where the chord entry strip stands while it is open.
constexpr CxRect kFreshTopBarAndSections(0, 90, 1200, 195);
// The editing mode button, the fifth from the left, its face, and the entries of the menu it opens.
constexpr CxPoint kFreshEditingModeButton(157, 121);
constexpr CxRect kFreshEditingModeFace(145, 109, 169, 133);
constexpr CxPoint kFreshPhraseEditingEntry(330, 153);
constexpr CxPoint kFreshNoteEditingEntry(330, 187);
// In note editing: the bass phrase's first note on the first track, a beat's width, and the right edge of
// that note once it has been moved a beat on.
constexpr CxPoint kFreshFirstBassNote(336, 433);
constexpr float kFreshBeat = 32;
constexpr CxPoint kFreshMovedNoteEnd(385, 433);
// The phrase page on its "Generator" tab grows with the generator's choices: its close button keeps its
// place from the page's top left corner, the key range slider and "Apply To Selection" below the choices
// theirs from the page's bottom left. The page is found right of the track headers, below the top bar's
// displays.
constexpr CxRect kFreshPageBand(170, 68, 1200, 800);
constexpr CxPoint kFreshPageCloseFromTop(7, 12);
constexpr CxPoint kFreshKeyRangeFromBottom(131, -314);
constexpr CxPoint kFreshApplyFromBottom(170, -44);
constexpr CxPoint kFreshFileButton(43, 121);
// Below the file button, where its file actions open.
constexpr CxRect kFreshBelowTheFileButton(0, 137, 1200, 800);
// The top bar's position display.
constexpr CxRect kFreshPositionDisplay(380, 20, 640, 60);

TEST(MusicianSessionProgramX11Test, TheReadmesFirstStepsWorkOnAFreshInstall) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    XTestInput input(server.Display());
    if (!input.Available())
        GTEST_SKIP() << "the X server has no XTEST extension";
    ProgramHarness seed(nullptr, false);
    RealProgram program(server.Display(), seed);
    Session session(input, program);
    struct KeepOnFailure {
        Session& session;
        ~KeepOnFailure() {
            if (::testing::Test::HasFailure() && session.Main() != 0)
                session.Keep("readme-steps-failed");
        }
    } keepOnFailure{session};
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(session.Open("(Unsaved) - "));
    Display* display = session.Connection();
    // Every folder the data folder holds is there from the first start: saving idea settings needs "Ideas".
    for (const char* folder : {"DB", "Ideas", "Templates", "TrackTemplates", "Soundfonts", "Settings"})
        EXPECT_TRUE(std::filesystem::is_directory(program.Data() + "/" + folder)) << folder;

    ASSERT_TRUE(session.Key(XK_s, ControlMask | ShiftMask));
    const std::string song = program.Documents() + "/First Steps.qvCOMP";
    ASSERT_TRUE(session.AnswerFilePanel("Save Composition As", song));
    ASSERT_NE(program.WaitForWindow(display, "First Steps.qvCOMP - "), 0u);

    // 1. The first chord section clicked, "Keyboard" in the menu that opens, the chords typed and Enter.
    Screenshot before = Steady(display, session.Main());
    session.Click(kFreshFirstSection);
    ASSERT_TRUE(session.ClickOnceShown(before,
                                       CxRect(kFreshKeyboardEntry.x - 30, kFreshKeyboardEntry.y - 10,
                                              kFreshKeyboardEntry.x + 30, kFreshKeyboardEntry.y + 10),
                                       kFreshKeyboardEntry, "the chord entry menu"));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            const Screenshot now = Steady(display, session.Main());
            return now.width > 0 && now.At(int(kFreshChordField.x), int(kFreshChordField.y)) == 0xFFFFFF;
        },
        kSeconds))
        << "no chord entry field";
    ASSERT_TRUE(input.Type("Dm7 G7 Cmaj7 A7"));
    ASSERT_TRUE(input.Key(XK_Return));
    ASSERT_TRUE(session.SaveAndRead(song, [](Song& saved) {
        return session::ChordNames(saved, 4) == std::vector<std::string>{"Dm7", "G7", "Cmaj7", "A7"};
    }));

    // 2. "Phrases" at the top bar's right end, "bass" typed into the search field and Enter; the "Bass"
    // group opened and a phrase dragged onto the first track.
    before = Steady(display, session.Main());
    session.Click(kFreshPhrasesButton);
    ASSERT_TRUE(session.ClickOnceShown(before,
                                       CxRect(kFreshSearchField.x - 40, kFreshSearchField.y - 8,
                                              kFreshSearchField.x + 40, kFreshSearchField.y + 8),
                                       kFreshSearchField, "the phrase browser"));
    Steady(display, session.Main());
    session.MoveTo(session.Main(), kFreshSearchField);
    ASSERT_TRUE(input.Type("bass"));
    ASSERT_TRUE(input.Key(XK_Return));
    Steady(display, session.Main());
    before = Steady(display, session.Main());
    session.Click(kFreshBassGroup);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            return Differs(before, Steady(display, session.Main()),
                           CxRect(kFreshWalkingBassRow.x - 30, kFreshWalkingBassRow.y - 6,
                                  kFreshWalkingBassRow.x + 60, kFreshWalkingBassRow.y + 6));
        },
        kSeconds))
        << "the \"Bass\" group did not open";
    const auto bassOnTheFirstTrack = [](Song& saved) {
        Track* track = saved.CountTracks() > 0 ? saved.TrackAt(0) : nullptr;
        for (int32 p = 0; track != nullptr && p < track->TrackPhraseCount(); ++p)
            if (std::string(track->TrackPhraseAt(p)->definition.name.Text()) == "Walking Bass" &&
                track->TrackPhraseAt(p)->Start() >= 1024 && track->TrackPhraseAt(p)->Start() < 2048)
                return true;
        return false;
    };
    bool dropped = false;
    for (int attempt = 0; attempt < 3 && !dropped; ++attempt) {
        session.MoveTo(session.Main(), kFreshWalkingBassRow);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        const CxPoint path[] = {{kFreshWalkingBassRow.x + 6, kFreshWalkingBassRow.y + 2},
                                {(kFreshWalkingBassRow.x + kFreshFirstTrackBar2.x) / 2,
                                 (kFreshWalkingBassRow.y + kFreshFirstTrackBar2.y) / 2},
                                kFreshFirstTrackBar2};
        for (const CxPoint& step : path) {
            session.MoveTo(session.Main(), step);
            Steady(display, session.Main());
        }
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        Steady(display, session.Main());
        dropped = session.SaveAndRead(song, bassOnTheFirstTrack);
    }
    ASSERT_TRUE(dropped) << "the phrase never reached the first track";
    session.Keep("readme-steps-2-phrase");

    // 3. The browser closed (W), the track's header right-clicked; on "Actions" the track saved as a
    // template under the name offered, chosen under "Add New Track From Template" and added.
    ASSERT_TRUE(session.Key(XK_w));
    Steady(display, session.Main());
    before = Steady(display, session.Main());
    session.Click(kFreshFirstTrackHeader, 3);
    ASSERT_TRUE(session.ClickOnceShown(before,
                                       CxRect(kFreshActionsTab.x - 30, kFreshActionsTab.y - 8,
                                              kFreshActionsTab.x + 30, kFreshActionsTab.y + 8),
                                       kFreshActionsTab, "the track page"));
    ASSERT_TRUE(session.ClickOnceShown(before,
                                       CxRect(kFreshSaveAsTemplate.x - 60, kFreshSaveAsTemplate.y - 8,
                                              kFreshSaveAsTemplate.x + 60, kFreshSaveAsTemplate.y + 8),
                                       kFreshSaveAsTemplate, "the track page's actions"));
    ASSERT_TRUE(session.ClickOnceShown(before,
                                       CxRect(kFreshTemplateOk.x - 20, kFreshTemplateOk.y - 8,
                                              kFreshTemplateOk.x + 20, kFreshTemplateOk.y + 8),
                                       kFreshTemplateOk, "the template's name"));
    // Kept under the track's name, outside the shipped templates' groups.
    const auto keptTemplate = [&] {
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(program.Data() + "/TrackTemplates", error))
            if (entry.is_regular_file() && entry.path().extension() == ".qvTRAK")
                return true;
        return false;
    };
    ASSERT_TRUE(UIDriver::WaitUntil(keptTemplate, kSeconds)) << FilesIn(program.Data() + "/TrackTemplates");
    // The menu of the groups is taken once it lists the saved template's group ("Templates", always the
    // first) beside the shipped templates' folders: a menu opened before the page took the new template in
    // lists only those. Such a menu is dismissed by a press outside it and opened again.
    std::error_code listing;
    int shippedGroups = 0;
    for (const auto& entry : std::filesystem::directory_iterator(program.Data() + "/TrackTemplates", listing))
        shippedGroups += entry.is_directory() ? 1 : 0;
    ASSERT_GT(shippedGroups, 0) << FilesIn(program.Data() + "/TrackTemplates");
    ASSERT_TRUE(session.ClickOnceShown(before,
                                       CxRect(kFreshAddTemplateMenu.x - 30, kFreshAddTemplateMenu.y - 60,
                                              kFreshAddTemplateMenu.x + 30, kFreshAddTemplateMenu.y + 8),
                                       kFreshAddTemplateMenu, "the actions after the template's name"));
    ::Window groups = 0;
    int listedGroups = 0;
    for (int attempt = 0; attempt < 4 && listedGroups != shippedGroups + 1; ++attempt) {
        if (attempt > 0) {
            session.Click(kFreshOutsideTheMenus);
            ASSERT_TRUE(UIDriver::WaitUntil(
                [&] { return MenuAt(display, session.Main(), kFreshTemplatesGroup, 0) == 0; }, kSeconds))
                << "the stale template menu stayed";
            Steady(display, session.Main());
            session.Click(kFreshAddTemplateMenu);
        }
        ASSERT_TRUE(UIDriver::WaitUntil(
            [&] {
                groups = MenuAt(display, session.Main(), kFreshTemplatesGroup, 0);
                return groups != 0 && (listedGroups = MenuRows(Steady(display, groups))) > 0;
            },
            kSeconds))
            << "the template menu did not open";
    }
    ASSERT_EQ(listedGroups, shippedGroups + 1) << "the template menu never listed the saved template's group";
    session.MoveTo(session.Main(), kFreshTemplatesGroup);
    // Its submenu, drawn beside it with the one template saved outside the shipped folders, under the point
    // the pick goes to.
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            const ::Window saved = MenuAt(display, session.Main(), kFreshSavedTemplate, groups);
            return saved != 0 && MenuRows(Steady(display, saved)) == 1;
        },
        kSeconds))
        << "the \"Templates\" group did not open";
    session.MoveTo(session.Main(), CxPoint(kFreshSavedTemplate.x - 40, kFreshSavedTemplate.y));
    session.Click(kFreshSavedTemplate);
    Steady(display, session.Main());
    session.Click(kFreshAddFromTemplate);
    // The page keeps the keys while it is open: it is closed (as step 4 begins) before the save.
    Steady(display, session.Main());
    before = Steady(display, session.Main());
    session.Click(kFreshTrackPageClose);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return Differs(before, Steady(display, session.Main()), CxRect(160, 243, 640, 770)); },
        kSeconds))
        << "the track page stayed";
    ASSERT_TRUE(session.SaveAndRead(song, [](Song& saved) {
        if (saved.CountTracks() != 2)
            return false;
        Track* added = saved.TrackAt(1);
        for (int32 p = 0; p < added->TrackPhraseCount(); ++p)
            if (std::string(added->TrackPhraseAt(p)->definition.name.Text()) == "Walking Bass")
                return true;
        return false;
    }));
    session.Keep("readme-steps-3-template");

    // 4. With the track page closed, the new track's phrase clicked: its phrase page opens. On "Actions" the
    // generator offered under "Convert To Phrase Generator:" (the Arpeggiator) made of it; on "Generator" a
    // slider dragged and "Apply To Selection" pressed.
    before = Steady(display, session.Main());
    session.Click(kFreshNewTracksPhrase);
    ASSERT_TRUE(session.ClickOnceShown(before,
                                       CxRect(kFreshPhraseActionsTab.x - 30, kFreshPhraseActionsTab.y - 8,
                                              kFreshPhraseActionsTab.x + 30, kFreshPhraseActionsTab.y + 8),
                                       kFreshPhraseActionsTab, "the phrase page"));
    ASSERT_TRUE(
        session.ClickOnceShown(before,
                               CxRect(kFreshConvertToGenerator.x - 60, kFreshConvertToGenerator.y - 8,
                                      kFreshConvertToGenerator.x + 60, kFreshConvertToGenerator.y + 8),
                               kFreshConvertToGenerator, "the phrase page's actions"));
    // This process knows no generators: a converted phrase reads back without the name and notes of the
    // phrase it was made of (a generator's notes are made again from its values, which the file keeps).
    const auto convertedOnTheNewTrack = [](Song& saved) {
        Track* added = saved.CountTracks() == 2 ? saved.TrackAt(1) : nullptr;
        for (int32 p = 0; added != nullptr && p < added->TrackPhraseCount(); ++p)
            if (added->TrackPhraseAt(p)->Start() == 1280 &&
                std::string(added->TrackPhraseAt(p)->definition.name.Text()) != "Walking Bass")
                return true;
        return false;
    };
    // The page keeps the keys while it is open: closed for the save that reads the conversion, then
    // opened again on the phrase.
    Steady(display, session.Main());
    before = Steady(display, session.Main());
    session.Click(kFreshPhrasePageClose);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return Differs(before, Steady(display, session.Main()), CxRect(480, 90, 840, 700)); },
        kSeconds))
        << "the phrase page stayed";
    ASSERT_TRUE(session.SaveAndRead(song, convertedOnTheNewTrack));
    const std::string converted = FileBytes(song);
    before = Steady(display, session.Main());
    const Screenshot withoutThePage = before;
    // A click on the phrase it has selected already opens nothing: a right-click opens the page again.
    session.Click(kFreshNewTracksPhrase, 3);
    ASSERT_TRUE(session.ClickOnceShown(before,
                                       CxRect(kFreshGeneratorTab.x - 30, kFreshGeneratorTab.y - 8,
                                              kFreshGeneratorTab.x + 30, kFreshGeneratorTab.y + 8),
                                       kFreshGeneratorTab, "the phrase page again"));
    CxRect page;
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            const Screenshot now = Steady(display, session.Main());
            page = PageBounds(withoutThePage, now, kFreshPageBand);
            return Differs(before, now, CxRect(480, 90, 840, 700)) && page.Width() > 0;
        },
        kSeconds))
        << "the generator tab did not show";
    const CxPoint keyRangeSlider(page.left + kFreshKeyRangeFromBottom.x,
                                 page.bottom + kFreshKeyRangeFromBottom.y);
    const CxPoint applyToSelection(page.left + kFreshApplyFromBottom.x,
                                   page.bottom + kFreshApplyFromBottom.y);
    // The tab as the README's step names it: the "Key Range" slider under the Arpeggiator's shape.
    session.Keep("readme-steps-4-generator-tab");
    session.MoveTo(session.Main(), keyRangeSlider);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    for (int step = 1; step <= 4; ++step) {
        session.MoveTo(session.Main(), CxPoint(keyRangeSlider.x + 15 * float(step), keyRangeSlider.y));
        Steady(display, session.Main());
    }
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    Steady(display, session.Main());
    session.Click(applyToSelection);
    Steady(display, session.Main());
    before = Steady(display, session.Main());
    session.Click(CxPoint(page.left + kFreshPageCloseFromTop.x, page.top + kFreshPageCloseFromTop.y));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return Differs(before, Steady(display, session.Main()), CxRect(480, 90, 840, 700)); },
        kSeconds))
        << "the phrase page stayed";
    // The slider's new value is in the file.
    ASSERT_TRUE(session.SaveAndRead(
        song, [&](Song& saved) { return convertedOnTheNewTrack(saved) && FileBytes(song) != converted; }));
    session.Keep("readme-steps-4-generator");

    // 5. The second chord section clicked and "Palette" chosen in the strip over it: the chord selector's
    // window opens for that section and the section's pop-ups close. A chord of its Chord List clicked, its
    // root ("A") and then its kind ("m7"); the selector closed with its "x".
    const Screenshot beforeTheChord = Steady(display, session.Main());
    before = beforeTheChord;
    session.Click(kFreshSecondSection);
    ASSERT_TRUE(session.ClickOnceShown(before,
                                       CxRect(kFreshPaletteEntry.x - 30, kFreshPaletteEntry.y - 10,
                                              kFreshPaletteEntry.x + 30, kFreshPaletteEntry.y + 10),
                                       kFreshPaletteEntry, "the chord entry strip"));
    const ::Window selector = program.WaitForWindow(display, "Chord Selector");
    ASSERT_NE(selector, 0u) << "no chord selector";
    ASSERT_NE(Steady(display, selector).width, 0);
    session.Click(selector, kSelectorRootA);
    Steady(display, selector);
    session.Click(selector, kSelectorMinorSeventh);
    Steady(display, selector);
    ASSERT_TRUE(session.SaveAndRead(song, [](Song& saved) {
        return session::ChordNames(saved, 4) == std::vector<std::string>{"Dm7", "Am7", "Cmaj7", "A7"};
    }));
    session.Keep("readme-steps-5-chord");
    session.Click(selector, kSelectorClose);
    ASSERT_TRUE(program.WaitForNoWindow(display, "Chord Selector")) << "the selector stayed";
    // Nothing of the section's pop-ups is left over the top bar and the master track.
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return !Differs(beforeTheChord, Steady(display, session.Main()), kFreshTopBarAndSections); },
        kSeconds))
        << "the section's pop-ups stayed";

    // 6. The editing mode button clicked and "Note Editing" chosen: the button's face shows the mode; the
    // bass phrase's first note dragged a beat to the right, then its right edge a beat further; "Phrase
    // Editing" chosen again, and the file holds the moved and lengthened note.
    const auto chooseMode = [&](CxPoint entry, const char* what) {
        Screenshot shown = Steady(display, session.Main());
        session.Click(kFreshEditingModeButton);
        return session.ClickOnceShown(shown, CxRect(entry.x - 60, entry.y - 8, entry.x + 60, entry.y + 8),
                                      entry, what);
    };
    before = Steady(display, session.Main());
    ASSERT_TRUE(chooseMode(kFreshNoteEditingEntry, "the editing modes"));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return Differs(before, Steady(display, session.Main()), kFreshEditingModeFace); }, kSeconds))
        << "note editing did not come";
    session.Keep("readme-steps-6-notes");
    const auto dragOnTheMain = [&](CxPoint from, CxPoint to) {
        session.MoveTo(session.Main(), from);
        Steady(display, session.Main());
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        for (int step = 1; step <= 4; ++step) {
            session.MoveTo(session.Main(), CxPoint(from.x + (to.x - from.x) * float(step) / 4, from.y));
            Steady(display, session.Main());
        }
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        Steady(display, session.Main());
    };
    dragOnTheMain(kFreshFirstBassNote, CxPoint(kFreshFirstBassNote.x + kFreshBeat, kFreshFirstBassNote.y));
    dragOnTheMain(kFreshMovedNoteEnd, CxPoint(kFreshMovedNoteEnd.x + kFreshBeat, kFreshMovedNoteEnd.y));
    session.Keep("readme-steps-6-dragged");
    const Screenshot noteEditing = Steady(display, session.Main());
    before = noteEditing;
    ASSERT_TRUE(chooseMode(kFreshPhraseEditingEntry, "the editing modes again"));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return Differs(noteEditing, Steady(display, session.Main()), kFreshEditingModeFace); },
        kSeconds))
        << "phrase editing did not come back";
    // The bass notes as the file keeps them on the first track, in song ticks: the first (at 1280, 240 long)
    // now starts a beat later, with the second, and lasts a beat longer.
    const auto bassNotes = [](Song& saved) {
        std::vector<std::pair<int32, int32>> notes;
        Track* track = saved.CountTracks() > 0 ? saved.TrackAt(0) : nullptr;
        for (int32 p = 0; track != nullptr && p < track->TrackPhraseCount(); ++p) {
            Phrase* phrase = track->TrackPhraseAt(p);
            if (phrase->Start() < 1024)
                continue;
            for (const PhraseNote& note : phrase->definition.notes)
                notes.emplace_back(phrase->Start() + note.startbeat, note.notelength);
        }
        std::sort(notes.begin(), notes.end());
        return notes;
    };
    std::string kept;
    ASSERT_TRUE(session.SaveAndRead(song,
                                    [&](Song& saved) {
                                        const std::vector<std::pair<int32, int32>> notes = bassNotes(saved);
                                        kept.clear();
                                        for (const auto& [start, length] : notes)
                                            kept +=
                                                std::to_string(start) + "/" + std::to_string(length) + " ";
                                        // The lengthened note ends on the beat the edge was let go at, or
                                        // snapped to the next.
                                        return notes.size() == 4 &&
                                               notes[0] == std::pair<int32, int32>{1536, 240} &&
                                               notes[1].first == 1536 && notes[1].second >= 480 &&
                                               notes[2] == std::pair<int32, int32>{1792, 240} &&
                                               notes[3] == std::pair<int32, int32>{2048, 240};
                                    }))
        << "the note drags did not reach the file: " << kept;

    // 7. Space plays (the top bar's position display runs) and Space again stops; Ctrl+Z takes the steps
    // back one by one (leaving note editing, then the chord's kind: the root's click left "A7") and Ctrl+Y
    // makes the last again.
    before = Steady(display, session.Main());
    ASSERT_TRUE(session.Key(XK_space));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return Differs(before, PictureOf(display, session.Main()), kFreshPositionDisplay); }, kSeconds))
        << "the position did not move";
    ASSERT_TRUE(session.Key(XK_space));
    const Screenshot stopped = Steady(display, session.Main());
    ASSERT_NE(stopped.width, 0) << "the playback did not stop";
    // Leaving note editing is a step of its own, which holds the note edits made in it: the two drags are
    // undone together.
    ASSERT_TRUE(session.Key(XK_z, ControlMask));
    ASSERT_TRUE(session.SaveAndRead(song, [&](Song& saved) {
        return session::ChordNames(saved, 4) == std::vector<std::string>{"Dm7", "Am7", "Cmaj7", "A7"} &&
               bassNotes(saved) ==
                   std::vector<std::pair<int32, int32>>{{1280, 240}, {1536, 240}, {1792, 240}, {2048, 240}};
    })) << "the note drags were not undone";
    ASSERT_TRUE(session.Key(XK_z, ControlMask));
    ASSERT_TRUE(session.SaveAndRead(song, [](Song& saved) {
        return session::ChordNames(saved, 4) == std::vector<std::string>{"Dm7", "A7", "Cmaj7", "A7"};
    }));
    ASSERT_TRUE(session.Key(XK_y, ControlMask));
    ASSERT_TRUE(session.SaveAndRead(song, [](Song& saved) {
        return session::ChordNames(saved, 4) == std::vector<std::string>{"Dm7", "Am7", "Cmaj7", "A7"};
    }));
    session.Keep("readme-steps-7-undone");

    // 8. The file button (right of "v") clicked: its file actions open, "Export MIDI File" among them, and
    // the MIDI file it writes holds the composition's notes.
    before = Steady(display, session.Main());
    session.Click(kFreshFileButton);
    ASSERT_TRUE(
        session.ClickRowOnceShown(before, kFreshBelowTheFileButton, kExportMidiRow, "the file actions"));
    session.Keep("readme-steps-8-file");
    const std::string midi = program.Documents() + "/First Steps.mid";
    ASSERT_TRUE(session.AnswerFilePanel("Export MIDI File", midi));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !session::MidiNotes(midi).empty(); }, kSeconds))
        << FilesIn(program.Documents());

    ASSERT_TRUE(input.SendCloseRequest(session.Main()));
    const int status = program.WaitForEnd();
    ASSERT_NE(status, -1) << "the program did not end after its close request";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
