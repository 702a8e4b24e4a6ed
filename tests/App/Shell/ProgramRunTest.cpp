// The program as it starts and quits: its window, its tabs, the composition it opens and what the next
// start finds.
#include "App/Inspectors/TransportPanel.h"
#include "App/MusicControls/UIChordController.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/ShortcutRegistry.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Platform/NativeWindow.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* kTitleTail = " - Vellatone Music Prototyping v3.64 (x64) - ";

std::vector<std::string> TabNames(UITabView* tabs) {
    std::vector<std::string> names;
    for (int32 i = 0; tabs != nullptr && i < tabs->CountTabs(); ++i)
        names.push_back(tabs->TabName(i));
    return names;
}

// The chord roots of the composition's four sections (0 C, 5 F, 7 G).
std::vector<int32> SectionRoots(Song* song) {
    std::vector<int32> roots;
    const SongFragment* root = song->GetRoot();
    if (root->children == nullptr || root->children->CountItems() == 0)
        return roots;
    const SongFragment* part = root->children->ItemAt(0);
    if (part->children == nullptr || part->children->CountItems() == 0)
        return roots;
    const SongFragment* line = part->children->ItemAt(0);
    for (int32 i = 0; line->children != nullptr && i < line->children->CountItems(); ++i)
        roots.push_back(line->children->ItemAt(i)->chord.RootPitch(&root->scale) % 12);
    return roots;
}

std::string WindowTitle(UIWindow* window) {
    NativeWindowHeadless* native = UIDriver::Headless(window);
    return native != nullptr ? native->Title() : std::string();
}

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

TEST(ProgramRunTest, ACompositionOpensUnderTheTabsAndTheNextStartFindsItWhereItWasLeft) {
    ProgramHarness program;
    const std::string path = program.Documents() + "/Song.qvCOMP";

    // First start: the default composition, untitled, and every tab of the side panel.
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(TabNames(editor->MainTabs()),
              (std::vector<std::string>{"Composition", "Phrase Editor", "Chord Rules Editor", "MIDI Import",
                                        "History", "Settings", "Support"}));
    auto* settingsTabs = dynamic_cast<UITabView*>(editor->MainTabs()->PageAt(5));
    ASSERT_NE(settingsTabs, nullptr);
    EXPECT_STREQ(settingsTabs->Name(), "stabgroup");
    EXPECT_EQ(settingsTabs->CountTabs(), 9);
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        return WindowTitle(window) == std::string("(Unsaved)") + kTitleTail + "Untitled";
    })) << WindowTitle(window);
    // Choosing the phrase editor's tab moves the shortcuts to its focus group, and back.
    UITabView* tabs = editor->MainTabs();
    const CxRect phraseTab = tabs->TabLabelRect(1);
    ASSERT_TRUE(UIDriver::Click(
        window, CxPoint(phraseTab.left + phraseTab.Width() / 2, phraseTab.top + phraseTab.Height() / 2)));
    EXPECT_EQ(tabs->Selection(), 1);
    EXPECT_EQ(ShortcutRegistry::Get().GetFocusGroup(), FourCC("edit"));
    const CxRect compositionTab = tabs->TabLabelRect(0);
    ASSERT_TRUE(UIDriver::Click(
        window, CxPoint(compositionTab.left + 4, compositionTab.top + compositionTab.Height() / 2)));
    EXPECT_EQ(ShortcutRegistry::Get().GetFocusGroup(), FourCC("work"));
    // The window opened 1200 x 800 in the middle of the 1920 x 1080 screen.
    EXPECT_EQ(window->Frame(), CxRect(360, 140, 1560, 940));
    EXPECT_EQ(window->WindowKind(), 1u);
    EXPECT_EQ(window->WindowFlags(), 0x20003Fu);
    // The composition is kept in a file under a name of its own.
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        song->SetName("My Song");
        song->SetFilePath(path.c_str());
        EXPECT_EQ(song->Save(nullptr), 0);
        VARNEditor::UnlockSong(song);
    }
    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
    EXPECT_EQ(VARNEditor::Instance(), nullptr);
    EXPECT_EQ(gChordDB, nullptr);
    // The inspectors' options reached the settings file under their pages' names.
    {
        CxSettings store("settings", program.SettingsFolder().c_str(), false);
        CxMessage timeline;
        ASSERT_EQ(store.FindMessage("Timeline", &timeline), kCxOk);
        EXPECT_EQ(timeline.GetInt32("primarytime"), 2);
        EXPECT_EQ(timeline.GetInt32("secondarytime"), 8);
        EXPECT_EQ(timeline.GetInt32("displaybars"), 1);
        EXPECT_EQ(timeline.GetInt32("displaystruc"), 1);
    }

    // Second start with the file on the command line, as the file manager starts it.
    window = program.Start({path});
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted([&] {
        return WindowTitle(window) == "Song.qvCOMP" + std::string(kTitleTail) + "My Song";
    })) << WindowTitle(window);
    editor = VARNEditor::Instance();
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        EXPECT_STREQ(song->GetName(), "My Song");
        EXPECT_STREQ(song->GetFilePath(), path.c_str());
        EXPECT_EQ(SectionRoots(song), (std::vector<int32>{0, 5, 7, 0}));
        VARNEditor::UnlockSong(song);
    }
    EXPECT_EQ(editor->MainTabs()->CountTabs(), 7);
    // Moved, then closed.
    window->MoveTo(CxPoint(200, 150));
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return window->Frame().left == 200 && window->Frame().top == 150; }));
    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
    {
        CxSettings store("settings", program.SettingsFolder().c_str(), false);
        EXPECT_STREQ(store.GetString("lastsession", ""), path.c_str());
        EXPECT_EQ(store.GetRect("win"), CxRect(200, 150, 1400, 950));
    }

    // Third start: the last session, where it was left.
    window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted([&] { return StartsWith(WindowTitle(window), "Song.qvCOMP - "); }))
        << WindowTitle(window);
    EXPECT_EQ(window->Frame(), CxRect(200, 150, 1400, 950));
    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);

    // Fourth start with Ctrl held: centred, nothing loaded, and the notice saying so.
    window = program.Start({}, kNativeControl);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    editor = VARNEditor::Instance();
    EXPECT_EQ(window->Frame(), CxRect(360, 140, 1560, 940));
    EXPECT_TRUE(StartsWith(WindowTitle(window), "(Unsaved) - ")) << WindowTitle(window);
    EXPECT_EQ(editor->PostedNotice(), 5);
    // The notice's text view is replaced and set under the window's view lock: read under it.
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(window, [&] {
        UITextView* text = editor->MessagePanelText();
        return text != nullptr && text->Text() != nullptr &&
               std::string(text->Text()) == VARNEditor::StartupNotice(5);
    }));
    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
}

