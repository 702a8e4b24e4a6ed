#pragma once
// The recent-files lists: "Recents" nested in a context's preference message (so it reaches the settings
// file with that context), five parallel fields per entry, index 0 the oldest: "info" (the file name),
// "path", "info2" ("%d track%s"), "info3" ("in " and the folder) and "date" (seconds since 1970 UTC).

#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>
#include <vector>

class Context;
class CxMessage;

struct RecentEntry {
    std::string name;
    std::string path;
    std::string tracks;
    std::string folder;
    int64 date = 0;
};

// Enters the path as the newest entry: an entry of the same path (byte for byte) leaves first, then the
// oldest ones while the list holds limit entries or more (a limit below 1 counts as 1).
void AddRecent(Context* context, const char* path, int32 trackCount, int32 limit, int64 now);
// Removes the first entry of the path; nothing when there is none.
void RemoveRecent(Context* context, const char* path);
// The entries, newest first, at most max.
std::vector<RecentEntry> RecentEntries(Context* context, int32 max);

// The entry's texts as AddRecent writes them.
std::string RecentFileName(const std::string& path);
std::string RecentTrackText(int32 trackCount);
std::string RecentFolderText(const std::string& path);
