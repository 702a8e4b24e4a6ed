/*
 * Records recent files in a context, then seeds the flattened list found in its preferences. Each
 * seed uses a separate context, so entries from one list do not turn up in the other.
 */
#include "App/Shell/Services/RecentFiles.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "fuzz/FuzzSeeds.h"

#include <vector>

namespace {

std::vector<uint8_t> StoredList(Context& context) {
    CxMessage recents;
    // The list is looked up by the name "Recents", which has to match the one AddRecent stores
    // under.
    context.EnsurePreferences()->FindMessage("Recents", &recents);
    std::vector<uint8_t> bytes(recents.FlattenedSize());
    recents.Flatten(bytes.data(), uint32(bytes.size()));
    return bytes;
}

} // namespace

// The lists as the file page records them.
VELLATONE_FUZZ_SEEDS(RecentFiles) {
    Context one("recents-one");
    AddRecent(&one, "/home/me/Song.qvCOMP", 3, 10, 1700000000);
    seeds.Add("one", StoredList(one));
    Context several("recents-several");
    AddRecent(&several, "/a/First.qvCOMP", 1, 3, 100);
    // The time is 4294967297, which does not fit in 32 bits; cut down to 32 bits it would read as
    // 1.
    AddRecent(&several, "/a/Second.mid", 0, 3, (int64(1) << 32) + 1);
    AddRecent(&several, "C:\\b\\Third.qvCOMP", 12, 3, 50);
    // Repeats the path of the first call with a later time, so the list meets a file it has
    // already been given.
    AddRecent(&several, "/a/First.qvCOMP", 2, 3, 200);
    seeds.Add("several", StoredList(several));
}
