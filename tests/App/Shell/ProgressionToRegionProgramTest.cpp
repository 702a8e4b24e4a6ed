// 'GeP2' in the running program: a progression without lengths becomes the chord sections of the timeline
// region with one history step; without a region nothing changes.
#include "App/ChordSelector/ChordMessages.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorRow.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

namespace {

// The root pitch classes of the chord sections at the ticks, read under the song lock (-1 where none is).
std::vector<int32> RootsAt(VARNEditor* editor, std::vector<int32> ticks) {
    std::vector<int32> roots;
    Song* song = LockCurrentSong(editor);
    for (int32 tick : ticks) {
        const SongFragment* section =
            song != nullptr ? song->FragmentAt(tick, SongFragment::kSectionLevel) : nullptr;
        roots.push_back(section != nullptr ? section->chord.RootPitch(section->GetScale()) % 12 : -1);
    }
    if (song != nullptr)
        UnlockSong(song);
    return roots;
}

// The progression of that name with the chords, one after another without lengths.
void Fill(ChordProgression& progression, const char* name, std::initializer_list<const char*> chords) {
    progression.SetName(name);
    for (const char* text : chords)
        progression.AddChord(Chord::ChordFromText(text));
}

// *at: a point of the song editor's ruler, where a drop lands on it.
::testing::AssertionResult OnTheRuler(UIWindow* main, SongEditor* view, CxPoint* at) {
    UIViewLock views(main);
    const SongEditorRow* ruler = view->FindRow(kRulerRow);
    if (ruler == nullptr)
        return ::testing::AssertionFailure() << "the song editor shows no ruler";
    const CxRect rect = view->RowWindowRect(*ruler);
    *at = CxPoint(rect.left + 40, (rect.top + rect.bottom) / 2);
    return ::testing::AssertionSuccess();
}

TEST(ProgressionToRegionProgramTest, TheRegionTakesTheProgressionWithOneStep) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    VARNEditor* editor = VARNEditor::Instance();
    // The new composition: a bar each of C, F, G, C.
    ASSERT_EQ(RootsAt(editor, {100, 1100, 2100, 3100}), (std::vector<int32>{0, 5, 7, 0}));

    ChordProgression progression;
    Fill(progression, "Two", {"Dm", "G"});
    CxMessage assign(FourCC("GeP2"));
    AddProgression(assign, "chordprogression", progression);

    // Without a region: nothing.
    const int32 versions = TheHistory().CountVersions();
    // The window keeps the region under its views, as a drag on the ruler hands it on.
    {
        UIViewLock views(main);
        editor->viewState.rangeEnabled = false;
    }
    main->PostMessage(&assign);
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    EXPECT_EQ(TheHistory().CountVersions(), versions);

    {
        UIViewLock views(main);
        editor->viewState.rangeStart = 0;
        editor->viewState.rangeEnd = 2048;
        editor->viewState.rangeEnabled = true;
    }
    main->PostMessage(&assign);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() == versions + 1; }));
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    // Dm opens the region and G ends it; the bars after it keep their chords.
    EXPECT_EQ(RootsAt(editor, {100, 2000, 2100, 3100}), (std::vector<int32>{2, 7, 7, 0}));
    EXPECT_TRUE(program.Quit());
}

// In 5/4 the region's line has bars of five beats: two chords over two bars take a bar each.
TEST(ProgressionToRegionProgramTest, AFiveFourRegionGivesEachChordAWholeBar) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    VARNEditor* editor = VARNEditor::Instance();
    {
        UIViewLock views(main);
        Song* song = LockCurrentSong(editor);
        ASSERT_NE(song, nullptr);
        // Every level that names its bar length: the parts and lines below the root name theirs.
        std::function<void(SongFragment*)> fiveFour = [&](SongFragment* fragment) {
            if (fragment->beatsPerBar > 0)
                fragment->beatsPerBar = 5;
            for (int32 i = 0; i < fragment->CountChildren(); ++i)
                fiveFour(fragment->ChildAt(i));
        };
        fiveFour(song->GetRoot());
        song->InvalidateAll();
        song->UpdateStructureAndTracks();
        const int32 beats = song->BeatsPerBarAtTick(0);
        UnlockSong(song);
        ASSERT_EQ(beats, 5);
    }
    ChordProgression progression;
    Fill(progression, "Two", {"Dm", "G"});
    CxMessage assign(FourCC("GeP2"));
    AddProgression(assign, "chordprogression", progression);
    const int32 versions = TheHistory().CountVersions();
    {
        UIViewLock views(main);
        editor->viewState.rangeStart = 0;
        editor->viewState.rangeEnd = 10 * Song::kTicksPerBeat;
        editor->viewState.rangeEnabled = true;
    }
    main->PostMessage(&assign);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() == versions + 1; }));
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    const int32 bar = 5 * Song::kTicksPerBeat;
    EXPECT_EQ(RootsAt(editor, {10, bar - 10, bar + 10, 2 * bar - 10}), (std::vector<int32>{2, 2, 7, 7}));
    EXPECT_TRUE(program.Quit());
}