// A composition that carries the editor's view (as the companion plug-in's host keeps it) opens with the
// playhead, the song editor's zoom, the part it showed and the transport's loop and region play as they
// were.
TEST(ProgramRunTest, ACompositionsStoredViewComesBackWithIt) {
    ProgramHarness program;
    const std::string path = program.Documents() + "/Viewed.qvCOMP";
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        song->SetName("Viewed");
        song->SetFilePath(path.c_str());
        song->restoreViewState = 1;
        song->playhead = 1536;
        song->zoom = 48.0f;
        song->rangeStart = 1024;
        song->rangeEnd = 4096;
        song->loopOn = 1;
        song->rangePlayback = 1;
        std::snprintf(song->activeViewPath, sizeof(song->activeViewPath), "%s",
                      song->GetRoot()->ChildAt(0)->name);
        EXPECT_EQ(song->Save(nullptr), 0);
        VARNEditor::UnlockSong(song);
    }
    ASSERT_TRUE(program.Quit());

    window = program.Start({path});
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted([&] { return StartsWith(WindowTitle(window), "Viewed.qvCOMP - "); }))
        << WindowTitle(window);
    editor = VARNEditor::Instance();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_NE(editor->SongEditorView(), nullptr);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return editor->SongEditorView()->Playhead() == 1536; }));
    ASSERT_TRUE(window->LockViews());
    EXPECT_EQ(editor->SongEditorView()->Zoom(), 48);
    Song* song = editor->SongEditorView()->GetSong();
    SongFragment* shown = editor->SongEditorView()->ActiveFragment();
    EXPECT_TRUE(song != nullptr && shown == song->GetRoot()->ChildAt(0));
    // The transport's loop and region play buttons show what the composition kept.
    TransportPanel* transport = PlaybackControl::Get() != nullptr ? PlaybackControl::Get()->Panel() : nullptr;
    ASSERT_NE(transport, nullptr);
    EXPECT_TRUE(transport->Loop());
    EXPECT_TRUE(transport->RegionPlay());
    ASSERT_NE(transport->LoopButton(), nullptr);
    ASSERT_NE(transport->RegionButton(), nullptr);
    EXPECT_EQ(transport->LoopButton()->Value(), 1);
    EXPECT_EQ(transport->RegionButton()->Value(), 1);
    EXPECT_TRUE(transport->RegionButton()->IsEnabled());
    window->UnlockViews();
    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
}

