// The language file: whatever it holds parses into entries whose texts are looked up safely, and the
// entries written out again as a language file parse back to the same entries.
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/LanguageTable.h"
#include "fuzz/FuzzSupport.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<int32, std::string>>;

// The file of one language, in a folder of its own.
const std::string& LanguageFolder() {
    static const std::string folder = [] {
        const std::string path = FuzzScratchFolder() + "/languages";
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

Entries Parse(const uint8_t* data, size_t size) {
    FuzzWriteFile(LanguageFolder() + "/Fuzzish (fz)", data, size);
    LanguageTable table(LanguageFolder().c_str());
    FUZZ_CHECK(table.CountLanguages() == 1);
    Entries entries;
    if (table.ParseFile(0) != 0) {
        FUZZ_CHECK(size == 0);
        return entries;
    }
    const CxList& list = *table.LanguageAt(0)->entries;
    for (int32 i = 0; i < list.CountItems(); ++i) {
        const auto* entry = static_cast<const LanguageEntry*>(list.ItemAt(i));
        entries.emplace_back(entry->id, entry->text);
    }
    // Parsed once: choosing the language keeps its entries.
    FUZZ_CHECK(table.SelectByName("FZ") == 0);
    FUZZ_CHECK(table.LanguageAt(0)->entries->CountItems() == int32(entries.size()));
    for (const auto& entry : entries)
        FUZZ_CHECK(table.Text(entry.first) != nullptr);
    FUZZ_CHECK(table.Text(-1) != nullptr);
    return entries;
}

// The file format: the number, a blank, the text quoted with backslash escapes.
std::string LanguageFile(const Entries& entries) {
    std::string file = "// written again\n";
    for (const auto& [id, text] : entries) {
        file += std::to_string(id) + " \"";
        for (char c : text) {
            if (c == '\n')
                file += "\\n";
            else if (c == '\\' || c == '"')
                file += std::string("\\") + c;
            else
                file += c;
        }
        file += "\"\r\n";
    }
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    const Entries entries = Parse(data, size);
    if (entries.empty())
        return 0;
    const std::string file = LanguageFile(entries);
    FUZZ_CHECK(Parse(reinterpret_cast<const uint8_t*>(file.data()), file.size()) == entries);
    return 0;
}
