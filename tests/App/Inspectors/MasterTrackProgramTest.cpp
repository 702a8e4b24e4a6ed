// The "Master Track" page in the real program: a composition of two parts of two lines is opened, a
// section's properties are asked for as the song editor asks, its chord becomes Dm7, a line gets D Dorian,
// a part's tempo is typed, undo and redo take the tempo back and forth, two bars get a generated
// progression, a line is added after the first, and the saved file holds it all while the history lists
// the steps in order; the Structure page adds a part, and repeats a line with its phrases, each undone.
#include "App/ChordSelector/ChordPalette.h"
#include "App/Inspectors/MasterTrackInspector.h"
#include "App/Inspectors/StructureInspector.h"
#include "App/Inspectors/TrackInspector.h"
#include "App/Inspectors/TransportPanel.h"
#include "App/MusicControls/NumberDragField.h"
#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/UIChordController.h"
#include "App/MusicControls/UITempoController.h"
#include "App/Shell/Hosting/MasterTrackHosting.h"
#include "App/Shell/Hosting/TrackInspectorLink.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/ChordProgression/ChordProgressionDB.h"
#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "support/CompositionFiles.h"
#include "support/HistorySteps.h"
#include "support/LooperState.h"
#include "support/ProgramHarness.h"
#include "support/Screenshots.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace songtest;

namespace {

constexpr uint32 kKeyReturn = 0xFF0D;

// With phrases, one track holds a bar in the second line of Part 1 and one at the start of Part 2.
std::string WriteFixture(const std::string& folder, bool withPhrases = false) {
    StandardHarmonyLibraries libraries;
    Song song;
    Build(song, {Node("Part 1", {LineOf("Line 1", {"C", "F"}), LineOf("Line 2", {"G", "C"})}),
                 Node("Part 2", {LineOf("Line 1", {"Am", "F"}), LineOf("Line 2", {"G", "C"})})});
    song.GetRoot()->tempo = 120.0f;
    song.GetRoot()->beatsPerBar = 4;
    song.GetRoot()->scale.SetByName("Major", 0);
    song.GetRoot()->scale.enabled = true;
    song.SetName("Fixture");
    if (withPhrases) {
        song.InvalidateAll();
        song.UpdateStructure();
        Track* track = song.CreateTrack(nullptr, 0);
        for (const int32 tick : {2048 + 256, 4096})
            EXPECT_TRUE(track->AddPhrase(songfixture::ChordPhrase(1), tick));
    }
    const std::string path = folder + "/Fixture.qvCOMP";
    EXPECT_EQ(0, song.Save(path.c_str()));
    return path;
}

// A path of part and line names, then optionally "#n" for the line's section n.
SongFragment* Find(SongFragment* root, const std::string& path) {
    const size_t hash = path.find('#');
    SongFragment* found = root->FindByPath(path.substr(0, hash).c_str());
    if (found != nullptr && hash != std::string::npos)
        found = found->ChildAt(std::stoi(path.substr(hash + 1)));
    return found;
}

SongFragment* At(VARNEditor* editor, const char* path) {
    Song* song = editor->LockCurrentSong();
    SongFragment* found = song != nullptr ? Find(song->GetRoot(), path) : nullptr;
    if (song != nullptr)
        VARNEditor::UnlockSong(song);
    return found;
}

// Whether the fragment at the path holds, read under the song lock: the pages edit it and an undo replaces
// the composition on the window's looper while a test polls.
template <typename Test> bool Holds(VARNEditor* editor, const char* path, Test test) {
    Song* song = editor->LockCurrentSong();
    if (song == nullptr)
        return false;
    SongFragment* found = Find(song->GetRoot(), path);
    const bool holds = found != nullptr && test(*found);
    VARNEditor::UnlockSong(song);
    return holds;
}

// The panel has faded in and moved to its place (each opening may move and resize it) and the window
// has nothing left to do, so that its controls are where they are drawn.
bool Settled(UIInspector* inspector, UIWindow* window) {
    return UIDriver::WaitUntil([&] {
               float alpha = 0;
               return PanelLinkIsShown(inspector->Link()) &&
                      window->GetLayerInfo(inspector->Link().layer, nullptr, &alpha, nullptr, nullptr) &&
                      alpha >= 1.0f && !window->IsLayerAnimating(inspector->Link().layer);
           }) &&
           UIDriver::WaitIdle(window);
}

// Selects the fragment alone, as the song editor's right click does, and asks for its properties.
void OpenOn(MasterTrackInspector* inspector, VARNEditor* editor, const char* path) {
    Song* song = editor->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    song->GetRoot()->ClearSelection();
    SongFragment* fragment = Find(song->GetRoot(), path);
    ASSERT_NE(fragment, nullptr) << path;
    fragment->selected = 1;
    VARNEditor::UnlockSong(song);
    UIWindow* window = editor->GetWindow();
    MasterTrackInspector::RequestOpen(inspector, fragment, window, CxPoint(400, 60));
    ASSERT_TRUE(Settled(inspector, window));
    ASSERT_EQ(fragment, inspector->CurrentFragment());
}

// Where the view is drawn now, read under the view lock.
CxPoint Middle(UIView* view) {
    UIWindow* window = view->Window();
    if (window == nullptr || !window->LockViews())
        return CxPoint(-1, -1);
    const CxRect frame = view->Frame();
    window->UnlockViews();
    return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
}

// The wanted texts appear in this order, whatever lies between them.
bool InOrder(const std::vector<std::string>& texts, const std::vector<std::string>& wanted) {
    size_t next = 0;
    for (const std::string& text : texts)
        if (next < wanted.size() && text == wanted[next])
            ++next;
    return next == wanted.size();
}

// The starts of the first track's phrases (a ghost's as a negative), and the names of Part 1's lines.
struct Arrangement {
    std::vector<int32> starts;
    std::vector<std::string> lines;
    bool operator==(const Arrangement&) const = default;
};

Arrangement ArrangementOf(VARNEditor* editor) {
    Arrangement found;
    Song* song = editor->LockCurrentSong();
    if (song == nullptr)
        return found;
    if (song->CountTracks() > 0) {
        Track* track = song->TrackAt(0);
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
            const Phrase* phrase = track->TrackPhraseAt(i);
            const bool ghost = phrase->source != nullptr && !phrase->sourcedetached;
            found.starts.push_back(ghost ? -phrase->Start() : phrase->Start());
        }
    }
    if (SongFragment* part = song->GetRoot()->ChildAt(0))
        for (int32 i = 0; i < part->CountChildren(); ++i)
            found.lines.emplace_back(part->ChildAt(i)->GetName());
    VARNEditor::UnlockSong(song);
    return found;
}

