// A musician arranging in the running program: chords typed into the first section, a phrase dragged
// onto the second track, playback from the keyboard, the result saved and the last step undone.
#include "App/Inspectors/NoteInspector.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/Shell/Hosting/LaneNoteInspector.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Session/TrackTemplateDB.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "BaseClasses/Tracks/TrackTestSupport.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Platform/NativeWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/ProgramHarness.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The current composition for a scope; released however the scope ends, so a failed check never leaves
// the program waiting for it.
struct HeldSong {
    explicit HeldSong(VARNEditor* editor) : song(editor->LockCurrentSong()) {}
    ~HeldSong() {
        if (song != nullptr)
            VARNEditor::UnlockSong(song);
    }
    HeldSong(const HeldSong&) = delete;
    HeldSong& operator=(const HeldSong&) = delete;
    Song* song;
};

std::vector<std::string> FirstChords(Song& song, int32 count) {
    std::vector<std::string> names;
    int32 tick = 0;
    for (int32 i = 0; i < count; ++i) {
        SongFragment* section = song.FragmentAt(tick, -1);
        if (section == nullptr)
            break;
        Chord chord = section->chord;
        const char* name = chord.DisplayName(false, 0, section->GetScale());
        names.emplace_back(name != nullptr ? name : "");
        tick = section->position + section->length;
    }
    return names;
}

// The looper rebuilds the lanes under the view lock as the composition changes: read under it.
CxPoint RowCentre(SongEditor* view, int32 kind, int32 nth) {
    UIViewLock views(view->Window());
    int32 seen = 0;
    for (int32 i = 0; i < view->CountRows(); ++i) {
        const SongEditorRow& row = view->RowAt(i);
        if (row.kind == kind && seen++ == nth) {
            const CxRect rect = view->RowWindowRect(row);
            return CxPoint(rect.left, (rect.top + rect.bottom) / 2);
        }
    }
    return CxPoint(-1, -1);
}

// The program started as it starts, its song editor found.
class SongEditorArrangingProgram : public ::testing::Test {
protected:
    void SetUp() override {
        window = program.Start();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(program.WaitStarted());
        editor = VARNEditor::Instance();
        view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
        ASSERT_NE(view, nullptr);
    }
    // After the test changed the composition directly: the view rebuilt and drawn, one undo step.
    void ShowChanges(const char* step) {
        ASSERT_TRUE(window->LockViews());
        view->Refresh();
        window->UnlockViews();
        editor->AddHistoryStep(step);
        ASSERT_TRUE(window->UpdateNow());
    }
    // The mode changes on the editor's looper under the window's view lock: read under it.
    bool InMode(int32 mode) {
        UIViewLock views(window);
        return view->EditMode() == mode;
    }

    ProgramHarness program;
    UIWindow* window = nullptr;
    VARNEditor* editor = nullptr;
    SongEditor* view = nullptr;
};

