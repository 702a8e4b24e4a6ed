/*
 * Formats a small chord table plain and scrambled, then adds a half-length copy and a hand-built
 * entry with a long symbol.
 */
#include "BaseClasses/Libraries/GuitarChordTable.h"
#include "fuzz/FuzzSeeds.h"

VELLATONE_FUZZ_SEEDS(GuitarChordTable) {
    // One fret per string, with -1 for a string that is not played.
    const std::vector<GuitarChordTable::Entry> entries = {
        {"A", {-1, 0, 2, 2, 2, 0}},     {"Am", {-1, 0, 2, 2, 1, 0}}, {"C", {-1, 3, 2, 0, 1, 0}},
        {"", {-1, -1, -1, -1, -1, -1}}, {"E7", {0, 2, 0, 1, 0, 0}},  {"G", {3, 2, 0, 0, 0, 3}}};
    seeds.Add("plain", GuitarChordTable::Format(entries, false));
    seeds.Add("scrambled", GuitarChordTable::Format(entries, true));
    const std::vector<uint8> whole = GuitarChordTable::Format(entries, false);
    seeds.Add("cut", std::vector<uint8>(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2)));
    // Format byte, 200 letters, terminator and 6 zero frets make 208 bytes.
    std::vector<uint8> longSymbol = {GuitarChordTable::kPlainFormat};
    longSymbol.insert(longSymbol.end(), 200, 'C');
    longSymbol.push_back(0);
    longSymbol.insert(longSymbol.end(), 6, 0);
    seeds.Add("long-symbol", longSymbol);
}
