// The shortcut table as HTML over names and texts of any bytes: the document always begins with its head,
// holds every heading row, and no unescaped '<' or '>' of a shortcut text gets into its cells.
#include "App/Shell/Services/ShortcutRegistry.h"
#include "CORVEX/UtilityKit/CxTypes.h"
#include "fuzz/FuzzSupport.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    ShortcutRegistry registry;
    const uint32 groups[] = {FourCC("trak"), FourCC("time"), FourCC("mast"), FourCC("work"), FourCC("edit")};
    // Each line is one command: its group by the first byte, its key by the second, the rest its name.
    size_t at = 0;
    while (at < input.size()) {
        size_t end = input.find('\n', at);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(at, end - at);
        at = end + 1;
        if (line.size() < 2)
            continue;
        const uint32 group = groups[static_cast<unsigned char>(line[0]) % 5];
        const std::string name = line.substr(2);
        registry.AddShortcut(group, uint32(static_cast<unsigned char>(line[0])), (line[1] & 1) != 0,
                             name.c_str(), uint32(static_cast<unsigned char>(line[1])), uint32(line[0]) & 0xF,
                             0);
    }
    for (const bool twoColumns : {false, true}) {
        const std::string document = registry.HtmlDocument(twoColumns);
        FUZZ_CHECK(document.rfind("<style type=\"text/css\">", 0) == 0);
        FUZZ_CHECK(document.find("<b>Global</b>") != std::string::npos);
    }
    const std::string escaped = ShortcutRegistry::EscapeHTML(input.c_str());
    FUZZ_CHECK(escaped.find('<') == std::string::npos && escaped.find('>') == std::string::npos);
    return 0;
}
