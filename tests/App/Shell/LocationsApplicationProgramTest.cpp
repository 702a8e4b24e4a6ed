// The real program's choice of the program the companion plug-in starts, on the "Locations" page:
// "VSTAppPath.txt" exists exactly while the other program is chosen, holding its path and one NUL; an
// empty path becomes this program's own; a chosen path is kept to 511 bytes.
#include "App/Settings/LocationsPage.h"
#include "App/Shell/VARNEditor.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "support/LooperState.h"
#include "support/ProgramHarness.h"
#include "support/TextInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->prefs.customvstexe == typed.substr(0, 511); }))
        << editor->prefs.customvstexe.size();
    ASSERT_TRUE(program.Quit());
}
