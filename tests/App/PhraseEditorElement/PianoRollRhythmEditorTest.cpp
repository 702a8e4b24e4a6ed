// A rhythm editor's row (mode 3, editable, compact) driven through a headless window: accents stepped
// down by the secondary button, the accent pop-up on Ctrl, onsets drawn, moved and removed.
#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "App/SongEditor/NoteAccentPopup.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UILayer.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/AbsoluteNote.h"
#include "support/BuiltinFaces.h"
#include "support/RecordedEditKinds.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr uint64 kRhythmEditorFlags = 0x80000000ull | PhraseEditorElement::kRhythmRow;
constexpr int32 kPrimary = 1;
constexpr int32 kSecondary = 3;

PhraseNote Onset(int32 start, int32 length, int8 level) {
    PhraseNote onset = Absolute(60, start, length);
    onset.level = level;
    return onset;
}

class PianoRollRhythmEditorTest : public BuiltinFacesTest {
protected:
    void SetUp() override {
        BuiltinFacesTest::SetUp();
        NativeWindowHeadless::ResetVirtualKeys();
        recorded_edits::Clear();
        PhraseEditorElement::SetEditRecorder(&recorded_edits::Record);
        window = std::make_unique<TestWindow>(700, 300);
    }
    void TearDown() override {
        while (window->window->CountLayers() > 0)
            window->window->CloseTopLayer(true);
        DropElement();
        window.reset();
        PhraseEditorElement::SetEditRecorder(nullptr);
        PhraseEditorElement::SetAccentPopupOpener(nullptr);
        NativeWindowHeadless::ResetVirtualKeys();
        BuiltinFacesTest::TearDown();
    }
    // One rhythm of 2048 ticks at 64 pixels a beat, snapped to 64 ticks.
    void MakeEditor(std::initializer_list<PhraseNote> onsets, uint64 flags = kRhythmEditorFlags) {
        rhythm = std::make_unique<Phrase>(nullptr);
        rhythm->SetLength(2048);
        for (const PhraseNote& onset : onsets)
            rhythm->definition.AddNote(onset);
        DefineManualEditingGenerator(controller);
        element = new PhraseEditorElement(flags, PhraseEditorElement::kModeRhythm);
        element->SetZoom(64);
        element->SetVisibleRange(0, 2048);
        element->SetSnap(64);
        element->SetControllerDescriptor(&controller);
        element->AddPhrase(rhythm.get());
        window->window->LockViews();
        element->MoveTo(CxPoint(0, 20), false);
        element->ResizeTo(680, 40, false);
        window->window->UnlockViews();
        window->Add(element);
    }
    void DropElement() {
        if (element == nullptr)
            return;
        window->window->LockViews();
        element->SetControllerDescriptor(nullptr);
        element->ClearContents();
        window->root->RemoveChild(element);
        delete element;
        element = nullptr;
        window->window->UnlockViews();
    }
    int32 X(int32 tick) const {
        return int32(element->Frame().left) + int32((int64(tick) * element->Zoom()) >> 8) + 1;
    }
    int32 Y() const { return int32(element->Frame().top) + 10; }
    // A press released at its first poll, so that the worker reads the keys held at the press.
    void Click(int32 x, int32 button, uint32 modifiers) {
        NativeWindowHeadless* native = window->native;
        const int32 y = Y();
        SteppedSnooze snooze([&](int32 count, int64) {
            if (count == 1)
                native->InjectButton(x, y, button, false, 0);
        });
        native->InjectButton(x, y, button, true, modifiers);
        ASSERT_TRUE(window->Settle());
        if (SteppedSnooze::Sleeps() == 0) {
            native->InjectButton(x, y, button, false, 0);
            ASSERT_TRUE(window->Settle());
        }
    }
    // While the loop runs, `during` sees the window after the pointer moved; atY -1 is the compact row.
    void Drag(int32 fromX, int32 toX, uint32 modifiers = 0, const std::function<void()>& during = {},
              int32 atY = -1) {
        NativeWindowHeadless* native = window->native;
        const int32 y = atY >= 0 ? atY : Y();
        SteppedSnooze snooze([&](int32 count, int64) {
            if (count == 1) {
                native->InjectMotion(toX, y, 0);
                WaitUntil([&] { return native->PendingEvents() == 0; });
            } else if (count == 2 && during) {
                during();
            } else if (count == 4) {
                native->InjectButton(toX, y, kPrimary, false, 0);
                WaitUntil([&] { return native->PendingEvents() == 0; });
            }
        });
        native->InjectButton(fromX, y, kPrimary, true, modifiers);
        ASSERT_TRUE(window->Settle());
    }
    std::vector<int32> Levels() const {
        std::vector<int32> levels;
        for (int32 i = 0; i < rhythm->definition.CountNotes(); ++i)
            levels.push_back(rhythm->definition.NoteAt(i).level);
        return levels;
    }
    std::vector<int32> Starts() const {
        std::vector<int32> starts;
        for (int32 i = 0; i < rhythm->definition.CountNotes(); ++i)
            starts.push_back(rhythm->definition.NoteAt(i).startbeat);
        return starts;
    }
    UIView* PopupView(const char* name) {
        UILayer* layer = window->window->LayerAt(window->window->CountLayers() - 1);
        return layer != nullptr ? layer->view->FindChild(name) : nullptr;
    }
    void ClickView(UIView* view) {
        ASSERT_NE(view, nullptr);
        const CxRect frame = view->Frame();
        const int32 x = int32(std::floor((frame.left + frame.right) / 2));
        const int32 y = int32(std::floor((frame.top + frame.bottom) / 2));
        window->native->InjectClicks(x, y, kPrimary, 1, 0);
        ASSERT_TRUE(window->Settle());
    }

