/*
 * Pins how rendered pitches are pulled onto a scale by Phrase::RenderLockedToScale. Each test
 * fills a phrase's processed notes, sets its locktoscale mode (0 off, 1 nearest, 2 upward, 3
 * downward), renders a section against a chord and a scale, and compares the resulting pitches.
 * Plain notes move to a scale degree, while chord notes take the chord's voicing, shifted to the
 * position closest to the previous chord when there is one.
 */
#include "BaseClasses/Phrases/Phrase.h"

#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class LockToScaleTest : public ::testing::Test {
protected:
    // A chromatic run 60..72 of plain notes carrying their pitches, a beat each.
    static std::unique_ptr<Phrase> ChromaticRun(int32 mode) {
        auto phrase = std::make_unique<Phrase>(nullptr);
        phrase->locktoscale = mode;
        for (int32 pitch = 60; pitch <= 72; ++pitch) {
            // Pitch p starts at 256 * (p - 60), so 72 starts at 3072 and the run ends at 3328 =
            // 256 * 13, the extent rendered in the scale test.
            PhraseNote note(256 * (pitch - 60), 256, pitch, 100);
            note.pitch = int16(pitch);
            phrase->processed.AddNote(note);
        }
        return phrase;
    }

    static std::vector<int32> Pitches(const Phrase& phrase) {
        std::vector<int32> pitches;
        for (const PhraseNote& note : phrase.processed.notes)
            pitches.push_back(note.pitch);
        return pitches;
    }

    // A fixture is built afresh for each test, so the libraries exist before the test body runs
    // and go away after it.
    StandardHarmonyLibraries libraries;
};

TEST_F(LockToScaleTest, ChromaticRunOntoScales) {
    Scale major("Major", 0, nullptr);
    Scale pentatonic("Major", 0, nullptr);
    // Replaces the Major scale with the pentatonic on pitch class 9: A C D E G, which within the
    // run means 60, 62, 64, 67, 69 and 72.
    pentatonic.SetByName("Minor Pentatonic", 9);
    Scale none("None", 0, nullptr);
    struct Row {
        const char* what;
        const Scale* scale;
        int32 mode;
        std::vector<int32> expected;
    };
    const std::vector<int32> run = {60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72};
    // In C major no gap exceeds two semitones, so every foreign pitch is a tie and nearest equals
    // downward. The pentatonic tells them apart: 66 is one step from 67 and two from 64, so
    // nearest gives 67 and downward 64; likewise 71 gives 72 and 69.
    const Row rows[] = {
        // On a tie the nearest degree is the one below (the reading with the positive alteration).
        {"C major nearest", &major, 1, {60, 60, 62, 62, 64, 65, 65, 67, 67, 69, 69, 71, 72}},
        {"C major upward", &major, 2, {60, 62, 62, 64, 64, 65, 67, 67, 69, 69, 71, 71, 72}},
        {"C major downward", &major, 3, {60, 60, 62, 62, 64, 65, 65, 67, 67, 69, 69, 71, 72}},
        {"A minor pentatonic nearest", &pentatonic, 1, {60, 60, 62, 62, 64, 64, 67, 67, 67, 69, 69, 72, 72}},
        {"A minor pentatonic upward", &pentatonic, 2, {60, 62, 62, 64, 64, 67, 67, 67, 69, 69, 72, 72, 72}},
        {"A minor pentatonic downward", &pentatonic, 3, {60, 60, 62, 62, 64, 64, 64, 67, 67, 69, 69, 69, 72}},
        // A scale without notes has no degree to move to: every pitch stays.
        {"None nearest", &none, 1, run},
        {"None upward", &none, 2, run},
        {"None downward", &none, 3, run},
        {"off", &major, 0, run},
    };
    for (const Row& row : rows) {
        auto phrase = ChromaticRun(row.mode);
        Chord chord = Chord::ChordFromText("Am");
        Phrase::RenderLockedToScale(*phrase, 0, 256 * 13, &chord, row.scale, nullptr);
        EXPECT_EQ(Pitches(*phrase), row.expected) << row.what;
    }
}

