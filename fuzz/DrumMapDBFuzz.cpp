// Drum map files: the library makes one drum map of a file's note lines, never with an empty note list,
// with every name within its field.
#include "BaseClasses/Libraries/DrumMapDB.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (data == nullptr || size > (1 << 16))
        return 0;
    const std::string folder = FuzzScratchFolder() + "/drummaps";
    std::filesystem::create_directories(folder);
    FuzzWriteFile(folder + "/Kit.qvDRUM", data, size);
    DrumMapDB library(folder.c_str());
    FUZZ_CHECK(library.CountRecords() <= 1);
    if (DrumMap* map = library.FindDrumMap("Kit")) {
        FUZZ_CHECK(map->notes.CountItems() > 0);
        FUZZ_CHECK(size_t(map->notes.CountItems()) <= size);
        for (int32 i = 0; i < map->notes.CountItems(); ++i)
            FUZZ_CHECK(std::strlen(map->notes.NoteAt(i)->name) < size_t(kDrumNameSize));
        map->RebuildShownNotes();
        FUZZ_CHECK(map->shown_count <= kMaxShownNotes);
    }
    return 0;
}