    std::unique_ptr<TestWindow> window;
    std::unique_ptr<Phrase> rhythm;
    GeneratorDescriptor controller;
    PhraseEditorElement* element = nullptr;
    Context context{"rhythmcontext", nullptr};
};

TEST_F(PianoRollRhythmEditorTest, SecondaryClicksStepAccentsDownAndPastWeakTheOnsetGoes) {
    // Strong, medium, weak and an explicit velocity, each clicked once; each press at its own place.
    MakeEditor({Onset(0, 128, -1), Onset(256, 128, -2), Onset(512, 128, -3), Onset(768, 128, 90)});
    Click(X(768), kSecondary, 0);
    Click(X(512), kSecondary, 0);
    Click(X(256), kSecondary, 0);
    Click(X(0), kSecondary, 0);
    EXPECT_EQ(Levels(), (std::vector<int32>{-2, -3}));
    EXPECT_EQ(Starts(), (std::vector<int32>{0, 256}));
    // The rhythm's controller and what is drawn follow.
    ASSERT_EQ(controller.slots[0].count, 2);
    EXPECT_EQ(controller.slots[0].Points()[1].value, -3.0f);
    EXPECT_EQ(rhythm->processed.CountNotes(), 2);
    // A double click removes an onset whatever its level; a secondary press beside every onset clears them.
    Click(X(0) + 8, kSecondary, 0);
    Click(X(0) + 8, kSecondary, 0);
    EXPECT_EQ(Starts(), (std::vector<int32>{256}));
    Click(X(1536), kSecondary, 0);
    EXPECT_EQ(rhythm->definition.CountNotes(), 0);
    EXPECT_TRUE(recorded_edits::Recorded().empty());
}

TEST_F(PianoRollRhythmEditorTest, CtrlOpensTheAccentPopupUnderTheOnsetAndItsChoiceIsRendered) {
    PhraseEditorElement::SetAccentPopupOpener(&NoteAccentPopup::ShowNoteAccentPopup);
    MakeEditor({Onset(256, 128, -3), Onset(1024, 128, 70)});
    Click(X(256) + 4, kSecondary, kNativeControl);
    ASSERT_EQ(window->window->CountLayers(), 1);
    // The pointer's tip at the press x and the onset's lower edge.
    UILayer* layer = window->window->LayerAt(0);
    float l, t, r, b;
    element->NoteRect(rhythm.get(), rhythm->definition.NoteAt(0), &l, &t, &r, &b);
    const CxRect frame = layer->view->Frame();
    EXPECT_GE(frame.top, b - 1);
    EXPECT_LE(frame.left, float(X(256) + 4));
    EXPECT_GE(frame.right, float(X(256) + 4));

    ClickView(PopupView("Strong"));
    EXPECT_EQ(Levels(), (std::vector<int32>{-1, 70}));
    EXPECT_EQ(rhythm->flattened.NoteAt(0).level, -1);
    EXPECT_EQ(controller.slots[0].Points()[0].value, -1.0f);
    // The pop-up writes levels without an undo step.
    EXPECT_TRUE(recorded_edits::Recorded().empty());
}

TEST_F(PianoRollRhythmEditorTest, ThePopupOutlivingItsEditorChangesNothing) {
    PhraseEditorElement::SetAccentPopupOpener(&NoteAccentPopup::ShowNoteAccentPopup);
    MakeEditor({Onset(256, 128, -2)});
    Click(X(256) + 4, kSecondary, kNativeControl);
    ASSERT_EQ(window->window->CountLayers(), 1);
    ClickView(PopupView("Strong"));
    ASSERT_EQ(rhythm->definition.NoteAt(0).level, -1);
    // The editor goes (its panel closed) while the pop-up stays open over the window.
    DropElement();
    ClickView(PopupView("Weak"));
    ClickView(PopupView("Velocity:"));
    EXPECT_EQ(rhythm->definition.NoteAt(0).level, -1);
}

