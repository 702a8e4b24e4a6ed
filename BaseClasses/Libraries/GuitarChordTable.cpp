/*
 * Parses a guitar chord file image into entries kept in file order and answers chord requests from
 * them. SetBytes rebuilds the entry list, the symbol map and the section starts together, because
 * the last two hold indexes into the first. FindChord combines the map with the section starts to
 * pick an entry, ChordAt takes an index directly, and both pass the entry to Fill, which turns
 * frets into pitches. Format writes the byte layout that SetBytes reads.
 */
#include "BaseClasses/Libraries/GuitarChordTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/ScrambleBuffer.h"
#include "CORVEX/UtilityKit/CxString.h"

GuitarChordTable::GuitarChordTable(const char* path) {
    std::vector<uint8> bytes;
    if (path != nullptr && PropertyList::ReadFileBytes(path, bytes) && int64(bytes.size()) <= kMaxFileSize)
        SetBytes(bytes.data(), bytes.size());
}

bool GuitarChordTable::SetBytes(const uint8* data, size_t size) {
    mEntries.clear();
    mBySymbol.clear();
    std::fill(std::begin(mSectionStarts), std::end(mSectionStarts), 0);
    if (data == nullptr || size == 0 || int64(size) > kMaxFileSize)
        return false;
    // The reader works on its own copy: the input is never written.
    std::vector<uint8> plain(data, data + size);
    // The flag is tested on the byte as stored, before ScrambleBuffer runs over the whole copy,
    // format byte included. Entries start at index 1 in both cases.
    if ((plain[0] & 0x80) != 0)
        ScrambleBuffer(plain.data(), uint32(plain.size()));
    size_t at = 1;
    while (at < plain.size()) {
        // The zero byte must lie within 128 bytes of the symbol's start, so the longest accepted
        // symbol has 127 characters.
        const size_t limit = std::min(plain.size(), at + size_t(kMaxSymbolLength));
        const void* end = std::memchr(plain.data() + at, 0, limit - at);
        if (end == nullptr)
            break; // an unterminated or over-long symbol ends the table
        const size_t symbolEnd = size_t(static_cast<const uint8*>(end) - plain.data());
        if (symbolEnd + 1 + kStrings > plain.size())
            break;
        Entry entry;
        entry.symbol.assign(reinterpret_cast<const char*>(plain.data() + at), symbolEnd - at);
        for (int32 i = 0; i < kStrings; ++i)
            entry.frets[i] = int8(plain[symbolEnd + 1 + size_t(i)]);
        // The index is taken before the entry is appended, so it equals the entry's future
        // position. Each symbol's list therefore grows in ascending order, which the binary search
        // in FindChord relies on.
        mBySymbol[entry.symbol].push_back(int32(mEntries.size()));
        mEntries.push_back(std::move(entry));
        // For the symbol "C" at 1, the zero is at 2, the frets fill 3 to 8 and the next entry
        // starts at 9.
        at = symbolEnd + 1 + kStrings;
    }
    // The sections A to G are found in turn, each from where the one before began; a letter not found
    // gives the end, and so does every letter after it.
    const int32 count = CountChords();
    // Not reset between letters, so the starts never decrease. With entries A, C, B in that order,
    // A starts at 0, B at 2, and C to G all get 3, the count.
    int32 from = 0;
    for (int32 letter = 1; letter < kSections; ++letter) {
        while (from < count && (mEntries[size_t(from)].symbol.empty() ||
                                mEntries[size_t(from)].symbol[0] != char('A' + letter)))
            ++from;
        mSectionStarts[letter] = from;
    }
    return true;
}

std::vector<uint8> GuitarChordTable::Format(const std::vector<Entry>& entries, bool scrambled) {
    std::vector<uint8> out;
    out.push_back(kPlainFormat);
    for (const Entry& entry : entries) {
        const size_t length = std::min(entry.symbol.size(), size_t(kMaxSymbolLength - 1));
        // An embedded zero would end the symbol early when read back, so the text is cut there;
        // without one, find gives npos and the length wins.
        const size_t zero = std::min(length, entry.symbol.find('\0'));
        out.insert(out.end(), entry.symbol.begin(), entry.symbol.begin() + std::ptrdiff_t(zero));
        out.push_back(0);
        for (int8 fret : entry.frets)
            out.push_back(uint8(fret));
    }
    if (scrambled)
        ScrambleBuffer(out.data(), uint32(out.size()));
    return out;
}

void GuitarChordTable::Fill(const Entry& entry, Chord& out) const {
    std::snprintf(out.shortname, sizeof(out.shortname), "%s", entry.symbol.c_str());
    out.bass = Chord::kNoBass;
    out.kind = Chord::kGuitarChord;
    out.notecount = 0;
    for (int32 i = 0; i < kStrings; ++i) {
        // Fret 0 is the open string and counts as played. Frets -1, 3, 2, 0, 1, 0 skip the lowest
        // string and give 48, 52, 55, 60, 64, with a notecount of 5.
        if (entry.frets[i] >= 0)
            out.notes[out.notecount++] = int16(kOpenStrings[i] + entry.frets[i]);
    }
    out.ComputeHarmony();
}

int32 GuitarChordTable::FindChord(const char* symbol, Chord& out) const {
    if (symbol == nullptr)
        return -1;
    const auto found = mBySymbol.find(symbol);
    if (found == mBySymbol.end())
        return -1;
    // From the start of the section of the symbol's letter (the first entry for another first
    // character) to the end of the table.
    const int32 start = symbol[0] >= 'A' && symbol[0] <= 'G' ? mSectionStarts[symbol[0] - 'A'] : 0;
    const std::vector<int32>& places = found->second;
    // With a symbol stored at 4 and 20 and a section start of 10, this picks 20; if it were stored
    // only at 4, the search would fail.
    const auto first = std::lower_bound(places.begin(), places.end(), start);
    if (first == places.end())
        return -1;
    Fill(mEntries[size_t(*first)], out);
    out.SetVoicing(CxString(""));
    return 0;
}

int32 GuitarChordTable::ChordAt(int32 index, Chord& out) const {
    if (index < 0 || index >= CountChords())
        return -1;
    Fill(mEntries[size_t(index)], out);
    return 0;
}
