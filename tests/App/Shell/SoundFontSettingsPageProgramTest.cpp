// The real program: the Soundfonts settings page adds a SoundFont chosen in the file panel, scans a
// folder tree three levels deep on its own thread with its progress in the message panel, removes the
// selected SoundFonts and sets the gain.
#include "App/MusicControls/InstrumentController.h"
#include "App/MusicControls/SliderControl.h"
#include "App/Shell/Pages/SoundFontSettingsPage.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "CORVEX/ApplicationKit/CxHandler.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "support/LooperState.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"
#include "support/TempFolder.h"
#include "tools/sf2gen/SoundFontBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

void WriteSoundFont(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::vector<uint8> bytes = SoundFontBuilder::TestSoundFont();
    ASSERT_EQ(WriteFileAtomically(path.c_str(), bytes.data(), bytes.size()), int64(bytes.size()));
}

// The window's looper adds to and removes from the synthesiser's list while it handles a message, and
// it holds its lock for the message: the list is read under that lock.
bool Listed(UIWindow* window, const std::string& path) {
    if (!window->Lock())
        return false;
    SF2Synth* synth = SF2Synth::Existing();
    const bool listed = synth != nullptr && synth->FindListedSoundFont(path.c_str()) >= 0;
    window->Unlock();
    return listed;
}

int32 ListCount(UIWindow* window) {
    int32 count = -1;
    if (window->LockViews()) {
        if (auto* list = dynamic_cast<UIListView*>(window->FindView("SF2list")))
            count = list->CountItems();
        window->UnlockViews();
    }
    return count;
}

} // namespace

TEST(SoundFontSettingsPageProgram, AddScanRemoveAndGain) {
    TempFolder fonts;
    const std::string one = fonts.Path() + "/single/One.sf2";
    const std::string shallow = fonts.Path() + "/tree/Top.SF2";
    const std::string deep = fonts.Path() + "/tree/a/b/c/Deep.Sf2";
    const std::string tooDeep = fonts.Path() + "/tree/a/b/c/d/TooDeep.sf2";
    const std::string anyCase = fonts.Path() + "/tree/Other.sF2";
    for (const std::string& path : {one, shallow, deep, tooDeep, anyCase})
        WriteSoundFont(path);
    ModalScriptScope script;
    script.Path(one).Path(fonts.Path() + "/tree");
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    const int32 before = ListCount(window);
    ASSERT_GE(before, 0);

    window->PostWhat(kSoundFontAddCode);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return ListCount(window) == before + 1; }, 30));
    EXPECT_TRUE(Listed(window, one));
    // Its presets are the library's instruments (the instrument file was written and loaded).
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_NE(gInstrumentDB, nullptr);
    const Instrument* added = gInstrumentDB->InstrumentInGroup("One.sf2", 0);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->kind, Instrument::kSoundFont);
    // A program that had no synthesiser yet has one now, so the SoundFont can sound.
    ASSERT_NE(SF2Synth::Existing(), nullptr);
    EXPECT_TRUE(SF2Synth::Existing()->HasSynth());

    // Three levels below the chosen folder are scanned, four are not; the ending's case does not matter.
    window->PostWhat(kSoundFontScanCode);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return ListCount(window) == before + 4; }, 60));
    EXPECT_TRUE(Listed(window, shallow));
    EXPECT_TRUE(Listed(window, deep));
    EXPECT_FALSE(Listed(window, tooDeep));
    EXPECT_TRUE(Listed(window, anyCase));
    // Each file panel asked for what it wanted.
    std::vector<std::string> titles;
    for (const ModalRecord& record : ModalScriptScope::Records())
        titles.push_back(record.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Select a soundfont to add", "Select a directory to scan"}));

    // The selected entry goes from the list and the synthesiser; the file stays.
    ASSERT_TRUE(window->LockViews());
    auto* list = dynamic_cast<UIListView*>(window->FindView("SF2list"));
    int32 index = -1;
    for (int32 i = 0; list != nullptr && i < list->CountItems(); ++i)
        if (list->ItemAt(i)->Data() != nullptr && one == static_cast<const char*>(list->ItemAt(i)->Data()))
            index = i;
    if (index >= 0)
        list->SelectIndex(index);
    window->UnlockViews();
    ASSERT_GE(index, 0);
    window->PostWhat(kSoundFontRemoveCode);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return ListCount(window) == before + 3; }, 30));
    EXPECT_FALSE(Listed(window, one));
    EXPECT_TRUE(std::filesystem::exists(one));

    // The gain slider at 200 % is a gain of 2.0.
    ASSERT_TRUE(window->LockViews());
    auto* gain = dynamic_cast<SliderControl*>(window->FindView("sf2gain"));
    if (gain != nullptr)
        gain->SetValue(200.0f, 0);
    window->UnlockViews();
    ASSERT_NE(gain, nullptr);
    ASSERT_TRUE(looperstate::WaitUntil(
        window, [&] { return editor->prefs.sf2_gain == 2.0f; }, 20));
    EXPECT_TRUE(program.Quit());
}

