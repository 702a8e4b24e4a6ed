#pragma once
// The command-line tokenizer: tokens are separated by spaces (spaces and tabs are skipped before each
// argument); double and single quotes each switch grouping on and off, a token ending at the quote that
// closes the last open kind; quotes that open a token before any kept character are dropped; backslashes
// are plain characters; the end of the line ends every token.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct CxCommandLineToken {
    std::string text;
    // Where the next token's blank-skipping starts: just after the character that ended this token.
    std::size_t next = 0;
    // The token ended at the end of the line rather than at a space or a closing quote.
    bool reachedEnd = false;
};

// Reads the token that starts exactly at `start` (no blanks are skipped).
CxCommandLineToken ReadCommandLineToken(std::string_view line, std::size_t start);

// Splits a whole line: the first token starts at the first character (a leading space gives an empty
// first token); each further token follows skipped spaces and tabs. Blanks at the end give no token.
std::vector<std::string> SplitCommandLine(std::string_view line);
