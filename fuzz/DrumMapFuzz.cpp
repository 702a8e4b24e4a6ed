// The 'drm0' block of a drum track: a read stays inside the block (no more notes than its bytes can
// hold, at most 128 shown), and what it read writes a block that reads back to the same map.
#include "BaseClasses/Libraries/DrumMapDB.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>

namespace {

bool SameMap(const DrumMap& a, const DrumMap& b) {
    if (std::strcmp(a.name, b.name) != 0 || a.notes.CountItems() != b.notes.CountItems())
        return false;
    for (int32 i = 0; i < a.notes.CountItems(); ++i) {
        const DrumNote* x = a.notes.NoteAt(i);
        const DrumNote* y = b.notes.NoteAt(i);
        if (std::strcmp(x->name, y->name) != 0 || x->note != y->note || x->show != y->show)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (data == nullptr || size > (1 << 20))
        return 0;
    CxBuffer in(data, int32(size));
    DrumMap map;
    if (map.Read(&in) != 0) {
        FUZZ_CHECK(map.notes.CountItems() == 0);
        return 0;
    }
    FUZZ_CHECK(size_t(map.notes.CountItems()) * 9 <= size);
    FUZZ_CHECK(map.shown_count >= 0 && map.shown_count <= kMaxShownNotes);
    for (int32 i = 0; i < map.shown_count; ++i)
        FUZZ_CHECK(map.shown_index[i] < map.notes.CountItems() || map.notes.CountItems() > 255);
    CxBuffer out;
    map.Write(&out);
    CxBuffer again(out.buffer, out.offset);
    DrumMap reread;
    FUZZ_CHECK(reread.Read(&again) == 0);
    FUZZ_CHECK(SameMap(map, reread));
    return 0;
}
