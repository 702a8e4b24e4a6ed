/*
 * Checks the expansion of {token} expressions against a record, and the comparisons and
 * parentheses in them. ExpandTokens puts record fields, tags and library columns in place of the
 * tokens and then works out comparisons. In plain mode just those inside parentheses count and the
 * rest is text; in condition mode the whole expression is one comparison, giving "1", "0", an
 * empty string or the text itself. EvaluateComparison and ResolveParentheses are also called
 * directly.
 */
#include "BaseClasses/Libraries/TokenExpressions.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "TestLibrary.h"

namespace {

class TokenExpressionsTest : public ::testing::Test {
protected:
    // Builds a record and puts it into the library. A null group or file becomes the id -1, which
    // stands for having none.
    Record2* Add(const char* name, const char* tags, const char* group, const char* file, int32 position) {
        Record2* record = TestLibrary::MakeRecord(name, tags);
        // MakeRecord parses null into an empty set, so the set is deleted here to get a record
        // with no tag list at all, which expansion must cope with too.
        if (tags == nullptr) {
            delete record->taglist;
            record->taglist = nullptr;
        }
        record->physical_or_virtual_group_id = group != nullptr ? library.FindOrAddGroup(group) : -1;
        record->file_id = file != nullptr ? library.FindOrAddFile(file) : -1;
        record->file_position = position;
        library.InsertRecord(record);
        return record;
    }

    std::string Expand(Record2* record, const char* expression, bool condition) {
        char out[kExpandBufferSize];
        ExpandTokens(&library, record, expression, out, condition, 0);
        return out;
    }

    TestLibrary library;
};

} // namespace

