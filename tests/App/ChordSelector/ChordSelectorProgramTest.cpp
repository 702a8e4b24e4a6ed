// The chord selector in the real program: F10 opens it for the selected chord section, two clicks make
// the section Dm7 with a history step each, and two undos bring the section's chord back; a progression
// generated and saved there is in the library's file after quitting.
#include "App/Browsers/PhraseBrowser.h"
#include "App/ChordSelector/ChordPalette.h"
#include "App/ChordSelector/UIChordButton.h"
#include "App/MusicControls/UIChordController.h"
#include "App/Shell/Playback/ChordPreviews.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Audio/PlayerSong.h"
#include "BaseClasses/ChordProgression/ChordProgressionDB.h"
#include "BaseClasses/Core/MIDIEventList.h"
#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Libraries/RecordView.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Widgets/UITextView.h"
#include "Platform/NativeWindow.h"
#include "support/BrowserDriving.h"
#include "support/ChordSelectorDriving.h"
#include "support/EnginePlayers.h"
#include "support/LooperState.h"
#include "support/ProgramHarness.h"
#include "support/ProgramSession.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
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
    ASSERT_TRUE(looperstate::WaitUntil(
        palette->Window(), [&] { return !selector->IsHidden() && palette->EditedFragment() != nullptr; }));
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
    ASSERT_TRUE(looperstate::WaitUntil(
        palette->Window(), [&] { return !selector->IsHidden() && palette->EditedFragment() != nullptr; }));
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
    ASSERT_TRUE(looperstate::WaitUntil(palette->Window(),
                                       [&] { return palette->Mode() == ChordPalette::kForProgression; }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return centre("generate").x >= 0; }) &&
                UIDriver::WaitIdle(selector));
    palette->lastChordCount = 4;
    // A secondary click generates with the stored options instead of opening them.
    ASSERT_TRUE(UIDriver::Click(selector, centre("generate"), UIDriver::kSecondary));
    ASSERT_TRUE(
        looperstate::WaitUntil(palette->Window(), [&] { return palette->Progression().CountChords() == 4; }));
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

// F10 with the second chord section selected: the selector's window, once it shows and edits that section
// (null when it does not).
UIWindow* OpenOnSecondSection(UIWindow* main, VARNEditor* editor) {
    ChordPalette* palette = editor->GetChordSelector();
    if (palette == nullptr || SecondSectionPath(editor).empty())
        return nullptr;
    editor->ApplicationContext()->RaiseEvent("FragmentSelectionChanged", nullptr, nullptr, 0, nullptr, false);
    if (!UIDriver::Key(main, kKeySymF10))
        return nullptr;
    UIWindow* selector = UIDriver::FindWindow("chordpalette");
    if (selector == nullptr || !looperstate::WaitUntil(palette->Window(), [&] {
            return !selector->IsHidden() && palette->EditedFragment() != nullptr;
        }))
        return nullptr;
    return selector;
}

// The note-on pitches the chord preview's player has rendered so far, read under the engine's lock.
std::vector<int32> PreviewPitches(RTAudioEngine* engine) {
    std::vector<int32> pitches;
    std::lock_guard guard(engine->EngineLock());
    for (int32 i = 0; i < engine->CountPlayers(); ++i) {
        SongPlayer* player = engine->PlayerAt(i);
        PlayerSong* source = player->key == ChordPreviews::kChordPreviewKey ? player->GetSource() : nullptr;
        for (int32 t = 0; source != nullptr && t < source->CountTracks(); ++t) {
            MIDIEventList* events = source->LockTrackEvents(t, true);
            if (events == nullptr)
                continue;
            for (int32 e = 0; e < events->CountEvents(); ++e)
                if (events->EventAt(e).kind == MIDIEventList::kNoteOn)
                    pitches.push_back(events->EventAt(e).number);
            source->UnlockTrackEvents(t, events);
        }
    }
    return pitches;
}

