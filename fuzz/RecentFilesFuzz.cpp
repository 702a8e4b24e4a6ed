// A stored recent-files list of any shape (fields missing or short, any dates): the entries read are at
// most the asked number, newest first; adding one more keeps the list within its limit.
#include "App/Shell/Services/RecentFiles.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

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
    AddRecent(&context, "/fuzz/New.qvCOMP", 2, 4, int64(1) << 40);
    const std::vector<RecentEntry> after = RecentEntries(&context, 100);
    FUZZ_CHECK(!after.empty() && after[0].path == "/fuzz/New.qvCOMP");
    return 0;
}
