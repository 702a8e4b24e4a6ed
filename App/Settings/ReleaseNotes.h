#pragma once
// The release notes the support page lists: a text built into the program, one line per note, lines
// separated by carriage returns. A line beginning with '=' is a version heading; any other line is a
// note, and a tab inside a note splits off a continuation shown on a row of its own.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>
#include <string_view>
#include <vector>

class ReleaseNotes {
public:
    static constexpr int32 kMaxLines = 128;

    enum class RowKind : int32 { kHeading = 0, kNote = 1, kContinuation = 2 };
    struct Row {
        RowKind kind;
        std::string text;
    };

    // One line of the text: a version heading, or a note with the continuation after its tab (the
    // version history panel's "More" shows that part).
    struct Line {
        bool heading = false;
        std::string text;
        bool hasDetail = false;
        std::string detail;
    };

    // The program's own notes, newest version first.
    static const char* Text();
    // The lines of the text: at most kMaxLines are read, and an empty line ends the list.
    static std::vector<Line> Lines(std::string_view text);
    // The rows of the text: at most kMaxLines lines are read, and an empty line ends the list.
    static std::vector<Row> Rows(std::string_view text);
};
