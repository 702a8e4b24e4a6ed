// MIDI import as a musician runs it through the real program: a file of melody, chords and drums opened
// on the "MIDI Import" tab and imported, exported as MIDI and read again; a bad file first.
#include "App/Browsers/RecentFilesPopup.h"
#include "App/MidiImport/MidiImportPanel.h"
#include "App/Shell/Services/RecentFiles.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorRow.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Midi/ImportedMidiFile.h"
#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/PreferenceCollection.h"
#include "CORVEX/ApplicationKit/PreferenceItem.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/Folders.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/ChordSections.h"
#include "support/MidiFixture.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"
#include "support/UIDriver.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// A bar of the fixture is four beats of 96 ticks, 384 in all. The composition counts 1024 ticks to
// the bar, so bar 2 starts at tick 768 in the file and is expected at 2048 after the import.
constexpr int32 kBar = 4 * 96;
// C, G, Am, F: roots and whether minor.
constexpr std::pair<int32, bool> kChords[] = {{0, false}, {7, false}, {9, true}, {5, false}};

// Builds the file the tests import: four bars, with a first chunk that holds tempo and signature
// but no notes, then melody, chords and drums. The importer reports 3 tracks for it, so the
// note-free chunk does not count as one. The expected counts, pitches and chord roots in the tests
// are tied to this data, and a change here has to be carried over to them.
MidiFixture SongFixture() {
    MidiFixture fixture;
    fixture.Chunk().Name("Song").Tempo(0, 500000).Signature(0, 4);
    fixture.Chunk().Name("Melody").Program(0, 0, 73);
    // Each row holds the four beats of one bar and uses notes of that bar's chord, so melody and
    // harmony agree: bar 1 is D, G, B, G over G major. The first row, 72 76 79 76, is also what
    // the track drop test expects to find.
    const int32 melody[4][4] = {{72, 76, 79, 76}, {74, 79, 83, 79}, {76, 72, 81, 72}, {77, 81, 72, 81}};
    // The notes sit on channel 0, one to a beat, and last 88 of the beat's 96 ticks, which leaves
    // a gap of 8 before the next.
    for (int32 bar = 0; bar < 4; ++bar)
        for (int32 beat = 0; beat < 4; ++beat)
            fixture.Note(bar * kBar + beat * 96, 0, melody[bar][beat], 88);
    fixture.Chunk().Name("Chords").Program(0, 1, 0);
    // One held triad per bar on channel 1, built up from note 48. Bar 2 has root 9 and is minor,
    // so its offsets are 0, 3 and 7: notes 57, 60 and 64 from tick 768, held for the 384 ticks of
    // the bar.
    for (int32 bar = 0; bar < 4; ++bar) {
        const auto [root, minor] = kChords[bar];
        for (const int32 offset : {0, minor ? 3 : 4, 7})
            fixture.Note(bar * kBar, 1, 48 + root + offset, kBar);
    }
    fixture.Chunk().Name("Drums");
    // Channel 9 counted from 0 is the General MIDI drum channel, which lets the importer tell this
    // track from the pitched ones. Even beats play note 36 and odd beats 38, sixteen hits over the
    // same four bars.
    for (int32 beat = 0; beat < 16; ++beat)
        fixture.Note(beat * 96, 9, beat % 2 == 0 ? 36 : 38, 24);
    return fixture;
}

// Hands out pointers into the song, not copies. The tests call it with the song locked and read
// the fragments before they unlock it.
std::vector<SongFragment*> Sections(Song* song) {
    return ChordSectionsOf(*song);
}

// The program started as a musician starts it, with the modal boxes scripted.
class MidiImportProgram : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can use window
    // without checking it again. The editor is fetched after WaitStarted, when the program is up.
    void SetUp() override {
        window = program.Start();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(program.WaitStarted());
        editor = VARNEditor::Instance();
    }

    // The "MIDI Import" tab shown, its page and the importer behind it found.
    void ShowImportPage() {
        // The casts are static, so it is the name alone that vouches for the type. A null result
        // stays null through the cast, and the asserts below catch it before the tab is selected.
        importer = static_cast<MidiImporter*>(Context::Find(MidiImporter::kContextName));
        panel = static_cast<MidiImportPanel*>(window->RootView()->FindChild("midiimportpage"));
        ASSERT_NE(importer, nullptr);
        ASSERT_NE(panel, nullptr);
        editor->SelectMainTab("MIDI Import");
        ASSERT_TRUE(UIDriver::WaitIdle(window));
    }
    // Reads the frame under the view lock and gives the lock back before the click goes in. The
    // target is the centre of the frame: left 100 and width 80 give x 140.
    bool ClickMiddle(UIView* view) {
        window->LockViews();
        const CxRect frame = view->Frame();
        window->UnlockViews();
        return UIDriver::Click(window,
                               CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2));
    }

    // The order of these two members matters: members are built top down and destroyed bottom up,
    // so the scripted answers exist before the program and are still there while it is torn down.
    ModalScriptScope modals;
    ProgramHarness program;
    // SetUp fills window and editor, while importer and panel stay null until ShowImportPage runs.
    // Tests that don't call it look the two up themselves and keep them in locals of the same
    // names.
    UIWindow* window = nullptr;
    VARNEditor* editor = nullptr;
    MidiImporter* importer = nullptr;
    MidiImportPanel* panel = nullptr;
};

