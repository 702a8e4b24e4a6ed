#pragma once
// GuitarChordTable: the guitar shapes stored under chord symbols ("C#m7", "Bbmaj7"), read whole from the
// data folder's guitar chord file. Chord rendering reaches it through the GuitarChordLibrary interface.
//
// The file: a format byte (bit 7 set: the rest is scrambled with ScrambleBuffer), then entries of a
// symbol ended by a zero byte and six signed fret bytes, lowest string first (negative: not played).
// The file is untrusted: files above kMaxFileSize are refused, a symbol of kMaxSymbolLength bytes or
// more or an entry cut short by the end of the file ends the table (the entries before it stay).

#include <string>
#include <unordered_map>
#include <vector>

#include "BaseClasses/Harmony/GuitarChordLibrary.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class GuitarChordTable : public GuitarChordLibrary {
public:
    static constexpr int32 kStrings = 6;
    static constexpr int32 kMaxSymbolLength = 128;
    static constexpr int64 kMaxFileSize = 16 * 1024 * 1024;
    static constexpr int16 kOpenStrings[kStrings] = {40, 45, 50, 55, 59, 64};
    static constexpr uint8 kPlainFormat = 0x01;

    struct Entry {
        std::string symbol;
        int8 frets[kStrings];
    };

    // A missing or unreadable file gives an empty table.
    explicit GuitarChordTable(const char* path);
    GuitarChordTable() = default;

    // Replaces the table with the entries of the file image; false when the image is refused (an empty
    // table then).
    bool SetBytes(const uint8* data, size_t size);
    // The file image of the entries (plain, or scrambled).
    static std::vector<uint8> Format(const std::vector<Entry>& entries, bool scrambled);

    int32 CountChords() const { return int32(mEntries.size()); }
    int32 CountEntries() const { return CountChords(); }
    const std::vector<Entry>& Entries() const { return mEntries; }
    // Fills the chord from the first entry of that symbol (exact bytes) at or after the start of the
    // section of its first letter (A to G; any other first character is sought from the first entry):
    // short name, absolute pitches, guitar kind, no bass, harmony recomputed, voicing cleared; 0, or -1
    // (chord untouched).
    int32 FindChord(const char* symbol, Chord& out) const;
    // The same by index, the voicing left as it was.
    int32 ChordAt(int32 index, Chord& out) const;
    int32 Lookup(const char* chordName, Chord& out) const override { return FindChord(chordName, out); }

private:
    void Fill(const Entry& entry, Chord& out) const;

    static constexpr int32 kSections = 7;

    std::vector<Entry> mEntries;
    // Each symbol's entries, in file order.
    std::unordered_map<std::string, std::vector<int32>> mBySymbol;
    // The first entry of the sections A to G in the file's order (the count where a letter has none).
    int32 mSectionStarts[kSections] = {};
};
