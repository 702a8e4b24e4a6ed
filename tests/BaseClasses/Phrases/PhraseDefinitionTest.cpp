/*
 * Checks the note list of a phrase definition and what is built on it: storage growth, insertion,
 * deep copies, sorting, removal, gaps between starts, onsets and pitch queries. NoteAt and Deleted
 * make the input notes, AddNote appends them in the order given, and Starts and Items turn the
 * results into vectors that can be compared whole. Removal takes two steps, marking notes and then
 * sweeping them, so indexes hold until the sweep. Several checks rely on an empty definition
 * keeping one slot with a default note, which answers reads out of range.
 */
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Makes a chord note from start and length; the pitch and the offsets keep their defaults. Tests
// use the index, or the length, as a label to tell notes with the same start apart.
PhraseNote NoteAt(int32 start, int32 length = 256, int32 index = 0) {
    PhraseNote note;
    note.noteflags = PhraseNote::kChordNote;
    note.startbeat = start;
    note.notelength = length;
    note.noteindex = int8(index);
    return note;
}

// Start and length stay at their default of 0, which is how a slot that remains deleted shows up
// in the expected lists below.
PhraseNote Deleted() {
    PhraseNote note;
    note.noteflags = PhraseNote::kDeleted;
    return note;
}

// Lists the starts in storage order and includes deleted notes, so it shows whether a slot was
// reused or a new one was put in.
std::vector<int32> Starts(const PhraseDefinition& definition) {
    std::vector<int32> starts;
    for (const PhraseNote& note : definition.notes)
        starts.push_back(note.startbeat);
    return starts;
}

std::vector<int32> Items(const IndexList& list) {
    return {list.begin(), list.end()};
}

TEST(PhraseDefinitionTest, NewDefinitionDefaults) {
    PhraseDefinition definition;
    EXPECT_EQ(definition.notes.count, 0);
    EXPECT_EQ(definition.notes.Capacity(), 1);
    EXPECT_EQ(definition.notes.growby, 128);
    // The words count from 1 and are compared as raw bits, so the float default 0.5 appears as
    // 0x3F000000. Apart from words 4, 6 and 11 they start at 0.
    for (int32 word = 1; word <= PhraseDefinition::kSettingsWordCount; ++word) {
        uint32 expected = 0;
        if (word == 4)
            expected = 0x3F000000u; // 0.5f
        else if (word == 6)
            expected = 1;
        else if (word == 11)
            expected = 128;
        EXPECT_EQ(definition.SettingsWord(word), expected) << "word " << word;
    }
    // The default slot answers clamped reads of an empty definition.
    EXPECT_EQ(definition.NoteAt(-5).level, -1);
    EXPECT_EQ(definition.NoteAt(3).velocity, 1.0f);
    EXPECT_EQ(definition.NoteAt(0).articulation1, PhraseNote::kNoArticulation);
}

TEST(PhraseDefinitionTest, GrowthAndClampedAccess) {
    PhraseDefinition definition;
    definition.AddNote(NoteAt(0));
    // The first note takes the default slot. The second finds the array full and adds the step of
    // 128, giving 129, and the 130th note adds it again, giving 257.
    EXPECT_EQ(definition.notes.Capacity(), 1);
    definition.AddNote(NoteAt(10));
    EXPECT_EQ(definition.notes.Capacity(), 129);
    for (int32 i = 2; i < 130; ++i)
        definition.AddNote(NoteAt(i * 10));
    EXPECT_EQ(definition.notes.Capacity(), 257);
    // Past twice the step the array grows by half its size: filling it one note at a time moves its
    // storage a number of times that grows with the logarithm of the notes, not with the notes.
    PhraseDefinition large;
    // A changed capacity stands for one move of the storage. Growing by half takes 257 to 200000
    // in under twenty moves, where a fixed step of 128 would need more than 1500.
    int32 moves = 0;
    for (int32 i = 0; i < 200000; ++i) {
        const int32 before = large.notes.Capacity();
        large.AddNote(NoteAt(i));
        moves += large.notes.Capacity() != before ? 1 : 0;
    }
    EXPECT_LE(moves, 30);
    EXPECT_LE(large.notes.Capacity(), 300000);
    // An index below 0 reads the first note and one past the end reads the last, 129 * 10 = 1290.
    // RemoveNote, by contrast, ignores an index out of range, as the two calls further down show.
    EXPECT_EQ(definition.NoteAt(-5).startbeat, 0);
    EXPECT_EQ(definition.NoteAt(definition.CountNotes() + 3).startbeat, 1290);
    // A note of the same array is copied before the storage moves.
    PhraseDefinition full;
    full.AddNote(NoteAt(77));
    full.AddNote(full.NoteAt(0));
    EXPECT_EQ(Starts(full), (std::vector<int32>{77, 77}));
    full.RemoveNote(2);
    full.RemoveNote(-1);
    EXPECT_EQ(full.CountNotes(), 2);
}

