// What a person sees of the chord selector on a real X server: the Chord List under the progression strip.
#include "App/ChordSelector/ChordPalette.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/OnXDisplay.h"
#include "support/ProgramHarness.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(ChordSelectorX11Test, ChordListWithTheProgressionStrip) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    if (access("/usr/bin/xwd", X_OK) != 0)
        GTEST_SKIP() << "xwd is not installed (x11-apps)";
    OnXDisplay x(server);
    ProgramHarness program(
        [](CxSettings& store) {
            store.SetInt32("firsttimeV2", 0);
            store.SetString("lastver", "3.64");
            store.ReplaceRect("win", CxRect(100, 100, 740, 580));
        },
        false);
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ChordPalette* palette = VARNEditor::Instance()->GetChordSelector();
    ASSERT_NE(palette, nullptr);
    ChordProgression progression;
    for (const char* text : {"C", "Am", "F", "G7"}) {
        Chord chord = Chord::ChordFromText(text);
        chord.length = 1024;
        progression.AddChord(chord);
    }
    palette->OpenForProgression(&progression, "Mine", true, CxPoint(-1, -1));
    UIWindow* window = palette->Window();
    ASSERT_TRUE(WaitFor([&] {
        return !window->IsHidden() && dynamic_cast<NativeWindowX11*>(window->Native()) != nullptr &&
               window->IsIdle() && !window->HasPendingPaint();
    }));
    ASSERT_TRUE(window->UpdateNow());
    const unsigned long id = dynamic_cast<NativeWindowX11*>(window->Native())->WindowId();
    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(
        WaitFor([&] { return TakeScreenshot(server.Display(), id, scratch.Path() + "/shot.xwd", shot); }));
    EXPECT_EQ("", CompareWithGolden("chord-selector", shot));
    ASSERT_TRUE(
        NativeWindowX11::SendCloseRequest(dynamic_cast<NativeWindowX11*>(main->Native())->WindowId()));
    EXPECT_TRUE(program.WaitEnded());
}

// The generate dialog over the strip, as it opens on a primary click of "Generate...".
TEST(ChordSelectorX11Test, GenerateDialogOverTheStrip) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    if (access("/usr/bin/xwd", X_OK) != 0)
        GTEST_SKIP() << "xwd is not installed (x11-apps)";
    OnXDisplay x(server);
    ProgramHarness program(
        [](CxSettings& store) {
            store.SetInt32("firsttimeV2", 0);
            store.SetString("lastver", "3.64");
            store.ReplaceRect("win", CxRect(100, 100, 740, 580));
        },
        false);
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ChordPalette* palette = VARNEditor::Instance()->GetChordSelector();
    ASSERT_NE(palette, nullptr);
    ChordProgression progression;
    for (const char* text : {"C", "F"}) {
        Chord chord = Chord::ChordFromText(text);
        chord.length = 512;
        progression.AddChord(chord);
    }
    palette->OpenForProgression(&progression, "Mine", true, CxPoint(-1, -1));
    UIWindow* window = palette->Window();
    ASSERT_TRUE(WaitFor([&] {
        return !window->IsHidden() && dynamic_cast<NativeWindowX11*>(window->Native()) != nullptr &&
               window->IsIdle() && !window->HasPendingPaint();
    }));
    window->PostWhat(ChordPalette::kGenerateDialog);
    ASSERT_TRUE(WaitFor([&] {
        window->LockViews();
        const bool open = window->FindView("generatecount") != nullptr;
        window->UnlockViews();
        return open && window->IsIdle() && !window->HasPendingPaint();
    }));
    ASSERT_TRUE(window->UpdateNow());
    const unsigned long id = dynamic_cast<NativeWindowX11*>(window->Native())->WindowId();
    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(
        WaitFor([&] { return TakeScreenshot(server.Display(), id, scratch.Path() + "/shot.xwd", shot); }));
    EXPECT_EQ("", CompareWithGolden("generate-dialog", shot));
    ASSERT_TRUE(
        NativeWindowX11::SendCloseRequest(dynamic_cast<NativeWindowX11*>(main->Native())->WindowId()));
    EXPECT_TRUE(program.WaitEnded());
}

} // namespace
