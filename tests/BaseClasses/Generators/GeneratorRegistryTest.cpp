/*
 * Pins down what the global generator registry holds, then runs its generators. The fixture fills
 * the process-wide registry before a test and clears it afterwards, so pointers taken from it are
 * good only inside that test. The table tests compare names, order, flags, lengths and rhythm
 * copies with literal values. The run tests copy registered descriptors, change seeds or values on
 * the copy and process a phrase already filled with rhythm notes, because a generator replaces or
 * reshapes the onsets it finds there.
 */
#include "BaseClasses/Generators/GeneratorRegistry.h"

#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "tests/BaseClasses/Generators/GeneratorTestSupport.h"

#include <gtest/gtest.h>

namespace {

class GeneratorRegistryTest : public ::testing::Test {
protected:
    // Building anew for each test keeps edits apart: the 5.0 that EachEntryOwnsItsRhythmCopy
    // writes into a registered entry must not reach the next test.
    void SetUp() override { BuildGeneratorRegistry(GeneratorRegistry::Global()); }
    void TearDown() override { GeneratorRegistry::Global().Clear(); }
    // Bound when the fixture is constructed, before SetUp runs. That works because it refers to
    // the same global object that SetUp then fills.
    GeneratorRegistry& registry = GeneratorRegistry::Global();
};

// Returns borrowed pointers, rhythm generators first and phrase generators after them. The
// registry entries keep ownership, so callers that want to change or run a descriptor copy it
// first.
std::vector<const GeneratorDescriptor*> EveryGenerator(const GeneratorRegistry& registry) {
    std::vector<const GeneratorDescriptor*> all;
    for (int32 i = 0; i < registry.CountRhythmGenerators(); ++i)
        all.push_back(registry.RhythmGeneratorAt(i)->generator.get());
    for (int32 i = 0; i < registry.CountPhraseGenerators(); ++i)
        all.push_back(registry.PhraseGeneratorAt(i)->generator.get());
    return all;
}

} // namespace

TEST_F(GeneratorRegistryTest, EntriesInTableOrder) {
    const std::vector<std::string> rhythms = {
        "Schillinger's Interference", "Subdivision",      "Polyrhythm",    "Generic Rhythm",
        "Probabilistic Rhythm",       "Euclidean Rhythm", "Smooth Rhythm", "Bass Rhythm",
        "Simple Intervals",           "Toggle Intervals"};
    // The count must stop the test on a mismatch, since the loop indexes the expected names by
    // registry position and a longer registry would read past the vector.
    ASSERT_EQ(registry.CountRhythmGenerators(), int32(rhythms.size()));
    for (int32 i = 0; i < registry.CountRhythmGenerators(); ++i) {
        const PhraseDefinition* entry = registry.RhythmGeneratorAt(i);
        // The name is kept twice, in the entry and in its descriptor, and both have to agree with
        // the table.
        EXPECT_EQ(std::string(entry->name.Text()), rhythms[size_t(i)]);
        EXPECT_EQ(std::string(entry->generator->GetName()), rhythms[size_t(i)]);
        EXPECT_EQ(entry->group, CxString("Rhythm Generators"));
        // Only this one bit is tested, so a rhythm entry may carry other flags as well.
        EXPECT_NE(entry->flags & kRhythmGeneratorEntry, 0u);
        EXPECT_EQ(entry->CountNotes(), 0);
    }
    const std::vector<std::string> phrases = {
        "Chord Generator",
        "Generic Generator",
        "Bass Generator",
        "Rodave Variruv",
        "Phrase Container",
        "Percussion Generator",
        "Fingerpicking Generator",
        "Dyads Run Generator",
        "Piano Run Generator",
        "Strings Staccato Generator",
        "Arpeggiator",
        "Line",
        "Freehand",
        "Rest",
        "Ostinato Generator",
        "Markov Melody Generator",
        "Piano Chord Pattern Generator",
        "Strum Pattern Generator",
    };
    ASSERT_EQ(registry.CountPhraseGenerators(), int32(phrases.size()));
    for (int32 i = 0; i < registry.CountPhraseGenerators(); ++i) {
        const PhraseDefinition* entry = registry.PhraseGeneratorAt(i);
        EXPECT_EQ(std::string(entry->name.Text()), phrases[size_t(i)]);
        EXPECT_EQ(std::string(entry->generator->GetName()), phrases[size_t(i)]);
        // Freehand alone keeps no group of its own; the library files it under "Generators" all the same.
        EXPECT_EQ(entry->group, CxString(entry->name == "Freehand" ? "" : "Generators"))
            << phrases[size_t(i)];
        EXPECT_NE(entry->generator->process, nullptr) << phrases[size_t(i)];
    }
    // The lower-case spelling still finds "Chord Generator", so this lookup ignores case.
    const PhraseDefinition* chords = registry.FindPhraseGenerator("chord generator");
    ASSERT_NE(chords, nullptr);
    EXPECT_EQ(chords->flags, 0x1B40u);
    EXPECT_EQ(chords->length, 1024);
    ASSERT_NE(chords->rgenerator, nullptr);
    EXPECT_EQ(chords->rgenerator->name, CxString("Simple Intervals"));
    // Dereferencing without a null check is fine here because the loop above has already found
    // "Rest" in the registry. It is an entry with no rhythm generator.
    EXPECT_EQ(registry.FindPhraseGenerator("Rest")->rgenerator, nullptr);
    // Find does not reach the phrase generators: a name that FindPhraseGenerator resolves gives
    // null here.
    EXPECT_EQ(registry.Find("Chord Generator"), nullptr);
}

