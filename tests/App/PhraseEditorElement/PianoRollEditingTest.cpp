// Editing notes with the mouse in a song-editor lane and in the rhythm and envelope rows, driven through
// a headless window's injected presses, moves and releases; the drags' polls are stepped.
#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Generators/LineGenerators.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/AbsoluteNote.h"
#include "support/BuiltinFaces.h"
#include "support/HeardNotes.h"
#include "support/RecordedEditKinds.h"
#include "support/Screenshots.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32 kShift = kNativeShift;
constexpr uint32 kCtrl = kNativeControl;

class PianoRollLaneTest : public BuiltinFacesTest {
protected:
    void SetUp() override {
        BuiltinFacesTest::SetUp();
        ModelSettings::ResetAll();
        NativeWindowHeadless::ResetVirtualKeys();
        SongEditorContext::RegisterColorRoles(manager);
        songtest::Build(song, {songtest::Node("Verse", {songtest::LineOf("V1", {"C", "C", "C", "C"})})});
        track = song.CreateTrack(nullptr, 0);
        recorded_edits::Clear();
        PhraseEditorElement::SetEditRecorder(&recorded_edits::Record);
        window = std::make_unique<TestWindow>(900, 300);
    }
    void TearDown() override {
        if (element != nullptr) {
            window->window->LockViews();
            element->ClearContents();
            window->window->UnlockViews();
        }
        window.reset();
        PhraseEditorElement::SetEditRecorder(nullptr);
        NativeWindowHeadless::ResetVirtualKeys();
        ModelSettings::ResetAll();
        BuiltinFacesTest::TearDown();
    }
    // A new window and track, for the next case of a table: presses at one place of one window would
    // make a double click.
    void Fresh() {
        if (element != nullptr) {
            window->window->LockViews();
            element->ClearContents();
            window->window->UnlockViews();
            element = nullptr;
        }
        window = std::make_unique<TestWindow>(900, 300);
        track = song.CreateTrack(nullptr, 0);
        recorded_edits::Clear();
    }
    // A lane of the track at the zoom; pitches 48 to 72 in rows of 10 pixels.
    void MakeLane(int32 zoom, int32 elementMode = PhraseEditorElement::kModeLaneNotes,
                  uint64 elementFlags = 0) {
        Shape(new PhraseEditorElement(elementFlags, elementMode), zoom, 4096);
        element->AddTrack(track);
        element->SetUserContext(&context);
        Show();
    }
    // The element becomes the test's, at the zoom over 0..end, with pitches 48 to 72 in rows of 10 pixels
    // and a snap of 64.
    void Shape(PhraseEditorElement* made, int32 zoom, int32 end) {
        element = made;
        element->SetZoom(zoom);
        element->SetVisibleRange(0, end);
        element->SetMaxRowHeight(10);
        element->SetMinRowHeight(10);
        element->SetHeight(250);
        element->SetPitchRange(72, 48);
        element->SetSnap(64);
    }
    // Placed in the window below a strip of 20 pixels and painted once.
    void Show() {
        element->Rebuild();
        window->window->LockViews();
        element->MoveTo(CxPoint(0, 20), false);
        element->ResizeTo(880, 250, false);
        window->window->UnlockViews();
        window->Add(element);
        Paint();
    }
    Phrase* AddPhrase(int32 start, int32 length, std::initializer_list<PhraseNote> notes) {
        auto* phrase = new Phrase(nullptr);
        phrase->SetLength(length);
        for (const PhraseNote& note : notes)
            phrase->definition.AddNote(note);
        EXPECT_TRUE(track->AddPhrase(phrase, start));
        phrase->PrepareEditBase();
        element->RenderEdited(phrase);
        element->Rebuild();
        Paint();
        return phrase;
    }
    void Paint() {
        element->Invalidate(0);
        ASSERT_TRUE(window->window->UpdateNow());
    }
    int32 X(int32 tick) const {
        return int32(element->Frame().left) +
               int32((int64(tick - element->VisibleStart()) * element->Zoom()) >> 8);
    }
    int32 Y(int32 pitch) const { return int32(element->PitchToY(float(pitch)) - element->RowHeight() / 2); }
    void Press(int32 x, int32 y, uint32 modifiers) { window->native->InjectButton(x, y, 1, true, modifiers); }
    void Release(int32 x, int32 y) { window->native->InjectButton(x, y, 1, false, 0); }
    // The release comes at the press's first poll, so that the worker reads the keys held at the press.
    void Click(int32 x, int32 y, uint32 modifiers) {
        NativeWindowHeadless* native = window->native;
        SteppedSnooze snooze([&](int32 count, int64) {
            if (count == 1)
                native->InjectButton(x, y, 1, false, 0);
        });
        Press(x, y, modifiers);
        ASSERT_TRUE(window->Settle());
        if (SteppedSnooze::Sleeps() == 0) {
            Release(x, y);
            ASSERT_TRUE(window->Settle());
        }
    }
    void DoubleClick(int32 x, int32 y, uint32 modifiers) {
        window->native->InjectClicks(x, y, 1, 2, modifiers);
        ASSERT_TRUE(window->Settle());
    }
    // A press at from, held for `hold` polls, moved to `to`, released: each injection waits until the
    // window delivered it, so the drag's next poll sees it.
    void Drag(CxPoint from, CxPoint to, uint32 modifiers, int32 hold = 0) {
        NativeWindowHeadless* native = window->native;
        trackedDuringDrag = 0;
        SteppedSnooze snooze([&](int32 count, int64) {
            trackedDuringDrag = std::max(trackedDuringDrag, window->window->TrackingCount());
            if (count == hold + 1) {
                native->InjectMotion(int32(to.x), int32(to.y), modifiers);
                WaitUntil([&] { return native->PendingEvents() == 0; });
            } else if (count == hold + 4) {
                native->InjectButton(int32(to.x), int32(to.y), 1, false, 0);
                WaitUntil([&] { return native->PendingEvents() == 0; });
            }
        });
        Press(int32(from.x), int32(from.y), modifiers);
        ASSERT_TRUE(window->Settle());
    }
    // A line or freehand phrase through the points (tick, pitch), generated once.
    Phrase* AddCurve(int32 start, bool freehand, std::initializer_list<std::pair<int32, float>> points) {
        window->window->LockViews();
        auto* phrase = new Phrase(nullptr);
        if (freehand)
            DefineFreehandGenerator(phrase->definition);
        else
            DefineLineGenerator(phrase->definition);
        GeneratorDescriptor* curve = phrase->definition.generator.get();
        curve->ClearPoints(0);
        for (const auto& [tick, value] : points)
            curve->AppendPoint(0, tick, value, 0);
        EXPECT_TRUE(track->AddPhrase(phrase, start));
        track->InvalidateAll(true);
        track->Update();
        window->window->UnlockViews();
        element->Rebuild();
        Paint();
        return phrase;
    }
    CxPoint CurvePoint(Phrase* phrase, int32 index) const {
        CxPoint at;
        EXPECT_TRUE(element->CurvePointAt(phrase, index, &at));
        return at;
    }
    int32 TrackNoteCount() const {
        int32 count = 0;
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
            count += track->TrackPhraseAt(i)->flattened.CountNotes();
        return count;
    }

    // The Phrase Editor tab's piano roll (phrase-list form) editing the phrase, no pitch column, pitches
    // 48 to 72 in rows of 10 pixels; its notices go to the window and are heard here.
    Phrase* MakeEditor(int32 zoom, int32 length, std::initializer_list<PhraseNote> notes, uint64 extra = 0) {
        Shape(new PhraseEditorElement(PhraseEditorElement::kPositionMarker | extra,
                                      PhraseEditorElement::kModePhraseEditor),
              zoom, length);
        element->SetNoteSelectionMessage(kSelectionNotice);
        element->SetChangeMessage(kChangeNotice);
        element->SetPositionCallback([this](int32 tick) { markedTicks.push_back(tick); });
        edited = std::make_unique<Phrase>(nullptr);
        edited->SetLength(length);
        for (const PhraseNote& note : notes)
            edited->flattened.AddNote(note);
        edited->flattened.length = length;
        element->AddPhrase(edited.get());
        for (const uint32 code : {kSelectionNotice, kChangeNotice, kMenuRequest})
            window->window->AddHandler(code, &Notice, this);
        Show();
        return edited.get();
    }
    static bool Notice(void* cookie, CxMessage* message) {
        auto* self = static_cast<PianoRollLaneTest*>(cookie);
        std::lock_guard guard(self->heardLock);
        self->heard.push_back(message->what);
        return true;
    }
    // The notices the window took since the last call, in order, once it is idle.
    std::vector<uint32> TakeHeard() {
        EXPECT_TRUE(WaitUntil([this] { return window->window->IsIdle(); }));
        std::lock_guard guard(heardLock);
        return std::move(heard);
    }
    static constexpr uint32 kSelectionNotice = FourCC("nSel");
    static constexpr uint32 kChangeNotice = FourCC("PEch");
    static constexpr uint32 kMenuRequest = FourCC("open");
    std::unique_ptr<Phrase> edited;
    std::vector<int32> markedTicks;
    std::mutex heardLock;
    std::vector<uint32> heard;

    // The most tracking loops the window counted during the last Drag.
    int32 trackedDuringDrag = 0;
    StandardHarmonyLibraries libraries;
    Song song;
    Track* track = nullptr;
    Context context{"lanecontext", nullptr};
    std::unique_ptr<TestWindow> window;
    PhraseEditorElement* element = nullptr;
};

TEST_F(PianoRollLaneTest, ADoubleClickWithShiftMakesAOneTickNoteInANewPhraseOnTheBeat) {
    MakeLane(64);
    // 75 pixels at 64 pixels a beat is tick 300; Shift snaps to single ticks.
    DoubleClick(X(300), Y(60), kShift);
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    Phrase* phrase = track->TrackPhraseAt(0);
    EXPECT_EQ(phrase->Start(), 256);
    ASSERT_EQ(phrase->flattened.CountNotes(), 1);
    const PhraseNote& note = phrase->flattened.NoteAt(0);
    EXPECT_EQ(note.startbeat, 44);
    EXPECT_EQ(note.notelength, 1);
    EXPECT_EQ(note.pitch, 60);
    EXPECT_NE(note.noteflags & PhraseNote::kSelected, 0u);
    // The note reached the main notes and the undo history.
    EXPECT_EQ(phrase->definition.CountNotes(), 1);
    EXPECT_EQ(recorded_edits::Recorded(), std::vector<int32>{PhraseEditorElement::kEditNotesCreated});
    // And the window shows it.
    Paint();
    float l, t, r, b;
    element->NoteRect(phrase, note, &l, &t, &r, &b);
    EXPECT_NE(window->native->PresentedPixel(int32(l), int32((t + b) / 2)),
              window->native->PresentedPixel(int32(l) + 30, int32((t + b) / 2)));
}

TEST_F(PianoRollLaneTest, CtrlAltDoubleClickStacksTheSixChordNotes) {
    MakeLane(64);
    // Alt is read from the keyboard; a Ctrl-click on empty space creates.
    Click(X(512), Y(60), kCtrl | kNativeAlt);
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    const PhraseDefinition& notes = track->TrackPhraseAt(0)->flattened;
    ASSERT_EQ(notes.CountNotes(), 6);
    for (int32 i = 0; i < 6; ++i) {
        EXPECT_EQ(notes.NoteAt(i).noteflags & 0x111u, 0x111u);
        EXPECT_EQ(notes.NoteAt(i).noteindex, i);
        EXPECT_EQ(notes.NoteAt(i).startbeat, 0);
    }
}