// A file the command line names that cannot be read is named with the reason, as the Open panel names it,
// and the starting composition stays.
TEST(ProgramRunTest, AnUnreadableFileIsNamedWithTheReasonAndTheDefaultCompositionInstalled) {
    // No welcome or update notice takes the panel.
    ProgramHarness program([](CxSettings& store) {
        store.SetInt32("firsttimeV2", 0);
        store.SetString("lastver", "3.64");
    });
    const std::string missing = program.Documents() + "/Gone.qvCOMP";
    UIWindow* window = program.Start({missing});
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted([&] { return StartsWith(WindowTitle(window), "(Unsaved) - "); }))
        << WindowTitle(window);
    VARNEditor* editor = VARNEditor::Instance();
    EXPECT_TRUE(viewsearch::WaitUnderViewLock(window, [&] {
        UITextView* text = editor->MessagePanelText();
        return text != nullptr && text->Text() != nullptr &&
               std::string(text->Text()) ==
                   "Error loading composition!\nGone.qvCOMP: No such file or directory";
    }));
    Song* song = editor->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->GetFilePath(), nullptr);
    EXPECT_EQ(SectionRoots(song), (std::vector<int32>{0, 5, 7, 0}));
    VARNEditor::UnlockSong(song);
    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
    // An untitled composition leaves no last session.
    CxSettings store("settings", program.SettingsFolder().c_str(), false);
    EXPECT_STREQ(store.GetString("lastsession", "none"), "none");
}

} // namespace

namespace {

std::string ModalTitles() {
    std::string titles;
    for (const ModalRecord& record : ModalScript::Records())
        titles += record.title + ";";
    return titles;
}

TEST(ProgramRunTest, QuittingAChangedCompositionAsksWhetherToSaveIt) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("auto_save", 0); });
    ModalScriptScope script;
    ASSERT_NE(program.Start(), nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    editor->AddHistoryStep("Tempo changed");
    ASSERT_TRUE(editor->CompositionChanged());

    // Cancel keeps the program running with its composition.
    script.Button(2);
    program.RequestClose();
    ASSERT_TRUE(UIDriver::WaitUntil(
        [] { return ModalScript::PendingAnswers() == 0 && ModalScript::Records().size() == 1; }));
    const ModalRecord asked = ModalScript::Records().at(0);
    EXPECT_EQ(asked.title, "Composition Changed");
    ASSERT_FALSE(asked.texts.empty());
    EXPECT_EQ(asked.texts[0], "The composition has been changed.\nWould you like to save the changes?");
    ASSERT_TRUE(UIDriver::WaitIdle(program.Window()));
    EXPECT_TRUE(program.Running());
    EXPECT_EQ(VARNEditor::Instance(), editor);

    // Yes saves it; a composition without a file asks where first.
    const std::string saved = program.Documents() + "/Kept";
    script.Button(0).Path(saved);
    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
    EXPECT_TRUE(std::filesystem::exists(saved + ".qvCOMP"));
    EXPECT_EQ(ModalTitles(), "Composition Changed;Composition Changed;Save Composition;");
    {
        CxSettings store("settings", program.SettingsFolder().c_str(), false);
        EXPECT_STREQ(store.GetString("lastsession", ""), (saved + ".qvCOMP").c_str());
    }

    // No goes back to the version that was opened, so the next start finds it unchanged.
    ASSERT_NE(program.Start({saved + ".qvCOMP"}), nullptr);
    ASSERT_TRUE(program.WaitStarted(
        [] { return VARNEditor::Instance() != nullptr && !VARNEditor::Instance()->CompositionChanged(); }));
    editor = VARNEditor::Instance();
    const int32 opened = editor->SavedVersion();
    editor->AddHistoryStep("Tempo changed");
    script.Button(1);
    ASSERT_TRUE(program.Quit());
    History history;
    history.SetSettingsFolder(program.SettingsFolder().c_str());
    history.Open((saved + ".qvCOMP").c_str());
    EXPECT_EQ(history.CurrentVersionId(), opened);
    // The versions before the first save came along to the file; none after the opening stays.
    EXPECT_EQ(history.IndexOfVersion(opened), history.CountVersions());
    history.Close();
}

