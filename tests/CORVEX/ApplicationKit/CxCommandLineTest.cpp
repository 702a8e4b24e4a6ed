/*
 * Feeds quoted command lines to the tokenizer and compares what comes back. One test splits whole
 * lines with SplitCommandLine, the other reads only the first token and checks where reading would
 * resume. Lines and expected tokens both pass through Quotes, so no case can hold a literal Q or
 * S.
 */
#include "CORVEX/ApplicationKit/CxCommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Q stands for a double quote and S for a single quote, as in the examples the tokenizer is built to.
std::string Quotes(std::string text) {
    for (char& c : text) {
        if (c == 'Q')
            c = '"';
        else if (c == 'S')
            c = '\'';
    }
    return text;
}

TEST(CxCommandLineTest, SplitsTheExampleLines) {
    struct Case {
        const char* line;
        std::vector<std::string> tokens;
    };
    // A blank before the first token yields an empty token, and so does an empty line, while later
    // runs of blanks and tabs are skipped.
    const Case cases[] = {
        {"aQb cQd", {"aQb c", "d"}},
        {"QC:\\Program Files\\x.exeQ", {"C:\\Program Files\\x.exe"}},
        {"SitSSsS", {"it", "s"}},
        {"QaSbSQ", {"aSbS"}},
        {"Qa Sb Q cS", {"a Sb Q c"}},
        {"Qa Sb c dQ", {"a Sb c dQ"}},
        {"prog  \t a   \t b  ", {"prog", "a", "b"}},
        {"prog a\tb", {"prog", "a\tb"}},
        {"prog SS QQ", {"prog", "", ""}},
        {"prog Qunterminated rest of line", {"prog", "unterminated rest of line"}},
        {"QSboth openedSQ x", {"both openedS", "x"}},
        {" prog", {"", "prog"}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected;
        for (const std::string& token : c.tokens)
            expected.push_back(Quotes(token));
        EXPECT_EQ(SplitCommandLine(Quotes(c.line)), expected) << c.line;
    }
}

TEST(CxCommandLineTest, FirstTokenTellsWhetherItReachedTheEndOfTheLine) {
    struct Case {
        const char* line;
        const char* token;
        bool reachedEnd;
        size_t next;
    };
    // next is an index into the line: 5 in the third case, past the blank, but 9 after a closing
    // quote, the blank itself. QprogQ does not count as reaching the end, though next equals its
    // length of 6.
    const Case cases[] = {
        {"prog", "prog", true, 4},
        {"QprogQ", "prog", false, 6},
        {"prog -vst", "prog", false, 5},
        {"Qmy progQ -x", "my prog", false, 9},
    };
    for (const Case& c : cases) {
        CxCommandLineToken token = ReadCommandLineToken(Quotes(c.line), 0);
        EXPECT_EQ(token.text, Quotes(c.token)) << c.line;
        EXPECT_EQ(token.reachedEnd, c.reachedEnd) << c.line;
        EXPECT_EQ(token.next, c.next) << c.line;
    }
}

} // namespace
