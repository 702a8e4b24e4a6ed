// The real program's choice of the program the companion plug-in starts, on the "Locations" page:
// "VSTAppPath.txt" exists exactly while the other program is chosen, holding its path and one NUL; an
// empty path becomes this program's own; a chosen path is kept to 511 bytes.
#include "App/Settings/LocationsPage.h"
#include "App/Shell/VARNEditor.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "support/LooperState.h"
#include "support/MidiFixture.h"
#include "support/ProgramHarness.h"
#include "support/TextInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST(LocationsApplicationProgram, TheFileFollowsTheChoiceAndKeepsAtMost511Bytes) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("usethisexe", 1); });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    const std::string file = program.SettingsFolder() + "/VSTAppPath.txt";
    ASSERT_TRUE(window->LockViews());
    auto* field = dynamic_cast<UITextControlWin32*>(window->FindView("otherapppath"));
    auto* browse = dynamic_cast<UIControl*>(window->FindView("browseapp"));
    window->UnlockViews();
    ASSERT_NE(field, nullptr);
    ASSERT_NE(browse, nullptr);
    EXPECT_FALSE(field->IsEnabled());
    EXPECT_FALSE(browse->IsEnabled());
    EXPECT_FALSE(std::filesystem::exists(file));

    // The other program with no path yet: this program's own, written with its NUL.
    window->PostWhat(LocationsPage::kOtherApplicationMessage);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(file); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const std::string own = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(editor->prefs.usethisexe, 0);
    EXPECT_EQ(editor->prefs.customvstexe, own);
    EXPECT_EQ(FileText(file), own + std::string(1, '\0'));
    EXPECT_TRUE(field->IsEnabled());
    EXPECT_STREQ(field->Text(), own.c_str());

    // A chosen path of 600 characters keeps its first 511.
    const std::string chosen = "/opt/" + std::string(595, 'v');
    CxMessage answer(LocationsPage::kChosenApplicationMessage);
    answer.AddString("file", chosen.c_str());
    window->PostMessage(&answer);
    ASSERT_TRUE(looperstate::WaitUntil(window, [&] { return editor->prefs.customvstexe.size() == 511; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(editor->prefs.customvstexe, chosen.substr(0, 511));
    EXPECT_EQ(FileText(file), chosen.substr(0, 511) + std::string(1, '\0'));
    // A cut never splits a character.
    EXPECT_EQ(LocationsPage::CutPath(std::string(510, 'a') + "\xC3\xA9"), std::string(510, 'a'));

    // This program again: the file goes, the path stays for the next time.
    window->PostWhat(LocationsPage::kThisApplicationMessage);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !std::filesystem::exists(file); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(editor->prefs.usethisexe, 1);
    EXPECT_EQ(editor->prefs.customvstexe, chosen.substr(0, 511));
    EXPECT_FALSE(field->IsEnabled());
    ASSERT_TRUE(program.Quit());
}

// Converting the custom phrases folder tells its files on one notice, which closes once the count was
// shown: no notice of a file stays behind over the window.
TEST(LocationsApplicationProgram, ConvertingTellsItsProgressOnOneNoticeThatCloses) {
    ProgramHarness program([](CxSettings& store) {
        ProgramHarness::WithoutPanelAnimation(store);
        store.SetInt32("firsttimeV2", 0);
        store.SetString("lastver", "3.64");
    });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    const std::string folder = editor->prefs.custphr.Text();
    std::filesystem::create_directories(folder);
    for (const char* name : {"/Riff.mid", "/Line.mid"}) {
        MidiFixture fixture;
        fixture.Note(0, 0, 60, 96).Note(96, 0, 64, 96).Note(192, 0, 67, 96);
        fixture.Save(folder + name);
    }
    ASSERT_TRUE(program.OpenSettingsPage("Locations"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    // The conversion's panels over the window, found by their title.
    auto panels = [&] {
        int32 count = -1;
        if (!window->LockViews())
            return count;
        count = 0;
        std::function<bool(UIView*)> titled = [&](UIView* view) {
            if (auto* text = dynamic_cast<UITextView*>(view);
                text != nullptr && text->Text() != nullptr &&
                std::string(text->Text()) == LocationsPage::kConvertingText)
                return true;
            for (int32 k = 0; k < view->CountChildren(); ++k)
                if (titled(view->ChildAt(k)))
                    return true;
            return false;
        };
        for (int32 i = 0; i < window->CountLayers(); ++i)
            if (UIView* view = window->LayerAt(i)->view; view != nullptr && titled(view))
                ++count;
        window->UnlockViews();
        return count;
    };
    ASSERT_EQ(panels(), 0);
    ASSERT_TRUE(window->LockViews());
    UIView* button = window->FindView("midiconv");
    LocationsPage* page = nullptr;
    for (UIView* view = button; view != nullptr && page == nullptr; view = view->Parent())
        page = dynamic_cast<LocationsPage*>(view);
    const CxRect frame = button != nullptr ? button->Frame() : CxRect();
    window->UnlockViews();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, CxPoint(frame.left + 12, frame.top + frame.Height() / 2)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return page->Busy(); }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !page->Busy(); }));
    page->WaitIdle();
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return panels() == 0; })) << panels();
    ASSERT_TRUE(program.Quit());
}

// A path typed into the field and entered is kept to 511 bytes, as a chosen one is.
TEST(LocationsApplicationProgram, ATypedPathKeepsAtMost511Bytes) {
    ProgramHarness program(ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(program.OpenSettingsPage("Locations"));
    window->PostWhat(LocationsPage::kOtherApplicationMessage);
    ASSERT_TRUE(looperstate::WaitUntil(window, [&] { return editor->prefs.usethisexe == 0; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    ASSERT_TRUE(window->LockViews());
    UIView* field = window->FindView("otherapppath");
    const CxRect frame = field != nullptr ? field->Frame() : CxRect();
    window->UnlockViews();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, CxPoint(frame.left + 20, frame.top + frame.Height() / 2)));
    ASSERT_TRUE(UIDriver::Key(window, 'a', kNativeControl, "\x01"));
    const std::string typed = "/opt/" + std::string(595, 't');
    ASSERT_TRUE(UIDriver::TypeText(window, typed));
    ASSERT_TRUE(UIDriver::Key(window, textinput::kReturn));
    // The window's looper keeps the entered path.
    ASSERT_TRUE(
        looperstate::WaitUntil(window, [&] { return editor->prefs.customvstexe == typed.substr(0, 511); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(FileText(program.SettingsFolder() + "/VSTAppPath.txt"),
              typed.substr(0, 511) + std::string(1, '\0'));
    ASSERT_TRUE(program.Quit());
}
