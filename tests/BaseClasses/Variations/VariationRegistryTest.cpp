/*
 * Pins down what the registry of built-in variations holds and the ways a variation is reached and
 * stored. The fixture builds a registry for each test and makes it the current library lookup. The
 * tests then compare entries with the tables here, write and read them as chunks, look at the MIDI
 * events a phrase renders, and hold the track controllers against their entries. A changed name,
 * flag, default or order in the registry therefore needs the same change in the tables. The last
 * test stands apart and uses no registry.
 */
#include "BaseClasses/Variations/VariationRegistry.h"

#include "BaseClasses/Core/MIDIEventList.h"
#include "BaseClasses/Tracks/TrackControllers.h"
#include "VariationTestSupport.h"
#include "fuzz/PhraseChunkFixtures.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

namespace {

using phrasechunks::Written;
using variationtest::Rendered;

// One registry entry as it has to be. The parameters stand in slot order, each with its key and
// its value at tick 0.
struct Expected {
    const char* name;
    uint32 flags;
    std::vector<std::pair<std::string, float>> parameters;
};

// Entry i of the registry is compared with row i, so a variation inserted in the middle needs its
// row at the same place. Defaults are compared exactly; a fraction must be written as the same
// float, such as 0.1f.
const Expected kExpected[] = {
    {"Remove Note", 0x1, {{"selection", 1}, {"parameter", 0}}},
    {"Double Note", 0x1, {{"selection", 1}, {"parameter", 0}}},
    {"Join Notes", 0x200041, {{"inhibit", 0}, {"inhchrd", 0}}},
    {"Swap Chord Notes", 0, {{"selection", 0}}},
    {"Permute Chord Notes", 0, {{"unused", 0}}},
    {"Double Phrase", 0, {}},
    {"Triple Phrase", 0, {}},
    {"Mirror Horizontally", 0, {{"preserve", 0}}},
    {"Mirror Vertically", 0, {}},
    {"Quantize", 0x1, {{"selection", 4}, {"amount", 100}}},
    {"Humanize", 0, {{"amount", 0}, {"len", 0}, {"velo", 0}}},
    {"Strumming",
     0,
     {{"direction", 0}, {"strumming", 0}, {"deltavelo", 0}, {"firstvelo", 0}, {"restvelo", 0}}},
    {"Swing", 0x1, {{"division", 0}, {"swing", 0}}},
    {"Staccato-Legato", 0x1, {{"staccatolegato", 0}}},
    {"Transpose", 0x1, {{"transpose", 0}, {"octavexpose", 0}}},
    {"Expression",
     0x400005,
     {{"expression", 100}, {"strong", 100}, {"middle", 80}, {"weak", 60}, {"offbeat", 0}}},
    {"Limit Note Range", 0x21, {{"rangelow", 0}, {"rangehi", 127}, {"rangemode", 1}}},
    {"Rests", 0x1, {{"start", 0}, {"length", 8}, {"restart", 0}}},
    {"Adjust Note Lengths", 0x1, {{"notelengths", 0}}},
    {"Adjust Note Lengths v2", 0x1, {{"notelengths", 0}, {"parameter", 0.5f}, {"overlap", 0}}},
    {"Simplify Phrase", 0, {{"steps", 1}}},
    {"Add Chord Notes", 0x2040, {{"numchnotes", 3}, {"poly", 2}, {"muteorig", 0}}},
    {"Extract Rhythm", 0x2000, {{"setnote", 1}, {"notenum", 60}}},
    {"Apply Rhythm", 0x2000, {{"rhythm", -1}, {"joinnotes", 1}, {"removebadnotes", 1}, {"sustainnotes", 0}}},
    {"Add Interval", 0x2040, {{"interval", 1}, {"poly", 2}, {"muteorig", 0}}},
    {"Spread Out Chord Notes", 0x2041, {{"extension", 1}}},
    {"Delay Notes", 0x1, {{"amount", 0}, {"truncate", 0}}},
    {"Rotate Notes", 0, {{"amount", 0}, {"truncate", 1}, {"snap", 2}}},
    {"Velocity Generator",
     0x400001,
     {{"function", 0},
      {"graf", 0.1f},
      {"p1", 0.1f},
      {"p2", 1},
      {"p3", 0},
      {"p4", 0},
      {"linearity", 0},
      {"rnd", 0}}},
    {"Velocity", 0x400001, {{"velo", 100}}},
    {"MIDI Echo", 0x1, {{"delay", 5}, {"sdelay", 0.5f}, {"numreps", 4}, {"decay", 90}, {"swing", 0}}},
    {"Audio Gain", 0x14, {{"gain", 1}}},
    {"Remove Short Notes", 0x1, {{"length", 0}, {"removesh", 0}}},
    {"Make Monophonic", 0x1, {{"sametime", 1}}},
    {"Velocity Range",
     0x400001,
     {{"downvelo", 100},
      {"downrnd", 27},
      {"onvelo", 80},
      {"onrnd", 30},
      {"offvelo", 60},
      {"offrnd", 30},
      {"eighthvelo", 50},
      {"eighthrnd", 30},
      {"sixteenthvelo", 50},
      {"sixteenthrnd", 30}}},
    {"Accents 4ths/8ths/16ths", 0x400001, {{"accent1p4", 0}, {"accent1p8", 0}, {"accent1p16", 0}}},
    {"Show/Hide Non-Existent Chord Notes", 0x400001, {{"showhide", 0}}},
};

// On/off switches whose label says it all.
const std::set<std::string> kWithoutHelp = {"removesh", "preserve", "truncate", "inhibit", "inhchrd"};

// The current lookup is static and gets a bare pointer to the fixture's own registry. TearDown
// puts the previous lookup back before that member is destroyed, so that no later test reaches a
// dead object.
class VariationRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        BuildVariationRegistry(registry);
        previous = VariationLibraryLookup::Current();
        VariationLibraryLookup::SetCurrent(&registry);
    }
    void TearDown() override { VariationLibraryLookup::SetCurrent(previous); }

    VariationRegistry registry;
    VariationLibraryLookup* previous = nullptr;
};

