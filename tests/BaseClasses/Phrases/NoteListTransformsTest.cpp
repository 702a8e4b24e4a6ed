/*
 * Checks the operations that thin, cut, join or re-rhythm a note list, by running them in place
 * and comparing what is left. Tables of small cases pin exact spans, while seeded random rounds
 * hold general rules, and the duplicate removal is measured against a slow pairwise walk. Where
 * spans can't tell notes apart, the level serves as a tag that shows which note survived. List
 * order matters to several operations, so a random test that needs ascending starts sorts first.
 */
#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Phrases/NoteListTestSupport.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxOwningList.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using namespace notelisttest;

// Leaves pitch and level at the defaults of PhraseNote. The tests count on that: such a note has
// level -1 and no sounding pitch, so it can match another only by its written note.
PhraseNote ChordNote(int32 start, int32 length, int8 index) {
    PhraseNote note;
    note.noteflags = PhraseNote::kChordNote;
    note.startbeat = start;
    note.notelength = length;
    note.noteindex = index;
    return note;
}

// Returns the levels in list order, so a comparison also catches notes that changed places.
std::vector<int32> Levels(const PhraseDefinition& definition) {
    std::vector<int32> levels;
    for (const PhraseNote& note : definition.notes)
        levels.push_back(note.level);
    return levels;
}

// A small generator of repeatable numbers, kept apart from the RandomState under test, so that a
// failing round comes up again with the same seed.
class Lcg {
public:
    explicit Lcg(uint32 seed) : mState(seed) {}
    int32 Next(int32 range) {
        // Unsigned arithmetic wraps at 32 bits by definition, which the generator relies on.
        mState = mState * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so eight are dropped. The
        // result runs from 0 to range - 1, and range must be above zero.
        return int32((mState >> 8) % uint32(range));
    }

private:
    uint32 mState;
};

// The duplicate removal as a plain pairwise walk, the reference for the fast form.
void ReferenceRemoveDuplicates(PhraseNoteArray& notes) {
    // Two notes are the same when their written form agrees: index, the three offsets and the low
    // ten flag bits. Pitch, level and length don't count, nor do higher flag bits.
    const auto same = [](const PhraseNote& a, const PhraseNote& b) {
        return a.noteindex == b.noteindex && a.noteoffsetsteps == b.noteoffsetsteps &&
               a.noteoffsetsemi == b.noteoffsetsemi && a.octaveoffset == b.octaveoffset &&
               (a.noteflags & 0x3FF) == (b.noteflags & 0x3FF);
    };
    int32 i = 0;
    while (i < notes.count) {
        bool removedFirst = false;
        for (int32 j = i + 1; j < notes.count;) {
            // Both references point into the array, and a removal moves the notes behind it. That
            // is why each removal below leaves this pass at once, without touching a or b again.
            PhraseNote& a = notes[i];
            const PhraseNote& b = notes[j];
            if (a.startbeat == b.startbeat && same(a, b)) {
                // Of two same notes at one start the shorter survives; on equal length a goes, so
                // the later one stays. After b is removed j must not advance, because the next
                // note now sits in its slot.
                if (b.notelength > a.notelength) {
                    notes.RemoveAt(j);
                    continue;
                }
                notes.RemoveAt(i);
                removedFirst = true;
                break;
            }
            // Only a note that starts earlier is cut, and only if it reaches past b, so a cut
            // never lengthens it. The pitch range keeps silent notes from matching by pitch alone.
            // End() is read anew for each b, so a note from 0 to 512 cut at 256 no longer reaches
            // a b at 300.
            if (a.startbeat < b.startbeat &&
                (same(a, b) || (a.pitch >= 1 && a.pitch <= 127 && a.pitch == b.pitch)) &&
                b.startbeat < a.End())
                a.notelength = b.startbeat - a.startbeat;
            ++j;
        }
        // After a is removed the walk goes back one note and compares that one with the shortened
        // list again. The loop still ends, since each step back has cost a note.
        i = removedFirst ? (i > 0 ? i - 1 : 0) : i + 1;
    }
}

