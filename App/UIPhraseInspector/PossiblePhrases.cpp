/*
 * Keeps a generator descriptor's list of phrase definitions and the tick arithmetic around it. Add
 * stores a private copy of a definition, creating the list on first use, and Remove deletes
 * entries but leaves at least one. Lengths are in ticks, 256 to a beat and 1024 to a bar.
 */
#include "App/UIPhraseInspector/PossiblePhrases.h"

#include "BaseClasses/Phrases/GeneratorDefaults.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxOwningList.h"

#include <array>
#include <cstdio>
#include <memory>

namespace PossiblePhrases {

namespace {

constexpr int32 kTicksPerBeat = 256;
constexpr int32 kTicksPerBar = 1024;
constexpr int32 kBeatsFrom = 100;

} // namespace

// Values 1 to 99 count bars and values from 100 count beats above 100: 4 gives 4096 ticks, 102
// gives 512. Below 1 the result is -1, which makes Add keep the copied length.
int32 GeneratedLength(int32 genlength) {
    if (genlength < 1)
        return -1;
    return genlength < kBeatsFrom ? genlength * kTicksPerBar : (genlength - kBeatsFrom) * kTicksPerBeat;
}

void Add(GeneratorDescriptor& descriptor, const PhraseDefinition& source, int32 genlength) {
    auto copy = std::make_unique<PhraseDefinition>();
    copy->Copy(source);
    if ((copy->flags & PhraseDefinition::kGenerated) != 0) {
        if (GeneratedLength(genlength) >= 0)
            copy->length = GeneratedLength(genlength);
        // Its generators' values become what those generators start from when taken anew.
        StoreGeneratorDefaults(*copy);
    }
    // Also catches a generated length of 100, which comes out as zero beats.
    if (copy->length <= 0)
        copy->length = kDefaultLength;
    if (descriptor.phraseDefinitions == nullptr) {
        descriptor.phraseDefinitions = std::make_unique<CxOwningList<PhraseDefinition>>();
        descriptor.phraseDefinitions->ownsItems = true;
    }
    // The list owns its items, so it takes the copy over from here.
    descriptor.phraseDefinitions->AddItem(copy.release());
}

bool Remove(GeneratorDescriptor& descriptor, const std::vector<const PhraseDefinition*>& selected) {
    CxOwningList<PhraseDefinition>* list = descriptor.phraseDefinitions.get();
    for (const PhraseDefinition* definition : selected) {
        // Tested before each removal: with three entries all selected, two are deleted and the
        // third makes this return false. Earlier deletions stay.
        if (list == nullptr || list->CountItems() < 2)
            return false;
        const int32 index = list->IndexOf(definition);
        if (index >= 0)
            delete static_cast<PhraseDefinition*>(list->RemoveItem(index));
    }
    return true;
}

std::string RowText(const PhraseDefinition& definition) {
    char text[320];
    // Whole beats only: 1024 ticks show as 4, 300 as 1.
    std::snprintf(text, sizeof text, "%s (%d beats)",
                  definition.name.Text() != nullptr ? definition.name.Text() : "",
                  int(definition.length / kTicksPerBeat));
    return text;
}

int32 GridStep(int32 index) {
    static constexpr std::array<int32, 7> kSteps = {256, 128, 64, 32, 170, 85, 42};
    return index >= 0 && index < int32(kSteps.size()) ? kSteps[size_t(index)] : 0;
}

int32 GridIndexOfCode(uint32 code, int32 current) {
    // The order matches the steps in GridStep: "1/8 " is index 3, giving 32 ticks. An unknown code
    // keeps the current index.
    static constexpr std::array<uint32, 7> kCodes = {FourCC("beat"), FourCC("1/2 "), FourCC("1/4 "),
                                                     FourCC("1/8 "), FourCC("Trip"), FourCC("8thN"),
                                                     FourCC("16th")};
    for (size_t i = 0; i < kCodes.size(); ++i)
        if (kCodes[i] == code)
            return int32(i);
    return current;
}

} // namespace PossiblePhrases