TEST_F(PianoRollLaneTest, ADoubleClickOnANoteStartJoinsAndOneTickLaterDivides) {
    struct Case {
        int32 offset;
        std::vector<int32> starts;
        std::vector<int32> lengths;
        int32 kind;
    };
    const Case cases[] = {
        {0, {0}, {512}, PhraseEditorElement::kEditNotesJoined},
        {1, {0, 256, 257}, {256, 1, 255}, PhraseEditorElement::kEditNoteDivided},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        Fresh();
        // One pixel a tick.
        MakeLane(256);
        Phrase* phrase = AddPhrase(0, 512, {Absolute(60, 0, 256), Absolute(60, 256, 256)});
        DoubleClick(X(256 + c.offset), Y(60), kShift);
        const PhraseDefinition& notes = phrase->flattened;
        ASSERT_EQ(notes.CountNotes(), int32(c.starts.size()));
        for (size_t i = 0; i < c.starts.size(); ++i) {
            EXPECT_EQ(notes.NoteAt(int32(i)).startbeat, c.starts[i]);
            EXPECT_EQ(notes.NoteAt(int32(i)).notelength, c.lengths[i]);
        }
        EXPECT_EQ(recorded_edits::Recorded(), std::vector<int32>{c.kind});
        // The edit is the phrase's: its main notes follow.
        EXPECT_EQ(phrase->definition.CountNotes(), int32(c.starts.size()));
    }
}

TEST_F(PianoRollLaneTest, DraggedNotesMoveInTimeAndPitchAndThePhraseFollowsInWholeBeats) {
    struct Case {
        int32 dx;
        int32 rows;
        int32 phraseStart;
        int32 phraseLength;
        int32 noteStart;
        int32 pitch;
    };
    const Case cases[] = {
        // 300 ticks before the phrase start: two beats more in front.
        {-75, 0, 512, 512, 212, 60},
        // One row up: a semitone higher, same place.
        {0, 1, 1024, 256, 0, 61},
        // Less than half the snap of 64 ticks: nowhere.
        {7, 0, 1024, 256, 0, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx * 100 + c.rows);
        Fresh();
        MakeLane(64);
        Phrase* phrase = AddPhrase(1024, 256, {Absolute(60, 0, 128)});
        const CxPoint from(float(X(1024) + 4), float(Y(60)));
        const CxPoint to(from.x + float(c.dx), float(Y(60 + c.rows)));
        Drag(from, to, c.dx == -75 ? kShift : 0);
        EXPECT_EQ(phrase->Start(), c.phraseStart);
        EXPECT_EQ(phrase->Length(), c.phraseLength);
        ASSERT_EQ(phrase->flattened.CountNotes(), 1);
        EXPECT_EQ(phrase->flattened.NoteAt(0).startbeat, c.noteStart);
        EXPECT_EQ(phrase->flattened.NoteAt(0).pitch, c.pitch);
        EXPECT_EQ(phrase->definition.NoteAt(0).noteindex, c.pitch);
    }
    EXPECT_EQ(recorded_edits::Recorded().back(), PhraseEditorElement::kEditNotesMoved);
}

TEST_F(PianoRollLaneTest, ACtrlPressHeldOnASelectedNoteDuplicatesItAQuickOneDeselects) {
    MakeLane(64);
    Phrase* phrase = AddPhrase(0, 1024, {Absolute(60, 0, 128)});
    phrase->flattened.SelectNote(0);
    // Held past the 280 ms of polls, then dragged a beat on.
    Drag(CxPoint(float(X(0) + 4), float(Y(60))), CxPoint(float(X(0) + 68), float(Y(60))), kCtrl, 70);
    ASSERT_EQ(phrase->flattened.CountNotes(), 2);
    EXPECT_EQ(phrase->flattened.NoteAt(0).startbeat, 0);
    EXPECT_EQ(phrase->flattened.NoteAt(0).noteflags & PhraseNote::kSelected, 0u);
    EXPECT_EQ(phrase->flattened.NoteAt(1).startbeat, 256);
    EXPECT_NE(phrase->flattened.NoteAt(1).noteflags & PhraseNote::kSelected, 0u);

    // A quick Ctrl-click on the selected copy only deselects it.
    Paint();
    Click(X(256) + 4, Y(60), kCtrl);
    EXPECT_EQ(phrase->flattened.CountNotes(), 2);
    EXPECT_EQ(phrase->flattened.CountSelected(), 0);
}

// While notes are dragged a label beside the pointer names the pitch under it: green in the scale, pink
// outside it; the label goes with the release.
TEST_F(PianoRollLaneTest, DraggedNotesShowTheirPitchInALabelBesideThePointer) {
    MakeLane(64);
    element->SetScale(Scale("Major", 0, nullptr));
    AddPhrase(1024, 256, {Absolute(60, 0, 128)});
    const CxPoint from(float(X(1024) + 4), float(Y(60)));
    NativeWindowHeadless* native = window->native;
    struct Seen {
        int32 layers = -1;
        std::string text;
        uint32 color = 0;
        CxPoint at;
    };
    Seen seen[2];
    auto look = [&](Seen& into) {
        into.layers = window->window->CountLayers();
        UILayer* layer = into.layers > 0 ? window->window->LayerAt(0) : nullptr;
        UIView* panel = layer != nullptr ? layer->view : nullptr;
        auto* text = panel != nullptr && panel->CountChildren() > 0
                         ? dynamic_cast<UITextView*>(panel->ChildAt(0))
                         : nullptr;
        if (text != nullptr) {
            into.text = text->Text();
            into.color = text->TextColor();
            window->window->GetLayerInfo(layer, &into.at, nullptr, nullptr, nullptr);
        }
    };
    // One row up (C#, outside C major), then two (D, inside).
    SteppedSnooze snooze([&](int32 count, int64) {
        if (count == 1) {
            native->InjectMotion(int32(from.x), Y(61), 0);
            WaitUntil([&] { return native->PendingEvents() == 0; });
        } else if (count == 3) {
            look(seen[0]);
            native->InjectMotion(int32(from.x) + 20, Y(62), 0);
            WaitUntil([&] { return native->PendingEvents() == 0; });
        } else if (count == 5) {
            look(seen[1]);
            native->InjectButton(int32(from.x) + 20, Y(62), 1, false, 0);
            WaitUntil([&] { return native->PendingEvents() == 0; });
        }
    });
    Press(int32(from.x), int32(from.y), 0);
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(seen[0].layers, 1);
    EXPECT_EQ(seen[0].color, 0xFFFFC0C0u) << "pink outside the scale";
    EXPECT_NE(seen[0].text.find('#'), std::string::npos) << seen[0].text;
    EXPECT_EQ(seen[1].layers, 1);
    EXPECT_EQ(seen[1].color, 0xFFA0E080u) << "green in the scale";
    EXPECT_EQ(seen[1].text.find('#'), std::string::npos) << seen[1].text;
    EXPECT_EQ(seen[1].text[0], 'D') << seen[1].text;
    // Beside the pointer, above and to its right.
    EXPECT_GT(seen[1].at.x, from.x + 20);
    EXPECT_LT(seen[1].at.y, float(Y(62)));
    EXPECT_EQ(window->window->CountLayers(), 0);
}

TEST_F(PianoRollLaneTest, ARightEdgeDragNeverMakesANoteShorterThanSixteenTicks) {
    MakeLane(64);
    Phrase* phrase = AddPhrase(0, 1024, {Absolute(60, 0, 512)});
    // 512 ticks are 128 pixels: the right 10 pixels are the edge.
    Drag(CxPoint(float(X(512) - 3), float(Y(60))), CxPoint(float(X(0) - 40), float(Y(60))), kShift);
    EXPECT_EQ(phrase->flattened.NoteAt(0).notelength, 16);
    // The window knows a loop tracks the pointer, as for a note drag.
    EXPECT_GT(trackedDuringDrag, 0);
    EXPECT_EQ(recorded_edits::Recorded(), std::vector<int32>{PhraseEditorElement::kEditNotesResized});
}

TEST_F(PianoRollLaneTest, TheRubberBandSelectsTheNotesItCoversAndAClickSelectsNothing) {
    MakeLane(64);
    Phrase* phrase =
        AddPhrase(0, 2048, {Absolute(60, 0, 128), Absolute(62, 512, 128), Absolute(70, 1024, 128)});
    Drag(CxPoint(float(X(0) + 1), float(Y(65))), CxPoint(float(X(768)), float(Y(56))), 0);
    EXPECT_EQ(phrase->flattened.NoteAt(0).noteflags & PhraseNote::kSelected, PhraseNote::kSelected);
    EXPECT_EQ(phrase->flattened.NoteAt(1).noteflags & PhraseNote::kSelected, PhraseNote::kSelected);
    EXPECT_EQ(phrase->flattened.NoteAt(2).noteflags & PhraseNote::kSelected, 0u);
    Paint();
    Click(X(1800), Y(58), 0);
    EXPECT_EQ(phrase->flattened.CountSelected(), 0);
}

TEST(PianoRollFitting, ANoteOverTheEndGrowsThePhraseByWholeBeats) {
    struct Case {
        int32 overhang;
        int32 length;
    };
    // A note that starts past the end is kept too: the phrase grows to hold it, nothing the user drew
    // is lost.
    for (const Case c : {Case{1, 1024 + 256}, Case{200, 1024 + 512}, Case{0, 1024}, Case{600, 1024 + 768}}) {
        Phrase phrase(nullptr);
        phrase.SetLength(1024);
        const int32 start = c.overhang > 256 ? 1024 + c.overhang - 256 : 768;
        phrase.flattened.AddNote(Absolute(60, start, 256 + c.overhang - (start - 768)));
        PhraseEditorElement element(0, PhraseEditorElement::kModePhraseEditor);
        element.SetVisibleRange(0, 1024);
        element.SetGrowPhraseWithNotes(1);
        element.AddPhrase(&phrase);
        EXPECT_EQ(element.FitPhrasesToNotes(), c.overhang > 0);
        EXPECT_EQ(phrase.Length(), c.length) << c.overhang;
        EXPECT_EQ(element.VisibleEnd(), c.length);
        EXPECT_EQ(phrase.flattened.CountNotes(), 1);
        element.ClearContents();
    }
}

// One note's start follows the pointer by snapped steps: within the phrase (past its end it stops a snap
// before the end), or between the note before and the note after.
TEST_F(PianoRollLaneTest, ANoteStartDragStaysInThePhraseOrBetweenItsNeighbours) {
    struct Case {
        bool neighbours;
        float dx;
        int32 start;
    };
    for (const Case c :
         {Case{false, 1000, 1024 - 64}, Case{false, -1000, 0}, Case{false, 32, 384},
          Case{true, 1000, 512 - 64}, Case{true, -1000, 64}, Case{true, 32, 384}, Case{true, 0, 256}}) {
        SCOPED_TRACE(testing::Message() << c.neighbours << " " << c.dx);
        auto owned = std::make_unique<PhraseEditorElement>(0, PhraseEditorElement::kModeRhythm);
        Shape(owned.get(), 64, 1024);
        element = nullptr;
        owned->SetHostWindow(window->window);
        Phrase phrase(nullptr);
        phrase.SetLength(1024);
        for (int32 tick : {0, 256, 512})
            phrase.definition.AddNote(Absolute(60, tick, 64));
        owned->AddPhrase(&phrase);
        // The button is held over no view: only the loop reads it.
        const CxPoint from(400, 200);
        NativeWindowHeadless* native = window->native;
        native->InjectButton(int32(from.x), int32(from.y), 1, true, 0);
        ASSERT_TRUE(window->Settle());
        SteppedSnooze snooze([&](int32 count, int64) {
            if (count == 1)
                native->InjectMotion(int32(from.x + c.dx), int32(from.y), 0);
            else if (count == 3)
                native->InjectButton(int32(from.x + c.dx), int32(from.y), 1, false, 0);
            WaitUntil([&] { return native->PendingEvents() == 0; });
        });
        const bool moved = c.neighbours ? owned->DragNoteBetweenNeighbours(from, &phrase, 1)
                                        : owned->DragNoteStart(from, &phrase, 1);
        EXPECT_EQ(moved, c.start != 256);
        EXPECT_EQ(phrase.definition.NoteAt(1).startbeat, c.start);
        // A moved note is rendered at once.
        if (moved) {
            EXPECT_EQ(phrase.processed.NoteAt(1).startbeat, c.start);
        }
        owned->ClearContents();
    }
}