// A progression dropped on the ruler fills the timeline region as the region's own command does; without
// a region the drop changes nothing.
TEST(ProgressionToRegionProgramTest, AProgressionDroppedOnTheRulerFillsTheRegion) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    VARNEditor* editor = VARNEditor::Instance();
    auto* view = dynamic_cast<SongEditor*>(main->FindView("SongView"));
    auto* context = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
    ASSERT_TRUE(view != nullptr && context != nullptr);
    CxPoint onRuler;
    ASSERT_TRUE(OnTheRuler(main, view, &onRuler));
    ChordProgression progression;
    Fill(progression, "Two", {"Dm", "G"});
    auto drop = [&] {
        CxMessage message(FourCC("DRpr"));
        message.AddPoint("drop_point", onRuler);
        AddProgression(message, "chordprogression", progression);
        main->PostMessageTo(&message, context);
        ASSERT_TRUE(UIDriver::WaitIdle(main));
    };
    const int32 versions = TheHistory().CountVersions();
    drop();
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    EXPECT_EQ(TheHistory().CountVersions(), versions);
    EXPECT_EQ(RootsAt(editor, {100, 1100}), (std::vector<int32>{0, 5}));

    // The region as a drag on the ruler leaves it.
    {
        UIViewLock views(main);
        context->regionStart = 0;
        context->regionEnd = 2048;
        context->regionEnabled = true;
        context->regionChanged();
    }
    drop();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() == versions + 1; }));
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    EXPECT_EQ(RootsAt(editor, {100, 2000, 2100, 3100}), (std::vector<int32>{2, 7, 7, 0}));
    EXPECT_TRUE(program.Quit());
}

// One chord cannot be laid out over a region of twelve beats in bars of four: the box says so with the
// layout's figures, and the chord takes the whole region.
TEST(ProgressionToRegionProgramTest, AProgressionThatCannotBeLaidOutSaysSoInABox) {
    ModalScriptScope modals;
    modals.Button(0);
    ProgramHarness program;
    UIWindow* main = program.Start();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    VARNEditor* editor = VARNEditor::Instance();
    auto* view = dynamic_cast<SongEditor*>(main->FindView("SongView"));
    auto* context = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
    ASSERT_TRUE(view != nullptr && context != nullptr);
    CxPoint onRuler;
    ASSERT_TRUE(OnTheRuler(main, view, &onRuler));
    {
        UIViewLock views(main);
        context->regionStart = 0;
        context->regionEnd = 12 * Song::kTicksPerBeat;
        context->regionEnabled = true;
        context->regionChanged();
    }
    ChordProgression progression;
    Fill(progression, "One", {"Am"});
    CxMessage drop(FourCC("DRpr"));
    drop.AddPoint("drop_point", onRuler);
    AddProgression(drop, "chordprogression", progression);
    main->PostMessageTo(&drop, context);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return !ModalScriptScope::Records().empty(); }));
    const ModalRecord shown = ModalScriptScope::Records()[0];
    EXPECT_EQ(shown.title, "Progression Error");
    ASSERT_FALSE(shown.texts.empty());
    EXPECT_EQ(
        shown.texts[0],
        "Progression 'One' could not be assigned!\nSignature:4  Chords:1  Beats:12  LFI:12  Remained:4");
    ASSERT_TRUE(UIDriver::WaitIdle(main));
    EXPECT_EQ(RootsAt(editor, {100, 2100, 3000, 3100}), (std::vector<int32>{9, 9, 9, 0}));
    EXPECT_TRUE(program.Quit());
}

} // namespace
