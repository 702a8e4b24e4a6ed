// The Note inspector: its summary of a selection, the property edits on every selected note, the
// actions page's texts and the options it keeps.
#include "App/Inspectors/NoteInspector.h"

#include "App/MusicControls/SliderControl.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Negative levels stand for accents in these tests ("medi" gives -2, "weak" gives -3), positive
// ones for a velocity such as 72.
PhraseNote WithLevel(int8 level) {
    PhraseNote note;
    note.noteflags = PhraseNote::kChordNote;
    note.level = level;
    return note;
}

// Chooses the menu item of a pop-up as a click would.
void Choose(UIPopupField* popup, int32 index) {
    // An ASSERT in a helper returns from the helper only. The test is marked as failed, but its
    // caller goes on with the next line.
    ASSERT_NE(popup, nullptr);
    UIMenuItem* item = popup->Menu()->ItemAt(index);
    ASSERT_NE(item, nullptr);
    popup->selectionFunctionObject(popup, item);
}

// The index is narrowed to int8, which holds the small negative values used here. The fixed pitch
// of 64 is what a note made absolute is expected to take as its index.
PhraseNote Chordal(int32 index, uint32 extra = 0) {
    PhraseNote note;
    note.noteflags = PhraseNote::kChordNote | extra;
    note.noteindex = int8(index);
    note.pitch = 64;
    return note;
}

struct NoteInspectorTest : ::testing::Test {
    // Replaces the phrase's flattened notes with selected copies and shows them. A reference names
    // phrase, note list and position instead of holding a copy, so edits are read back from
    // phrase.flattened. An empty list gives an empty selection.
    void Select(std::initializer_list<PhraseNote> notes) {
        phrase.flattened.ClearNotes();
        std::vector<NoteInspector::NoteRef> refs;
        for (const PhraseNote& note : notes) {
            PhraseNote selected = note;
            selected.noteflags |= PhraseNote::kSelected;
            phrase.flattened.AddNote(selected);
            // The note was just appended, so its position is the new count less one: 0 for the
            // first.
            refs.push_back({&phrase, &phrase.flattened, phrase.flattened.CountNotes() - 1});
        }
        inspector->ShowNotes(refs);
    }
    // Looks only at direct children of the page and skips those that are no UIControl. The labels
    // are read afresh on each call, so they follow a changed selection.
    std::vector<std::string> ActionLabels() const {
        std::vector<std::string> labels;
        UIView* page = inspector->ActionsPage();
        for (int32 i = 0; i < page->CountChildren(); ++i) {
            if (auto* control = dynamic_cast<UIControl*>(page->ChildAt(i)))
                labels.push_back(control->Label());
        }
        return labels;
    }
    // Compares whole labels, so "Remove Selected Note" does not match "Remove 3 Selected Notes".
    bool HasAction(const char* label) const {
        const std::vector<std::string> labels = ActionLabels();
        return std::find(labels.begin(), labels.end(), label) != labels.end();
    }

    // Members are built in the order written: the libraries come before everything else, and app
    // must exist before the inspector that is given its address.
    StandardHarmonyLibraries libraries;
    Context app{"app"};
    // The second argument is true for the main editor's inspector. Tests that need the song
    // editor's one build their own with false.
    NoteInspector* inspector = new NoteInspector(&app, true);
    Phrase phrase{nullptr};
    // Counts calls of the change callback, in those tests that set one.
    int32 changes = 0;
};

