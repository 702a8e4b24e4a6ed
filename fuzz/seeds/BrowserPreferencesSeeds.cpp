/*
 * Produces two flattened preference messages, one left by an untouched phrase browser and one by a
 * browser whose view got sort, row and filter patterns. StoredBy builds the registry, library and
 * context, runs the change, deletes the browser and returns its "PhraseDB" entry, which AddMessage
 * turns into seed bytes.
 */
#include "App/Browsers/PhraseBrowser.h"
#include "App/Browsers/RecordListView.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "fuzz/FuzzSeeds.h"
#include "fuzz/FuzzSupport.h"

#include <memory>
#include <vector>

namespace {

void AddMessage(FuzzSeedSink& seeds, const char* name, const CxMessage& message) {
    std::vector<uint8_t> bytes(message.FlattenedSize());
    message.Flatten(bytes.data(), static_cast<uint32>(bytes.size()));
    seeds.Add(name, bytes);
}

// What a phrase browser stores as it goes, after the change.
CxMessage StoredBy(void (*change)(PhraseBrowser&)) {
    // Declared before the library, which receives its address, so it is destroyed after it.
    GeneratorRegistry registry;
    BuildGeneratorRegistry(registry);
    // This setting is static and outlasts the function, hence the reset to null before returning.
    Database2::SetViewFactory(&MakeRecordListView);
    PhraseDB library(FuzzScratchFolder().c_str(), PhraseDB::kFactoryFile, &registry);
    Context app("app");
    app.SetPreferences(new CxMessage(), false);
    auto* browser = new PhraseBrowser(&app, "PhraseDB", &library);
    change(*browser);
    // The browser is deleted before the preferences are read, so that what it stores on the way
    // out is in them.
    delete browser;
    CxMessage stored;
    app.Preferences()->FindMessage("PhraseDB", &stored);
    Database2::SetViewFactory(nullptr);
    return stored;
}

} // namespace

VELLATONE_FUZZ_SEEDS(BrowserPreferences) {
    AddMessage(seeds, "defaults", StoredBy([](PhraseBrowser&) {}));
    AddMessage(seeds, "patterns", StoredBy([](PhraseBrowser& browser) {
                   browser.View()->SetSortPattern("{name}", true);
                   browser.View()->SetRowPattern("{name}|{length}", true);
                   browser.View()->SetFilter("", "{phrasekind}&5", true);
               }));
}
