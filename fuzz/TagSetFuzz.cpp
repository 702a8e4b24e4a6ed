// A record's tag text: parsing stays inside the text, and what Format writes parses back to sets that
// Format writes the same way again.
#include "BaseClasses/Libraries/TagSet.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string Formatted(const TagSet& set) {
    // The extra byte is for the terminator; the buffer starts zeroed and is copied into the string
    // up to its first zero.
    std::vector<char> out(size_t(set.TextLength()) + 1, 0);
    set.Format(out.data(), int32(out.size()));
    return out.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (data == nullptr || size == 0 || size > (1u << 16))
        return 0;
    const char* text = reinterpret_cast<const char*>(data);
    std::unique_ptr<TagSet> set(TagSetParse(text, text + size));
    const std::string first = Formatted(*set);
    std::unique_ptr<TagSet> again(TagSetParse(first.c_str()));
    // The first formatted text is the reference, not the input, which may be spelled differently
    // from what Format writes.
    if (Formatted(*again) != first)
        std::abort();

    // The input has no terminator and MergeText gets only a pointer, so a copy supplies one.
    const std::string terminated(text, size);
    TagSet merged;
    merged.SetText("a=1; b=2");
    merged.MergeText(terminated.c_str());
    // Kept small so that longer results meet the size limit passed to both calls.
    char small[16];
    merged.FormatAttributes(small, sizeof(small));
    merged.FormatUserTags(small, sizeof(small));
    // Eight entries at most, to bound the work per input.
    for (int32 i = 0; i < set->CountEntries() && i < 8; ++i) {
        const char* name = set->EntryAt(i)->name.Text();
        set->GetValue(name, small);
        set->ValueHasWord(name, "a");
        set->ValueEquals(name, "x");
    }
    TagValidate(nullptr, terminated.c_str());
    return 0;
}