TEST_F(VariationRegistryTest, ListsEveryVariationWithItsSlotsAndDefaults) {
    // Fatal on purpose: the loop indexes kExpected by i, and a longer registry would read past the
    // table. The parameter count below is asserted for the same reason.
    ASSERT_EQ(registry.CountVariations(), int32(std::size(kExpected)));
    for (int32 i = 0; i < registry.CountVariations(); ++i) {
        const GeneratorDescriptor& variation = *registry.VariationAt(i);
        const Expected& expected = kExpected[i];
        EXPECT_TRUE(variation.name == expected.name) << variation.GetName();
        EXPECT_EQ(variation.flags, expected.flags) << expected.name;
        EXPECT_NE(variation.process, nullptr) << expected.name;
        EXPECT_FALSE(variation.explanation == "") << expected.name;
        ASSERT_EQ(variation.parameterCount, int32(expected.parameters.size())) << expected.name;
        for (int32 p = 0; p < variation.parameterCount; ++p) {
            const ParameterDefinition& definition = variation.definitions[p];
            EXPECT_TRUE(definition.key == expected.parameters[size_t(p)].first.c_str()) << expected.name;
            // The rhythm pattern holds eight eighth notes.
            const bool pattern = definition.kind == ParameterDefinition::kKindText;
            EXPECT_EQ(variation.slots[size_t(p)].count, pattern ? 8 : 1) << expected.name << " " << p;
            EXPECT_EQ(variation.GetValueAt(p, 0), expected.parameters[size_t(p)].second)
                << expected.name << " " << p;
            if (!pattern) {
                EXPECT_LE(definition.minimum, variation.GetValueAt(p, 0));
                EXPECT_GE(definition.maximum, variation.GetValueAt(p, 0));
            }
            // The comparison works both ways: a listed key must have no help and an unlisted one
            // must have some. The set goes by key alone, so truncate stands for Delay Notes and
            // Rotate Notes alike.
            EXPECT_EQ(definition.help == "", kWithoutHelp.count(expected.parameters[size_t(p)].first) > 0)
                << expected.name << " " << p;
        }
        // Find must give the address of this very entry. If two entries had the same name, one of
        // them would fail here.
        EXPECT_EQ(registry.Find(expected.name), &variation);
    }
}

