// The chord selector in the real program: F10 opens it for the selected chord section, two clicks make
// the section Dm7 with a history step each, and two undos bring the section's chord back.
#include "App/ChordSelector/ChordPalette.h"
#include "App/ChordSelector/UIChordButton.h"
#include "App/Shell/ChordPreviews.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "Duolith/Views/UIControl.h"
#include "support/ChordSelectorDriving.h"
#include "support/EnginePlayers.h"
#include "support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TEST(ChordSelectorProgramTest, F10ThenRootAndTypeEditTheSelectedSectionAndUndoRestoresIt) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor->GetChordSelector(), nullptr);
    const std::string path = SecondSectionPath(editor);
    ASSERT_FALSE(path.empty());
    const std::string before = ChordAt(editor, path);
    // The song editor announces a changed selection this way.
    editor->ApplicationContext()->RaiseEvent("FragmentSelectionChanged", nullptr, nullptr, 0, nullptr, false);
    const int32 versions = TheHistory().CountVersions();

    ASSERT_TRUE(UIDriver::Key(main, kKeySymF10));
    UIWindow* selector = UIDriver::FindWindow("chordpalette");
    ASSERT_NE(selector, nullptr);
    // The selection event travels through the context looper: the selector follows it before the clicks.
    ChordPalette* palette = editor->GetChordSelector();
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return !selector->IsHidden() && palette->EditedFragment() != nullptr; }));
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    ASSERT_TRUE(ClickButton(selector, "rootnote", "D"));
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    ASSERT_TRUE(ClickButton(selector, "listchord", "m7"));
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    ASSERT_TRUE(UIDriver::WaitIdle(main));

    EXPECT_EQ(ChordAt(editor, path), "m7@2");
    EXPECT_EQ(TheHistory().CountVersions(), versions + 2);

    // Undone as the musician does it: the program installs the earlier version while its views draw.
    const int32 edited = TheHistory().CurrentVersionId();
    main->PostWhat(FourCC("HUnd"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CurrentVersionId() != edited; }));
    const int32 once = TheHistory().CurrentVersionId();
    main->PostWhat(FourCC("HUnd"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CurrentVersionId() != once; }));
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    EXPECT_EQ(ChordAt(editor, path), before);
    EXPECT_TRUE(program.Quit());
}

// On the "Null" output a chord button's click sounds the chord through a preview player of the engine,
// which ends on its own: at the counter's deadline or at the end of its composition.
TEST(ChordSelectorProgramTest, AChordButtonClickPlaysAPreviewThatEndsByItself) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_FALSE(SecondSectionPath(editor).empty());
    editor->ApplicationContext()->RaiseEvent("FragmentSelectionChanged", nullptr, nullptr, 0, nullptr, false);
    ASSERT_TRUE(UIDriver::Key(main, kKeySymF10));
    UIWindow* selector = UIDriver::FindWindow("chordpalette");
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !selector->IsHidden(); }) && UIDriver::WaitIdle(selector));
    RTAudioEngine* engine = RTAudioEngine::Get();
    ASSERT_NE(engine, nullptr);
    auto previews = [&] { return PlayersUnder(engine, ChordPreviews::kChordPreviewKey); };
    EXPECT_EQ(previews().listed, 0);

    ASSERT_TRUE(ClickButton(selector, "rootnote", "D"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return previews().playing == 1; }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return previews().playing == 0; }, 20));
    // The ended player leaves the engine; another click plays again.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return previews().listed == 0; }, 20));
    ASSERT_TRUE(ClickButton(selector, "rootnote", "E"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return previews().playing == 1; }));
    EXPECT_TRUE(program.Quit());
}

} // namespace
