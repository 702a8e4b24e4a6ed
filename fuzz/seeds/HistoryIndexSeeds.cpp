/*
 * Formats history indexes for a new, a linear and a branched history. Header and Version both fill
 * a HistoryEntry, and the header goes first in the list.
 */
#include "BaseClasses/Session/History.h"
#include "fuzz/FuzzSeeds.h"

#include <cstring>
#include <vector>

namespace {

// The time is fixed so that the seeds come out the same on each run.
HistoryEntry Version(int32 id, int32 branch, uint8 flags, const char* description) {
    HistoryEntry entry;
    entry.id = id;
    entry.branch = branch;
    entry.flags = flags;
    entry.year = 126;
    entry.month = 3;
    entry.day = 14;
    entry.hour = 15;
    entry.minute = 9;
    entry.second = 26;
    // At most kDescriptionSize - 1 bytes are copied, which leaves the last one untouched.
    std::strncpy(entry.description, description, HistoryEntry::kDescriptionSize - 1);
    return entry;
}

// A header reuses the entry's fields: id holds the current version and branch the next id to give
// out, as in (3, 4) after three versions.
HistoryEntry Header(int32 current, int32 next) {
    HistoryEntry header;
    header.id = current;
    header.branch = next;
    return header;
}

} // namespace

VELLATONE_FUZZ_SEEDS(HistoryIndex) {
    seeds.Add("new", History::FormatIndex({Header(0, 1)}));
    seeds.Add("linear",
              History::FormatIndex({Header(3, 4), Version(1, 0, 0, "Composition opened"),
                                    Version(2, 0, 0, "Chord changed"),
                                    Version(3, 0, HistoryEntry::kPluginStateChanged, "Track added")}));
    // Two branches forked at version 2, the second one current.
    seeds.Add("tree",
              History::FormatIndex({Header(6, 7), Version(1, 0, 0, "Composition opened"),
                                    Version(2, 0, 0, "Phrase moved"), Version(3, 0, 0, "Phrase deleted"),
                                    Version(4, 2, HistoryEntry::kBranchStart, "Tempo changed"),
                                    Version(5, 2, 0, "Tempo changed again"),
                                    Version(6, 2, HistoryEntry::kBranchStart, "*Note editing finished")}));
}