// Follows one file the whole way. A bad file is refused first, then the good one is opened and
// imported, its song is checked under the lock, the export is compared with the source, and last
// come the recent files and the detection options.
TEST_F(MidiImportProgram, AFileOpenedOnTheTabImportsWithItsChordsAndScaleAndExportsBack) {
    auto* importer = static_cast<MidiImporter*>(Context::Find(MidiImporter::kContextName));
    ASSERT_NE(importer, nullptr);
    auto* panel = static_cast<MidiImportPanel*>(window->RootView()->FindChild("midiimportpage"));
    ASSERT_NE(panel, nullptr);
    editor->SelectMainTab("MIDI Import");
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const auto click = [&](UIView* view) { return ClickMiddle(view); };
    UIView* open = nullptr;
    // The button is found by its label among the children of the row. The dynamic cast passes over
    // children that are not controls, the loop stops at the first match, and the views stay locked
    // for the walk.
    window->LockViews();
    if (UIView* row = panel->FindChild("midifilerow"))
        for (int32 i = 0; i < row->CountChildren() && open == nullptr; ++i)
            if (auto* button = dynamic_cast<UIControl*>(row->ChildAt(i));
                button != nullptr && std::string(button->Label()) == "Open...")
                open = button;
    window->UnlockViews();
    ASSERT_NE(open, nullptr);

    // A first start's file panel opens in the data folder.
    EXPECT_EQ(importer->midiFolder, Folders::DataFolder());

    // A bad file: the box, and nothing changes.
    Song* before = editor->GetSong();
    // Creating the stream and closing it at once leaves a file of zero bytes: the path exists, but
    // there is no MIDI header to read.
    const std::string empty = program.Documents() + "/empty.mid";
    std::ofstream(empty).close();
    // Two boxes are answered in the order they appear: the file panel gets the path, then the
    // warning gets button 0. That is why the warning is record 1 below and the wait is for two
    // records. The answers have to be queued before the click that raises the boxes.
    modals.Path(empty).Button(0);
    ASSERT_TRUE(click(open));
    ASSERT_TRUE(WaitFor([&] { return ModalScriptScope::Records().size() >= 2; }));
    panel->WaitIdle();
    const ModalRecord warning = ModalScriptScope::Records()[1];
    EXPECT_EQ(warning.title, "MIDI Import Warnings And Errors");
    ASSERT_FALSE(warning.texts.empty());
    EXPECT_EQ(warning.texts[0], "empty.mid:\nThe requested MIDI file could not be opened.");
    // A failed open leaves the page with nothing to import and the editor with the very same song
    // object. The disabled button also gives the next wait its meaning, as it has to change to
    // enabled.
    EXPECT_FALSE(panel->ImportButton()->IsEnabled());
    EXPECT_EQ(editor->GetSong(), before);

    // The file, through the file panel, then "Import!"; its tracks get the new-track settings.
    ScopedModelSetting transpose(ModelSetting::kAddTransposeToNewTracks, 1);
    // The three settings use different values so that their effects can be told apart in the
    // imported tracks: volume at 2 gives a controller 7 lane that is shown, expression at 0 leaves
    // its variation in place with the lane hidden, and transpose at 1 adds a variation to the
    // pitched tracks.
    ScopedModelSetting volume(ModelSetting::kAddMidiVolumeToNewTracks, 2);
    ScopedModelSetting expression(ModelSetting::kAddExpressionSliderToNewTracks, 0);
    const std::string path = program.Documents() + "/Song.mid";
    SongFixture().Save(path);
    modals.Path(path);
    ASSERT_TRUE(click(open));
    // Both halves are needed. Just after the click the worker may not have begun, so an idle panel
    // alone proves nothing, but the button was disabled a moment ago and is enabled once there is
    // something to import.
    ASSERT_TRUE(WaitFor([&] { return !panel->Busy() && panel->ImportButton()->IsEnabled(); }, 30));
    panel->WaitIdle();
    ASSERT_EQ(importer->file.CountTracks(), 3);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(click(panel->ImportButton()));
    // The import is seen by a new song object in the editor that carries the file's name,
    // extension included. The old pointer is only compared here, not followed.
    ASSERT_TRUE(WaitFor(
        [&] {
            return editor->GetSong() != before && std::string(editor->GetSong()->GetName()) == "Song.mid";
        },
        30));
    panel->WaitIdle();

    // The song stays locked from here until the export has been written, because the checks follow
    // raw pointers to its tracks, phrases and fragments.
    Song* song = editor->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    const std::vector<SongFragment*> sections = Sections(song);
    ASSERT_EQ(sections.size(), 4u);
    // One section per bar: for i = 2 the position is 2048, the length 1024 and the chord root 9.
    // Only the root is compared, while the minor flag in the table serves to build the fixture.
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sections[i]->position, int32(i) * 1024);
        EXPECT_EQ(sections[i]->length, 1024);
        EXPECT_EQ(sections[i]->chord.base, kChords[i].first);
    }
    // Melody and chords together use the seven notes C D E F G A B and no others, which is the
    // evidence for a major scale on base 0. The test asks only that the name contains the word,
    // not for its full wording.
    const Scale& scale = song->GetRoot()->scale;
    EXPECT_EQ(scale.base, 0);
    EXPECT_NE(std::string(scale.name).find("Major"), std::string::npos) << scale.name;
    // The tracks keep the order of the file, so the melody is track 0. The exact count is asserted
    // before the track is fetched by index.
    ASSERT_EQ(song->CountTracks(), 3);
    Track* melody = song->TrackAt(0);
    EXPECT_STREQ(melody->GetName().Text(), "Melody");
    ASSERT_NE(gArticulationDB, nullptr);
    for (int32 i = 0; i < song->CountTracks(); ++i) {
        const Track* track = song->TrackAt(i);
        SCOPED_TRACE(track->GetName().Text());
        const bool drums = track->GetKind() == Track::kDrumTrack;
        // The General MIDI controller set is expected on the drum track as well as on the pitched
        // ones.
        EXPECT_EQ(uint32(track->GetControllerSet()), gArticulationDB->FindGeneralMidiSet());
        std::vector<std::string> variations;
        for (int32 v = 0; v < track->VariationCount(); ++v)
            variations.emplace_back(track->VariationAt(v)->name.Text());
        // The comparison covers order as well as content: Expression comes first, and Transpose
        // follows on pitched tracks only, since the drum track gets none.
        const std::vector<std::string> expected = drums ? std::vector<std::string>{"Expression"}
                                                        : std::vector<std::string>{"Expression", "Transpose"};
        EXPECT_EQ(variations, expected);
        // With its setting at 0 the Expression variation still exists, and only the flag that
        // shows its lane is clear. The volume lane below has the same flag set.
        EXPECT_EQ(track->VariationAt(0)->definitions[0].flags & ParameterDefinition::kLaneShown, 0u);
        ASSERT_GE(track->ControllerLaneCount(), 1);
        EXPECT_EQ(track->ControllerLaneAt(0)->GetControllerNumber(), 7);
        EXPECT_NE(track->ControllerLaneAt(0)->definition.flags & ParameterDefinition::kLaneShown, 0u);
    }
    // One melody note stored as a chord note is enough to show that the import tied notes to the
    // chords it found. The flag is kept once it is true, whatever the later notes hold.
    bool relative = false;
    for (int32 p = 0; p < melody->TrackPhraseCount(); ++p)
        for (int32 n = 0; n < melody->TrackPhraseAt(p)->Definition()->CountNotes(); ++n)
            relative = relative || (melody->TrackPhraseAt(p)->Definition()->NoteAt(n).noteflags &
                                    PhraseNote::kChordNote) != 0;
    EXPECT_TRUE(relative);

    // Exported and read again: the same notes on the same ticks, and the same chords.
    const std::string exported = program.Documents() + "/Exported.mid";
    ASSERT_EQ(song->ExportMidiFile(exported.c_str(), 0, 0), 0);
    VARNEditor::UnlockSong(song);
    // Both files go through the same reader, so the comparison is between the notes of the source
    // and those of the export, not between bytes that may differ in layout.
    ImportedMidiFile original;
    ASSERT_TRUE(original.ReadFile(path.c_str()));
    ImportedMidiFile again;
    ASSERT_TRUE(again.ReadFile(exported.c_str()));
    // Brings ticks to 96 per beat so that files with different divisions can be compared: tick
    // 1920 at division 480 becomes 384. Sorting by tick and then pitch removes the influence of
    // track and event order. A note written twice would still show, as the list keeps duplicates.
    // Lengths and velocities are not part of the comparison.
    auto notesOf = [](const ImportedMidiFile& file, int32 channel) {
        std::vector<std::pair<int64, int32>> out;
        for (const auto& track : file.tracks)
            if (track->channel == channel)
                for (const ImportedMidiEvent& note : track->notes)
                    out.emplace_back(note.tick * 96 / file.division, note.data1);
        std::sort(out.begin(), out.end());
        return out;
    };
    for (const int32 channel : {0, 1, 9}) {
        SCOPED_TRACE(channel);
        EXPECT_EQ(notesOf(again, channel), notesOf(original, channel));
    }
    // A separate importer analyses the export, so the page's own importer keeps the file it has
    // open. Finding the same four roots shows that the chords can still be read from the exported
    // notes.
    MidiImporter reread("midiimporter-test", nullptr, false);
    std::string message;
    ASSERT_TRUE(reread.Open(exported.c_str(), message));
    const MidiImporter::Snapshot chords = reread.Results();
    ASSERT_EQ(chords.chords.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(chords.chords[i].base, kChords[i].first);

    // The front entry has to be the imported file, even though the bad file was tried before it
    // and the export was read after it by the other importer.
    const std::vector<RecentEntry> recents = RecentEntries(importer, 8);
    ASSERT_FALSE(recents.empty());
    EXPECT_EQ(recents.front().path, path);

    // The phrase detection's options are the global items under "MIDI Import"; a change reaches the
    // detection's values and the importer's stored ones.
    PreferenceCollection* global = PreferenceCollection::Global();
    ASSERT_NE(global, nullptr);
    std::vector<std::string> labels;
    // The index counts within the group, and the first null ends the loop. The list is compared in
    // order because the items are fetched by position below: 0 for the phrase size and 4 for the
    // ghost phrases.
    for (int32 i = 0; PreferenceItem* item = global->FindInGroup(i, "MIDI Import"); ++i)
        labels.push_back(item->label.Text());
    EXPECT_EQ(labels, (std::vector<std::string>{"Preferred Phrase Size", "Minimum Note Count In A Phrase",
                                                "Minimum Phrase Length (Beats)",
                                                "Maximum Phrase Length (Beats)", "Use Ghost Phrases"}));
    PreferenceItem* size = global->FindInGroup(0, "MIDI Import");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->choices.CountItems(), 3);
    EXPECT_EQ(std::string(size->help.Text()).substr(0, 24), "Preferred phrase length ");
    PreferenceItem* ghosts = global->FindInGroup(4, "MIDI Import");
    ASSERT_NE(ghosts, nullptr);
    *ghosts->intValue = 1;
    // The value is stored first and the callback is then called with the same number, after which
    // the detection's own flag has to match. The second round sets both back to 0, so the flag,
    // which is shared by the whole process, is not left switched on.
    ghosts->changeCallback(1);
    EXPECT_EQ(MidiImportOptions::useGhostPhrases.load(), 1);
    *ghosts->intValue = 0;
    ghosts->changeCallback(0);
    EXPECT_EQ(MidiImportOptions::useGhostPhrases.load(), 0);
    EXPECT_TRUE(program.Quit());
}