// With the phrase browser's one-click preview on, a phrase picked there sounds over the shown selector's
// chord: the chord preview's player renders the picked phrase's chord notes in that chord.
TEST(ChordSelectorProgramTest, APhrasePickedInTheBrowserSoundsOverTheSelectorsChord) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ChordPalette* palette = editor->GetChordSelector();
    ASSERT_NE(palette, nullptr);
    UIWindow* selector = OpenOnSecondSection(main, editor);
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    // The pitch classes of the selector's chord.
    std::set<int32> expected;
    {
        Chord chord = palette->CurrentChord();
        const Scale scale = palette->CurrentScale();
        chord.Render(&scale);
        for (int32 i = 0; i < chord.renderedcount; ++i)
            expected.insert(chord.rendered[i] % 12);
    }
    ASSERT_EQ(expected.size(), 3u);

    auto* browser = dynamic_cast<PhraseBrowser*>(Context::Find("PhraseDB"));
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(OpenOver(main, browser));
    auto* library = dynamic_cast<PhraseDB*>(browser->Library());
    ASSERT_NE(library, nullptr);
    // The three chord notes at once, so that the first rendered window holds them all.
    auto* definition = new PhraseDefinition();
    definition->name = "Held Triad";
    // Long enough for the browser's own preview to outlast the test.
    definition->length = 8192;
    for (int32 i = 0; i < 3; ++i) {
        PhraseNote note;
        note.notelength = 1000;
        note.noteflags = PhraseNote::kChordNote;
        note.noteindex = int8(i);
        definition->AddNote(note);
    }
    // Stored outside the views: the browser's looper regroups after the store, taking the library's lock,
    // then the views.
    library->StorePhrase(0, definition, "Mine");
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return browser->Looper()->IsIdle(); }));
    Record2* record = library->FindByName("Held Triad", "Mine");
    ASSERT_TRUE(main->LockViews());
    if (record != nullptr) {
        browser->View()->ClearSelection();
        record->is_selected = 1;
    }
    browser->PreviewToggle()->SetValue(1);
    main->UnlockViews();
    ASSERT_NE(record, nullptr);

    CxMessage picked(PhraseBrowser::kNotify);
    picked.AddPointer("record", record);
    browser->PostMessage(&picked, true, 0);
    RTAudioEngine* engine = RTAudioEngine::Get();
    ASSERT_NE(engine, nullptr);
    std::vector<int32> pitches;
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return (pitches = PreviewPitches(engine)).size() >= 3; }, 20));
    std::set<int32> classes;
    for (int32 pitch : pitches)
        classes.insert(pitch % 12);
    EXPECT_EQ(classes, expected);
    // The pick is previewed once: the browser leaves it to the shown selector.
    EXPECT_FALSE(browser->PreviewPlaying());
    // Hidden, the selector leaves it to the browser, whose preview plays over the playhead's chord.
    selector->PostWhat(FourCC("_QRQ"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return selector->IsHidden(); }));
    ChordPreviews::StopChordPreview(1);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return PlayersUnder(engine, ChordPreviews::kChordPreviewKey).playing == 0; }));
    browser->PostMessage(&picked, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return browser->PreviewPlaying(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    EXPECT_EQ(PlayersUnder(engine, ChordPreviews::kChordPreviewKey).playing, 0);
    EXPECT_TRUE(program.Quit());
}

// A sample's panel in the phrase browser: "Open Chord Selector For Preview" shows the selector in its
// preview mode for the browser's phrase.
TEST(ChordSelectorProgramTest, TheBrowsersSamplePanelOpensTheSelectorForItsPreview) {
    ProgramHarness program{&ProgramHarness::WithoutPanelAnimation};
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ChordPalette* palette = VARNEditor::Instance()->GetChordSelector();
    ASSERT_NE(palette, nullptr);
    auto* browser = dynamic_cast<PhraseBrowser*>(Context::Find("PhraseDB"));
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(OpenOver(main, browser));
    auto* library = dynamic_cast<PhraseDB*>(browser->Library());
    ASSERT_NE(library, nullptr);
    auto* definition = new PhraseDefinition();
    definition->name = "Four Beats";
    definition->length = 1024;
    for (int32 i = 0; i < 4; ++i)
        definition->AddNote(PhraseNote(i * 256, 200, 60 + i, -1));
    library->StorePhrase(0, definition, "Mine");
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return browser->Looper()->IsIdle(); }));
    ASSERT_TRUE(main->LockViews());
    browser->View()->ClearSelection();
    Record2* record = library->FindByName("Four Beats", "Mine");
    if (record != nullptr)
        record->is_selected = 1;
    main->UnlockViews();
    ASSERT_NE(record, nullptr);
    CxMessage panel(BrowserPanel::kProperties);
    panel.AddPoint("pos", CxPoint(300, 200));
    browser->PostMessage(&panel, true, 0);
    UIView* button = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!browser->Looper()->IsIdle() || !main->LockViews())
            return false;
        button = main->FindViewInLayers("chordselectorpreview");
        main->UnlockViews();
        return button != nullptr;
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    Screenshot shot;
    shot.pixels = UIDriver::Headless(main)->PresentedImage(&shot.width, &shot.height);
    EXPECT_TRUE(SaveScreenshot("phrase-browser-sample-panel-program", shot));
    ASSERT_TRUE(main->LockViews());
    const CxRect frame = button->Frame();
    main->UnlockViews();
    ASSERT_TRUE(
        UIDriver::Click(main, CxPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2)));
    UIWindow* selector = UIDriver::FindWindow("chordpalette");
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !selector->IsHidden(); }));
    EXPECT_EQ(palette->PreviewKind(), ChordPalette::kPreviewBrowserPhrase);
    EXPECT_TRUE(looperstate::WaitUntil(palette->Window(),
                                       [&] { return palette->Mode() == ChordPalette::kForPreview; }));
    EXPECT_TRUE(program.Quit());
}

