/*
 * Runs a table of flag words through TextStyleTags. Both strings start as "old", so the results
 * must replace their content, not extend it.
 */
#include "CORVEX/RenderingKit/TextStyleTags.h"

#include <gtest/gtest.h>

namespace {

TEST(TextStyleTagsTest, TagsFollowTheFixedOrder) {
    struct Case {
        uint32 flags;
        const char* opening;
        const char* closing;
    };
    // 35 is 0x23, bits 0, 1 and 5. Closing tags repeat the opening order, not its reverse, and
    // unknown bits add nothing.
    const Case cases[] = {
        {0, "", ""},
        {0x1, "[b]", "[/b]"},
        {35, "[b][i][n]", "[/b][/i][/n]"},
        {0x7A7, "[b][i][m][k][l][n][u][t]", "[/b][/i][/m][/k][/l][/n][/u][/t]"},
        {0x8 | 0x10 | 0x40 | 0x800, "", ""},
    };
    for (const Case& c : cases) {
        CxString opening("old");
        CxString closing("old");
        TextStyleTags(c.flags, opening, closing);
        EXPECT_STREQ(opening.Text(), c.opening) << c.flags;
        EXPECT_STREQ(closing.Text(), c.closing) << c.flags;
    }
}

} // namespace