// The stack tab at a block's top-left corner, one tab further right for each phrase starting at the same
// tick, picks its phrase; inside a block only its notes' rectangles count as on the notes.
TEST_F(PianoRollLaneTest, StackTabsPickPhrasesStartingTogetherAndNotesAreFoundUnderThePoint) {
    MakeLane(64, PhraseEditorElement::kModeTrackLane, PhraseEditorElement::kStackTabTakesPresses);
    Phrase* first = AddPhrase(0, 1024, {Absolute(60, 0, 256)});
    Phrase* second = AddPhrase(0, 1024, {Absolute(64, 0, 256)});
    Paint();
    const CxRect tab0 = element->PhraseBadgeRect(first);
    const CxRect tab1 = element->PhraseBadgeRect(second);
    EXPECT_EQ(tab1.left - tab0.left, 8.0f);
    EXPECT_EQ(tab0.Width(), 8.0f);
    EXPECT_EQ(tab0.Height(), 12.0f);
    for (const auto& [tab, phrase] : {std::pair{tab0, first}, std::pair{tab1, second}}) {
        Phrase* found = nullptr;
        // Inside both blocks, where the notes nearest the point would pick the second phrase.
        ASSERT_TRUE(element->PhraseAtPoint(CxPoint(tab.left + 4, tab.bottom - 2), &found, 0, nullptr));
        EXPECT_EQ(found, phrase);
    }
    // Where notes are edited, their edited rectangles.
    element->SetMode(PhraseEditorElement::kModeLaneNotes);
    element->Rebuild();
    Paint();
    EXPECT_TRUE(element->PointInPhraseNotes(CxPoint(float(X(128)), float(Y(60))), first));
    EXPECT_FALSE(element->PointInPhraseNotes(CxPoint(float(X(128)), float(Y(60))), second));
    EXPECT_TRUE(element->PointInPhraseNotes(CxPoint(float(X(128)), float(Y(64))), second));
    EXPECT_FALSE(element->PointInPhraseNotes(CxPoint(float(X(300)), float(Y(60))), first));
}

// The plain row labels: nothing on an instrument lane unless every row is labelled, then the note names
// right-aligned to the column's edge, in the colour given.
TEST_F(PianoRollLaneTest, PlainRowLabelsNameEveryRowOnlyWhenAsked) {
    MakeLane(64);
    auto drawn = [&](uint32 labelAll, int32* rightmost) {
        element->SetLabelAllRows(labelAll);
        CxBufferWindow target(CxRect(0, 0, 900, 300), 4);
        target.clip = target.Bounds();
        FillRect(target, target.Bounds(), kFillCopy, 0xFFFFFFFF);
        element->DrawRowLabels(target, 100, element->Frame().top, 60, 0xFF0000FF);
        int32 count = 0;
        *rightmost = -1;
        for (int32 y = 0; y < 300; ++y)
            for (int32 x = 0; x < 900; ++x)
                if (target.PixelAt(CxPoint(float(x), float(y))) != 0xFFFFFFFFu) {
                    ++count;
                    *rightmost = std::max(*rightmost, x);
                }
        return count;
    };
    int32 right = 0;
    EXPECT_EQ(drawn(0, &right), 0);
    EXPECT_EQ(element->KeyStripWidth(), 60.0f);
    EXPECT_GT(drawn(1, &right), 0);
    EXPECT_LT(right, 100);
}

// An outlined diamond: one outline pixel on the top and bottom rows, widening by a pixel each side per
// row to the middle and narrowing again below it.
TEST(PianoRollPainters, ADiamondWidensToItsMiddleRowAndNarrowsAgain) {
    CxBufferWindow target(CxRect(0, 0, 20, 20), 4);
    target.clip = target.Bounds();
    FillRect(target, target.Bounds(), kFillCopy, 0xFFFFFFFF);
    constexpr uint32 kFill = 0xFF00FF00, kLine = 0xFF000000;
    PhraseEditorElement::DrawDiamond(target, 10, 2, 10, kFill, kLine);
    auto row = [&](int32 y) {
        std::string text;
        for (int32 x = 4; x <= 16; ++x) {
            const uint32 p = target.PixelAt(CxPoint(float(x), float(y)));
            text += p == kFill ? 'f' : p == kLine ? 'o' : '.';
        }
        return text;
    };
    EXPECT_EQ(row(1), ".............");
    EXPECT_EQ(row(2), "......o......");
    EXPECT_EQ(row(3), ".....ofo.....");
    EXPECT_EQ(row(6), "..offfffffo..");
    EXPECT_EQ(row(7), "...offfffo...");
    EXPECT_EQ(row(10), "......o......");
    EXPECT_EQ(row(11), ".............");
}

TEST_F(PianoRollLaneTest, FourGridClicksGoWeakMediumStrongAndAway) {
    element = new PhraseEditorElement(0, PhraseEditorElement::kModeRhythm);
    auto rhythm = std::make_unique<Phrase>(nullptr);
    rhythm->SetLength(1024);
    element->SetZoom(64);
    element->SetVisibleRange(0, 1024);
    element->SetSnap(256);
    element->AddPhrase(rhythm.get());
    window->window->LockViews();
    element->MoveTo(CxPoint(0, 20), false);
    element->ResizeTo(300, 40, false);
    window->window->UnlockViews();
    window->Add(element);
    HeardNotes heard;
    const int8 levels[] = {-3, -2, -1};
    for (int8 level : levels) {
        Click(X(256) + 2, 30, 0);
        ASSERT_EQ(rhythm->definition.CountNotes(), 1);
        EXPECT_EQ(rhythm->definition.NoteAt(0).startbeat, 256);
        EXPECT_EQ(rhythm->definition.NoteAt(0).level, level);
        Paint();
    }
    Click(X(256) + 2, 30, 0);
    EXPECT_EQ(rhythm->definition.CountNotes(), 0);
    // Each accent is heard at its velocity on the chord preview instrument; the removal is silent.
    const std::vector<NoteAudition::Note> notes = heard.Notes();
    ASSERT_EQ(notes.size(), 3u);
    const int32 velocities[] = {76, 101, 127};
    for (size_t i = 0; i < notes.size(); ++i) {
        EXPECT_TRUE(notes[i].chordPreview);
        EXPECT_EQ(notes[i].pitch, 60);
        EXPECT_EQ(notes[i].velocity, velocities[i]);
    }
    window->window->LockViews();
    element->ClearContents();
    window->window->UnlockViews();
}

TEST_F(PianoRollLaneTest, TheLevelChangeCallbackRefreshesTheRhythmOfAShownPhraseOnly) {
    element = new PhraseEditorElement(0, PhraseEditorElement::kModeRhythm);
    auto rhythm = std::make_unique<Phrase>(nullptr);
    rhythm->SetLength(1024);
    PhraseNote onset;
    onset.startbeat = 256;
    onset.notelength = 128;
    onset.level = -3;
    onset.noteflags = PhraseNote::kChordNote;
    rhythm->definition.AddNote(onset);
    GeneratorDescriptor controller;
    DefineManualEditingGenerator(controller);
    element->SetControllerDescriptor(&controller);
    std::vector<Phrase*> edited;
    element->SetEditedCallback([&](Phrase* phrase) { edited.push_back(phrase); });
    element->AddPhrase(rhythm.get());
    window->Add(element);
    // The accent pop-up made the onset strong.
    const std::function<void()> changed = element->LevelChangeCallback(rhythm.get());
    rhythm->definition.NoteAt(0).level = -1;
    changed();
    ASSERT_GE(controller.slots[0].count, 1);
    EXPECT_EQ(controller.slots[0].Points()[0].tick, 256);
    EXPECT_EQ(controller.slots[0].Points()[0].value, -1.0f);
    EXPECT_EQ(rhythm->flattened.NoteAt(0).level, -1);
    EXPECT_EQ(edited, std::vector<Phrase*>{rhythm.get()});
    // A phrase the element no longer shows is left alone.
    Phrase other(nullptr);
    element->LevelChangeCallback (&other)();
    EXPECT_EQ(edited.size(), 1u);
    window->window->LockViews();
    element->SetControllerDescriptor(nullptr);
    element->ClearContents();
    window->window->UnlockViews();
}

TEST_F(PianoRollLaneTest, AnEnvelopeDoubleClickAddsAPointAwayFromOthersAndRemovesOneNearby) {
    MakeLane(64, PhraseEditorElement::kModePhraseEnvelope);
    GeneratorDescriptor& envelope = track->phraseEnvelope;
    track->AssignGlobalEnvelope();
    const int32 before = envelope.slots[0].count;
    // Far from every point: one more, where the press was.
    DoubleClick(X(1024), Y(60), 0);
    ASSERT_EQ(envelope.slots[0].count, before + 1);
    int32 added = -1;
    for (int32 i = 0; i < envelope.slots[0].count; ++i) {
        if (envelope.slots[0].Points()[i].tick == 1024)
            added = i;
    }
    ASSERT_GE(added, 0);
    EXPECT_NEAR(envelope.slots[0].Points()[added].value, 60.5f, 0.6f);
    EXPECT_EQ(track->ownEnvelope, 1);
    // Within 10 pixels of it: gone again.
    DoubleClick(X(1024) + 6, Y(60) + 3, 0);
    EXPECT_EQ(envelope.slots[0].count, before);
    EXPECT_EQ(recorded_edits::Recorded().back(), PhraseEditorElement::kEditEnvelopePointRemoved);
}

// The envelope rows draw the envelope they edit: a line through its points with a dot at each, in the
// colours of the row's kind.
TEST_F(PianoRollLaneTest, TheEditedEnvelopeIsDrawnAsALineWithADotAtEachPoint) {
    struct Case {
        int32 mode;
        bool own;
        CxColor dots;
        const char* shot;
    };
    for (const Case c :
         {Case{PhraseEditorElement::kModeGlobalEnvelope, false, 0xFF008FFF, "envelope-global-row"},
          Case{PhraseEditorElement::kModePhraseEnvelope, true, 0xFF000000, "envelope-track-row"}}) {
        SCOPED_TRACE(c.shot);
        Fresh();
        GeneratorDescriptor& envelope = c.own ? track->phraseEnvelope : song.globalEnvelope;
        envelope.ClearPoints(0);
        for (const auto& [tick, value] :
             {std::pair{512, 54.0f}, std::pair{1536, 66.0f}, std::pair{2560, 58.0f}})
            envelope.AppendPoint(0, tick, value, 0);
        track->SetOwnEnvelope(c.own);
        MakeLane(64, c.mode);
        // The middle point's dot, found in a small square around where it belongs.
        auto near = [&](int32 x, int32 y, CxColor color) {
            for (int32 dy = -3; dy <= 3; ++dy)
                for (int32 dx = -3; dx <= 3; ++dx) {
                    const uint32 pixel = window->native->PresentedPixel(x + dx, y + dy);
                    int32 worst = 0;
                    for (int32 shift : {0, 8, 16})
                        worst = std::max(
                            worst, std::abs(int32((pixel >> shift) & 0xFF) - int32((color >> shift) & 0xFF)));
                    if (worst < 24)
                        return true;
                }
            return false;
        };
        const float bottom = element->Frame().bottom;
        auto yOf = [&](float value) {
            return int32(bottom - element->RowHeight() * (value - float(element->BottomPitch())));
        };
        EXPECT_TRUE(near(X(1536), yOf(66.0f), c.dots));
        EXPECT_TRUE(near(X(512), yOf(54.0f), c.dots));
        // Away from the curve the lane shows no dot colour.
        EXPECT_FALSE(near(X(1536), yOf(54.0f), c.dots));
        Screenshot shot;
        shot.pixels = window->native->PresentedImage(&shot.width, &shot.height);
        EXPECT_TRUE(SaveScreenshot(c.shot, shot));
    }
}