TEST_F(SongEditorArrangingProgram, TypedChordsADraggedPhraseAndSpaceEndInTheSavedFileAndUndo) {
    const std::string path = program.Documents() + "/arranged.qvCOMP";

    // A phrase on the first track, a second, empty track to drag it to; the composition gets a file of
    // its own.
    Phrase* phrase = tracktest::ChordPhrase(1);
    {
        HeldSong held(editor);
        ASSERT_NE(held.song, nullptr);
        ASSERT_GE(held.song->CountTracks(), 1);
        ASSERT_TRUE(held.song->TrackAt(0)->AddPhrase(phrase, 0));
        held.song->CreateTrack(nullptr, 0);
        held.song->SetFilePath(path.c_str());
    }
    ShowChanges("Track added");
    const int32 versions = TheHistory().CountVersions();

    // A press on the first section opens Quick Suggestions and the chord entry menu above the section;
    // its "Keyboard" opens the typed-chord field; Enter lays the chords on.
    const CxPoint master = RowCentre(view, kMasterTrackRow, 0);
    ASSERT_GE(master.x, 0.0f);
    ASSERT_TRUE(UIDriver::Click(window, CxPoint(master.x + 20, master.y)));
    UIView* keyboard = nullptr;
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (!window->LockViews())
            return false;
        UIView* menu = window->FindViewInLayers("chordentrymenu");
        keyboard = menu != nullptr ? menu->FindChild("Keyboard") : nullptr;
        window->UnlockViews();
        return keyboard != nullptr;
    }));
    ASSERT_TRUE(window->LockViews());
    const CxRect key = keyboard->Frame();
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(window, CxPoint((key.left + key.right) / 2, (key.top + key.bottom) / 2)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window->TextEditState() == UIWindow::kTextEditOpen; }));
    ASSERT_TRUE(UIDriver::TypeText(window, "Am F C G"));
    ASSERT_TRUE(UIDriver::Key(window, 0xFF0D));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() == versions + 1; }));

    // The phrase dragged from the first track's lane onto the second's.
    const CxPoint from = RowCentre(view, kTrackRow, 0);
    const CxPoint to = RowCentre(view, kTrackRow, 1);
    ASSERT_GE(to.x, 0.0f);
    ASSERT_TRUE(UIDriver::Drag(window, CxPoint(from.x + 30, from.y), CxPoint(to.x + 30, to.y), 6));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() == versions + 2; }));
    {
        HeldSong held(editor);
        EXPECT_TRUE(held.song->TrackAt(1)->ContainsPhrase(phrase));
    }

    // Space plays, and again stops.
    PlaybackControl* control = PlaybackControl::Get();
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(UIDriver::Key(window, ' '));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->IsPlaying(); }, 20));
    ASSERT_TRUE(UIDriver::Key(window, ' '));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying(); }, 20));

    // Ctrl+S writes the file, which holds the chords and the moved phrase.
    ASSERT_TRUE(UIDriver::Key(window, 's', kNativeControl));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(path); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    Song saved;
    ASSERT_EQ(saved.Load(path.c_str()), 0);
    EXPECT_EQ(FirstChords(saved, 4), (std::vector<std::string>{"Am", "F", "C", "G"}));
    ASSERT_GE(saved.CountTracks(), 2);
    EXPECT_EQ(saved.TrackAt(0)->TrackPhraseCount(), 0);
    EXPECT_EQ(saved.TrackAt(1)->TrackPhraseCount(), 1);

    // Ctrl+Z takes the drag back; the chords stay.
    ASSERT_TRUE(UIDriver::Key(window, 'z', kNativeControl));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    {
        HeldSong held(editor);
        ASSERT_NE(held.song, nullptr);
        EXPECT_EQ(held.song->TrackAt(0)->TrackPhraseCount(), 1);
        EXPECT_EQ(held.song->TrackAt(1)->TrackPhraseCount(), 0);
        EXPECT_EQ(FirstChords(*held.song, 4), (std::vector<std::string>{"Am", "F", "C", "G"}));
    }
    EXPECT_TRUE(program.Quit());
}