TEST_F(NoteInspectorTest, AnAbsoluteNoteShowsItsPitchClassAndOctaveAndTheSlidersRewriteIt) {
    inspector->SetChangeCallback([this] { ++changes; });
    PhraseNote absolute;
    absolute.noteflags = PhraseNote::kAbsolute | PhraseNote::kSemitoneOffset;
    absolute.noteindex = 61;
    Select({absolute});
    const NoteInspector::Summary summary = inspector->Summarize();
    EXPECT_EQ(summary.kind, NoteInspector::kKindAbsolute);
    // 61 is 5 * 12 + 1: pitch class 1, and octave 5 - 1 = 4.
    EXPECT_EQ(summary.index % 12, 1);
    EXPECT_EQ(summary.index / 12 - 1, 4);
    // The row shows them: the selector on C#, the octave slider at 4.
    auto* shown = dynamic_cast<UIPopupField*>(inspector->PropertiesPage()->FindChild("notename"));
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->Menu()->ItemAt(1)->IsMarked());
    SliderControl* octave = nullptr;
    UIView* row = shown->Parent();
    // The slider is not looked up by name but taken as the first SliderControl in the same row as
    // the selector.
    for (int32 i = 0; i < row->CountChildren() && octave == nullptr; ++i)
        octave = dynamic_cast<SliderControl*>(row->ChildAt(i));
    ASSERT_NE(octave, nullptr);
    EXPECT_EQ(octave->GetValue(), 4.0f);
    // A press on the slider where it reads 2: the 160-pixel track runs from -1 to 9.
    octave->MoveTo(CxPoint(0, 0), false);
    // 162 pixels leave a 160-pixel track after one pixel at each side. Ten octaves share it, 16
    // pixels each, so a press 48 pixels in lies three steps above -1, at 2.
    octave->ResizeTo(162, 40, false);
    octave->MouseDown(CxPoint(1 + 48, 1), 1, 1, 0);
    EXPECT_EQ(octave->GetValue(), 2.0f);
    // The octave changes and the pitch class stays: (2 + 1) * 12 + 1 = 37. Choosing item 9 next
    // keeps octave 2 and gives 36 + 9 = 45.
    EXPECT_EQ(phrase.flattened.NoteAt(0).noteindex, 37);
    Choose(shown, 9);
    EXPECT_EQ(phrase.flattened.NoteAt(0).noteindex, 45);
    // One call for the slider press and one for the chosen name.
    EXPECT_EQ(changes, 2);
    // The note-name selector is built checked on the note's pitch class and writes through the same path.
    Select({absolute});
    // Looked up again after the new selection instead of reusing the earlier pointer. The note is
    // back at 61, so item 4 gives 60 + 4 = 64.
    auto* names = dynamic_cast<UIPopupField*>(inspector->PropertiesPage()->FindChild("notename"));
    ASSERT_NE(names, nullptr);
    EXPECT_TRUE(names->Menu()->ItemAt(1)->IsMarked());
    Choose(names, 4);
    EXPECT_EQ(phrase.flattened.NoteAt(0).noteindex, 64);
}

TEST_F(NoteInspectorTest, ASelectionSummarisesCommonAndMixedValues) {
    Select({Chordal(0), Chordal(2)});
    NoteInspector::Summary summary = inspector->Summarize();
    EXPECT_EQ(summary.kind, NoteInspector::kKindChord);
    // Indexes 0 and 2 differ, so the single value reads as mixed while the set below still lists
    // both.
    EXPECT_EQ(summary.index, NoteInspector::kMixed);
    EXPECT_EQ(summary.indexesFromRoot, (std::vector<int32>{0, 2}));
    PhraseNote scale;
    scale.noteflags = PhraseNote::kScaleNote;
    Select({Chordal(0), scale});
    summary = inspector->Summarize();
    // The kind is a set of bits, so a selection of both kinds reports both.
    EXPECT_EQ(summary.kind, NoteInspector::kKindChord | NoteInspector::kKindScale);
    // One note: its own values, no sets for highlighting.
    Select({Chordal(-1, PhraseNote::kCountFromTop)});
    summary = inspector->Summarize();
    EXPECT_EQ(summary.index, -1);
    EXPECT_TRUE(summary.allFromTop);
    EXPECT_TRUE(summary.indexesFromTop.empty());
}

