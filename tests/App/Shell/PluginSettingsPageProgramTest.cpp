// The real program: the VSTi settings page scans a folder two levels deep on its own thread, lists what it
// found, and removes the selected plug-in; the remove button follows the list's selection.
#include "App/MusicControls/DualTextListItem.h"
#include "App/Shell/Pages/PluginSettingsPage.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UITextView.h"
#include "support/LooperState.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool Known(const std::string& path) {
    const VSTiRoster* roster = VSTiRoster::Existing();
    for (int32 i = 0; roster != nullptr && i < roster->CountPlugins(); ++i)
        if (path == roster->PluginAt(i)->path)
            return true;
    return false;
}

int32 ListedIn(UIWindow* window) {
    int32 count = 0;
    if (window->LockViews()) {
        if (auto* list = dynamic_cast<UIListView*>(window->FindView("VSTlist")))
            count = list->CountItems();
        window->UnlockViews();
    }
    return count;
}

// Whether the settings file, as it is on disk now, holds the text (a plug-in's path in its list).
bool SettingsFileHolds(const std::string& folder, const std::string& text) {
    std::ifstream file(folder + "/settings", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return bytes.find(text) != std::string::npos;
}

} // namespace

// The list reaches the settings file as soon as a scan or a remove has changed it, before any quit.
TEST(PluginSettingsPageProgram, AScanReachesTwoLevelsAndRemoveTakesTheSelection) {
    TempFolder folder;
    const std::string synth = std::string(VELLATONE_TEST_PLUGINS) + "/libvt_testsynth.so";
    const std::string top = folder.Path() + "/Top.so";
    const std::string deep = folder.Path() + "/a/b/Deep.so";
    const std::string tooDeep = folder.Path() + "/a/b/c/TooDeep.so";
    for (const std::string& path : {top, deep, tooDeep}) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::copy_file(synth, path);
    }
    ModalScriptScope script;
    script.Path(folder.Path());
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    // The two options say what they change and where the instrument file goes.
    ASSERT_TRUE(window->LockViews());
    auto help = [&](const char* name) {
        UIView* view = window->FindView(name);
        const char* text = view != nullptr ? view->HelpText() : nullptr;
        return std::string(text != nullptr ? text : "");
    };
    const std::string oneInstanceHelp = help("vstoneinstance");
    const std::string overwriteHelp = help("vstoverwrite");
    window->UnlockViews();
    EXPECT_EQ(oneInstanceHelp,
              "The plug-in will be loaded only once instead of creating an instance for each QV "
              "track.\nEach track will use a different channel in the loaded plug-in.");
    EXPECT_EQ(overwriteHelp, "An instrument file is always created with the plug-in presets in the /DB "
                             "directory.\nIf checked, an existing instrument file will be overwritten.");

    window->PostWhat(kPluginScanCode);
    // The list is refilled once the scan's thread has ended.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return ListedIn(window) >= 2; }, 60));
    EXPECT_TRUE(Known(top));
    EXPECT_TRUE(Known(deep));
    EXPECT_FALSE(Known(tooDeep));
    // The folder was asked for by a file panel offering the plug-in libraries first.
    const std::vector<ModalRecord> records = ModalScriptScope::Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, ModalKind::kFilePanel);
    ASSERT_EQ(records[0].texts.size(), 3u);
    EXPECT_EQ(records[0].texts[2], "VSTi Plugins (*.so):*.so:All Files:*.*");
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        return SettingsFileHolds(program.SettingsFolder(), top) &&
               SettingsFileHolds(program.SettingsFolder(), deep);
    }));

    ASSERT_TRUE(window->LockViews());
    auto* list = dynamic_cast<UIListView*>(window->FindView("VSTlist"));
    UIView* remove = window->FindView("vstremove");
    int32 index = -1;
    for (int32 i = 0; list != nullptr && i < list->CountItems(); ++i)
        if (list->ItemAt(i)->Data() != nullptr && deep == static_cast<const char*>(list->ItemAt(i)->Data()))
            index = i;
    const bool disabledAtFirst = remove != nullptr && !remove->IsEnabled();
    // Each entry is two lines: the name with its library's file name, then the roster's detail text.
    std::string mainLine, secondLine, detail;
    if (auto* entry = index >= 0 ? dynamic_cast<DualTextListItem*>(list->ItemAt(index)) : nullptr) {
        mainLine = entry->MainText();
        secondLine = entry->SecondText();
    }
    for (int32 i = 0; i < VSTiRoster::Get()->CountPlugins(); ++i)
        if (deep == VSTiRoster::Get()->PluginAt(i)->path)
            detail = VSTiRoster::Get()->PluginAt(i)->info;
    if (index >= 0)
        list->SelectItem(list->ItemAt(index), false, true, false);
    window->UnlockViews();
    ASSERT_GE(index, 0);
    EXPECT_TRUE(disabledAtFirst);
    const std::string file = std::filesystem::path(deep).filename().string();
    EXPECT_NE(mainLine.find("  (" + file + ")"), std::string::npos) << mainLine;
    EXPECT_FALSE(detail.empty());
    EXPECT_EQ(secondLine, detail);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            bool enabled = false;
            if (window->LockViews()) {
                enabled = remove->IsEnabled();
                window->UnlockViews();
            }
            return enabled;
        },
        20));
    window->PostWhat(kPluginRemoveCode);
    ASSERT_TRUE(looperstate::WaitUntil(
        window, [&] { return !Known(deep); }, 30));
    EXPECT_TRUE(Known(top));
    EXPECT_TRUE(std::filesystem::exists(deep)) << "the library itself stays";
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return !SettingsFileHolds(program.SettingsFolder(), deep); }));
    EXPECT_TRUE(SettingsFileHolds(program.SettingsFolder(), top));
    EXPECT_TRUE(program.Quit());
}