// The Structure page opened in the main window, once it shows the composition's rows.
StructureInspector* OpenStructurePage(UIWindow* main, int32 rows) {
    auto* structure = static_cast<StructureInspector*>(Context::Find(StructureInspector::kContextName));
    if (structure == nullptr)
        return nullptr;
    CxMessage open(StructureInspector::kOpen);
    open.AddPoint("pos", CxPoint(10, 60));
    open.AddPointer("window", main);
    main->PostMessageTo(&open, structure);
    // The rows are rebuilt under the view lock, on whichever thread brings the change.
    const bool shown = Settled(structure, main) && viewsearch::WaitUnderViewLock(main, [&] {
                           return structure->List()->CountItems() == rows;
                       });
    return shown ? structure : nullptr;
}

// The program started on the two-part fixture with every row of the structure page shown; the page, or
// null.
StructureInspector* StartOnTheStructurePage(ProgramHarness& program, UIWindow** main) {
    *main = program.Start({WriteFixture(program.Documents(), true)});
    if (*main == nullptr ||
        !program.WaitStarted([&] { return At(VARNEditor::Instance(), "/Part 2/Line 2") != nullptr; }))
        return nullptr;
    return OpenStructurePage(*main, 7);
}

// A press and release near the start of the fragment's row: the rows can be dragged, so the press waits
// in the list's tracking until the release comes.
bool PressRow(StructureInspector* structure, UIWindow* main, SongFragment* fragment) {
    if (!main->LockViews())
        return false;
    const int32 index = structure->List()->IndexOfData(fragment);
    const CxRect row = index >= 0 ? structure->List()->ItemAt(index)->RowView()->Frame() : CxRect();
    main->UnlockViews();
    NativeWindowHeadless* native = UIDriver::Headless(main);
    if (index < 0 || native == nullptr)
        return false;
    const CxPoint at(row.left + 20, row.top + row.Height() / 2);
    native->InjectClicks(int32(at.x), int32(at.y), UIDriver::kPrimary, 1, 0);
    return true;
}

} // namespace