TEST_F(LockToScaleTest, OnlyTheSectionsNotesMove) {
    auto phrase = ChromaticRun(2);
    const Scale major("Major", 0, nullptr);
    Chord chord = Chord::ChordFromText("C");
    phrase->processed.NoteAt(3).pitch = PhraseNote::kSilentPitch;
    // The section starts at 256, so note 1 moves from 61 up to 62, while 66, 68 and 70 further on
    // keep pitches that C major lacks. The silent marker on note 3 has to survive as it is.
    Phrase::RenderLockedToScale(*phrase, 256, 512, &chord, &major, nullptr);
    EXPECT_EQ(Pitches(*phrase),
              (std::vector<int32>{60, 62, 62, PhraseNote::kSilentPitch, 64, 65, 66, 67, 68, 69, 70, 71, 72}));
    // Without a chord or a scale nothing changes.
    auto untouched = ChromaticRun(1);
    Phrase::RenderLockedToScale(*untouched, 0, 4096, nullptr, &major, nullptr);
    Phrase::RenderLockedToScale(*untouched, 0, 4096, &chord, nullptr, nullptr);
    EXPECT_EQ(Pitches(*untouched), Pitches(*ChromaticRun(1)));
}

TEST_F(LockToScaleTest, ChordNotesFollowTheNearestVoicing) {
    const Scale major("Major", 0, nullptr);
    auto chordPhrase = []() {
        auto phrase = std::make_unique<Phrase>(nullptr);
        phrase->locktoscale = 1;
        for (int8 index = 0; index < 3; ++index) {
            PhraseNote note;
            // A note flagged kChordNote takes its pitch from the chord's voicing through
            // noteindex: 0, 1 and 2 become 60, 64 and 67.
            note.noteflags = PhraseNote::kChordNote;
            note.noteindex = index;
            note.notelength = 256;
            phrase->processed.AddNote(note);
        }
        return phrase;
    };
    Chord chord = Chord::ChordFromText("C");
    chord.Render(&major);
    ASSERT_EQ(std::vector<int32>(chord.rendered, chord.rendered + chord.renderedcount),
              (std::vector<int32>{60, 64, 67}));

    // Without a previous chord the rendered voicing stands.
    auto plain = chordPhrase();
    Phrase::RenderLockedToScale(*plain, 0, 256, &chord, &major, nullptr);
    EXPECT_EQ(Pitches(*plain), (std::vector<int32>{60, 64, 67}));

    struct Row {
        std::vector<int16> previous;
        std::vector<int32> expected;
    };
    // The first three previous voicings are themselves positions of C major, so the distance is 0
    // and they come back unchanged. 43 48 52 is 67 72 76 two octaves down, so the search has to
    // reach that low.
    const Row rows[] = {
        {{64, 67, 72}, {64, 67, 72}},
        {{43, 48, 52}, {43, 48, 52}},
        {{67, 72, 76}, {67, 72, 76}},
        // 55 60 64 (an octave lower, second inversion) and 60 64 67 are both 6 away: the lower octave
        // position wins.
        {{58, 62, 65}, {55, 60, 64}},
    };
    for (const Row& row : rows) {
        Chord previous = Chord::ChordFromText("G");
        // The voicing is written straight into the chord, so the pitches of G play no part. The
        // count must match the copied values, and a row must fit the rendered array, since
        // std::copy checks no bounds.
        previous.renderedcount = int32(row.previous.size());
        std::copy(row.previous.begin(), row.previous.end(), previous.rendered);
        auto phrase = chordPhrase();
        Phrase::RenderLockedToScale(*phrase, 0, 256, &chord, &major, &previous);
        EXPECT_EQ(Pitches(*phrase), row.expected) << row.previous[0];
    }
}

} // namespace
