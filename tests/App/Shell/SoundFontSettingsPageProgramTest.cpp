// The real program: the Soundfonts settings page adds a SoundFont chosen in the file panel, scans a
// folder tree three levels deep on its own thread, removes the selected SoundFonts and sets the gain.
#include "App/MusicControls/SliderControl.h"
#include "App/Shell/Pages/SoundFontSettingsPage.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "support/LooperState.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"
#include "support/TempFolder.h"
#include "tools/sf2gen/SoundFontBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

void WriteSoundFont(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::vector<uint8> bytes = SoundFontBuilder::TestSoundFont();
    ASSERT_EQ(WriteFileAtomically(path.c_str(), bytes.data(), bytes.size()), int64(bytes.size()));
}

bool Listed(const std::string& path) {
    SF2Synth* synth = SF2Synth::Existing();
    return synth != nullptr && synth->FindListedSoundFont(path.c_str()) >= 0;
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
    EXPECT_TRUE(Listed(one));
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
    EXPECT_TRUE(Listed(shallow));
    EXPECT_TRUE(Listed(deep));
    EXPECT_FALSE(Listed(tooDeep));
    EXPECT_TRUE(Listed(anyCase));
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
    EXPECT_FALSE(Listed(one));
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
