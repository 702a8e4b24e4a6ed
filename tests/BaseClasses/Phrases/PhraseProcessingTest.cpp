/*
 * Follows a phrase from its definition to the notes that sound: generating, taking notes from a
 * linked source, applying variations, resizing, searching a transposition and freezing. Recording
 * functions stand in for real generators and log their runs in a global list, from which the tests
 * read how often, in which order and with what context table they were called. Process runs
 * generators while a regeneration is pending and then clears that flag, so a test sets the flag to
 * ask for another run. A full update goes through Process, ApplyVariations, RenderNotes and
 * RunSecondPassVariations in that order, since the last of them has to see rendered pitches.
 */
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/FakePhraseTrack.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/NoteResolution.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/SongTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// What the recording process functions saw, in call order.
struct ProcessCall {
    // A copy of the name, so the log does not depend on the descriptor living on.
    std::string name;
    // Compared by address alone, which shows whether a table was handed through or replaced.
    const uint32* codes;
    // 0 also stands for an empty processed list.
    int16 firstPitch;
};
// A process function receives no argument for test data, so the log has to be global. It must be
// emptied before each test that counts calls.
std::vector<ProcessCall> gCalls;

void RecordingProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                      const int64*) {
    // The target's phrase is followed without a check, so these functions need a target that has
    // one.
    Phrase& phrase = *target.phrase;
    gCalls.push_back({descriptor->name.Text(), codes,
                      phrase.processed.CountNotes() > 0 ? phrase.processed.NoteAt(0).pitch : int16(0)});
}

// A rhythm: onsets every `length` slot tick of the descriptor's first point value, over 4096 ticks, and one
// stray onset at 1100 that a four-beat pattern cut must drop.
void RecordingRhythm(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                     const int64* values) {
    // Logged before the notes are rewritten, so the entry shows the phrase as the function found
    // it.
    RecordingProcess(descriptor, target, codes, values);
    PhraseDefinition& definition = target.phrase->definition;
    // Without clearing, a repeated run would add the three onsets to the old ones.
    definition.ClearNotes();
    for (int32 tick : {0, 128, 1100})
        definition.AddNote(PhraseNote(tick, 64, 60, 100));
}

// A generator: one chord note per onset of the rhythm.
void RecordingGenerator(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                        const int64* values) {
    RecordingProcess(descriptor, target, codes, values);
    // Works in place: the timing written by the rhythm stays, and flags and index are overwritten.
    // Without a rhythm the definition is empty and no notes result.
    for (PhraseNote& note : target.phrase->definition.notes) {
        note.noteflags = PhraseNote::kChordNote;
        note.noteindex = 0;
    }
}

// Second-pass variations see the rendered pitches.
void RecordingVariation(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                        const int64* values) {
    // The notes are left alone, so a test can tell what a variation was given from the log.
    RecordingProcess(descriptor, target, codes, values);
}

std::unique_ptr<GeneratorDescriptor> Recording(const char* name, ProcessFunction process, uint32 flags = 0) {
    auto descriptor = std::make_unique<GeneratorDescriptor>();
    descriptor->name = name;
    descriptor->process = process;
    descriptor->flags = flags;
    return descriptor;
}

std::vector<std::string> CallNames() {
    std::vector<std::string> names;
    for (const ProcessCall& call : gCalls)
        names.push_back(call.name);
    return names;
}

// Pairs are start and length here, not start and end, in stored order.
std::vector<std::tuple<int32, int32>> Spans(const PhraseDefinition& definition) {
    std::vector<std::tuple<int32, int32>> spans;
    for (const PhraseNote& note : definition.notes)
        spans.emplace_back(note.startbeat, note.notelength);
    return spans;
}

class PhraseProcessingTest : public ::testing::Test {
protected:
    void SetUp() override { gCalls.clear(); }

    // A generated phrase of the length with the recording generator (and rhythm generator when asked).
    std::unique_ptr<Phrase> Generated(int32 ticks, bool withRhythm) {
        auto phrase = std::make_unique<Phrase>(nullptr);
        phrase->SetLength(ticks);
        // The pending flag makes the first Process run the generators. A test that wants a second
        // run has to set it again.
        phrase->definition.flags = PhraseDefinition::kGenerated | PhraseDefinition::kNeedsRegeneration;
        phrase->definition.generator = Recording("generator", RecordingGenerator);
        if (withRhythm)
            phrase->definition.rgenerator = Recording("rhythm", RecordingRhythm);
        return phrase;
    }

