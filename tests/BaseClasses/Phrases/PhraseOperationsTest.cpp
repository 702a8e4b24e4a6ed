/*
 * Runs the editing operations of Phrase one by one on small hand-made note lists and compares the
 * notes, lengths and song starts that result. An operation may read the stored definition, the
 * processed notes or the flattened notes, so each test fills the list its operation works on. A
 * beat is 256 ticks, which most of the expected numbers follow from. The fake track records the
 * calls made on it, which shows whether an edit asked for a new rendering. Several tests repeat a
 * call to show that a second run changes nothing.
 */
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/FakePhraseTrack.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/NoteListTestSupport.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Settings/ModelSettings.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace notelisttest;

// Starts come back in stored order, unsorted, so a comparison also checks that an operation kept
// the order.
std::vector<int32> Starts(const PhraseDefinition& definition) {
    std::vector<int32> starts;
    for (const PhraseNote& note : definition.notes)
        starts.push_back(note.startbeat);
    return starts;
}

// Flatten treats generated phrases differently by track kind, so the test needs a track that
// reports itself as a drum track.
class DrumTrack : public FakePhraseTrack {
public:
    int32 GetKind() const override { return kDrumTrack; }
};

// A generator that writes one absolute note 72 at tick 0 into its phrase's main definition.
void WriteOneNote(GeneratorDescriptor*, const ProcessTarget& target, const uint32*, const int64*) {
    // The note is appended without clearing, so a second run would leave two notes of 72. That is
    // how the flatten test notices a repeated run.
    if (target.phrase != nullptr)
        target.phrase->definition.AddNote(Note(0, 128, 72));
}

class PhraseOperationsTest : public ::testing::Test {
protected:
    void SetNotes(PhraseDefinition& definition, std::initializer_list<PhraseNote> notes) {
        // Clearing first lets a test reuse a definition. The definition's length is not set here.
        definition.ClearNotes();
        for (const PhraseNote& note : notes)
            definition.AddNote(note);
    }

    StandardHarmonyLibraries libraries;
    FakePhraseTrack track;
};

TEST_F(PhraseOperationsTest, FlattenAnEditedPhrase) {
    Phrase phrase(nullptr);
    phrase.SetLength(1024);
    PhraseNote marked = Note(1024, 10);
    // A length of -1 is open: the note at 0 lasts until the next start at 256, and the one at 512
    // until the phrase end at 1024. The marked note starts at the end itself and is dropped.
    SetNotes(phrase.definition, {Note(0, -1), Note(256, 100), Note(512, -1), marked});
    // A generator without the kGenerated flag does not make the phrase a generated one, so the
    // notes count as edited and the flattened copy gets no generator.
    phrase.definition.generator = std::make_unique<GeneratorDescriptor>();
    phrase.Flatten(nullptr, nullptr);
    EXPECT_EQ(Spans(phrase.flattened), (std::vector<Span>{{0, 256}, {256, 356}, {512, 1024}}));
    for (const PhraseNote& note : phrase.flattened.notes)
        EXPECT_EQ(note.pitch, PhraseNote::kSilentPitch);
    EXPECT_EQ(phrase.flattened.generator, nullptr);
    // With no pitch measured the range stays inverted, the highest value below the lowest.
    EXPECT_EQ(phrase.highestpitch, -256);
    EXPECT_EQ(phrase.lowestpitch, 256);

    // A definition without a length flattens to the phrase's length; with none at all nothing is cut.
    Phrase unsized(nullptr);
    // Setting the field directly leaves the definition without a length, which SetLength would not
    // be a test of. The open note is then cut at 512 and the note at 600 falls away.
    unsized.length = 512;
    SetNotes(unsized.definition, {Note(0, -1), Note(600, 10)});
    unsized.Flatten(nullptr, nullptr);
    EXPECT_EQ(Spans(unsized.flattened), (std::vector<Span>{{0, 512}}));
    unsized.length = 0;
    unsized.Flatten(nullptr, nullptr);
    EXPECT_EQ(unsized.flattened.CountNotes(), 2);
}

