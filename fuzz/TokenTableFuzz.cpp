// Token names and values from outside (plug-in and preset names, titles) and templates that refer to
// them: the table never holds more than it has room for, stores what fits, and expanding a text without
// a brace gives the text.
#include "BaseClasses/Core/TokenTable.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (data == nullptr || size > (1u << 16))
        return 0;
    // NUL-separated: name, value, name, value, ... and a last field that is the template.
    std::string input(reinterpret_cast<const char*>(data), size);
    static TokenTable table;
    table = TokenTable{};
    size_t start = 0;
    std::string fields[2];
    int32 filled = 0;
    std::string templateText;
    while (start <= input.size()) {
        size_t end = input.find('\0', start);
        if (end == std::string::npos) {
            templateText = input.substr(start);
            break;
        }
        fields[filled++] = input.substr(start, end - start);
        start = end + 1;
        if (filled == 2) {
            const bool room = table.count < TokenTable::kMaxTokens || table.Get(fields[0].c_str()) != nullptr;
            if (table.Set(fields[0].c_str(), fields[1].c_str()) != room)
                std::abort();
            const char* stored = table.Get(fields[0].c_str());
            if (room && (stored == nullptr || fields[1].compare(0, std::strlen(stored), stored) != 0))
                std::abort();
            filled = 0;
        }
    }
    if (table.count < 0 || table.count > TokenTable::kMaxTokens)
        std::abort();
    const CxString expanded = table.Expand(templateText.c_str());
    if (templateText.find('{') == std::string::npos && expanded != templateText.c_str())
        std::abort();
    return 0;
}