    StandardHarmonyLibraries libraries;
    FakePhraseTrack track;
};

// Counts calls over many Process runs. With a rhythm and a main generator one regeneration adds
// two calls, so each expected total is twice the number of regenerations.
TEST_F(PhraseProcessingTest, GeneratorRunsOncePerRegeneration) {
    auto phrase = Generated(1024, true);
    phrase->Process(nullptr, nullptr);
    // The rhythm has to run first, because the generator turns the notes it wrote into chord
    // notes.
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"rhythm", "generator"}));
    EXPECT_EQ(phrase->definition.flags & PhraseDefinition::kNeedsRegeneration, 0u);
    EXPECT_EQ(phrase->processed.CountNotes(), phrase->definition.CountNotes());
    // The processed copy holds notes without a generator, so the definition stays the one place
    // that can regenerate.
    EXPECT_EQ(phrase->processed.generator, nullptr);
    EXPECT_EQ(phrase->processed.NoteAt(0).noteflags, PhraseNote::kChordNote);

    // Nothing asks for a regeneration: the generators stay idle, whatever else is processed.
    for (int32 i = 0; i < 3; ++i)
        phrase->Process(nullptr, nullptr);
    EXPECT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(phrase->processed.CountNotes(), phrase->definition.CountNotes());

    phrase->definition.flags |= PhraseDefinition::kNeedsRegeneration;
    phrase->Process(nullptr, nullptr);
    phrase->Process(nullptr, nullptr);
    // Two calls but one regeneration: the first run clears the flag, and the total goes from 2 to
    // 4.
    EXPECT_EQ(gCalls.size(), 4u);

    // A rhythm generator marked as changed regenerates on every processing until its editor clears it.
    phrase->definition.rgenerator->flags |= GeneratorDescriptor::kChangedRegenerate;
    phrase->Process(nullptr, nullptr);
    phrase->Process(nullptr, nullptr);
    // Processing does not clear this flag, so both runs regenerate and add four calls.
    EXPECT_EQ(gCalls.size(), 8u);
    phrase->definition.rgenerator->flags &= ~GeneratorDescriptor::kChangedRegenerate;
    phrase->Process(nullptr, nullptr);
    EXPECT_EQ(gCalls.size(), 8u);

    // So does a shared rhythm marked as changed.
    GeneratorDescriptor shared;
    // The track holds the shared rhythm under id 3, and the phrase's rhythm generator reaches it
    // by the same number. The descriptor's own changed flag is already cleared, so this one must
    // be the cause.
    shared.flags = GeneratorDescriptor::kChangedRegenerate;
    track.sharedRhythmId = 3;
    track.sharedRhythm = &shared;
    phrase->track = &track;
    phrase->definition.rgenerator->sharedRhythmId = 3;
    phrase->Process(nullptr, nullptr);
    EXPECT_EQ(gCalls.size(), 10u);
    // And one the rhythm generator only refers to, as a phrase playing a shared rhythm does.
    phrase->definition.rgenerator->sharedRhythmId = 0;
    phrase->definition.rgenerator->referencedRhythmId = 3;
    phrase->Process(nullptr, nullptr);
    EXPECT_EQ(gCalls.size(), 12u);
    // The reference to id 3 remains, but without the changed flag on the shared rhythm it no
    // longer triggers a run.
    shared.flags = 0;
    phrase->Process(nullptr, nullptr);
    EXPECT_EQ(gCalls.size(), 12u);
}

TEST_F(PhraseProcessingTest, ContextTables) {
    const uint32 given[] = {kContextTempo, 0};
    const int64 givenValues[] = {120, 0};
    const uint32 own[] = {kContextSignature, 0};
    const int64 ownValues[] = {4, 0};

    auto phrase = Generated(1024, false);
    phrase->Process(given, givenValues);
    ASSERT_EQ(gCalls.size(), 1u);
    // A table given by the caller is passed on as the same pointer.
    EXPECT_EQ(gCalls[0].codes, given);

    // Without a table the track fills its own and resets its scale cache afterwards.
    phrase->track = &track;
    track.contextCodes = own;
    track.contextValues = ownValues;
    phrase->definition.flags |= PhraseDefinition::kNeedsRegeneration;
    phrase->Process(nullptr, nullptr);
    ASSERT_EQ(gCalls.size(), 2u);
    EXPECT_EQ(gCalls[1].codes, own);
    // The order matters: chords are collected before the generator runs, and the scale cache is
    // reset after it.
    EXPECT_EQ(track.calls, (std::vector<std::string>{"CollectChordsForPhrase", "ResetScaleCache"}));

    // A track with nothing to give: the generator runs without a table.
    track.contextCodes = nullptr;
    // Emptying the log makes the next check cover this run alone.
    track.calls.clear();
    phrase->definition.flags |= PhraseDefinition::kNeedsRegeneration;
    phrase->Process(nullptr, nullptr);
    EXPECT_EQ(gCalls[2].codes, nullptr);
    // No table was filled, so there is no reset of the scale cache either.
    EXPECT_EQ(track.calls, (std::vector<std::string>{"CollectChordsForPhrase"}));
}

