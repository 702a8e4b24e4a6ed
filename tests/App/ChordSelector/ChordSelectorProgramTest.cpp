// The chord selector in the real program: F10 opens it for the selected chord section, two clicks make
// the section Dm7 with a history step each, and two undos bring the section's chord back.
#include "App/ChordSelector/ChordPalette.h"
#include "App/ChordSelector/UIChordButton.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "Duolith/Views/UIControl.h"
#include "support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

constexpr uint32 kKeySymF10 = 0xFFC7;

// The path of the second chord section, after giving the composition one when it has a single section.
std::string SecondSectionPath(VARNEditor* editor) {
    Song* song = LockCurrentSong(editor);
    if (song == nullptr)
        return "";
    CxList sections;
    song->GetRoot()->CollectByLevel(sections, SongFragment::kSectionLevel, SongFragment::kSectionLevel,
                                    false);
    if (sections.CountItems() == 1) {
        auto* only = static_cast<SongFragment*>(sections.ItemAt(0));
        only->Split(only->length / 2);
        sections.MakeEmpty();
        song->GetRoot()->CollectByLevel(sections, SongFragment::kSectionLevel, SongFragment::kSectionLevel,
                                        false);
    }
    std::string path;
    if (sections.CountItems() >= 2) {
        auto* second = static_cast<SongFragment*>(sections.ItemAt(1));
        second->selected = 1;
        CxString text;
        path = second->GetPath(text).Text();
    }
    UnlockSong(song);
    return path;
}

// The first spelling and the root of the chord of the section at the path, read under the song lock.
std::string ChordAt(VARNEditor* editor, const std::string& path) {
    Song* song = LockCurrentSong(editor);
    if (song == nullptr)
        return "";
    SongFragment* section = song->GetRoot()->FindByPath(path.c_str());
    std::string text = "missing";
    if (section != nullptr) {
        const std::string spellings = section->chord.shortname;
        text = spellings.substr(0, spellings.find(',')) + "@" + std::to_string(section->chord.base);
    }
    UnlockSong(song);
    return text;
}

UIChordButton* FindButton(UIWindow* window, const char* name, const char* label) {
    UIChordButton* found = nullptr;
    window->LockViews();
    std::function<void(UIView*)> walk = [&](UIView* view) {
        if (found == nullptr && std::string(view->Name()) == name &&
            std::string(static_cast<UIChordButton*>(view)->LabelText()) == label)
            found = static_cast<UIChordButton*>(view);
        for (int32 i = 0; i < view->CountChildren(); ++i)
            walk(view->ChildAt(i));
    };
    walk(window->RootView());
    window->UnlockViews();
    return found;
}

bool ClickButton(UIWindow* window, const char* name, const char* label) {
    UIChordButton* button = FindButton(window, name, label);
    if (button == nullptr)
        return false;
    const CxRect frame = button->Label()->Frame();
    return UIDriver::Click(window, CxPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2));
}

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

} // namespace