// The accompaniment entries: flags, lengths, their rhythm generators and the changes made to those copies.
TEST_F(GeneratorRegistryTest, AccompanimentEntries) {
    struct Row {
        const char* name;
        uint32 flags;
        int32 length;
        // Null means that the entry must have no rhythm generator at all; rhythmBeats is then not
        // read.
        const char* rhythm;
        // Length expected on the entry's own rhythm copy. The two rows with 4 differ from the 0 of
        // the others, which is why the prototype's length is checked again at the end.
        int32 rhythmBeats;
        uint32 descriptorFlags;
    };
    const Row rows[] = {
        {"Generic Generator", 0x340, 0, "Probabilistic Rhythm", 0, 0x20000},
        {"Bass Generator", 0x3340, 0, "Bass Rhythm", 0, 0x20000},
        {"Fingerpicking Generator", 0x300, 0, nullptr, 0, 0x20000},
        {"Strings Staccato Generator", 0x300, 1024, nullptr, 0, 0x20000},
        {"Piano Chord Pattern Generator", 0x340, 2048, "Simple Intervals", 4, 0x4020000},
        {"Strum Pattern Generator", 0x340, 2048, "Subdivision", 4, 0x8020000},
    };
    for (const Row& row : rows) {
        const PhraseDefinition* entry = registry.FindPhraseGenerator(row.name);
        ASSERT_NE(entry, nullptr) << row.name;
        EXPECT_EQ(entry->flags, row.flags) << row.name;
        EXPECT_EQ(entry->length, row.length) << row.name;
        EXPECT_EQ(entry->generator->name, CxString(row.name));
        EXPECT_EQ(entry->generator->flags, row.descriptorFlags) << row.name;
        if (row.rhythm == nullptr) {
            EXPECT_EQ(entry->rgenerator, nullptr) << row.name;
            // Leaves the row before the checks below, which would dereference the null rhythm
            // generator.
            continue;
        }
        ASSERT_NE(entry->rgenerator, nullptr) << row.name;
        EXPECT_EQ(entry->rgenerator->name, CxString(row.rhythm));
        EXPECT_EQ(entry->rgenerator->length, row.rhythmBeats) << row.name;
    }
    // Only the piano's copy of Simple Intervals starts at a value of 4; the registered rhythm keeps 3.
    EXPECT_EQ(registry.FindPhraseGenerator("Piano Chord Pattern Generator")->rgenerator->GetValueAt(0, 0),
              4.0f);
    EXPECT_EQ(registry.FindPrototype("Simple Intervals")->GetValueAt(0, 0), 3.0f);
    // The strum entry's Subdivision copy has length 4, so a 0 here shows that the change went to
    // the copy and not to the shared prototype.
    EXPECT_EQ(registry.FindPrototype("Subdivision")->length, 0);
}

// Different addresses alone would not rule out shared value storage, so the test also writes
// through one copy and reads the same value back from another copy and from the prototype.
TEST_F(GeneratorRegistryTest, EachEntryOwnsItsRhythmCopy) {
    const PhraseDefinition* chords = registry.FindPhraseGenerator("Chord Generator");
    const PhraseDefinition* arpeggiator = registry.FindPhraseGenerator("Arpeggiator");
    const GeneratorDescriptor* simple = registry.FindPrototype("Simple Intervals");
    EXPECT_NE(chords->rgenerator.get(), arpeggiator->rgenerator.get());
    EXPECT_NE(chords->rgenerator.get(), simple);
    // The entry is reached through a pointer to const, but that constness stops at the smart
    // pointer it holds, so the rhythm copy can still be written. Only the arpeggiator's value
    // becomes 5; the other two must still read 3.
    arpeggiator->rgenerator->SetValueAt(0, 0, 5.0f);
    EXPECT_EQ(chords->rgenerator->GetValueAt(0, 0), 3.0f);
    EXPECT_EQ(simple->GetValueAt(0, 0), 3.0f);
}