// "Import!" over a changed composition asks as Open and New do: Cancel keeps the composition and its
// change, No lets it go for the imported one. An unchanged composition is replaced unasked.
TEST_F(MidiImportProgram, ImportingOverAChangedCompositionAsksFirst) {
    auto* panel = static_cast<MidiImportPanel*>(window->RootView()->FindChild("midiimportpage"));
    ASSERT_NE(panel, nullptr);
    editor->SelectMainTab("MIDI Import");
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const auto click = [&](UIView* view) {
        window->LockViews();
        const CxRect frame = view->Frame();
        window->UnlockViews();
        return UIDriver::Click(window,
                               CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2));
    };
    const std::string path = program.Documents() + "/Song.mid";
    SongFixture().Save(path);
    // The file is opened by a message to the importer instead of the file panel, so no modal box
    // is recorded for it. The question about the changed composition is therefore record 0.
    CxMessage open(FourCC("Open"));
    open.AddString("file", path.c_str());
    Context::Find(MidiImporter::kContextName)->PostMessage(&open, true, 0);
    ASSERT_TRUE(WaitFor([&] { return !panel->Busy() && panel->ImportButton()->IsEnabled(); }, 30));
    panel->WaitIdle();
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    if (Song* song = editor->LockCurrentSong()) {
        song->SetName("Mine");
        VARNEditor::UnlockSong(song);
    }
    // The new name is set on the song directly, and it is recorded as an edit here. The assert
    // makes sure the editor counts the composition as changed before the import is tried, or there
    // would be no question to test.
    editor->AddHistoryStep("Composition renamed");
    ASSERT_TRUE(editor->CompositionChanged());
    Song* mine = editor->GetSong();
    // Waits for at least one box and for the panel to finish. The count is then checked for
    // exactly 1, so a second box would fail the test and not pass unnoticed.
    const auto imported = [&] {
        return WaitFor([&] { return ModalScriptScope::Records().size() >= 1 && !panel->Busy(); }, 30) &&
               UIDriver::WaitIdle(window);
    };
    // Button 2 is Cancel, and it has to be queued before the click. The same song object, its name
    // and its changed state must all survive the answer.
    modals.Button(2);
    ASSERT_TRUE(click(panel->ImportButton()));
    ASSERT_TRUE(imported());
    ASSERT_EQ(ModalScriptScope::Records().size(), 1u);
    EXPECT_EQ(ModalScriptScope::Records()[0].title, "Composition Changed");
    ASSERT_FALSE(ModalScriptScope::Records()[0].texts.empty());
    EXPECT_EQ(ModalScriptScope::Records()[0].texts[0],
              "The composition has not been saved.\nWould you like to save it?");
    EXPECT_EQ(editor->GetSong(), mine);
    EXPECT_STREQ(editor->GetSong()->GetName(), "Mine");
    EXPECT_TRUE(editor->CompositionChanged());

    // Button 1 is No: the composition is let go without saving. Because Cancel left the opened
    // file on the page, Import can be pressed again without opening it anew.
    modals.Button(1);
    ASSERT_TRUE(click(panel->ImportButton()));
    ASSERT_TRUE(WaitFor(
        [&] { return editor->GetSong() != mine && std::string(editor->GetSong()->GetName()) == "Song.mid"; },
        30));
    panel->WaitIdle();
    // Two records over the whole test means that the second import asked once and raised no
    // further box.
    EXPECT_EQ(ModalScriptScope::Records().size(), 2u);
    EXPECT_TRUE(program.Quit());
}