// While the page's work reads plug-ins the panel's second line says what: each preset of an added
// library ("file (n/count) name"), and each library's file name during a scan. The page's window waits
// (its looper held) so that the last line stays up until the test has read it.
TEST(PluginSettingsPageProgram, ThePanelShowsWhatThePluginWorkIsReading) {
    TempFolder folder;
    const std::string synth = std::string(VELLATONE_TEST_PLUGINS) + "/libvt_testsynth.so";
    const std::string added = folder.Path() + "/Added.so";
    const std::string scanned = folder.Path() + "/deeper/Scanned.so";
    std::filesystem::create_directories(folder.Path() + "/deeper");
    std::filesystem::copy_file(synth, added);
    std::filesystem::copy_file(synth, scanned);
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    const auto detail = [&] {
        std::string text;
        if (window->LockViews()) {
            if (UITextView* line = editor->MessagePanelDetail())
                text = line->Text();
            window->UnlockViews();
        }
        return text;
    };
    struct Case {
        std::string path;
        bool folder;
        std::string title;
        std::string last;
    };
    for (const Case& c :
         {Case{added, false, "Reading VSTi Plugin Information", "Added.so (2/2) Bright"},
          Case{folder.Path() + "/deeper", true, "Scanning Directories for VSTi Plugins", "Scanned.so"}}) {
        ASSERT_TRUE(window->Lock());
        ASSERT_TRUE(StartPluginWork(editor, c.path, c.folder));
        EndPluginWork();
        std::string title;
        if (window->LockViews()) {
            if (UITextView* text = editor->MessagePanelText())
                title = text->Text();
            window->UnlockViews();
        }
        const std::string last = detail();
        window->Unlock();
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(last, c.last);
        // Once the window takes the result the panel goes and the list shows the library.
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->MessagePanelLayer() == nullptr; }, 30));
    }
    EXPECT_TRUE(Known(added));
    EXPECT_TRUE(Known(scanned));
    EXPECT_TRUE(program.Quit());
}
