// The guitar chord table file: a read never runs past the image, keeps symbols below the limit, and the
// entries it keeps format into an image that reads back to the same entries, plain or scrambled.
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/GuitarChordTable.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

bool SameEntries(const GuitarChordTable& a, const GuitarChordTable& b) {
    if (a.CountChords() != b.CountChords())
        return false;
    for (int32 i = 0; i < a.CountChords(); ++i) {
        const auto& x = a.Entries()[size_t(i)];
        const auto& y = b.Entries()[size_t(i)];
        if (x.symbol != y.symbol || std::memcmp(x.frets, y.frets, sizeof(x.frets)) != 0)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8> input(data, data + size);
    GuitarChordTable table;
    table.SetBytes(data, size);
    FUZZ_CHECK(size == 0 || std::memcmp(input.data(), data, size) == 0);
    for (const auto& entry : table.Entries())
        FUZZ_CHECK(entry.symbol.size() < size_t(GuitarChordTable::kMaxSymbolLength));
    for (bool scrambled : {false, true}) {
        const std::vector<uint8> image = GuitarChordTable::Format(table.Entries(), scrambled);
        GuitarChordTable again;
        FUZZ_CHECK(again.SetBytes(image.data(), image.size()));
        FUZZ_CHECK(SameEntries(table, again));
    }
    Chord chord;
    if (table.CountChords() > 0) {
        FUZZ_CHECK(table.ChordAt(0, chord) == 0);
        FUZZ_CHECK(chord.notecount <= GuitarChordTable::kStrings);
        // The A section, and the search of any other first character, start at the first entry.
        const std::string& first = table.Entries()[0].symbol;
        if (first.empty() || first[0] < 'B' || first[0] > 'G')
            FUZZ_CHECK(table.FindChord(first.c_str(), chord) == 0);
    }
    // A symbol found is filled from an entry of that symbol.
    for (int32 i = 0; i < table.CountChords() && i < 64; ++i) {
        const std::string& symbol = table.Entries()[size_t(i)].symbol;
        Chord found;
        if (table.FindChord(symbol.c_str(), found) == 0)
            FUZZ_CHECK(std::strncmp(found.shortname, symbol.c_str(), sizeof(found.shortname) - 1) == 0);
    }
    FUZZ_CHECK(table.ChordAt(table.CountChords(), chord) == -1);
    return 0;
}