// Compares single parameters field by field. The minimum is 0 in all rows and so has no column.
// The format and the scale texts are separate strings: the len of Humanize shows 100 as "100 %"
// through its format, while the end of its scale reads "100%".
TEST_F(VariationRegistryTest, SharedRowsKeepTheirDefinitions) {
    constexpr uint32 kNumber = ParameterDefinition::kKindNumber;
    constexpr uint32 kOnOff = ParameterDefinition::kKindOnOff;
    constexpr uint32 kChoice = ParameterDefinition::kKindChoice;
    struct Row {
        const char* variation;
        const char* key;
        const char* format;
        uint32 flags;
        uint32 capabilities;
        uint32 kind;
        float maximum;
        const char* low;
        const char* high;
    };
    const Row rows[] = {
        {"Rotate Notes", "truncate", "%.0f", 0x1000001, 0x1, kOnOff, 1, "", ""},
        {"Remove Short Notes", "removesh", "%.0f", 0x1000001, 0x1, kOnOff, 1, "", ""},
        {"Adjust Note Lengths v2", "overlap", "%.0f", 0x1000041, 0x39, kOnOff, 1, "", ""},
        {"Remove Note", "selection", "%.0f", 0x1000081, 0x1, kChoice, 14, "", ""},
        {"Velocity Generator", "function", "%.0f", 0x19000001, 0x1, kChoice, 4, "", ""},
        {"Add Interval", "interval", "", 0x1000001, 0x39, kChoice, 13, "", ""},
        {"Make Monophonic", "sametime", "", 0x1000001, 0x39, kChoice, 2, "", ""},
        {"Velocity Range", "downrnd", "%.0f", 0x9000001, 0x1F, kNumber, 127, "+0", "+127"},
        {"Velocity Range", "sixteenthvelo", "%.0f", 0x9000001, 0x1F, kNumber, 127, "0", "127"},
        {"Humanize", "len", "%.0f %%", 0x1000001, 0x3, kNumber, 100, "0", "100%"},
    };
    for (const Row& row : rows) {
        const GeneratorDescriptor* variation = registry.Find(row.variation);
        ASSERT_NE(variation, nullptr) << row.variation;
        // Keys repeat between variations, as truncate does, so a key is looked up within its
        // variation. The index is checked before it is used on the definitions.
        const int32 p = variation->FindParameter(row.key);
        ASSERT_GE(p, 0) << row.key;
        const ParameterDefinition& definition = variation->definitions[p];
        EXPECT_TRUE(definition.format == row.format) << row.key;
        EXPECT_EQ(definition.flags, row.flags) << row.key;
        EXPECT_EQ(definition.capabilities, row.capabilities) << row.key;
        EXPECT_EQ(definition.kind, row.kind) << row.key;
        EXPECT_EQ(definition.minimum, 0.0f) << row.key;
        EXPECT_EQ(definition.maximum, row.maximum) << row.key;
        EXPECT_TRUE(definition.scaleTexts[0] == row.low) << row.key;
        EXPECT_TRUE(definition.scaleTexts[1] == "") << row.key;
        EXPECT_TRUE(definition.scaleTexts[2] == row.high) << row.key;
    }
}