// The strip's preview with a phrase kind in the chord buttons' options: the composition's selected phrase
// repeats while the progression lasts; with none selected the user is told, and options that name
// nothing to play are an unexpected error.
TEST(ChordSelectorProgramTest, TheStripPreviewRepeatsTheSelectedPhraseOverTheProgression) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ChordPalette* palette = editor->GetChordSelector();
    ASSERT_NE(palette, nullptr);
    Phrase* phrase = nullptr;
    ASSERT_TRUE(main->LockViews());
    {
        HeldSong held;
        for (int32 t = 0; held.song != nullptr && t < held.song->CountTracks(); ++t)
            for (int32 p = 0; p < held.song->TrackAt(t)->TrackPhraseCount(); ++p)
                held.song->TrackAt(t)->TrackPhraseAt(p)->selected = false;
        Track* track = held.song != nullptr ? held.song->CreateTrack(nullptr, 0) : nullptr;
        if (track != nullptr) {
            phrase = new Phrase(nullptr);
            phrase->definition.length = 1024;
            for (int32 i = 0; i < 3; ++i) {
                PhraseNote note;
                note.startbeat = 256 * i;
                note.notelength = 256;
                note.noteflags = PhraseNote::kChordNote;
                note.noteindex = int8(i);
                phrase->definition.AddNote(note);
            }
            phrase->SetLength(1024);
            if (!track->AddPhrase(phrase, 0)) {
                delete phrase;
                phrase = nullptr;
            }
        }
    }
    main->UnlockViews();
    ASSERT_NE(phrase, nullptr);

    ChordProgression progression;
    for (const char* name : {"C", "F", "G", "Am"})
        progression.AddChord(Chord::ChordFromText(name));
    palette->OpenForProgression(&progression, "Mine", true, CxPoint(400, 100));
    UIWindow* selector = UIDriver::FindWindow("chordpalette");
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(looperstate::WaitUntil(palette->Window(), [&] {
        return !selector->IsHidden() && palette->Mode() == ChordPalette::kForProgression;
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    palette->Settings().SetPreviewFlags(1 | 0x20);
    selector->PostWhat(ChordPalette::kStripPreview);
    // Told in the selector's window, where the strip is.
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return LayerTexts(selector).count("Select one phrase in the composition to use for preview") == 1;
    }));

    ASSERT_TRUE(main->LockViews());
    {
        HeldSong held;
        phrase->selected = true;
    }
    main->UnlockViews();
    RTAudioEngine* engine = RTAudioEngine::Get();
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    selector->PostWhat(ChordPalette::kStripPreview);
    ASSERT_TRUE(looperstate::WaitUntil(
        palette->Window(), [&] { return PlayersUnder(engine, palette->PreviewKey()).playing == 1; }));
    std::string trackName;
    std::vector<int32> starts;
    {
        std::lock_guard guard(engine->EngineLock());
        for (int32 i = 0; i < engine->CountPlayers(); ++i) {
            SongPlayer* player = engine->PlayerAt(i);
            Song* played = player->key == palette->PreviewKey() ? player->GetSong() : nullptr;
            if (played == nullptr || played->CountTracks() == 0)
                continue;
            trackName = played->TrackAt(0)->GetName().Text();
            for (int32 p = 0; p < played->TrackAt(0)->TrackPhraseCount(); ++p)
                starts.push_back(played->TrackAt(0)->TrackPhraseAt(p)->Start());
        }
    }
    EXPECT_EQ(trackName, "PrPreviewTrack2");
    // Each chord as long as the phrase: four copies one after another.
    EXPECT_EQ(starts, (std::vector<int32>{0, 1024, 2048, 3072}));
    selector->PostWhat(ChordPalette::kStripPreview);
    ASSERT_TRUE(looperstate::WaitUntil(
        palette->Window(), [&] { return PlayersUnder(engine, palette->PreviewKey()).playing == 0; }));

    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    palette->Settings().SetPreviewFlags(1);
    selector->PostWhat(ChordPalette::kStripPreview);
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return MessagePanelShows(main, "Unexpected error: preview option=0x1"); }));
    EXPECT_EQ(PlayersUnder(engine, palette->PreviewKey()).playing, 0);
    EXPECT_TRUE(program.Quit());
}

