/*
 * Tests two stages in a phrase's life: running its rhythm generator and turning it into an edited
 * phrase. The rhythm tests install a fixed process function through a helper, call
 * RunRhythmGenerator with or without contexts, and compare the notes as start and length pairs.
 * The edit tests call PrepareEditBase first, because it fills the flattened notes that stand for
 * the user's edits, and then ConvertToEdited, which brings them into the phrase's own definition.
 */
#include "BaseClasses/Phrases/Phrase.h"

#include "BaseClasses/Phrases/FakePhraseTrack.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using Span = std::pair<int32, int32>;

// Pairs keep the stored order, so a comparison also checks note order but ignores pitch and
// velocity.
std::vector<Span> Spans(const PhraseDefinition& definition) {
    std::vector<Span> spans;
    for (const PhraseNote& note : definition.notes)
        spans.emplace_back(note.startbeat, note.notelength);
    return spans;
}

// Writes onsets at 0, 256, ... below 4096 and one stray onset at 3000 beyond any short pattern.
void EveryBeat(GeneratorDescriptor*, const ProcessTarget& target, const uint32*, const int64*) {
    PhraseDefinition& definition = target.phrase->definition;
    // Starting from no notes lets the same phrase run twice, as the first test does, without
    // piling up onsets.
    definition.ClearNotes();
    // Only 0 and 256 come from this loop, so later onsets such as 512 or 1792 prove that the
    // pattern was repeated.
    for (int32 tick = 0; tick < 512; tick += 256)
        definition.AddNote(PhraseNote(tick, 128, 60, 100));
    definition.AddNote(PhraseNote(3000, 128, 60, 100));
}

// The length is in beats of 256 ticks: 2 beats make a 512-tick pattern, which fits four times into
// the 2048-tick phrase.
std::unique_ptr<Phrase> WithRhythm(int32 beats) {
    auto phrase = std::make_unique<Phrase>(nullptr);
    phrase->SetLength(2048);
    phrase->definition.flags = PhraseDefinition::kGenerated;
    phrase->definition.rgenerator = std::make_unique<GeneratorDescriptor>();
    phrase->definition.rgenerator->process = EveryBeat;
    phrase->definition.rgenerator->length = beats;
    return phrase;
}

TEST(PhraseRhythmGeneratorTest, PatternCutAndRepeatedWithContexts) {
    const uint32 codes[] = {kContextSignature, 0};
    const int64 values[] = {4, 0};
    auto phrase = WithRhythm(2);
    // With mode 1 each 128-tick note reaches the next onset, and the last, at 1792, reaches the
    // phrase end at 2048.
    phrase->definition.notelengthmode = 1;
    phrase->RunRhythmGenerator(codes, values, nullptr);
    // The stray onset at 3000 goes; the two-beat pattern fills the eight beats; then every note sustains.
    EXPECT_EQ(Spans(phrase->definition), (std::vector<Span>{{0, 256},
                                                            {256, 256},
                                                            {512, 256},
                                                            {768, 256},
                                                            {1024, 256},
                                                            {1280, 256},
                                                            {1536, 256},
                                                            {1792, 256}}));

    // A target receives the rhythm and the settings; the main definition keeps the plain rhythm.
    PhraseDefinition target;
    phrase->RunRhythmGenerator(codes, values, &target);
    // The first call left 256 here; the rerun writes 128 again and lengthens only the target's
    // notes.
    EXPECT_EQ(phrase->definition.NoteAt(0).notelength, 128);
    EXPECT_EQ(target.NoteAt(0).notelength, 256);
    EXPECT_EQ(target.CountNotes(), 8);
}

TEST(PhraseRhythmGeneratorTest, WithoutContextsTheTrackFillsThem) {
    FakePhraseTrack track;
    const uint32 codes[] = {kContextSignature, 0};
    const int64 values[] = {4, 0};
    track.contextCodes = codes;
    track.contextValues = values;
    auto phrase = WithRhythm(2);
    phrase->track = &track;
    phrase->RunRhythmGenerator(nullptr, nullptr, nullptr);
    // The comparison is exact, so chords must be collected before the scale cache is reset, with
    // no other recorded call.
    EXPECT_EQ(track.calls, (std::vector<std::string>{"CollectChordsForPhrase", "ResetScaleCache"}));
    // In this branch the pattern is neither cut nor repeated.
    EXPECT_EQ(Spans(phrase->definition), (std::vector<Span>{{0, 128}, {256, 128}, {3000, 128}}));

    // Without a rhythm generator nothing runs and no target copy is made.
    Phrase plain(nullptr);
    // This note would show up in the target's count if a copy were made.
    plain.definition.AddNote(PhraseNote(0, 64, 60, 100));
    PhraseDefinition target;
    target.name = "untouched";
    plain.RunRhythmGenerator(codes, values, &target);
    EXPECT_EQ(target.CountNotes(), 0);
    EXPECT_TRUE(target.name == "untouched");
}