TEST(NoteListTransformsTest, RemoveDuplicateNotes) {
    struct Case {
        const char* name;
        std::vector<PhraseNote> notes;
        std::vector<Span> spans;
        std::vector<int32> levels;
    };
    const Case kCases[] = {
        {"the shorter of two equal notes stays",
         {ChordNote(0, 128, 0), ChordNote(0, 256, 0)},
         {{0, 128}},
         {-1}},
        {"equally long: the later stays", {Note(0, 100, 60, 10), Note(0, 100, 60, 20)}, {{0, 100}}, {20}},
        {"a repeat cuts the earlier note",
         {ChordNote(0, 512, 1), ChordNote(256, 256, 1)},
         {{0, 256}, {256, 512}},
         {-1, -1}},
        {"same pitch, other written note",
         {Note(0, 512, 60), ChordNote(100, 10, 2)},
         {{0, 512}, {100, 110}},
         {-1, -1}},
        {"same rendered pitch cuts", {Note(0, 512, 64), Note(300, 10, 64)}, {{0, 300}, {300, 310}}, {-1, -1}},
        {"other notes at one start stay",
         {ChordNote(0, 512, 0), ChordNote(0, 512, 1)},
         {{0, 512}, {0, 512}},
         {-1, -1}},
    };
    for (const Case& c : kCases) {
        PhraseDefinition definition;
        for (const PhraseNote& note : c.notes)
            definition.AddNote(note);
        definition.RemoveDuplicateNotes();
        EXPECT_EQ(Spans(definition), c.spans) << c.name;
        // The spans of two equally long duplicates are identical; only the levels tell that the
        // later one stayed.
        EXPECT_EQ(Levels(definition), c.levels) << c.name;
    }
}

TEST(NoteListTransformsTest, DuplicateRemovalMatchesThePairwiseWalk) {
    // Random phrases with many collisions (few starts, few written notes, few pitches), sorted and not;
    // the unsorted ones also hold notes of no or negative length.
    Lcg random(99);
    for (int32 round = 0; round < 400; ++round) {
        PhraseDefinition definition;
        const int32 count = 1 + random.Next(40);
        const bool sorted = round % 2 != 0;
        for (int32 i = 0; i < count; ++i) {
            // Lengths run from 1 to 449 in steps of 64. In unsorted rounds about one in five loses
            // 129 more, which gives values such as -128, -64 and 0.
            const int32 length = 1 + 64 * random.Next(8) - (!sorted && random.Next(5) == 0 ? 129 : 0);
            PhraseNote note = ChordNote(64 * random.Next(12), length, int8(random.Next(3)));
            // A quarter of the notes are silent and the rest share three pitches. Pitch is drawn
            // apart from the written note, so matches by either one alone come up.
            note.pitch = int16(random.Next(4) == 0 ? -1000 : 59 + random.Next(3));
            note.octaveoffset = int8(random.Next(2));
            // The index as level identifies each note after the removal; at most 40 notes keep it
            // within int8.
            note.level = int8(i);
            definition.AddNote(note);
        }
        if (sorted)
            definition.SortNotes();
        // Copied before either form runs, so both start from the same list in the same order.
        PhraseNoteArray expected = definition.notes;
        ReferenceRemoveDuplicates(expected);
        definition.RemoveDuplicateNotes();
        // Stops the test on differing counts, because the loop below indexes both lists by the
        // expected count.
        ASSERT_EQ(definition.CountNotes(), expected.count) << "round " << round;
        for (int32 i = 0; i < expected.count; ++i) {
            ASSERT_EQ(definition.notes[i].level, expected[i].level) << "round " << round << " note " << i;
            ASSERT_EQ(definition.notes[i].notelength, expected[i].notelength)
                << "round " << round << " note " << i;
        }
    }
}