// A file opened on the tab joins its recent files; after "X" empties the page, the file picked from
// "Recents" opens there again with its tracks.
TEST_F(MidiImportProgram, AFilePickedFromRecentsOpensOnThePageAgainAfterAReset) {
    ShowImportPage();
    const auto click = [&](UIView* view) { return ClickMiddle(view); };
    // Finds a control of the file row by its exact label, with the views locked for the walk. The
    // result is null if no label matches, which the asserts below check before a click is aimed at
    // it.
    auto button = [&](const char* label) {
        UIControl* found = nullptr;
        window->LockViews();
        if (UIView* row = panel->FindChild("midifilerow"))
            for (int32 i = 0; i < row->CountChildren() && found == nullptr; ++i)
                if (auto* control = dynamic_cast<UIControl*>(row->ChildAt(i));
                    control != nullptr && std::string(control->Label()) == label)
                    found = control;
        window->UnlockViews();
        return found;
    };
    UIControl* open = button("Open...");
    UIControl* reset = button("X");
    UIControl* recents = button("Recents");
    ASSERT_NE(open, nullptr);
    ASSERT_NE(reset, nullptr);
    ASSERT_NE(recents, nullptr);

    const std::string path = program.Documents() + "/Again.mid";
    SongFixture().Save(path);
    modals.Path(path);
    ASSERT_TRUE(click(open));
    ASSERT_TRUE(WaitFor([&] { return !panel->Busy() && panel->ImportButton()->IsEnabled(); }, 30));
    panel->WaitIdle();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    // The reset has to be complete before the recent file is picked. With the track count at 0 and
    // the Import button disabled, the later wait can be met only by the file being opened again.
    ASSERT_TRUE(click(reset));
    ASSERT_TRUE(WaitFor([&] { return importer->file.CountTracks() == 0; }, 30));
    panel->WaitIdle();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_FALSE(panel->ImportButton()->IsEnabled());

    ASSERT_TRUE(click(recents));
    UIView* link = nullptr;
    ASSERT_TRUE(WaitFor(
        [&] {
            // The views can't be locked at every moment, so a failed attempt returns false and is
            // tried again at the next poll.
            if (!window->LockViews())
                return false;
            // The popup is a layer of the window, and layers that have no file rows are passed
            // over. Row 0 is taken, which has to be the file opened last: the path check at the
            // end of the test would fail on another one.
            for (int32 i = 0; i < window->CountLayers() && link == nullptr; ++i)
                if (UILayer* layer = window->LayerAt(i); layer != nullptr && layer->view != nullptr)
                    if (UIView* rows = FilesPopup::RowsOf(layer);
                        rows != nullptr && rows->CountChildren() > 0)
                        link = rows->ChildAt(0)->FindChild("link");
            window->UnlockViews();
            return link != nullptr;
        },
        30));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(click(link));
    // The file is the worker's until it has ended: its tracks are counted after that.
    ASSERT_TRUE(WaitFor([&] { return !panel->Busy() && panel->ImportButton()->IsEnabled(); }, 30));
    // The panel is left to settle before the importer's file is read directly from the test.
    panel->WaitIdle();
    EXPECT_EQ(importer->file.CountTracks(), 3);
    EXPECT_EQ(importer->path, path);
    EXPECT_TRUE(panel->ImportButton()->IsEnabled());
    EXPECT_TRUE(program.Quit());
}

