#pragma once
// The debugger output of the framework's dumps: written to stderr when VELLATONE_DEBUG is set (and not
// empty), otherwise dropped. Tests capture it with a DebugOutputCapture.

#include <string>

void DebugOutput(const char* text);

// The indentation of a dump line: two spaces per nesting level, at most 32 levels.
void DebugOutputIndent(int level);

// While one exists, every DebugOutput text is appended to it instead of going to stderr.
class DebugOutputCapture {
public:
    DebugOutputCapture();
    ~DebugOutputCapture();
    DebugOutputCapture(const DebugOutputCapture&) = delete;
    DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

    std::string Text() const;
    void Clear();

private:
    friend void DebugOutput(const char* text);
    std::string captured;
    DebugOutputCapture* previous;
};