TEST(NoteListTransformsTest, RhythmsFromNotes) {
    Def monophonic({ChordNote(0, 300, 0), ChordNote(0, 100, 1), ChordNote(0, 50, 2), ChordNote(256, 64, 0)});
    monophonic.notes[0].level = 90;
    // One note per onset is left, and it may overlap the next: the first stays 300 long although
    // another starts at 256.
    monophonic.ToMonophonicRhythm();
    ASSERT_EQ(Spans(monophonic), (std::vector<Span>{{0, 300}, {256, 320}}));
    EXPECT_EQ(monophonic.notes[0].level, 90);
    for (const PhraseNote& note : monophonic.notes) {
        EXPECT_EQ(note.noteflags, 0x4010u);
        EXPECT_EQ(note.noteindex, 60);
    }

    Def merged({ChordNote(0, 100, 0), ChordNote(0, 400, 1), ChordNote(256, 64, 0)});
    merged.notes[1].level = 100;
    // Here the longest length at the onset, 400, is cut at the next onset, 256, and the level 100
    // wins over -1.
    merged.MergeOnsetsToRhythm();
    EXPECT_EQ(Spans(merged), (std::vector<Span>{{0, 256}, {256, 320}}));
    EXPECT_EQ(Levels(merged), (std::vector<int32>{100, -1}));
}

TEST(NoteListTransformsTest, MakeMonophonic) {
    struct Case {
        const char* name;
        std::vector<PhraseNote> notes;
        int32 mode, cutTick;
        std::vector<Span> spans;
        std::vector<int32> pitches;
    };
    // The highest pitch stands in the middle of the chord, so picking simply the first or last
    // note would fail.
    const auto chord =
        std::vector<PhraseNote>{Note(0, 512, 60), Note(0, 512, 67), Note(0, 512, 64), Note(256, 256, 62)};
    const Case kCases[] = {
        {"highest", chord, 1, -1, {{0, 256}, {256, 512}}, {67, 62}},
        {"lowest", chord, 0, -1, {{0, 256}, {256, 512}}, {60, 62}},
        {"cut tick", {Note(0, 512, 60), Note(384, 100, 62)}, 1, 384, {{0, 384}}, {60}},
        {"equal pitches keep the first", {Note(0, 100, 60, 1), Note(0, 100, 60, 2)}, 1, -1, {{0, 100}}, {60}},
        {"sounding beats silent", {Note(0, 100, -1000), Note(0, 100, 50)}, 1, -1, {{0, 100}}, {50}},
        {"last note ends at the cut",
         {Note(0, 100, 60), Note(50, 500, 62)},
         0,
         300,
         {{0, 50}, {50, 300}},
         {60, 62}},
    };
    for (const Case& c : kCases) {
        PhraseDefinition definition;
        for (const PhraseNote& note : c.notes)
            definition.AddNote(note);
        // Mode 1 keeps the highest note of an onset and mode 0 the lowest; a cut tick of -1 means
        // no cut. With a cut at 384, a note starting there is dropped and one reaching past it
        // ends there.
        definition.MakeMonophonic(c.mode, c.cutTick, nullptr);
        EXPECT_EQ(Spans(definition), c.spans) << c.name;
        std::vector<int32> pitches;
        for (const PhraseNote& note : definition.notes)
            pitches.push_back(note.pitch);
        EXPECT_EQ(pitches, c.pitches) << c.name;
    }
    // Equal levels and identical members: the first of two equal silent chord notes stays.
    Def silent({ChordNote(0, 10, 2), ChordNote(0, 10, 1)});
    silent.notes[0].level = 1;
    silent.MakeMonophonic(1, -1, nullptr);
    EXPECT_EQ(silent.notes[0].noteindex, 2);
}

TEST(NoteListTransformsTest, RandomMonophonicIsRepeatableAndStaysInTheGroup) {
    const auto build = [](PhraseDefinition& definition) {
        for (int32 onset = 0; onset < 8; ++onset) {
            // The level holds both onset and chord member: 13 is member 1 of onset 3. Dividing by
            // 4 later shows whether the kept note came from its own group.
            for (int32 k = 0; k < 4; ++k)
                definition.AddNote(Note(onset * 256, 256, int16(60 + k), int8(onset * 4 + k)));
        }
    };
    PhraseDefinition first;
    PhraseDefinition second;
    build(first);
    build(second);
    RandomState a;
    RandomState b;
    SeedRandomState(&a, 777);
    SeedRandomState(&b, 777);
    // Mode 2 picks at random from the given state, so two states with the same seed must lead to
    // the same choices.
    first.MakeMonophonic(2, -1, &a);
    second.MakeMonophonic(2, -1, &b);
    ASSERT_EQ(first.CountNotes(), 8);
    for (int32 i = 0; i < 8; ++i) {
        EXPECT_EQ(first.notes[i].level, second.notes[i].level);
        EXPECT_EQ(first.notes[i].level / 4, i);
    }
}