// Case counts: transpose does not find Transpose. A failed script lookup returns -1 and leaves the
// out pointer null. Create gives a new object at each call, owned by the caller and separate from
// the registry's entry.
TEST_F(VariationRegistryTest, LookupsAreExactAndGiveCopies) {
    EXPECT_EQ(registry.Find("transpose"), nullptr);
    EXPECT_EQ(registry.Find(nullptr), nullptr);
    const GeneratorDescriptor* found = nullptr;
    EXPECT_EQ(registry.CreateScriptVariation("Nonesuch", &found), -1);
    EXPECT_EQ(found, nullptr);
    std::unique_ptr<GeneratorDescriptor> a = registry.Create("Swing");
    std::unique_ptr<GeneratorDescriptor> b = registry.Create("Swing");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(a.get(), registry.Find("Swing"));

    // The old name of the accents variation finds the current one.
    EXPECT_NE(registry.Find("Accents 4ths/8ths/16ths"), nullptr);
    // The check before this one is needed, since two failed lookups would both be null and compare
    // equal.
    EXPECT_EQ(registry.Find("Drum Accents 8ths&16ths"), registry.Find("Accents 4ths/8ths/16ths"));
}

// Copies each entry, edits it, writes it, reads it back and writes it again. The len of Humanize,
// from 0 to 100, is set to 25 at tick 0 and to 100 at tick 768; reading at 384 also compares what
// lies between the two.
TEST_F(VariationRegistryTest, ParametersRoundTripThroughTheDescriptorChunk) {
    for (int32 i = 0; i < registry.CountVariations(); ++i) {
        GeneratorDescriptor edited(*registry.VariationAt(i));
        for (int32 p = 0; p < edited.parameterCount; ++p) {
            const ParameterDefinition& definition = edited.definitions[p];
            const float span = definition.maximum - definition.minimum;
            edited.SetValueAt(p, 0, definition.minimum + span * 0.25f);
            edited.SetValueAt(p, 768, definition.maximum);
        }
        const std::vector<uint8_t> bytes = Written(edited);
        CxBuffer in(bytes.data(), int32(bytes.size()));
        const std::unique_ptr<GeneratorDescriptor> read = CreateVariationFromChunk(nullptr, in);
        ASSERT_NE(read, nullptr) << edited.GetName();
        // The reader must stop exactly at the end of the chunk, or whatever follows it in a larger
        // stream would be read from the wrong place.
        EXPECT_EQ(in.offset, int32(bytes.size()));
        EXPECT_EQ(read->process, edited.process);
        for (int32 p = 0; p < edited.parameterCount; ++p) {
            for (const int32 tick : {0, 384, 768}) {
                EXPECT_EQ(read->GetValueAt(p, tick), edited.GetValueAt(p, tick))
                    << edited.GetName() << " " << p << " at " << tick;
            }
        }
        // The second writing compares all that the chunk holds, including what GetValueAt does not
        // show.
        EXPECT_EQ(Written(*read), bytes) << edited.GetName();
    }
}

using Event = std::tuple<int32, int32, int32, int32>;

// Renders from tick 0 to 1048576, far past the 1024 ticks of the phrases used here, and keeps four
// fields of each event. Tuples compare field by field, so two renderings can be compared as whole
// vectors.
std::vector<Event> Events(const Phrase& phrase) {
    MIDIEventList list;
    Phrase::RenderMidiEvents(phrase, 0, 1 << 20, list);
    std::vector<Event> events;
    for (int32 i = 0; i < list.CountEvents(); ++i) {
        const MIDIEvent& event = list.EventAt(i);
        events.emplace_back(event.tick, event.kind, event.number, event.value);
    }
    return events;
}

