// A stored recent-files list of any shape (fields missing or short, of another type or of two, any dates):
// the entries read are at most the asked number, newest first; adding one more keeps the list within its
// limit, puts it first as it was given and leaves the others as they were read; removing it again gives
// the list that was read. An entry is never made of fields of different entries.
#include "App/Shell/Services/RecentFiles.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "fuzz/FuzzSupport.h"

#include <tuple>
#include <vector>

namespace {

constexpr const char* kAdded = "/fuzz/New.qvCOMP";
constexpr int32 kAll = 1 << 20;

bool Same(const RecentEntry& a, const RecentEntry& b) {
    return std::tie(a.name, a.path, a.tracks, a.folder, a.date) ==
           std::tie(b.name, b.path, b.tracks, b.folder, b.date);
}

bool SameList(const std::vector<RecentEntry>& a, const std::vector<RecentEntry>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!Same(a[i], b[i]))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CxMessage recents;
    if (size > (1u << 20) || recents.Unflatten(data, uint32(size)) != 0)
        return 0;
    Context context("recents-fuzz");
    context.EnsurePreferences()->AddMessage("Recents", recents);
    const std::vector<RecentEntry> entries = RecentEntries(&context, 8);
    FUZZ_CHECK(entries.size() <= 8);
    for (size_t i = 1; i < entries.size(); ++i)
        FUZZ_CHECK(entries[i - 1].date >= entries[i].date);

    // Without the added path among them, the entries read come back around the added one.
    const std::vector<RecentEntry> before = RecentEntries(&context, kAll);
    bool holdsAdded = false;
    for (const RecentEntry& entry : before)
        holdsAdded = holdsAdded || entry.path == kAdded;
    const int64 newest = int64(1) << 40;
    AddRecent(&context, kAdded, 2, kAll, newest);
    const std::vector<RecentEntry> added = RecentEntries(&context, kAll);
    FUZZ_CHECK(!added.empty());
    const RecentEntry made{"New.qvCOMP", kAdded, "2 tracks", "in /fuzz", newest};
    FUZZ_CHECK(Same(added[0], made) || added[0].date > newest);
    if (!holdsAdded) {
        std::vector<RecentEntry> others;
        for (const RecentEntry& entry : added)
            if (!Same(entry, made))
                others.push_back(entry);
        FUZZ_CHECK(SameList(others, before));
        RemoveRecent(&context, kAdded);
        FUZZ_CHECK(SameList(RecentEntries(&context, kAll), before));
    }

    AddRecent(&context, kAdded, 2, 4, newest);
    const std::vector<RecentEntry> after = RecentEntries(&context, 100);
    FUZZ_CHECK(!after.empty() && after.size() <= 4);
    bool found = false;
    for (const RecentEntry& entry : after)
        found = found || Same(entry, made);
    FUZZ_CHECK(found);
    return 0;
}