TEST(MasterTrackProgramTest, ChordScaleAndTypedTempoAreStepsThatUndoAndSaveKeep) {
    // No help pops up over the controls while the pointer rests between the clicks.
    ProgramHarness program([](CxSettings& store) { store.SetInt32("enable_help", 0); });
    const std::string path = WriteFixture(program.Documents());
    UIWindow* main = program.Start({path});
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted([&] { return At(VARNEditor::Instance(), "/Part 2/Line 2") != nullptr; }));
    VARNEditor* editor = VARNEditor::Instance();
    MasterTrackInspector* inspector = FindMasterTrackInspector();
    ASSERT_NE(inspector, nullptr);

    // The second section of the first line becomes Dm7 through its chord controller.
    OpenOn(inspector, editor, "/Part 1/Line 1#1");
    EXPECT_TRUE(PanelLinkIsShown(inspector->Link()));
    ASSERT_TRUE(main->LockViews());
    inspector->ChordController()->chord = Chord::ChordFromText("Dm7");
    main->UnlockViews();
    inspector->ChordController()->SendChange();
    ASSERT_TRUE(UIDriver::WaitIdle(main));

    // The first part's second line overrides the scale with D Dorian.
    OpenOn(inspector, editor, "/Part 1/Line 2");
    ASSERT_TRUE(UIDriver::Click(main, Middle(inspector->ScaleOverride())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return Holds(editor, "/Part 1/Line 2", [](SongFragment& line) { return line.scale.IsUsable(); });
    }));
    ASSERT_TRUE(main->LockViews());
    inspector->ScaleControl()->scale.SetByName("Dorian", 2);
    inspector->ScaleControl()->scale.enabled = true;
    main->UnlockViews();
    inspector->ScaleControl()->SendChange();
    ASSERT_TRUE(UIDriver::WaitIdle(main));

    // The second part gets a tempo of its own, typed into the tempo field.
    OpenOn(inspector, editor, "/Part 2");
    EXPECT_FALSE(inspector->TempoController()->Field()->IsEnabled());
    const CxPoint boxAt = Middle(inspector->TempoOverride());
    ASSERT_TRUE(UIDriver::Click(main, boxAt));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return inspector->TempoController()->Field()->IsEnabled(); }));
    ASSERT_TRUE(Settled(inspector, main));
    ASSERT_TRUE(main->LockViews());
    const CxRect face = inspector->TempoController()->Field()->FaceRect();
    main->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(main, CxPoint(face.left + 10, face.top + face.Height() / 2)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return main->TextEditState() == UIWindow::kTextEditOpen; }));
    ASSERT_TRUE(UIDriver::TypeText(main, "90"));
    ASSERT_TRUE(UIDriver::Key(main, kKeyReturn));
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return Holds(editor, "/Part 2", [](SongFragment& part) { return part.tempo == 90.0f; }); }));

    const std::vector<std::string> steps = HistoryDescriptions();
    EXPECT_TRUE(InOrder(steps, {"Chord changed to D Minor 7th @4.00", "Fragment scale override changed",
                                "Scale changed to D Dorian @8.00", "Fragment tempo override changed",
                                "Fragment tempo changed to 90"}))
        << ::testing::PrintToString(steps);

    // Undo takes the typed tempo back (the override stays), redo brings it again.
    CxMessage undo(FourCC("HUnd"));
    main->PostMessage(&undo);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return Holds(editor, "/Part 2", [](SongFragment& part) { return part.tempo == 120.0f; }); }));
    CxMessage redo(FourCC("HRed"));
    main->PostMessage(&redo);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return Holds(editor, "/Part 2", [](SongFragment& part) { return part.tempo == 90.0f; }); }));
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    // After the undo replaced the composition the page holds nothing of the old one.
    EXPECT_EQ(nullptr, inspector->CurrentFragment());

    // Two bars of the second part's first line get a generated progression, from a fixed seed.
    OpenOn(inspector, editor, "/Part 2/Line 1#0");
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        Find(song->GetRoot(), "/Part 2/Line 1#1")->selected = 1;
        VARNEditor::UnlockSong(song);
    }
    MasterTrackInspector::RequestOpen(inspector, nullptr, main, CxPoint(400, 60));
    ASSERT_TRUE(Settled(inspector, main));
    // The count chosen at the earlier openings (one bar each) stays until it is set to two, on the
    // Actions tab.
    ASSERT_TRUE(main->LockViews());
    inspector->SelectLayerByKind(UIInspector::kKindActions);
    main->UnlockViews();
    ASSERT_TRUE(Settled(inspector, main));
    ASSERT_TRUE(main->LockViews());
    SliderControl* count = inspector->ChordCountSlider();
    const float most = count != nullptr ? count->Maximum() : 0;
    if (count != nullptr)
        count->SetValue(2, 0);
    main->UnlockViews();
    EXPECT_FLOAT_EQ(8.9f, most);
    ASSERT_TRUE(looperstate::WaitUntil(main, [&] { return inspector->ChordCount() == 2; }));
    ResetGlobalRandomState();
    main->PostWhatTo(MasterTrackInspector::kGenerate, inspector);
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] { return InOrder(HistoryDescriptions(), {"Progression generated to region"}); }));

    // "Add After" on the first line of the first part, from the Structure page.
    auto* structure = static_cast<StructureInspector*>(Context::Find(StructureInspector::kContextName));
    ASSERT_NE(structure, nullptr);
    CxMessage add(StructureInspector::kAddAfter);
    add.AddPointer("fragment", At(editor, "/Part 1/Line 1"));
    main->PostMessageTo(&add, structure);
    ASSERT_TRUE(looperstate::WaitUntil(main, [&] { return At(editor, "/Part 1")->CountChildren() == 3; }));
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    const std::vector<std::string> all = HistoryDescriptions();
    EXPECT_TRUE(
        InOrder(all, {"Chord changed to D Minor 7th @4.00", "Scale changed to D Dorian @8.00",
                      "Fragment tempo changed to 90", "Progression generated to region", "Part/Line added"}))
        << ::testing::PrintToString(all);

    CxMessage save(FourCC("Save"));
    main->PostMessage(&save);
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    ASSERT_TRUE(program.Quit());

    StandardHarmonyLibraries libraries;
    Song saved;
    ASSERT_EQ(0, saved.Load(path.c_str()));
    SongFragment* section = Find(saved.GetRoot(), "/Part 1/Line 1#1");
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(2, section->chord.base);
    EXPECT_STREQ("Minor 7th", section->chord.name);
    SongFragment* line = saved.GetRoot()->FindByPath("/Part 1/Line 2");
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ("D Dorian", line->scale.ReadableName());
    EXPECT_TRUE(line->scale.IsUsable());
    EXPECT_FLOAT_EQ(90.0f, saved.GetRoot()->FindByPath("/Part 2")->tempo);
    EXPECT_EQ(3, saved.GetRoot()->FindByPath("/Part 1")->CountChildren());
    // The generated chords fill the line's two bars end to end.
    const SongFragment* generated = saved.GetRoot()->FindByPath("/Part 2/Line 1");
    ASSERT_NE(generated, nullptr);
    int32 covered = 0;
    for (int32 i = 0; i < generated->CountChildren(); ++i) {
        covered += generated->ChildAt(i)->length;
        EXPECT_GT(generated->ChildAt(i)->chord.notecount, 0) << i;
    }
    EXPECT_EQ(2048, covered);
}