TEST_F(PianoRollRhythmEditorTest, CtrlDrawsAStrongOnsetOnTheGridAndRemovesOneWithAStep) {
    MakeEditor({Onset(1024, 128, -3)});
    element->SetUserContext(&context);
    // 100 ticks is nearest the grid line at 128 in a compact row.
    Click(X(100), kPrimary, kNativeControl);
    ASSERT_EQ(Starts(), (std::vector<int32>{128, 1024}));
    EXPECT_EQ(Levels(), (std::vector<int32>{-1, -3}));
    EXPECT_EQ(rhythm->definition.NoteAt(0).notelength, 64);
    EXPECT_TRUE(recorded_edits::Recorded().empty());
    Click(X(1024) + 4, kPrimary, kNativeControl);
    EXPECT_EQ(Starts(), (std::vector<int32>{128}));
    EXPECT_EQ(recorded_edits::Recorded(), std::vector<int32>{PhraseEditorElement::kEditNotesChanged});
}

// An onset drawn where the grid puts it on the start of another takes that onset's place: the rhythm keeps
// one onset per start.
TEST_F(PianoRollRhythmEditorTest, AnOnsetDrawnOnTheStartOfAnotherReplacesIt) {
    MakeEditor({Onset(0, 32, -3), Onset(1024, 128, -2)});
    element->SetSnap(256);
    // Past the short onset's end, nearest the grid line at 0.
    Click(X(100), kPrimary, kNativeControl);
    EXPECT_EQ(Starts(), (std::vector<int32>{0, 1024}));
    EXPECT_EQ(Levels(), (std::vector<int32>{-1, -2}));
    EXPECT_EQ(controller.slots[0].count, 2);
}

// A new onset's length follows the drag on the grid and stops at the next onset.
TEST_F(PianoRollRhythmEditorTest, ANewOnsetsLengthIsDraggedOutUpToTheNextOnset) {
    struct Case {
        int32 toTick;
        int32 length;
    };
    for (const Case& c : {Case{300, 256}, Case{1500, 384}}) {
        SCOPED_TRACE(c.toTick);
        DropElement();
        window = std::make_unique<TestWindow>(700, 300);
        MakeEditor({Onset(512, 128, -3)});
        Drag(X(128), X(c.toTick), kNativeControl);
        ASSERT_EQ(Starts(), (std::vector<int32>{128, 512}));
        EXPECT_EQ(rhythm->definition.NoteAt(0).notelength, c.length);
        EXPECT_EQ(rhythm->definition.NoteAt(0).level, -1);
    }
}

// Outside compact rows a new onset's length is dragged under the west-east arrows (after the pencil that
// drew it), and an onset's right edge under the pencil.
TEST_F(PianoRollRhythmEditorTest, TheLengthDragsOfAFullHeightEditorShowTheirCursors) {
    struct Case {
        const char* name;
        int32 fromTick;
        uint32 modifiers;
        NativeCursor cursor;
    };
    const Case cases[] = {
        {"a new onset", 128, kNativeControl, NativeCursor::kResizeHorizontal},
        {"the right edge", 512 + 128 - 8, 0, NativeCursor::kPencil},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropElement();
        window = std::make_unique<TestWindow>(700, 300);
        MakeEditor({Onset(512, 128, -3)}, 0x80000000ull);
        // Full height: pitches 48 to 72 in rows of 10 pixels.
        window->window->LockViews();
        element->SetMaxRowHeight(10);
        element->SetMinRowHeight(10);
        element->SetHeight(250);
        element->SetPitchRange(72, 48);
        element->ResizeTo(680, 250, false);
        element->Rebuild();
        window->window->UnlockViews();
        element->Invalidate(0);
        ASSERT_TRUE(window->window->UpdateNow());
        // The cursor shapes go to the active window.
        window->window->Activate();
        ASSERT_TRUE(WaitUntil([&] { return UIWindow::ActiveWindow() == window->window; }));
        const int32 y = int32(element->PitchToY(60) - element->RowHeight() / 2);
        bool shown = false;
        Drag(
            X(c.fromTick), X(c.fromTick) + 24, c.modifiers,
            // A short wait: the loop holds the press until it returns.
            [&] { shown = WaitUntil([&] { return window->native->Cursor() == c.cursor; }, 3); }, y);
        EXPECT_TRUE(shown);
        EXPECT_TRUE(WaitUntil([&] { return window->native->Cursor() == NativeCursor::kArrow; }));
    }
}