// A path typed into the page's file-name field opens with Enter, as "Open..." opens a chosen one.
TEST_F(MidiImportProgram, EnterInTheFileNameFieldOpensTheTypedFile) {
    ShowImportPage();
    const std::string path = program.Documents() + "/Typed.mid";
    SongFixture().Save(path);
    window->LockViews();
    UIView* field = panel->FindChild("MIDIname");
    window->UnlockViews();
    ASSERT_NE(field, nullptr);
    // The text is typed to the window and not to the field, so the field is clicked first to
    // receive it. The path is compared exactly at the end, so text left over in the field would
    // show up there.
    ASSERT_TRUE(ClickMiddle(field));
    ASSERT_TRUE(UIDriver::TypeText(window, path));
    ASSERT_TRUE(UIDriver::Key(window, 0xFF0D));
    ASSERT_TRUE(WaitFor([&] { return !panel->Busy() && panel->ImportButton()->IsEnabled(); }, 30));
    panel->WaitIdle();
    EXPECT_EQ(importer->file.CountTracks(), 3);
    EXPECT_EQ(importer->path, path);
    EXPECT_TRUE(program.Quit());
}

// A file dragged from the desktop onto a track of the Composition tab: the file's first track lands in
// that track's lane where it was let go, as one undo step, and the tab stays as it was.
TEST_F(MidiImportProgram, AFileDroppedOnATrackImportsThere) {
    editor->SelectMainTab("Composition");
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    SongEditor* view = editor->SongEditorView();
    ASSERT_NE(view, nullptr);
    const std::string path = program.Documents() + "/Song.mid";
    SongFixture().Save(path);

    Track* target = nullptr;
    int32 phrasesBefore = 0;
    CxPoint at;
    int32 tick = 0;
    ASSERT_TRUE(window->LockViews());
    // Takes the first row that is a track row and has a track. The drop point lies 40 units to the
    // right of the header, halfway down the row: a left edge of 0 with a header of 200 gives x
    // 240. The tick is worked out from that same x while the views are locked, so it is the place
    // where the phrase must start.
    for (int32 i = 0; i < view->CountRows() && target == nullptr; ++i) {
        const SongEditorRow& row = view->RowAt(i);
        if (row.kind != kTrackRow || row.track == nullptr)
            continue;
        target = row.track;
        const CxRect rect = view->RowWindowRect(row);
        at = CxPoint(rect.left + view->HeaderWidth() + 40, (rect.top + rect.bottom) / 2);
        tick = view->TickAtX(row, at.x, true);
    }
    window->UnlockViews();
    ASSERT_NE(target, nullptr);
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        // Room where it lands.
        target->RemovePhrasesInRange(0, 0x7FFFFF);
        // Counted after the range is cleared, so the drop has to add exactly one phrase to
        // whatever is left on the track.
        phrasesBefore = target->TrackPhraseCount();
        VARNEditor::UnlockSong(song);
    }
    // Read after the clearing and just before the drop, so that the one extra version found later
    // belongs to the drop alone.
    const int32 versions = TheHistory().CountVersions();
    // The drop enters through the headless native window, as one from the desktop would. On
    // another kind of window the cast gives null and the assert ends the test.
    auto* native = dynamic_cast<NativeWindowHeadless*>(window->Native());
    ASSERT_NE(native, nullptr);
    native->InjectDrop(int32(at.x), int32(at.y), {path});
    // The song is locked anew for each poll and released between polls, which lets the import take
    // it. Without a song the count is -1, which can't equal phrasesBefore + 1, as that is at least
    // 1.
    ASSERT_TRUE(WaitFor(
        [&] {
            Song* song = editor->LockCurrentSong();
            const int32 count = song != nullptr ? target->TrackPhraseCount() : -1;
            VARNEditor::UnlockSong(song);
            return count == phrasesBefore + 1;
        },
        30));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    Song* song = editor->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    const Phrase* dropped = target->PhraseAtTick(tick);
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->start, tick);
    // Reads no more than four notes and expects the first bar of the melody. That shows the file's
    // first track with notes was taken, not the chords or the drums. A phrase with fewer notes
    // gives a shorter list and fails the comparison.
    std::vector<int32> pitches;
    for (int32 n = 0; n < dropped->definition.CountNotes() && n < 4; ++n)
        pitches.push_back(dropped->definition.NoteAt(n).noteindex);
    EXPECT_EQ(pitches, (std::vector<int32>{72, 76, 79, 76}));
    VARNEditor::UnlockSong(song);
    EXPECT_EQ(editor->SelectedMainTab(), "Composition");
    ASSERT_EQ(TheHistory().CountVersions(), versions + 1);
    std::string description;
    // Rows count from 0, so the old number of versions is the index of the new row: with 3
    // versions before the drop, rows 0 to 2 were there and the drop is row 3. The null arguments
    // are details this test doesn't ask for.
    TheHistory().GetVersionInfo(versions, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &description,
                                nullptr, nullptr);
    EXPECT_EQ(description, "MIDI file dropped");
    EXPECT_TRUE(program.Quit());
}

