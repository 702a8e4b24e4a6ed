#include "BaseClasses/Song/SongFragment.h"

#include <gtest/gtest.h>

namespace {

TEST(SongFragmentTest, ChordNotationIsInheritedFromTheNearestSettingLevel) {
    SongFragment root;
    SongFragment part;
    SongFragment line;
    SongFragment section;
    part.parent = &root;
    line.parent = &part;
    section.parent = &line;
    EXPECT_EQ(section.GetChordNotation(), -1);
    root.chordNotation = 0;
    EXPECT_EQ(section.GetChordNotation(), 0);
    part.chordNotation = 2;
    EXPECT_EQ(section.GetChordNotation(), 2);
    EXPECT_EQ(root.GetChordNotation(), 0);
    section.chordNotation = 3;
    EXPECT_EQ(section.GetChordNotation(), 3);
}

} // namespace
