// guitargen: writes the guitar chord table the program ships (DIR/DB/GuitarChords.qvDAT): for every root
// spelled with sharps and again with flats and the common chord types, the lowest-position shape over
// standard tuning, at most four frets wide, root lowest, every chord tone sounding (chords of more than
// four notes may leave out the fifth). Usage: guitargen DIR
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BaseClasses/Libraries/GuitarChordTable.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "tools/ToolArguments.h"

namespace {
// The suffix is appended to the root's name to form the symbol. Intervals count semitones above
// the root and may pass the octave: 14 is the ninth, which Sounds folds to pitch class root + 2.
struct ChordType {
    const char* suffix;
    std::vector<int> intervals;
};

const ChordType kTypes[] = {
    {"", {0, 4, 7}},         {"m", {0, 3, 7}},        {"7", {0, 4, 7, 10}},   {"maj7", {0, 4, 7, 11}},
    {"m7", {0, 3, 7, 10}},   {"dim", {0, 3, 6}},      {"aug", {0, 4, 8}},     {"sus2", {0, 2, 7}},
    {"sus4", {0, 5, 7}},     {"6", {0, 4, 7, 9}},     {"m6", {0, 3, 7, 9}},   {"9", {0, 4, 7, 10, 14}},
    {"add9", {0, 4, 7, 14}}, {"m7b5", {0, 3, 6, 10}}, {"dim7", {0, 3, 6, 9}}, {"7sus4", {0, 5, 7, 10}},
};

struct RootName {
    const char* name;
    // 0 to 11 with C as 0, the same scale as pitch % 12 in Sounds. Two spellings of one note share
    // a value, so D# and Eb get the same shape under different symbols.
    int pitchClass;
};
const RootName kRoots[] = {{"A", 9},  {"A#", 10}, {"Ab", 8}, {"B", 11}, {"Bb", 10}, {"C", 0},
                           {"C#", 1}, {"D", 2},   {"D#", 3}, {"Db", 1}, {"E", 4},   {"Eb", 3},
                           {"F", 5},  {"F#", 6},  {"G", 7},  {"G#", 8}, {"Gb", 6}};

// True when the frets sound the chord: root lowest, only chord tones, every tone (the fifth may be left
// out of chords of more than four notes).
bool Sounds(const int* frets, int root, const ChordType& type) {
    int lowest = -1;
    unsigned present = 0;
    unsigned wanted = 0;
    // One bit per pitch class. For A9 the root is 9 and the interval 14 gives (9 + 14) % 12 = 11,
    // so bit 11 is set.
    for (int interval : type.intervals)
        wanted |= 1u << ((root + interval) % 12);
    int played = 0;
    for (int i = 0; i < GuitarChordTable::kStrings; ++i) {
        // A negative fret is a muted string; 0 is the open string.
        if (frets[i] < 0)
            continue;
        const int pitch = GuitarChordTable::kOpenStrings[i] + frets[i];
        // The first sounding string in the order of kOpenStrings stands for the bass note, which
        // must be the root.
        if (lowest < 0)
            lowest = pitch;
        const unsigned bit = 1u << (pitch % 12);
        if ((wanted & bit) == 0)
            return false;
        present |= bit;
        ++played;
    }
    // Fewer than three sounding strings are refused, which also covers the case where lowest is
    // still -1.
    if (played < 3 || lowest % 12 != root)
        return false;
    unsigned required = wanted;
    // Of the types in the table only "9" has five intervals. C9 needs the pitch classes 0, 2, 4
    // and 10, while 7 may be missing.
    if (type.intervals.size() > 4)
        required &= ~(1u << ((root + 7) % 12));
    return (present & required) == required;
}

// Tries every combination of choices at one position before moving up a fret, and stops at the
// first position with a valid shape. A fuller shape higher up therefore never wins. When nothing
// fits, out is left unwritten.
bool FindShape(int root, const ChordType& type, int8* out) {
    for (int position = 0; position <= 12; ++position) {
        std::vector<int> choices = {-1, 0};
        // Starting at 1 keeps the open string from being listed twice. Position 0 offers frets 1
        // to 3, position 5 offers 5 to 8, and muted and open strings are on offer at each
        // position.
        for (int fret = std::max(1, position); fret <= position + 3; ++fret)
            choices.push_back(fret);
        const int n = int(choices.size());
        int best[GuitarChordTable::kStrings] = {};
        int bestPlayed = -1;
        int bestSum = 0;
        int index[GuitarChordTable::kStrings] = {};
        for (;;) {
            int frets[GuitarChordTable::kStrings];
            int played = 0;
            int sum = 0;
            for (int i = 0; i < GuitarChordTable::kStrings; ++i) {
                frets[i] = choices[size_t(index[i])];
                if (frets[i] >= 0) {
                    ++played;
                    sum += frets[i];
                }
            }
            // More sounding strings win, then the smaller sum of frets; on a full tie the earlier
            // shape stays. Comparing first spares the call to Sounds for shapes that could not
            // win.
            if (played > bestPlayed || (played == bestPlayed && sum < bestSum)) {
                if (Sounds(frets, root, type)) {
                    std::copy(frets, frets + GuitarChordTable::kStrings, best);
                    bestPlayed = played;
                    bestSum = sum;
                }
            }
            // The indexes count like an odometer with the first string turning fastest: with n =
            // 5, {4, 0, ...} becomes {0, 1, ...}. A carry out of the last string means that every
            // combination was tried.
            int digit = 0;
            while (digit < GuitarChordTable::kStrings && ++index[digit] == n)
                index[digit++] = 0;
            if (digit == GuitarChordTable::kStrings)
                break;
        }
        if (bestPlayed > 0) {
            for (int i = 0; i < GuitarChordTable::kStrings; ++i)
                out[i] = int8(best[i]);
            return true;
        }
    }
    return false;
}
} // namespace

int main(int argc, char** argv) {
    ToolArguments arguments("guitargen",
                            "usage: guitargen DIR\n"
                            "writes the guitar chord table into DIR/DB (DIR is made when its "
                            "parent folder exists)\n",
                            argc, argv);
    if (arguments.WantsHelp())
        return arguments.Help();
    const char* folder = arguments.SingleOperand("folder");
    if (folder == nullptr)
        return arguments.ErrorStatus();
    std::vector<GuitarChordTable::Entry> entries;
    for (const RootName& root : kRoots) {
        for (const ChordType& type : kTypes) {
            GuitarChordTable::Entry entry;
            entry.symbol = std::string(root.name) + type.suffix;
            // A single chord without a shape ends the run before anything is written.
            if (!FindShape(root.pitchClass, type, entry.frets)) {
                return arguments.Fail("no shape for %s", entry.symbol.c_str());
            }
            entries.push_back(entry);
        }
    }
    // Only the first letter is compared, so entries of one letter keep the order of kRoots and
    // kTypes: all of A, then A#, then Ab.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.symbol[0] < b.symbol[0]; });
    const std::string db = LibraryPath(folder, kLibraryFolder);
    if (arguments.PrepareOutputFolder(folder) != ToolArguments::kDone ||
        arguments.PrepareOutputFolder(db) != ToolArguments::kDone)
        return ToolArguments::kFailed;
    const std::vector<uint8> image = GuitarChordTable::Format(entries, false);
    const std::string path = LibraryPath(folder, kGuitarChordsFile);
    if (WriteFileAtomically(path.c_str(), image.data(), image.size()) < 0)
        return arguments.Fail("cannot write %s", path.c_str());
    return ToolArguments::kDone;
}