TEST_F(PianoRollLaneTest, TheMagnetBoxCyclesOffOneEnvelopeOffAndTheMuteBoxToggles) {
    MakeLane(64, PhraseEditorElement::kModeTrackLane);
    Phrase* phrase = AddPhrase(0, 1024, {Absolute(60, 0, 256)});
    struct Case {
        int32 from, to;
    };
    // Any mode other than off and the first goes off.
    for (const Case c : {Case{0, 1}, Case{1, 128}, Case{128, 0}, Case{2, 0}, Case{130, 0}}) {
        // The window thread paints the magnet's face under the view lock.
        window->window->LockViews();
        phrase->magnet = c.from;
        const CxRect box = element->MagnetBoxRect(phrase);
        window->window->UnlockViews();
        Click(int32(box.left + 4), int32(box.bottom - 4), 0);
        EXPECT_EQ(phrase->magnet, c.to) << "from " << c.from;
    }
    EXPECT_EQ(recorded_edits::Recorded().back(), PhraseEditorElement::kEditMagnetChanged);
    const CxRect mute = element->MuteBoxRect(phrase);
    Click(int32(mute.left + 4), int32(mute.bottom - 4), 0);
    EXPECT_NE(phrase->muted, 0);
    EXPECT_EQ(recorded_edits::Recorded().back(), PhraseEditorElement::kEditPhraseMuted);
    // Neither box selects the phrase.
    EXPECT_FALSE(phrase->selected);
    // The secondary button opens the mode menu; a choice sets the mode.
    const CxRect box = element->MagnetBoxRect(phrase);
    recorded_edits::Clear();
    window->native->InjectClicks(int32(box.left + 4), int32(box.bottom - 4), 3, 1, 0);
    ASSERT_TRUE(UIDriver::ChooseMenuItem("Activate (Average Note Height Follows Envelope)"));
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(phrase->magnet, 129);
    EXPECT_EQ(element->popupShown, 1);
    ASSERT_FALSE(recorded_edits::Recorded().empty());
    EXPECT_EQ(recorded_edits::Recorded().back(), PhraseEditorElement::kEditMagnetChanged);
}

// Over a short phrase the history strip reaches back over the mute box: a press where both lie mutes the
// phrase and leaves its versions alone.
TEST_F(PianoRollLaneTest, TheMuteBoxTakesThePressBeforeTheHistoryStripOverIt) {
    MakeLane(64, PhraseEditorElement::kModeTrackLane);
    Phrase* phrase = AddPhrase(0, 256, {Absolute(60, 0, 256)});
    phrase->definition.generator = std::make_unique<GeneratorDescriptor>();
    phrase->definition.flags |= 0x100;
    for (const int16 pitch : {60, 62}) {
        phrase->definition.NoteAt(0).pitch = pitch;
        phrase->PushHistoryState();
    }
    phrase->historyindex = 1;
    const bool shown = PianoRollSettings::Get().showHistoryForPhrases;
    PianoRollSettings::Get().showHistoryForPhrases = true;
    Paint();
    PianoRollSettings::Get().showHistoryForPhrases = shown;
    window->window->LockViews();
    const float w = element->HistoryStripWidth(phrase);
    const CxRect block = element->PhraseRect(phrase);
    const CxRect mute = element->MuteBoxRect(phrase);
    window->window->UnlockViews();
    ASSERT_GT(w, 0.0f);
    // On the strip's left arrow, inside the mute box.
    const float x = std::max(mute.left, block.right - w - 10) + 2;
    ASSERT_LT(x, std::min(mute.right, block.right - w));
    recorded_edits::Clear();
    Click(int32(x), int32(block.top - 5), 0);
    EXPECT_NE(phrase->muted, 0);
    EXPECT_EQ(phrase->historyindex, 1);
    EXPECT_EQ(element->clickHandled, 0);
    ASSERT_FALSE(recorded_edits::Recorded().empty());
    EXPECT_EQ(recorded_edits::Recorded().back(), PhraseEditorElement::kEditPhraseMuted);
}

// "Show 'History' For Phrases" is the main window's setting as it stands at the paint: switched on while
// the program runs, the next paint shows the strip.
TEST_F(PianoRollLaneTest, TheHistoryStripFollowsTheSettingAsItStandsAtThePaint) {
    MakeLane(64, PhraseEditorElement::kModeTrackLane);
    Phrase* phrase = AddPhrase(0, 1024, {Absolute(60, 0, 256)});
    phrase->definition.generator = std::make_unique<GeneratorDescriptor>();
    phrase->definition.flags |= 0x100;
    phrase->PushHistoryState();
    int32 setting = 0;
    PianoRollSettings& roll = PianoRollSettings::Get();
    roll.showHistoryForPhrases = false;
    roll.preferenceSlot = [&setting](const char* key) -> int32* {
        return std::string(key) == "show_history_for_phrases" ? &setting : nullptr;
    };
    Paint();
    EXPECT_EQ(element->HistoryStripWidth(phrase), 0.0f);
    setting = 1;
    Paint();
    EXPECT_GT(element->HistoryStripWidth(phrase), 0.0f);
    roll.preferenceSlot = nullptr;
}

// The history strip above a generated phrase: the arrows step through its versions (Ctrl to either end),
// the right arrow at the last one makes a new version, a double click on the number deletes the one
// shown, and a selected phrase takes the other selected phrases along.
TEST_F(PianoRollLaneTest, TheHistoryStripStepsThroughThePhrasesVersions) {
    MakeLane(64, PhraseEditorElement::kModeTrackLane);
    auto withVersions = [&](int32 start) {
        Phrase* phrase = AddPhrase(start, 1024, {Absolute(60, 0, 256)});
        phrase->definition.generator = std::make_unique<GeneratorDescriptor>();
        phrase->definition.flags |= 0x100;
        for (const int16 pitch : {60, 62, 64}) {
            phrase->definition.NoteAt(0).pitch = pitch;
            phrase->definition.NoteAt(0).noteindex = int8(pitch);
            phrase->PushHistoryState();
        }
        return phrase;
    };
    Phrase* phrase = withVersions(0);
    Phrase* other = withVersions(2048);
    const bool shown = PianoRollSettings::Get().showHistoryForPhrases;
    PianoRollSettings::Get().showHistoryForPhrases = true;
    Paint();
    PianoRollSettings::Get().showHistoryForPhrases = shown;
    ASSERT_GT(element->HistoryStripWidth(phrase), 0.0f);
    // The strip's zones over the block as it stands now (a new version may move the block's top).
    enum Zone { kLeft, kRight, kNumber };
    auto at = [&](Zone zone) {
        const float w = element->HistoryStripWidth(phrase);
        const CxRect block = element->PhraseRect(phrase);
        const float x = zone == kLeft    ? block.right - w - 5
                        : zone == kRight ? block.right - 4
                                         : block.right - w / 2 - 5;
        return CxPoint(x, block.top - 5);
    };
    auto press = [&](Zone zone, uint32 modifiers) {
        const CxPoint point = at(zone);
        Click(int32(point.x), int32(point.y), modifiers);
    };
    struct Step {
        Zone zone;
        uint32 modifiers;
        int32 index;
        int16 pitch;
    };
    for (const Step step : {Step{kLeft, 0, 1, 62}, Step{kLeft, kCtrl, 0, 60}, Step{kRight, 0, 1, 62},
                            Step{kRight, kCtrl, 2, 64}}) {
        recorded_edits::Clear();
        press(step.zone, step.modifiers);
        EXPECT_EQ(phrase->historyindex, step.index) << step.zone;
        EXPECT_EQ(phrase->definition.NoteAt(0).pitch, step.pitch) << step.zone;
        ASSERT_FALSE(recorded_edits::Recorded().empty());
        EXPECT_EQ(recorded_edits::Recorded().back(), PhraseEditorElement::kEditPhraseReplaced);
        EXPECT_EQ(element->clickHandled, 1);
        EXPECT_FALSE(phrase->selected);
    }
    // At the last version the right arrow makes a new one.
    press(kRight, 0);
    EXPECT_EQ(phrase->history.CountItems(), 4);
    EXPECT_EQ(phrase->historyindex, 3);
    // The number's double click deletes the version shown.
    const CxPoint number = at(kNumber);
    DoubleClick(int32(number.x), int32(number.y), 0);
    EXPECT_EQ(phrase->history.CountItems(), 3);
    EXPECT_EQ(phrase->historyindex, 2);
    // At the first version the left arrow changes nothing and records nothing. The phrases are changed
    // under the view lock: the window may be painting them meanwhile.
    window->window->LockViews();
    phrase->historyindex = 0;
    window->window->UnlockViews();
    recorded_edits::Clear();
    press(kLeft, 0);
    EXPECT_EQ(phrase->historyindex, 0);
    EXPECT_TRUE(recorded_edits::Recorded().empty());
    // Both selected: one press steps both back.
    window->window->LockViews();
    phrase->historyindex = 2;
    phrase->selected = other->selected = true;
    phrase->RestoreHistoryEntry();
    window->window->UnlockViews();
    press(kLeft, 0);
    EXPECT_EQ(phrase->historyindex, 1);
    EXPECT_EQ(other->historyindex, 1);
    EXPECT_EQ(other->definition.NoteAt(0).pitch, 62);
}

// With the phrase page there, a press on a selected phrase's strip is the page's history command for the
// whole selection: the arrows, Ctrl and the number's double click post 'prev', 'frst', 'next', 'last',
// 'rege' and 'delc' (the left arrow nothing at the first version), and the lane itself changes nothing.
TEST_F(PianoRollLaneTest, ASelectedPhrasesStripPostsTheHistoryCommandsToThePhrasePage) {
    struct Page : Context {
        Page() : Context("Phrase") {}
        int32 MessageReceived(CxMessage* message) override {
            std::lock_guard guard(mutex);
            codes.push_back(message->what);
            return 0;
        }
        std::vector<uint32> Codes() {
            std::lock_guard guard(mutex);
            return codes;
        }
        std::mutex mutex;
        std::vector<uint32> codes;
    } page;
    MakeLane(64, PhraseEditorElement::kModeTrackLane);
    Phrase* phrase = AddPhrase(0, 1024, {Absolute(60, 0, 256)});
    phrase->definition.generator = std::make_unique<GeneratorDescriptor>();
    phrase->definition.flags |= 0x100;
    for (const int16 pitch : {60, 62, 64}) {
        phrase->definition.NoteAt(0).pitch = pitch;
        phrase->PushHistoryState();
    }
    phrase->historyindex = 1;
    phrase->selected = true;
    const bool shown = PianoRollSettings::Get().showHistoryForPhrases;
    PianoRollSettings::Get().showHistoryForPhrases = true;
    Paint();
    PianoRollSettings::Get().showHistoryForPhrases = shown;
    const float w = element->HistoryStripWidth(phrase);
    ASSERT_GT(w, 0.0f);
    const CxRect block = element->PhraseRect(phrase);
    const int32 y = int32(block.top - 5);
    const int32 left = int32(block.right - w - 5), right = int32(block.right - 4),
                number = int32(block.right - w / 2 - 5);
    // At the first version the left arrow posts nothing, with or without Ctrl.
    phrase->historyindex = 0;
    Click(left, y, 0);
    Click(left, y, kCtrl);
    phrase->historyindex = 1;
    Click(left, y, 0);
    Click(left, y, kCtrl);
    Click(right, y, 0);
    Click(right, y, kCtrl);
    DoubleClick(number, y, 0);
    phrase->historyindex = 2;
    Click(right, y, 0);
    const std::vector<uint32> expected = {FourCC("prev"), FourCC("frst"), FourCC("next"),
                                          FourCC("last"), FourCC("delc"), FourCC("rege")};
    ASSERT_TRUE(WaitUntil([&] { return page.Codes().size() >= expected.size(); }));
    EXPECT_EQ(page.Codes(), expected);
    EXPECT_EQ(phrase->history.CountItems(), 3) << "the lane left the steps to the page";
}

