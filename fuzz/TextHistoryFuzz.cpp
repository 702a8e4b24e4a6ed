// A text field's recent entries as the settings file stores them (the flattened "<name>_shared"
// message): the history reads at most its fifteen entries, none longer than its limit and none cut
// inside a character, and a text added afterwards is stored with the bounded list, newest last.
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/Utf8Text.h"
#include "Duolith/Widgets/TextHistory.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    CxMessage stored;
    if (stored.Unflatten(data, uint32(size)) != 0)
        return 0;
    Context parent("panel");
    parent.EnsurePreferences()->AddMessage("searchbytext_shared", stored);
    auto* history = new TextHistory("searchbytext", &parent);
    history->Load();
    const std::vector<CxString> entries = history->Entries();
    FUZZ_CHECK(int32(entries.size()) <= TextHistory::kMaximum);
    for (size_t i = 0; i < entries.size(); ++i) {
        const CxString& entry = entries[i];
        FUZZ_CHECK(entry.Length() <= TextHistory::kMaximumEntryBytes);
        // A well-formed stored entry is never cut inside a character.
        const char* original = nullptr;
        FUZZ_CHECK(stored.FindString("recent", &original, int32(i)) == kCxOk);
        if (Utf8Text::IsWellFormed(original, std::strlen(original)))
            FUZZ_CHECK(Utf8Text::IsWellFormed(entry.Text(), size_t(entry.Length())));
    }
    history->Add("fuzz entry");
    history->Load();
    const std::vector<CxString> after = history->Entries();
    FUZZ_CHECK(!after.empty() && int32(after.size()) <= TextHistory::kMaximum);
    bool found = false;
    for (const CxString& entry : after)
        found = found || entry == "fuzz entry";
    FUZZ_CHECK(found);
    CxMessage written;
    FUZZ_CHECK(parent.Preferences()->FindMessage("searchbytext_shared", &written) == kCxOk);
    int32 count = 0;
    FUZZ_CHECK(written.GetInfo("recent", nullptr, &count) == kCxOk);
    FUZZ_CHECK(count == int32(after.size()));
    return 0;
}
