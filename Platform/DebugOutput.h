#pragma once
// The debugger output of the framework's dumps: written to stderr when VELLATONE_DEBUG is set (and not
// empty), otherwise dropped. Tests capture it with a DebugOutputCapture.

#include <string>

void DebugOutput(const char* text);

// Diagnostic logging, switched on for a run (Shift held at start): the engines and the plug-in bridge
// say what they do. While it is on, DebugOutput also goes to stderr.
void SetDiagnosticLogging(bool on);
bool DiagnosticLogging();
// A printf-formatted line to DebugOutput while diagnostic logging is on; nothing otherwise.
void DiagnosticLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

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