TEST_F(NoteInspectorTest, IndexKindAndAccentEditsReachEverySelectedNote) {
    Select({Chordal(0), Chordal(1), Chordal(2)});
    // The second argument says whether the index counts from the top. True sets the flag on each
    // note, and false, further down, clears it again.
    inspector->SetIndex(-3, true);
    for (int32 i = 0; i < 3; ++i) {
        EXPECT_EQ(phrase.flattened.NoteAt(i).noteindex, -3);
        EXPECT_NE(phrase.flattened.NoteAt(i).noteflags & PhraseNote::kCountFromTop, 0u);
    }
    inspector->SetIndex(1, false);
    EXPECT_EQ(phrase.flattened.NoteAt(2).noteflags & PhraseNote::kCountFromTop, 0u);
    // Through the message a button sends.
    CxMessage medium(FourCC("medi"));
    inspector->MessageReceived(&medium);
    for (int32 i = 0; i < 3; ++i)
        EXPECT_EQ(phrase.flattened.NoteAt(i).level, -2);
    // Absolute keeps the options and takes the rendered pitch.
    Select({Chordal(2, PhraseNote::kHideMissing | PhraseNote::kCountFromTop | PhraseNote::kIgnoreTranspose)});
    inspector->SetKind(3);
    const PhraseNote& note = phrase.flattened.NoteAt(0);
    // 64 is the pitch given by Chordal, not the former index 2.
    EXPECT_EQ(note.noteindex, 64);
    // Comparing with the mask itself demands that all three of its bits are still set; a test for
    // non-zero would pass with just one.
    EXPECT_EQ(note.noteflags & 0x80300u, 0x80300u);
    EXPECT_NE(note.noteflags & PhraseNote::kAbsolute, 0u);
    EXPECT_EQ(note.noteflags & PhraseNote::kChordNote, 0u);
}

TEST_F(NoteInspectorTest, TheActionsFollowTheSelectionAndTheOptionsAreStored) {
    // With nothing selected the quantize action is still offered, under a label that does not
    // speak of a selection.
    Select({});
    EXPECT_TRUE(HasAction("Quantize Notes"));
    EXPECT_FALSE(HasAction("Add Selected Notes To Clipboard"));
    Select({Chordal(0), Chordal(1), Chordal(2)});
    EXPECT_TRUE(HasAction("Remove 3 Selected Notes"));
    EXPECT_TRUE(HasAction("Quantize Selected Notes"));
    Select({Chordal(0)});
    EXPECT_TRUE(HasAction("Remove Selected Note"));

    std::vector<uint32> sent;
    // The sink gets only the command code and the inspector, so it reads the option from the
    // inspector. That is why the option is set before the message is sent.
    inspector->SetCommandSink([&](uint32 code, NoteInspector& from) {
        sent.push_back(code);
        EXPECT_EQ(from.QuantizeOption(), 13);
    });
    inspector->SetQuantizeOption(13);
    EXPECT_STREQ(NoteInspector::QuantizeOptionName(13), "Septuplets 7:6");
    EXPECT_EQ(inspector->GetPreferenceInt("quantize_option", 0), 13);
    CxMessage quantize(FourCC("Quan"));
    inspector->MessageReceived(&quantize);
    EXPECT_EQ(sent, std::vector<uint32>{FourCC("Quan")});
    CxMessage half(FourCC("star"));
    half.AddInt32("index", -2);
    inspector->MessageReceived(&half);
    EXPECT_EQ(inspector->StartFactor(), -2);
}

TEST_F(NoteInspectorTest, AccentButtonsAndTheVelocitySliderShareTheLevel) {
    inspector->SetChangeCallback([this] { ++changes; });
    // Two different levels, -1 and 90. No button is pressed for a mixed selection, but buttons 2
    // and 3 take the highlight colour and button 0 does not. The slider rests at 0.
    Select({WithLevel(-1), WithLevel(-1), WithLevel(90)});
    SliderControl* slider = inspector->VelocitySlider();
    ASSERT_NE(slider, nullptr);
    for (int32 i = 0; i < 4; ++i)
        EXPECT_EQ(inspector->AccentButton(i)->Value(), 0) << i;
    EXPECT_EQ(inspector->AccentButton(2)->TextColor(), 0xFF68D4F7u);
    EXPECT_EQ(inspector->AccentButton(3)->TextColor(), 0xFF68D4F7u);
    EXPECT_NE(inspector->AccentButton(0)->TextColor(), 0xFF68D4F7u);
    EXPECT_EQ(slider->GetValue(), 0.0f);

    CxMessage medium(FourCC("medi"));
    inspector->MessageReceived(&medium);
    // The slider shows 80 for this accent, yet the notes store -2 and not 80.
    EXPECT_EQ(slider->GetValue(), 80.0f);
    // Three notes were written, but the callback ran once for the whole edit.
    EXPECT_EQ(changes, 1);
    for (int32 i = 0; i < 3; ++i)
        EXPECT_EQ(phrase.flattened.NoteAt(i).level, -2);

    // A drag position is not written; the release is, and presses "Velocity:".
    inspector->VelocityChanged(SliderControl::kEventDrag, 33.0f);
    EXPECT_EQ(phrase.flattened.NoteAt(0).level, -2);
    // 71.6 is rounded to the nearest whole level, 72, not cut to 71.
    inspector->VelocityChanged(SliderControl::kEventRelease, 71.6f);
    for (int32 i = 0; i < 3; ++i)
        EXPECT_EQ(phrase.flattened.NoteAt(i).level, 72);
    EXPECT_EQ(inspector->AccentButton(3)->Value(), 1);
    EXPECT_EQ(inspector->AccentButton(1)->Value(), 0);
    // "Velocity:" takes the slider's value.
    slider->SetValue(50.0f, SliderControl::kSilent);
    CxMessage velocity(FourCC("velo"));
    inspector->MessageReceived(&velocity);
    EXPECT_EQ(phrase.flattened.NoteAt(2).level, 50);
}

