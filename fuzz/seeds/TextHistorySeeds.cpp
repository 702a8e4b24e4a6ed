/*
 * Gives a text history a fresh context for each seed, adds texts to it and captures the message it
 * leaves in the preferences. The texts cover a single word, an empty one, non-ASCII ones, sixteen
 * entries in a row and one of 5000 bytes.
 */
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/TextHistory.h"
#include "fuzz/FuzzSeeds.h"

#include <string>
#include <vector>

namespace {

// The stored form the history writes after adding the texts, flattened as the settings file keeps it.
std::vector<uint8_t> StoredAfter(const std::vector<std::string>& texts) {
    Context parent("panel");
    // The preferences must exist before texts are added, since the stored form is read back from
    // them below.
    parent.EnsurePreferences();
    auto* history = new TextHistory("searchbytext", &parent);
    for (const std::string& text : texts)
        history->Add(text.c_str());
    CxMessage stored;
    parent.Preferences()->FindMessage("searchbytext_shared", &stored);
    std::vector<uint8_t> bytes(stored.FlattenedSize());
    stored.Flatten(bytes.data(), uint32(bytes.size()));
    return bytes;
}

} // namespace

VELLATONE_FUZZ_SEEDS(TextHistory) {
    seeds.Add("one", StoredAfter({"Piano"}));
    seeds.Add("empty-and-accents", StoredAfter({"", "Caf\xC3\xA9", "\xE2\x99\xAA Melody"}));
    std::vector<std::string> sixteen;
    for (int i = 1; i <= 16; ++i)
        sixteen.push_back("entry " + std::to_string(i));
    seeds.Add("full", StoredAfter(sixteen));
    seeds.Add("long-entry", StoredAfter({std::string(5000, 'x')}));
}
