// Chord voicing library files: every record line the library accepts is written and read again, and reads
// back as the same voicing string.
#include "BaseClasses/Libraries/ChordVoicingDB.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>

namespace {

constexpr size_t kMaxInput = 1 << 16;
constexpr int32 kMaxLines = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (data == nullptr || size > kMaxInput)
        return 0;
    static ChordVoicingDB* library = new ChordVoicingDB(nullptr);
    ForEachLibraryLine(data, size, kMaxLines, [&](PropertyList& line) {
        Record2 record;
        if (library->ReadRecord(&record, &line) == 0) {
            Record2 reread;
            FUZZ_CHECK(RewriteLibraryRecord(*library, &record, &reread));
            const bool same = std::strcmp(static_cast<CxString*>(record.object)->Text(),
                                          static_cast<CxString*>(reread.object)->Text()) == 0;
            library->DeleteObject(&reread);
            FUZZ_CHECK(same);
        }
        library->DeleteObject(&record);
    });
    return 0;
}