TEST_F(PhraseOperationsTest, FlattenAGhostCopiesItsSourcesNotes) {
    Phrase source(nullptr);
    source.SetLength(1024);
    SetNotes(source.definition, {Note(0, 100, 64)});
    source.definition.generator = std::make_unique<GeneratorDescriptor>();
    Phrase ghost(nullptr);
    ghost.source = &source;
    ghost.Flatten(nullptr, nullptr);
    EXPECT_EQ(Spans(ghost.flattened), (std::vector<Span>{{0, 100}}));
    // Unlike an edited phrase, a ghost carries a generator in its flattened copy.
    EXPECT_NE(ghost.flattened.generator, nullptr);
    EXPECT_EQ(ghost.flattened.notes[0].pitch, 64); // taken as the source processed it

    // A source that starts before the ghost keeps its processed notes as they are.
    source.start = -512;
    // The source's definition still has its note, so a count of 0 shows that the ghost used the
    // emptied processed list.
    source.processed.ClearNotes();
    ghost.Flatten(nullptr, nullptr);
    EXPECT_EQ(ghost.flattened.CountNotes(), 0);
}

TEST_F(PhraseOperationsTest, FlattenAGeneratedPhraseRunsItsGeneratorOnce) {
    struct Case {
        const char* name;
        bool drums;
        std::vector<int32> noteIndexes;
    };
    // Where the generator runs, its 72 follows the written note of index 0. On a drum track with
    // another generator name nothing is added, and the written note comes out as index 60.
    const Case kCases[] = {
        {"melodic track", false, {0, 72}},
        {"drum track, percussion generator", true, {0, 72}},
        {"drum track, other generator", true, {60}},
    };
    for (const Case& c : kCases) {
        DrumTrack drums;
        Phrase phrase(nullptr);
        phrase.SetLength(1024);
        phrase.track = c.drums ? &drums : nullptr;
        // The expected count picks the name: two notes on a drum track stand for the case where
        // the generator may run.
        phrase.definition.name = c.drums && c.noteIndexes.size() == 2 ? "Percussion Generator" : "Arpeggio";
        phrase.definition.flags = PhraseDefinition::kGenerated | PhraseDefinition::kNeedsRegeneration |
                                  PhraseDefinition::kForceRegenerate;
        PhraseNote written;
        written.noteflags = PhraseNote::kChordNote;
        written.notelength = 64;
        SetNotes(phrase.definition, {written});
        phrase.definition.generator = std::make_unique<GeneratorDescriptor>();
        phrase.definition.generator->process = WriteOneNote;
        phrase.Flatten(nullptr, nullptr);
        phrase.Flatten(nullptr, nullptr); // nothing pending the second time
        std::vector<int32> indexes;
        for (const PhraseNote& note : phrase.flattened.notes)
            indexes.push_back(note.noteindex);
        EXPECT_EQ(indexes, c.noteIndexes) << c.name;
        EXPECT_EQ(phrase.definition.flags & PhraseDefinition::kNeedsRegeneration, 0u) << c.name;
        // The definition keeps its generator for a later regeneration, while the flattened copy
        // drops the generator and the generated flags.
        EXPECT_NE(phrase.definition.generator, nullptr) << c.name;
        EXPECT_EQ(phrase.flattened.generator, nullptr) << c.name;
        EXPECT_EQ(
            phrase.flattened.flags & (PhraseDefinition::kGenerated | PhraseDefinition::kForceRegenerate), 0u)
            << c.name;
    }
}