TEST(NoteListTransformsTest, MonophonicKeepsEachKeptNoteUpToTheNextOnset) {
    Lcg random(4242);
    for (int32 round = 0; round < 50; ++round) {
        PhraseDefinition definition;
        for (int32 i = 0; i < 60; ++i)
            definition.AddNote(
                Note(32 * random.Next(64), 1 + random.Next(600), int16(40 + random.Next(40)), int8(i)));
        // Sorting puts equal starts side by side, so comparing with the last onset is enough to
        // collect each one once.
        definition.SortNotes();
        std::map<int32, int32> endByLevel;
        std::vector<int32> onsets;
        for (const PhraseNote& note : definition.notes) {
            // The levels 0 to 59 are unique and so can serve as keys to the ends before the cut.
            endByLevel[note.level] = note.End();
            if (onsets.empty() || onsets.back() != note.startbeat)
                onsets.push_back(note.startbeat);
        }
        // The rounds go through the three modes, so random choice is also run without a state.
        definition.MakeMonophonic(round % 3, -1, nullptr);
        ASSERT_EQ(definition.CountNotes(), int32(onsets.size())) << "round " << round;
        for (int32 i = 0; i < definition.CountNotes(); ++i) {
            const PhraseNote& note = definition.notes[i];
            EXPECT_EQ(note.startbeat, onsets[size_t(i)]);
            const int32 nextOnset = i + 1 < definition.CountNotes() ? onsets[size_t(i + 1)] : INT32_MAX;
            // A kept note ends at its own end or at the next onset, whichever is earlier, and is
            // never stretched. The last one has no next onset, hence the INT32_MAX above.
            EXPECT_EQ(note.End(), std::min(endByLevel[note.level], nextOnset)) << "round " << round;
        }
    }
}

TEST(NoteListTransformsTest, LegatoJoins) {
    struct Case {
        const char* name;
        std::vector<PhraseNote> notes;
        std::vector<int32> except;
        std::vector<Span> spans;
    };
    const Case kCases[] = {
        {"a chain joins in one pass", {Note(0, 128), Note(128, 128), Note(256, 256)}, {}, {{0, 512}}},
        {"another pitch between",
         {Note(0, 128), Note(128, 128, 62), Note(256, 256)},
         {},
         {{0, 128}, {128, 256}, {256, 512}}},
        {"silent notes never join", {Note(0, 128, -1000), Note(128, 128, -1000)}, {}, {{0, 128}, {128, 256}}},
        {"except at a tick", {Note(0, 128), Note(128, 128), Note(256, 256)}, {256}, {{0, 256}, {256, 512}}},
        {"a gap stays", {Note(0, 100), Note(128, 128)}, {}, {{0, 100}, {128, 256}}},
        {"out of order", {Note(256, 256), Note(0, 128), Note(128, 128)}, {}, {{256, 512}, {0, 256}}},
    };
    for (const Case& c : kCases) {
        PhraseDefinition definition;
        for (const PhraseNote& note : c.notes)
            definition.AddNote(note);
        // Ticks in the list are boundaries that must stay: with 256 excepted, 0 to 128 and 128 to
        // 256 still join, but the note starting at 256 stands alone. The out-of-order case shows
        // that a note isn't joined to one stored before it, even where they touch.
        if (c.except.empty()) {
            definition.JoinNotes();
        } else {
            IndexList ticks;
            for (const int32 tick : c.except)
                ticks.Add(tick);
            definition.JoinNotesExcept(ticks);
        }
        EXPECT_EQ(Spans(definition), c.spans) << c.name;
    }
    // Unrendered notes join by their written note.
    Def written({ChordNote(0, 64, 1), ChordNote(64, 64, 1), ChordNote(128, 64, 2)});
    written.JoinNotes();
    EXPECT_EQ(Spans(written), (std::vector<Span>{{0, 128}, {128, 192}}));
}