// Ctrl on an empty lane drags a line phrase out from the press, Alt draws a freehand one; their notes come
// from the curve. A drum lane draws no freehand curve.
TEST_F(PianoRollLaneTest, CtrlDrawsALinePhraseAndAltAFreehandOneOnTheEmptyLane) {
    MakeLane(64, PhraseEditorElement::kModeTrackLane);
    recorded_edits::Clear();
    Drag(CxPoint(float(X(256) + 2), float(Y(60))), CxPoint(float(X(768) + 2), float(Y(64))), kCtrl);
    ASSERT_EQ(track->TrackPhraseCount(), 1);
    Phrase* line = track->TrackPhraseAt(0);
    EXPECT_EQ(line->start, 256);
    EXPECT_NE(line->definition.flags & 0x40000u, 0u);
    EXPECT_TRUE(line->selected);
    const GeneratorDescriptor* curve = line->definition.generator.get();
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->slots[0].count, 2);
    EXPECT_EQ(curve->slots[0].Points()[0].tick, 0);
    EXPECT_EQ(curve->slots[0].Points()[0].value, 60.0f);
    EXPECT_EQ(curve->slots[0].Points()[1].tick, 512);
    EXPECT_EQ(curve->slots[0].Points()[1].value, 64.0f);
    // The line's notes climb with it, kept to the scale by default: C, D and E.
    ASSERT_EQ(line->processed.CountNotes(), 3);
    for (int32 i = 1; i < 3; ++i)
        EXPECT_GT(line->processed.NoteAt(i).startbeat, line->processed.NoteAt(i - 1).startbeat) << i;
    ASSERT_FALSE(recorded_edits::Recorded().empty());
    EXPECT_EQ(recorded_edits::Recorded().back(), PhraseEditorElement::kEditPhraseDrawn);

    // Alt: a freehand curve through the points the pointer passed.
    NativeWindowHeadless* native = window->native;
    const int32 y0 = Y(62);
    {
        SteppedSnooze snooze([&](int32 count, int64) {
            if (count >= 1 && count <= 4) {
                native->InjectMotion(X(2048) + 2 + 16 * count, y0 - 6 * count, kNativeAlt);
                WaitUntil([&] { return native->PendingEvents() == 0; });
            } else if (count == 6) {
                native->InjectButton(X(2048) + 66, y0 - 24, 1, false, 0);
                WaitUntil([&] { return native->PendingEvents() == 0; });
            }
        });
        Press(X(2048) + 2, y0, kNativeAlt);
        ASSERT_TRUE(window->Settle());
    }
    ASSERT_EQ(track->TrackPhraseCount(), 2);
    Phrase* drawn =
        track->TrackPhraseAt(1)->start == 2048 ? track->TrackPhraseAt(1) : track->TrackPhraseAt(0);
    EXPECT_EQ(drawn->start, 2048);
    EXPECT_NE(drawn->definition.flags & 0x80000u, 0u);
    const GeneratorDescriptor* freehand = drawn->definition.generator.get();
    ASSERT_NE(freehand, nullptr);
    EXPECT_EQ(freehand->slots[0].count, 5);
    for (int32 i = 1; i < freehand->slots[0].count; ++i)
        EXPECT_GT(freehand->slots[0].Points()[i].value, freehand->slots[0].Points()[i - 1].value) << i;
    EXPECT_FALSE(line->selected);

    // A drum lane takes no freehand curve (changed under the view lock: the window paints by the kind).
    ASSERT_TRUE(window->window->LockViews());
    track->SetKind(1);
    window->window->UnlockViews();
    const int32 before = track->TrackPhraseCount();
    Drag(CxPoint(float(X(3072) + 2), float(Y(60))), CxPoint(float(X(3400)), float(Y(64))), kNativeAlt);
    EXPECT_EQ(track->TrackPhraseCount(), before);
}

TEST_F(PianoRollLaneTest, ALineEndsHandleFollowsThePointerAndTheOtherEndStays) {
    MakeLane(64, PhraseEditorElement::kModeTrackLane);
    Phrase* line = AddCurve(256, false, {{0, 60.0f}, {512, 64.0f}});
    const GeneratorDescriptor* curve = line->definition.generator.get();
    recorded_edits::Clear();
    // The later end, 256 ticks on and up to 67.
    CxPoint at = CurvePoint(line, 1);
    Drag(at, CxPoint(at.x + 64, float(Y(67))), 0);
    ASSERT_EQ(curve->slots[0].count, 2);
    EXPECT_EQ(curve->slots[0].Points()[1].tick, 768);
    EXPECT_EQ(curve->slots[0].Points()[1].value, 67.0f);
    EXPECT_EQ(curve->slots[0].Points()[0].tick, 0);
    EXPECT_EQ(curve->slots[0].Points()[0].value, 60.0f);
    EXPECT_TRUE(line->selected);
    EXPECT_EQ(element->clickHandled, 1);
    EXPECT_EQ(recorded_edits::Recorded(), std::vector<int32>{PhraseEditorElement::kEditCurveEndpointMoved});
    // The notes were made anew from the longer line: up to the new top.
    int16 highest = 0;
    for (int32 i = 0; i < line->processed.CountNotes(); ++i)
        highest = std::max(highest, line->processed.NoteAt(i).pitch);
    EXPECT_EQ(highest, 67);
    // The first end, one row down; below the lowest pitch nothing moves.
    Fresh();
    MakeLane(64, PhraseEditorElement::kModeTrackLane);
    line = AddCurve(256, false, {{0, 60.0f}, {512, 64.0f}});
    curve = line->definition.generator.get();
    at = CurvePoint(line, 0);
    Drag(at, CxPoint(at.x, float(Y(59))), 0);
    EXPECT_EQ(curve->slots[0].Points()[0].value, 59.0f);
    EXPECT_EQ(curve->slots[0].Points()[1].value, 64.0f);
}

// The dragged end of a freehand curve moves; the curve between stretches about the other end.
TEST_F(PianoRollLaneTest, AFreehandEndsDragStretchesTheCurveAboutTheOtherEnd) {
    struct Case {
        int32 index;
        int32 toTick;
        float toPitch;
        int32 middleTick;
        float middlePitch;
        float lastPitch = 64.0f;
    };
    const Case cases[] = {
        // Twice as long and twice as high about the first point.
        {2, 1024, 68.0f, 512, 64.0f},
        // Onto the first point's tick: the middle collapses onto it.
        {2, 0, 64.0f, 0, 62.0f},
        // The first end dragged: the last point stays.
        {0, -256, 56.0f, 128, 60.0f},
        // Both ends at one pitch: the dragged end still goes where the pointer is; the middle, having no
        // height to scale, lies down on the fixed end's pitch.
        {2, 512, 66.0f, 256, 60.0f, 60.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index * 10000 + c.toTick);
        Fresh();
        MakeLane(64, PhraseEditorElement::kModeTrackLane);
        Phrase* curve = AddCurve(1024, true, {{0, 60.0f}, {256, 62.0f}, {512, c.lastPitch}});
        const GeneratorDescriptor* points = curve->definition.generator.get();
        const int32 anchor = c.index == 0 ? 2 : 0;
        const ValuePoint fixed = points->slots[0].Points()[anchor];
        const CxPoint at = CurvePoint(curve, c.index);
        const int32 startTick = points->slots[0].Points()[c.index].tick;
        Drag(at, CxPoint(at.x + float((c.toTick - startTick) / 4), element->PitchToY(c.toPitch)), 0);
        ASSERT_EQ(points->slots[0].count, 3);
        // Ticks from the phrase's first start: the phrase itself moves to where its curve begins.
        const int32 shift = curve->start - 1024;
        EXPECT_EQ(points->slots[0].Points()[c.index].tick + shift, c.toTick);
        EXPECT_FLOAT_EQ(points->slots[0].Points()[c.index].value, c.toPitch);
        EXPECT_EQ(points->slots[0].Points()[1].tick + shift, c.middleTick);
        EXPECT_FLOAT_EQ(points->slots[0].Points()[1].value, c.middlePitch);
        EXPECT_EQ(points->slots[0].Points()[anchor].tick + shift, fixed.tick);
        EXPECT_EQ(points->slots[0].Points()[anchor].value, fixed.value);
        EXPECT_EQ(recorded_edits::Recorded(),
                  std::vector<int32>{PhraseEditorElement::kEditCurveEndpointMoved});
    }
}

// On a drum lane Ctrl draws a "Subdivision" rhythm and Alt a "Probabilistic Rhythm" as long as the line,
// sounding at the row drawn on.
TEST_F(PianoRollLaneTest, LinesDrawnOnADrumLaneBecomeRhythmGeneratorPhrases) {
    struct Case {
        uint32 keys;
        int32 endTick;
        const char* rhythm;
        int32 length;
        int32 divisions;
        int32 patternBeats;
    };
    const Case cases[] = {
        {kCtrl, 1100, "Subdivision", 1024, 7, 0},
        {kCtrl, 2400, "Subdivision", 2304, 12, 8},
        {kCtrl, 600, "Subdivision", 512, 6, 0},
        {kNativeAlt, 1800, "Probabilistic Rhythm", 1792, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endTick);
        Fresh();
        track->SetKind(1);
        MakeLane(64, PhraseEditorElement::kModeTrackLane, PhraseEditorElement::kDrumStyle);
        Drag(CxPoint(float(X(256) + 2), float(Y(64))), CxPoint(float(X(256 + c.endTick) + 2), float(Y(50))),
             c.keys);
        ASSERT_EQ(track->TrackPhraseCount(), 1);
        Phrase* drawn = track->TrackPhraseAt(0);
        const PhraseDefinition& definition = drawn->definition;
        EXPECT_EQ(drawn->start, 256);
        EXPECT_EQ(definition.flags & 0xC0000u, 0u);
        EXPECT_NE(definition.flags & 0x40u, 0u);
        EXPECT_STREQ(definition.name.Text(), "Rhythm Generator");
        ASSERT_NE(definition.generator, nullptr);
        EXPECT_STREQ(definition.generator->name.Text(), "Dummy");
        ASSERT_NE(definition.rgenerator, nullptr);
        EXPECT_STREQ(definition.rgenerator->name.Text(), c.rhythm);
        EXPECT_EQ(definition.length, c.length);
        EXPECT_EQ(drawn->Length(), c.length);
        if (c.divisions > 0) {
            EXPECT_EQ(definition.rgenerator->slots[1].Points()[0].value, float(c.divisions));
        }
        EXPECT_EQ(definition.rgenerator->length, c.patternBeats);
        // The row of the press, not of the release.
        EXPECT_EQ(drawn->transpose, 4);
        EXPECT_EQ(drawn->transposemode, 1);
        EXPECT_EQ(recorded_edits::Recorded(), std::vector<int32>{PhraseEditorElement::kEditPhraseDrawn});
    }
}

