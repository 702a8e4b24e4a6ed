// The chord selector in the real program: F10 opens it for the selected chord section, two clicks make
// the section Dm7 with a history step each, and two undos bring the section's chord back; a progression
// generated and saved there is in the library's file after quitting.
#include "App/ChordSelector/ChordPalette.h"
#include "App/ChordSelector/UIChordButton.h"
#include "App/MusicControls/UIChordController.h"
#include "App/Shell/ChordPreviews.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/ChordProgression/ChordProgressionDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Platform/NativeWindow.h"
#include "support/ChordSelectorDriving.h"
#include "support/EnginePlayers.h"
#include "support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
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
    // The selector's keys are the main window's: Ctrl+Z typed there undoes the last step.
    const int32 edited = TheHistory().CurrentVersionId();
    ASSERT_TRUE(UIDriver::Key(selector, 'z', kNativeControl));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CurrentVersionId() != edited; }));
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    const std::string rootOnly = ChordAt(editor, path);
    EXPECT_NE(rootOnly, "m7@2");
    EXPECT_EQ(rootOnly.substr(rootOnly.find('@')), "@2");
    const int32 once = TheHistory().CurrentVersionId();
    main->PostWhat(FourCC("HUnd"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CurrentVersionId() != once; }));
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    EXPECT_EQ(ChordAt(editor, path), before);
    EXPECT_TRUE(program.Quit());
}

// The circle of fifths in the real program: F10 for the selected section, the "Circle Of Fifths" tab
// clicked, then Am in the circle's minor half: the section takes A minor, and by the default option the
// scale in force there becomes A minor too, in one history step.
TEST(ChordSelectorProgramTest, AmClickedInTheCircleGivesTheSelectedSectionTheChordAndItsScale) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ChordPalette* palette = editor->GetChordSelector();
    ASSERT_NE(palette, nullptr);
    const std::string path = SecondSectionPath(editor);
    ASSERT_FALSE(path.empty());
    editor->ApplicationContext()->RaiseEvent("FragmentSelectionChanged", nullptr, nullptr, 0, nullptr, false);
    const int32 versions = TheHistory().CountVersions();
    ASSERT_TRUE(UIDriver::Key(main, kKeySymF10));
    UIWindow* selector = UIDriver::FindWindow("chordpalette");
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return !selector->IsHidden() && palette->EditedFragment() != nullptr; }));
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    selector->LockViews();
    auto* tabs = dynamic_cast<UITabView*>(selector->FindView("maintabs"));
    const CxRect strip = tabs != nullptr ? tabs->Frame() : CxRect();
    int32 page = -1;
    for (int32 i = 0; tabs != nullptr && i < 6; ++i)
        if (tabs->IndexOfPageTag(uint32(ChordPalette::kCircleTab)) == i)
            page = i;
    const CxRect label = page >= 0 ? tabs->TabLabelRect(page) : CxRect();
    selector->UnlockViews();
    ASSERT_GE(page, 0);
    ASSERT_TRUE(
        UIDriver::Click(selector, CxPoint(strip.left + label.Center().x, strip.top + label.Center().y)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        selector->LockViews();
        UIView* circle = selector->FindView("circle");
        selector->UnlockViews();
        return circle != nullptr;
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    selector->LockViews();
    const CxRect circle = selector->FindView("circle")->Frame();
    selector->UnlockViews();
    // The minor half's top sector is the relative minor of the key: A for C major.
    ASSERT_TRUE(UIDriver::Click(selector, CxPoint(circle.left + 200, circle.top + 200 - 100)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() == versions + 1; }));
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    const std::string minor = Chord::ChordFromText("Am").shortname;
    EXPECT_EQ(ChordAt(editor, path), minor.substr(0, minor.find(',')) + "@9");
    Song* song = LockCurrentSong(editor);
    ASSERT_NE(song, nullptr);
    SongFragment* section = song->GetRoot()->FindByPath(path.c_str());
    const Scale* inForce = section != nullptr ? section->GetScale() : nullptr;
    const std::string name = inForce != nullptr ? inForce->name : "";
    const int16 base = inForce != nullptr ? inForce->Base() : -1;
    UnlockSong(song);
    EXPECT_EQ(name, "Minor");
    EXPECT_EQ(base, 9);
    EXPECT_TRUE(program.Quit());
}