TEST(NoteListTransformsTest, JoiningKeepsTheTotalDuration) {
    // A gapless line of random pitches: joining keeps the total and leaves no two touching equal pitches.
    Lcg random(31337);
    for (int32 round = 0; round < 50; ++round) {
        PhraseDefinition definition;
        int32 tick = 0;
        for (int32 i = 0; i < 200; ++i) {
            const int32 length = 16 * (1 + random.Next(8));
            // With three pitches, equal neighbours are frequent, and runs of several occur that
            // must collapse in a single call.
            definition.AddNote(Note(tick, length, int16(60 + random.Next(3))));
            tick += length;
        }
        definition.JoinNotes();
        int64 total = 0;
        for (int32 i = 0; i < definition.CountNotes(); ++i) {
            total += definition.notes[i].notelength;
            if (i > 0) {
                // The line must stay gapless, and two neighbours of equal pitch would mean that a
                // join was missed.
                ASSERT_EQ(definition.notes[i].startbeat, definition.notes[i - 1].End());
                ASSERT_NE(definition.notes[i].pitch, definition.notes[i - 1].pitch);
            }
        }
        EXPECT_EQ(total, tick) << "round " << round;
    }
}

TEST(NoteListTransformsTest, ApplyRhythm) {
    // The hits lie at 0 and 128 of each 256-tick period, counted from tick 0 and not from the
    // note's start. A note from 160 on therefore first meets hits at 256 and 384; its piece up to
    // 256 keeps its own level 50, while the others take the levels of the rhythm.
    Def rhythm({Note(0, 64, 60, -1), Note(128, 64, 60, 100)}, 256);
    struct Case {
        const char* name;
        PhraseNote note;
        bool skipLeading;
        std::vector<Span> spans;
        std::vector<int32> levels;
    };
    const Case kCases[] = {
        {"whole periods",
         Note(0, 512, 60, 50),
         false,
         {{0, 64}, {128, 192}, {256, 320}, {384, 448}},
         {-1, 100, -1, 100}},
        {"a leading piece stays whole, cut by the repeat",
         Note(160, 352, 60, 50),
         false,
         {{160, 256}, {256, 320}, {384, 448}},
         {50, -1, 100}},
        {"without leading pieces", Note(160, 352, 60, 50), true, {{256, 320}, {384, 448}}, {-1, 100}},
    };
    for (const Case& c : kCases) {
        Def definition({c.note});
        definition.ApplyRhythm(rhythm, false, c.skipLeading);
        EXPECT_EQ(Spans(definition), c.spans) << c.name;
        EXPECT_EQ(Levels(definition), c.levels) << c.name;
    }
    Def joined({Note(0, 256), Note(256, 256)});
    joined.ApplyRhythm(rhythm, true, false);
    // Two touching notes cover two periods of two hits each, which makes four pieces.
    EXPECT_EQ(joined.CountNotes(), 4);

    PhraseDefinition emptyRhythm;
    emptyRhythm.length = 256;
    Def cleared({Note(0, 512)});
    // A rhythm that has a length but no hits leaves nothing to sound, so the notes are removed.
    cleared.ApplyRhythm(emptyRhythm, false, false);
    EXPECT_EQ(cleared.CountNotes(), 0);

    CxOwningList<PhraseNote> pieces;
    // Set before slicing, so that the list owns the pieces it is handed.
    pieces.ownsItems = true;
    PhraseDefinition noPeriod;
    PhraseDefinition::SliceNoteByRhythm(Note(10, 20), noPeriod, pieces, false);
    ASSERT_EQ(pieces.CountItems(), 1);
    EXPECT_EQ(pieces.ItemAt(0)->startbeat, 10);
}

