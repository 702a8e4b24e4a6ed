#pragma once
// Builders shared by the composition tests: chord sections, lines and parts, and a fixture with the
// standard harmony libraries in force.

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace songtest {

// A chord section of the length holding the chord of the text ("C", "Am", ...); "" for none.
inline SongFragment* Section(int32 length, const char* chordText, const char* name = "") {
    SongFragment* section = new SongFragment();
    section->SetName(name);
    section->length = length;
    if (chordText[0] != '\0')
        section->chord = Chord::ChordFromText(chordText);
    return section;
}

inline SongFragment* Node(const char* name, std::initializer_list<SongFragment*> children) {
    SongFragment* node = new SongFragment();
    node->SetName(name);
    for (SongFragment* child : children)
        node->AddChild(child);
    return node;
}

// A line of 1024-tick sections, one per chord text.
inline SongFragment* LineOf(const char* name, std::initializer_list<const char*> chords, int32 each = 1024) {
    SongFragment* line = Node(name, {});
    for (const char* text : chords)
        line->AddChild(Section(each, text));
    return line;
}

inline std::string ChordName(const SongFragment* fragment) {
    return fragment != nullptr ? std::string(fragment->chord.name) : std::string("(null)");
}

// (position, length) of each child, in order.
using Spans = std::vector<std::pair<int32, int32>>;
inline Spans SpansOf(const SongFragment* node) {
    Spans spans;
    for (int32 i = 0; node != nullptr && i < node->CountChildren(); ++i)
        spans.emplace_back(node->ChildAt(i)->position, node->ChildAt(i)->length);
    return spans;
}

// The parts go under the song's root; the tree is then brought up to date.
inline void Build(Song& song, std::initializer_list<SongFragment*> parts) {
    for (SongFragment* part : parts)
        song.GetRoot()->AddChild(part);
    song.InvalidateAll();
    song.UpdateStructure();
}

// The first line of the first part.
inline SongFragment* FirstLine(Song& song) {
    SongFragment* part = song.GetRoot()->ChildAt(0);
    return part != nullptr ? part->ChildAt(0) : nullptr;
}

class SongTest : public ::testing::Test {
protected:
    void SetUp() override { ModelSettings::ResetAll(); }
    void TearDown() override { ModelSettings::ResetAll(); }

    StandardHarmonyLibraries libraries;
};

} // namespace songtest