TEST(MasterTrackProgramTest,
     TheStructurePageAddsAPartThatUndoTakesAwayAndShowsPickedRowsOnTheMasterTrackPage) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("enable_help", 0); });
    const std::string path = WriteFixture(program.Documents());
    UIWindow* main = program.Start({path});
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted([&] { return At(VARNEditor::Instance(), "/Part 2/Line 2") != nullptr; }));
    VARNEditor* editor = VARNEditor::Instance();
    MasterTrackInspector* master = FindMasterTrackInspector();
    ASSERT_NE(master, nullptr);
    StructureInspector* structure = OpenStructurePage(main, 7);
    ASSERT_NE(structure, nullptr);

    // A copy of the first part goes after it, one step that undo takes back.
    CxMessage add(StructureInspector::kAddAfter);
    add.AddPointer("fragment", At(editor, "/Part 1"));
    main->PostMessageTo(&add, structure);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return At(editor, "/Part 3/Line 2") != nullptr; }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return InOrder(HistoryDescriptions(), {"Part/Line added"}); }))
        << ::testing::PrintToString(HistoryDescriptions());
    CxMessage undo(FourCC("HUnd"));
    main->PostMessage(&undo);
    ASSERT_TRUE(looperstate::WaitUntil(main, [&] { return At(editor, "/Part 3") == nullptr; }));
    ASSERT_TRUE(looperstate::WaitUntil(main, [&] { return structure->List()->CountItems() == 7; }));
    ASSERT_TRUE(UIDriver::WaitIdle(main));

    // With the master track page open, a row picked in the list is shown there.
    OpenOn(master, editor, "/Part 1/Line 1#0");
    SongFragment* line = At(editor, "/Part 2/Line 1");
    ASSERT_TRUE(PressRow(structure, main, line));
    ASSERT_TRUE(looperstate::WaitUntil(main, [&] { return master->CurrentFragment() == line; }));
    EXPECT_EQ(1, line->selected);
    ASSERT_TRUE(program.Quit());
}

TEST(MasterTrackProgramTest, TheStructurePagesRepeatButtonRepeatsALineWithItsPhrasesAndUndoTakesItBack) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("enable_help", 0); });
    UIWindow* main = nullptr;
    StructureInspector* structure = StartOnTheStructurePage(program, &main);
    ASSERT_NE(structure, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    const Arrangement before{{2048 + 256, 4096}, {"Line 1", "Line 2"}};
    ASSERT_EQ(before, ArrangementOf(editor));

    // The row of Part 1's second line picked, then its "Rep" tool.
    ASSERT_TRUE(PressRow(structure, main, At(editor, "/Part 1/Line 2")));
    // The tools have faded in.
    UIView* repeat = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!main->LockViews())
            return false;
        repeat = main->FindViewInLayers("Rep");
        UILayer* layer = repeat != nullptr ? main->FindLayerOf(repeat) : nullptr;
        float alpha = 0;
        const bool shown = layer != nullptr && main->GetLayerInfo(layer, nullptr, &alpha, nullptr, nullptr) &&
                           alpha >= 1.0f && !main->IsLayerAnimating(layer);
        main->UnlockViews();
        return shown;
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    ASSERT_TRUE(main->UpdateNow());
    // The tools over the inspector that was pressed, kept for a look.
    Screenshot shot;
    shot.pixels = UIDriver::Headless(main)->PresentedImage(&shot.width, &shot.height);
    EXPECT_TRUE(SaveScreenshot("structure-row-tools", shot));
    ASSERT_TRUE(UIDriver::Click(main, Middle(repeat)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return InOrder(HistoryDescriptions(), {"Part/Line repeated"}); }))
        << ::testing::PrintToString(HistoryDescriptions());
    // The repetition plays the line's bar again as a ghost; Part 2's phrase moved a line on.
    const Arrangement repeated{{2048 + 256, -(4096 + 256), 6144}, {"Line 1", "Line 2", "./Line 2"}};
    EXPECT_EQ(repeated, ArrangementOf(editor));
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(main, [&] { return structure->List()->CountItems() == 8; }));

    CxMessage undo(FourCC("HUnd"));
    main->PostMessage(&undo);
    ASSERT_TRUE(looperstate::WaitUntil(main, [&] { return ArrangementOf(editor) == before; }))
        << ::testing::PrintToString(ArrangementOf(editor).starts);
    ASSERT_TRUE(looperstate::WaitUntil(main, [&] { return structure->List()->CountItems() == 7; }));
    ASSERT_TRUE(program.Quit());
}