// Alt drags the phrase's rhythm out with what the variations made of it, Alt+Shift its own notes.
TEST_F(PianoRollLaneTest, AltDragsThePhrasesRhythmOutWithOrWithoutItsVariations) {
    for (const uint32 keys : {uint32(kNativeAlt), uint32(kNativeAlt | kShift)}) {
        SCOPED_TRACE(keys);
        Fresh();
        MakeLane(64, PhraseEditorElement::kModeTrackLane);
        Phrase* phrase =
            AddPhrase(0, 1024, {Absolute(64, 0, 256), Absolute(67, 0, 128), Absolute(62, 512, 256)});
        window->window->LockViews();
        // A variation's result: one more onset.
        phrase->processed.Copy(phrase->definition);
        phrase->processed.AddNote(Absolute(65, 768, 128));
        window->window->UnlockViews();
        std::unique_ptr<PhraseDefinition> dragged;
        int32 width = 0;
        CxPoint hot;
        window->window->SetDragHandler(
            [&](const CxMessage& message, const CxBufferWindow* image, CxPoint at) {
                void* rhythm = nullptr;
                EXPECT_EQ(message.what, FourCC("DRph"));
                EXPECT_TRUE(message.GetBool("delete_phrase"));
                if (message.FindPointer("phrase", &rhythm) == kCxOk)
                    dragged.reset(static_cast<PhraseDefinition*>(rhythm));
                width = image != nullptr ? image->Width() : 0;
                hot = at;
            });
        const CxRect block = element->PhraseRect(phrase);
        Click(int32(block.left + 20), int32((block.top + block.bottom) / 2), keys);
        window->window->SetDragHandler(nullptr);
        ASSERT_NE(dragged, nullptr);
        ASSERT_EQ(dragged->CountNotes(), keys == kNativeAlt ? 3 : 2);
        for (int32 i = 0; i < dragged->CountNotes(); ++i)
            EXPECT_EQ(dragged->NoteAt(i).noteindex, 60) << i;
        EXPECT_EQ(dragged->NoteAt(0).notelength, 256);
        EXPECT_EQ(width, 128);
        EXPECT_EQ(hot.x, 4);
        // The phrase itself is left as it was.
        EXPECT_EQ(phrase->definition.CountNotes(), 3);
    }
}

// A note-editing lane fits a curve phrase to its whole curve: a point before the start moves the start
// back by whole beats and the curve with the notes forward, so nothing moves in the song.
TEST_F(PianoRollLaneTest, FittingACurvePhraseKeepsRoomForItsWholeCurve) {
    MakeLane(64);
    Phrase* line = AddCurve(1024, false, {{-300, 60.0f}, {200, 64.0f}});
    window->window->LockViews();
    line->PrepareEditBase();
    ASSERT_GT(line->flattened.CountNotes(), 0);
    const int32 firstNote = line->flattened.NoteAt(0).startbeat;
    EXPECT_TRUE(element->FitPhrasesToNotes());
    window->window->UnlockViews();
    EXPECT_EQ(line->start, 512);
    const ValueSlot& curve = line->definition.generator->slots[0];
    EXPECT_EQ(curve.Points()[0].tick, 212);
    EXPECT_EQ(curve.Points()[1].tick, 712);
    EXPECT_EQ(line->flattened.NoteAt(0).startbeat, firstNote + 512);
    // The phrase still reaches the curve's end.
    EXPECT_GE(line->Length(), 712);
}

TEST_F(PianoRollLaneTest, ACurvePhraseShowsGripsAtItsEndsJoinedByALine) {
    MakeLane(64, PhraseEditorElement::kModeTrackLane);
    Phrase* line = AddCurve(256, false, {{0, 52.0f}, {1024, 68.0f}});
    auto pixel = [&](CxPoint at) {
        return window->native->PresentedPixel(int32(at.x), int32(at.y)) | 0xFF000000u;
    };
    const CxPoint first = CurvePoint(line, 0);
    const CxPoint last = CurvePoint(line, 1);
    // The block holds both ends, 5 pixels in.
    const CxRect block = element->PhraseRect(line);
    EXPECT_LE(block.left, first.x - 5);
    EXPECT_GE(block.right, last.x + 5);
    // Black edges, grey inside while the phrase is not selected.
    for (const CxPoint& end : {first, last}) {
        const CxRect grip = element->CurveHandleRect(end);
        EXPECT_EQ(pixel(CxPoint(grip.left, grip.top)), 0xFF000000u);
        EXPECT_EQ(pixel(CxPoint(grip.left + 3, grip.top + 3)), 0xFF808080u);
    }
    // Halfway along, the line darkens the background.
    const CxPoint middle((first.x + last.x) / 2, std::round((first.y + last.y) / 2));
    const uint32 onLine = pixel(middle);
    const uint32 beside = pixel(CxPoint(middle.x, middle.y - 12));
    EXPECT_LT(onLine & 0xFF, beside & 0xFF);
    window->window->LockViews();
    line->selected = true;
    window->window->UnlockViews();
    Paint();
    EXPECT_EQ(
        pixel(CxPoint(element->CurveHandleRect(first).left + 3, element->CurveHandleRect(first).top + 3)),
        0xFF000000u);
    // A freehand curve beside it, for the record of how both look.
    AddCurve(2048, true, {{0, 55.5f}, {128, 58.0f}, {256, 57.2f}, {512, 63.7f}, {768, 60.1f}});
    Screenshot shot;
    shot.width = 880;
    shot.height = 270;
    for (int32 y = 0; y < shot.height; ++y)
        for (int32 x = 0; x < shot.width; ++x)
            shot.pixels.push_back(window->native->PresentedPixel(x, y) & 0xFFFFFFu);
    EXPECT_TRUE(SaveScreenshot("piano-roll-curves", shot));
}

TEST_F(PianoRollLaneTest, LaneClicksSelectAPhraseShiftExtendsGripsAskAndTheEmptyLaneDeselects) {
    MakeLane(32, PhraseEditorElement::kModeTrackLane);
    Phrase* first = AddPhrase(0, 1024, {Absolute(60, 0, 512)});
    Phrase* second = AddPhrase(1024, 1024, {Absolute(60, 0, 512)});
    Phrase* third = AddPhrase(2048, 1024, {Absolute(60, 0, 512)});
    auto inside = [&](Phrase* phrase, float dx) {
        const CxRect block = element->PhraseRect(phrase);
        return CxPoint(dx >= 0 ? block.left + dx : block.right + dx, (block.top + block.bottom) / 2);
    };
    CxPoint at = inside(first, 40);
    Click(int32(at.x), int32(at.y), 0);
    EXPECT_TRUE(first->selected);
    EXPECT_FALSE(second->selected);
    EXPECT_EQ(element->hostRedrawRequested, 1);
    EXPECT_EQ(element->phraseMoveRequested + element->phraseTruncateRequested, 0);
    // Shift on the third selects every phrase starting between the first and it.
    at = inside(third, 40);
    Click(int32(at.x), int32(at.y), kShift);
    EXPECT_TRUE(first->selected && second->selected && third->selected);
    // A plain click on a selected phrase keeps the selection; in its end grip it asks for a move.
    at = inside(second, -3);
    Click(int32(at.x), int32(at.y), 0);
    EXPECT_TRUE(first->selected && third->selected);
    EXPECT_EQ(element->phraseMoveRequested, 1);
    element->phraseMoveRequested = 0;
    // Ctrl toggles one phrase.
    at = inside(second, 40);
    Click(int32(at.x), int32(at.y), kCtrl);
    EXPECT_FALSE(second->selected);
    EXPECT_TRUE(first->selected);
    // A double click on the empty lane deselects, sets the flag and creates nothing.
    const int32 emptyY = int32(element->Frame().top + 4);
    DoubleClick(X(3500), emptyY, 0);
    EXPECT_EQ(element->emptyLaneDoubleClick, 1);
    EXPECT_FALSE(first->selected || third->selected);
    EXPECT_EQ(track->TrackPhraseCount(), 3);
    EXPECT_TRUE(recorded_edits::Recorded().empty());
}

// In a song-editor lane a block's end grip takes the press before a later block lying over it, even one
// with a note under the pointer.
TEST_F(PianoRollLaneTest, AnEndGripTakesThePressBeforeTheBlockOverIt) {
    MakeLane(32, PhraseEditorElement::kModeTrackLane,
             PhraseEditorElement::kEndGrip | PhraseEditorElement::kGroupPasses);
    Phrase* first = AddPhrase(0, 1024, {Absolute(60, 0, 256), Absolute(62, 0, 256)});
    Phrase* second = AddPhrase(768, 1024, {Absolute(60, 192, 256), Absolute(62, 192, 256)});
    // The blocks show the rendered notes, by which overlapping blocks are told apart.
    for (Phrase* phrase : {first, second})
        phrase->processed.Copy(phrase->flattened);
    element->Rebuild();
    Paint();
    const CxRect block = element->PhraseRect(first);
    ASSERT_GE(block.Height(), 16.0f);
    const int32 x = int32(block.right) - 3;
    Click(x, Y(60), 0);
    EXPECT_TRUE(first->selected);
    EXPECT_FALSE(second->selected);
    EXPECT_EQ(element->phraseMoveRequested, 1);
}

TEST_F(PianoRollLaneTest, AClickOnALinkedCopySelectsItsFamilyWhichTheSelectionListsLeaveOut) {
    MakeLane(32, PhraseEditorElement::kModeTrackLane);
    Phrase* root = AddPhrase(0, 1024, {Absolute(60, 0, 512)});
    Phrase* copy = AddPhrase(1024, 1024, {Absolute(60, 0, 512)});
    Phrase* ghost = AddPhrase(2048, 1024, {Absolute(60, 0, 512)});
    Phrase* other = AddPhrase(3072, 1024, {Absolute(60, 0, 512)});
    copy->source = root;
    copy->sourcedetached = true;
    ghost->source = root;
    ghost->sourcedetached = false;
    other->selected = true;
    const CxRect block = element->PhraseRect(copy);
    Click(int32(block.left + 40), int32((block.top + block.bottom) / 2), 0);
    EXPECT_TRUE(root->selected);
    EXPECT_TRUE(copy->selected);
    EXPECT_FALSE(ghost->selected);
    EXPECT_FALSE(other->selected);

    // The selection lists: the linked copy only with the first switch, the ghost only with the second.
    ghost->selected = true;
    struct Case {
        bool following, ghosts;
        std::vector<Phrase*> listed;
    };
    for (const Case& c :
         {Case{false, false, {root}}, Case{true, false, {root, copy}}, Case{false, true, {root, ghost}}}) {
        std::vector<Phrase*> listed;
        element->CollectSelectedPhrases(listed, c.following, c.ghosts);
        EXPECT_EQ(listed, c.listed) << c.following << c.ghosts;
    }
    // Marked notes of a linked copy are its source's: only the others count.
    for (Phrase* phrase : {root, copy, ghost})
        phrase->definition.SelectAll();
    EXPECT_EQ(element->CountSelectedNotes(nullptr), 2);
}

