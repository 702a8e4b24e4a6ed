/*
 * Checks how a phrase's notes are cut into windows of a given number of beats and how those
 * windows are then made ready for choosing chords. Where both stages are tested, a phrase from
 * Melody goes through BuildPitchWindows, which fills the caller's PitchWindowList, and
 * PrepareHarmonyWindows then splits, joins and thins that same list in place. OneWindow skips the
 * first stage where a test needs exact overlap lengths. Times are in ticks, 256 to a beat, so a
 * bar of four beats is 1024 ticks long.
 */
#include "BaseClasses/Song/PitchWindows.h"

#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Song/HarmonyTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace {

using harmonytest::Melody;
using harmonytest::Overlaps;
using harmonytest::Pitches;
using harmonytest::Spans;
using Pairs = std::vector<std::pair<int32, int32>>;

// Beats per bar sit above the low eight bits and the chord position within them. Four beats here
// go with windows of 1024 ticks.
constexpr int32 kOnBars4 = (4 << 8) | kChordOnBars;

// No interval table is passed: the tests rely on the name giving the major notes on C, so that 64
// is kept while 61 and 66 are dropped.
Scale CMajor() {
    return Scale("Major", 0, nullptr);
}

// One window over [0, 1024) with an entry per (pitch, overlap length), all starting at 0.
void OneWindow(PitchWindowList& windows, std::initializer_list<std::pair<int16, int32>> entries) {
    // The window and its entries are handed to the lists and not deleted here. The entry's
    // fraction is left alone, since PrepareHarmonyWindows works it out from the lengths.
    auto* window = new PitchWindow(0, 1024);
    for (const auto& [pitch, length] : entries) {
        auto* entry = new NoteOverlap();
        entry->pitch = pitch;
        entry->overlapLength = length;
        entry->noteLength = length;
        window->overlaps.AddItem(entry);
    }
    windows.AddItem(window);
}

// The phrase starts at 512 and its notes count from there, so the second note sounds from 1024 to
// 2560. Windows of two beats are 512 ticks long.
TEST(PitchWindowsTest, WindowsListEveryNoteThatSoundsInThem) {
    // A note in the first window, one held over three windows, and a silent note.
    auto phrase = Melody(512, 2048, {{0, 512, 60}, {512, 1536, 64}, {600, 10, 62}});
    // This note would fall into the second window, at 512 + 600 = 1112. The single entry expected
    // there shows that it is left out.
    phrase->processed.notes[2].pitch = PhraseNote::kSilentPitch;
    PitchWindowList windows;
    BuildPitchWindows(*phrase, windows, 2, 0);

    // The first window holds the phrase's start; a phrase ending on a boundary gets one more window.
    EXPECT_EQ(Spans(windows), (Pairs{{512, 512}, {1024, 512}, {1536, 512}, {2048, 512}, {2560, 512}}));
    EXPECT_EQ(Pitches(windows.ItemAt(0)->overlaps), (std::vector<int16>{60}));
    for (int32 i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        const NoteOverlapList& entries = windows.ItemAt(i)->overlaps;
        ASSERT_EQ(entries.CountItems(), 1);
        EXPECT_EQ(entries.ItemAt(0)->pitch, 64);
        // Each time up to the note's own end, not the window's.
        EXPECT_EQ(entries.ItemAt(0)->overlapLength, 2560 - (512 + 512 * i));
        EXPECT_EQ(entries.ItemAt(0)->noteIndex, 1);
    }
    // The share is not capped at one: 1536 ticks of the note still to come over a window of 512
    // give 3.
    EXPECT_FLOAT_EQ(windows.ItemAt(1)->overlaps.ItemAt(0)->fraction, 3.0f);
    // The note ends at 2560, exactly where this window begins, and a note's end does not count as
    // sounding.
    EXPECT_TRUE(windows.ItemAt(4)->overlaps.IsEmpty());
}

