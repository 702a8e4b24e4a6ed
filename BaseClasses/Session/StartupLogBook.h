#pragma once
// The start-up log: what the start loaded, how long it took and what failed, one line per stage as the
// start-up reports it. The shell writes it to the data folder's "Settings/startup.log" once the start
// has ended (or failed), where a user who reports a problem finds it.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <mutex>
#include <string>
#include <vector>

class StartupLogBook {
public:
    static constexpr int32 kContinues = 0x100;
    static constexpr const char* kFileName = "startup.log";

    // The program's log.
    static StartupLogBook& Get();
    // As a StartupLogFunction: adds to the program's log.
    static void Log(const char* text, int32 level);

    // Level 0 starts a line with the text; 1 appends "... OK, " and the text ("... OK" without one);
    // 2 a warning ("Warning: ", "... Warning: " on a continued line, "... Warning" without a text);
    // 3 an error the same way. kContinues added to the level keeps to the current line.
    void Add(const char* text, int32 level);
    void Clear();
    std::vector<std::string> Lines() const;
    // The lines, each ended by a line feed.
    std::string Text() const;
    // Writes the text atomically; false when it could not be written.
    bool WriteTo(const std::string& path) const;

private:
    mutable std::mutex mLock;
    std::vector<std::string> mLines;
};