// Entries whose rhythm copy starts from defaults of its own, and the drawn curves' registered shape.
TEST_F(GeneratorRegistryTest, EntryOverrides) {
    const PhraseDefinition* dyads = registry.FindPhraseGenerator("Dyads Run Generator");
    const GeneratorDescriptor* probabilistic = registry.FindPrototype("Probabilistic Rhythm");
    ASSERT_NE(dyads->rgenerator, nullptr);
    // Equal counts are required before the loop, which reads both descriptors up to the
    // prototype's count.
    ASSERT_EQ(dyads->rgenerator->parameterCount, probabilistic->parameterCount);
    for (int32 i = 0; i < probabilistic->parameterCount; ++i) {
        // Two values are the entry's own: parameter 1 reads 0.7 and parameter 2 reads 0.42. Every
        // other parameter must still equal the prototype's, so an accidental extra override fails
        // with its index.
        const float expected = i == 1 ? 0.7f : (i == 2 ? 0.42f : probabilistic->GetValueAt(i, 0));
        EXPECT_EQ(dyads->rgenerator->GetValueAt(i, 0), expected) << i;
    }
    EXPECT_EQ(dyads->rgenerator->length, probabilistic->length);
    const PhraseDefinition* markov = registry.FindPhraseGenerator("Markov Melody Generator");
    EXPECT_EQ(markov->rgenerator->name, CxString("Subdivision"));
    EXPECT_EQ(markov->rgenerator->length, 4);
    EXPECT_EQ(registry.FindPrototype("Subdivision")->length, 0);
    for (const char* name : {"Line", "Freehand"}) {
        const PhraseDefinition* curve = registry.FindPhraseGenerator(name);
        EXPECT_EQ(curve->rgenerator, nullptr);
        EXPECT_EQ(curve->length, 1024);
        // The registered curve has two points and rises from 60 at tick 0 to 72 at tick 512,
        // twelve above the 48 to 60 that the bare definition functions give.
        ASSERT_EQ(curve->generator->slots[0].count, 2) << name;
        EXPECT_EQ(curve->generator->GetValueAt(0, 0), 60.0f);
        EXPECT_EQ(curve->generator->GetValueAt(0, 512), 72.0f);
    }
}

TEST_F(GeneratorRegistryTest, CreateRhythmGeneratorByName) {
    std::unique_ptr<GeneratorDescriptor> euclid = CreateRhythmGenerator("euclidean rhythm");
    EXPECT_EQ(euclid->name, CxString("Euclidean Rhythm"));
    EXPECT_EQ(euclid->parameterCount, 5);
    EXPECT_NE(euclid->process, nullptr);
    // Creation by name does not return null for an unknown name; it falls back to manual editing.
    // The null pointer after the loop takes the same path.
    for (const char* name : {"", "No Such Rhythm", "MANUAL EDITING"}) {
        std::unique_ptr<GeneratorDescriptor> manual = CreateRhythmGenerator(name);
        EXPECT_EQ(manual->name, CxString(kManualEditingName)) << name;
        EXPECT_EQ(manual->process, &ManualEditingProcess);
    }
    EXPECT_EQ(CreateRhythmGenerator(nullptr)->name, CxString(kManualEditingName));
}

// Every registered generator, run with no context over several spans, twice: no crash and the same notes.
TEST_F(GeneratorRegistryTest, EveryGeneratorRunsRepeatably) {
    for (const GeneratorDescriptor* prototype : EveryGenerator(registry)) {
        // The spans cover the edges: 0 ticks gives no rhythm notes, 1 tick gives a single note of
        // 128 ticks that is longer than its phrase, 1024 gives 4 notes and 8192 gives 32.
        for (const int32 ticks : {0, 1, 1024, 8192}) {
            std::vector<std::vector<Event>> runs;
            for (int32 run = 0; run < 2; ++run) {
                // A fresh copy for each run, since processing may write to the descriptor, for
                // instance by replacing its seed. Reusing one copy could start the second run from
                // a different state.
                GeneratorDescriptor descriptor(*prototype);
                // Each parameter gets its own fixed seed, so both runs draw the same numbers while
                // the parameters stay distinct from one another.
                for (int32 i = 0; i < descriptor.parameterCount; ++i)
                    descriptor.definitions[i].random.seed = 0x2468ACEu + uint32(i);
                auto phrase = PhraseOfLength(ticks);
                for (int32 t = 0; t < ticks; t += 256)
                    phrase->definition.AddNote(RhythmEvent(t, 128, -1));
                descriptor.Process(phrase.get(), nullptr, nullptr);
                // The notes are reduced to start, length and level, so the comparison of the two
                // runs covers those and not pitch.
                runs.push_back(EventsOf(phrase->definition));
                for (const PhraseNote& note : phrase->definition.notes)
                    EXPECT_GE(note.startbeat, 0) << prototype->GetName();
            }
            EXPECT_EQ(runs[0], runs[1]) << prototype->GetName() << " over " << ticks;
        }
    }
}