// Each case lists the notes before, the note to insert, the index InsertNote returns, and the
// starts and lengths of the whole array afterwards.
TEST(PhraseDefinitionTest, InsertNote) {
    struct Case {
        const char* what;
        std::vector<PhraseNote> before;
        PhraseNote note;
        bool monophonic;
        int32 index;
        std::vector<int32> starts;
        std::vector<int32> lengths;
    };
    // A new note goes behind notes with the same start, hence index 2 after two equal ones.
    // Monophonic insertion overwrites the last equal start, and it shortens a note that still
    // sounds: 0 to 512 is cut to 256 when the new note starts at 256, while one that ends at 200
    // is left alone.
    const Case cases[] = {
        {"after equal starts",
         {NoteAt(0, 100, 1), NoteAt(0, 100, 2), NoteAt(512)},
         NoteAt(0, 100, 3),
         false,
         2,
         {0, 0, 0, 512},
         {100, 100, 100, 256}},
        {"monophonic replaces the second equal start",
         {NoteAt(0, 100, 1), NoteAt(0, 100, 2)},
         NoteAt(0, 50, 3),
         true,
         1,
         {0, 0},
         {100, 50}},
        {"monophonic cuts a sounding note", {NoteAt(0, 512)}, NoteAt(256), true, 1, {0, 256}, {256, 256}},
        {"monophonic keeps an ended note", {NoteAt(0, 200)}, NoteAt(256), true, 1, {0, 256}, {200, 256}},
        {"reuses the deleted slot before the place",
         {NoteAt(0), Deleted(), NoteAt(512)},
         NoteAt(256),
         false,
         1,
         {0, 256, 512},
         {256, 256, 256}},
        {"reuses the first trailing deleted slot",
         {NoteAt(0), Deleted(), Deleted()},
         NoteAt(300),
         false,
         1,
         {0, 300, 0},
         {256, 256, 0}},
        {"inserts before a later note",
         {NoteAt(0), NoteAt(512)},
         NoteAt(100),
         false,
         1,
         {0, 100, 512},
         {256, 256, 256}},
        {"first note", {}, NoteAt(40), false, 0, {40}, {256}},
    };
    for (const Case& c : cases) {
        PhraseDefinition definition;
        // AddNote appends without sorting, so the cases list their notes in start order
        // themselves.
        for (const PhraseNote& note : c.before)
            definition.AddNote(note);
        const int32 capacity = definition.notes.Capacity();
        EXPECT_EQ(definition.InsertNote(c.note, c.monophonic), c.index) << c.what;
        EXPECT_EQ(Starts(definition), c.starts) << c.what;
        std::vector<int32> lengths;
        for (const PhraseNote& note : definition.notes)
            lengths.push_back(note.notelength);
        EXPECT_EQ(lengths, c.lengths) << c.what;
        // When the number of notes did not change, the new note went into a deleted or replaced
        // slot, and the storage must not have grown for it.
        if (c.starts.size() == c.before.size()) {
            EXPECT_EQ(definition.notes.Capacity(), capacity) << c.what;
        }
    }
}

