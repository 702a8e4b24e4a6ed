// The rhythm selector: a dropped phrase becomes the parameter's rhythm, one onset per start, shown in the
// view over whole beats and named on the drop zone; a drop without a phrase changes nothing; a dropped MIDI
// file gives its first phrase.
#include "App/Browsers/UIRhythmSelector.h"

#include "App/Browsers/BrowserServices.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxMessage.h"

#include "support/MidiFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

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
    EXPECT_STREQ(selector.RhythmView()->GetChord().name, "rhythm");

    // A phrase drag without a phrase leaves everything.
    CxMessage empty(UIRhythmSelector::kPhraseDrag);
    EXPECT_FALSE(selector.Dropped(&empty));
    EXPECT_EQ(calls, 1);
    EXPECT_STREQ(selector.RhythmName(), "Chordy");
}

} // namespace

namespace {

// A MIDI file dropped from the desktop: its first track with a phrase gives the rhythm; a file whose
// tracks hold no notes changes nothing and says so.
TEST(UIRhythmSelectorTest, ADroppedMidiFileGivesItsFirstPhraseOrSaysItsTracksAreEmpty) {
    TempFolder folder;
    const std::string empty = folder / "empty.mid";
    const std::string notes = folder / "notes.mid";
    {
        MidiFixture none;
        none.Chunk().Tempo(0, 500000).Chunk().Name("Silent").Program(0, 0, 1);
        std::ofstream(empty, std::ios::binary) << none.Bytes();
        MidiFixture some;
        some.Chunk().Tempo(0, 500000).Chunk().Name("Beat").Note(0, 0, 60, 48).Note(96, 0, 62, 48);
        std::ofstream(notes, std::ios::binary) << some.Bytes();
    }
    std::vector<std::string> alerts;
    BrowserServices::Get().alert = [&](const char* text) { alerts.emplace_back(text); };
    GeneratorDescriptor descriptor;
    descriptor.InitValue(0, 1.0f);
    UIRhythmSelector selector("Rhythm");
    int32 calls = 0;
    selector.changed = [&](UIRhythmSelector*) { ++calls; };
    selector.SetRhythmSlot(&descriptor, 0);

    CxMessage drop(UIRhythmSelector::kFileDrop);
    drop.AddString("file", empty.c_str());
    EXPECT_FALSE(selector.Dropped(&drop));
    EXPECT_EQ(alerts, std::vector<std::string>{"Empty tracks found in MIDI file"});
    EXPECT_EQ(calls, 0);

    CxMessage file(UIRhythmSelector::kFileDrop);
    file.AddString("file", notes.c_str());
    EXPECT_TRUE(selector.Dropped(&file));
    EXPECT_EQ(calls, 1);
    PhraseDefinition rhythm;
    descriptor.PointsToNotes(0, rhythm);
    EXPECT_EQ(rhythm.CountNotes(), 2);
    BrowserServices::Get() = BrowserServices();
    MidiImporter::FreeDropContext();
}

} // namespace