// The Soundfonts and VSTi pages' gain and scan controls carry their whole help texts.
TEST(SoundFontSettingsPageProgram, TheGainAndTheScanButtonsExplainThemselves) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    struct Case {
        const char* page;
        const char* view;
        const char* help;
    };
    const Case cases[] = {
        {"Soundfonts", "sf2gain",
         "Common soundfont gain used for all soundfonts.\nAt the moment there is no way to specify the gain\n"
         "per track. This will be solved in the next version."},
        {"Soundfonts", "sf2scan",
         "Scan directories for soundfonts.\nThe search depth is 3.\nThe scanning may take minutes as all\n"
         "soundfonts are loaded and presets imported\nduring generating the instrument file\n(only if it "
         "does not exist yet)."},
        {"VSTi", "vstscan",
         "Scan directories for VSTi plugins.\nThe search depth is 2.\nThe scanning may take minutes as all "
         "plugins\nare loaded and presets imported during\ngenerating the instrument file (only if it\ndoes "
         "not exist yet)."},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(program.OpenSettingsPage(c.page)) << c.page;
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        ASSERT_TRUE(window->LockViews());
        UIView* control = window->FindView(c.view);
        const std::string help =
            control != nullptr && control->HelpText() != nullptr ? control->HelpText() : "";
        window->UnlockViews();
        ASSERT_NE(control, nullptr) << c.view;
        EXPECT_EQ(help, c.help) << c.view;
    }
    EXPECT_TRUE(program.Quit());
}

namespace {

// What the message panel showed (title, second line), read on the window's thread before each message it
// delivers: each change that a delivered message made is seen once.
struct PanelLines {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> seen;

    static bool Look(void* cookie, CxMessage*) {
        auto* lines = static_cast<PanelLines*>(cookie);
        VARNEditor* editor = VARNEditor::Instance();
        UIWindow* window = editor != nullptr ? editor->GetWindow() : nullptr;
        if (window == nullptr || !window->LockViews())
            return false;
        UITextView* title = editor->MessagePanelText();
        UITextView* detail = editor->MessagePanelDetail();
        std::pair<std::string, std::string> now(title != nullptr ? title->Text() : "",
                                                detail != nullptr ? detail->Text() : "");
        window->UnlockViews();
        std::lock_guard guard(lines->mutex);
        if (!now.first.empty() && (lines->seen.empty() || lines->seen.back() != now))
            lines->seen.push_back(now);
        return false;
    }
    bool Shown(const std::string& title) {
        std::lock_guard guard(mutex);
        return std::ranges::any_of(seen, [&](const auto& line) { return line.first == title; });
    }
};

} // namespace

