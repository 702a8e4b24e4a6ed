#pragma once
// ToolArguments: the command line of one of the small programs beside the application, read the one way
// they all share. "--help" (or "-h") prints the usage on standard output and ends with 0; a bad argument
// prints a message naming it and the usage on standard error and ends with 2; a failure of the work itself
// prints a message and ends with 1. Numbers are taken whole (every character a digit, an optional sign)
// and only inside the range the option allows.
//
//     ToolArguments arguments("gmgen", "usage: gmgen DIR\n", argc, argv);
//     while (!arguments.AtEnd()) {
//         if (arguments.Number("--size", 1, 64, &size)) continue;
//         if (const char* word = arguments.Operand()) { folder = word; continue; }
//         return arguments.Unknown();
//     }
//     if (arguments.HasError()) return arguments.ErrorStatus();

#include <cstdint>
#include <string>

class ToolArguments {
public:
    static constexpr int kDone = 0;
    static constexpr int kFailed = 1;
    static constexpr int kBadArguments = 2;

    ToolArguments(const char* program, const char* usage, int argc, char** argv);

    // True when the command line asks for the usage anywhere; Help prints it and gives 0.
    bool WantsHelp() const;
    int Help() const;

    bool AtEnd() const { return mNext >= mArgc || mError; }
    // The word to be read next (null at the end).
    const char* Peek() const { return mNext < mArgc ? mArgv[mNext] : nullptr; }

    // Each of these reads the option when the next word is its name and answers true; a missing or bad
    // value is an error (HasError) that names the option. Otherwise they read nothing and answer false.
    bool Flag(const char* name);
    bool Text(const char* name, const char** value);
    bool Number(const char* name, int64_t low, int64_t high, int64_t* value);
    bool Real(const char* name, double low, double high, double* value);
    // The next word when it is no option (does not begin with "-", or is "-" itself); null otherwise.
    const char* Operand();

    // The one operand of a program that takes nothing else; null (and an error naming what is missing,
    // or what is too many) otherwise.
    const char* SingleOperand(const char* what);
    // The next word is no option this program knows, or one operand too many: an error naming it.
    int Unknown();
    // Records the message (printf form) as the error and gives kBadArguments.
    int Bad(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool HasError() const { return mError; }
    // Prints the recorded error with the usage on standard error and gives kBadArguments.
    int ErrorStatus() const;
    // Prints "program: message" on standard error and gives kFailed.
    int Fail(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    // The text as a whole decimal number inside [low, high]; false for anything else.
    static bool ParseWhole(const char* text, int64_t low, int64_t high, int64_t* value);
    static bool ParseReal(const char* text, double low, double high, double* value);

    // The folder a tool writes into: one that exists, or a missing one whose parent folder exists (made
    // here). A file in its place, or a missing parent, gives a message and kFailed; kDone otherwise.
    int PrepareOutputFolder(const std::string& folder) const;
    // True when both paths name the same existing file (through links and different spellings too).
    static bool SameFile(const std::string& a, const std::string& b);

private:
    const char* mProgram;
    const char* mUsage;
    int mArgc;
    char** mArgv;
    int mNext = 1;
    bool mError = false;
    std::string mMessage;
};