// A double click inside an onset divides it on the grid, one on an onset's start joins it to the one
// before; either is an undo step even in an editor without a context.
TEST_F(PianoRollRhythmEditorTest, ADoubleClickDividesAnOnsetOrJoinsItToThePreviousOne) {
    struct Case {
        std::vector<PhraseNote> onsets;
        std::vector<int32> starts;
        std::vector<int32> lengths;
        int32 kind;
    };
    const Case cases[] = {
        {{Onset(0, 256, -1)}, {0, 128}, {128, 128}, PhraseEditorElement::kEditNoteDivided},
        {{Onset(0, 128, -1), Onset(128, 128, -2)}, {0}, {256}, PhraseEditorElement::kEditNotesJoined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        DropElement();
        window = std::make_unique<TestWindow>(700, 300);
        MakeEditor({});
        for (const PhraseNote& onset : c.onsets)
            rhythm->definition.AddNote(onset);
        recorded_edits::Clear();
        Click(X(128), kPrimary, 0);
        Click(X(128), kPrimary, 0);
        EXPECT_EQ(Starts(), c.starts);
        std::vector<int32> lengths;
        for (int32 i = 0; i < rhythm->definition.CountNotes(); ++i)
            lengths.push_back(rhythm->definition.NoteAt(i).notelength);
        EXPECT_EQ(lengths, c.lengths);
        EXPECT_EQ(recorded_edits::Recorded(), std::vector<int32>{c.kind});
    }
}

TEST_F(PianoRollRhythmEditorTest, AMovedOnsetStaysBetweenItsNeighbours) {
    struct Case {
        int32 toTick;
        int32 start;
    };
    // The middle onset of 0, 512 and 1024 (each 128 long) lies between 128 and 896.
    for (const Case& c : {Case{1900, 896}, Case{0, 128}, Case{640, 640}}) {
        SCOPED_TRACE(c.toTick);
        // A window of its own: presses at one place of one window would make a double click.
        DropElement();
        window = std::make_unique<TestWindow>(700, 300);
        MakeEditor({Onset(0, 128, -1), Onset(512, 128, -2), Onset(1024, 128, -3)});
        element->SetUserContext(&context);
        recorded_edits::Clear();
        Drag(X(512) + 4, X(c.toTick) + 4);
        EXPECT_EQ(Starts(), (std::vector<int32>{0, c.start, 1024}));
        EXPECT_EQ(Levels(), (std::vector<int32>{-1, -2, -3}));
        EXPECT_EQ(recorded_edits::Recorded(), std::vector<int32>{PhraseEditorElement::kEditNotesMoved});
    }
}

// A rhythm preview that is a drag source starts a phrase drag of its own copy when dragging is enabled,
// and nothing without it.
TEST_F(PianoRollRhythmEditorTest, ADraggableRhythmPreviewDragsACopyOfItsRhythmOut) {
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        DropElement();
        window = std::make_unique<TestWindow>(700, 300);
        MakeEditor({Onset(0, 128, -1), Onset(512, 128, -3)});
        element->SetFlagBits(0x80000000ull, false);
        element->SetFlagBits(0x40000000ull, true);
        element->SetFlagBits(0x200000000ull, enabled);
        int32 drags = 0;
        std::unique_ptr<PhraseDefinition> dragged;
        int32 width = 0;
        window->window->SetDragHandler([&](const CxMessage& message, const CxBufferWindow* image, CxPoint) {
            ++drags;
            void* phrase = nullptr;
            EXPECT_EQ(message.what, FourCC("DRph"));
            EXPECT_TRUE(message.GetBool("delete_phrase"));
            if (message.FindPointer("phrase", &phrase) == kCxOk)
                dragged.reset(static_cast<PhraseDefinition*>(phrase));
            width = image != nullptr ? image->Width() : 0;
        });
        Click(X(100), kPrimary, 0);
        window->window->SetDragHandler(nullptr);
        EXPECT_EQ(drags, enabled ? 1 : 0);
        if (!enabled)
            continue;
        ASSERT_NE(dragged, nullptr);
        ASSERT_NE(dragged.get(), &rhythm->definition);
        EXPECT_EQ(dragged->CountNotes(), 2);
        EXPECT_EQ(dragged->NoteAt(1).startbeat, 512);
        EXPECT_NE(dragged->flags & 0x1u, 0u);
        EXPECT_EQ(width, 128);
        EXPECT_EQ(rhythm->definition.CountNotes(), 2);
    }
}

} // namespace
