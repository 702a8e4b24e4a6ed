// Chord progression library files: every record line the library accepts is written and read again, and
// reads back with the same number of chords and lengths.
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionDB.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr size_t kMaxInput = 1 << 16;
constexpr int32 kMaxLines = 4096;

bool SameLengths(const ChordProgression& a, const ChordProgression& b) {
    if (a.CountChords() != b.CountChords())
        return false;
    // Lengths are written only when the first chord has one.
    if (a.CountChords() == 0 || a.ChordAt(0)->length <= 0)
        return true;
    for (int32 i = 0; i < a.CountChords(); ++i) {
        if (a.ChordAt(i)->length != b.ChordAt(i)->length)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (data == nullptr || size > kMaxInput)
        return 0;
    static StandardHarmonyLibraries* libraries = new StandardHarmonyLibraries();
    static ChordProgressionDB* library = new ChordProgressionDB(nullptr);
    (void)libraries;
    ForEachLibraryLine(data, size, kMaxLines, [&](PropertyList& line) {
        Record2 record;
        if (library->ReadRecord(&record, &line) == 0) {
            const auto* progression = static_cast<const ChordProgression*>(record.object);
            FUZZ_CHECK(progression != nullptr);
            char column[256];
            for (const char* key :
                 {"progkind", "chordcount", "length", "namewithlength", "complexity", "chordlist"})
                FUZZ_CHECK(library->ColumnValue(&record, key, column, int32(sizeof(column))));
            Record2 reread;
            FUZZ_CHECK(RewriteLibraryRecord(*library, &record, &reread));
            FUZZ_CHECK(SameLengths(*progression, *static_cast<const ChordProgression*>(reread.object)));
            library->DeleteObject(&reread);
        }
        library->DeleteObject(&record);
    });
    return 0;
}
