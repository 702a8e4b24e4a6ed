/*
 * Walks the registered phrase generators and seeds an index byte plus descriptor chunk for those
 * with particular names. Besides stock values, it writes descriptors with values that are not
 * numbers, very many points, or changed parameter kinds. Changes are made to copies, so the
 * registry's entries stay as they were for later seeds.
 */
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "fuzz/FuzzSeeds.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The generator's index byte, then its chunk.
std::vector<uint8_t> Seed(int32 index, const GeneratorDescriptor& descriptor) {
    CxBuffer buffer;
    descriptor.WriteChunk(buffer);
    // Only the low eight bits of the index survive, which is why the loop over the registry stops
    // at 256.
    std::vector<uint8_t> bytes(1, uint8_t(index));
    bytes.insert(bytes.end(), buffer.buffer, buffer.buffer + buffer.offset);
    return bytes;
}

} // namespace

VELLATONE_FUZZ_SEEDS(PhraseInspectorGenerator) {
    GeneratorRegistry& registry = GeneratorRegistry::Global();
    // The registry is shared by the whole process, so it is filled only if nothing has filled it
    // yet.
    if (registry.CountPhraseGenerators() == 0)
        BuildGeneratorRegistry(registry);
    for (int32 i = 0; i < registry.CountPhraseGenerators() && i < 256; ++i) {
        const PhraseDefinition* entry = registry.PhraseGeneratorAt(i);
        // A skipped entry still uses up its index, so the byte in each seed matches the registry's
        // own numbering.
        if (entry == nullptr || entry->generator == nullptr)
            continue;
        const char* name = entry->generator->GetName();
        if (std::strcmp(name, "Arpeggiator") == 0) {
            GeneratorDescriptor values(*entry->generator);
            seeds.Add("arpeggiator", Seed(i, values));
            // Each parameter gets a NaN at position 0, a value that fails every ordered comparison
            // and so can slip past a range check written as two comparisons.
            for (int32 p = 0; p < values.parameterCount; ++p)
                values.SetValueAt(p, 0, std::nanf(""));
            seeds.Add("arpeggiator-nan", Seed(i, values));
            GeneratorDescriptor crowded(*entry->generator);
            // Points lie 4 apart, from 0 to 3996, and their values cycle through 0 to 14: t = 16
            // puts the value 1 at 64.
            for (int32 t = 0; t < 1000; ++t)
                crowded.SetValueAt(0, t * 4, float(t % 15));
            seeds.Add("arpeggiator-1000-points", Seed(i, crowded));
        } else if (std::strstr(name, "Strum") != nullptr || std::strstr(name, "Percussion") != nullptr) {
            // Matching is by substring, so several generators can land here, each seeded under its
            // own name.
            seeds.Add(name, Seed(i, *entry->generator));
            if (std::strstr(name, "Strum") != nullptr) {
                GeneratorDescriptor crowded(*entry->generator);
                // Clears the points the stock descriptor came with, so that parameter 0 holds just
                // the 1000 appended below.
                crowded.ClearPoints(0);
                // The last argument counts down as the position counts up, from 0x3FFFFFFF at t =
                // 0 to 0x3FFFFC18 at t = 999. Positions and those numbers therefore run in
                // opposite order.
                for (int32 t = 0; t < 1000; ++t)
                    crowded.AppendPoint(0, t, 0.0f, int32(0x3FFFFFFFu - uint32(t)));
                seeds.Add("strum-1000-events", Seed(i, crowded));
            }
        } else if (std::strcmp(name, "Generic Generator") == 0) {
            // Its split sliders, and the same parameters read as track and phrase choices naming no id.
            GeneratorDescriptor split(*entry->generator);
            seeds.Add("generic-split-sliders", Seed(i, split));
            // At most the first four parameters change: 0 and 2 become kind 9, 1 and 3 become kind
            // 10. Each also gets a NaN at the negative position -7.
            for (int32 p = 0; p < split.parameterCount && p < 4; ++p) {
                split.definitions[p].kind = p % 2 == 0 ? 9 : 10;
                split.SetValueAt(p, -7, std::nanf(""));
            }
            seeds.Add("generic-track-phrase-choices", Seed(i, split));
        } else if (std::strcmp(name, "Piano Chord Pattern Generator") == 0 ||
                   std::strcmp(name, "Phrase Container") == 0) {
            // The own controls of these two: stored values no control offers, and values not numbers.
            GeneratorDescriptor values(*entry->generator);
            seeds.Add(name, Seed(i, values));
            // Parameter 0 keeps its stock value. From there on, odd ones get 1e30, which is finite
            // but far beyond the range of an int32, and even ones get NaN.
            for (int32 p = 1; p < values.parameterCount; ++p)
                values.SetValueAt(p, 0, p % 2 == 0 ? std::nanf("") : 1e30f);
            seeds.Add((std::string(name) + "-outside").c_str(), Seed(i, values));
        }
    }
}