TEST_F(PhraseOperationsTest, MaskOffsetAndExtent) {
    Phrase phrase(nullptr);
    phrase.SetLength(1024);
    phrase.maskbeginning = 256;
    // The first note ends at the mask, 256, and goes. The second runs from 128 to 384 and starts
    // at 256 instead, and the third is cut from 1512 to the phrase end at 1024.
    SetNotes(phrase.processed, {Note(0, 256), Note(128, 256), Note(512, 1000)});
    phrase.ApplyMaskAndOffset();
    EXPECT_EQ(Spans(phrase.processed), (std::vector<Span>{{256, 384}, {512, 1024}}));

    Phrase shifted(nullptr);
    shifted.SetLength(1024);
    shifted.timeoffset = 512;
    // Moved by 512, the note at 768 lands on 1280, past the end, and the one at 0 on 512.
    SetNotes(shifted.processed, {Note(768, 100), Note(0, 100)});
    shifted.ApplyMaskAndOffset();
    EXPECT_EQ(Spans(shifted.processed), (std::vector<Span>{{512, 612}}));

    shifted.UpdateExtent();
    EXPECT_EQ(shifted.renderedend, 612);
    EXPECT_EQ(shifted.leadin, 512);
    shifted.processed.notes[0].pitch = PhraseNote::kSilentPitch;
    shifted.UpdateExtent();
    // This value tells a phrase whose notes are all silent from one without notes, which gives 0.
    // EffectiveLength then falls back on the phrase length.
    EXPECT_EQ(shifted.renderedend, -10000000);
    EXPECT_EQ(shifted.EffectiveLength(), 1024);
    shifted.processed.ClearNotes();
    shifted.maskbeginning = 64;
    shifted.UpdateExtent();
    EXPECT_EQ(shifted.renderedend, 0);
    // Without notes the lead-in is measured from tick 0: 0 - 64 = -64.
    EXPECT_EQ(shifted.leadin, -64);
}

TEST_F(PhraseOperationsTest, OffsetsAndMasksAtTheEndsOfTheRangeNeitherWrapNorOverflow) {
    // A stored offset and mask can be any 32-bit number: the moved notes and the lead-in keep to the range.
    Phrase late(nullptr);
    late.SetLength(1024);
    // 100 + INT32_MAX does not fit in 32 bits, and a wrapped sum would be a negative start.
    late.timeoffset = INT32_MAX;
    SetNotes(late.processed, {Note(100, 100)});
    late.ApplyMaskAndOffset();
    EXPECT_TRUE(Spans(late.processed).empty()) << "moved past the end, not wrapped to the front";

    Phrase early(nullptr);
    early.SetLength(1024);
    early.timeoffset = INT32_MIN;
    // The first note ends at INT32_MAX - 100, which moves to -101. The second note's end does not
    // even fit before the move, but INT32_MAX + 100 + INT32_MIN is 99, so the sum needs a wider
    // type.
    SetNotes(early.processed, {Note(-100, INT32_MAX), Note(100, INT32_MAX)});
    early.ApplyMaskAndOffset();
    // The first ends before the phrase begins; the second still reaches into it.
    ASSERT_EQ(early.processed.notes.count, 1);
    EXPECT_EQ(early.processed.notes[0].startbeat, INT32_MIN + 100);
    EXPECT_EQ(early.processed.notes[0].End(), 99);

    Phrase masked(nullptr);
    masked.SetLength(1024);
    // Negating INT32_MIN would overflow, so the lead-in is held at INT32_MAX, with or without a
    // note at 512.
    masked.maskbeginning = INT32_MIN;
    masked.UpdateExtent();
    EXPECT_EQ(masked.leadin, INT32_MAX);
    SetNotes(masked.processed, {Note(512, 100)});
    masked.UpdateExtent();
    EXPECT_EQ(masked.leadin, INT32_MAX);
}

TEST_F(PhraseOperationsTest, ApplyRhythmToAnEditedPhrase) {
    Phrase phrase(nullptr);
    phrase.track = &track;
    SetNotes(phrase.definition, {Note(0, 1024, 60, 50)});
    PhraseDefinition rhythm;
    // The rhythm is 512 long and the held note 1024, so its two onsets are laid down twice: at 0
    // and 256, then at 512 and 768.
    rhythm.length = 512;
    rhythm.AddNote(Note(0, 128, 60, -1));
    rhythm.AddNote(Note(256, 128, 60, 90));
    EXPECT_TRUE(phrase.ApplyRhythm(rhythm, true));
    EXPECT_EQ(Spans(phrase.definition), (std::vector<Span>{{0, 128}, {256, 384}, {512, 640}, {768, 896}}));
    // The level comes from the rhythm's second onset and replaces the note's own 50.
    EXPECT_EQ(phrase.definition.notes[1].level, 90);
    EXPECT_EQ(track.calls, (std::vector<std::string>{"InvalidateAll+regenerate"}));

    // A rhythm without a length cannot be repeated and is refused.
    PhraseDefinition noLength;
    EXPECT_FALSE(phrase.ApplyRhythm(noLength, false));
    // A generated phrase is refused too when it has no rhythm generator to replace, and its four
    // notes stay.
    phrase.definition.flags = PhraseDefinition::kGenerated;
    EXPECT_FALSE(phrase.ApplyRhythm(rhythm, false));
    EXPECT_EQ(phrase.definition.CountNotes(), 4);
}

