/*
 * Checks that the chord generator turns the onsets already in a phrase into stacks of chord notes.
 * One test takes the onsets from a rhythm generator run on the same phrase, the other from
 * hand-made events. The second compares the stack at the first onset, written as text, with one
 * expected layout per extension value.
 */
#include "BaseClasses/Generators/ChordGenerator.h"

#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Generators/IntervalRhythms.h"
#include "tests/BaseClasses/Generators/GeneratorTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The notes of the first onset as "B-1" (bass) or "k+o" (chord note k, octave o).
std::string FirstOnsetLayout(const PhraseDefinition& definition) {
    // The loop stops at the first note with another start, so it relies on the notes being sorted
    // by start. With no notes its body never runs, NoteAt(0) is not reached and the text stays
    // empty.
    std::string text;
    for (const PhraseNote& note : definition.notes) {
        if (note.startbeat != definition.NoteAt(0).startbeat)
            break;
        if (!text.empty())
            text += ' ';
        text += note.noteflags == 0x890u ? "B" : std::to_string(note.noteindex);
        text += (note.octaveoffset >= 0 ? "+" : "") + std::to_string(note.octaveoffset);
        EXPECT_TRUE(note.noteflags == 0x890u || note.noteflags == 0x911u);
    }
    return text;
}

std::unique_ptr<Phrase> OnsetsPhrase() {
    auto phrase = PhraseOfLength(1024);
    // The two events at 0 differ in length and level, so the result shows which of them the chord
    // took.
    phrase->definition.AddNote(RhythmEvent(0, 200, -2));
    phrase->definition.AddNote(RhythmEvent(0, 100, -1));
    phrase->definition.AddNote(RhythmEvent(512, 300, -3));
    return phrase;
}

} // namespace

TEST(ChordGeneratorTest, OverSimpleIntervals) {
    GeneratorDescriptor rhythm = Defined(DefineSimpleIntervals);
    GeneratorDescriptor chords = Defined(DefineChordGenerator);
    auto phrase = PhraseOfLength(1024);
    // The rhythm has to run first, since the chords are built on the onsets it leaves. 1024 ticks
    // hold four onsets of 256 with seven notes each, hence 28: the rhythm's own events do not
    // remain.
    rhythm.Process(phrase.get(), nullptr, nullptr);
    chords.Process(phrase.get(), nullptr, nullptr);
    ASSERT_EQ(phrase->definition.CountNotes(), 28);
    EXPECT_EQ(phrase->definition.CountOnsets(), 4);
    for (const PhraseNote& note : phrase->definition.notes) {
        EXPECT_EQ(note.noteflags, 0x911u);
        EXPECT_EQ(note.notelength, 256);
    }
}

TEST(ChordGeneratorTest, LayoutTable) {
    const std::vector<std::pair<int32, std::string>> layouts = {
        {0, "0+0 1+0 2+0 3+0 4+0 5+0 6+0"}, {1, "B-1 0+0 2+0 1+1 3+0 4+0 5+0"},
        {2, "B-2 1-1 0+0 1+1 3+0 4+0 5+0"}, {3, "B-2 2-1 1+0 2+0 3+0 4+0 5+0"},
        {4, "B-1 2-1 1+0 0+1 3+0 4+0 5+0"}, {5, "0-1 0-2 1+0 2+0 2+1"},
        {6, "0+1 0+0 0-1 0-2 1+0 1-1 2+0"}, {7, "0+1 1+0 1-1 1-2 1-3 2+0"},
        {8, "0+0 1+0 2-1 2-2 2-3"},
    };
    for (const auto& [extension, expected] : layouts) {
        GeneratorDescriptor chords = Defined(DefineChordGenerator);
        chords.InitValue(0, float(extension));
        chords.InitValue(2, 5.0f); // ignored but for extension 0
        auto phrase = OnsetsPhrase();
        chords.Process(phrase.get(), nullptr, nullptr);
        const std::string withBass = extension == 0 ? expected + " B-1 B-3" : expected;
        EXPECT_EQ(FirstOnsetLayout(phrase->definition), withBass) << extension;
        // Two onsets; the first note at the shared start decides length and level.
        EXPECT_EQ(phrase->definition.CountOnsets(), 2);
        EXPECT_EQ(phrase->definition.NoteAt(0).notelength, 200);
        EXPECT_EQ(phrase->definition.NoteAt(0).level, -2);
    }
    // Just outside the table's 0 to 8 the phrase ends up empty; even the three incoming onsets are
    // gone.
    for (const float extension : {-1.0f, 9.0f}) {
        GeneratorDescriptor chords = Defined(DefineChordGenerator);
        chords.InitValue(0, extension);
        auto phrase = OnsetsPhrase();
        chords.Process(phrase.get(), nullptr, nullptr);
        EXPECT_EQ(phrase->definition.CountNotes(), 0);
    }
}