TEST_F(SongEditorArrangingProgram, APhraseMutedByItsBoxShiftDraggedAndDoubleClickedOpensInThePhraseEditor) {
    const std::string path = program.Documents() + "/lane.qvCOMP";
    Phrase* phrase = tracktest::ChordPhrase(2);
    {
        HeldSong held(editor);
        ASSERT_NE(held.song, nullptr);
        ASSERT_GE(held.song->CountTracks(), 1);
        ASSERT_TRUE(held.song->TrackAt(0)->AddPhrase(phrase, 0));
        held.song->SetFilePath(path.c_str());
    }
    ShowChanges("Phrase added");
    const int32 versions = TheHistory().CountVersions();

    // The lane's piano roll takes the press on the mute box above the block.
    PhraseEditorElement* lane = view->PianoRolls().front();
    CxRect block, mute;
    ASSERT_TRUE(window->LockViews());
    block = lane->PhraseRect(phrase);
    mute = lane->MuteBoxRect(phrase);
    window->UnlockViews();
    ASSERT_TRUE(mute.IsValid());
    ASSERT_TRUE(UIDriver::Click(window, CxPoint((mute.left + mute.right) / 2, mute.bottom - 3)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() == versions + 1; }));
    EXPECT_NE(phrase->muted, 0);

    // Shift and a drag of two beats to the right move the notes inside the phrase, not the phrase.
    const CxPoint inside(block.left + 40, (block.top + block.bottom) / 2);
    const CxPoint right(inside.x + float(2 * view->Zoom()), inside.y);
    ASSERT_TRUE(UIDriver::Drag(window, inside, right, 4, kNativeShift));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() == versions + 2; }));
    EXPECT_EQ(phrase->timeoffset, 512);
    EXPECT_EQ(phrase->start, 0);

    ASSERT_TRUE(UIDriver::Key(window, 's', kNativeControl));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(path); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    Song saved;
    ASSERT_EQ(saved.Load(path.c_str()), 0);
    ASSERT_EQ(saved.TrackAt(0)->TrackPhraseCount(), 1);
    EXPECT_NE(saved.TrackAt(0)->TrackPhraseAt(0)->muted, 0);
    EXPECT_EQ(saved.TrackAt(0)->TrackPhraseAt(0)->timeoffset, 512);

    // Undo takes the offset back; the mute stays.
    ASSERT_TRUE(UIDriver::Key(window, 'z', kNativeControl));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    {
        HeldSong held(editor);
        ASSERT_NE(held.song, nullptr);
        ASSERT_EQ(held.song->TrackAt(0)->TrackPhraseCount(), 1);
        EXPECT_EQ(held.song->TrackAt(0)->TrackPhraseAt(0)->timeoffset, 0);
        EXPECT_NE(held.song->TrackAt(0)->TrackPhraseAt(0)->muted, 0);
    }

    // A double click on the phrase opens it in the Phrase Editor tab.
    ASSERT_TRUE(window->UpdateNow());
    Phrase* restored = nullptr;
    {
        HeldSong held(editor);
        restored = held.song->TrackAt(0)->TrackPhraseAt(0);
    }
    lane = view->PianoRolls().front();
    ASSERT_TRUE(window->LockViews());
    block = lane->PhraseRect(restored);
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::DoubleClick(window, CxPoint(block.left + 40, (block.top + block.bottom) / 2)));
    UITabView* tabs = editor->MainTabs();
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return tabs->Selection() == tabs->IndexOf("Phrase Editor"); }));
    EXPECT_EQ(editor->PhraseEditorPanelData().sourcePhrase, restored);
    EXPECT_TRUE(program.Quit());
}