TEST_F(PhraseOperationsTest, ApplyRhythmToAGeneratedPhraseGivesItAManualEditingRhythm) {
    Phrase phrase(nullptr);
    phrase.track = &track;
    phrase.definition.length = 1024;
    phrase.definition.flags = PhraseDefinition::kGenerated | PhraseDefinition::kHasRhythmGenerator;
    phrase.definition.rgenerator = std::make_unique<GeneratorDescriptor>();
    // Kept for comparing addresses only: ApplyRhythm replaces the descriptor, so this pointer must
    // not be followed afterwards.
    const GeneratorDescriptor* old = phrase.definition.rgenerator.get();
    PhraseDefinition rhythm;
    rhythm.length = 512;
    rhythm.AddNote(Note(0, 128, 60, 40));
    rhythm.AddNote(Note(256, 128, 60, 90));
    ASSERT_TRUE(phrase.ApplyRhythm(rhythm, false));
    const GeneratorDescriptor* manual = phrase.definition.rgenerator.get();
    ASSERT_NE(manual, nullptr);
    EXPECT_NE(manual, old);
    EXPECT_STREQ(manual->name.Text(), kManualEditingName);
    ASSERT_EQ(manual->slots[0].count, 4) << "the two-beat rhythm over the phrase's four beats";
    // Onsets fall at 0, 256, 512 and 768 with the levels 40, 90, 40, 90, so the last point is the
    // repeated 90.
    EXPECT_EQ(manual->slots[0].Points()[3].tick, 768);
    EXPECT_EQ(manual->slots[0].Points()[3].value, 90.0f);
    // The descriptor's length is in beats: 1024 / 256 = 4.
    EXPECT_EQ(manual->length, 4);
    EXPECT_EQ(track.calls, (std::vector<std::string>{"InvalidateAll+regenerate"}));
}

TEST_F(PhraseOperationsTest, AlignToBeats) {
    struct Case {
        std::vector<int32> starts;
        std::vector<int32> aligned;
    };
    // In these rows the first note lands on 0 and the others move by the same amount. The start at
    // 250 goes down by 250, although the beat at 256 is nearer.
    const Case kCases[] = {
        {{10, 266, 522}, {0, 256, 512}},
        {{250, 506}, {0, 256}},
        {{-20}, {0}},
        {{128}, {0}},
    };
    for (const Case& c : kCases) {
        Phrase phrase(nullptr);
        for (const int32 start : c.starts)
            phrase.definition.AddNote(Note(start, 10));
        phrase.AlignToBeats();
        EXPECT_EQ(Starts(phrase.definition), c.aligned) << c.starts[0];
    }
}

TEST_F(PhraseOperationsTest, AlignRenderedToBeats) {
    struct Case {
        std::vector<int32> starts;
        bool shiftByBeat, clampNegative;
        std::vector<int32> aligned;
    };
    // All notes shift together. {-250, 6} moves by -6 to {-256, 0}; clamping then lifts the first
    // to 0, while shifting by a beat gives {0, 256}. For {300, 600}, putting the first note on 256
    // leaves the second 44 off its beat, and moving 22 further leaves both 22 off. A lone note at
    // 128, halfway, goes up.
    const Case kCases[] = {
        {{128}, false, false, {256}},
        {{100}, false, false, {0}},
        {{20}, false, false, {0}},
        {{-250, 6}, false, true, {0, 0}},
        {{-250, 6}, true, false, {0, 256}},
        {{300, 600}, true, false, {234, 534}}, // 22 ticks each beats 0 and 44
        {{512, 768}, true, false, {256, 512}},
        {{512, 768}, false, false, {512, 768}},
    };
    for (const Case& c : kCases) {
        Phrase phrase(nullptr);
        for (const int32 start : c.starts)
            phrase.flattened.AddNote(Note(start, 10));
        phrase.AlignRenderedToBeats(c.shiftByBeat, c.clampNegative);
        EXPECT_EQ(Starts(phrase.flattened), c.aligned)
            << c.starts[0] << " " << c.shiftByBeat << c.clampNegative;
    }
}