namespace {

// The frames of the highlight flashes the window shows now.
std::vector<CxRect> Flashes(UIWindow* main) {
    std::vector<CxRect> frames;
    if (!main->LockViews())
        return frames;
    for (int32 i = 0; i < main->CountLayers(); ++i)
        if (UILayer* layer = main->LayerAt(i);
            layer != nullptr && layer->view != nullptr && std::string(layer->view->Name()) == "flash")
            frames.push_back(layer->view->Frame());
    main->UnlockViews();
    return frames;
}

} // namespace

// A phrase dropped on a structure row fills the row on the track page's track, and the song editor's piano
// rolls let the notes they had selected go.
TEST(MasterTrackProgramTest, APhraseDroppedOnAStructureRowLetsThePianoRollsSelectedNotesGo) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("enable_help", 0); });
    UIWindow* main = nullptr;
    StructureInspector* structure = StartOnTheStructurePage(program, &main);
    ASSERT_NE(structure, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    Track* track = nullptr;
    Phrase* shown = nullptr;
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        track = song->TrackAt(0);
        shown = track != nullptr && track->TrackPhraseCount() > 0 ? track->TrackPhraseAt(0) : nullptr;
        if (shown != nullptr && shown->definition.CountNotes() > 0)
            shown->definition.notes[0].noteflags |= PhraseNote::kSelected;
        VARNEditor::UnlockSong(song);
    }
    ASSERT_NE(shown, nullptr);
    ASSERT_GT(shown->definition.CountNotes(), 0);
    // The track page takes the track without showing.
    editor->ApplicationContext()->RaiseEvent("TrackSelectionChanged", nullptr, track, 0, nullptr, false);
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return TrackInspectorLink::Get() != nullptr &&
               TrackInspectorLink::Get()->Page()->CurrentTrack() == track;
    }));
    // The piano rolls' selection is view state: read under the view lock, as the rolls write it.
    const auto selected = [&] {
        if (!main->LockViews())
            return false;
        const bool on = (shown->definition.notes[0].noteflags & PhraseNote::kSelected) != 0;
        main->UnlockViews();
        return on;
    };
    ASSERT_TRUE(selected());
    PhraseDefinition riff;
    riff.name = "Riff";
    riff.length = 256;
    CxMessage drop(StructureInspector::kDropPhrase);
    drop.AddPointer("phrase", &riff);
    const CxPoint at = Middle(
        structure->List()->ItemAt(structure->List()->IndexOfData(At(editor, "/Part 2/Line 2")))->RowView());
    main->DeliverDrop(at, drop);
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        const std::vector<std::string> steps = HistoryDescriptions();
        return !steps.empty() && steps.back().rfind("Line filled with phrase 'Riff'", 0) == 0;
    })) << ::testing::PrintToString(HistoryDescriptions());
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return !selected(); }));
    EXPECT_TRUE(program.Quit());
}

TEST(MasterTrackProgramTest, TheHarmonyHelpsLinksPointAtTheirControlsAndOpeningsKeepTheOptions) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("enable_help", 0); });
    const std::string path = WriteFixture(program.Documents());
    UIWindow* main = program.Start({path});
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted([&] { return At(VARNEditor::Instance(), "/Part 2/Line 2") != nullptr; }));
    VARNEditor* editor = VARNEditor::Instance();
    MasterTrackInspector* inspector = FindMasterTrackInspector();
    ASSERT_NE(inspector, nullptr);

    // Two sections chosen: the Actions tab offers "Open Progressions Browser", switched on there.
    OpenOn(inspector, editor, "/Part 1/Line 1#0");
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        Find(song->GetRoot(), "/Part 1/Line 1#1")->selected = 1;
        VARNEditor::UnlockSong(song);
    }
    MasterTrackInspector::RequestOpen(inspector, nullptr, main, CxPoint(400, 60));
    ASSERT_TRUE(Settled(inspector, main));
    CxMessage browser(MasterTrackInspector::kOpenBrowserFlag);
    browser.AddInt32("state", 1);
    main->PostMessageTo(&browser, inspector);
    ASSERT_TRUE(looperstate::WaitUntil(main, [&] { return inspector->OpenProgressionFlag(); }));
    // Opened again, and again: the option stays.
    for (int32 opening = 0; opening < 2; ++opening) {
        MasterTrackInspector::RequestOpen(inspector, nullptr, main, CxPoint(400, 60));
        ASSERT_TRUE(Settled(inspector, main));
    }
    EXPECT_TRUE(looperstate::Under(main, [&] { return inspector->OpenProgressionFlag(); }));

    struct Case {
        uint32 code;
        UIView* control;
    };
    for (const Case& c : {Case{MasterTrackInspector::kPointAtScale, inspector->ScaleControl()},
                          Case{MasterTrackInspector::kPointAtRules, inspector->RulesPopup()}}) {
        ASSERT_TRUE(main->LockViews());
        inspector->SelectLayerByKind(UIInspector::kKindActions);
        main->UnlockViews();
        ASSERT_TRUE(Settled(inspector, main));
        const int32 actions = inspector->CurrentPage();
        // As the link in the song editor's pop-up does: the fragment's properties, then the pointer.
        MasterTrackInspector::RequestOpen(inspector, At(editor, "/Part 1"), main, CxPoint(400, 60));
        main->PostWhatTo(c.code, inspector);
        std::vector<CxRect> flashes;
        ASSERT_TRUE(UIDriver::WaitUntil([&] {
            flashes = Flashes(main);
            return !flashes.empty();
        })) << c.code;
        EXPECT_NE(inspector->CurrentPage(), actions) << c.code;
        ASSERT_TRUE(main->LockViews());
        const CxRect control = c.control->Frame();
        main->UnlockViews();
        const CxRect& flash = flashes.back();
        // The control's bounds grown by 4 on each side (the page may still be laid out again after the
        // tab switch, so only the column is compared).
        EXPECT_FLOAT_EQ(flash.left, control.left - 4) << c.code;
        EXPECT_FLOAT_EQ(flash.Width(), control.Width() + 8) << c.code;
        // The flash fades by itself before the next case.
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return Flashes(main).empty(); }, 20));
    }
    ASSERT_TRUE(program.Quit());
}

