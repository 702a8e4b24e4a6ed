#pragma once
// Builders shared by the harmony tests: chords from interval lists, chunk images byte by byte, and a
// fixture with the standard chord library in force.

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Settings/ModelSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace harmonytest {

// A keyboard chord of the given intervals on a pitch-class root.
inline Chord MakeChord(std::vector<int16> notes, int16 base = 0) {
    Chord chord = Chord::ChordFromNotes("Test", int32(notes.size()), notes.data(), Chord::kKeyboardChord,
                                        Chord::kNoBass, false);
    chord.base = base;
    return chord;
}

inline std::vector<int16> NotesOf(const Chord& chord) {
    return {chord.notes, chord.notes + chord.notecount};
}

inline void PutWord(std::vector<uint8>& bytes, int32 value) {
    for (int32 i = 0; i < 4; ++i)
        bytes.push_back(uint8(uint32(value) >> (8 * i)));
}

inline void PutText(std::vector<uint8>& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

// Pads a chunk image to a word; a size word of 0 is replaced by the image's real size.
inline void FinishChunk(std::vector<uint8>& bytes, int32 size) {
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    if (size == 0) {
        const int32 real = int32(bytes.size());
        std::memcpy(bytes.data(), &real, 4);
    }
}

// Settings reset around each test, the standard libraries in force, and chords taken from them.
class LibraryChordTest : public ::testing::Test {
protected:
    void SetUp() override { ModelSettings::ResetAll(); }
    void TearDown() override { ModelSettings::ResetAll(); }

    // A library chord type on a pitch-class root, with an optional bass.
    static Chord Letter(const char* type, int16 root, int16 bass = -1) {
        Chord chord;
        EXPECT_EQ(ChordLibrary::Current()->GetChord(type, chord), 0) << type;
        chord.base = root;
        chord.bass = bass;
        return chord;
    }

    StandardHarmonyLibraries libraries;
    const Scale cMajor{"Major", 7, nullptr};
};

} // namespace harmonytest
