// A musician sets the program up and merges a composition, then quits and starts again: auto save before
// quitting off, a custom rhythm folder, the "Dark" theme, 14 pt, and a merge that adds one track and pours
// the other, saved. The settings file holds the choices, the roles are the theme's after the restart, and
// the saved composition holds the merged parts and tracks.
#include "App/Settings/LocationsPage.h"
#include "App/Shell/Hosting/MergePanel.h"
#include "App/Shell/Pages/AppearanceSettingsPage.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "support/CompositionFiles.h"
#include "support/LooperState.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The check box of the label below the view; a press flips it and sends its message.
bool PressCheckBox(UIWindow* window, const char* below, const char* label) {
    if (!window->LockViews())
        return false;
    UIView* root = window->FindView(below);
    window->UnlockViews();
    UIControl* box = viewsearch::Labelled(window, root, label);
    if (box == nullptr || !window->LockViews())
        return false;
    box->SetValue(box->Value() != 0 ? 0 : 1);
    box->Invoke();
    window->UnlockViews();
    return true;
}

struct SongShape {
    int32 parts = 0;
    std::vector<std::string> tracks;
    int32 firstTrackPhrases = 0;
};

SongShape ShapeOf(const Song& song) {
    SongShape shape;
    shape.parts = song.GetRoot()->CountChildren();
    for (int32 i = 0; i < song.CountTracks(); ++i)
        shape.tracks.emplace_back(song.TrackAt(i)->GetDisplayName().Text());
    if (song.CountTracks() > 0)
        shape.firstTrackPhrases = song.TrackAt(0)->TrackPhraseCount();
    return shape;
}

} // namespace

TEST(SettingsScenarioProgram, ChoicesAndAMergedCompositionOutliveARestart) {
    ProgramHarness program(ProgramHarness::WithoutPanelAnimation);
    ModalScriptScope script;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    const std::string loaded = WriteEightBarComposition(program.Documents());
    ASSERT_FALSE(loaded.empty());

    // Auto save before quitting, unticked on its page.
    ASSERT_TRUE(program.OpenSettingsPage("Miscellaneous"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_EQ(editor->prefs.auto_save, 1);
    ASSERT_TRUE(PressCheckBox(window, "preflist", "Auto Save Composition Before Quitting"));
    ASSERT_TRUE(looperstate::WaitUntil(
        window, [&] { return editor->prefs.auto_save == 0; }, 20));

    // A custom rhythm folder, as Enter in its row sends it.
    const std::string rhythms = program.Documents() + "/Rhythm Ideas";
    CxMessage folder(LocationsPage::kFolderEnteredMessage);
    folder.AddInt32("library", LocationsPage::kRhythms);
    folder.AddString("file", rhythms.c_str());
    window->PostMessage(&folder);
    // The folder is written by the window's looper: read once it is idle, not while it may write.
    ASSERT_TRUE(UIDriver::WaitIdle(window, 20));
    ASSERT_EQ(std::string(editor->prefs.custrhyt.Text()), rhythms);

    // "Dark", then "14 pt" on the User Interface page.
    CxMessage dark(kThemeCode);
    dark.AddString("theme", "Dark");
    window->PostMessage(&dark);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const std::vector<uint8> darkTable = ColorManager::Instance()->ExportTable();
    ASSERT_TRUE(program.OpenSettingsPage("User Interface"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(PressCheckBox(window, "fontsizes", "14 pt"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->settings.font_size_delta == 2; }, 20));

    // The merge: the first loaded track added, the second poured into the first track.
    Song* current = LockCurrentSong(editor);
    ASSERT_NE(current, nullptr);
    const SongShape before = ShapeOf(*current);
    UnlockSong(current);
    ASSERT_FALSE(before.tracks.empty());
    CxMessage merge(FourCC("Merg"));
    merge.AddString("file", loaded.c_str());
    window->PostMessage(&merge);
    MergePanel* panel = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return (panel = MergePanel::Current()) != nullptr; }, 20));
    // The panel is known before the window's looper has shown it; a press is only possible once shown.
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->LockViews());
    UIMenu* choices = panel->MappingPopup(1) != nullptr ? panel->MappingPopup(1)->Menu() : nullptr;
    UIMenuItem* pour = choices != nullptr ? choices->ItemAt(1) : nullptr;
    CxMessage choice(pour != nullptr && pour->Message() != nullptr ? *pour->Message() : CxMessage(0));
    window->UnlockViews();
    ASSERT_NE(pour, nullptr);
    panel->PostMessage(&choice, true, 0);
    CxMessage go(MergePanel::kMerge);
    panel->PostMessage(&go, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return MergePanel::Current() == nullptr; }, 20));

    // Saved under a name of its own, then the program quits.
    const std::string saved = program.Documents() + "/Merged.qvCOMP";
    script.Path(saved);
    window->PostWhat(FourCC("SavA"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(saved); }, 20));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(program.Quit());

    {
        CxSettings store("settings", program.SettingsFolder().c_str(), false);
        EXPECT_EQ(store.GetInt32("auto_save", -1), 0);
        EXPECT_STREQ(store.GetString("custrhyt", ""), rhythms.c_str());
        EXPECT_EQ(store.GetInt32("font_size_delta", -99), 2);
    }
    Song reread;
    ASSERT_EQ(reread.Load(saved.c_str()), 0);
    const SongShape after = ShapeOf(reread);
    EXPECT_EQ(after.parts, before.parts + 1);
    std::vector<std::string> tracks = before.tracks;
    tracks.push_back("Loaded One");
    EXPECT_EQ(after.tracks, tracks);
    EXPECT_EQ(after.firstTrackPhrases, before.firstTrackPhrases + 1) << "the second loaded track poured in";

    window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    EXPECT_EQ(ColorManager::Instance()->ExportTable(), darkTable);
    EXPECT_STREQ(VARNEditor::Instance()->prefs.custrhyt.Text(), rhythms.c_str());
    ASSERT_TRUE(program.Quit());
}