TEST_F(PhraseProcessingTest, RhythmPatternIsCutAndRepeated) {
    auto phrase = Generated(4096, true);
    // The pattern length is in beats: 4 beats are 1024 ticks, so the phrase of 4096 holds the
    // pattern four times.
    phrase->definition.rgenerator->length = 4;
    phrase->Process(nullptr, nullptr);
    // The stray onset at 1100 lies beyond the four-beat pattern; the pattern then fills the 16 beats.
    std::vector<std::tuple<int32, int32>> expected;
    for (int32 bar = 0; bar < 4; ++bar) {
        expected.emplace_back(bar * 1024, 64);
        expected.emplace_back(bar * 1024 + 128, 64);
    }
    EXPECT_EQ(Spans(phrase->processed), expected);
    EXPECT_EQ(phrase->Length(), 4096);
}

TEST_F(PhraseProcessingTest, RhythmSettingsShapeTheFreshRhythm) {
    auto phrase = Generated(1024, true);
    // Mode 2 counts in sixteenths of 64 ticks: an amount of 3 gives 3 * 64 = 192. The note at 0
    // stops at the next onset, 128.
    phrase->definition.notelengthmode = 2;
    phrase->definition.notelengthamount = 3.0f;
    phrase->Process(nullptr, nullptr);
    phrase->definition.flags |= PhraseDefinition::kNeedsRegeneration;
    phrase->Process(nullptr, nullptr);
    // Applied to what the rhythm generator writes each time, so it never accumulates: three sixteenths,
    // the first note limited by the onset at 128; the note past the end has no room to be limited by.
    EXPECT_EQ(Spans(phrase->processed),
              (std::vector<std::tuple<int32, int32>>{{0, 128}, {128, 192}, {1100, 192}}));
}

// The generator's name decides whether it may write for a drum track. The phrases are otherwise
// alike, so the number of logged calls shows the choice.
TEST_F(PhraseProcessingTest, DrumTracksKeepOnlyTheNamedGenerators) {
    struct Row {
        const char* name;
        bool runs;
    };
    for (const Row row : {Row{"Arpeggiator", false}, Row{"Percussion Generator", true},
                          Row{"Phrase Container", true}, Row{"Rodave Variruv", true}}) {
        gCalls.clear();
        auto phrase = Generated(1024, true);
        phrase->definition.name = row.name;
        phrase->track = &track;
        track.kind = PhraseTrack::kDrumTrack;
        phrase->Process(nullptr, nullptr);
        // The rhythm generator runs in all rows. One call instead of two means that just the main
        // generator was skipped.
        EXPECT_EQ(CallNames().size(), row.runs ? 2u : 1u) << row.name;
        for (const PhraseNote& note : phrase->processed.notes) {
            if (row.runs) {
                EXPECT_EQ(note.noteflags, PhraseNote::kChordNote) << row.name;
            } else {
                EXPECT_EQ(note.noteflags, 0x4010u) << row.name;
                // The skipped generator would have set the index to 0, so 60 is the rhythm's own
                // note.
                EXPECT_EQ(note.noteindex, 60) << row.name;
            }
        }
    }
}

TEST_F(PhraseProcessingTest, GeneratedPhraseWithoutGeneratorKeepsItsProcessedNotes) {
    auto phrase = Generated(1024, false);
    // The flags still say generated and pending, but there is nothing to run. The empty definition
    // must not replace the processed note.
    phrase->definition.generator.reset();
    phrase->processed.AddNote(PhraseNote(0, 64, 72, 100));
    phrase->Process(nullptr, nullptr);
    ASSERT_EQ(phrase->processed.CountNotes(), 1);
    EXPECT_EQ(phrase->processed.NoteAt(0).noteindex, 72);
}