// The part's name, the chord naming, the rule set and the host's tempo and signature are saved with the
// composition: each is a history step.
// "Set As Timeline Region and Start Playback" with chords selected in the song plays that region once:
// the transport's region play on, its loop off, and the playhead starts in the region, not at bar 1.
TEST(MasterTrackProgramTest, TheSelectedChordsRegionPlaysFromItsStart) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("enable_help", 0); });
    const std::string path = WriteFixture(program.Documents());
    UIWindow* main = program.Start({path});
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted([&] { return At(VARNEditor::Instance(), "/Part 2/Line 2") != nullptr; }));
    VARNEditor* editor = VARNEditor::Instance();
    MasterTrackInspector* inspector = FindMasterTrackInspector();
    ASSERT_NE(inspector, nullptr);
    PlaybackControl* playback = PlaybackControl::Get();
    ASSERT_NE(playback, nullptr);
    playback->Panel()->SetLoop(true);
    playback->Panel()->SetRegionPlay(false);
    // Both sections of Part 2's first line, from bar 5, selected in the song.
    OpenOn(inspector, editor, "/Part 2/Line 1#0");
    int32 start = -1;
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        SongFragment* first = Find(song->GetRoot(), "/Part 2/Line 1#0");
        SongFragment* second = Find(song->GetRoot(), "/Part 2/Line 1#1");
        first->selected = second->selected = 1;
        start = first->position;
        VARNEditor::UnlockSong(song);
    }
    ASSERT_GT(start, 0);
    ASSERT_TRUE(main->LockViews());
    inspector->SelectLayerByKind(UIInspector::kKindActions);
    main->UnlockViews();
    ASSERT_TRUE(Settled(inspector, main));
    UIControl* button = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return (button = viewsearch::Labelled(main, inspector->ActionsPage(),
                                              "Set As Timeline Region and Start Playback")) != nullptr;
    }));
    ASSERT_TRUE(UIDriver::Click(main, Middle(button)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return playback->IsPlaying(); }));
    EXPECT_TRUE(playback->Panel()->RegionPlay());
    EXPECT_FALSE(playback->Panel()->Loop());
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return playback->Playhead() >= start; })) << playback->Playhead();
    EXPECT_EQ(editor->StoredView().rangeStart, start);
    CxMessage stop(TransportPanel::kStop);
    main->PostMessage(&stop);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !playback->IsPlaying(); }));
    EXPECT_TRUE(program.Quit());
}

// "Save Selected Chords As Progression" offers the group the chord selector keeps, and the group typed
// there becomes the selector's, so that its own strip offers it next.
TEST(MasterTrackProgramTest, SavingSelectedChordsOffersAndKeepsTheChordSelectorsGroup) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("enable_help", 0); });
    const std::string path = WriteFixture(program.Documents());
    UIWindow* main = program.Start({path});
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted([&] { return At(VARNEditor::Instance(), "/Part 2/Line 2") != nullptr; }));
    VARNEditor* editor = VARNEditor::Instance();
    MasterTrackInspector* inspector = FindMasterTrackInspector();
    ChordPalette* selector = editor->GetChordSelector();
    ASSERT_NE(inspector, nullptr);
    ASSERT_NE(selector, nullptr);
    ChordProgression edited;
    selector->OpenForProgression(&edited, "Jazz", false, CxPoint(400, 100));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return selector->ProgressionGroup() == "Jazz"; }));

    OpenOn(inspector, editor, "/Part 2/Line 1#0");
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        Find(song->GetRoot(), "/Part 2/Line 1#1")->selected = 1;
        VARNEditor::UnlockSong(song);
    }
    MasterTrackInspector::RequestOpen(inspector, nullptr, main, CxPoint(400, 60));
    ASSERT_TRUE(Settled(inspector, main));
    ASSERT_TRUE(main->LockViews());
    inspector->SelectLayerByKind(UIInspector::kKindActions);
    main->UnlockViews();
    ASSERT_TRUE(Settled(inspector, main));
    UIControl* save = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return (save = viewsearch::Labelled(main, inspector->ActionsPage(),
                                            "Save Selected Chords As Progression")) != nullptr;
    }));
    ASSERT_TRUE(UIDriver::Click(main, Middle(save)));
    const auto shown = [&](const char* name) -> UITextControlWin32* {
        UITextControlWin32* field = nullptr;
        UIDriver::WaitUntil([&] {
            if (!main->LockViews())
                return false;
            field = dynamic_cast<UITextControlWin32*>(main->FindViewInLayers(name));
            main->UnlockViews();
            return field != nullptr;
        });
        return field;
    };
    UITextControlWin32* group = shown("grp");
    UITextControlWin32* name = shown("labl");
    ASSERT_NE(group, nullptr);
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(main->LockViews());
    const std::string offered = group->Text();
    group->SetText("Mine");
    name->SetText("Kept");
    UIView* ok = main->FindViewInLayers("OK");
    main->UnlockViews();
    EXPECT_EQ(offered, "Jazz");
    ASSERT_NE(ok, nullptr);
    ASSERT_TRUE(UIDriver::Click(main, Middle(ok)));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return selector->ProgressionGroup() == "Mine"; }))
        << selector->ProgressionGroup().Text();
    EXPECT_TRUE(UIDriver::WaitUntil(
        [&] { return gChordProgressionDB->FindProgression("Kept", "Mine", nullptr) == 0; }));
    EXPECT_TRUE(program.Quit());
}