// A file dragged from the desktop onto the master track's timeline: the chords its analysis finds go into
// the master track from where it was let go, each as long as in the file, as one undo step.
TEST_F(MidiImportProgram, AFileDroppedOnTheMasterTrackLaysItsChordsThere) {
    editor->SelectMainTab("Composition");
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    SongEditor* view = editor->SongEditorView();
    ASSERT_NE(view, nullptr);
    const std::string path = program.Documents() + "/Chords.mid";
    SongFixture().Save(path);
    CxPoint at;
    // Stays at -1 if the view has no master row, which the check for 0 or more turns into a
    // failure before a drop is made at an unset point.
    int32 tick = -1;
    ASSERT_TRUE(window->LockViews());
    if (const SongEditorRow* master = view->FindRow(kMasterTrackRow)) {
        const CxRect rect = view->RowWindowRect(*master);
        at = CxPoint(rect.left + view->HeaderWidth() + 40, (rect.top + rect.bottom) / 2);
        tick = view->TickAtX(*master, at.x, true);
    }
    window->UnlockViews();
    ASSERT_GE(tick, 0);
    const int32 versions = TheHistory().CountVersions();
    auto* native = dynamic_cast<NativeWindowHeadless*>(window->Native());
    ASSERT_NE(native, nullptr);
    native->InjectDrop(int32(at.x), int32(at.y), {path});
    // The history step is what is waited for here, as the drop adds chords to the master track and
    // no phrase to count.
    ASSERT_TRUE(WaitFor([&] { return TheHistory().CountVersions() == versions + 1; }, 30));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    std::string description;
    TheHistory().GetVersionInfo(versions, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &description,
                                nullptr, nullptr);
    EXPECT_EQ(description, "Chords were dropped on the master track");
    Song* song = editor->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    int32 checked = 0;
    // Sections before the drop point belong to the composition as it was and are skipped. From
    // there the file's bars must follow without gaps: with a drop at tick 2048 they start at 2048,
    // 3072, 4096 and 5120. At most four are checked, one for each chord of the fixture.
    for (SongFragment* section : Sections(song)) {
        if (section->position < tick || checked == 4)
            continue;
        SCOPED_TRACE(checked);
        EXPECT_EQ(section->position, tick + checked * 1024);
        EXPECT_EQ(section->chord.base, kChords[checked].first);
        // A section that reaches the end of the composition may be shorter than a bar, so the
        // length is checked only for those that end before it.
        if (section->position + section->length < song->GetRoot()->length) {
            EXPECT_EQ(section->length, 1024);
        }
        ++checked;
    }
    // As many as the composition holds from there.
    EXPECT_GE(checked, 3);
    VARNEditor::UnlockSong(song);
    EXPECT_EQ(editor->SelectedMainTab(), "Composition");
    EXPECT_TRUE(program.Quit());
}

// "Convert MIDI Files To Phrases" on the Locations page: the custom phrases folder's file becomes a record
// per track in "Converted", the panel reports the count and closes, and a second press adds nothing.
TEST_F(MidiImportProgram, TheLocationsPageConvertsTheCustomPhrasesFolder) {
    const std::string folder = editor->prefs.custphr.Text();
    ASSERT_FALSE(folder.empty());
    // Makes the folder along with any missing parents, and does nothing if it is already there.
    std::filesystem::create_directories(folder);
    SongFixture().Save(folder + "/Tune.mid");

    editor->SelectMainTab("Settings");
    UIView* button = nullptr;
    ASSERT_TRUE(window->LockViews());
    // The Locations page sits in a tab view inside the Settings tab, so both have to be selected
    // before the button can be clicked.
    if (auto* tabs = dynamic_cast<UITabView*>(window->FindView("stabgroup")))
        tabs->Select(tabs->IndexOf("Locations"), true);
    button = window->FindView("midiconv");
    window->UnlockViews();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    auto press = [&] {
        window->LockViews();
        const CxRect frame = button->Frame();
        window->UnlockViews();
        return UIDriver::Click(window,
                               CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2));
    };
    // Gives an empty string when the views can't be locked or the panel has no detail line, which
    // simply keeps the waits below polling. It is also printed when a wait fails, to show what the
    // panel said last.
    auto detail = [&] {
        std::string text;
        if (window->LockViews()) {
            if (UITextView* line = editor->MessagePanelDetail())
                text = line->Text();
            window->UnlockViews();
        }
        return text;
    };
    ASSERT_TRUE(press());
    ASSERT_TRUE(WaitFor([&] { return detail() == "Conversion finished, 3 phrases added"; }, 30)) << detail();
    // The count stays up a moment, then the panel goes.
    ASSERT_TRUE(WaitFor([&] { return editor->MessagePanelLayer() == nullptr; }, 30));
    ASSERT_NE(gPhraseDB, nullptr);
    // The three tracks with notes give three records named after the file: the first takes the
    // plain name, and the others add _2 and _3.
    for (const char* name : {"Tune", "Tune_2", "Tune_3"})
        EXPECT_NE(gPhraseDB->FindByName(name, "Converted"), nullptr) << name;

    // Pressed only after the first panel has gone, so the text read now comes from the second run.
    // The file is unchanged and its records exist, so the count has to be 0.
    ASSERT_TRUE(press());
    ASSERT_TRUE(WaitFor([&] { return detail() == "Conversion finished, 0 phrases added"; }, 30)) << detail();
    ASSERT_TRUE(WaitFor([&] { return editor->MessagePanelLayer() == nullptr; }, 30));
    EXPECT_TRUE(program.Quit());
}

// The import page's choices are the importer's stored members: chosen in one run, they are there in the
// next, while a drop keeps building with the defaults.
TEST_F(MidiImportProgram, TheImportChoicesAreKeptBetweenRuns) {
    auto* importer = static_cast<MidiImporter*>(Context::Find(MidiImporter::kContextName));
    ASSERT_NE(importer, nullptr);
    // The default is checked first, which proves that the piano found after the restart was stored
    // and was not there from the beginning.
    EXPECT_EQ(importer->useInstrument, MidiImporter::kInstrumentSoundFont);
    importer->useInstrument = MidiImporter::kInstrumentPiano;
    importer->channel10Option = MidiImporter::kDrumsJoined;
    importer->barsPerLine = 2;
    // Quitting is the step that has to store the choices, as nothing else is called between
    // setting them and the next start.
    ASSERT_TRUE(program.Quit());

    ASSERT_NE(program.Start(), nullptr);
    ASSERT_TRUE(program.WaitStarted());
    // Looked up again because the pointer from before belongs to the run that has ended.
    importer = static_cast<MidiImporter*>(Context::Find(MidiImporter::kContextName));
    ASSERT_NE(importer, nullptr);
    EXPECT_EQ(importer->useInstrument, MidiImporter::kInstrumentPiano);
    EXPECT_EQ(importer->channel10Option, MidiImporter::kDrumsJoined);
    EXPECT_EQ(importer->barsPerLine, 2);
    // A drop splits nothing: the file's drum record stays one track.
    const std::string path = program.Documents() + "/Song.mid";
    SongFixture().Save(path);
    MidiImporter::FreeDropContext();
    std::string alert;
    // The checks run inside the callback, on the song built for the drop. With one drum track and
    // three tracks in all, each note track of the file has become one track. If the call fails,
    // the alert text is printed with the failure.
    ASSERT_TRUE(MidiImporter::UseImportedFile(path.c_str(), false, &alert, [](Song& song) {
        int32 drums = 0;
        for (int32 i = 0; i < song.CountTracks(); ++i)
            drums += song.TrackAt(i)->GetKind() == Track::kDrumTrack ? 1 : 0;
        EXPECT_EQ(drums, 1);
        EXPECT_EQ(song.CountTracks(), 3);
    })) << alert;
    MidiImporter::FreeDropContext();
    EXPECT_TRUE(program.Quit());
}

