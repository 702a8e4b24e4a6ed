// The real program's folder rows on the "Locations" page: a folder typed into a row (Enter) or chosen by
// its directory panel becomes the library's folder, the old folder's records leave the library, and a
// path naming a plain file is refused with its notice, the typed field showing the folder again.
#include "App/Settings/LocationsPage.h"
#include "App/Shell/Services/CustomLibraryLoader.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Session/TrackTemplateDB.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "support/LooperState.h"
#include "support/ProgramHarness.h"
#include "support/TextInput.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string FieldText(UIWindow* window, const char* name) {
    std::string text;
    if (window->LockViews()) {
        if (auto* field = dynamic_cast<UITextControlWin32*>(window->FindView(name)))
            text = field->Text();
        window->UnlockViews();
    }
    return text;
}

// Replaces the field's text by typing, then presses Enter, as a person would.
void TypeIntoField(UIWindow* window, const char* name, const std::string& text) {
    ASSERT_TRUE(window->LockViews());
    UIView* field = window->FindView(name);
    const CxRect frame = field != nullptr ? field->Frame() : CxRect();
    window->UnlockViews();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, CxPoint(frame.left + 20, frame.top + frame.Height() / 2)));
    ASSERT_TRUE(UIDriver::Key(window, 'a', kNativeControl, "\x01"));
    ASSERT_TRUE(UIDriver::TypeText(window, text));
    ASSERT_TRUE(UIDriver::Key(window, textinput::kReturn));
}

// The notice's text view is replaced and set under the window's view lock: read under it too.
std::string ShownNotice(VARNEditor* editor) {
    UIWindow* window = editor->GetWindow();
    std::string shown;
    if (window == nullptr || !window->LockViews())
        return shown;
    UITextView* text = editor->MessagePanelText();
    if (text != nullptr && text->Text() != nullptr)
        shown = text->Text();
    window->UnlockViews();
    return shown;
}

} // namespace

TEST(LocationsFoldersProgram, TypedAndChosenFoldersBecomeTheLibrariesAndAFileNameIsRefused) {
    ProgramHarness program(ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(program.OpenSettingsPage("Locations"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const std::string phrases = editor->prefs.custphr.Text();
    EXPECT_EQ(FieldText(window, "custphrpath"), phrases);
    EXPECT_EQ(FieldText(window, "custrhytpath"), std::string(editor->prefs.custrhyt.Text()));

    // A plain file's path: refused, named, and the field shows the folder again.
    const std::string file = program.Documents() + "/notes.txt";
    std::ofstream(file) << "a file, not a folder";
    TypeIntoField(window, "custphrpath", file);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return ShownNotice(editor) == "A file with the same name already exists!"; }, 20));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_STREQ(editor->prefs.custphr.Text(), phrases.c_str());
    EXPECT_EQ(FieldText(window, "custphrpath"), phrases);

    // A typed folder that does not exist yet is taken: the loader reads it.
    const std::string rhythms = program.Documents() + "/My Rhythms";
    TypeIntoField(window, "custrhytpath", rhythms);
    // The folder is written by the window's looper: read once it is idle, not while it may write.
    ASSERT_TRUE(UIDriver::WaitIdle(window, 20));
    ASSERT_EQ(std::string(editor->prefs.custrhyt.Text()), rhythms);
    EXPECT_EQ(FieldText(window, "custrhytpath"), rhythms);
    EXPECT_TRUE(CustomLibraryLoader::Rhythms().HasThread());

    // The directory panel's answer for the track templates: the old folder's templates leave the library.
    ASSERT_NE(gTrackTemplateDB, nullptr);
    const std::string templates = program.Documents() + "/Templates";
    std::filesystem::create_directories(templates);
    CxMessage chosen(LocationsPage::kChosenFolderMessages[LocationsPage::kTemplates]);
    chosen.AddString("file", templates.c_str());
    window->PostMessage(&chosen);
    ASSERT_TRUE(looperstate::WaitUntil(
        window, [&] { return std::string(gTrackTemplateDB->GetDefaultPath()) == templates; }, 20));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    // Counted under the library's lock: the loader of the new folder may be adding to it.
    EXPECT_EQ(gTrackTemplateDB->CountRecordsLocked(), 0);
    EXPECT_EQ(FieldText(window, "tracktplpath"), templates);

    // A path longer than the preference holds loses its last whole character, never half of one.
    std::string deep = program.Documents();
    while (deep.size() < EditorPreferences::kFolderSize)
        deep += "/" + std::string(200, 'd');
    deep.resize(EditorPreferences::kFolderSize - 2);
    deep += "\xC3\xA9";
    CxMessage longChosen(LocationsPage::kChosenFolderMessages[LocationsPage::kPhrases]);
    longChosen.AddString("file", deep.c_str());
    window->PostMessage(&longChosen);
    // The window's looper writes the folder: it is read once the looper is idle, never while it writes.
    ASSERT_TRUE(UIDriver::WaitIdle(window, 20));
    EXPECT_EQ(std::string(editor->prefs.custphr.Text()), deep.substr(0, EditorPreferences::kFolderSize - 2));
    ASSERT_TRUE(program.Quit());

    // The rhythm folder is kept for the next start; the templates folder is the library's own again.
    window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    EXPECT_STREQ(VARNEditor::Instance()->prefs.custrhyt.Text(), rhythms.c_str());
    EXPECT_NE(std::string(gTrackTemplateDB->GetDefaultPath()), templates);
    ASSERT_TRUE(program.Quit());
}

// A folder chosen while the phrase loader runs says it waits for it; the new folder is loaded after.
TEST(LocationsFoldersProgram, AFolderChosenDuringALoadWaitsForIt) {
    ProgramHarness program(ProgramHarness::WithoutPanelAnimation);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    // A load begun now pauses two seconds before it reads: the change below comes during it.
    CustomLibraryLoader& loader = CustomLibraryLoader::Phrases();
    loader.Stop(nullptr);
    loader.Start(program.Documents() + "/Before", nullptr);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return loader.IsRunning(); }, 20));
    const std::string folder = program.Documents() + "/My Phrases";
    std::filesystem::create_directories(folder);
    CxMessage chosen(LocationsPage::kChosenFolderMessages[LocationsPage::kPhrases]);
    chosen.AddString("file", folder.c_str());
    window->PostMessage(&chosen);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return ShownNotice(editor) == "Waiting for custom phrases to finish loading..."; }, 20));
    ASSERT_TRUE(UIDriver::WaitIdle(window, 20));
    EXPECT_EQ(std::string(editor->prefs.custphr.Text()), folder);
    EXPECT_TRUE(loader.HasThread());
    ASSERT_TRUE(program.Quit());
}