TEST_F(NoteInspectorTest, TheMainEditorKeepsStoredNotesInStepWithProcessedOnes) {
    // Both lists hold the same six notes, so a position in one names the matching note in the
    // other.
    for (int32 i = 0; i < 6; ++i) {
        phrase.definition.AddNote(WithLevel(-1));
        phrase.processed.AddNote(WithLevel(-1));
    }
    // The reference points into processed only. The edit must reach position 5 of definition as
    // well, and leave its neighbour at 4 alone.
    inspector->ShowNotes({{&phrase, &phrase.processed, 5}});
    CxMessage weak(FourCC("weak"));
    inspector->MessageReceived(&weak);
    EXPECT_EQ(phrase.processed.NoteAt(5).level, -3);
    EXPECT_EQ(phrase.definition.NoteAt(5).level, -3);
    EXPECT_EQ(phrase.definition.NoteAt(4).level, -1);
    // The song editor's inspector writes only the note it shows.
    NoteInspector lanes(&app, false);
    lanes.ShowNotes({{&phrase, &phrase.processed, 4}});
    lanes.SetAccent(FourCC("medi"), 0);
    EXPECT_EQ(phrase.processed.NoteAt(4).level, -2);
    EXPECT_EQ(phrase.definition.NoteAt(4).level, -1);
}

TEST_F(NoteInspectorTest, ArticulationsNeedATrackAndNoneClearsThem) {
    Select({Chordal(0)});
    auto* popup = dynamic_cast<UIPopupField*>(inspector->PropertiesPage()->FindChild("NoteArt"));
    ASSERT_NE(popup, nullptr);
    // The fixture's phrase is built with nullptr and has no track to offer articulations, so the
    // pop-up is disabled and its first item reads "N/A".
    EXPECT_FALSE(popup->IsEnabled());
    EXPECT_STREQ(popup->Menu()->ItemAt(0)->Label(), "N/A");
    EXPECT_NE(inspector->PropertiesPage()->FindChild("NoteArt2"), nullptr);
    CxMessage none(FourCC("NArt"));
    none.AddInt32("articulation", -1);
    // The first argument picks the slot: false for the first articulation, true for the second.
    // This message carries no "artihash", and the stored hash becomes 0.
    inspector->ChooseArticulation(false, &none);
    // The cast brings the stored value back to a signed one for the comparison with -1.
    EXPECT_EQ(int32(phrase.flattened.NoteAt(0).articulation1), -1);
    EXPECT_EQ(phrase.flattened.NoteAt(0).artihash1, 0);
    CxMessage second(FourCC("NAr2"));
    second.AddInt32("articulation", 3);
    second.AddInt32("artihash", 77);
    inspector->ChooseArticulation(true, &second);
    EXPECT_EQ(phrase.flattened.NoteAt(0).articulation2, 3u);
    EXPECT_EQ(phrase.flattened.NoteAt(0).artihash2, 77);
    // A null message changes nothing: the hash of 77 stays.
    inspector->ChooseArticulation(true, nullptr);
    EXPECT_EQ(phrase.flattened.NoteAt(0).artihash2, 77);
}

