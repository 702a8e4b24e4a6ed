// The script library lists the registry's variations and finds them by name.
#include "BaseClasses/Libraries/ScriptDB.h"

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Variations/VariationRegistry.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The registry takes its descriptors by unique_ptr, so each is made on the heap and handed over.
// Just the name is set, since listing and lookup are what the test reads.
std::unique_ptr<GeneratorDescriptor> Named(const char* name) {
    auto descriptor = std::make_unique<GeneratorDescriptor>();
    descriptor->name.SetTo(name);
    return descriptor;
}

TEST(ScriptDBTest, ListsTheRegistryInOrderAndFindsByExactName) {
    VariationRegistry registry;
    registry.AddVariation(Named("Swing"));
    registry.AddVariation(Named("Accents 4ths/8ths/16ths"));
    registry.AddVariation(Named("Transpose"));
    {
        // The inner block destroys the library while the registry is still alive, so the name read
        // after it would touch freed memory if the library had deleted a descriptor. The folder
        // does not exist, so the three records come from the registry alone.
        ScriptDB library("/nonexistent", registry);
        CxList objects;
        ASSERT_EQ(3, Database2::CollectObjects(&library, &objects));
        ASSERT_EQ(3, objects.CountItems());
        for (int32 i = 0; i < 3; ++i) {
            EXPECT_EQ(registry.VariationAt(i), objects.ItemAt(i));
            EXPECT_STREQ(registry.VariationAt(i)->GetName(), library.RecordAt(i)->name);
            EXPECT_TRUE(library.RecordAt(i)->write_protected);
            EXPECT_EQ(-1, library.RecordAt(i)->file_id);
        }

        const GeneratorDescriptor* found = nullptr;
        // The name asked for is not registered as such: it resolves to "Accents 4ths/8ths/16ths"
        // at index 1. An exact comparison with the registered names alone would return -1 here.
        ASSERT_EQ(0, library.CreateScriptVariation("Drum Accents 8ths&16ths", &found));
        EXPECT_EQ(registry.VariationAt(1), found);
        const GeneratorDescriptor* again = nullptr;
        // Both lookups give the registry's own descriptor and not a new copy, so the two pointers
        // are equal and the caller has nothing to delete.
        ASSERT_EQ(0, library.CreateScriptVariation("Transpose", &found));
        ASSERT_EQ(0, library.CreateScriptVariation("Transpose", &again));
        EXPECT_EQ(found, again);

        // An unknown name, or one differing only in case, leaves the out pointer as it was.
        const GeneratorDescriptor* untouched = registry.VariationAt(0);
        EXPECT_EQ(-1, library.CreateScriptVariation("transpose", &untouched));
        EXPECT_EQ(-1, library.CreateScriptVariation("No Such Variation", &untouched));
        EXPECT_EQ(registry.VariationAt(0), untouched);
    }
    // The library never deletes what the registry owns.
    EXPECT_STREQ("Swing", registry.VariationAt(0)->GetName());

    VariationRegistry empty;
    ScriptDB none("/nonexistent", empty);
    const GeneratorDescriptor* out = nullptr;
    EXPECT_EQ(-1, none.CreateScriptVariation("Swing", &out));
    // A null list is accepted when just the count is wanted, which is 0 for an empty registry.
    EXPECT_EQ(0, Database2::CollectObjects(&none, nullptr));
}

} // namespace