TEST_F(PianoRollLaneTest, ExtractedNotesBecomeANewPhraseOnTheBeatOfTheFirst) {
    MakeLane(32);
    Phrase* first = AddPhrase(0, 1024, {Absolute(60, 0, 128), Absolute(62, 512, 128)});
    Phrase* second = AddPhrase(1024, 1024, {Absolute(64, 256, 128)});
    first->flattened.NoteAt(1).noteflags |= PhraseNote::kSelected;
    second->flattened.NoteAt(0).noteflags |= PhraseNote::kSelected;
    window->window->LockViews();
    element->ExtractSelectedNotes();
    window->window->UnlockViews();
    ASSERT_EQ(track->TrackPhraseCount(), 3);
    Phrase* made = nullptr;
    for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
        if (track->TrackPhraseAt(i) != first && track->TrackPhraseAt(i) != second)
            made = track->TrackPhraseAt(i);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->start, 512);
    EXPECT_EQ(made->Length(), 1024);
    EXPECT_STREQ(made->definition.name.Text(), "New");
    EXPECT_NE(made->definition.flags & PhraseDefinition::kNeedsRegeneration, 0u);
    // Not rendered yet: its pitch range is empty until the track renders it.
    EXPECT_EQ(made->highestpitch, -256);
    EXPECT_EQ(made->lowestpitch, 256);
    ASSERT_EQ(made->definition.CountNotes(), 2);
    EXPECT_EQ(made->definition.NoteAt(0).startbeat, 0);
    EXPECT_EQ(made->definition.NoteAt(1).startbeat, 768);
    EXPECT_EQ(first->flattened.CountNotes(), 1);
    EXPECT_EQ(second->flattened.CountNotes(), 0);
    // The new phrase holds the marked notes: it is the one in focus.
    EXPECT_EQ(element->focusPhrase, made);
}

TEST_F(PianoRollLaneTest, ANoteBeyondTheSongsEndRendersWithTheLastSectionsHarmony) {
    MakeLane(64);
    // The song is four bars of C; the phrase runs for eight, a chord note inside and one past the end.
    PhraseNote chordNote;
    chordNote.noteflags = PhraseNote::kChordNote;
    chordNote.noteindex = 1;
    chordNote.notelength = 256;
    chordNote.pitch = 0;
    PhraseNote inside = chordNote;
    inside.startbeat = 512;
    PhraseNote beyond = chordNote;
    beyond.startbeat = 6144;
    Phrase* phrase = AddPhrase(0, 8192, {inside, beyond});
    ASSERT_EQ(phrase->flattened.CountNotes(), 2);
    const int16 expected = phrase->flattened.NoteAt(0).pitch;
    EXPECT_GT(expected, 0);
    EXPECT_EQ(phrase->flattened.NoteAt(1).pitch, expected);
}

} // namespace

namespace {

struct HeardNote {
    int32 offset;
    int32 length;
    int32 pitch;
    int32 velocity;
};

std::vector<HeardNote> Heard(const HeardNotes& heard, Track* track) {
    std::vector<HeardNote> out;
    for (const NoteAudition::Note& note : heard.Notes()) {
        EXPECT_EQ(note.track, track);
        out.push_back({note.offset, note.length, note.pitch, note.velocity});
    }
    return out;
}

bool operator==(const HeardNote& a, const HeardNote& b) {
    return a.offset == b.offset && a.length == b.length && a.pitch == b.pitch && a.velocity == b.velocity;
}

std::ostream& operator<<(std::ostream& out, const HeardNote& n) {
    return out << "{" << n.offset << ", " << n.length << ", " << n.pitch << ", " << n.velocity << "}";
}

TEST_F(PianoRollLaneTest, AClickedNoteSoundsOnItsTrackAfterTheSongIsSilencedAndASelectedOneDoesNot) {
    HeardNotes heard;
    MakeLane(64);
    PhraseNote soft = Absolute(62, 512, 128);
    soft.level = -3;
    AddPhrase(0, 1024, {Absolute(60, 0, 256), soft});
    Click(X(512) + 4, Y(62), 0);
    EXPECT_EQ(heard.Silenced(), std::vector<Track*>{track});
    EXPECT_EQ(Heard(heard, track), (std::vector<HeardNote>{{0, 128, 62, 76}}));
    // A click on a note already selected only starts a drag of the selection: nothing sounds.
    heard.Clear();
    Fresh();
    MakeLane(64);
    Phrase* phrase = AddPhrase(0, 1024, {Absolute(60, 0, 256)});
    phrase->flattened.SelectNote(0);
    Click(X(0) + 4, Y(60), 0);
    EXPECT_TRUE(heard.Notes().empty());
}

// A compact row's secondary press: an accent steps down and sounds on the track, an explicit velocity is
// left alone, empty space gets an onset, and a phrase's last onset takes the phrase with it; each change is
// a step, the press that changes nothing none.
TEST_F(PianoRollLaneTest, SecondaryPressesInACompactRowStepAccentsDownAndDrawOnsets) {
    HeardNotes heard;
    MakeLane(64, PhraseEditorElement::kModeLaneNotes, PhraseEditorElement::kRhythmRow);
    PhraseNote strong = Absolute(60, 256, 64);
    strong.level = -1;
    PhraseNote loud = Absolute(60, 512, 64);
    loud.level = 90;
    Phrase* phrase = AddPhrase(0, 1024, {strong, loud});
    PhraseNote weak = Absolute(60, 0, 64);
    weak.level = -3;
    AddPhrase(2048, 1024, {weak});
    auto secondary = [&](int32 x) {
        const int32 y = int32(element->Frame().top) + 8;
        window->native->InjectClicks(x, y, 3, 1, 0);
        ASSERT_TRUE(window->Settle());
    };
    secondary(X(256) + 1);
    EXPECT_EQ(phrase->flattened.NoteAt(0).level, -2);
    EXPECT_EQ(phrase->definition.NoteAt(0).level, -2);
    EXPECT_EQ(Heard(heard, track), (std::vector<HeardNote>{{0, 64, 60, 101}}));
    EXPECT_EQ(recorded_edits::Recorded(), std::vector<int32>{PhraseEditorElement::kEditNotesChanged});
    secondary(X(512) + 1);
    EXPECT_EQ(phrase->flattened.NoteAt(1).level, 90);
    EXPECT_EQ(recorded_edits::Recorded().size(), 1u);
    // No phrase holds a selection, so the new onset gets a phrase of its own.
    secondary(X(768) + 1);
    ASSERT_EQ(track->TrackPhraseCount(), 3);
    EXPECT_EQ(phrase->flattened.CountNotes(), 2);
    std::vector<int32> onsets;
    for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
        const Phrase* each = track->TrackPhraseAt(i);
        for (int32 n = 0; n < each->flattened.CountNotes(); ++n)
            onsets.push_back(each->start + each->flattened.NoteAt(n).startbeat);
    }
    std::sort(onsets.begin(), onsets.end());
    EXPECT_EQ(onsets, (std::vector<int32>{256, 512, 768, 2048}));
    EXPECT_EQ(recorded_edits::Recorded(), (std::vector<int32>{PhraseEditorElement::kEditNotesChanged,
                                                              PhraseEditorElement::kEditNotesCreated}));
    secondary(X(2048) + 1);
    ASSERT_EQ(track->TrackPhraseCount(), 2);
    for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
        EXPECT_LT(track->TrackPhraseAt(i)->start, 2048);
    EXPECT_EQ(recorded_edits::Recorded().back(), PhraseEditorElement::kEditNotesDeleted);
}

TEST_F(PianoRollLaneTest, CreatedNotesSoundTogetherAndTheSettingsSilenceEachGesture) {
    struct Case {
        bool enabled;
        uint32 bits;
        bool heard;
    };
    const Case cases[] = {
        {true, NoteAudition::kCreation, true},
        {true, 0xFF & ~NoteAudition::kCreation, false},
        {false, 0xFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        HeardNotes heard;
        PianoRollSettings::Get().enablePreview = c.enabled;
        PianoRollSettings::Get().notePreview = c.bits;
        Fresh();
        MakeLane(64);
        Click(X(512), Y(60), kCtrl | kNativeAlt);
        ASSERT_EQ(track->TrackPhraseCount(), 1);
        const std::vector<NoteAudition::Note> notes = heard.Notes();
        // Every stacked note that renders to a key sounds, all at once.
        std::vector<int32> sounding;
        const PhraseDefinition& made = track->TrackPhraseAt(0)->flattened;
        for (int32 i = 0; i < made.CountNotes(); ++i)
            if (made.NoteAt(i).IsSounding())
                sounding.push_back(made.NoteAt(i).pitch);
        ASSERT_GE(sounding.size(), 3u);
        if (!c.heard) {
            EXPECT_TRUE(notes.empty());
            continue;
        }
        ASSERT_EQ(notes.size(), sounding.size());
        for (size_t i = 0; i < notes.size(); ++i) {
            EXPECT_EQ(notes[i].offset, 0);
            EXPECT_EQ(notes[i].pitch, sounding[i]);
            EXPECT_EQ(notes[i].velocity, 127);
        }
    }
}

TEST_F(PianoRollLaneTest, NotesDraggedToAnotherRowSoundAtTheirNewPitchesSpacedFromTheEarliest) {
    MakeLane(64);
    Phrase* phrase = AddPhrase(0, 1024, {Absolute(60, 0, 128), Absolute(64, 256, 128)});
    phrase->flattened.SelectNote(0);
    phrase->flattened.SelectNote(1);
    HeardNotes heard;
    // Up one row, no time change: each poll with a new row sounds the whole selection once.
    Drag(CxPoint(float(X(0) + 4), float(Y(60))), CxPoint(float(X(0) + 4), float(Y(61))), 0);
    EXPECT_EQ(Heard(heard, track), (std::vector<HeardNote>{{0, 128, 61, 127}, {256, 128, 65, 127}}));
    // Sideways only: nothing sounds.
    heard.Clear();
    Fresh();
    MakeLane(64);
    // Elsewhere than the last press, which would make this one a double click.
    phrase = AddPhrase(0, 1024, {Absolute(60, 512, 128)});
    phrase->flattened.SelectNote(0);
    Drag(CxPoint(float(X(512) + 4), float(Y(60))), CxPoint(float(X(768) + 4), float(Y(60))), 0);
    // The lane fits the phrase to its notes: the note's place is the phrase's start.
    EXPECT_EQ(phrase->Start() + phrase->flattened.NoteAt(0).startbeat, 768);
    EXPECT_TRUE(heard.Notes().empty());
}

} // namespace

