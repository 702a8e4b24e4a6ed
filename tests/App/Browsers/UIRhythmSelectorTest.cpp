// The rhythm selector: a dropped phrase becomes the parameter's rhythm, one onset per start, shown in the
// view over whole beats and named on the drop zone; a drop without a phrase changes nothing.
#include "App/Browsers/UIRhythmSelector.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxMessage.h"

#include <gtest/gtest.h>

namespace {

PhraseNote Note(int32 start, int32 length, int16 pitch) {
    PhraseNote note(start, length, pitch, -1);
    note.level = 3;
    return note;
}

CxMessage PhraseDrag(PhraseDefinition* definition) {
    CxMessage drag(UIRhythmSelector::kPhraseDrag);
    drag.AddPointer("phrase", definition);
    drag.AddBool("delete_phrase", true);
    return drag;
}

TEST(UIRhythmSelectorTest, ADroppedChordBecomesOneOnsetAndTheViewSpansWholeBeats) {
    GeneratorDescriptor descriptor;
    descriptor.InitValue(0, 1.0f);
    UIRhythmSelector selector("Rhythm");
    int32 calls = 0;
    selector.changed = [&](UIRhythmSelector*) { ++calls; };
    selector.SetRhythmSlot(&descriptor, 0);

    // A four-note chord at tick 0 and one note at 256: 1.5 beats long.
    auto* dropped = new PhraseDefinition();
    dropped->name = "Chordy";
    dropped->length = 384;
    for (int16 pitch : {60, 64, 67, 71})
        dropped->AddNote(Note(0, pitch == 67 ? 200 : 100, pitch));
    dropped->AddNote(Note(256, 128, 60));
    CxMessage drag = PhraseDrag(dropped);
    ASSERT_TRUE(selector.Dropped(&drag));
    EXPECT_EQ(calls, 1);
    EXPECT_STREQ(selector.RhythmName(), "Chordy");
    Phrase* shown = selector.RhythmView()->PhraseAt(0);
    ASSERT_NE(shown, nullptr);
    PhraseDefinition rhythm;
    descriptor.PointsToNotes(0, rhythm);
    ASSERT_EQ(rhythm.CountNotes(), 2);
    EXPECT_EQ(rhythm.NoteAt(0).startbeat, 0);
    EXPECT_EQ(rhythm.NoteAt(0).notelength, 200) << "the chord's longest note";
    EXPECT_EQ(rhythm.NoteAt(1).startbeat, 256);
    EXPECT_EQ(selector.RhythmView()->VisibleStart(), 0);
    EXPECT_EQ(selector.RhythmView()->VisibleEnd(), 512);

    // A phrase drag without a phrase leaves everything.
    CxMessage empty(UIRhythmSelector::kPhraseDrag);
    EXPECT_FALSE(selector.Dropped(&empty));
    EXPECT_EQ(calls, 1);
    EXPECT_STREQ(selector.RhythmName(), "Chordy");
}

} // namespace
