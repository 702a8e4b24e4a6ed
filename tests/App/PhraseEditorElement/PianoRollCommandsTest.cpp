// The note actions on a piano roll's first phrase: splitting on the grid, the note clipboard, quantizing
// a selection, timing, and the selection commands.
#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Settings/ModelSettings.h"

#include "support/AbsoluteNote.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Starts come back in stored order, so comparing against a list also checks the order and number
// of the notes.
std::vector<int32> Starts(const PhraseDefinition& notes) {
    std::vector<int32> starts;
    for (int32 i = 0; i < notes.CountNotes(); ++i)
        starts.push_back(notes.NoteAt(i).startbeat);
    return starts;
}

// The tests insert and mark notes directly in the phrase's flattened notes, and the element edits
// them there; the definition stays empty unless a test fills it.
struct PianoRollCommandsTest : ::testing::Test {
    void SetUp() override {
        ModelSettings::ResetAll();
        phrase->SetLength(2048);
        phrase->flattened.length = 2048;
        element.SetVisibleRange(0, 2048);
        // The element gets a raw pointer while the fixture keeps ownership, so the phrase has to
        // outlive its stay in the element.
        element.AddPhrase(phrase.get());
    }
    void TearDown() override {
        element.ClearContents();
        ModelSettings::ResetAll();
    }
    void Notes(std::initializer_list<PhraseNote> notes) {
        for (const PhraseNote& note : notes)
            phrase->flattened.InsertNote(note, false);
    }

    // Declared before the element, so it is destroyed after it: members go in reverse order.
    std::unique_ptr<Phrase> phrase = std::make_unique<Phrase>(nullptr);
    PhraseEditorElement element{0, PhraseEditorElement::kModePhraseEditor};
};

TEST_F(PianoRollCommandsTest, SplitOnGridCutsAtTheGridsOwnPoints) {
    struct Case {
        int32 grid;
        int32 length;
        std::vector<int32> starts;
    };
    // Grids 170 and 85 cut at whole multiples, with no cut at 510 or 255 although both lie inside
    // the note. Grid 42 cuts at sixths of 256 rounded to the nearest tick (42.67 to 43, 170.67 to
    // 171), not at 42, 84, 126.
    const Case cases[] = {
        {170, 512, {0, 170, 340}},
        {85, 256, {0, 85, 170}},
        {42, 256, {0, 43, 85, 128, 171, 213}},
        {64, 256, {0, 64, 128, 192}},
        // A grid below one tick would never end: nothing is cut.
        {-300, 256, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid);
        // The pieces left by the previous case would otherwise be split and listed again.
        phrase->flattened.ClearNotes();
        Notes({Absolute(60, 0, c.length)});
        element.SetGrid(c.grid);
        if (c.grid < 0) {
            PianoRollSettings::Get().songEditorGrid = 0;
            PianoRollSettings::Get().songEditorSnap = 0;
        }
        element.SplitNotesOnGrid(c.length);
        EXPECT_EQ(Starts(phrase->flattened), c.starts);
    }
    // The settings are shared, so the zeros must not reach later tests. A failed EXPECT does not
    // leave the test, so this still runs after a mismatch.
    PianoRollSettings::Get() = PianoRollSettings();
}

TEST_F(PianoRollCommandsTest, CopyingSelectedNotesPutsThemAtTheStartOfAClipboardPhrase) {
    Notes({Absolute(60, 0, 128), Absolute(62, 512, 128), Absolute(64, 768, 128)});
    phrase->flattened.SelectNote(1);
    phrase->flattened.SelectNote(2);
    element.CopyNotesToClipboard();
    const auto clipboard = PhraseEditorElement::TakeClipboardCopy();
    ASSERT_EQ(clipboard.size(), 1u);
    // Both notes move back by 512, the start of the first one selected, which keeps the gap of 256
    // between them. The length ends with the last note: 256 + 128 = 384.
    EXPECT_EQ(Starts(clipboard[0]->definition), (std::vector<int32>{0, 256}));
    EXPECT_EQ(clipboard[0]->Length(), 384);
    // The source is as it was.
    EXPECT_EQ(Starts(phrase->flattened), (std::vector<int32>{0, 512, 768}));
    EXPECT_EQ(phrase->Length(), 2048);
    EXPECT_EQ(phrase->flattened.length, 2048);

    // Nothing selected: the whole phrase.
    phrase->flattened.TakeMarkFlags();
    element.CopyNotesToClipboard();
    EXPECT_EQ(Starts(PhraseEditorElement::TakeClipboardCopy()[0]->definition),
              (std::vector<int32>{0, 512, 768}));
}

TEST_F(PianoRollCommandsTest, QuantizingTwoOfFiveNotesMovesOnlyThose) {
    Notes({Absolute(60, 10, 64), Absolute(62, 300, 64), Absolute(64, 530, 64), Absolute(65, 790, 64),
           Absolute(67, 1100, 64)});
    phrase->flattened.SelectNote(1);
    phrase->flattened.SelectNote(3);
    // Quarter notes.
    element.QuantizeNotes(0);
    // With 256 ticks to the quarter, 300 goes back to 256 and 790 to 768. The unselected 10, 530
    // and 1100 are off the grid too, so they would show a quantize that ignored the selection.
    EXPECT_EQ(Starts(phrase->flattened), (std::vector<int32>{10, 256, 530, 768, 1100}));
    EXPECT_EQ(phrase->flattened.length, 2048);
}

TEST_F(PianoRollCommandsTest, TimingFactorsScaleAboutTheFirstSelectedNoteAndKeepSixteenTicks) {
    Notes({Absolute(60, 0, 20), Absolute(62, 512, 20), Absolute(64, 1024, 100)});
    element.AdjustTiming(1, 1);
    EXPECT_EQ(Starts(phrase->flattened), (std::vector<int32>{0, 512, 1024}));
    phrase->flattened.SelectNote(1);
    phrase->flattened.SelectNote(2);
    // A factor of -2 halves. The note at 512 is the pivot and stays; 1024 becomes 512 + 512 / 2 =
    // 768. Length 100 becomes 50, while 20 would become 10 and is held at 16.
    element.AdjustTiming(-2, -2);
    EXPECT_EQ(Starts(phrase->flattened), (std::vector<int32>{0, 512, 768}));
    EXPECT_EQ(phrase->flattened.NoteAt(1).notelength, 16);
    EXPECT_EQ(phrase->flattened.NoteAt(2).notelength, 50);
}

TEST_F(PianoRollCommandsTest, SelectingAndRemovingWorkOnTheEditedNotes) {
    Notes({Absolute(60, 0, 128), Absolute(62, 512, 128)});
    element.SelectAllNotes();
    EXPECT_EQ(element.CountSelectedNotes(nullptr), 2);
    EXPECT_TRUE(phrase->selected);
    element.DeselectAllNotes();
    EXPECT_EQ(element.CountSelectedNotes(nullptr), 0);
    phrase->flattened.SelectNote(1);
    // Copied after the note is marked, so the definition carries the mark as well; the last check
    // relies on that.
    phrase->definition.Copy(phrase->flattened);
    element.RemoveSelectedNotes();
    EXPECT_EQ(Starts(phrase->flattened), std::vector<int32>{0});
    // The main notes keep their marks until the edit is committed.
    EXPECT_EQ(phrase->definition.CountSelected(), 1);
}

} // namespace