TEST(PhraseDefinitionTest, CopyFromIsDeepAndDropsTheExplanation) {
    PhraseDefinition source;
    source.length = 1024;
    source.name = "Arp";
    source.group = "Generators";
    source.explanation = "help";
    source.spare = "kept";
    source.flags = PhraseDefinition::kGenerated;
    source.reserved1 = 9;
    source.rotate = 12.5f;
    source.dottednotes = 3;
    source.AddNote(NoteAt(0));
    source.generator = std::make_unique<GeneratorDescriptor>();
    source.generator->name = "Arp";
    source.rgenerator = std::make_unique<GeneratorDescriptor>();
    source.channels = 2;
    source.frames = 3;
    // Two channels of three frames make six floats. The array has to match these counts, because
    // the copy takes its size from them.
    source.samples.reset(new float[6]{1, 2, 3, 4, 5, 6});
    source.peakcount = 1;
    source.peaks.reset(new float[3]{0.5f, 0.25f, 0.0f});

    PhraseDefinition copy;
    // Gives the copy a generator of its own beforehand, so the test also covers replacing one that
    // is already there.
    copy.generator = std::make_unique<GeneratorDescriptor>();
    copy.CopyFrom(source, true);
    EXPECT_EQ(copy.length, 1024);
    EXPECT_TRUE(copy.name == "Arp");
    EXPECT_TRUE(copy.group == "Generators");
    EXPECT_TRUE(copy.explanation == "");
    EXPECT_TRUE(copy.spare == "kept");
    EXPECT_EQ(copy.reserved1, 0) << "word 1 is not copied";
    EXPECT_EQ(copy.rotate, 12.5f);
    EXPECT_EQ(copy.dottednotes, 3);
    ASSERT_NE(copy.generator, nullptr);
    EXPECT_NE(copy.generator.get(), source.generator.get());
    EXPECT_TRUE(copy.generator->name == "Arp");
    ASSERT_NE(copy.rgenerator, nullptr);

    // Changing the source after the copy shows that samples and peaks have their own storage and
    // are not shared.
    source.samples[0] = 99.0f;
    source.peaks[0] = 99.0f;
    EXPECT_EQ(copy.samples[0], 1.0f);
    EXPECT_EQ(copy.samples[5], 6.0f);
    EXPECT_EQ(copy.peaks[2], 0.0f);

    PhraseDefinition plain;
    // With false, neither generator is copied, although the source has both.
    plain.CopyFrom(source, false);
    EXPECT_EQ(plain.generator, nullptr);
    EXPECT_EQ(plain.rgenerator, nullptr);

    PhraseDefinition empty;
    // Copying an empty definition also clears: the generator and the samples go, and the notes
    // fall back to the single default slot.
    copy.CopyFrom(empty, true);
    EXPECT_EQ(copy.notes.count, 0);
    EXPECT_EQ(copy.notes.Capacity(), 1);
    EXPECT_EQ(copy.generator, nullptr);
    EXPECT_EQ(copy.samples, nullptr);

    source.CopyFrom(source, true);
    EXPECT_EQ(source.CountNotes(), 1) << "copying onto itself changes nothing";
}

// A copy into storage of exactly the needed size keeps that storage (a phrase copied on every update
// touches no new memory); any other size gets exact new storage, and an empty copy the default slot.
TEST(PhraseDefinitionTest, CopyFromReusesStorageOfTheExactSize) {
    PhraseDefinition three;
    PhraseDefinition two;
    for (int32 i = 0; i < 3; ++i)
        three.AddNote(NoteAt(i * 10));
    two.AddNote(NoteAt(5));
    two.AddNote(NoteAt(7));

    PhraseDefinition copy;
    copy.CopyFrom(three, false);
    const PhraseNote* storage = copy.notes.begin();
    // The copy gets room for exactly three notes, although the source array had grown to 129
    // slots.
    ASSERT_EQ(copy.notes.Capacity(), 3);
    // Without this change a second copy that did nothing would pass too. The value must go back to
    // 10 while the address of the storage stays the same.
    copy.notes[1].startbeat = 999;
    copy.CopyFrom(three, false);
    EXPECT_EQ(copy.notes.begin(), storage);
    EXPECT_EQ(copy.notes[1].startbeat, 10);

    copy.CopyFrom(two, false);
    EXPECT_EQ(copy.notes.Capacity(), 2);
    EXPECT_EQ(copy.notes.count, 2);
    EXPECT_EQ(copy.notes[1].startbeat, 7);

    PhraseDefinition one;
    one.AddNote(NoteAt(40));
    PhraseDefinition empty;
    PhraseDefinition single;
    // One note and an empty definition both need a single slot, so the storage could be kept as it
    // is. The slot then has to be reset, or a clamped read would return the old note that starts
    // at 40.
    single.CopyFrom(one, false);
    single.CopyFrom(empty, false);
    EXPECT_EQ(single.notes.Capacity(), 1);
    EXPECT_EQ(single.notes.count, 0);
    // The default slot answers clamped reads again, not the note that was there.
    EXPECT_EQ(single.NoteAt(0).startbeat, PhraseNote().startbeat);
    EXPECT_EQ(single.NoteAt(0).level, -1);
}

