// What a person sees of the chord selector on a real X server: the Chord List under the progression strip.
#include "App/ChordSelector/ChordPalette.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/OnXDisplay.h"
#include "support/ProgramHarness.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>

#include <unistd.h>

namespace {

// Opens the selector for a progression of the given chords on a real X server, lets `prepare` change
// what it shows, and compares the window with the named golden; `settings` sets what the program reads
// before it starts.
void ShootSelector(std::initializer_list<const char*> chords, int32 length, const char* golden,
                   const std::function<bool(UIWindow*)>& prepare,
                   std::function<void(CxSettings&)> settings = nullptr) {
    ScreenProgram screen(CxRect(100, 100, 740, 580), std::move(settings));
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    XvfbServer& server = screen.server;
    ProgramHarness& program = *screen.program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ChordPalette* palette = VARNEditor::Instance()->GetChordSelector();
    ASSERT_NE(palette, nullptr);
    ChordProgression progression;
    for (const char* text : chords) {
        Chord chord = Chord::ChordFromText(text);
        chord.length = length;
        progression.AddChord(chord);
    }
    palette->OpenForProgression(&progression, "Mine", true, CxPoint(-1, -1));
    UIWindow* window = palette->Window();
    ASSERT_TRUE(WaitFor([&] {
        return !window->IsHidden() && dynamic_cast<NativeWindowX11*>(window->Native()) != nullptr &&
               window->IsIdle() && !window->HasPendingPaint();
    }));
    ASSERT_TRUE(prepare(window));
    ASSERT_TRUE(window->UpdateNow());
    const unsigned long id = dynamic_cast<NativeWindowX11*>(window->Native())->WindowId();
    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(
        WaitFor([&] { return TakeScreenshot(server.Display(), id, scratch.Path() + "/shot.xwd", shot); }));
    EXPECT_EQ("", CompareWithGolden(golden, shot));
    ASSERT_TRUE(
        NativeWindowX11::SendCloseRequest(dynamic_cast<NativeWindowX11*>(main->Native())->WindowId()));
    EXPECT_TRUE(program.WaitEnded());
}

TEST(ChordSelectorX11Test, ChordListWithTheProgressionStrip) {
    ShootSelector({"C", "Am", "F", "G7"}, 1024, "chord-selector", [](UIWindow*) { return true; });
}

// The generate dialog over the strip, as it opens on a primary click of "Generate...".
TEST(ChordSelectorX11Test, GenerateDialogOverTheStrip) {
    ShootSelector({"C", "F"}, 512, "generate-dialog", [](UIWindow* window) {
        window->PostWhat(ChordPalette::kGenerateDialog);
        return WaitFor([&] {
            window->LockViews();
            const bool open = window->FindView("generatecount") != nullptr;
            window->UnlockViews();
            return open && window->IsIdle() && !window->HasPendingPaint();
        });
    });
}

// The Scale Degrees tab: the scale picker, the degree triads with their bass buttons, the rows by kind.
TEST(ChordSelectorX11Test, ScaleDegreesTab) {
    ShootSelector({"C", "Am"}, 1024, "chord-selector-degrees", [](UIWindow* window) {
        CxMessage open(ChordPalette::kMainTab);
        open.AddInt32("tab", ChordPalette::kScaleDegreesTab);
        window->PostMessage(&open);
        return WaitFor([&] {
            window->LockViews();
            const bool shown = window->FindView("kindrow") != nullptr;
            window->UnlockViews();
            return shown && window->IsIdle() && !window->HasPendingPaint();
        });
    });
}

// The Builder tab: the interval toggles, the voicing editor on its keyboard and the chord picker below.
TEST(ChordSelectorX11Test, BuilderTab) {
    ShootSelector({"C", "Am"}, 1024, "chord-selector-builder", [](UIWindow* window) {
        CxMessage open(ChordPalette::kMainTab);
        open.AddInt32("tab", ChordPalette::kBuilderTab);
        window->PostMessage(&open);
        return WaitFor([&] {
            window->LockViews();
            const bool shown = window->FindView("builder") != nullptr;
            window->UnlockViews();
            return shown && window->IsIdle() && !window->HasPendingPaint();
        });
    });
}

// The Palette tab: the options rows over the grid of C major's notes and their chords by category.
TEST(ChordSelectorX11Test, PaletteTab) {
    ShootSelector({"C", "Am"}, 1024, "palette", [](UIWindow* window) {
        CxMessage open(ChordPalette::kMainTab);
        open.AddInt32("tab", ChordPalette::kPaletteTab);
        window->PostMessage(&open);
        return WaitFor([&] {
            window->LockViews();
            const bool shown = window->FindView("palettegrid") != nullptr;
            window->UnlockViews();
            return shown && window->IsIdle() && !window->HasPendingPaint();
        });
    });
}

// The Circle Of Fifths tab: its options column, C major with the A minor half inside, the menu button.
TEST(ChordSelectorX11Test, CircleOfFifthsTab) {
    ShootSelector({"C", "Am"}, 1024, "circle-of-fifths", [](UIWindow* window) {
        CxMessage open(ChordPalette::kMainTab);
        open.AddInt32("tab", ChordPalette::kCircleTab);
        window->PostMessage(&open);
        return WaitFor([&] {
            window->LockViews();
            const bool shown = window->FindView("circle") != nullptr;
            window->UnlockViews();
            return shown && window->IsIdle() && !window->HasPendingPaint();
        });
    });
}

// The Relative Chords tab, offered once chords with relative notes are in use: the shipped relative
// chords as buttons, simplest first.
TEST(ChordSelectorX11Test, RelativeChordsTab) {
    ShootSelector(
        {"C", "Am"}, 1024, "chord-selector-relative-chords",
        [](UIWindow* window) {
            CxMessage open(ChordPalette::kMainTab);
            open.AddInt32("tab", ChordPalette::kRelativeTab);
            window->PostMessage(&open);
            return WaitFor([&] {
                window->LockViews();
                const bool shown = window->FindView("tabchord") != nullptr;
                window->UnlockViews();
                return shown && window->IsIdle() && !window->HasPendingPaint();
            });
        },
        [](CxSettings& store) { store.SetInt32("use_chords_with_relative_notes", 1); });
}

} // namespace