// While a scan runs the panel counts what it found, first the SoundFonts and then the presets after each
// one, and names each SoundFont whose presets enter the library; a folder without any shows a count of 0.
TEST(SoundFontSettingsPageProgram, TheScanPanelCountsAndNamesWhatItAdds) {
    TempFolder fonts;
    WriteSoundFont(fonts.Path() + "/full/First.sf2");
    WriteSoundFont(fonts.Path() + "/full/inner/Second.sf2");
    std::filesystem::create_directories(fonts.Path() + "/empty");
    ModalScriptScope script;
    script.Path(fonts.Path() + "/empty").Path(fonts.Path() + "/full");
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    PanelLines lines;
    window->AddHandler(kCxAnyMessage, &PanelLines::Look, &lines);
    const std::string scanning = "Scanning Directories for Soundfonts";
    const std::string adding = "Adding Soundfonts Presets";
    using Lines = std::vector<std::pair<std::string, std::string>>;
    const Lines expected[] = {
        {{scanning, "Please wait."}, {scanning, "0 soundfonts found"}, {adding, "0 soundfonts found"}},
        {{scanning, "Please wait."},
         {scanning, "2 soundfonts found"},
         {scanning, "4 presets found in 2 soundfonts "},
         {scanning, "8 presets found in 2 soundfonts "},
         {adding, "8 presets found in 2 soundfonts "},
         {adding, "First.sf2"},
         {adding, "Second.sf2"}},
    };
    for (const Lines& shown : expected) {
        {
            std::lock_guard guard(lines.mutex);
            lines.seen.clear();
        }
        window->PostWhat(kSoundFontScanCode);
        ASSERT_TRUE(UIDriver::WaitUntil(
            [&] { return lines.Shown(scanning) && editor->MessagePanelLayer() == nullptr; }, 60));
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        std::lock_guard guard(lines.mutex);
        // Other notices (the start-up's welcome) are not the scan's.
        Lines seen;
        std::ranges::copy_if(lines.seen, std::back_inserter(seen), [&](const auto& line) {
            return line.first == scanning || line.first == adding;
        });
        // The folder tree's order is the file system's: the two names may come either way.
        if (seen.size() >= 2 && seen.back() == std::pair(adding, std::string("First.sf2")))
            std::iter_swap(seen.end() - 2, seen.end() - 1);
        EXPECT_EQ(seen, shown);
    }
    ASSERT_TRUE(window->Lock());
    window->RemoveHandler(kCxAnyMessage, &PanelLines::Look, &lines);
    window->Unlock();
    EXPECT_TRUE(program.Quit());
}

namespace {

// Whether the picker's instrument menu offers a group whose name ends so (a preview element may share the
// picker's name: each view of the name is looked at).
bool PickerOffers(UIWindow* window, const char* picker, const std::string& group) {
    bool offered = false;
    if (!window->LockViews())
        return false;
    InstrumentController* controller = nullptr;
    std::function<void(UIView*)> find = [&](UIView* view) {
        if (view->Name() != nullptr && std::strcmp(view->Name(), picker) == 0)
            InstrumentController::FromView(view, &controller);
        for (int32 i = 0; controller == nullptr && i < view->CountChildren(); ++i)
            find(view->ChildAt(i));
    };
    find(window->RootView());
    if (controller != nullptr)
        for (int32 i = 0; i < controller->InstrumentPopup()->Menu()->CountItems(); ++i) {
            const char* label = controller->InstrumentPopup()->Menu()->ItemAt(i)->Label();
            const std::string text = label != nullptr ? label : "";
            offered = offered || (text.size() >= group.size() &&
                                  text.compare(text.size() - group.size(), group.size(), group) == 0);
        }
    window->UnlockViews();
    return offered;
}

} // namespace

// "Add" says what it does while the SoundFont is taken in; after it, and after a scan, the instrument
// pickers offer the new SoundFonts at once.
TEST(SoundFontSettingsPageProgram, AddingAndScanningRefreshTheInstrumentPickers) {
    TempFolder fonts;
    const std::string added = fonts.Path() + "/single/Added.sf2";
    WriteSoundFont(added);
    WriteSoundFont(fonts.Path() + "/tree/Scanned.sf2");
    ModalScriptScope script;
    script.Path(added).Path(fonts.Path() + "/tree");
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_FALSE(PickerOffers(window, "chord_preview", "Added.sf2"));
    PanelLines lines;
    window->AddHandler(kCxAnyMessage, &PanelLines::Look, &lines);

    window->PostWhat(kSoundFontAddCode);
    // A message behind the add: the panel is looked at as soon as the add has returned, while it shows.
    window->PostWhat(FourCC("lOOk"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return Listed(window, added); }, 30));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_TRUE(lines.Shown("Adding soundfont(s)"));
    for (const char* picker : {"chord_preview", "scale_preview", "rhythm_preview", "bass_preview"})
        EXPECT_TRUE(PickerOffers(window, picker, "Added.sf2")) << picker;

    window->PostWhat(kSoundFontScanCode);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            return lines.Shown("Scanning Directories for Soundfonts") &&
                   editor->MessagePanelLayer() == nullptr;
        },
        60));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_TRUE(PickerOffers(window, "chord_preview", "Scanned.sf2"));
    ASSERT_TRUE(window->Lock());
    window->RemoveHandler(kCxAnyMessage, &PanelLines::Look, &lines);
    window->Unlock();
    EXPECT_TRUE(program.Quit());
}