TEST(PhraseDefinitionTest, SortNotesIsStableWithAnEarlyExit) {
    PhraseDefinition ordered;
    ordered.AddNote(NoteAt(0, 256, 2));
    ordered.AddNote(NoteAt(0, 256, 1));
    ordered.AddNote(NoteAt(256));
    // SortNotes returns false when nothing was out of order. The note index plays no part in the
    // comparison, so index 2 may stand before index 1 at the same start.
    EXPECT_FALSE(ordered.SortNotes());
    EXPECT_EQ(ordered.NoteAt(0).noteindex, 2);

    PhraseDefinition mixed;
    // The lengths 1, 2, 3, 4 and 9 are labels. Label 3 has the lowest semitone offset, -5, but one
    // step more than the others, and so sorts behind them; labels 1 and 4 are equal in all that is
    // compared and show the stability.
    PhraseNote semi = NoteAt(0, 1);
    semi.noteoffsetsemi = 2;
    PhraseNote semiLow = NoteAt(0, 2);
    semiLow.noteoffsetsemi = 1;
    PhraseNote step = NoteAt(0, 3);
    step.noteoffsetsteps = 1;
    step.noteoffsetsemi = -5;
    PhraseNote twin = NoteAt(0, 4);
    twin.noteoffsetsemi = 2;
    mixed.AddNote(NoteAt(256, 9));
    mixed.AddNote(semi);
    mixed.AddNote(step);
    mixed.AddNote(semiLow);
    mixed.AddNote(twin);
    EXPECT_TRUE(mixed.SortNotes());
    std::vector<int32> order;
    for (const PhraseNote& note : mixed.notes)
        order.push_back(note.notelength);
    // Steps 0 and 0 compare by semitones; steps 0 and 1 by steps; equal notes keep their order.
    EXPECT_EQ(order, (std::vector<int32>{2, 1, 4, 3, 9}));
}

TEST(PhraseDefinitionTest, MarkThenSweep) {
    PhraseDefinition definition;
    for (int32 start : {0, 128, 256, 384, 512})
        definition.AddNote(NoteAt(start));
    // The range includes its start and excludes its end, so 128 and 256 are marked and 384 is not,
    // while 200 to 200 covers nothing. Marking index 0 twice counts once, and index 9 is ignored.
    definition.MarkNotesInRange(128, 384);
    definition.MarkNotesInRange(200, 200);
    definition.MarkNoteRemoved(0);
    definition.MarkNoteRemoved(0);
    definition.MarkNoteRemoved(9);
    definition.RemoveMarkedNotes();
    EXPECT_EQ(Starts(definition), (std::vector<int32>{384, 512}));

    PhraseDefinition lengths;
    // A length of 0 or less counts as empty, so 0 and -5 are marked and 1 stays. The return value
    // is the number of marked notes, which remain in place until the sweep.
    for (int32 length : {0, -5, 1})
        lengths.AddNote(NoteAt(0, length));
    EXPECT_EQ(lengths.MarkEmptyNotes(), 2);
    lengths.RemoveMarkedNotes();
    EXPECT_EQ(lengths.CountNotes(), 1);

    PhraseDefinition pitches;
    for (int16 pitch : {int16(-1000), int16(0), int16(127), int16(128)}) {
        PhraseNote note = NoteAt(0);
        note.pitch = pitch;
        pitches.AddNote(note);
    }
    // Keeps pitches 0 to 127, both ends included, and removes the notes in the same call, without
    // a separate sweep.
    pitches.RemoveSilentNotes();
    ASSERT_EQ(pitches.CountNotes(), 2);
    EXPECT_EQ(pitches.NoteAt(0).pitch, 0);
    EXPECT_EQ(pitches.NoteAt(1).pitch, 127);
}