namespace {

TEST_F(PianoRollLaneTest, ABandSoundsEachNoteOnceAsItEntersAndSilencesOnlyAtItsStart) {
    MakeLane(64);
    PhraseNote soft = Absolute(62, 512, 128);
    soft.level = -3;
    AddPhrase(0, 2048, {Absolute(60, 0, 128), soft, Absolute(70, 1024, 128)});
    HeardNotes heard;
    // The band grows over the first note, then over the second as well, then shrinks back and grows
    // again: a note sounds when it enters the band, the song is silenced once per band.
    NativeWindowHeadless* native = window->native;
    const CxPoint steps[] = {{float(X(256)), float(Y(56))},
                             {float(X(768)), float(Y(56))},
                             {float(X(256)), float(Y(56))},
                             {float(X(768)), float(Y(56))}};
    SteppedSnooze snooze([&](int32 count, int64) {
        if (count >= 1 && count <= 4) {
            native->InjectMotion(int32(steps[count - 1].x), int32(steps[count - 1].y), 0);
            WaitUntil([&] { return native->PendingEvents() == 0; });
        } else if (count == 6) {
            native->InjectButton(int32(steps[3].x), int32(steps[3].y), 1, false, 0);
            WaitUntil([&] { return native->PendingEvents() == 0; });
        }
    });
    Press(X(0) + 1, Y(65), 0);
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(heard.Silenced(), std::vector<Track*>{track});
    EXPECT_EQ(Heard(heard, track),
              (std::vector<HeardNote>{{0, 128, 60, 127}, {0, 128, 62, 76}, {0, 128, 62, 76}}));
    // Without the band's bit nothing sounds.
    heard.Clear();
    PianoRollSettings::Get().notePreview = 0xFF & ~NoteAudition::kBandSelection;
    Fresh();
    MakeLane(64);
    AddPhrase(0, 2048, {Absolute(60, 0, 128)});
    Drag(CxPoint(float(X(0) + 1), float(Y(65))), CxPoint(float(X(768)), float(Y(56))), 0);
    EXPECT_EQ(track->TrackPhraseAt(0)->flattened.CountSelected(), 1);
    EXPECT_TRUE(heard.Notes().empty());
    EXPECT_TRUE(heard.Silenced().empty());
}

TEST_F(PianoRollLaneTest, HoverCursorsShowTheNoteLengthPencilAndTheBlockResizeArrows) {
    MakeLane(64);
    AddPhrase(0, 1024, {Absolute(60, 0, 512)});
    auto hover = [&](int32 x, int32 y) {
        window->native->InjectMotion(x, y, 0);
        EXPECT_TRUE(window->Settle());
        return window->window->CurrentCursor();
    };
    // The first move only enters the lane; 512 ticks are 128 pixels: the right 10 drag the length.
    EXPECT_EQ(hover(X(100), Y(60)), NativeCursor::kArrow);
    EXPECT_EQ(hover(X(512) - 3, Y(60)), NativeCursor::kPencil);
    EXPECT_EQ(hover(X(256), Y(60)), NativeCursor::kArrow);
    EXPECT_EQ(hover(X(512) - 3, Y(60)), NativeCursor::kPencil);
    // Leaving the lane gives the arrow back.
    EXPECT_EQ(hover(X(512) - 3, 290), NativeCursor::kArrow);

    // A track row: the grips at a block's ends resize it; a linked copy's do not.
    Fresh();
    MakeLane(64, PhraseEditorElement::kModeTrackLane);
    Phrase* phrase = AddPhrase(1024, 1024, {Absolute(60, 0, 256)});
    const CxRect block = element->PhraseRect(phrase);
    const int32 middle = int32((block.top + block.bottom) / 2);
    EXPECT_EQ(hover(int32(block.left) - 40, middle), NativeCursor::kArrow);
    EXPECT_EQ(hover(int32(block.right) - 3, middle), NativeCursor::kResizeHorizontal);
    EXPECT_EQ(hover(int32(block.left) + 2, middle), NativeCursor::kResizeHorizontal);
    EXPECT_EQ(hover(int32((block.left + block.right) / 2), middle), NativeCursor::kArrow);
    // Copies of either kind, following or shown from their source, keep their source's length.
    Phrase* copy = AddPhrase(3072, 1024, {Absolute(60, 0, 256)});
    for (const bool following : {true, false}) {
        copy->source = phrase;
        copy->sourcedetached = following;
        const CxRect copyBlock = element->PhraseRect(copy);
        EXPECT_EQ(hover(int32(copyBlock.right) - 3, middle), NativeCursor::kArrow) << following;
        EXPECT_EQ(hover(int32(copyBlock.left) + 2, middle), NativeCursor::kArrow) << following;
        EXPECT_EQ(hover(int32(block.right) - 3, middle), NativeCursor::kResizeHorizontal) << following;
    }
    copy->source = nullptr;
}

// In the tab a double click on a selected note divides it strictly inside, joins it to the note before at
// its start and to the next at its end; elsewhere it changes nothing. Each announces the selection and a
// change.
TEST_F(PianoRollLaneTest, TheTabsDoubleClickOnASelectedNoteDividesOrJoinsAndAlwaysAnnounces) {
    struct Case {
        const char* name;
        int32 tick;
        uint32 modifiers;
        int32 snap;
        std::vector<int32> starts;
        std::vector<int32> lengths;
    };
    const Case cases[] = {
        {"start", 256 + 2, 0, 64, {0, 640}, {512, 128}},
        {"a tick in", 257, kShift, 64, {0, 256, 257, 640}, {256, 1, 255, 128}},
        {"end", 500, 0, 64, {0, 256}, {256, 512}},
        // The snap of 512 takes the press on the last note to 512, before it.
        {"outside", 650, 0, 512, {0, 256, 640}, {256, 256, 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        // One pixel a tick.
        Phrase* phrase =
            MakeEditor(256, 1024, {Absolute(60, 0, 256), Absolute(60, 256, 256), Absolute(60, 640, 128)});
        element->SetSnap(c.snap);
        TakeHeard();
        DoubleClick(X(c.tick), Y(60), c.modifiers);
        const PhraseDefinition& notes = phrase->flattened;
        ASSERT_EQ(notes.CountNotes(), int32(c.starts.size()));
        for (size_t i = 0; i < c.starts.size(); ++i) {
            EXPECT_EQ(notes.NoteAt(int32(i)).startbeat, c.starts[i]) << i;
            EXPECT_EQ(notes.NoteAt(int32(i)).notelength, c.lengths[i]) << i;
        }
        const std::vector<uint32> notices = TakeHeard();
        // The second press announces the selection and the change.
        ASSERT_GE(notices.size(), 2u);
        EXPECT_EQ(notices[notices.size() - 2], kSelectionNotice);
        EXPECT_EQ(notices.back(), kChangeNotice);
        // The tab records no step of its own.
        EXPECT_TRUE(recorded_edits::Recorded().empty());
    }
}

// Ctrl on a selected note: held, it stays selected and its length follows the pointer (no copy outside
// drum rows); a quick Ctrl-click only deselects it.
TEST_F(PianoRollLaneTest, TheTabsCtrlPressHeldOnASelectedNoteDragsItsLengthAQuickOneDeselects) {
    Phrase* phrase = MakeEditor(64, 1024, {Absolute(60, 0, 256)});
    phrase->flattened.SelectNote(0);
    Drag(CxPoint(float(X(100)), float(Y(60))), CxPoint(float(X(100) + 32), float(Y(60))), kCtrl, 70);
    ASSERT_EQ(phrase->flattened.CountNotes(), 1);
    EXPECT_NE(phrase->flattened.NoteAt(0).noteflags & PhraseNote::kSelected, 0u);
    EXPECT_EQ(phrase->flattened.NoteAt(0).startbeat, 0);
    EXPECT_EQ(phrase->flattened.NoteAt(0).notelength, 256 + 128);
    EXPECT_EQ(TakeHeard().back(), kChangeNotice);
    Paint();
    Click(X(180), Y(60), kCtrl);
    EXPECT_EQ(phrase->flattened.CountSelected(), 0);
    EXPECT_EQ(phrase->flattened.NoteAt(0).notelength, 256 + 128);
    const std::vector<uint32> notices = TakeHeard();
    EXPECT_EQ(std::count(notices.begin(), notices.end(), kChangeNotice), 0);
}

// A secondary press on a note selects it before asking for the menu; on empty space it only asks. A
// primary click on empty space clears the selection and moves the marker to the snapped tick.
TEST_F(PianoRollLaneTest, TheTabsSecondaryPressSelectsTheNoteThenAsksForTheMenu) {
    Phrase* phrase = MakeEditor(64, 1024, {Absolute(60, 0, 256), Absolute(62, 512, 256)});
    phrase->flattened.SelectNote(1);
    TakeHeard();
    auto secondary = [&](int32 x, int32 y) {
        window->native->InjectClicks(x, y, 3, 1, 0);
        ASSERT_TRUE(window->Settle());
    };
    secondary(X(100), Y(60));
    EXPECT_NE(phrase->flattened.NoteAt(0).noteflags & PhraseNote::kSelected, 0u);
    EXPECT_EQ(phrase->flattened.NoteAt(1).noteflags & PhraseNote::kSelected, 0u);
    EXPECT_EQ(TakeHeard(), (std::vector<uint32>{kSelectionNotice, kMenuRequest}));
    secondary(X(900), Y(66));
    EXPECT_EQ(TakeHeard(), std::vector<uint32>{kMenuRequest});
    EXPECT_EQ(phrase->flattened.CountSelected(), 1);

    Paint();
    Click(X(700) + 3, Y(66), 0);
    EXPECT_EQ(phrase->flattened.CountSelected(), 0);
    EXPECT_EQ(markedTicks, std::vector<int32>{704});
    EXPECT_EQ(element->markerTick, 704);
    const std::vector<uint32> notices = TakeHeard();
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.front(), kSelectionNotice);
}

// A pitch column that stays in place takes presses one pixel right of where it is drawn, six further left
// over a padded element: a double click there refits the rows, one just beside it makes a note.
TEST_F(PianoRollLaneTest, TheStayingPitchColumnTakesPressesFromOnePixelRightOfItsLeftEdge) {
    constexpr uint64 kColumnPresses = 0x10000000;
    constexpr uint64 kStays =
        PhraseEditorElement::kPitchColumn | kColumnPresses | PhraseEditorElement::kPitchColumnStays;
    struct Case {
        const char* name;
        uint64 flags;
        int32 x;
        int32 notes;
    };
    const Case cases[] = {
        {"past the drawn column", kStays, 40, 0},
        {"padded, inside the drawn column", kStays | PhraseEditorElement::kPadLeft, 37, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        MakeEditor(64, 1024, {}, c.flags);
        element->SetPitchColumnWidth(40);
        element->Rebuild();
        Paint();
        DoubleClick(c.x, Y(60), 0);
        EXPECT_EQ(edited->flattened.CountNotes(), c.notes);
    }
}

// Without a phrase a double click on the tab's rows makes nothing and leaves no loop counted.
TEST_F(PianoRollLaneTest, TheTabWithoutAPhraseCreatesNothing) {
    MakeEditor(64, 1024, {});
    window->window->LockViews();
    element->ClearContents();
    window->window->UnlockViews();
    DoubleClick(X(256), Y(60), 0);
    EXPECT_EQ(edited->flattened.CountNotes(), 0);
    EXPECT_EQ(window->window->TrackingCount(), 0);
}

} // namespace

// On a track's lane too the phrase follows a dragged end: dragged two beats left, the line's first
// point is the block's start, and the block holds the whole line and every note made from it.
TEST_F(PianoRollLaneTest, ALineEndDraggedOnATrackLaneRefitsThePhraseToTheLine) {
    MakeLane(64, PhraseEditorElement::kModeTrackLane);
    Phrase* line = AddCurve(1024, false, {{0, 60.0f}, {1024, 64.0f}});
    const CxPoint at = CurvePoint(line, 0);
    Drag(at, CxPoint(at.x - 128, at.y), 0);
    const UIViewLock views(window->window);
    const ValueSlot& curve = line->definition.generator->slots[0];
    ASSERT_EQ(curve.count, 2);
    EXPECT_EQ(line->start, 512);
    EXPECT_EQ(curve.Points()[0].tick, 0);
    EXPECT_EQ(curve.Points()[1].tick, 1536) << "the other end stays at its beat";
    EXPECT_GE(line->Length(), 1536);
    ASSERT_GT(line->processed.CountNotes(), 0);
    for (const PhraseNote& note : line->processed.notes) {
        EXPECT_GE(note.startbeat, 0);
        EXPECT_LE(note.startbeat + note.notelength, line->Length());
    }
}