// Builds a source whose processed and pre-variation lists differ in start, 0 against 512, so the
// link's first note tells which was taken. Later steps rely on what the earlier ones left in the
// link.
TEST_F(PhraseProcessingTest, LinkedPhrases) {
    Phrase source(nullptr);
    source.SetLength(1024);
    source.processed.AddNote(PhraseNote(0, 256, 60, 100));
    PhraseNote doubling(0, 256, 72, 100);
    // The derived note is missing from the link's processed notes, which hold one, but is present
    // in its definition, which holds two.
    doubling.noteflags |= PhraseNote::kDerived;
    doubling.velocity = 0.5f;
    source.processed.AddNote(doubling);
    source.prevariation.AddNote(PhraseNote(512, 256, 64, 100));

    Phrase link(nullptr);
    link.source = &source;
    link.Process(nullptr, nullptr);
    ASSERT_EQ(link.processed.CountNotes(), 1);
    EXPECT_EQ(link.processed.NoteAt(0).noteindex, 60);
    EXPECT_EQ(link.definition.CountNotes(), 2);
    // The source's velocity of 0.5 is not carried over; the link's definition has 1.0.
    EXPECT_EQ(link.definition.NoteAt(1).velocity, 1.0f);

    // With variations inhibited the link takes the source's notes from before its variations, and
    // these start at 512.
    link.inhibitvariations = 1;
    link.Process(nullptr, nullptr);
    ASSERT_EQ(link.processed.CountNotes(), 1);
    EXPECT_EQ(link.processed.NoteAt(0).startbeat, 512);

    // A source in a track not yet updated: the link waits for it and keeps what it had.
    FakePhraseTrack sourceTrack;
    sourceTrack.updated = false;
    source.track = &sourceTrack;
    link.track = &track;
    // With this back at 0 a completed run would bring the note at tick 0, so a start still at 512
    // shows that nothing was copied while waiting.
    link.inhibitvariations = 0;
    link.Process(nullptr, nullptr);
    EXPECT_EQ(track.deferred, (std::vector<Phrase*>{&link}));
    EXPECT_EQ(link.processed.NoteAt(0).startbeat, 512);

    // A generated link whose source's generator hands its settings on takes them and regenerates.
    sourceTrack.updated = true;
    source.definition.generator =
        Recording("source generator", RecordingGenerator, GeneratorDescriptor::kLinkedTakeSettings);
    link.definition.flags = PhraseDefinition::kGenerated;
    source.processed.flags = PhraseDefinition::kGenerated;
    link.Process(nullptr, nullptr);
    // The link had no generator before. The logged name shows that it ran the one taken from its
    // source.
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"source generator"}));
    ASSERT_NE(link.definition.generator, nullptr);
    EXPECT_EQ(link.definition.flags & PhraseDefinition::kNeedsRegeneration, 0u);
}

TEST_F(PhraseProcessingTest, AbsoluteCurveLinksRegenerateFromTheSourceDefinition) {
    Phrase source(nullptr);
    source.SetLength(1024);
    source.definition.flags = PhraseDefinition::kGenerated | PhraseDefinition::kAbsoluteCurve;
    source.definition.generator = Recording("curve", RecordingGenerator);
    source.definition.AddNote(PhraseNote(0, 64, 60, 100));
    // The processed note is put at 512 and the stored one at 0, so the link's start shows that it
    // worked from the source's definition.
    source.processed.AddNote(PhraseNote(512, 64, 72, 100));

    Phrase link(nullptr);
    link.source = &source;
    link.definition.flags = PhraseDefinition::kAbsoluteCurve;
    link.Process(nullptr, nullptr);
    // The link runs its own copy of the source's generator on the source's stored notes.
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"curve"}));
    ASSERT_EQ(link.processed.CountNotes(), 1);
    EXPECT_EQ(link.processed.NoteAt(0).startbeat, 0);
    EXPECT_EQ(link.definition.flags & PhraseDefinition::kNeedsRegeneration, 0u);
    // Each phrase owns its descriptor through a unique_ptr, so the link needs a copy and cannot
    // share the pointer.
    EXPECT_NE(link.definition.generator.get(), source.definition.generator.get());
}