TEST(MasterTrackProgramTest, NamesNamingRulesAndTheHostsTempoAndSignatureAreSteps) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("enable_help", 0); });
    const std::string path = WriteFixture(program.Documents());
    UIWindow* main = program.Start({path});
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted([&] { return At(VARNEditor::Instance(), "/Part 2/Line 2") != nullptr; }));
    VARNEditor* editor = VARNEditor::Instance();
    MasterTrackInspector* inspector = FindMasterTrackInspector();
    ASSERT_NE(inspector, nullptr);
    OpenOn(inspector, editor, "/Part 1");

    ASSERT_TRUE(main->LockViews());
    inspector->NameField()->SetText("Verse");
    main->UnlockViews();
    CxMessage name(MasterTrackInspector::kName);
    name.AddBool("enterpressed", true);
    main->PostMessageTo(&name, inspector);
    CxMessage naming(MasterTrackInspector::kNaming);
    naming.AddInt32("naming", 1);
    main->PostMessageTo(&naming, inspector);
    CxMessage rules(MasterTrackInspector::kRuleSet);
    rules.AddString("rulename", "Pop");
    main->PostMessageTo(&rules, inspector);
    for (uint32 code : {MasterTrackInspector::kHostTempo, MasterTrackInspector::kHostSignature}) {
        CxMessage host(code);
        host.AddInt32("state", 1);
        main->PostMessageTo(&host, inspector);
    }
    const std::vector<std::string> wanted = {"Renamed to 'Verse'", "Chord naming changed",
                                             "Chord rules set to 'Pop'", "Host tempo used",
                                             "Host signature used"};
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return InOrder(HistoryDescriptions(), wanted); }))
        << ::testing::PrintToString(HistoryDescriptions());
    EXPECT_NE(At(editor, "/Verse"), nullptr);
    // Undo takes the host's signature back first.
    CxMessage undo(FourCC("HUnd"));
    main->PostMessage(&undo);
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        return Holds(editor, "/Verse",
                     [](SongFragment& part) { return part.beatsPerBar != SongFragment::kFollowHost; });
    }));
    ASSERT_TRUE(program.Quit());
}

// "Edit Voicing..." of the section's chord opens the voicing editor over the main window; when it closes
// without a change the voicing popup names the chord's own voicing again, not "Custom Voicing".
TEST(MasterTrackProgramTest, ClosingTheVoicingEditorShowsTheChordsOwnVoicingAgain) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("enable_help", 0); });
    const std::string path = WriteFixture(program.Documents());
    UIWindow* main = program.Start({path});
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted([&] { return At(VARNEditor::Instance(), "/Part 2/Line 2") != nullptr; }));
    VARNEditor* editor = VARNEditor::Instance();
    MasterTrackInspector* inspector = FindMasterTrackInspector();
    ASSERT_NE(inspector, nullptr);
    OpenOn(inspector, editor, "/Part 1/Line 1#1");
    UIChordController* controller = inspector->ChordController();
    UIPopupField* popup = controller->VoicingPopup();
    ASSERT_NE(popup, nullptr);
    const auto label = [&] {
        std::string text;
        viewsearch::UnderViewLock(main, [&] {
            text = popup->Label() != nullptr ? popup->Label() : "";
            return true;
        });
        return text;
    };
    const std::string before = label();
    const int32 layers = main->CountLayers();
    ASSERT_TRUE(main->LockViews());
    controller->OnVoicingSelected(popup->Menu()->ItemAt(1));
    main->UnlockViews();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return main->CountLayers() > layers; }));
    EXPECT_EQ(label(), "Custom Voicing");
    ASSERT_TRUE(main->LockViews());
    main->CloseTopLayer(true);
    main->UnlockViews();
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    EXPECT_EQ(main->CountLayers(), layers);
    EXPECT_EQ(label(), before);
    EXPECT_STREQ(At(editor, "/Part 1/Line 1#1")->chord.VoicingText().Text(), "");
}