// "Use GM SoundFont:" lists the library's SoundFont groups as the instrument menus do, each item a
// 'TRIn' with its group and the importer as its context; the group chosen there is the importer's.
TEST_F(MidiImportProgram, TheSoundFontPopupListsTheLibrarysGroupsAsTheInstrumentMenusDo) {
    ShowImportPage();
    std::vector<std::string> expected;
    // Builds the expected list from the library itself, judging a group by its first instrument.
    // Without a database the loop doesn't run, and the empty list fails the assert that follows.
    for (int32 g = 0; gInstrumentDB != nullptr && g < gInstrumentDB->CountGroups(); ++g) {
        const char* group = gInstrumentDB->GroupName(g);
        const Instrument* first = gInstrumentDB->InstrumentInGroup(group, 0);
        if (first != nullptr && first->kind == Instrument::kSoundFont)
            expected.push_back(group);
    }
    ASSERT_FALSE(expected.empty()) << "the first start imports a General MIDI SoundFont";

    UIPopupField* field = panel->SoundFontPopup();
    std::vector<std::string> labels;
    window->LockViews();
    UIMenu* menu = field->Menu();
    ASSERT_NE(menu, nullptr);
    for (int32 i = 0; i < menu->CountItems(); ++i) {
        const UIMenuItem* item = menu->ItemAt(i);
        labels.push_back(item->Label());
        const CxMessage* message = item->Message();
        // The message is checked for null before it is read. Each item has to carry its own group
        // and a pointer to this importer, which is how a menu choice finds its target.
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->what, FourCC("TRIn")) << item->Label();
        const char* group = nullptr;
        EXPECT_EQ(message->FindString("group", &group, 0), kCxOk);
        void* context = nullptr;
        EXPECT_EQ(message->FindPointer("context", &context, 0), kCxOk) << item->Label();
        EXPECT_EQ(context, importer);
    }
    window->UnlockViews();
    // The popup shows the group names behind a prefix, in the library's order: a group named
    // Strings would read "SF2: Strings".
    std::vector<std::string> shown;
    for (const std::string& group : expected)
        shown.push_back("SF2: " + group);
    EXPECT_EQ(labels, shown);

    // Chosen through the popup as a musician chooses.
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    window->LockViews();
    // A first start imports with the SoundFont, so its popup is enabled.
    EXPECT_TRUE(field->IsEnabled());
    const CxRect frame = field->Frame();
    window->UnlockViews();
    // Emptied first, so that the group found at the end can only have come from this choice and
    // not from the value stored before.
    importer->soundFontGroup.clear();
    const int32 x = int32(frame.right) - 10, y = int32(frame.top + frame.Height() / 2);
    // The button is pressed near the right edge of the field and held while the menu item is
    // chosen, then released. The result is asserted after the release, so a failed choice doesn't
    // leave the button down.
    UIDriver::Headless(window)->InjectButton(x, y, UIDriver::kPrimary, true, 0);
    const bool chosen = UIDriver::ChooseMenuItem(shown.back());
    UIDriver::Headless(window)->InjectButton(x, y, UIDriver::kPrimary, false, 0);
    ASSERT_TRUE(chosen);
    // Waits for the mouse worker to finish as well as for the value, so the program isn't asked to
    // quit while the click is still being handled.
    EXPECT_TRUE(UIDriver::WaitUntil(
        [&] { return window->MouseWorkerIdle() && importer->soundFontGroup == expected.back(); }));
    EXPECT_TRUE(program.Quit());
}

// Locks the song only for the count, so it can be polled while an import is running. The result is
// -1 without a song, which keeps that case apart from a composition with no tracks.
int32 TrackCount(VARNEditor* editor) {
    Song* song = editor->LockCurrentSong();
    const int32 count = song != nullptr ? song->CountTracks() : -1;
    if (song != nullptr)
        VARNEditor::UnlockSong(song);
    return count;
}

std::string LastDescription() {
    History& history = TheHistory();
    std::string text;
    // The list's positions count from 1, the rows from 0.
    const int32 index = history.IndexOfVersion(history.CurrentVersionId()) - 1;
    // A current version at position 3 of the list is row 2. A position of 0 gives -1, and the text
    // is then left empty.
    if (index >= 0)
        history.GetVersionInfo(index, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &text, nullptr,
                               nullptr);
    return text;
}