TEST_F(SongEditorArrangingProgram,
       ATemplateOrInstrumentBelowTheTracksAddsATrackAndATemplateOnALaneReplacesIt) {
    ASSERT_NE(gTrackTemplateDB, nullptr);
    int32 tracks = 0;
    int32 firstId = 0;
    {
        HeldSong held(editor);
        ASSERT_NE(held.song, nullptr);
        ASSERT_GE(held.song->CountTracks(), 1);
        Track* lead = held.song->TrackAt(0);
        lead->SetName("Lead");
        // Rows low enough that the two tracks the drops add leave room below them.
        lead->SetHeight(120);
        ASSERT_EQ(gTrackTemplateDB->StoreTrack(lead, "Lead Template", "Mine"), 0);
        tracks = held.song->CountTracks();
        firstId = lead->GetId();
    }
    const Record2* record = nullptr;
    {
        // The browser's looper sorts the library's records after the store: walked under its lock.
        CxAutoLock library(gTrackTemplateDB->lock.get());
        for (int32 i = 0; i < gTrackTemplateDB->CountRecords(); ++i)
            if (std::string(gTrackTemplateDB->RecordAt(i)->name) == "Lead Template")
                record = gTrackTemplateDB->RecordAt(i);
    }
    ASSERT_NE(record, nullptr);
    auto* context = dynamic_cast<Context*>(view->Target());
    ASSERT_NE(context, nullptr);
    auto drop = [&](CxPoint at) {
        CxMessage message(FourCC("DRtt"));
        message.AddPoint("drop_point", at);
        message.AddPointer("record", record);
        context->PostMessage(&message, true, 0);
    };
    auto count = [&] {
        HeldSong held(editor);
        return held.song != nullptr ? held.song->CountTracks() : -1;
    };
    const CxRect frame = view->Frame();
    const int32 versions = TheHistory().CountVersions();
    // Below the last row of the header column: a new track.
    drop(CxPoint(frame.left + 20, frame.bottom - 4));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return count() == tracks + 1; }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() == versions + 1; }));
    // An instrument dropped there makes a track too.
    ASSERT_NE(gInstrumentDB, nullptr);
    const Instrument* piano = gInstrumentDB->FindGeneralMidiProgram(0);
    ASSERT_NE(piano, nullptr);
    CxMessage instrument(FourCC("DRin"));
    instrument.AddPoint("drop_point", CxPoint(frame.left + 20, frame.bottom - 4));
    instrument.AddPointer("instrument", piano);
    context->PostMessage(&instrument, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return count() == tracks + 2; }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() == versions + 2; }));

    // On the first track's lane: that track gives way to the template's.
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const CxPoint lane = RowCentre(view, kTrackRow, 0);
    ASSERT_GE(lane.x, 0.0f);
    drop(CxPoint(lane.x + 40, lane.y));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() == versions + 3; }));
    int32 secondId = 0;
    {
        HeldSong held(editor);
        ASSERT_NE(held.song, nullptr);
        EXPECT_EQ(held.song->CountTracks(), tracks + 2);
        EXPECT_NE(held.song->TrackAt(0)->GetId(), firstId);
        EXPECT_STREQ(held.song->TrackAt(0)->GetName().Text(), "Lead");
        secondId = held.song->TrackAt(0)->GetId();
    }
    const auto description = [](int32 version) {
        std::string text;
        TheHistory().GetVersionInfo(version, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &text,
                                    nullptr, nullptr);
        return text;
    };
    // The lane's step names the track that gave way; the header's says only that one did.
    EXPECT_EQ(description(versions + 2), "Track 'Lead' replaced with template");
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const CxPoint header = RowCentre(view, kTrackRow, 0);
    drop(CxPoint(view->Frame().left + 20, header.y));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TheHistory().CountVersions() == versions + 4; }));
    EXPECT_EQ(description(versions + 3), "Track replaced with template");
    {
        HeldSong held(editor);
        ASSERT_NE(held.song, nullptr);
        EXPECT_EQ(held.song->CountTracks(), tracks + 2);
        EXPECT_NE(held.song->TrackAt(0)->GetId(), secondId);
    }
    EXPECT_TRUE(program.Quit());
}

