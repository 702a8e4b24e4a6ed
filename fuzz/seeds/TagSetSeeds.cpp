/*
 * Formats two tag sets as text: one whose values hold a backslash, a semicolon, quotes, a leading
 * blank or nothing, and one with only empty values.
 */
#include "BaseClasses/Libraries/TagSet.h"
#include "fuzz/FuzzSeeds.h"

#include <string>
#include <vector>

namespace {

std::string Formatted(const TagSet& set) {
    // The extra byte holds the closing zero that ends the returned string.
    std::vector<char> out(size_t(set.TextLength()) + 1, 0);
    set.Format(out.data(), int32(out.size()));
    return out.data();
}

} // namespace

VELLATONE_FUZZ_SEEDS(TagSet) {
    TagSet set;
    set.Set("name", "Verse");
    set.Set("group2", "Pop\\Ballads");
    set.Set("@live", "");
    set.Set("@tempo", "120");
    set.SetInt("_id", 7);
    set.Set("title", "a;b \"quoted\"");
    set.Set("lead", " padded");
    seeds.Add("record", Formatted(set));
    TagSet user;
    user.Set("@rock", "");
    user.Set("@pop", "");
    seeds.Add("user", Formatted(user));
}