TEST_F(PhraseProcessingTest, RealChordGeneratorThroughTheRegistry) {
    GeneratorRegistry registry;
    BuildGeneratorRegistry(registry);
    const PhraseDefinition* entry = registry.FindPhraseGenerator("Chord Generator");
    ASSERT_NE(entry, nullptr);
    // The phrase is built from the registry's entry, and the test adds no notes or generators of
    // its own.
    Phrase phrase(entry);
    phrase.Process(nullptr, nullptr);
    // Simple Intervals gives four beats, the Chord Generator seven chord notes on each.
    EXPECT_EQ(phrase.processed.CountNotes(), 28);
    // 28 notes on 4 onsets make 7 notes for each chord.
    EXPECT_EQ(phrase.processed.CountOnsets(), 4);
    for (const PhraseNote& note : phrase.processed.notes)
        EXPECT_EQ(note.noteflags & PhraseNote::kChordNote, PhraseNote::kChordNote);

    // Resolved over C, the chord notes sound C major's pitches.
    const Chord chord = Chord::ChordFromText("C");
    const Scale scale("Major", 0, nullptr);
    // Until this step the notes are positions in a chord. Rendering gives them actual pitches from
    // the chord and scale.
    Phrase::RenderNotes(phrase, 0, 1024, &chord, &scale, true, false, false);
    for (const PhraseNote& note : phrase.processed.notes) {
        // A silent note has a marker in place of a pitch, which must not be tested against the
        // scale.
        if (note.IsSounding()) {
            EXPECT_TRUE(scale.ContainsPitchClass(note.pitch)) << note.pitch;
        }
    }
}

// Uses two variations that differ in name and in the second-pass flag, and checks when each of
// them runs.
TEST_F(PhraseProcessingTest, VariationPasses) {
    Phrase phrase(nullptr);
    phrase.SetLength(1024);
    phrase.definition.AddNote(PhraseNote(0, 256, 60, 100));
    phrase.definition.NoteAt(0).noteflags = PhraseNote::kChordNote;
    phrase.definition.NoteAt(0).noteindex = 0;
    GeneratorDescriptor first;
    first.name = "first";
    first.process = RecordingVariation;
    GeneratorDescriptor late = first;
    late.name = "late";
    late.flags = GeneratorDescriptor::kSecondPass;
    phrase.InsertVariation(late, 0);
    // Both are inserted at index 0, so this later one ends up ahead of the second-pass variation.
    phrase.InsertVariation(first, 0);
    ASSERT_EQ(phrase.CountVariations(), 2);
    EXPECT_TRUE(phrase.VariationAt(0)->name == "first");
    // The phrase keeps its own copy, so later changes to the local descriptor do not reach it.
    EXPECT_NE(phrase.VariationAt(0), &first);
    EXPECT_EQ(phrase.VariationAt(2), nullptr);

    // The update's order: process, resolve, first-pass variations, then the second pass after rendering.
    const Chord chord = Chord::ChordFromText("G");
    const Scale scale("Major", 0, nullptr);
    phrase.Process(nullptr, nullptr);
    // The result is 2 although only the first variation has run: the second-pass one is skipped
    // here and waits for RunSecondPassVariations.
    EXPECT_EQ(phrase.ApplyVariations(nullptr, nullptr), 2);
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"first"}));
    Phrase::RenderNotes(phrase, 0, 1024, &chord, &scale, true, false, false);
    phrase.RunSecondPassVariations(nullptr, nullptr);
    ASSERT_EQ(CallNames(), (std::vector<std::string>{"first", "late"}));
    // Chord index 0 over G renders to 67. The late variation therefore saw the pitch after
    // rendering.
    EXPECT_EQ(gCalls[1].firstPitch, 67);
}

TEST_F(PhraseProcessingTest, VariationListEdits) {
    Phrase phrase(nullptr);
    auto names = [&phrase]() {
        std::string text;
        for (int32 i = 0; i < phrase.CountVariations(); ++i)
            text += phrase.VariationAt(i)->name.Text();
        return text;
    };
    for (const char* name : {"a", "b", "c"}) {
        GeneratorDescriptor variation;
        variation.name = name;
        // Inserting at the current count appends, which gives the order a, b, c.
        phrase.InsertVariation(variation, phrase.CountVariations());
    }
    EXPECT_EQ(names(), "abc");
    // Moving the first entry up or the last one down does nothing.
    phrase.MoveVariationUp(0);
    phrase.MoveVariationDown(2);
    EXPECT_EQ(names(), "abc");
    // The last entry moves up past b, giving acb, and the move down then swaps a and c to cab.
    phrase.MoveVariationUp(2);
    EXPECT_EQ(names(), "acb");
    phrase.MoveVariationDown(0);
    EXPECT_EQ(names(), "cab");
    // Index 5 is out of range and ignored. Index 1 then removes the a from cab.
    phrase.RemoveVariation(5);
    phrase.RemoveVariation(1);
    EXPECT_EQ(names(), "cb");
    phrase.ClearVariations();
    EXPECT_EQ(phrase.CountVariations(), 0);
}