TEST_F(PhraseOperationsTest, DetectTempo) {
    struct Case {
        const char* name;
        std::vector<int32> starts;
        std::vector<int32> detected;
        int32 length;
    };
    // A repeated step of 300 ticks is taken as the beat and scaled to 256. A step of 600 counts as
    // two beats, so its notes land 512 apart. The new length is the next whole beat after the last
    // note's end, while undetected tempos leave both notes and length alone.
    const Case kCases[] = {
        {"every 300 ticks", {0, 300, 600}, {0, 256, 512}, 768},
        {"every 600 ticks: the beat is halved", {0, 600, 1200}, {0, 512, 1024}, 1280},
        {"within one onset", {0, 30, 60}, {0, 30, 60}, 2048},
        {"no repeated interval", {0, 300, 700}, {0, 300, 700}, 2048},
    };
    for (const Case& c : kCases) {
        Phrase phrase(nullptr);
        phrase.SetLength(2048);
        for (const int32 start : c.starts)
            phrase.definition.AddNote(Note(start, 60));
        phrase.DetectTempo();
        EXPECT_EQ(Starts(phrase.definition), c.detected) << c.name;
        EXPECT_EQ(phrase.length, c.length) << c.name;
        EXPECT_EQ(phrase.flattened.length, c.length) << c.name;
    }
    // The rendered form moves the phrase start by the beats before the first note.
    Phrase rendered(nullptr);
    rendered.start = 1000;
    for (const int32 start : {300, 600, 900})
        rendered.flattened.AddNote(Note(start, 60));
    rendered.DetectTempoRendered();
    EXPECT_EQ(Starts(rendered.flattened), (std::vector<int32>{44, 300, 556}));
    // One whole beat moves from the notes into the phrase start, so the first note stays at song
    // tick 1300: 1000 + 300 before, 1256 + 44 after.
    EXPECT_EQ(rendered.start, 1256);
    EXPECT_EQ(rendered.definition.length, 768);
}

TEST_F(PhraseOperationsTest, FitToNotes) {
    Phrase moved(nullptr);
    moved.start = 1000;
    moved.SetLength(4096);
    moved.flattened.AddNote(Note(300, 600));
    moved.FitToNotes(false);
    // The note at 300 has one whole beat before it. That beat goes into the phrase start, leaving
    // 44, and the end at 644 is rounded up to 768.
    EXPECT_EQ(Spans(moved.flattened), (std::vector<Span>{{44, 644}}));
    EXPECT_EQ(moved.start, 1256);
    EXPECT_EQ(moved.length, 768);
    EXPECT_EQ(moved.definition.length, 768);

    Phrase kept(nullptr);
    kept.SetLength(512);
    kept.flattened.AddNote(Note(300, 600));
    // With true the notes and start stay put, and the length may grow, here from 512, but a longer
    // one of 4096 is not reduced.
    kept.FitToNotes(true);
    EXPECT_EQ(kept.flattened.notes[0].startbeat, 300);
    EXPECT_EQ(kept.length, 768);
    kept.SetLength(4096);
    kept.FitToNotes(true);
    EXPECT_EQ(kept.length, 4096);
}

