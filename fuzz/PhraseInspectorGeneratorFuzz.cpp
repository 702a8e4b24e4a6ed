// The phrase page's Generator tab built over a generator read from any bytes: the first byte picks the
// registry's phrase generator the 'ctrl' chunk is laid over, the rest is the chunk. Whatever the values
// (NaN points, huge point counts, choices beyond their texts), building the tab never crashes.
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxMessage.h"

#include <memory>
#include <vector>

namespace {

struct OneSelection : PhraseInspectorHost {
    std::vector<Phrase*> SelectedPhrases() override {
        return phrase != nullptr ? std::vector<Phrase*>{phrase} : std::vector<Phrase*>{};
    }
    Song* CurrentSong() override { return &song; }
    Song* LockSong() override { return nullptr; }
    void UnlockSong(Song*) override {}
    bool LockViews() override { return true; }
    void UnlockViews() override {}
    void AddHistoryStep(const char*) override {}

    Song song;
    Phrase* phrase = nullptr;
};

struct Fixture {
    Fixture() {
        if (GeneratorRegistry::Global().CountPhraseGenerators() == 0)
            BuildGeneratorRegistry(GeneratorRegistry::Global());
        track = host.song.CreateTrack(nullptr, 0);
        page = std::make_unique<UIPhraseInspector>(&app, &host);
    }
    Context app{"app"};
    OneSelection host;
    Track* track = nullptr;
    std::unique_ptr<UIPhraseInspector> page;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    if (size < 1 || size > (1u << 20))
        return 0;
    const GeneratorRegistry& registry = GeneratorRegistry::Global();
    const PhraseDefinition* entry = registry.PhraseGeneratorAt(data[0] % registry.CountPhraseGenerators());
    if (entry == nullptr || entry->generator == nullptr)
        return 0;
    auto phrase = std::make_unique<Phrase>(entry);
    phrase->SetLength(16 * 256);
    phrase->selected = true;
    const std::vector<uint8_t> chunk(data + 1, data + size);
    CxBuffer buffer(chunk.data(), int32(chunk.size()));
    phrase->definition.generator->ReadChunk(buffer);
    Phrase* placed = phrase.get();
    if (fixture.track->AdoptPhrase(std::move(phrase), 0) != nullptr)
        return 0;
    fixture.host.phrase = placed;
    CxMessage open(UIPhraseInspector::kOpen);
    fixture.page->MessageReceived(&open);
    // The page lets go of the phrase before it leaves the track.
    fixture.host.phrase = nullptr;
    fixture.page->RefreshPhrasePage();
    fixture.track->RemovePhrase(placed, true, true);
    return 0;
}