// A progression built in the selector goes into the progression library under the name and group the
// musician types, and its file holds it after the program has quit.
TEST(ChordSelectorProgramTest, AGeneratedProgressionSavedInTheSelectorIsInTheLibraryFile) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ChordPalette* palette = editor->GetChordSelector();
    ASSERT_NE(palette, nullptr);
    ASSERT_NE(gChordProgressionDB, nullptr);
    const std::string file = std::string(gChordProgressionDB->GetDefaultPath()) + "/Mine.qvCHPR";

    ASSERT_TRUE(UIDriver::Key(main, kKeySymF10));
    UIWindow* selector = UIDriver::FindWindow("chordpalette");
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !selector->IsHidden(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    auto centre = [&](const char* name) {
        selector->LockViews();
        UIView* view = selector->FindView(name);
        const CxPoint point = view != nullptr ? view->Frame().Center() : CxPoint(-1, -1);
        selector->UnlockViews();
        return point;
    };
    // The mode tab "For Chord Progression", as the musician clicks it.
    selector->LockViews();
    auto* modes = dynamic_cast<UITabView*>(selector->FindView("modetabs"));
    // Tab labels are framed in the tab strip's coordinates.
    const CxRect strip = modes != nullptr ? modes->Frame() : CxRect();
    const CxRect tab = modes != nullptr ? modes->TabLabelRect(1) : CxRect();
    selector->UnlockViews();
    ASSERT_NE(modes, nullptr);
    ASSERT_TRUE(UIDriver::Click(selector, CxPoint(strip.left + tab.Center().x, strip.top + tab.Center().y)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return palette->Mode() == ChordPalette::kForProgression; }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return centre("generate").x >= 0; }) &&
                UIDriver::WaitIdle(selector));
    palette->lastChordCount = 4;
    // A secondary click generates with the stored options instead of opening them.
    ASSERT_TRUE(UIDriver::Click(selector, centre("generate"), UIDriver::kSecondary));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return palette->Progression().CountChords() == 4; }));
    ASSERT_TRUE(UIDriver::WaitIdle(selector));

    ASSERT_TRUE(UIDriver::Click(selector, centre("save")));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return centre("labl").x >= 0; }));
    selector->LockViews();
    static_cast<UITextControlWin32*>(selector->FindView("grp"))->SetText("Mine");
    static_cast<UITextControlWin32*>(selector->FindView("labl"))->SetText("Test");
    selector->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(selector, centre("OK")));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return gChordProgressionDB->FindProgression("Test", "Mine", nullptr) == 0; }));
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    EXPECT_TRUE(program.Quit());

    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The record of "Test" lists the strip's four chords.
    const size_t record = text.find("name=\"Test\";");
    ASSERT_NE(record, std::string::npos) << file << "\n" << text;
    const size_t list = text.find("chords=", record);
    ASSERT_NE(list, std::string::npos) << text;
    const std::string symbols = text.substr(list, text.find(';', list) - list);
    EXPECT_EQ(std::count(symbols.begin(), symbols.end(), ','), 3) << symbols;
    EXPECT_EQ(std::count(symbols.begin(), symbols.end(), '"'), 8) << symbols;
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

