/*
 * Cuts a line into tokens in one forward scan with a separate open flag for each kind of quote.
 * SplitCommandLine starts each read where the previous token's next, moved past blanks, points.
 */
#include "CORVEX/ApplicationKit/CxCommandLine.h"

CxCommandLineToken ReadCommandLineToken(std::string_view line, std::size_t start) {
    CxCommandLineToken token;
    bool doubleOpen = false;
    bool singleOpen = false;
    std::size_t position = start;
    while (position < line.size()) {
        char c = line[position++];
        if (c == '"' || c == '\'') {
            bool& own = c == '"' ? doubleOpen : singleOpen;
            bool other = c == '"' ? singleOpen : doubleOpen;
            if (!own) {
                own = true;
                // A quote opening after kept text stays while the closing one is dropped: a"b c"
                // gives a"b c.
                if (!token.text.empty())
                    token.text += c;
                continue;
            }
            own = false;
            // Closing one kind inside the other is plain text, so the token goes on.
            if (!other) {
                token.next = position;
                return token;
            }
            token.text += c;
            continue;
        }
        if (c == ' ' && !doubleOpen && !singleOpen) {
            token.next = position;
            return token;
        }
        token.text += c;
    }
    token.next = position;
    token.reachedEnd = true;
    return token;
}

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> tokens;
    CxCommandLineToken token = ReadCommandLineToken(line, 0);
    tokens.push_back(token.text);
    std::size_t position = token.next;
    while (!token.reachedEnd) {
        while (position < line.size() && (line[position] == ' ' || line[position] == '\t'))
            ++position;
        // A token ended by a space has not set reachedEnd, so trailing blanks would otherwise add
        // an empty token.
        if (position >= line.size())
            break;
        token = ReadCommandLineToken(line, position);
        tokens.push_back(token.text);
        position = token.next;
    }
    return tokens;
}