// Stored values far outside the ranges are taken into them where they are read.
TEST_F(GeneratorRegistryTest, OutOfRangeStoredValuesAreHarmless) {
    for (const GeneratorDescriptor* prototype : EveryGenerator(registry)) {
        // The values lie below zero, just above small choice lists and far beyond any plausible
        // table, and each one is given to all parameters at once.
        for (const float value : {-1000.0f, -5.0f, -1.0f, 9.0f, 40.0f, 1.0e9f}) {
            GeneratorDescriptor descriptor(*prototype);
            for (int32 i = 0; i < descriptor.parameterCount; ++i)
                descriptor.InitValue(i, value);
            auto phrase = PhraseOfLength(2048);
            for (int32 t = 0; t < 2048; t += 128)
                phrase->definition.AddNote(RhythmEvent(t, 64, -1));
            descriptor.Process(phrase.get(), nullptr, nullptr);
            // A generous ceiling over the 16 rhythm notes put in. It catches a generator that
            // multiplies notes because a count or a step was read unclamped.
            EXPECT_LE(phrase->definition.CountNotes(), 200000) << prototype->GetName();
        }
    }
}

// A stored rhythm generator read over a descriptor made by name regenerates the same onsets; a hand-edited
// rhythm without onsets reads back without onsets.
TEST_F(GeneratorRegistryTest, StoredRhythmsRegenerateAlike) {
    for (const char* name : {"Euclidean Rhythm", "Probabilistic Rhythm", "Manual Editing"}) {
        std::unique_ptr<GeneratorDescriptor> original = CreateRhythmGenerator(name);
        // Parameter 1 is changed only where the descriptor has one, as the list also includes
        // manual editing.
        if (original->parameterCount > 1)
            original->InitValue(1, 3.0f);
        // The seeds are set on the original alone, so the descriptor made by name can repeat its
        // random choices only if the chunk carries them.
        original->definitions[0].random.seed = 0x777u;
        original->definitions[2].random.seed = 0x999u;
        CxBuffer out;
        ASSERT_EQ(original->WriteChunk(out), 0);
        // After writing, the offset equals the number of bytes produced, and it bounds what the
        // reader may consume.
        CxBuffer in(out.buffer, out.offset);
        std::unique_ptr<GeneratorDescriptor> read = CreateRhythmGenerator(name);
        ASSERT_EQ(read->ReadChunk(in), 0) << name;
        // Points are compared before either descriptor runs, so this checks the stored state and
        // the next line checks its effect.
        EXPECT_EQ(read->slots[0].count, original->slots[0].count) << name;
        EXPECT_EQ(RunGenerator(*read, 2048), RunGenerator(*original, 2048)) << name;
    }
}

// A stored seed whose low 31 bits are 0 is kept, yet it would draw zeros for ever: every generator still
// ends, its redraw loops included.
TEST_F(GeneratorRegistryTest, DegenerateSeedsEnd) {
    for (const GeneratorDescriptor* prototype : EveryGenerator(registry)) {
        GeneratorDescriptor descriptor(*prototype);
        // The seed 0x80000000 has only its top bit set, so masking it with 0x7FFFFFFF leaves 0,
        // the state described above.
        for (int32 i = 0; i < descriptor.parameterCount; ++i)
            descriptor.definitions[i].random.seed = 0x80000000u;
        auto phrase = PhraseOfLength(4096);
        for (int32 t = 0; t < 4096; t += 64)
            phrase->definition.AddNote(RhythmEvent(t, 64, -1));
        descriptor.Process(phrase.get(), nullptr, nullptr);
        // Reaching this line already shows that the generator ended; the ceiling adds that 64
        // rhythm notes did not grow without limit.
        EXPECT_LE(phrase->definition.CountNotes(), 100000) << prototype->GetName();
    }
}
