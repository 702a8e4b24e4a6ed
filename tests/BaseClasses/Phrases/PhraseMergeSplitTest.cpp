/*
 * Cuts phrases in two with SplitAt, joins them with MergePhrases, and finally checks that joining
 * the two halves gives the notes back. Phrases are built with their main notes copied into the
 * processed notes, because a plain split works on the main notes while a merge reads the processed
 * ones. SplitAt takes a song position, shortens the phrase it is called on and returns the later
 * part, or null when there is none. MergePhrases gets a list of raw pointers, so the local
 * unique_ptrs keep ownership and must outlive the call.
 */
#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/FakePhraseTrack.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

namespace {

using NoteKey = std::tuple<int32, int32, int32>; // start (song ticks), length, pitch

// The track is a fixture member because phrases in the test bodies hold its address: locals of a
// test are destroyed before the fixture.
class PhraseMergeSplitTest : public ::testing::Test {
protected:
    StandardHarmonyLibraries libraries;
    FakePhraseTrack track;
};

// What processing and rendering give a plain phrase of absolute notes: the processed notes are the main
// ones, each sounding its own pitch.
void Render(Phrase& phrase) {
    phrase.processed.CopyFrom(phrase.definition, false);
    // The loop must take references: the pitch has to land in the processed notes themselves, and
    // a merge decides by that pitch whether a note sounds.
    for (PhraseNote& note : phrase.processed.notes)
        note.pitch = note.noteindex;
}

// Note starts are relative to the phrase start. Processed notes are filled once, at the end, so a
// test that edits one of the two lists afterwards makes them differ until Render runs again.
std::unique_ptr<Phrase> PlainPhrase(int32 start, int32 length, const std::vector<PhraseNote>& notes) {
    auto phrase = std::make_unique<Phrase>(nullptr);
    phrase->start = start;
    phrase->SetLength(length);
    for (const PhraseNote& note : notes)
        phrase->definition.AddNote(note);
    Render(*phrase);
    return phrase;
}

// The phrase supplies just the start to add, so either of its note lists can be passed. Sorting by
// start, then length, then pitch makes the comparison independent of stored order: {1536, 64, 67}
// comes before {1536, 128, 65}.
std::vector<NoteKey> SongNotes(const Phrase& phrase, const PhraseDefinition& notes) {
    std::vector<NoteKey> keys;
    for (const PhraseNote& note : notes.notes)
        keys.emplace_back(phrase.start + note.startbeat, note.notelength, note.noteindex);
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST_F(PhraseMergeSplitTest, SplitTable) {
    // A row with splits false and an empty first list means a refused split that leaves the phrase
    // alone. With splits false and a filled list, the phrase is still shortened and its notes are
    // compared.
    struct Row {
        const char* what;
        int32 at; // relative to the phrase start
        bool splits;
        int32 firstLength;
        std::vector<NoteKey> first;  // relative to the first part
        std::vector<NoteKey> second; // relative to the second part
    };
    // Cutting at 512 trims the note that runs from 256 to 768 down to 256 ticks. The notes at 512
    // and 768 move to 0 and 256, counted from the new part's start.
    const std::vector<Row> rows = {
        {"in the middle", 512, true, 512, {{0, 256, 60}, {256, 256, 62}}, {{0, 256, 64}, {256, 256, 65}}},
        {"at a note start", 768, true, 768, {{0, 256, 60}, {256, 512, 62}, {512, 256, 64}}, {{0, 256, 65}}},
        // Nothing starts after the cut: no second part, but the first is cut all the same.
        {"after the last start",
         900,
         false,
         900,
         {{0, 256, 60}, {256, 512, 62}, {512, 256, 64}, {768, 132, 65}},
         {}},
        {"at the start", 0, false, 1024, {}, {}},
        {"at the end", 1024, false, 1024, {}, {}},
        {"before the start", -10, false, 1024, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The note at 256 sounds across 512.
        auto phrase = PlainPhrase(2048, 1024,
                                  {PhraseNote(0, 256, 60, 100), PhraseNote(256, 512, 62, 100),
                                   PhraseNote(512, 256, 64, 100), PhraseNote(768, 256, 65, 100)});
        phrase->track = &track;
        // The cut is given in song ticks, so the phrase start is added: the row at -10 asks for
        // 2038, before the phrase begins.
        const std::unique_ptr<Phrase> second = phrase->SplitAt(2048 + row.at);
        EXPECT_EQ(second != nullptr, row.splits);
        EXPECT_EQ(phrase->Length(), row.firstLength);
        std::vector<NoteKey> first;
        for (const PhraseNote& note : phrase->definition.notes)
            first.emplace_back(note.startbeat, note.notelength, note.noteindex);
        if (!row.splits && row.first.empty()) {
            EXPECT_EQ(phrase->definition.CountNotes(), 4) << "a refused split changes nothing";
            continue;
        }
        EXPECT_EQ(first, row.first);
        // There is no second part to look into here, so the remaining checks would dereference
        // null.
        if (!row.splits)
            continue;
        std::vector<NoteKey> later;
        for (const PhraseNote& note : second->definition.notes)
            later.emplace_back(note.startbeat, note.notelength, note.noteindex);
        EXPECT_EQ(later, row.second);
        EXPECT_EQ(second->start, 2048 + row.at);
        // The two lengths always add up to the uncut 1024, for example 768 and 256.
        EXPECT_EQ(second->Length(), 1024 - row.at);
        EXPECT_EQ(second->resizedlength, 0);
        EXPECT_EQ(phrase->resizedlength, 0);
        EXPECT_EQ(second->processed.length, 1024 - row.at);
        EXPECT_EQ(second->track, &track);
    }
}

TEST_F(PhraseMergeSplitTest, SplittingAGeneratedPhraseLeavesPlainNotes) {
    // The second note starts exactly at the later cut of 512, so it belongs wholly to the second
    // part.
    auto phrase = PlainPhrase(0, 1024, {PhraseNote(0, 256, 60, 100), PhraseNote(512, 256, 67, 100)});
    phrase->definition.flags = PhraseDefinition::kGenerated | PhraseDefinition::kHasRhythmGenerator |
                               PhraseDefinition::kForceRegenerate | PhraseDefinition::kAbsoluteCurve;
    phrase->definition.generator = std::make_unique<GeneratorDescriptor>();
    phrase->definition.rgenerator = std::make_unique<GeneratorDescriptor>();
    phrase->definition.notes[0].noteflags |= PhraseNote::kEditMark;
    phrase->history.AddItem(new PhraseDefinition());
    phrase->history.AddItem(new PhraseDefinition());
    // A non-zero index makes the reset to 0 in both parts visible.
    phrase->historyindex = 1;

    const std::unique_ptr<Phrase> second = phrase->SplitAt(512);
    // Has to be an ASSERT, since the loop below dereferences the second part.
    ASSERT_NE(second, nullptr);
    for (const Phrase* part : {phrase.get(), second.get()}) {
        EXPECT_EQ(part->definition.flags, 0u);
        EXPECT_EQ(part->definition.generator, nullptr);
        EXPECT_EQ(part->definition.rgenerator, nullptr);
        EXPECT_EQ(part->history.CountItems(), 0);
        EXPECT_EQ(part->historyindex, 0);
        ASSERT_EQ(part->definition.CountNotes(), 1);
        EXPECT_EQ(part->definition.notes[0].noteflags & PhraseNote::kEditMark, 0u);
    }
    EXPECT_EQ(second->definition.notes[0].noteindex, 67);
}

// The definition holds pitch 60 and the processed list 50 and 52, so the pitches in the parts tell
// which list was split. With kFreezeProcessed on a generated phrase it is the processed one.
TEST_F(PhraseMergeSplitTest, FrozenProcessedNotesAreTheOnesSplit) {
    auto phrase = PlainPhrase(0, 1024, {PhraseNote(0, 256, 60, 100)});
    phrase->definition.flags = PhraseDefinition::kGenerated | PhraseDefinition::kFreezeProcessed;
    phrase->processed.ClearNotes();
    phrase->processed.AddNote(PhraseNote(0, 256, 50, 100));
    phrase->processed.AddNote(PhraseNote(768, 256, 52, 100));
    const std::unique_ptr<Phrase> second = phrase->SplitAt(512);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(phrase->definition.NoteAt(0).noteindex, 50);
    EXPECT_EQ(second->definition.NoteAt(0).noteindex, 52);
    // The note at 768 lies 256 ticks after the cut at 512.
    EXPECT_EQ(second->definition.NoteAt(0).startbeat, 256);
}

TEST_F(PhraseMergeSplitTest, ScaledPhraseSplitsWhereTheNotesAreShown) {
    // 1024 ticks of notes shown over 2048: the middle of the picture is tick 512 of the notes.
    auto phrase = PlainPhrase(0, 1024, {PhraseNote(0, 256, 60, 100), PhraseNote(512, 256, 62, 100)});
    phrase->resizemode = Phrase::kResizeScale;
    phrase->resizedlength = 2048;
    // Tick 1024 of the shown 2048 maps back to 1024 * 1024 / 2048 = 512 in the notes, and the
    // notes are cut there.
    const std::unique_ptr<Phrase> second = phrase->SplitAt(1024);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(phrase->Length(), 512);
    // The new start follows the cut in note ticks, 512, and not the shown position 1024.
    EXPECT_EQ(second->start, 512);
    EXPECT_EQ(second->Length(), 512);
    // The shown span left over (2048 - 512) differs from the part's length, so it stays resized.
    EXPECT_EQ(second->resizedlength, 1536);
    EXPECT_EQ(second->definition.NoteAt(0).startbeat, 0);
}

TEST_F(PhraseMergeSplitTest, MergeTable) {
    // One phrase starting at 1024 whose last sounding note ends at 512.
    {
        // The phrase is 2048 long but its last note ends at 256 + 256 = 512, and the merged length
        // follows the notes.
        auto only = PlainPhrase(1024, 2048, {PhraseNote(0, 256, 60, 100), PhraseNote(256, 256, 64, 100)});
        CxList list;
        list.AddItem(only.get());
        const std::unique_ptr<Phrase> merged = MergePhrases(list);
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ(merged->start, 1024);
        EXPECT_EQ(merged->length, 512);
        EXPECT_EQ(merged->resizedlength, 512);
        EXPECT_EQ(merged->processed.length, 512);
        EXPECT_EQ(merged->definition.length, 512);
        EXPECT_EQ(merged->processed.CountNotes(), 2);
    }
    // A second phrase 1024 ticks later: its notes move by 1024 and carry the selection bit; a silent note
    // is merged but does not lengthen the result.
    {
        auto first = PlainPhrase(0, 1024, {PhraseNote(0, 512, 60, 100)});
        // Selection in the result depends on the source phrase, not on this bit: the first
        // phrase's note loses its mark, and the notes at 1536, from the last phrase, get one.
        first->processed.notes[0].noteflags |= PhraseNote::kSelected;
        auto second = PlainPhrase(1024, 1024, {PhraseNote(0, 256, 62, 100), PhraseNote(128, 64, 63, 100)});
        second->processed.notes[1].pitch = PhraseNote::kSilentPitch;
        auto third = PlainPhrase(1536, 1024, {PhraseNote(0, 128, 65, 100), PhraseNote(0, 64, 67, 100)});
        CxList list;
        list.AddItem(first.get());
        list.AddItem(second.get());
        list.AddItem(third.get());
        const std::unique_ptr<Phrase> merged = MergePhrases(list);
        ASSERT_NE(merged, nullptr);
        // The third phrase starts at 1536 and its longer note lasts 128. The second phrase's
        // sounding note ends earlier, at 1280.
        EXPECT_EQ(merged->length, 1536 + 128);
        const std::vector<NoteKey> expected = {
            {0, 512, 60}, {1024, 256, 62}, {1152, 64, 63}, {1536, 64, 67}, {1536, 128, 65}};
        EXPECT_EQ(SongNotes(*merged, merged->processed), expected);
        for (const PhraseNote& note : merged->processed.notes) {
            const bool fromLast = note.startbeat >= 1536;
            EXPECT_EQ((note.noteflags & PhraseNote::kSelected) != 0, fromLast) << note.startbeat;
        }
        // Merging collects notes in the processed list, so the definition still has the single
        // note it started with.
        EXPECT_EQ(merged->definition.CountNotes(), 1) << "the main notes stay the first phrase's";
    }
    // Notes of a later phrase past the merged end are not taken: the silent note ends the walk.
    {
        auto first = PlainPhrase(0, 2048, {PhraseNote(0, 1024, 60, 100)});
        auto second = PlainPhrase(512, 2048, {PhraseNote(0, 256, 62, 100), PhraseNote(1024, 256, 64, 100)});
        // Sounding notes end at 1024 and at 512 + 256 = 768, so the result is 1024 long. This
        // silent note would start at 512 + 1024 = 1536, past that end, and is left out.
        second->processed.notes[1].pitch = PhraseNote::kSilentPitch;
        CxList list;
        list.AddItem(first.get());
        list.AddItem(second.get());
        const std::unique_ptr<Phrase> merged = MergePhrases(list);
        EXPECT_EQ(merged->length, 1024);
        const std::vector<NoteKey> expected = {{0, 1024, 60}, {512, 256, 62}};
        EXPECT_EQ(SongNotes(*merged, merged->processed), expected);
    }
    // A phrase with nothing sounding counts with its start as its end.
    {
        auto first = PlainPhrase(0, 1024, {PhraseNote(0, 256, 60, 100)});
        auto silent = PlainPhrase(256, 1024, {PhraseNote(0, 128, 62, 100)});
        silent->processed.notes[0].pitch = PhraseNote::kSilentPitch;
        CxList list;
        // The silent phrase comes first in the list and gives the start, 256. The other phrase's
        // note also ends at 256, so the length is 0.
        list.AddItem(silent.get());
        list.AddItem(first.get());
        const std::unique_ptr<Phrase> merged = MergePhrases(list);
        EXPECT_EQ(merged->start, 256);
        EXPECT_EQ(merged->length, 0) << "the later phrase ends before the silent one starts";
    }
    CxList empty;
    EXPECT_EQ(MergePhrases(empty), nullptr);
}

// Split at a random tick, then merge the two parts: every note comes back exactly once, where it was,
// a note sounding across the cut ending at the cut.
TEST_F(PhraseMergeSplitTest, SplitThenMergeGivesTheOriginalNotes) {
    // A fixed seed makes a failing round repeat on the next run.
    RandomState random{0x1234567u, 0x1234567u};
    // Yields 0 to n - 1 as long as RandomUnit stays below 1.
    const auto draw = [&](int32 n) { return int32(RandomUnit(&random) * float(n)); };
    for (int32 round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const int32 start = 256 * draw(16);
        const int32 length = 256 * (2 + draw(14));
        std::vector<PhraseNote> notes;
        const int32 count = 1 + draw(40);
        for (int32 i = 0; i < count; ++i)
            notes.emplace_back(16 * draw(length / 16), 16 * (1 + draw(32)), 36 + draw(60), 100);
        std::stable_sort(notes.begin(), notes.end(),
                         [](const PhraseNote& a, const PhraseNote& b) { return a.startbeat < b.startbeat; });
        // Notes are trimmed to the phrase end beforehand, so the cut is the one thing that can
        // shorten them. A start is at most length - 16, which leaves at least 16 ticks.
        for (PhraseNote& note : notes)
            note.notelength = std::min(note.notelength, length - note.startbeat);
        auto phrase = PlainPhrase(start, length, notes);
        // The cut lies from 1 to length - 1, strictly inside the phrase, so a refused split cannot
        // occur. It need not fall on the 16-tick grid of the notes.
        const int32 cut = 1 + draw(length - 1);

        std::vector<NoteKey> expected;
        for (const PhraseNote& note : notes) {
            // A note from 240 to 304 with a cut at 250 keeps 10 ticks, while one starting at the
            // cut or later stays whole.
            const int32 end = note.startbeat < cut ? std::min(note.End(), cut) : note.End();
            expected.emplace_back(start + note.startbeat, end - note.startbeat, note.noteindex);
        }
        std::sort(expected.begin(), expected.end());

        std::unique_ptr<Phrase> second = phrase->SplitAt(start + cut);
        // A second part exists exactly when some note starts at or after the cut.
        const bool anyLater = std::any_of(notes.begin(), notes.end(),
                                          [&](const PhraseNote& note) { return note.startbeat >= cut; });
        ASSERT_EQ(second != nullptr, anyLater);
        if (second == nullptr) {
            EXPECT_EQ(phrase->definition.CountNotes(), count);
            EXPECT_EQ(phrase->Length(), cut);
            continue;
        }
        EXPECT_EQ(phrase->Length() + second->Length(), length);
        // SplitAt is checked through the definitions but MergePhrases reads processed notes, so
        // both parts are rendered from their split definitions first.
        Render(*phrase);
        Render(*second);
        CxList list;
        list.AddItem(phrase.get());
        list.AddItem(second.get());
        const std::unique_ptr<Phrase> merged = MergePhrases(list);
        EXPECT_EQ(SongNotes(*merged, merged->processed), expected);
    }
}

} // namespace