TEST(PhraseDefinitionTest, StartGaps) {
    struct Case {
        std::vector<int32> starts;
        int32 length;
        bool wrap;
        int32 smallest;
        std::vector<int32> gaps;
    };
    // Each gap is named by the index of the note before it. With wrap the stretch before the first
    // note counts too, as index -1: 64 for the starts 64, 256, 384. So does the stretch from the
    // last note to the length: 1024 - 960 = 64 at index 2. Without wrap the first case reports
    // index 0 alone, though its lead-in is 64 as well. A single note has no gap and gives
    // kFarAway.
    const Case cases[] = {
        {{64, 128, 512}, 1024, false, 64, {0}}, {{0, 256, 384}, 1024, false, 128, {1}},
        {{0, 256, 384}, 1024, true, 128, {1}},  {{64, 256, 384}, 1024, true, 64, {-1}},
        {{0, 256, 960}, 1024, true, 64, {2}},   {{100}, 1024, false, PhraseDefinition::kFarAway, {}},
    };
    for (const Case& c : cases) {
        PhraseDefinition definition;
        for (int32 start : c.starts)
            definition.AddNote(NoteAt(start));
        IndexList gaps;
        EXPECT_EQ(definition.SmallestStartGap(c.length, c.wrap, &gaps), c.smallest);
        EXPECT_EQ(Items(gaps), c.gaps);
    }
    PhraseDefinition largest;
    for (int32 start : {64, 128, 512})
        largest.AddNote(NoteAt(start));
    // Without wrap the widest gap is 512 - 128 = 384. With it the last note reaches to the length,
    // 1024 - 512 = 512, and not on to the first note at 64, which would give 576. The list of gaps
    // may be null.
    EXPECT_EQ(largest.LargestStartGap(1024, false, nullptr), 384);
    EXPECT_EQ(largest.LargestStartGap(1024, true, nullptr), 512);
}

TEST(PhraseDefinitionTest, OnsetsCountWhatTheyCollect) {
    PhraseDefinition definition;
    definition.AddNote(NoteAt(0));
    definition.AddNote(NoteAt(256));
    PhraseNote anticipated = NoteAt(250);
    // An onset goes by the nominal start, which is the start less its offset: 250 - (-6) = 256.
    // The note therefore shares an onset with the note at 256, and there are two onsets, not
    // three.
    anticipated.startoffset = -6;
    definition.AddNote(anticipated);
    EXPECT_EQ(definition.CountOnsets(), 2);
    IndexList second;
    definition.CollectNotesAtOnset(second, 1);
    EXPECT_EQ(Items(second), (std::vector<int32>{1, 2}));
    // Index -1 asks for the last onset, whereas an index past the last one collects nothing.
    IndexList last;
    definition.CollectNotesAtOnset(last, -1);
    EXPECT_EQ(Items(last), (std::vector<int32>{1, 2}));
    IndexList none;
    definition.CollectNotesAtOnset(none, 2);
    EXPECT_EQ(none.count, 0);

    // A nominal start of -1 is an onset like any other.
    PhraseDefinition early;
    early.AddNote(NoteAt(-1));
    early.AddNote(NoteAt(5));
    EXPECT_EQ(early.CountOnsets(), 2);
    IndexList first;
    early.CollectNotesAtOnset(first, 0);
    EXPECT_EQ(Items(first), (std::vector<int32>{0}));

    PhraseDefinition empty;
    EXPECT_EQ(empty.CountOnsets(), 0);

    CxList sounding;
    PhraseDefinition chord;
    PhraseNote a = NoteAt(0);
    a.pitch = 60;
    PhraseNote b = NoteAt(0);
    b.pitch = PhraseNote::kSilentPitch;
    chord.AddNote(a);
    chord.AddNote(b);
    // The list receives pointers to the notes inside chord and leaves out the silent one. Adding a
    // note to chord could move its storage and leave those pointers dangling.
    chord.ListNotesAtOnset(sounding, 0);
    ASSERT_EQ(sounding.CountItems(), 1);
    EXPECT_EQ(sounding.ItemAt(0), &chord.NoteAt(0));
}

