/*
 * Builds the two generator menus as lists of plain items, one from the generator registry and one
 * from the phrase library. Both use the same helper, so an item's label doubles as the name it
 * sends and is what the current choice is compared with. If nothing matches, no item is marked.
 */
#include "BaseClasses/Libraries/GeneratorMenus.h"

#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"

#include <cstring>

namespace {

GeneratorMenuItem Item(const char* name, uint32 code, const char* current, void* target, int64 cookie) {
    GeneratorMenuItem item;
    item.label = name;
    item.name = name;
    item.code = code;
    item.target = target;
    item.cookie = cookie;
    item.marked = current != nullptr && std::strcmp(current, name) == 0;
    return item;
}

GeneratorMenuItem Separator() {
    GeneratorMenuItem item;
    item.kind = GeneratorMenuItem::Kind::kSeparator;
    return item;
}

} // namespace

std::vector<GeneratorMenuItem> FillRhythmGeneratorMenu(const GeneratorRegistry& registry, const char* current,
                                                       const char* extraField, void* extra, void* target,
                                                       int64 cookie,
                                                       const std::vector<GeneratorMenuItem>* sharedRhythms) {
    std::vector<GeneratorMenuItem> items;
    // Adds the extra pointer only when its field has a name; otherwise both stay at their empty
    // defaults.
    const auto rhythm = [&](const char* name) {
        GeneratorMenuItem item = Item(name, kRhythmGeneratorPicked, current, target, cookie);
        if (extraField != nullptr && extraField[0] != '\0') {
            item.extraField = extraField;
            item.extra = extra;
        }
        return item;
    };
    // Manual editing sends the same code as the generators, so a receiver has to tell it apart by
    // name.
    items.push_back(rhythm(kManualEditingName));
    items.push_back(Separator());
    // Null omits the submenu, whereas an empty vector still gives an empty one. The items are
    // copied with the codes and marks the caller gave them.
    if (sharedRhythms != nullptr) {
        GeneratorMenuItem shared;
        shared.kind = GeneratorMenuItem::Kind::kSubmenu;
        shared.label = "Shared Rhythms";
        shared.submenu = *sharedRhythms;
        items.push_back(shared);
        items.push_back(Separator());
    }
    for (int32 i = 0; i < registry.CountRhythmGenerators(); ++i) {
        if (const PhraseDefinition* entry = registry.RhythmGeneratorAt(i))
            items.push_back(rhythm(entry->name.Text()));
    }
    return items;
}

std::vector<GeneratorMenuItem> FillGeneratorMenu(const PhraseDB& library, const char* current, void* target,
                                                 int64 cookie) {
    std::vector<GeneratorMenuItem> items;
    for (int32 i = 0; i < library.CountRecords(); ++i) {
        const Record2* record = library.RecordAt(i);
        const PhraseDefinition* definition = PhraseDB::DefinitionOf(record);
        // Records without a definition are skipped along with those not flagged as generated. The
        // label comes from the record, not from the definition.
        if (definition != nullptr && (definition->flags & PhraseDefinition::kGenerated) != 0)
            items.push_back(Item(record->name, kGeneratorPicked, current, target, cookie));
    }
    return items;
}