using Span = std::tuple<int32, int32>;

// Builds a phrase with the natural length in its processed notes, resizes it once and returns the
// spans. The stored resize length can be read back, because ApplyResize may correct it.
std::vector<Span> Resized(int32 mode, int32 natural, int32 resized, std::vector<Span> notes, int32 mask = 0,
                          int32* storedResize = nullptr) {
    Phrase phrase(nullptr);
    phrase.processed.length = natural;
    for (const Span& span : notes)
        phrase.processed.AddNote(PhraseNote(std::get<0>(span), std::get<1>(span), 60, 100));
    phrase.resizemode = mode;
    phrase.resizedlength = resized;
    phrase.maskbeginning = mask;
    phrase.ApplyResize();
    if (storedResize != nullptr)
        *storedResize = phrase.resizedlength;
    return Spans(phrase.processed);
}

TEST(PhraseResizeTest, Modes) {
    struct Row {
        const char* what;
        int32 mode;
        int32 resized;
        std::vector<Span> notes;
        std::vector<Span> expected;
    };
    // Scaling 1024 to 1536 multiplies starts and lengths by 1.5. Repeating adds copies 1024 later
    // and cuts them at the new end: 768 becomes 1792 with 256 ticks left. Sustaining lengthens the
    // note at 768, which both starts and ends last, to 2048 - 768 = 1280. Getting shorter cuts at
    // 600, so the note at 512 keeps 88.
    const Row rows[] = {
        {"scale up", 1, 1536, {{0, 256}, {512, 256}}, {{0, 384}, {768, 384}}},
        {"repeat to 2048", 2, 2048, {{0, 512}, {768, 512}}, {{0, 512}, {768, 512}, {1024, 512}, {1792, 256}}},
        {"repeat to 1500", 2, 1500, {{0, 512}, {768, 512}}, {{0, 512}, {768, 512}, {1024, 476}}},
        {"sustain", 3, 2048, {{768, 240}, {0, 1000}}, {{768, 1280}, {0, 1000}}},
        {"regenerate cuts", 4, 600, {{0, 256}, {512, 256}, {700, 10}}, {{0, 256}, {512, 88}}},
        {"shorter repeat cuts", 2, 600, {{0, 256}, {512, 256}, {700, 10}}, {{0, 256}, {512, 88}}},
        {"shorter sustain cuts", 3, 600, {{0, 256}, {512, 256}, {700, 10}}, {{0, 256}, {512, 88}}},
        {"disabled", 0, 2048, {{0, 256}}, {{0, 256}}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Resized(row.mode, 1024, row.resized, row.notes), row.expected) << row.what;

    // A scale resize keeps at least 256 ticks after the masked beginning.
    int32 stored = 0;
    // The requested 300 leaves just 44 ticks after the mask at 256, so the stored length is raised
    // to 256 + 256 = 512.
    Resized(1, 1024, 300, {{256, 256}}, 256, &stored);
    EXPECT_EQ(stored, 512);
    // Nothing after the mask to scale by: the notes keep their places instead of dividing by zero.
    EXPECT_EQ(Resized(1, 256, 1024, {{0, 128}}, 256), (std::vector<Span>{{0, 128}}));
}

TEST(PhraseResizeTest, LinksAndForcedRegeneration) {
    Phrase source(nullptr);
    Phrase link(nullptr);
    link.source = &source;
    link.processed.length = 1024;
    link.resizemode = 2;
    link.resizedlength = 2048;
    link.processed.AddNote(PhraseNote(0, 256, 60, 100));
    // The link's own wish for 2048 is dropped: its stored length returns to the natural 1024 and
    // the note is not repeated.
    link.ApplyResize();
    EXPECT_EQ(link.resizedlength, 1024);
    EXPECT_EQ(link.processed.CountNotes(), 1);

    Phrase phrase(nullptr);
    phrase.SetResizeMode(2);
    EXPECT_EQ(phrase.ResizeMode(), 2);
    // When notes are forced to regenerate, a request for mode 2 is stored as mode 4.
    phrase.definition.flags |= PhraseDefinition::kForceRegenerate;
    phrase.SetResizeMode(2);
    EXPECT_EQ(phrase.ResizeMode(), 4);
}

TEST(PhraseResizeTest, FitNotesToLength) {
    PhraseDefinition definition;
    definition.length = 1024;
    definition.AddNote(PhraseNote(-100, 300, 60, 100)); // starts early
    definition.AddNote(PhraseNote(-100, 50, 61, 100));  // nothing left after 0
    definition.AddNote(PhraseNote(900, 300, 62, 100));  // reaches past the end
    definition.AddNote(PhraseNote(1024, 10, 63, 100));  // starts at the end
    definition.AddNote(PhraseNote(100, 100, 64, 100));
    PhraseNote anticipated(-20, 100, 65, 100);
    anticipated.startoffset = -20; // nominally at 0: stays
    definition.AddNote(anticipated);
    // A length of 0 makes the definition's own 1024 count. The result tells whether anything
    // changed, so the second call returns false.
    EXPECT_TRUE(definition.FitNotesToLength(0, false));
    // The note from -100 to 200 keeps its 200 ticks after 0, and the one at 900 keeps 124. The
    // anticipated note starts at -20 but has an offset of -20, which places it nominally at 0.
    EXPECT_EQ(Spans(definition), (std::vector<Span>{{0, 200}, {900, 124}, {100, 100}, {-20, 100}}));
    EXPECT_FALSE(definition.FitNotesToLength(0, false));

    PhraseDefinition early;
    early.AddNote(PhraseNote(-100, 300, 60, 100));
    early.AddNote(PhraseNote(0, 300, 60, 100));
    // With true a note that starts early is removed whole instead of being trimmed to start at 0.
    EXPECT_TRUE(early.FitNotesToLength(512, true));
    EXPECT_EQ(Spans(early), (std::vector<Span>{{0, 300}}));

    PhraseDefinition repeated;
    repeated.AddNote(PhraseNote(0, 300, 60, 100));
    repeated.RepeatNotes(256, 700);
    // Copies are placed at 256 and 512, and the last is cut at 700, leaving 188. The notes may
    // overlap, since the 300 ticks are longer than the pattern of 256.
    EXPECT_EQ(Spans(repeated), (std::vector<Span>{{0, 300}, {256, 300}, {512, 188}}));
    repeated.RepeatNotes(1024, 400);
    // The target of 400 is shorter than the pattern of 1024, so nothing is added: the note at 256
    // is cut to 144 and the one at 512 is removed.
    EXPECT_EQ(Spans(repeated), (std::vector<Span>{{0, 300}, {256, 144}}));

    // A damaged length repeats up to the end of a song, not billions of ticks.
    PhraseDefinition huge;
    huge.AddNote(PhraseNote(0, 64, 60, 100));
    huge.RepeatNotes(256, INT32_MAX);
    // The repeats stop at tick 0x800000, which gives 32768 notes 256 ticks apart.
    EXPECT_EQ(huge.CountNotes(), 0x800000 / 256);
}

// Transposing by measured height needs rendered pitches, so this fixture supplies a small song
// with one line over a C chord and a track that points to it.
class PhraseTransposeSearchTest : public songtest::SongTest {
protected:
    void SetUp() override {
        SongTest::SetUp();
        song.GetRoot()->AddChild(songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C"})}));
        song.InvalidateAll();
        // The part was added straight to the tree, so the structure has to be updated before the
        // phrase can find its chords.
        song.UpdateStructure();
        track.song = &song;
        phrase.track = &track;
        phrase.SetLength(1024);
        for (int32 pitch : {48, 55, 60})
            phrase.definition.AddNote(PhraseNote(0, 256, pitch, 100));
        // Fills the processed notes from the definition; the test with silent notes edits them
        // there.
        phrase.Process(nullptr, nullptr);
    }

    // Members are destroyed in reverse order, the phrase before the track and the track before the
    // song, so no pointer outlives its target.
    Song song;
    FakePhraseTrack track;
    Phrase phrase{nullptr};
};

TEST_F(PhraseTransposeSearchTest, NearestHeightWinsTiesGoUp) {
    // The highest note, 60, is what is measured: moved by 4 it is 0.4 from the target, by 5 it is
    // 0.6 away.
    EXPECT_EQ(phrase.TransposeToPitch(64.4f, kTransposePhrase), 4);
    EXPECT_EQ(phrase.transpose, 4);
    // 64 and 65 are equally far from 64.5, and the upward choice gives 5.
    EXPECT_EQ(phrase.TransposeToPitch(64.5f, kTransposePhrase), 5);
    EXPECT_EQ(phrase.TransposeToPitch(50.0f, kTransposePhrase), -10);
    EXPECT_EQ(phrase.transposemode, kTransposePhrase);
    // The range form measures only its notes and leaves setting the result to the caller.
    phrase.transpose = 0;
    EXPECT_EQ(phrase.TransposeRangeToPitch(0, 256, 62.0f, kTransposePhrase), 2);
    EXPECT_EQ(phrase.transpose, 0);
    phrase.transpose = 3;
    track.calls.clear();
    // The answer is counted from the untransposed notes: it is -10 even though the phrase is
    // transposed by 3, and that 3 is back in place afterwards.
    EXPECT_EQ(phrase.TransposeRangeToPitch(0, 256, 50.0f, kTransposePhrase), -10);
    EXPECT_EQ(phrase.transpose, 3);
    // Its trials rendered the phrase: the track renders it again.
    ASSERT_FALSE(track.calls.empty());
    EXPECT_EQ(track.calls.back(), "InvalidateAll+regenerate");
}

TEST_F(PhraseTransposeSearchTest, NothingToMeasureLeavesNoTranspose) {
    phrase.transpose = 7;
    phrase.track = nullptr;
    // Without a track there is no height to measure, and the old transposition of 7 is replaced by
    // 0, not kept.
    EXPECT_EQ(phrase.TransposeToPitch(64.0f, kTransposePhrase), 0);
    EXPECT_EQ(phrase.transpose, 0);
    phrase.transpose = 7;
    // Every note silent: the trial at 0 measures nothing.
    phrase.track = &track;
    for (PhraseNote& note : phrase.processed.notes) {
        // Index 40 finds no note in the chord, and kHideMissing makes such a note silent instead
        // of giving it a substitute.
        note.noteflags = PhraseNote::kChordNote | PhraseNote::kHideMissing;
        note.noteindex = 40;
    }
    EXPECT_EQ(phrase.TransposeToPitch(64.0f, kTransposePhrase), 0);
    EXPECT_EQ(phrase.transpose, 0);
}

// Freezing turns a generated phrase into plain notes. The flag kFreezeProcessed decides whether
// the stored or the processed notes remain, and the starts 0 and 512 tell them apart.
TEST(PhraseFreezeTest, FreezingAGeneratedPhrase) {
    for (const bool takeProcessed : {false, true}) {
        Phrase phrase(nullptr);
        phrase.definition.flags = PhraseDefinition::kGenerated | PhraseDefinition::kForceRegenerate |
                                  (takeProcessed ? PhraseDefinition::kFreezeProcessed : 0u);
        phrase.definition.generator = std::make_unique<GeneratorDescriptor>();
        phrase.definition.rgenerator = std::make_unique<GeneratorDescriptor>();
        phrase.definition.AddNote(PhraseNote(0, 256, 60, 100));
        phrase.processed.AddNote(PhraseNote(512, 256, 64, 100));
        phrase.history.AddItem(new PhraseDefinition());
        phrase.historyindex = 1;
        phrase.FreezeProcessed();
        EXPECT_EQ(phrase.definition.flags & 0xCC140u, 0u);
        EXPECT_EQ(phrase.definition.generator, nullptr);
        EXPECT_EQ(phrase.definition.rgenerator, nullptr);
        EXPECT_EQ(phrase.history.CountItems(), 0);
        EXPECT_EQ(phrase.historyindex, 0);
        ASSERT_EQ(phrase.definition.CountNotes(), 1);
        EXPECT_EQ(phrase.definition.NoteAt(0).startbeat, takeProcessed ? 512 : 0);
    }
    Phrase plain(nullptr);
    plain.definition.flags = PhraseDefinition::kFreezeProcessed;
    plain.history.AddItem(new PhraseDefinition());
    // Without the generated flag there is nothing to freeze, so the history and even the
    // kFreezeProcessed flag stay.
    plain.FreezeProcessed();
    EXPECT_EQ(plain.history.CountItems(), 1);
    EXPECT_EQ(plain.definition.flags, PhraseDefinition::kFreezeProcessed);
}

} // namespace