// The song editor's chord handed to its chord selectors reaches the selector: a chord given to it first
// is replaced by the section's, with the selector's own bass kept.
TEST(ChordSelectorProgramTest, TheSongEditorHandsASectionsChordToTheSelector) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ChordPalette* palette = editor->GetChordSelector();
    ASSERT_NE(palette, nullptr);
    UIWindow* selector = palette->Window();
    ASSERT_NE(selector, nullptr);
    const std::string path = SecondSectionPath(editor);
    ASSERT_FALSE(path.empty());
    palette->ShowWindow();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return UIDriver::Headless(selector) != nullptr; }));
    const Chord given = Chord::ChordFromText("F#m");
    palette->GiveChord(given);
    ASSERT_TRUE(
        looperstate::WaitUntil(palette->Window(), [&] { return palette->CurrentChord().base == given.base; }))
        << int32(palette->CurrentChord().base) << " " << int32(given.base);
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    const int16 ownBass = palette->OwnBass();

    Chord expected;
    ASSERT_TRUE(main->LockViews());
    {
        HeldSong held;
        SongFragment* section =
            held.song != nullptr ? held.song->GetRoot()->FindByPath(path.c_str()) : nullptr;
        if (section != nullptr) {
            expected = *section->GetChord();
            editor->SongEditorView()->ApplyChordToSelectors(section);
        }
    }
    main->UnlockViews();
    ASSERT_NE(expected.base, given.base);
    ASSERT_TRUE(looperstate::WaitUntil(palette->Window(),
                                       [&] { return palette->CurrentChord().base == expected.base; }));
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    EXPECT_STREQ(palette->CurrentChord().name, expected.name);
    EXPECT_EQ(palette->CurrentChord().bass, ownBass);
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
    ASSERT_TRUE(looperstate::WaitUntil(
        palette->Window(), [&] { return !selector->IsHidden() && palette->EditedFragment() != nullptr; }));
    CxMessage builder(ChordPalette::kMainTab);
    builder.AddInt32("tab", ChordPalette::kBuilderTab);
    selector->PostMessage(&builder);
    ASSERT_TRUE(looperstate::WaitUntil(palette->Window(),
                                       [&] { return palette->Tab() == ChordPalette::kBuilderTab; }));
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