// The Builder tab's chord picker records from the MIDI keyboard: its toggle starts the main window's take,
// the keys go into it, the toggle released delivers it back on the selector's thread, and the chord
// played becomes the section's chord with one step.
TEST(ChordSelectorProgramTest, TheBuildersRecordToggleTakesTheChordPlayedIntoTheSection) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ChordPalette* palette = editor->GetChordSelector();
    ASSERT_NE(palette, nullptr);
    // The engine's lookup is null while another thread holds its lock for a moment.
    RTMidiEngine* midi = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return (midi = ExistingMidiEngine()) != nullptr; }));
    const std::string path = SecondSectionPath(editor);
    ASSERT_FALSE(path.empty());
    editor->ApplicationContext()->RaiseEvent("FragmentSelectionChanged", nullptr, nullptr, 0, nullptr, false);
    ASSERT_TRUE(UIDriver::Key(main, kKeySymF10));
    UIWindow* selector = UIDriver::FindWindow("chordpalette");
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return !selector->IsHidden() && palette->EditedFragment() != nullptr; }));
    CxMessage builder(ChordPalette::kMainTab);
    builder.AddInt32("tab", ChordPalette::kBuilderTab);
    selector->PostMessage(&builder);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return palette->Tab() == ChordPalette::kBuilderTab; }));
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    // The selector's own MIDI input would take the held keys as well: only the take counts here.
    palette->Settings().SetMidiIn(0);
    const int32 versions = TheHistory().CountVersions();
    UIChordController* picker = palette->BuilderChord();
    ASSERT_NE(picker, nullptr);
    UIControl* record = picker->RecordButton();
    ASSERT_NE(record, nullptr);
    const auto toggle = [&](int32 value) {
        selector->LockViews();
        record->SetValue(value);
        const bool sent = record->Invoke(1);
        selector->UnlockViews();
        return sent;
    };
    ASSERT_TRUE(toggle(1));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return midi->IsRecording(); }));
    const auto key = [&](uint32 note, bool down) {
        RTMidiEngine::ProcessInput((down ? 0x90u : 0x80u) | note << 8 | (down ? 100u : 0u) << 16, uint32(-1),
                                   midi);
    };
    for (uint32 note : {62u, 65u, 69u})
        key(note, true);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return midi->RecordedEventCount() == 3; }));
    ASSERT_TRUE(toggle(0));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return ChordAt(editor, path) == "m@2"; })) << ChordAt(editor, path);
    EXPECT_FALSE(midi->IsRecording());
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    EXPECT_EQ(TheHistory().CountVersions(), versions + 1);
    for (uint32 note : {62u, 65u, 69u})
        key(note, false);
    EXPECT_TRUE(program.Quit());
}

} // namespace

// The main tabs carry the selector along: on the phrase editor it previews the edited phrase in that
// editor's harmony and edits no section; back on the composition it edits the section it edited before.
TEST(ChordSelectorProgramTest, ThePhraseEditorTabTakesTheSelectorIntoPreviewAndTheCompositionBack) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ChordPalette* palette = editor->GetChordSelector();
    ASSERT_NE(palette, nullptr);
    ASSERT_FALSE(SecondSectionPath(editor).empty());
    editor->ApplicationContext()->RaiseEvent("FragmentSelectionChanged", nullptr, nullptr, 0, nullptr, false);
    ASSERT_TRUE(UIDriver::Key(main, kKeySymF10));
    UIWindow* selector = UIDriver::FindWindow("chordpalette");
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return !selector->IsHidden() && palette->EditedFragment() != nullptr; }));
    SongFragment* edited = palette->EditedFragment();

    editor->SelectMainTab("Phrase Editor");
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return palette->Mode() == ChordPalette::kForPreview; }));
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    EXPECT_EQ(palette->PreviewKind(), ChordPalette::kPreviewPhraseEditor);
    EXPECT_EQ(palette->EditedFragment(), nullptr);
    EXPECT_EQ(palette->LastFragment(), edited);

    editor->SelectMainTab("Composition");
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return palette->Mode() == ChordPalette::kForMasterTrack && palette->EditedFragment() == edited;
    }));
}