TEST(NoteListTransformsTest, SamePitchOverlaps) {
    Def together({Note(0, 512, 60), Note(0, 256, 60)});
    // The longer of two notes with one start and pitch is silenced, not removed, so the count and
    // the indices stay valid. With equal lengths the earlier in the list is silenced.
    together.ResolveSamePitchOverlaps();
    EXPECT_EQ(together.notes[0].pitch, PhraseNote::kSilentPitch);
    EXPECT_EQ(together.notes[1].pitch, 60);

    Def equal({Note(0, 256, 60), Note(0, 256, 60)});
    equal.ResolveSamePitchOverlaps();
    EXPECT_EQ(equal.notes[0].pitch, PhraseNote::kSilentPitch);
    EXPECT_EQ(equal.notes[1].pitch, 60);

    Def overlapping({Note(0, 512, 60), Note(256, 128, 60), Note(300, 500, 62)});
    // With different starts the earlier note is cut at 256 and keeps sounding; the note of pitch
    // 62 overlaps freely.
    overlapping.ResolveSamePitchOverlaps();
    EXPECT_EQ(Spans(overlapping), (std::vector<Span>{{0, 256}, {256, 384}, {300, 800}}));
}

TEST(NoteListTransformsTest, AddNoteCuttingSame) {
    Def definition({ChordNote(0, 512, 1), ChordNote(0, 512, 2)});
    // The new note starts 32 ticks after the same note, less than the 64 required, so it is
    // refused with -1 and the list is unchanged.
    EXPECT_EQ(definition.AddNoteCuttingSame(ChordNote(32, 100, 1), 64), -1);
    EXPECT_EQ(Spans(definition), (std::vector<Span>{{0, 512}, {0, 512}}));
    // 128 ticks are enough: the same note is cut there, the other written note keeps its length,
    // and the index of the added note comes back.
    EXPECT_EQ(definition.AddNoteCuttingSame(ChordNote(128, 100, 1), 64), 2);
    EXPECT_EQ(Spans(definition), (std::vector<Span>{{0, 128}, {0, 512}, {128, 228}}));

    // The new note ends where the next same note begins.
    Def later({ChordNote(300, 50, 1)});
    later.AddNoteCuttingSame(ChordNote(100, 400, 1), 0);
    EXPECT_EQ(Spans(later), (std::vector<Span>{{100, 300}, {300, 350}}));
}

TEST(NoteListTransformsTest, ExtractRhythm) {
    Def source({Note(0, 100, 60, 90), Note(0, 300, 64, 110), Note(0, 200, 67, 100), Note(256, 50, 60, 80)},
               1024);
    source.name = "Melody";
    source.flags = PhraseDefinition::kGenerated;
    // The target starts with a note and a flag of its own, to show that both are replaced and not
    // added to.
    Def target({Note(5, 5)});
    target.flags = 0x200;
    source.ExtractRhythm(target);
    // The longest note at the first onset lasts 300, but may reach only 16 ticks past the next
    // onset: 256 + 16 = 272. The level is the highest of the chord, 110, which belongs to that
    // note here.
    EXPECT_EQ(Spans(target), (std::vector<Span>{{0, 272}, {256, 306}}));
    EXPECT_EQ(Levels(target), (std::vector<int32>{110, 80}));
    EXPECT_EQ(target.flags, 1u);
    EXPECT_EQ(target.length, 1024);
    EXPECT_TRUE(target.name == "Melody");
    for (const PhraseNote& note : target.notes) {
        EXPECT_EQ(note.noteflags, 0x4010u);
        EXPECT_EQ(note.noteindex, 60);
    }

    struct LevelCase {
        int8 a, b, expected;
    };
    // The higher number wins, also among negative levels: -1 over -3, and 20 over -1.
    for (const LevelCase& c : {LevelCase{-1, -3, -1}, LevelCase{-1, 20, 20}}) {
        Def pair({Note(0, 10, 60, c.a), Note(0, 10, 62, c.b)});
        PhraseDefinition out;
        pair.ExtractRhythm(out);
        EXPECT_EQ(out.notes[0].level, c.expected);
    }
    // Ending exactly 16 ticks after the next onset keeps the length.
    Def exact({Note(0, 272), Note(256, 10)});
    PhraseDefinition out;
    exact.ExtractRhythm(out);
    EXPECT_EQ(out.notes[0].notelength, 272);

    PhraseDefinition empty;
    empty.length = 512;
    // out still holds notes from the previous extraction, so an empty source must clear them and
    // yet pass on its length.
    empty.ExtractRhythm(out);
    EXPECT_EQ(out.CountNotes(), 0);
    EXPECT_EQ(out.length, 512);
}

} // namespace
