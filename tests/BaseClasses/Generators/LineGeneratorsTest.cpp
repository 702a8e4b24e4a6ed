#include "BaseClasses/Generators/LineGenerators.h"

#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Variations/GeneratorDescriptor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Keys(const GeneratorDescriptor& descriptor) {
    std::vector<std::string> keys;
    for (int32 i = 0; i < descriptor.parameterCount; ++i)
        keys.emplace_back(descriptor.definitions[i].key.Text());
    return keys;
}

TEST(LineGeneratorsTest, DefinitionsBecomeCurvePhrases) {
    struct Row {
        void (*define)(PhraseDefinition&);
        const char* name;
        const char* group;
        uint32 flags;
        std::vector<std::string> keys;
    };
    const Row rows[] = {
        {DefineLineGenerator,
         "Line",
         "Generators",
         0x40B00,
         {"line", "hsnap", "vsnap", "nlen", "xpose", "xamount"}},
        {DefineFreehandGenerator, "Freehand", "", 0x80B00, {"free", "hsnap", "vsnap", "nlen"}},
    };
    for (const Row& row : rows) {
        PhraseDefinition definition;
        definition.length = 77;
        definition.AddNote(PhraseNote(0, 64, 60, 100));
        definition.AddNote(PhraseNote(64, 64, 62, 100));
        // An earlier generator is replaced (and freed: the sanitizer would report a leak).
        definition.generator = std::make_unique<GeneratorDescriptor>();
        definition.generator->name = "old";
        row.define(definition);
        EXPECT_EQ(definition.length, 1024) << row.name;
        EXPECT_TRUE(definition.name == row.name);
        EXPECT_TRUE(definition.group == row.group) << row.name;
        EXPECT_EQ(definition.flags, row.flags) << row.name;
        EXPECT_EQ(definition.CountNotes(), 0) << row.name;
        EXPECT_EQ(definition.notes.capacity, 1) << row.name;
        ASSERT_NE(definition.generator, nullptr);
        const GeneratorDescriptor& generator = *definition.generator;
        EXPECT_TRUE(generator.name == row.name);
        EXPECT_EQ(Keys(generator), row.keys) << row.name;
        // The curve starts as a rise from note 48 to note 60 over half a bar.
        EXPECT_EQ(generator.GetValueAt(0, 0), 48.0f);
        EXPECT_EQ(generator.GetValueAt(0, 512), 60.0f);
        EXPECT_EQ(generator.definitions[0].maximum, 127.0f);
        EXPECT_EQ(generator.GetValueAt(2, 0), 1.0f) << row.name;
    }
}

} // namespace