TEST_F(TokenExpressionsTest, PlainMode) {
    Record2* pop =
        Add("Ballad", "genre=pop; @live; @tempo=90; _id=7; empty=", nullptr, "/lib/Pop.qvPHRS", -1);
    Record2* live = Add("Verse", "x=1", "Live", "/lib/Pop.qvPHRS", 3);
    // The name is itself a token: {name} gives "{group}", which is expanded again to "Jazz".
    Record2* bare = Add("{group}", nullptr, "Jazz", nullptr, 0);
    struct Case {
        Record2* record;
        const char* expression;
        const char* result;
    };
    // A position of -1 prints as 0000, and a missing tag gives nothing. {shout} is answered by the
    // library's ColumnValue. {tags} lists the user tags without @, and {alltags} skips _id. A
    // token that cannot be resolved has its opening brace turned into "!", and an unclosed one
    // stays as it is. Ordering two words, as in (a>b), yields an empty result. Nested parentheses
    // are worked out from the inside and the outer pair is left as text: (1&&1).
    const Case kCases[] = {
        {pop, "{filenamenoext}\\{group}", "Pop\\"},
        {live, "{filenamenoext}\\{group}", "Pop\\Live"},
        {pop, "{position}", "0000"},
        {live, "{position}", "0003"},
        {pop, "{filename}|{fullpath}", "Pop.qvPHRS|/lib/Pop.qvPHRS"},
        {pop, "{name} (5>3)", "Ballad 1"},
        {pop, "{name} (live)", "Ballad (live)"},
        {pop, "(abc", "<error: no closing parenthesis>"},
        {pop, "x (abc", "x <error: no closing parenthesis>"},
        {pop, "(a>b)", "()"},
        {pop, "{genre}/{empty}/{missing}/{shout}/{flags}", "pop/empty//BALLAD/0"},
        {pop, "{tags}", "live; tempo=90; "},
        {pop, "{alltags}", "genre=pop; @live; @tempo=90; empty; "},
        {pop, "{1bad} {ok", "!1bad} {ok"},
        {bare, "{name}", "Jazz"},
        {bare, "{creationdate}", "!creationdate}"},
        {pop, "(1&&0||1) (4==4&&8==8) ((4==4)&&(8==8))", "1 0 (1&&1)"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Expand(c.record, c.expression, false), c.result) << c.expression;
}

TEST_F(TokenExpressionsTest, ConditionMode) {
    Record2* six = Add("A", "style=rock", "Pop", nullptr, -1);
    six->flags = 6;
    Record2* eight = Add("B", "other=1", nullptr, nullptr, -1);
    eight->flags = 8;
    Record2* ten = Add("C", "x=1", nullptr, nullptr, -1);
    ten->flags = 10;
    struct Case {
        Record2* record;
        const char* expression;
        const char* result;
    };
    // A leading zero makes a number octal: 0012 is 1*8+2 = 10 and equals the flags of the third
    // record, while 12 does not. For & the bits count, so 6&4 is 4 and true, 8&4 is 0 and false. $
    // asks whether the left text contains the right one, in any case, and !$ is its opposite. The
    // space in "5 >3" keeps the left side from being a number, so the ordering has no result.
    const Case kCases[] = {
        {six, "{flags}&4", "1"},
        {eight, "{flags}&4", "0"},
        {six, "{group}==pop", "1"},
        {eight, "{style}!=\"\"", "0"},
        {six, "{style}!=\"\"", "1"},
        {ten, "{flags}==0012", "1"},
        {ten, "{flags}==12", "0"},
        {ten, "{flags}==09", "0"},
        {six, "({flags}&2)&&({group}==Pop)", "1"},
        {six, "{style}$OC", "1"},
        {six, "{style}!$oc", "0"},
        {six, "5 >3", ""},
        {six, "(abc", "<error: no closing parenthesis>"},
        {six, "x (abc", ""},
        {six, "{group}", "Pop"},
        {six, "{1x}==1", "0"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Expand(c.record, c.expression, true), c.result) << c.expression;
}

TEST_F(TokenExpressionsTest, ComparisonResults) {
    char out[kExpandBufferSize];
    EXPECT_TRUE(EvaluateComparison("1&&0||1", out, true));
    EXPECT_STREQ(out, "1");
    // Without an operator the text is handed through and the return value is false. A lone "!" is
    // no operator either, so "a!b" comes back unchanged.
    EXPECT_FALSE(EvaluateComparison("plain text", out, true));
    EXPECT_STREQ(out, "plain text");
    EXPECT_FALSE(EvaluateComparison("a<b", out, true));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(EvaluateComparison("a!b", out, true));
    EXPECT_STREQ(out, "a!b");
    EXPECT_TRUE(EvaluateComparison("3>-2", out, true));
    EXPECT_STREQ(out, "1");
    // The error text goes into the same buffer as a result would, so the return value is what
    // tells the two apart.
    EXPECT_FALSE(ResolveParentheses("(1", out, false));
    EXPECT_STREQ(out, "<error: no closing parenthesis>");

    // Each operator's spellings: a two-character form is never read as its first character.
    const std::pair<const char*, const char*> kForms[] = {
        {"3==3", "1"}, {"3=4", "0"},     {"3!=4", "1"},     {"3<>3", "0"},   {"ab<>AB", "0"}, {"3<=3", "1"},
        {"3<3", "0"},  {"4>=5", "0"},    {"4>3", "1"},      {"6&&2", "1"},   {"6&1", "0"},    {"0||0", "0"},
        {"0|1", "1"},  {"Bass$AS", "1"}, {"Bass!$as", "0"}, {"ab!=AB", "0"}, {"ab==AB", "1"}, {"a<=b", ""}};
    for (const auto& [text, result] : kForms) {
        EvaluateComparison(text, out, true);
        EXPECT_STREQ(out, result) << text;
    }

    // Results never pass the buffer.
    Record2* record = Add(std::string(255, 'n').c_str(), "x=1", nullptr, nullptr, -1);
    // Five names ask for 1275 characters, more than the buffer holds. The output stops one short
    // of its size, which leaves room for the terminator.
    ExpandTokens(&library, record, "{name}{name}{name}{name}{name}", out, false, 0);
    EXPECT_EQ(std::string(out).size(), size_t(kExpandBufferSize - 1));
}