TEST(ProgramRunTest, WithAutoSaveOnQuittingAsksNothing) {
    ProgramHarness program;
    ModalScriptScope script;
    ASSERT_NE(program.Start(), nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor::Instance()->AddHistoryStep("Tempo changed");
    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
    EXPECT_TRUE(ModalScript::Records().empty()) << ModalTitles();
}

// The hooks the pages install reach into the main window's preferences: song-editor code running after
// the program ended (a late caller, or the next test in the process) finds them gone, not the freed window.
TEST(ProgramRunTest, SongEditorCodeAfterTheProgramEndedReadsNoHookOfTheEndedWindow) {
    {
        ProgramHarness program;
        ASSERT_NE(program.Start(), nullptr);
        ASSERT_TRUE(program.WaitStarted());
        ASSERT_TRUE(SongEditorSettings::Get().preferenceSlot);
        ASSERT_TRUE(PianoRollSettings::Get().preferenceSlot);
        ASSERT_TRUE(program.Quit());
    }
    const SongEditorSettings& view = SongEditorSettings::Get();
    EXPECT_FALSE(view.preferenceSlot);
    EXPECT_FALSE(view.midiInputChosen);
    EXPECT_FALSE(view.librarySelection);
    EXPECT_FALSE(view.progressionSelection);
    EXPECT_FALSE(view.variationControls);
    EXPECT_FALSE(view.variationMessage);
    EXPECT_EQ(view.voicingExplanationSeen, nullptr);
    EXPECT_EQ(view.focusGroup, nullptr);
    EXPECT_EQ(view.setFocusGroup, nullptr);
    EXPECT_FALSE(PianoRollSettings::Get().preferenceSlot);
    EXPECT_EQ(PianoRollSettings::Get().focusGroup, nullptr);
    EXPECT_FALSE(UIChordController::DefaultVoicingEditor());
    // The readers fall back to their defaults: one beat, and the caller's own value.
    EXPECT_EQ(SongEditor::BoundarySnap(), 256);
    EXPECT_EQ(PianoRollSettings::Get().Preference("resetxpose", -1), -1);
}

TEST(ProgramRunTest, ACompositionReadOnlyInPartOpensUnderNoNameAndItsFileStays) {
    ProgramHarness program;
    const std::string path = program.Documents() + "/Cut.qvCOMP";
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    std::vector<char> cut;
    {
        Song* song = VARNEditor::Instance()->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        song->SetName("Cut Song");
        song->SetFilePath(path.c_str());
        ASSERT_EQ(song->Save(nullptr), 0);
        VARNEditor::UnlockSong(song);
        // The longest cut of the saved file that still reads, as repaired.
        std::ifstream in(path, std::ios::binary);
        const std::vector<char> whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t length = whole.size() - 1; length > 16 && cut.empty(); --length) {
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                .write(whole.data(), std::streamsize(length));
            Song probe;
            if (probe.Load(path.c_str()) == 0 && probe.ReadRepaired())
                cut.assign(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        }
        ASSERT_FALSE(cut.empty());
    }
    ASSERT_TRUE(program.Quit());

    window = program.Start({path});
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted([&] { return StartsWith(WindowTitle(window), "(Unsaved) - "); }))
        << WindowTitle(window);
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(window, [&] {
        UITextView* text = editor->MessagePanelText();
        // The notice names the file it speaks of.
        return text != nullptr && text->Text() != nullptr &&
               std::string(text->Text()).rfind("Cut.qvCOMP: The composition file is damaged", 0) == 0;
    }));
    Song* song = editor->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    EXPECT_STREQ(song->GetName(), "Cut Song");
    EXPECT_EQ(song->GetFilePath(), nullptr);
    VARNEditor::UnlockSong(song);
    ASSERT_TRUE(program.Quit());
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), cut);
}

} // namespace