// Each row moves one parameter off its default in kExpected: the start of Rests from 0 to 16,
// sametime of Make Monophonic from 1 to 0, numreps of MIDI Echo from 4 to 2. The phrase holds
// three chords of three notes, so strumming and the monophonic rule find several notes on one
// tick.
TEST_F(VariationRegistryTest, VariationsChangeTheEventsNotTheStoredNotes) {
    struct Row {
        const char* name;
        const char* key;
        float value;
    };
    const Row rows[] = {
        {"Staccato-Legato", "staccatolegato", -100},
        {"Strumming", "strumming", 50},
        {"Swing", "swing", 100},
        {"Expression", "expression", 50},
        {"Rests", "start", 16},
        {"Make Monophonic", "sametime", 0},
        {"MIDI Echo", "numreps", 2},
    };
    for (const Row& row : rows) {
        Phrase phrase(nullptr);
        phrase.SetLength(1024);
        for (const int32 start : {0, 256, 512}) {
            for (const int32 pitch : {48, 52, 55})
                phrase.definition.AddNote(Rendered(start, 256, pitch, -2));
        }
        phrase.processed.Copy(phrase.definition);
        const std::vector<uint8_t> stored = variationtest::RawNotes(phrase.definition);
        // Taken before the variation is inserted and applied, as the reference from which the
        // later events must differ.
        const std::vector<Event> plain = Events(phrase);
        std::unique_ptr<GeneratorDescriptor> variation = registry.Create(row.name);
        ASSERT_NE(variation, nullptr) << row.name;
        variation->SetValueByKey(row.key, row.value);
        phrase.InsertVariation(*variation, -1);
        phrase.ApplyVariations(nullptr, nullptr);
        EXPECT_NE(Events(phrase), plain) << row.name;
        EXPECT_EQ(variationtest::RawNotes(phrase.definition), stored) << row.name;
    }
}

// Each controller comes from a create function of its own, so its set-up could drift away from the
// registry entry of the same name; this holds the two together.
TEST_F(VariationRegistryTest, TrackControllersAreSetUpAsTheirEntries) {
    using Create = std::unique_ptr<GeneratorDescriptor> (*)();
    const std::pair<Create, const char*> controllers[] = {
        {CreateExpressionController, "Expression"}, {CreateAudioGainController, "Audio Gain"},
        {CreateTransposeController, "Transpose"},   {CreateStaccatoLegatoController, "Staccato-Legato"},
        {CreateStrummingController, "Strumming"},   {CreateSwingController, "Swing"},
    };
    for (const auto& [create, name] : controllers) {
        const std::unique_ptr<GeneratorDescriptor> controller = create();
        const GeneratorDescriptor* entry = registry.Find(name);
        ASSERT_NE(entry, nullptr) << name;
        // Written images hold the name, flags and every value: equal images, equal set-ups.
        EXPECT_EQ(Written(*controller), Written(*entry)) << name;
        EXPECT_EQ(controller->flags, entry->flags) << name;
        EXPECT_EQ(controller->process, entry->process) << name;
        EXPECT_EQ(controller->color, entry->color) << name;
    }
}

// The marks -1, -2 and -3 give 1.0, 0.8 and 0.6. A level of 100 gives 100 / 127, about 0.787, and
// -7, negative but not one of the marks, gives 0. Rendered notes start with a factor of 1.0, so
// the result for -1 alone would not prove that anything was written.
TEST(LevelsToVelocityFactorsTest, AccentsAndLevelsBecomeFactors) {
    for (const bool rendered : {false, true}) {
        Phrase phrase(nullptr);
        // A reference, so that the notes go into the phrase itself: flattened when rendered is
        // true, processed when it is false.
        PhraseDefinition& container = rendered ? phrase.flattened : phrase.processed;
        for (const int32 level : {-1, -2, -3, 100, 0, -7})
            container.AddNote(Rendered(0, 256, 60, level));
        Phrase::LevelsToVelocityFactors(phrase, rendered);
        std::vector<float> factors;
        for (const PhraseNote& note : container.notes)
            factors.push_back(note.velocity);
        EXPECT_EQ(factors, (std::vector<float>{1.0f, 0.8f, 0.6f, 100.0f / 127.0f, 0.0f, 0.0f}));
        // The other container is left alone.
        const PhraseDefinition& other = rendered ? phrase.processed : phrase.flattened;
        EXPECT_EQ(other.CountNotes(), 0);
    }
}

} // namespace
