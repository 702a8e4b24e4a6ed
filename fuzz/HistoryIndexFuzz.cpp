// Version history index files: an index the reader accepts formats back to bytes it reads the same, and
// a history opened over any index answers its queries without looping or reading outside the list.
#include "BaseClasses/Session/History.h"
#include "fuzz/FuzzSupport.h"

#include <sys/stat.h>

#include <cstring>
#include <vector>

namespace {

bool SameEntries(const std::vector<HistoryEntry>& a, const std::vector<HistoryEntry>& b) {
    // Comparing the sizes first keeps the index into b in range below.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].id != b[i].id || a[i].branch != b[i].branch || a[i].flags != b[i].flags ||
            a[i].year != b[i].year || a[i].second != b[i].second ||
            std::strcmp(a[i].description, b[i].description) != 0)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The largest input taken is 65536 bytes.
    if (data == nullptr || size > (1 << 16))
        return 0;
    std::vector<HistoryEntry> entries;
    // Parsed directly first, so that the history opened below can be held to the same verdict and
    // entry count.
    const bool accepted = History::ParseIndex(data, size, entries);
    if (accepted) {
        const std::vector<uint8> again = History::FormatIndex(entries);
        std::vector<HistoryEntry> reread;
        FUZZ_CHECK(History::ParseIndex(again.data(), again.size(), reread));
        FUZZ_CHECK(SameEntries(entries, reread));
    }

    const std::string composition = FuzzScratchFolder() + "/Song.qvCOMP";
    const std::string folder = composition + ".history";
    // The composition is written empty; the input goes only into the index inside its ".history"
    // folder. That folder may remain from an earlier input, so the result of mkdir is not looked
    // at.
    FuzzWriteFile(composition, data, 0);
    ::mkdir(folder.c_str(), 0755);
    FuzzWriteFile(folder + "/index", data, size);
    History history;
    history.Open(composition.c_str());
    // The first entry is not counted as a version: three accepted entries give two versions, and a
    // refused index gives none.
    FUZZ_CHECK(history.CountVersions() == (accepted ? int32(entries.size()) - 1 : 0));
    for (int32 n = 0; n < history.CountVersions(); ++n) {
        int32 id = 0;
        history.GetVersionInfo(n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &id,
                               nullptr);
        const int32 previous = history.PreviousVersion(id);
        const int32 next = history.NextVersion(id);
        // -1 means there is no neighbour. Any other id must sit above index 0, the entry left out
        // of the count, so a damaged tree cannot lead a caller to it.
        FUZZ_CHECK(previous == -1 || history.IndexOfVersion(previous) > 0);
        FUZZ_CHECK(next == -1 || history.IndexOfVersion(next) > 0);
    }
    // Removals over a tree read from outside stay bounded as well.
    if (history.CountVersions() > 0) {
        int32 first = 0;
        history.GetVersionInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &first,
                               nullptr);
        history.DeleteVersionsBefore(first);
        // The current id is asked for only now, after the first removal has had its chance to
        // change the list.
        history.DeleteVersionsAfter(history.CurrentVersionId(), 0);
    }
    history.Close();
    return 0;
}