TEST(PitchWindowsTest, ANoteFromBeforeTheWindowStartsItsOverlapAtTheWindow) {
    auto phrase = Melody(0, 1024, {{100, 300, 67}});
    PitchWindowList windows;
    BuildPitchWindows(*phrase, windows, 1, 0);
    // The note sounds from 100 to 400, so the window from 256 holds 400 - 256 = 144 ticks of it,
    // while noteStart keeps the real start.
    EXPECT_EQ(Overlaps(windows.ItemAt(1)->overlaps), (Pairs{{256, 144}}));
    EXPECT_EQ(windows.ItemAt(1)->overlaps.ItemAt(0)->noteStart, 100);
}

TEST(PitchWindowsTest, WindowsOfNoBeatsAreNone) {
    auto phrase = Melody(0, 1024, {{0, 256, 60}});
    // With zero or negative beats there is no forward step from window to window, so the list has
    // to stay empty.
    for (int32 beats : {0, -4}) {
        PitchWindowList windows;
        BuildPitchWindows(*phrase, windows, beats, 0);
        EXPECT_EQ(windows.CountItems(), 0) << beats;
    }
}

TEST(PitchWindowsTest, StrongBeatsSplitBarsAfterHalfTheirBeats) {
    // From 4 to 12 beats the first part gets half the beats, rounded up: 5 beats give 3, or 768
    // ticks. The values 3 and 13 lie outside that range and fall back to 512.
    const std::vector<std::pair<int32, int32>> table = {{4, 512},   {5, 768},  {6, 768},   {7, 1024},
                                                        {8, 1024},  {9, 1280}, {10, 1280}, {11, 1536},
                                                        {12, 1536}, {3, 512},  {13, 512}};
    for (const auto& [beats, split] : table)
        EXPECT_EQ(StrongBeatSplit(beats), split) << beats;

    struct Case {
        int32 beatsPerBar;
        int32 positions;
        Pairs spans;
    };
    // A bar of three beats stays whole in both modes, although StrongBeatSplit returns 512 for it.
    const Case cases[] = {
        {4, kChordOnStrongBeats, {{0, 512}, {512, 512}}},
        {5, kChordOnStrongBeats, {{0, 768}, {768, 512}}},
        {3, kChordOnStrongBeats, {{0, 768}}},
        {3, kChordOnBarsOrStrongBeats, {{0, 768}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beatsPerBar * 10 + c.positions);
        // A whole note over the bar: in both halves when split.
        const int32 bar = c.beatsPerBar * 256;
        // One tick short of the bar, so that the phrase does not end on a boundary and bring an
        // extra empty window.
        auto phrase = Melody(0, bar - 1, {{0, bar, 60}});
        PitchWindowList windows;
        BuildPitchWindows(*phrase, windows, c.beatsPerBar, 0);
        const Scale scale = CMajor();
        PrepareHarmonyWindows(windows, (c.beatsPerBar << 8) | c.positions, &scale);
        EXPECT_EQ(Spans(windows), c.spans);
        if (c.spans.size() == 2) {
            // After a split the first entry stops at the split instead of running to the note's
            // end, and the second starts there: 768 and 512 ticks for five beats.
            EXPECT_EQ(Overlaps(windows.ItemAt(0)->overlaps), (Pairs{{0, c.spans[0].second}}));
            EXPECT_EQ(Overlaps(windows.ItemAt(1)->overlaps), (Pairs{{c.spans[1].first, c.spans[1].second}}));
        }
    }
}

TEST(PitchWindowsTest, AutomaticSplitOnlyWhereEachHalfHasItsOwnPitchClass) {
    struct Case {
        const char* label;
        std::vector<harmonytest::MelodyNote> notes;
        bool split;
    };
    // The bar splits at 512 when both sides have a pitch class the other lacks. C E before C fails
    // because the second half adds nothing; C E before D passes, with E against D.
    const Case cases[] = {
        {"C E G then D F A",
         {{0, 170, 60}, {170, 170, 64}, {340, 172, 67}, {512, 170, 62}, {682, 170, 65}, {852, 172, 69}},
         true},
        {"C E G twice",
         {{0, 170, 60}, {170, 170, 64}, {340, 172, 67}, {512, 170, 60}, {682, 170, 64}, {852, 172, 67}},
         false},
        {"second half repeats", {{0, 256, 60}, {256, 256, 64}, {512, 512, 60}}, false},
        {"new class each half", {{0, 256, 60}, {256, 256, 64}, {512, 512, 62}}, true},
        // The held C sounds on past the split, so the first half has no class of its own.
        {"held across", {{0, 768, 60}, {768, 256, 62}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto phrase = Melody(0, 1023, {});
        for (const auto& n : c.notes) {
            PhraseNote note(n.start, n.length, n.pitch, 100);
            // BuildPitchWindows reads the pitch field of the processed notes, so it is set here
            // besides the constructor's argument.
            note.pitch = n.pitch;
            phrase->processed.AddNote(note);
        }
        PitchWindowList windows;
        BuildPitchWindows(*phrase, windows, 4, 0);
        const Scale scale = CMajor();
        PrepareHarmonyWindows(windows, (4 << 8) | kChordOnBarsOrStrongBeats, &scale);
        EXPECT_EQ(Spans(windows), c.split ? (Pairs{{0, 512}, {512, 512}}) : (Pairs{{0, 1024}}));
    }
}

TEST(PitchWindowsTest, OnBeatsABeatJoinsTheOneBeforeUnlessANoteBeginsOnIt) {
    // Notes at 0, 300 (44 ticks late for its beat), 520 (8 late) and 791 (23 late).
    auto phrase = Melody(0, 1023, {{0, 300, 60}, {300, 220, 64}, {520, 271, 67}, {791, 200, 72}});
    PitchWindowList windows;
    BuildPitchWindows(*phrase, windows, 1, 0);
    const Scale scale = CMajor();
    PrepareHarmonyWindows(windows, (4 << 8) | kChordOnBeats, &scale);
    // The beat at 256 joins the first one because its note is 44 ticks late, while delays of 8 and
    // 23 still count as on the beat. The limit therefore lies somewhere between 23 and 44.
    EXPECT_EQ(Spans(windows), (Pairs{{0, 512}, {512, 256}, {768, 256}}));
}

TEST(PitchWindowsTest, EmptyWindowsJoinTheirNeighbours) {
    // Two bars and the empty window after them; the first bar is empty too.
    auto phrase = Melody(0, 2048, {{1024, 1024, 60}});
    PitchWindowList windows;
    BuildPitchWindows(*phrase, windows, 4, 0);
    ASSERT_EQ(windows.CountItems(), 3);
    const Scale scale = CMajor();
    PrepareHarmonyWindows(windows, kOnBars4, &scale);
    // The window with the note takes in the empty one on either side, so its span grows from 1024
    // to 3072 ticks.
    EXPECT_EQ(Spans(windows), (Pairs{{0, 3072}}));

    // A single empty window stays as it is.
    auto silent = Melody(0, 512, {});
    PitchWindowList one;
    BuildPitchWindows(*silent, one, 4, 0);
    PrepareHarmonyWindows(one, kOnBars4, &scale);
    EXPECT_EQ(Spans(one), (Pairs{{0, 1024}}));
    // A window without entries has no melody note, so users of MelodyNote have to expect null.
    EXPECT_EQ(one.ItemAt(0)->MelodyNote(), nullptr);
}

TEST(PitchWindowsTest, LightEntriesAreThinnedByTheirShare) {
    struct Case {
        const char* label;
        // An initializer_list only refers to its elements. They live as long as the cases array
        // that the braces fill directly, so a case must not be copied out to outlive it.
        std::initializer_list<std::pair<int16, int32>> entries;
        std::vector<int16> kept;
    };
    // Measured against the summed overlaps, 100 of 700 is about 0.14 and goes, while 200 of 700 is
    // about 0.29 and stays. In the last case 200 of 1070, about 0.19, is still enough.
    const Case cases[] = {
        {"600/100", {{60, 600}, {62, 100}}, {60}},
        {"500/200", {{60, 500}, {62, 200}}, {60, 62}},
        {"three, last two light", {{60, 700}, {62, 150}, {64, 150}}, {60}},
        {"four", {{60, 320}, {62, 280}, {64, 100}, {65, 100}}, {60, 62}},
        {"five", {{60, 400}, {62, 300}, {64, 200}, {65, 90}, {67, 80}}, {60, 62, 64}},
    };
    const Scale scale = CMajor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PitchWindowList windows;
        OneWindow(windows, c.entries);
        PrepareHarmonyWindows(windows, kOnBars4, &scale);
        EXPECT_EQ(Pitches(windows.ItemAt(0)->overlaps), c.kept);
    }
}

TEST(PitchWindowsTest, NotesOutsideTheScaleAreDroppedEvenTheLongest) {
    // C# is the longest note of the first bar; the second bar holds only F#.
    auto phrase = Melody(0, 2047, {{0, 700, 61}, {700, 324, 64}, {1024, 1024, 66}});
    PitchWindowList windows;
    BuildPitchWindows(*phrase, windows, 4, 0);
    const Scale scale = CMajor();
    PrepareHarmonyWindows(windows, kOnBars4, &scale);
    // Without its F# the second bar is empty and joins the first, which needs the scale filter to
    // run before empty windows are joined.
    EXPECT_EQ(Spans(windows), (Pairs{{0, 2048}}));
    EXPECT_EQ(Pitches(windows.ItemAt(0)->overlaps), (std::vector<int16>{64}));
    EXPECT_EQ(windows.ItemAt(0)->MelodyNote()->pitch, 64);
}

TEST(PitchWindowsTest, MergedEntriesSumTheirPitch) {
    PitchWindowList windows;
    OneWindow(windows, {{67, 300}, {64, 500}, {67, 200}});
    const Scale scale = CMajor();
    PrepareHarmonyWindows(windows, kOnBars4, &scale);
    const NoteOverlapList& merged = windows.ItemAt(0)->merged;
    // The two entries of 67 add up to 500 ticks, half of the 1000 in all. The merged list puts 64
    // first although 67 was met first.
    ASSERT_EQ(merged.CountItems(), 2);
    EXPECT_EQ(merged.ItemAt(0)->pitch, 64);
    EXPECT_EQ(merged.ItemAt(1)->pitch, 67);
    EXPECT_NEAR(merged.ItemAt(1)->fraction, 0.5f, 1e-6);
    EXPECT_EQ(merged.ItemAt(1)->overlapLength, 500);
    // Ties go to the first entry met, so the window's melody note is stable.
    EXPECT_EQ(windows.ItemAt(0)->MelodyNote()->pitch, 64);
}

TEST(PitchWindowsTest, EntriesOfNoLengthWeighNothing) {
    PitchWindowList windows;
    OneWindow(windows, {{60, 0}, {64, 0}});
    const Scale scale = CMajor();
    PrepareHarmonyWindows(windows, kOnBars4, &scale);
    const NoteOverlapList& entries = windows.ItemAt(0)->overlaps;
    // The lengths sum to zero, so dividing by the sum would give NaN instead of 0. At least one
    // entry has to survive for the melody note checked below.
    ASSERT_GE(entries.CountItems(), 1);
    for (int32 i = 0; i < entries.CountItems(); ++i)
        EXPECT_EQ(entries.ItemAt(i)->fraction, 0.0f);
    EXPECT_NE(windows.ItemAt(0)->MelodyNote(), nullptr);
}

TEST(PitchWindowsTest, PitchClassCountCountsEveryEntryByClass) {
    PitchWindowList windows;
    OneWindow(windows, {{60, 10}, {72, 10}, {64, 10}, {-1000, 10}});
    // Not initialised here, so PitchClassCount has to clear the counts itself.
    uint16 histogram[12];
    // 60 and 72 share class 0, and 64 is class 4. The -1000 is not counted: taken modulo 12 it
    // would add class 8 and make the result 3.
    EXPECT_EQ(PitchClassCount(*windows.ItemAt(0), histogram), 2);
    EXPECT_EQ(histogram[0], 2);
    EXPECT_EQ(histogram[4], 1);
    // The histogram is optional; null still gives the count.
    EXPECT_EQ(PitchClassCount(*windows.ItemAt(0), nullptr), 2);
}

} // namespace