// An import is an edit like any other: refused while the composition plays before any track joins it,
// then recorded as "MIDI file imported", so undo takes it back and leaving the program keeps it: the
// tracks added to a composition with a file reach that file, and a new composition made from the file
// counts as changed and is kept for the next start.
TEST(MidiImportHistory, AnImportIsAnEditThatUndoTakesBackAndLeavingKeeps) {
    ModalScriptScope modals;
    ProgramHarness program;
    // The composition is written before the program starts and handed to it as the file to open,
    // so that it has a path to be saved to on leaving. The song that writes it lives in its own
    // block and is gone by then.
    const std::string composition = program.Data() + "/Song.qvCOMP";
    {
        Song song;
        ASSERT_EQ(song.Save(composition.c_str()), 0);
    }
    UIWindow* window = program.Start({composition});
    ASSERT_NE(window, nullptr);
    VARNEditor* editor = nullptr;
    // Being started is not enough here: the wait goes on until the current song has a file path,
    // which shows that the given composition has been loaded and not a blank one.
    ASSERT_TRUE(program.WaitStarted([&] {
        editor = VARNEditor::Instance();
        Song* song = editor != nullptr ? editor->LockCurrentSong() : nullptr;
        const bool opened = song != nullptr && song->GetFilePath() != nullptr;
        if (song != nullptr)
            VARNEditor::UnlockSong(song);
        return opened;
    }));
    auto* panel = static_cast<MidiImportPanel*>(window->RootView()->FindChild("midiimportpage"));
    ASSERT_NE(panel, nullptr);
    const std::string midi = program.Documents() + "/Song.mid";
    SongFixture().Save(midi);
    editor->SelectMainTab("MIDI Import");
    CxMessage open(FourCC("Open"));
    open.AddString("file", midi.c_str());
    Context::Find(MidiImporter::kContextName)->PostMessage(&open, true, 0);
    ASSERT_TRUE(WaitFor([&] { return !panel->Busy() && panel->AddButton()->IsEnabled(); }, 30));
    panel->WaitIdle();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const auto click = [&](UIView* view) {
        window->LockViews();
        const CxRect frame = view->Frame();
        window->UnlockViews();
        return UIDriver::Click(window,
                               CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2));
    };
    // The track count and the version before any import. The refused attempt must leave both
    // alone, and undo must lead back to this count.
    const int32 before = TrackCount(editor);
    const int32 opened = TheHistory().CurrentVersionId();

    // While playing: the alert, and no track ever joins.
    SongPlayer* player = RTAudioEngine::Get() != nullptr ? RTAudioEngine::Get()->PlayerAt(0) : nullptr;
    ASSERT_NE(player, nullptr);
    player->Cue(0, 0, -1, true);
    // The click has to wait until the player really runs, otherwise the import could be allowed.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return player->IsRunning(); }));
    ASSERT_TRUE(click(panel->AddButton()));
    // The track count is checked at each poll and not only at the end, so tracks that join for a
    // moment before the refusal can be noticed too.
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        UITextView* shown = editor->MessagePanelText();
        EXPECT_EQ(TrackCount(editor), before);
        return shown != nullptr &&
               std::string(shown->Text()) == "MIDI Import is not allowed during playback!";
    }));
    panel->WaitIdle();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(TrackCount(editor), before);
    EXPECT_EQ(TheHistory().CurrentVersionId(), opened);
    player->Stop();
    // Playback has to have ended before Add is pressed again, or the import would be refused a
    // second time.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !player->IsRunning(); }));

    // Added: one step; undo takes the tracks away, redo brings them back.
    editor->SelectMainTab("MIDI Import");
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(click(panel->AddButton()));
    ASSERT_TRUE(WaitFor([&] { return TrackCount(editor) == before + 3; }, 30));
    panel->WaitIdle();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(LastDescription(), "MIDI file imported");
    // The version before the current one is the one from before the import, so adding three tracks
    // took a single step.
    EXPECT_EQ(TheHistory().PreviousVersion(TheHistory().CurrentVersionId()), opened);
    EXPECT_TRUE(editor->CompositionChanged());
    // Undo and redo are posted to the window and run later, so each is awaited by its track count.
    // The redo also puts the tracks back for the save on leaving that is checked next.
    window->PostWhat(FourCC("HUnd"));
    ASSERT_TRUE(WaitFor([&] { return TrackCount(editor) == before; }, 30));
    window->PostWhat(FourCC("HRed"));
    ASSERT_TRUE(WaitFor([&] { return TrackCount(editor) == before + 3; }, 30));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // Leaving by the close request ("auto_save" 1) saves the imported tracks into the file.
    ASSERT_TRUE(program.Quit());
    {
        Song saved;
        // The file is read into a fresh song after the program has ended, so the count comes from
        // the disk and not from the editor's memory.
        ASSERT_EQ(saved.Load(composition.c_str()), 0);
        EXPECT_EQ(saved.CountTracks(), before + 3);
    }

    // A new composition from the file counts as changed: the close request keeps it for the next start.
    window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    // The editor and the panel are fetched again for the new run, as the earlier pointers came
    // from the program that was quit.
    editor = VARNEditor::Instance();
    panel = static_cast<MidiImportPanel*>(window->RootView()->FindChild("midiimportpage"));
    ASSERT_NE(panel, nullptr);
    editor->SelectMainTab("MIDI Import");
    CxMessage openAgain(FourCC("Open"));
    openAgain.AddString("file", midi.c_str());
    Context::Find(MidiImporter::kContextName)->PostMessage(&openAgain, true, 0);
    ASSERT_TRUE(WaitFor([&] { return !panel->Busy() && panel->ImportButton()->IsEnabled(); }, 30));
    panel->WaitIdle();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(click(panel->ImportButton()));
    // The name is read under the song's lock, since the import may be exchanging the song while
    // this polls.
    ASSERT_TRUE(WaitFor(
        [&] {
            Song* song = editor->LockCurrentSong();
            const bool imported = song != nullptr && std::string(song->GetName()) == "Song.mid";
            if (song != nullptr)
                VARNEditor::UnlockSong(song);
            return imported;
        },
        30));
    panel->WaitIdle();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(LastDescription(), "MIDI file imported");
    EXPECT_TRUE(editor->CompositionChanged());
    ASSERT_TRUE(program.Quit());
    std::ifstream last(program.Data() + "/Settings/LastSession.txt", std::ios::binary);
    // The session file is read whole, and its first entry runs up to the first zero byte. If there
    // is none, the search gives npos and the whole text is compared. The imported composition has
    // no file of its own, so it is expected as Untitled.qvCOMP in the data folder.
    std::string named((std::istreambuf_iterator<char>(last)), std::istreambuf_iterator<char>());
    EXPECT_EQ(named.substr(0, named.find('\0')), program.Data() + "/Untitled.qvCOMP");
}

} // namespace
