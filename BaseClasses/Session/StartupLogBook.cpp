#include "BaseClasses/Session/StartupLogBook.h"

#include "CORVEX/UtilityKit/FileHelpers.h"

namespace {

// A line is at most this long: a stage that reports without end cannot grow the log without bound.
constexpr size_t kLongestLine = 4096;
constexpr size_t kMostLines = 2000;

} // namespace

StartupLogBook& StartupLogBook::Get() {
    static StartupLogBook book;
    return book;
}

void StartupLogBook::Log(const char* text, int32 level) {
    Get().Add(text, level);
}

void StartupLogBook::Add(const char* text, int32 level) {
    const bool continues = (level & kContinues) != 0;
    const int32 kind = level & 0xFF;
    // One entry, one line: a message of several lines is joined.
    std::string body;
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
        if (*c != '\n')
            body.push_back(*c);
        else if (!body.empty() && body.back() != ' ')
            body.push_back(' ');
    }
    std::string addition;
    switch (kind) {
    case 1:
        addition = body.empty() ? "... OK" : "... OK, " + body;
        break;
    case 2:
    case 3: {
        const char* word = kind == 2 ? "Warning" : "Error";
        if (body.empty())
            addition = std::string("... ") + word;
        else
            addition = std::string(continues ? "... " : "") + word + ": " + body;
        break;
    }
    default:
        addition = body;
        break;
    }
    std::lock_guard<std::mutex> guard(mLock);
    // Closing texts and continued lines append; a new stage, or a warning or error of its own, starts one.
    const bool append = !mLines.empty() && (kind == 1 || continues || (kind >= 2 && body.empty()));
    if (append) {
        std::string& line = mLines.back();
        line.append(addition, 0, kLongestLine > line.size() ? kLongestLine - line.size() : 0);
        return;
    }
    if (mLines.size() >= kMostLines)
        return;
    mLines.push_back(addition.substr(0, kLongestLine));
}

void StartupLogBook::Clear() {
    std::lock_guard<std::mutex> guard(mLock);
    mLines.clear();
}

std::vector<std::string> StartupLogBook::Lines() const {
    std::lock_guard<std::mutex> guard(mLock);
    return mLines;
}

std::string StartupLogBook::Text() const {
    std::string text;
    for (const std::string& line : Lines())
        text.append(line).append(1, '\n');
    return text;
}

bool StartupLogBook::WriteTo(const std::string& path) const {
    const std::string text = Text();
    return WriteFileAtomically(path.c_str(), text.data(), text.size()) >= 0;
}
