// What a person sees of the program's "MIDI Import" tab on a real X server with a file loaded: its tracks,
// the detected scale, the first chords and the options.
#include "App/MidiImport/MidiImportPanel.h"
#include "App/Shell/VARNEditor.h"
#include "CORVEX/UtilityKit/CxSettings.h"

#include "Duolith/Views/UIControl.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/MidiFixture.h"
#include "support/OnXDisplay.h"
#include "support/ProgramHarness.h"
#include "support/Screenshots.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace {

// The test writes a three-track song to a temporary folder, starts the whole program against a
// private X server, loads the song through the import panel and compares a window capture with a
// stored picture. The steps depend on their order: display first, then settings and start, then
// load, repaint and capture, and at last a normal close.
constexpr int32 kBar = 4 * 96;

TEST(MidiImportScreen, TheTabWithALoadedFileLooksAsItsGolden) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    if (access("/usr/bin/xwd", X_OK) != 0)
        GTEST_SKIP() << "xwd is not installed (x11-apps)";
    OnXDisplay x(server);
    TempFolder folder;

    // Semitones above C, one per bar: C, G, A, F, played twice.
    const int32 roots[] = {0, 7, 9, 5, 0, 7, 9, 5};
    MidiFixture song;
    song.Chunk().Name("Song").Tempo(0, 500000);
    song.Chunk().Name("Melody").Program(0, 0, 73);
    // Beats alternate between the root and the fifth above it, so bar 1 plays 79, 86, 79, 86.
    for (int32 bar = 0; bar < 8; ++bar)
        for (int32 beat = 0; beat < 4; ++beat)
            song.Note(bar * kBar + beat * 96, 0, 72 + roots[bar] + (beat % 2) * 7, 88);
    song.Chunk().Name("Chords").Program(0, 1, 0);
    // Only the chord on 9 takes a minor third: 57, 60, 64 is A minor.
    for (int32 bar = 0; bar < 8; ++bar)
        for (const int32 offset : {0, roots[bar] == 9 ? 3 : 4, 7})
            song.Note(bar * kBar, 1, 48 + roots[bar] + offset, kBar);
    song.Chunk().Name("Drums");
    for (int32 beat = 0; beat < 32; ++beat)
        song.Note(beat * 96, 9, beat % 2 == 0 ? 36 : 38, 24);
    const std::string path = folder.Path() + "/Song.mid";
    song.Save(path);

    // The stored window rectangle fixes the size of the capture, which must match the golden.
    ProgramHarness program(
        [](CxSettings& store) {
            store.SetInt32("firsttimeV2", 0);
            store.SetString("lastver", "3.64");
            store.ReplaceRect("win", CxRect(100, 100, 1100, 760));
        },
        false);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor::Instance()->SelectMainTab("MIDI Import");
    auto* panel = static_cast<MidiImportPanel*>(window->RootView()->FindChild("midiimportpage"));
    ASSERT_NE(panel, nullptr);
    panel->OpenFile(path);
    panel->WaitIdle();
    // The button becoming enabled shows that the file has loaded; an earlier capture could miss
    // its content.
    ASSERT_TRUE(WaitFor([&] { return panel->ImportButton()->IsEnabled(); }));
    window->InvalidateAll();
    ASSERT_TRUE(window->UpdateNow());

    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    const std::string file = folder.Path() + "/shot.xwd";
    Screenshot shot;
    ASSERT_TRUE(WaitFor([&] { return TakeScreenshot(server.Display(), native->WindowId(), file, shot); }));
    // An empty string means a match. A mismatch doesn't end the test here, so the program still
    // gets closed.
    EXPECT_EQ("", CompareWithGolden("midi-import", shot));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(program.WaitEnded());
    EXPECT_EQ(program.Status(), 0);
}

} // namespace
