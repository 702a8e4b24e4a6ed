#include "App/Shell/Services/RecentFiles.h"

#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kRecents = "Recents";
constexpr const char* kFields[] = {"info", "path", "info2", "info3", "date"};

// A list longer than any limit the settings allow comes from a damaged file; its latest entries are read.
constexpr int32 kMaxStoredEntries = 256;

// The number of values of the field when all of them are of the type; none when any is of another type, as
// their numbering would no longer follow the entries.
int32 ValuesOfType(const CxMessage& recents, const char* field, uint32 type) {
    int32 typed = 0;
    for (const CxMessageNameInfo& info : recents.Names(type)) {
        if (std::strcmp(info.name, field) == 0)
            typed = info.count;
    }
    return recents.FindEntry(field, kCxTypeAny, typed) == nullptr ? typed : 0;
}

// The stored list as whole entries. Value i of a field belongs to entry i only while the field holds values
// of its own type alone, and as many as there are paths: a field of another type, of two types or with
// values missing would pair one entry's path with another's name or date. Such a field is set aside: the
// name and the folder are made from the path again, the track count is left empty and the date counts as
// oldest.
CxMessage ReadRecents(Context* context) {
    CxMessage stored;
    if (CxMessage* preferences = context->Preferences())
        preferences->FindMessage(kRecents, &stored);
    const int32 count = ValuesOfType(stored, "path", kCxTypeString);
    auto whole = [&](const char* field, uint32 type) { return ValuesOfType(stored, field, type) >= count; };
    const bool named = whole("info", kCxTypeString);
    const bool counted = whole("info2", kCxTypeString);
    const bool placed = whole("info3", kCxTypeString);
    const bool dated = whole("date", kCxTypeInt64);
    auto text = [&](const char* field, int32 i) {
        const char* value = nullptr;
        stored.FindString(field, &value, i);
        return std::string(value != nullptr ? value : "");
    };
    CxMessage recents;
    for (int32 i = std::max(count - kMaxStoredEntries, 0); i < count; ++i) {
        const std::string path = text("path", i);
        recents.AddString("info", (named ? text("info", i) : RecentFileName(path)).c_str());
        recents.AddString("path", path.c_str());
        recents.AddString("info2", counted ? text("info2", i).c_str() : "");
        recents.AddString("info3", (placed ? text("info3", i) : RecentFolderText(path)).c_str());
        int64 date = 0;
        if (dated)
            stored.FindInt64("date", &date, i);
        recents.AddInt64("date", date);
    }
    return recents;
}

void RemoveEntry(CxMessage& recents, int32 index) {
    for (const char* field : kFields)
        recents.RemoveData(field, kCxTypeAny, index);
}

int32 CountValues(const CxMessage& recents, const char* field) {
    int32 count = 0;
    return recents.GetInfo(field, nullptr, &count) == kCxOk ? count : 0;
}

// The entry with the oldest date (whole 64-bit seconds; an entry without one counts as oldest).
int32 OldestEntry(const CxMessage& recents) {
    const int32 count = CountValues(recents, "path");
    int32 oldest = 0;
    int64 oldestDate = 0;
    for (int32 i = 0; i < count; ++i) {
        int64 date = 0;
        recents.FindInt64("date", &date, i);
        if (i == 0 || date < oldestDate) {
            oldest = i;
            oldestDate = date;
        }
    }
    return oldest;
}

} // namespace

std::string RecentFileName(const std::string& path) {
    return WholeFileName(path.c_str());
}

std::string RecentTrackText(int32 trackCount) {
    char text[32];
    std::snprintf(text, sizeof(text), "%d track%s", int(trackCount), trackCount > 1 ? "s" : "");
    return text;
}

std::string RecentFolderText(const std::string& path) {
    size_t cut = path.rfind('/');
    if (cut == std::string::npos)
        cut = path.rfind('\\');
    return "in " + (cut == std::string::npos ? std::string() : path.substr(0, cut));
}

void AddRecent(Context* context, const char* path, int32 trackCount, int32 limit, int64 now) {
    if (context == nullptr || path == nullptr)
        return;
    CxMessage recents = ReadRecents(context);
    const char* text = nullptr;
    for (int32 i = 0; recents.FindString("info", &text, i) == kCxOk; ++i) {
        const char* stored = nullptr;
        if (recents.FindString("path", &stored, i) == kCxOk && stored != nullptr &&
            std::string(stored) == path) {
            RemoveEntry(recents, i);
            break;
        }
    }
    // The trim keeps the newest entries.
    while (CountValues(recents, "path") >= std::max<int32>(1, limit))
        RemoveEntry(recents, OldestEntry(recents));
    const std::string full = path;
    recents.AddString("info", RecentFileName(full).c_str());
    recents.AddString("path", path);
    recents.AddString("info2", RecentTrackText(trackCount).c_str());
    recents.AddString("info3", RecentFolderText(full).c_str());
    recents.AddInt64("date", now);
    context->EnsurePreferences()->ReplaceMessage(kRecents, recents);
}

void RemoveRecent(Context* context, const char* path) {
    if (context == nullptr || path == nullptr)
        return;
    CxMessage recents = ReadRecents(context);
    const char* stored = nullptr;
    for (int32 i = 0; recents.FindString("path", &stored, i) == kCxOk; ++i) {
        if (stored != nullptr && std::string(stored) == path) {
            RemoveEntry(recents, i);
            context->EnsurePreferences()->ReplaceMessage(kRecents, recents);
            return;
        }
    }
}

std::vector<RecentEntry> RecentEntries(Context* context, int32 max) {
    std::vector<RecentEntry> entries;
    if (context == nullptr)
        return entries;
    const CxMessage recents = ReadRecents(context);
    const int32 count = CountValues(recents, "path");
    for (int32 i = count - 1; i >= 0; --i) {
        RecentEntry entry;
        const char* text = nullptr;
        if (recents.FindString("path", &text, i) != kCxOk || text == nullptr)
            continue;
        entry.path = text;
        if (recents.FindString("info", &text, i) == kCxOk && text != nullptr)
            entry.name = text;
        if (recents.FindString("info2", &text, i) == kCxOk && text != nullptr)
            entry.tracks = text;
        if (recents.FindString("info3", &text, i) == kCxOk && text != nullptr)
            entry.folder = text;
        recents.FindInt64("date", &entry.date, i);
        entries.push_back(entry);
    }
    // Newest first by the whole date; entries of one date keep the order they were added in.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RecentEntry& a, const RecentEntry& b) { return a.date > b.date; });
    if (int32(entries.size()) > std::max<int32>(0, max))
        entries.resize(size_t(std::max<int32>(0, max)));
    return entries;
}