// The composition's horizontal scroll bar: its knob's right end dragged to the left makes the knob stand
// for more content, so the composition is drawn wider (a larger zoom), and its left edge stays.
TEST_F(SongEditorArrangingProgram, ARegionDrawnOnTheRulerIsWhatTheRegionLoopPlaysAtOnce) {
    PlaybackControl* control = PlaybackControl::Get();
    ASSERT_NE(control, nullptr);
    control->Panel()->SetRegionPlay(true);
    SongPlayer* player = RTAudioEngine::Get() != nullptr ? RTAudioEngine::Get()->FirstPlayer() : nullptr;
    ASSERT_NE(player, nullptr);
    CxRect ruler;
    {
        UIViewLock views(window);
        for (int32 i = 0; i < view->CountRows(); ++i)
            if (view->RowAt(i).kind == kRulerRow)
                ruler = view->RowWindowRect(view->RowAt(i));
    }
    ASSERT_GT(ruler.Width(), 400.0f);
    auto* context = dynamic_cast<SongEditorContext*>(view->Target());
    ASSERT_NE(context, nullptr);
    // Drawn on the ruler's upper half: the player's range is the region as soon as it is let go.
    const float upper = ruler.top + 3;
    ASSERT_TRUE(
        UIDriver::Drag(window, CxPoint(ruler.left + 100, upper), CxPoint(ruler.left + 300, upper), 6));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    int32 start = 0, end = 0;
    {
        UIViewLock views(window);
        start = context->regionStart;
        end = context->regionEnd;
    }
    ASSERT_LT(start, end);
    EXPECT_EQ(player->startTick.load(), start);
    EXPECT_EQ(player->endTick, end);
    // A click away from it clears the region: the whole composition plays again.
    const CxPoint away(ruler.left + 40, upper);
    ASSERT_TRUE(UIDriver::Click(window, away));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(player->endTick, -1);
    EXPECT_EQ(player->startTick.load(), 0);
    control->Panel()->SetRegionPlay(false);
    EXPECT_TRUE(program.Quit());
}

TEST_F(SongEditorArrangingProgram, TheScrollBarsKnobEndZoomsTheComposition) {
    auto* scroller = dynamic_cast<UIScrollView*>(window->FindView("scrollg"));
    ASSERT_NE(scroller, nullptr);
    ASSERT_EQ(scroller->Target(), view);
    UIScrollBar* bar = scroller->ScrollBar(0);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(window->UpdateNow());
    ASSERT_TRUE(window->LockViews());
    const CxRect knob = bar->RecordedKnobRect();
    const int32 zoom = view->Zoom();
    window->UnlockViews();
    ASSERT_GT(knob.Width(), 60.0f);
    const CxPoint grip(knob.right - 4, (knob.top + knob.bottom) / 2);
    // The knob's loop polls the pointer: each move waits until a poll after it began.
    auto* native = dynamic_cast<NativeWindowHeadless*>(window->Native());
    ASSERT_NE(native, nullptr);
    const int32 x = int32(grip.x), y = int32(grip.y);
    native->InjectMotion(x, y, 0);
    int32 polls = native->PointerPolls();
    native->InjectButton(x, y, 1, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return native->PointerPolls() > polls + 1; }));
    for (int32 step = 1; step <= 4; ++step) {
        polls = native->PointerPolls();
        native->InjectMotion(x - int32(knob.Width() / 8) * step, y, 0);
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return native->PointerPolls() > polls + 1; }));
    }
    native->InjectButton(x - int32(knob.Width() / 8) * 4, y, 1, false, 0);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return view->Zoom() > zoom; }));
    EXPECT_EQ(view->ScrollOffset().x, 0.0f);
    EXPECT_TRUE(program.Quit());
}