TEST_F(NoteInspectorTest, TheQuantizePopupAndOpenMessageReachTheirTargets) {
    Select({});
    // The item's position is the option's number, so item 13 stores 13 both in the inspector and
    // in its preferences.
    Choose(inspector->QuantizePopup(), 13);
    EXPECT_EQ(inspector->QuantizeOption(), 13);
    EXPECT_EQ(inspector->GetPreferenceInt("quantize_option", 0), 13);
    inspector->Refresh();
    EXPECT_TRUE(inspector->QuantizePopup()->Menu()->ItemAt(13)->IsMarked());

    std::vector<CxPoint> opened;
    inspector->SetOpener([&](CxPoint at) { opened.push_back(at); });
    CxMessage open(FourCC("open"));
    open.AddPoint("pos", CxPoint(40, 60));
    EXPECT_EQ(inspector->MessageReceived(&open), 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], CxPoint(40, 60));
    // Play and loop keys go to the main editor only.
    std::vector<uint32> sent;
    inspector->SetCommandSink([&](uint32 code, NoteInspector&) { sent.push_back(code); });
    CxMessage play(FourCC("PE>>"));
    inspector->MessageReceived(&play);
    NoteInspector lanes(&app, false);
    lanes.SetCommandSink([&](uint32 code, NoteInspector&) { sent.push_back(code); });
    // The song editor's inspector also answers 1 for the key but sends no command, so the list
    // below holds just the one entry from the main editor's inspector.
    EXPECT_EQ(lanes.MessageReceived(&play), 1);
    EXPECT_EQ(sent, std::vector<uint32>{FourCC("PE>>")});
}

TEST_F(NoteInspectorTest, WhileItsWindowIsBusyANewSelectionIsIgnored) {
    TestWindow window{200, 100};
    Select({Chordal(0)});
    // Ties the inspector to a real window, so that showing notes depends on that window's view
    // lock.
    inspector->Link().hostWindow = window.window;
    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    // The lock is held by a second thread, so that the test's own thread is the one that finds the
    // window busy.
    std::thread other([&] {
        if (window.window->LockViews()) {
            held = true;
            while (!release.load())
                std::this_thread::yield();
            window.window->UnlockViews();
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return held.load(); }));
    // The phrase already holds three notes after this call, while the inspector still shows the
    // one from before. The call returns instead of waiting for the lock; otherwise the test would
    // hang, since release is set only later.
    Select({Chordal(0), Chordal(1), Chordal(2)});
    EXPECT_EQ(inspector->CountNotes(), 1);
    EXPECT_TRUE(HasAction("Remove Selected Note"));
    // Must come before join, as the other thread spins until it is set. Once joined it has given
    // up the lock, and the same selection is accepted.
    release = true;
    other.join();
    Select({Chordal(0), Chordal(1), Chordal(2)});
    EXPECT_EQ(inspector->CountNotes(), 3);
    EXPECT_TRUE(HasAction("Remove 3 Selected Notes"));
    // The window is local and ends before the fixture does, so the inspector must not keep its
    // address.
    inspector->Link().hostWindow = nullptr;
}

TEST(NoteInspectorPreferencesTest, TheTabsAndTheSongEditorsInspectorsKeepTheirOwnOptions) {
    // As the main window places them: the tab's under the application, the song editor's under its
    // context; both are named "Note".
    CxMessage stored;
    // The first run sets and saves the options, and the second builds everything anew and reads
    // them. Only stored, declared outside the loop, links the two.
    for (int32 run = 0; run < 2; ++run) {
        Context app{"app"};
        // Set before the inspectors are made, since the second run expects the saved options right
        // after their construction.
        app.SetPreferences(&stored, true);
        auto* songEditor = new Context("songeditor", &app);
        auto* tab = new NoteInspector(&app, true);
        auto* lanes = new NoteInspector(songEditor, false);
        if (run == 0) {
            tab->SetQuantizeOption(5);
            lanes->SetQuantizeOption(13);
            app.SavePreferences(&stored);
        } else {
            // The two values differ on purpose: if both inspectors shared one entry under their
            // common name, one of these checks would fail.
            EXPECT_EQ(tab->QuantizeOption(), 5);
            EXPECT_EQ(lanes->QuantizeOption(), 13);
        }
    }
}

} // namespace