TEST(PhraseEditBaseTest, PlainPhraseFitsToItsNotes) {
    for (const bool keepStart : {false, true}) {
        Phrase phrase(nullptr);
        phrase.start = 1000;
        phrase.SetLength(512);
        phrase.definition.AddNote(PhraseNote(300, 100, 60, 100));
        phrase.definition.AddNote(PhraseNote(500, 400, 62, 100));
        phrase.PrepareEditBase();
        phrase.ConvertToEdited(keepStart);
        // The span from the floored first onset (256) to the last end (900) is 768.
        EXPECT_EQ(phrase.length, 768);
        // The phrase, its definition and the flattened notes must agree on the length after
        // conversion.
        EXPECT_EQ(phrase.definition.length, 768);
        EXPECT_EQ(phrase.flattened.length, 768);
        // Either way the first note stays at 1300 in the song: 1000 + 300, or 1256 + 44 once the
        // start moves by 256.
        EXPECT_EQ(phrase.start, keepStart ? 1000 : 1256);
        EXPECT_EQ(Spans(phrase.definition), keepStart ? (std::vector<Span>{{300, 100}, {500, 400}})
                                                      : (std::vector<Span>{{44, 100}, {244, 400}}));
        EXPECT_TRUE(phrase.definition.name == "");
    }
    // keepStart keeps a longer edited length.
    Phrase longer(nullptr);
    longer.SetLength(2048);
    longer.definition.AddNote(PhraseNote(300, 100, 60, 100));
    longer.PrepareEditBase();
    longer.ConvertToEdited(true);
    EXPECT_EQ(longer.length, 2048);
}

TEST(PhraseEditBaseTest, GeneratedPhraseBecomesEditedOnlyWhenChanged) {
    Phrase phrase(nullptr);
    phrase.definition.flags = PhraseDefinition::kGenerated | PhraseDefinition::kForceRegenerate | 0x40u;
    phrase.definition.name = "Arpeggiator";
    phrase.definition.generator = std::make_unique<GeneratorDescriptor>();
    phrase.definition.rgenerator = std::make_unique<GeneratorDescriptor>();
    phrase.processed.length = 1024;
    phrase.processed.AddNote(PhraseNote(0, 128, 60, 100));
    // The definition holds no notes here, so the one found in flattened comes from the processed
    // notes.
    phrase.PrepareEditBase();
    EXPECT_EQ(phrase.flattened.flags & PhraseDefinition::kGenerated, 0u);
    EXPECT_EQ(phrase.flattened.CountNotes(), 1);

    // Selecting a note or changing its velocity factor is no edit.
    phrase.flattened.NoteAt(0).noteflags |= PhraseNote::kEditMark;
    phrase.flattened.NoteAt(0).velocity = 0.3f;
    phrase.ConvertToEdited(false);
    EXPECT_TRUE(phrase.definition.name == "Arpeggiator");
    EXPECT_NE(phrase.definition.generator, nullptr);

    phrase.flattened.NoteAt(0).notelength = 256;
    phrase.EditBaseToProcessed();
    EXPECT_EQ(phrase.processed.NoteAt(0).notelength, 256);
    // This change is made after the copy to processed, so the two differ when the conversion runs.
    phrase.flattened.NoteAt(0).startbeat = 64;
    phrase.ConvertToEdited(false);
    EXPECT_TRUE(phrase.definition.name == "Edited");
    EXPECT_TRUE(phrase.flattened.name == "Edited");
    // The mask includes the 0x40 bit set above, so that bit must be gone too.
    EXPECT_EQ(phrase.definition.flags & 0xCC140u, 0u);
    EXPECT_EQ(phrase.definition.generator, nullptr);
    EXPECT_EQ(phrase.definition.rgenerator, nullptr);
    // Onset 64 floors to 0, so the conversion shifts nothing.
    EXPECT_EQ(phrase.definition.NoteAt(0).startbeat, 64);

    phrase.ProcessedToEditBase();
    // Processed still has the onset from before the last change, and copying it back replaces 64
    // with 0.
    EXPECT_EQ(phrase.flattened.NoteAt(0).startbeat, 0);
}

} // namespace