// With "Enable Chords With Relative Notes" on, the shipped relative chords are in the library and the
// "Relative Chords" tab lists them, simplest first; a click gives the selected section the chord as stored.
TEST(ChordSelectorProgramTest, TheRelativeChordsTabListsTheShippedRelativeChords) {
    ProgramHarness program([](CxSettings& store) {
        store.SetInt32("enable_help", 0);
        store.SetInt32("use_chords_with_relative_notes", 1);
    });
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ChordPalette* palette = editor->GetChordSelector();
    ASSERT_NE(palette, nullptr);
    const std::string path = SecondSectionPath(editor);
    ASSERT_FALSE(path.empty());
    editor->ApplicationContext()->RaiseEvent("FragmentSelectionChanged", nullptr, nullptr, 0, nullptr, false);
    ASSERT_TRUE(UIDriver::Key(main, kKeySymF10));
    UIWindow* selector = UIDriver::FindWindow("chordpalette");
    ASSERT_NE(selector, nullptr);
    ASSERT_TRUE(looperstate::WaitUntil(
        palette->Window(), [&] { return !selector->IsHidden() && palette->EditedFragment() != nullptr; }));
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    ASSERT_TRUE(ClickSelectorTab(selector, ChordPalette::kRelativeTab));
    ASSERT_TRUE(looperstate::WaitUntil(palette->Window(),
                                       [&] { return palette->Tab() == ChordPalette::kRelativeTab; }));
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    const std::vector<UIChordButton*> shown = FindButtons(selector, "tabchord");
    ASSERT_GE(shown.size(), 10u) << "the shipped relative chords";
    ASSERT_TRUE(selector->LockViews());
    std::vector<std::string> names;
    std::string triadLabel;
    for (UIChordButton* button : shown) {
        EXPECT_NE(button->GetChord().relative, 0) << button->GetChord().name;
        names.push_back(button->GetChord().name);
        if (names.back() == "1-3-5")
            triadLabel = button->LabelText();
    }
    EXPECT_LE(shown.front()->GetChord().Complexity(), shown.back()->GetChord().Complexity());
    selector->UnlockViews();
    EXPECT_NE(std::find(names.begin(), names.end(), "1-3-5"), names.end());

    Screenshot shot;
    shot.pixels = UIDriver::Headless(selector)->PresentedImage(&shot.width, &shot.height);
    EXPECT_TRUE(SaveScreenshot("chord-selector-relative-chords", shot));

    const int32 versions = TheHistory().CountVersions();
    ASSERT_TRUE(ClickButton(selector, "tabchord", triadLabel.c_str()));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() == versions + 1; }));
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    Song* song = LockCurrentSong(editor);
    ASSERT_NE(song, nullptr);
    SongFragment* section = song->GetRoot()->FindByPath(path.c_str());
    const std::string name = section != nullptr ? section->chord.name : "";
    const int32 relative = section != nullptr ? section->chord.relative : 0;
    UnlockSong(song);
    EXPECT_EQ(name, "1-3-5");
    EXPECT_NE(relative, 0);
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
    UIWindow* selector = OpenOnSecondSection(main, editor);
    ASSERT_NE(selector, nullptr);
    // The selector's looper may still be opening its window: what it edits is read under its lock.
    SongFragment* edited = nullptr;
    ASSERT_TRUE(looperstate::Under(palette->Window(), [&] {
        edited = palette->EditedFragment();
        return true;
    }));

    editor->SelectMainTab("Phrase Editor");
    ASSERT_TRUE(looperstate::WaitUntil(palette->Window(),
                                       [&] { return palette->Mode() == ChordPalette::kForPreview; }));
    ASSERT_TRUE(UIDriver::WaitIdle(selector));
    EXPECT_EQ(palette->PreviewKind(), ChordPalette::kPreviewPhraseEditor);
    EXPECT_EQ(palette->EditedFragment(), nullptr);
    EXPECT_EQ(palette->LastFragment(), edited);

    editor->SelectMainTab("Composition");
    ASSERT_TRUE(looperstate::WaitUntil(palette->Window(), [&] {
        return palette->Mode() == ChordPalette::kForMasterTrack && palette->EditedFragment() == edited;
    }));
}
