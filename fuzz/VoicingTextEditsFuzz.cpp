// The voicing text edits the voicing dialog and the voicing track make: a section put in for its note
// count, an extension entry taken out, the name read. Input: the voicing text, a 0 byte, the section, a 0
// byte, then the extension kind and the note count as two bytes.
#include "BaseClasses/Harmony/VoicingString.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <string>

namespace {

constexpr size_t kMaxInput = 1 << 14;

bool Plain(const std::string& section) {
    return !section.empty() && section.find_first_of("$@[]") == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (data == nullptr || size > kMaxInput)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t first = input.find('\0');
    const std::string text = input.substr(0, first);
    std::string section;
    std::string tail;
    if (first != std::string::npos) {
        const size_t second = input.find('\0', first + 1);
        section =
            input.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        if (second != std::string::npos)
            tail = input.substr(second + 1);
    }
    const int32 kind = tail.size() > 0 ? int32(uint8(tail[0])) : 7;
    const int32 count = tail.size() > 1 ? int32(uint8(tail[1])) : 3;

    const CxString name = VoicingName(text.c_str());
    FUZZ_CHECK(name.Text() == nullptr || std::strchr(name.Text(), '@') == nullptr);

    CxString voicing(text.c_str());
    SetVoicingSectionForCount(voicing, CxString(section.c_str()));
    // A plain section is found again under its own note count.
    if (Plain(section) && text.find_first_of("[]") == std::string::npos) {
        const CxString found =
            VoicingSectionForCount(voicing.Text(), VoicingSectionNoteCount(section.c_str()));
        FUZZ_CHECK(found.Text() != nullptr && section == found.Text());
    }
    RemoveVoicingExtensionMark(voicing, kind, count);
    (void)VoicingName(voicing.Text());
    RenameVoicing(voicing, "Custom");
    FUZZ_CHECK(std::string(VoicingName(voicing.Text()).Text() != nullptr ? VoicingName(voicing.Text()).Text()
                                                                         : "") == "Custom");
    return 0;
}