// Switching modes from the keys: the idea tool starts with no phrase selected.
TEST_F(SongEditorArrangingProgram, TheIdeaToolStartsWithNoPhraseSelected) {
    auto* context = dynamic_cast<SongEditorContext*>(view->Target());
    ASSERT_NE(context, nullptr);
    auto switchTo = [&](int32 mode) {
        CxMessage change(SongEditorContext::kEditModeChange);
        change.AddInt32("mode", mode);
        context->PostMessage(&change, false, 0);
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return InMode(mode); }));
        ASSERT_TRUE(UIDriver::WaitIdle(window));
    };
    auto selected = [&] {
        // The selection marks are the views': they are read under the window's lock.
        UIViewLock views(window);
        HeldSong held(editor);
        int32 count = 0;
        for (int32 t = 0; held.song != nullptr && t < held.song->CountTracks(); ++t)
            for (int32 p = 0; p < held.song->TrackAt(t)->TrackPhraseCount(); ++p)
                count += held.song->TrackAt(t)->TrackPhraseAt(p)->selected ? 1 : 0;
        return count;
    };
    {
        UIViewLock views(window);
        HeldSong held(editor);
        ASSERT_NE(held.song, nullptr);
        ASSERT_GT(held.song->CountTracks(), 0);
        Track* track = held.song->TrackAt(0);
        Phrase* phrase = tracktest::ChordPhrase(1);
        ASSERT_TRUE(track->AddPhrase(phrase, 0));
        phrase->selected = true;
    }
    ShowChanges("Phrase added");
    ASSERT_EQ(selected(), 1);
    switchTo(4);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return selected() == 0; }));
    switchTo(0);
    EXPECT_TRUE(program.Quit());
}

// Leaving note editing takes the Note inspector that showed its notes along; the program then quits
// while the panel still fades out.
TEST_F(SongEditorArrangingProgram, LeavingNoteEditingClosesTheNoteInspector) {
    auto* context = dynamic_cast<SongEditorContext*>(view->Target());
    ASSERT_NE(context, nullptr);
    auto switchTo = [&](int32 mode) {
        CxMessage change(SongEditorContext::kEditModeChange);
        change.AddInt32("mode", mode);
        context->PostMessage(&change, false, 0);
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return InMode(mode); }));
        ASSERT_TRUE(UIDriver::WaitIdle(window));
    };
    switchTo(1);
    NoteInspector* notes = editor->LaneNotes()->Inspector();
    ASSERT_NE(notes, nullptr);
    UIInspector::SetAnimationOverrides(notes, 0, 60000000);
    OpenInspector(notes->Link(), window, CxPoint(300, 300), 25);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(notes->Link()); }));
    switchTo(0);
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return !PanelLinkIsShown(notes->Link()); }));
    // Back in note editing the panel stays closed until it is asked for.
    switchTo(1);
    EXPECT_FALSE(PanelLinkIsShown(notes->Link()));
    EXPECT_TRUE(program.Quit());
}

// The Note inspector closed by its box while note editing, and the program quit while the panel still
// fades out: the window that goes takes the fading layer, the inspector its own panel, each once.
TEST_F(SongEditorArrangingProgram, QuittingWhileTheClosedNoteInspectorFadesOutFreesItsPanelOnce) {
    auto* context = dynamic_cast<SongEditorContext*>(view->Target());
    ASSERT_NE(context, nullptr);
    CxMessage change(SongEditorContext::kEditModeChange);
    change.AddInt32("mode", 1);
    context->PostMessage(&change, false, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return InMode(1); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    NoteInspector* notes = editor->LaneNotes()->Inspector();
    ASSERT_NE(notes, nullptr);
    // Shown at once; the fade out lasts beyond the quit.
    UIInspector::SetAnimationOverrides(notes, 0, 60000000);
    OpenInspector(notes->Link(), window, CxPoint(300, 300), 25);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PanelLinkIsShown(notes->Link()); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    UIView* close = viewsearch::FindIn(window, notes->Link().panelView,
                                       [](UIView* each) { return std::string(each->Name()) == "close"; });
    ASSERT_NE(close, nullptr);
    CxPoint centre;
    ASSERT_TRUE(viewsearch::UnderViewLock(window, [&] {
        centre = viewsearch::Centre(close);
        return true;
    }));
    ASSERT_TRUE(UIDriver::Click(window, centre));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !PanelLinkIsShown(notes->Link()); }));
    ASSERT_TRUE(viewsearch::UnderViewLock(window, [&] {
        UILayer* fading = notes->ClosingLayerCell()->load();
        return fading != nullptr && window->HasLayer(fading);
    }));
    EXPECT_TRUE(program.Quit());
}

} // namespace