TEST_F(PhraseOperationsTest, ClipNotesToLength) {
    Phrase phrase(nullptr);
    phrase.SetLength(1024);
    for (const PhraseNote& note :
         {Note(-100, 50), Note(-100, 300), Note(1000, 100), Note(1024, 10), Note(10, 10)})
        phrase.definition.AddNote(note);
    EXPECT_TRUE(phrase.ClipNotesToLength());
    // The note ending at -50 and the one starting at 1024 are removed, and the others are trimmed
    // to the range from 0 to 1024. The note at 10 keeps its place at the end of the list.
    EXPECT_EQ(Spans(phrase.definition), (std::vector<Span>{{0, 200}, {1000, 1024}, {10, 20}}));
    EXPECT_FALSE(phrase.ClipNotesToLength());
    // Notes of a generated phrase are left as they are, even one that starts at -5.
    phrase.definition.flags = PhraseDefinition::kGenerated;
    phrase.definition.AddNote(Note(-5, 10));
    EXPECT_FALSE(phrase.ClipNotesToLength());
}

TEST_F(PhraseOperationsTest, MarkAnticipatedNotesCountsFromTheSongPosition) {
    ScopedModelSetting imprecision(ModelSetting::kMidiAnalysisAllowedImprecision, 24);
    Phrase phrase(nullptr);
    phrase.start = 1000; // beat position 232
    phrase.definition.AddNote(Note(4, 10));
    phrase.definition.AddNote(Note(0, 10));
    phrase.MarkAnticipatedNotes();
    phrase.MarkAnticipatedNotes();
    // Song tick 1004 is 20 before the beat at 1024, within the allowed 24. The other note, at
    // 1000, is exactly 24 early and stays unmarked, so the limit itself is excluded. Marking twice
    // does not add up.
    EXPECT_EQ(phrase.definition.notes[0].startoffset, -20);
    EXPECT_EQ(phrase.definition.notes[1].startoffset, 0);
}

TEST_F(PhraseOperationsTest, History) {
    Phrase phrase(nullptr);
    phrase.definition.length = 100;
    phrase.PushHistoryState();
    EXPECT_EQ(phrase.history.CountItems(), 1);
    EXPECT_EQ(phrase.historyindex, 0);
    phrase.RemoveHistoryEntry();
    EXPECT_EQ(phrase.history.CountItems(), 0);
    EXPECT_EQ(phrase.historyindex, -1);
    // With no current entry both calls do nothing. A restore would have set the regeneration flag,
    // so flags of 0 show that none took place.
    phrase.RemoveHistoryEntry();
    phrase.RestoreHistoryEntry();
    EXPECT_EQ(phrase.definition.flags, 0u);

    for (int32 k = 0; k < 4; ++k) {
        phrase.definition.length = 1000 + k;
        phrase.PushHistoryState();
    }
    phrase.historyindex = 2;
    phrase.definition.length = 7;
    // An update overwrites the entry at the current index, here 2, and the count stays at 4.
    phrase.UpdateHistoryState();
    EXPECT_EQ(phrase.history.CountItems(), 4);
    EXPECT_EQ(phrase.history.ItemAt(2)->length, 7);
    // An index of -1 names no entry, so the update appends one and makes it current.
    phrase.historyindex = -1;
    phrase.UpdateHistoryState();
    EXPECT_EQ(phrase.history.CountItems(), 5);
    EXPECT_EQ(phrase.historyindex, 4);

    phrase.historyindex = 1;
    // The stored entry has no generator, so restoring it must also remove this one.
    phrase.definition.generator = std::make_unique<GeneratorDescriptor>();
    phrase.RestoreHistoryEntry();
    EXPECT_EQ(phrase.definition.length, 1001);
    EXPECT_EQ(phrase.definition.generator, nullptr);
    EXPECT_NE(phrase.definition.flags & PhraseDefinition::kNeedsRegeneration, 0u);
    EXPECT_NE(phrase.processed.flags & PhraseDefinition::kNeedsRegeneration, 0u);

    phrase.historyindex = 4;
    // Removing the last entry moves the index back to the new last one, 3.
    phrase.RemoveHistoryEntry();
    EXPECT_EQ(phrase.historyindex, 3);
    phrase.ClearHistory();
    EXPECT_EQ(phrase.history.CountItems(), 0);
    // Clearing sets the index to 0, whereas removing the single entry earlier left it at -1.
    EXPECT_EQ(phrase.historyindex, 0);
}

} // namespace