TEST(PhraseDefinitionTest, Queries) {
    PhraseDefinition definition;
    const int16 pitches[] = {60, 64, 60, -1000, 67};
    const int32 lengths[] = {128, 64, 64, 512, 256};
    // The notes start at 0, 128, 256, 384 and 512 and end at 128, 192, 320, 896 and 768. Note 3 is
    // silent and ends last, which separates the queries that skip silent notes from those that
    // count them.
    for (int32 i = 0; i < 5; ++i) {
        PhraseNote note = NoteAt(i * 128, lengths[i]);
        note.pitch = pitches[i];
        definition.AddNote(note);
    }
    // Notes 1 and 2 are both 64 long, and the first of them is returned. The longest note is the
    // silent one, so length queries do not look at the pitch.
    EXPECT_EQ(definition.ShortestNote(), 1);
    EXPECT_EQ(definition.LongestNote(), 3);
    IndexList shortest;
    definition.CollectShortestNotes(shortest);
    EXPECT_EQ(Items(shortest), (std::vector<int32>{1, 2}));
    TArray<int16> distinct;
    // The value 99 must be gone afterwards: the list is emptied before it is filled.
    distinct.Add(99);
    definition.DistinctPitchesDescending(distinct);
    EXPECT_EQ(std::vector<int16>(distinct.begin(), distinct.end()), (std::vector<int16>{67, 64, 60}));
    IndexList used;
    definition.CollectUsedPitches(used);
    EXPECT_EQ(Items(used), (std::vector<int32>{60, 64, 67}));
    // A note does not count as sounding at its very start or at its end, only strictly between the
    // two.
    EXPECT_FALSE(definition.IsSoundingAt(0));
    EXPECT_TRUE(definition.IsSoundingAt(1));
    EXPECT_FALSE(definition.IsSoundingAt(128)) << "note 0 ends at 128 and note 1 starts there";
    // The silent note would end at 896; leaving it out gives 512 + 256 = 768.
    EXPECT_EQ(definition.LastSoundingEnd(), 768);
    EXPECT_EQ(definition.EarliestStart(), 0);
    EXPECT_EQ(definition.HighestPitch(), 67);
    EXPECT_EQ(definition.LowestPitch(), 60);
    EXPECT_EQ(definition.HighestPitchInRange(0, 256), 64);
    int32 first = 0;
    int32 last = 0;
    definition.FindFirstLastNotes(first, last);
    EXPECT_EQ(first, 0);
    // The last note is the one that ends last, note 3 at 896, although note 4 starts later. Silent
    // notes count here.
    EXPECT_EQ(last, 3);
    IndexList ending;
    // Both ends of the range are included, so the ends 128, 192 and 320 all match.
    definition.CollectNotesEndingIn(ending, 128, 320);
    EXPECT_EQ(Items(ending), (std::vector<int32>{0, 1, 2}));
    IndexList startingIn;
    // Returns the latest end among the notes collected: note 3 starts at 384 and lasts 512, which
    // gives 896.
    EXPECT_EQ(definition.CollectNotesStartingIn(startingIn, 100, 400), 896);
    EXPECT_EQ(Items(startingIn), (std::vector<int32>{1, 2, 3}));

    PhraseDefinition silent;
    PhraseNote hidden = NoteAt(0);
    hidden.pitch = 129;
    silent.AddNote(hidden);
    // With no audible pitch the results are 0 for the highest and 127 for the lowest, so highest
    // below lowest tells a caller that nothing was found.
    EXPECT_EQ(silent.HighestPitch(), 0);
    EXPECT_EQ(silent.LowestPitch(), 127);
    EXPECT_EQ(silent.LastSoundingEnd(), -PhraseDefinition::kFarAway);

    PhraseDefinition absolute;
    absolute.AddNote(PhraseNote(0, 256, 60, 100));
    EXPECT_TRUE(absolute.HasAbsoluteNotes());
    // The flag alone decides here: the same note is still in the list, but a generated definition
    // reports no absolute notes.
    absolute.flags = PhraseDefinition::kGenerated;
    EXPECT_FALSE(absolute.HasAbsoluteNotes());
}

TEST(PhraseNoteTest, IsSameNote) {
    PhraseNote a = NoteAt(0);
    PhraseNote b = NoteAt(512);
    // The start plays no part, so notes at 0 and 512 are the same note. For chord notes the
    // semitone offset counts, and so does the kind of note.
    EXPECT_TRUE(PhraseNote::IsSameNote(a, b));
    b.noteoffsetsemi = 1;
    EXPECT_FALSE(PhraseNote::IsSameNote(a, b));
    PhraseNote scale = NoteAt(0);
    scale.noteflags = PhraseNote::kScaleNote;
    EXPECT_FALSE(PhraseNote::IsSameNote(a, scale));
    PhraseNote x(0, 10, 60, 1);
    PhraseNote y(99, 10, 60, 1);
    y.noteoffsetsemi = 4;
    // Notes made with a pitch are compared by that pitch, so a semitone offset of 4 makes no
    // difference between two notes at 60.
    EXPECT_TRUE(PhraseNote::IsSameNote(x, y));
    PhraseNote bassA;
    bassA.noteflags = PhraseNote::kBassNote;
    PhraseNote bassB = bassA;
    bassB.noteindex = 5;
    EXPECT_TRUE(PhraseNote::IsSameNote(bassA, bassB));
    PhraseNote other;
    other.noteflags = PhraseNote::kFixedPitch;
    // A fixed-pitch note is not the same even as itself, so a caller cannot use this comparison as
    // a test for identity.
    EXPECT_FALSE(PhraseNote::IsSameNote(other, other));
}

} // namespace
