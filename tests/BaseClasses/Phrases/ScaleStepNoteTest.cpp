/*
 * Checks how a pitch is turned into a scale step relative to a root of 60, with its flags and
 * whether the pitch lies on the scale, and that the pitch comparison works with qsort and at the
 * ends of int16.
 */
#include "BaseClasses/Phrases/ScaleStepNote.h"

#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

TEST(ScaleStepNoteTest, PitchToScaleStepNote) {
    StandardHarmonyLibraries libraries;
    static const int16 kMajor[] = {0, 2, 4, 5, 7, 9, 11};
    struct Case {
        int16 pitch;
        bool useBass;
        int32 count;
        uint32 flags;
        int32 offset;
        bool exact;
    };
    // With seven steps, 67 is 7 semitones up and so step 4, while 66 is off the scale and takes
    // step 4 inexactly. 57 is step 5 of the octave below, 5 - 7 = -2. With a count of 0 the offset
    // is in semitones, 55 - 60 = -5.
    const Case kCases[] = {
        {67, false, 7, 0x41, 4, true}, {66, false, 7, 0x41, 4, false}, {57, false, 7, 0x41, -2, true},
        {57, true, 7, 0xC0, -2, true}, {60, false, 7, 0x41, 0, true},  {55, false, 0, 0x11, -5, true},
        {55, true, 0, 0x90, -5, true}, {72, false, 7, 0x41, 7, true},
    };
    for (const Case& c : kCases) {
        uint32 flags = 0;
        // The start values differ from the expected results, so an output left unwritten would
        // show.
        int32 second = -1;
        int32 offset = 99;
        const bool exact = PitchToScaleStepNote(c.pitch, c.useBass, 60, flags, second, offset, c.count,
                                                c.count > 0 ? kMajor : nullptr);
        EXPECT_EQ(exact, c.exact) << c.pitch;
        EXPECT_EQ(flags, c.flags) << c.pitch;
        EXPECT_EQ(offset, c.offset) << c.pitch;
        EXPECT_EQ(second, 0) << c.pitch;
    }
}

TEST(ScaleStepNoteTest, ComparePitchesSortsAscending) {
    int16 pitches[] = {-3, 7, 0};
    std::qsort(pitches, 3, sizeof(int16),
               [](const void* a, const void* b) { return int(ComparePitches(a, b)); });
    EXPECT_EQ(pitches[0], -3);
    EXPECT_EQ(pitches[1], 0);
    EXPECT_EQ(pitches[2], 7);
    const int16 low = -32768;
    const int16 high = 32767;
    // The difference, -65535, does not fit an int16.
    EXPECT_LT(ComparePitches(&low, &high), 0);
}

} // namespace
