// The accompaniment generators of the registry over a master track of C, Am, F and G: the notes are
// chord-relative and, resolved section by section as a track resolves them, sound only pitches of the
// chord in force; stored and read back, the generators give the same notes.

#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Generators/StrumPattern.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "tests/BaseClasses/Generators/AccompanimentTestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr int32 kBar = 1024;
constexpr int32 kBars = 4;

class AccompanimentHarmonyTest : public songtest::SongTest {
protected:
    void SetUp() override {
        SongTest::SetUp();
        BuildGeneratorRegistry(registry);
        song.GetRoot()->AddChild(
            songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C", "Am", "F", "G"})}));
        song.InvalidateAll();
        song.UpdateStructure();
        std::vector<Chord> chords;
        std::vector<Scale> scales;
        for (int32 bar = 0; bar < kBars; ++bar) {
            const SongFragment* section = song.FragmentAt(bar * kBar, -1);
            chords.push_back(*section->GetChord());
            chords.back().start = section->position;
            scales.push_back(*section->GetScale());
            scales.back().poolMark = section->position;
        }
        context = std::make_unique<AccompanimentContext>(chords, scales, 4);
    }

    // Generates the entry's phrase over the four bars, with the context a track would give.
    std::unique_ptr<Phrase> Generate(const char* name, void (*settle)(GeneratorDescriptor&)) {
        const PhraseDefinition* entry = registry.FindPhraseGenerator(name);
        EXPECT_NE(entry, nullptr) << name;
        if (entry == nullptr)
            return nullptr;
        auto phrase = std::make_unique<Phrase>(entry);
        phrase->start = 0;
        phrase->SetLength(kBars * kBar);
        phrase->definition.length = kBars * kBar;
        for (int32 i = 0; i < phrase->definition.generator->parameterCount; ++i)
            phrase->definition.generator->definitions[i].random.seed = 0x1F83D9ABu + uint32(i);
        if (settle != nullptr)
            settle(*phrase->definition.generator);
        phrase->Process(context->codes(), context->values());
        for (int32 bar = 0; bar < kBars; ++bar) {
            const SongFragment* section = song.FragmentAt(bar * kBar, -1);
            Phrase::RenderNotes(*phrase, bar * kBar, kBar, section->GetChord(), section->GetScale(), true,
                                false, false);
        }
        return phrase;
    }

    GeneratorRegistry registry;
    Song song;
    std::unique_ptr<AccompanimentContext> context;
};

// The pitch classes the chord of the section holding the tick sounds.
uint32 ChordClasses(Song& song, int32 tick) {
    Chord chord = *song.FragmentAt(tick, -1)->GetChord();
    chord.Render(song.FragmentAt(tick, -1)->GetScale());
    uint32 classes = 0;
    for (int32 i = 0; i < chord.UsedNoteCount(); ++i)
        classes |= 1u << ((chord.base + chord.notes[i]) % 12);
    return classes;
}

} // namespace

TEST_F(AccompanimentHarmonyTest, EveryNoteSoundsTheChordInForce) {
    struct Case {
        const char* name;
        // Settings that keep every note on the chord (the Generic Generator's scale steps and hints are
        // meant to leave it).
        void (*settle)(GeneratorDescriptor&);
    };
    const Case cases[] = {
        {"Generic Generator", [](GeneratorDescriptor& d) { d.InitValue(0, 100.0f); }},
        {"Bass Generator", nullptr},
        {"Bass Generator",
         [](GeneratorDescriptor& d) {
             d.InitValue(0, 5.0f);
             d.InitValue(1, 3.0f);
         }},
        {"Fingerpicking Generator", nullptr},
        {"Strings Staccato Generator", nullptr},
        {"Piano Chord Pattern Generator", nullptr},
        {"Piano Chord Pattern Generator",
         [](GeneratorDescriptor& d) {
             d.InitValue(2, 0.0f);
             d.InitValue(11, -23.0f);
         }},
        {"Strum Pattern Generator", nullptr},
    };
    ASSERT_EQ(ChordClasses(song, 1024), (1u << 9) | (1u << 0) | (1u << 4));
    for (const Case& c : cases) {
        std::unique_ptr<Phrase> phrase = Generate(c.name, c.settle);
        ASSERT_NE(phrase, nullptr);
        int32 sounding = 0;
        for (const PhraseNote& note : phrase->processed.notes) {
            const uint32 kind = note.noteflags & (PhraseNote::kChordNote | PhraseNote::kBassNote);
            EXPECT_NE(kind, 0u) << c.name << " flags 0x" << std::hex << note.noteflags;
            ASSERT_GE(note.startbeat, 0) << c.name;
            if (note.startbeat >= kBars * kBar)
                continue;
            if (!note.IsSounding()) {
                // Only notes that ask to be left out when the chord lacks them may be silent.
                EXPECT_NE(note.noteflags & PhraseNote::kHideMissing, 0u)
                    << c.name << " at " << note.startbeat;
                continue;
            }
            ++sounding;
            EXPECT_NE(ChordClasses(song, note.startbeat) & (1u << (note.pitch % 12)), 0u)
                << c.name << ": pitch " << note.pitch << " at " << note.startbeat;
        }
        EXPECT_GT(sounding, 8) << c.name;
    }
}

// A stored generator read over its registry prototype generates the same notes: seeds, three-share points,
// composed strum events and the strum editor's string mask all travel in the descriptor chunk.
TEST_F(AccompanimentHarmonyTest, StoredGeneratorsRegenerateAlike) {
    for (const char* name :
         {"Generic Generator", "Bass Generator", "Fingerpicking Generator", "Strings Staccato Generator",
          "Piano Chord Pattern Generator", "Strum Pattern Generator"}) {
        const PhraseDefinition* entry = registry.FindPhraseGenerator(name);
        ASSERT_NE(entry, nullptr) << name;
        GeneratorDescriptor original(*entry->generator);
        for (int32 i = 0; i < original.parameterCount; ++i)
            original.definitions[i].random.seed = 0x7E57ED00u + uint32(i);
        if (original.name == CxString(kStrumPatternName))
            SetStrumStringMask(original, 0x21u);
        const auto run = [this](GeneratorDescriptor& generator) {
            auto phrase = PhraseWithEvenOnsets(2048, 12, 160);
            generator.Process(phrase.get(), context->codes(), context->values());
            return RowsOf(phrase->definition);
        };
        const std::vector<NoteRow> before = run(original);
        CxBuffer out;
        ASSERT_EQ(original.WriteChunk(out), 0) << name;
        CxBuffer in(out.buffer, out.offset);
        GeneratorDescriptor read(*entry->generator);
        ASSERT_EQ(read.ReadChunk(in), 0) << name;
        EXPECT_EQ(run(read), before) << name;
        EXPECT_EQ(StrumStringMask(read), StrumStringMask(original)) << name;
    }
}