// The program quits while the voicing editor of the section's chord is still open: the chord controller,
// which goes after the main window, must not reach for the window to close it.
TEST(MasterTrackProgramTest, TheProgramQuitsWithTheVoicingEditorOpen) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("enable_help", 0); });
    const std::string path = WriteFixture(program.Documents());
    UIWindow* main = program.Start({path});
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted([&] { return At(VARNEditor::Instance(), "/Part 2/Line 2") != nullptr; }));
    MasterTrackInspector* inspector = FindMasterTrackInspector();
    ASSERT_NE(inspector, nullptr);
    OpenOn(inspector, VARNEditor::Instance(), "/Part 1/Line 1#1");
    UIChordController* controller = inspector->ChordController();
    const int32 layers = main->CountLayers();
    ASSERT_TRUE(main->LockViews());
    controller->OnVoicingSelected(controller->VoicingPopup()->Menu()->ItemAt(1));
    main->UnlockViews();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return main->CountLayers() > layers; }));
    EXPECT_TRUE(program.Quit());
}

// A chord dropped on a section's chord field and a scale on a line's scale field become the section's
// chord and the line's scale, with the inspector docked over the main window and in a window of its own
// (where the fields light up for the drag just the same).
TEST(MasterTrackProgramTest, AChordAndAScaleDroppedOnTheirFieldsTakeEffectDockedAndInItsOwnWindow) {
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "own window" : "docked");
        ProgramHarness program([](CxSettings& store) { store.SetInt32("enable_help", 0); });
        const std::string path = WriteFixture(program.Documents());
        UIWindow* main = program.Start({path});
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(
            program.WaitStarted([&] { return At(VARNEditor::Instance(), "/Part 2/Line 2") != nullptr; }));
        VARNEditor* editor = VARNEditor::Instance();
        editor->ApplicationContext()->SetPreferenceInt(UIInspector::kSeparateWindowKey, own ? 1 : 0);
        MasterTrackInspector* inspector = FindMasterTrackInspector();
        ASSERT_NE(inspector, nullptr);
        // Opened on the fragment as the song editor asks; the window it shows in, once it has settled.
        const auto open = [&](const char* at) -> UIWindow* {
            Song* song = editor->LockCurrentSong();
            song->GetRoot()->ClearSelection();
            SongFragment* fragment = Find(song->GetRoot(), at);
            fragment->selected = 1;
            VARNEditor::UnlockSong(song);
            MasterTrackInspector::RequestOpen(inspector, fragment, main, CxPoint(400, 60));
            if (!own)
                return Settled(inspector, main) ? main : nullptr;
            const bool shown = UIDriver::WaitUntil([&] {
                UIWindow* window = inspector->Link().separateWindow;
                // The window's thread makes its native window after the opening.
                if (window == nullptr || window->IsHidden() || UIDriver::Headless(window) == nullptr)
                    return false;
                // The page takes its fragment under its window's view lock.
                const UIViewLock views(window);
                return inspector->CurrentFragment() == fragment;
            });
            UIWindow* window = inspector->Link().separateWindow;
            return shown && UIDriver::WaitIdle(window) ? window : nullptr;
        };

        UIWindow* window = open("/Part 1/Line 1#1");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window != main, own);
        const Chord minor = Chord::ChordFromText("Dm7");
        CxMessage chord(FourCC("DRch"));
        chord.AddPointer("chord", &minor);
        window->DeliverDrop(Middle(inspector->ChordController()), chord);
        EXPECT_TRUE(UIDriver::WaitUntil([&] {
            Song* song = editor->LockCurrentSong();
            const bool taken =
                Find(song->GetRoot(), "/Part 1/Line 1#1")->chord.IsSameChordAndBass(&minor, nullptr);
            VARNEditor::UnlockSong(song);
            return taken;
        }));

        window = open("/Part 1/Line 2");
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(UIDriver::Click(window, Middle(inspector->ScaleOverride())));
        ASSERT_TRUE(UIDriver::WaitUntil([&] {
            return Holds(editor, "/Part 1/Line 2", [](SongFragment& line) { return line.scale.IsUsable(); });
        }));
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        Scale dorian;
        dorian.SetByName("Dorian", 2);
        dorian.enabled = true;
        CxMessage scale(FourCC("DRsc"));
        scale.AddPointer("scale", &dorian);
        window->DeliverDrop(Middle(inspector->ScaleControl()), scale);
        EXPECT_TRUE(UIDriver::WaitUntil([&] {
            Song* song = editor->LockCurrentSong();
            const std::string name = Find(song->GetRoot(), "/Part 1/Line 2")->scale.ReadableName();
            VARNEditor::UnlockSong(song);
            return name == "D Dorian";
        }));
        // Each is a step of its own, as a pick is.
        EXPECT_TRUE(UIDriver::WaitUntil([&] {
            return InOrder(HistoryDescriptions(),
                           {"Chord changed to D Minor 7th @4.00", "Scale changed to D Dorian @8.00"});
        })) << ::testing::PrintToString(HistoryDescriptions());
    }
}
