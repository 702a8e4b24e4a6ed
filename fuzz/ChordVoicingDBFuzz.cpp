// Chord voicing library files: every record line the library accepts is written and read again, and reads
// back as the same voicing string.
#include "BaseClasses/Libraries/ChordVoicingDB.h"
#include "BaseClasses/Libraries/PropertyList.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kMaxInput = 1 << 16;
constexpr int32 kMaxLines = 4096;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (data == nullptr || size > kMaxInput)
        return 0;
    static ChordVoicingDB* library = new ChordVoicingDB(nullptr);
    PropertyList file;
    if (file.SetToFileBytes(data, size) != 0)
        return 0;
    for (int32 lines = 0; lines < kMaxLines && file.cursor < file.TextEnd() && *file.cursor != 0; ++lines) {
        if (*file.cursor != '#' && *file.cursor != '\r' && *file.cursor != '\n') {
            PropertyList line(file, false);
            Record2 record;
            if (library->ReadRecord(&record, &line) == 0) {
                PropertyList out;
                library->WriteRecord(&record, &out);
                out.EndLine();
                PropertyList again(out.Text(), out.TextEnd());
                Record2 reread;
                if (library->ReadRecord(&reread, &again) != 0)
                    std::abort();
                const bool same = std::strcmp(static_cast<CxString*>(record.object)->Text(),
                                              static_cast<CxString*>(reread.object)->Text()) == 0;
                library->DeleteObject(&reread);
                if (!same)
                    std::abort();
            }
            library->DeleteObject(&record);
        }
        if (file.NextLine() != 0)
            break;
    }
    return 0;
}
