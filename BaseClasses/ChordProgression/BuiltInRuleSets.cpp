// The eight rule sets the program ships. Each builder appends its start rules, end rules and rules in
// list order, with whole-number weights that normalization turns into fractions of each group's largest.

#include "BaseClasses/ChordProgression/ChordProgressionRule.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// "Name weight, Name weight, ...": one rule per entry, from the given chord (null: the entry's chord is
// `from` of an end rule when toEnd is set).
void AddEntries(RuleList& list, const char* fromName, const char* entries, bool toEnd) {
    // Reads the list in one pass. For "V 10, IV 8" the name ends at the first space, strtol reads
    // 10 and stops at the comma, and the next round skips ", " and starts at IV. A chord name can
    // therefore contain neither a space nor a comma at its start.
    const char* p = entries;
    while (*p != '\0') {
        while (*p == ' ' || *p == ',')
            ++p;
        const char* nameEnd = std::strchr(p, ' ');
        // No space left means no further name and weight pair: the text ends in separators or in a
        // name without a weight, which is ignored.
        if (nameEnd == nullptr)
            break;
        const std::string chord(p, size_t(nameEnd - p));
        char* weightEnd = nullptr;
        // Without digits strtol returns 0 and leaves weightEnd just after the space, so the entry
        // gets weight 0 and the loop still moves forward.
        const float weight = float(std::strtol(nameEnd + 1, &weightEnd, 10));
        p = weightEnd;
        // An end rule holds the chord as its source with an empty target, and fromName is not
        // read, so null is fine there. Start rules are the mirror image: an empty source and the
        // chord as target.
        if (toEnd)
            list.AddItem(new cprule(chord.c_str(), "", weight));
        else
            list.AddItem(new cprule(fromName, chord.c_str(), weight));
    }
}

// One source chord with its possible successors, in the text form AddEntries reads. Both pointers
// refer to string literals, so the tables need no cleanup.
struct RuleRow {
    const char* from;
    const char* entries;
};

// Fills a new rule set from its three texts and returns it; no pointer is kept here, so the caller
// takes it over. N is deduced from the table, so a row can be added without changing a count.
template <size_t N>
ChordProgressionRule* Build(const char* name, const char* start, const char* end, const RuleRow (&rows)[N]) {
    auto* set = new ChordProgressionRule();
    set->SetName(name);
    AddEntries(set->start_rules, "", start, false);
    AddEntries(set->end_rules, nullptr, end, true);
    for (const RuleRow& row : rows)
        AddEntries(set->rules, row.from, row.entries, false);
    // Must come after all entries are added, since a weight can be scaled only once the largest of
    // its group is known. With a largest weight of 10, an entry of 5 becomes 0.5.
    set->NormalizeWeights();
    return set;
}

} // namespace

// Mixes triads and seventh chords. Each start chord and each successor has a row of its own, so
// following the rules never reaches a chord without a next step; a new successor needs a row too
// if that is to hold. I7 has a single path, through IV7 to V7, which then leads to I, Imaj7, IIm7
// or IIIm7.
ChordProgressionRule* CreateDefaultMajorRules() {
    static constexpr RuleRow kRows[] = {
        {"I", "IIm 5, IIIm 3, IV 10, V 10, VIm 9"},
        {"I7", "IV7 10"},
        {"Imaj7", "IIm7 5, IVmaj7 5, VIm7 6, IVm7 5"},
        {"IIm", "V 10, IIIm 5, IV 5, V7 6, VIIm7b5 3"},
        {"IIm7", "IV 5, IVmaj7 5, V7 10"},
        {"IIIm", "VIm 10, IV 10, IVmaj7 5, I 1"},
        {"IIIm7", "I 3, IVmaj7 5, VIm7 10"},
        {"IV", "IIm 5, V 10, I 9, V7 8, VIIm7b5 3"},
        {"IV7", "V7 8"},
        {"IVm7", "VIIm7b5 2"},
        {"IVmaj7", "IIIm7 1, V 5, V7 5, VIm7 5, VIIm7b5 10"},
        {"V", "I 10, IIIm 1, IV 8, VIm 4"},
        {"V7", "I 10, Imaj7 5, IIm7 1, IIIm7 1"},
        {"VIm", "IIIm 2, IV 10, V 5, I 8"},
        {"VIm7", "IIm7 8, IVmaj7 8"},
        {"VIIdim", "I 10"},
        {"VIIm7b5", "I 5, V7 10"},
    };
    return Build("Default Major Scale Rules", "I 10, I7 10, IIm 1, Imaj7 3, IV 4, IVmaj7 3, V 5, V7 5, VIm 6",
                 "V 10, IV 8, IVm 6, V7 4, VIm 10", kRows);
}

// Built from triads only, and closed in the same way: all start chords and successors have rows.
// The dominant is the minor Vm, and VII stands on the unraised seventh degree, unlike the harmonic
// minor sets below, which use V and VIIdim.
ChordProgressionRule* CreateDefaultMinorRules() {
    static constexpr RuleRow kRows[] = {
        {"Im", "IIdim 1, III 10, IVm 10, Vm 10, VI 10, VII 10"},
        {"IIdim", "Vm 10, VII 3"},
        {"III", "IVm 4, VI 10"},
        {"IVm", "Vm 10, IIdim 5, VII 3, Im 10"},
        {"Vm", "Im 10, VI 4"},
        {"VI", "IIdim 10, Vm 4"},
        {"VII", "Im 10, Vm 4"},
    };
    return Build("Default Minor Scale Rules", "Im 10, IIdim 1, IVm 8, Vm 5", "Vm 10, IVm 10, VII 4", kRows);
}

// A larger table in which some successors have no row: II, II9, IImaj7, bIIImaj7 and V13. Each of
// them is listed among the end rules, so a progression that reaches one can close there. Keep that
// pairing when adding a successor without a row.
ChordProgressionRule* CreatePopMajorRules() {
    // Long entry texts are split into adjacent literals, which the compiler joins. A split can
    // fall inside an entry, as in "IIIm " followed by "13", and the space before the closing quote
    // must then stay, because it separates the name from its weight.
    static constexpr RuleRow kRows[] = {
        {"I", "Imaj9 2, bII 1, bIIdim7 1, II7 2, IIm 6, IIm7 5, IIm9 1, bIII 4, bIII7 2, bIIImaj7 1, IIIm "
              "13, IIIm7 10, IV 16, IVadd9 1, IVm 1, IVmaj7 4, V 6, V7 3, VI7 1, VIm 6, VIm7 5, VIm9 1, "
              "VImadd9 1, VIIm7b5 1"},
        {"I7", "bII7 1, bIII7 1, IV7 1"},
        {"I9", "bII9 1"},
        {"Idim", "I7 1"},
        {"Imaj7", "bIImaj7 1, IIm7 2, IIIm7 5, IIIm9 1, IV 6, IVmaj7 2, IVmaj9 1, V7 1, VIm7 2"},
        {"Imaj9", "IIm7 1, IIIm7 2, VIm7 1"},
        {"bII", "II 1"},
        {"bII7", "II7 1"},
        {"bII9", "II9 1"},
        {"bIIdim7", "IIm 1"},
        {"bIImaj7", "IImaj7 1"},
        {"II7", "V 1, V7 1"},
        {"IIm", "I 1, IIIm 1, IV 5, V 6, V7 3, VIIm 2, VIIm7b5 4"},
        {"IIm6", "V13 1, VIIm7b5 2"},
        {"IIm7", "I 1, IIIm7 1, IV 2, IVm7 1, IVmaj7 3, V7 5, V9 2, VIIm 1, VIIm7b5 3"},
        {"IIm9", "IIIm7 1, IVm7 1, IVmaj7 1, IVmaj9 1, VIm7 1, VIIm7b5 1"},
        {"IImadd9", "V 1"},
        {"bIII", "I 1, IV 2, IVadd9 1, V 2, V7 1"},
        {"bIII7", "IV 1, IV7 1, V7 1"},
        {"IIIm", "IIm 4, IV 2, IVmaj7 1, V 1, VIm 5"},
        {"IIIm7", "IIm 1, IIm7 3, IIm9 2, IVmaj7 1, IVmaj9 1, V7 1, VIm7 4, VIm9 5"},
        {"IIIm9", "IVmaj7 1"},
        {"IV", "I 3, IIm 4, IIm6 1, IIm7 2, IImadd9 1, bIII 4, bIII7 1, IIIm 1, #IVdim7 1, V 8, V7 4, VIIm "
               "1, VIIm7b5 5"},
        {"IV7", "V7 1"},
        {"IVadd9", "IIm6 1, bIII7 1"},
        {"IVm", "Idim 1"},
        {"IVm7", "IIm9 1, VIIm7b5 2"},
        {"IVmaj7", "I 1, bIII 1, bIIImaj7 1, IIIm7 1, V7 3, V9 1, VIm7 2, VIIm7b5 5"},
        {"IVmaj9", "IIm9 1, V7 2, V9 1"},
        {"#IVdim7", "I 1"},
        {"V", "I 3, IIm 1, IIIm 2, IIIm9 1, IV 4, VIm 1, VIIm 1, VIIm7b5 2"},
        {"V7", "I 8, Imaj7 2, IIm7 1, bIIImaj7 1, IIIm7 2, IV 1"},
        {"V9", "I 1"},
        {"VI7", "IIm 1"},
        {"VIm", "IIm 4, IV 4, V 2, VIIm 1"},
        {"VIm7", "IIm7 4, IV 1, IVmaj7 3, IVmaj9 1, V7 2, VIIm7b5 2"},
        {"VIm9", "IIm7 1, IIm9 1, IVm7 1, V 1, V7 1, V9 1"},
        {"VImadd9", "IIm6 1"},
        {"VIIm", "I 2, Imaj7 1, V 1"},
        {"VIIm7b5", "I 3, Imaj7 2, V 1, V7 7, VIm7 1"},
    };
    // The start weights lean heavily on I: 92 against 16 for Imaj7, the next largest, which is
    // about 0.17 of it once scaled to the largest.
    return Build(
        "Pop Major Scale Rules",
        "I 92, I7 3, I9 1, Imaj7 16, Imaj9 2, IIm 3, IIm7 2, IV 3, V 3, V7 2, VIm 1, VIIm7b5 1",
        "I 23, I7 1, II 1, II7 1, II9 1, IIm 3, IIm7 2, IImaj7 1, bIII 2, bIII7 2, bIIImaj7 3, IIIm 4, IIIm7 "
        "4, IIIm9 1, IV 11, IV7 1, IVmaj7 3, V 18, V13 1, V7 23, V9 4, VIm 2, VIm7 1, VIIm 2, VIIm7b5 14",
        kRows);
}

ChordProgressionRule* CreatePopMinorRules() {
    static constexpr RuleRow kRows[] = {
        {"Im", "Im9 1, II7 1, IIdim 1, IIm7b5 6, III 27, IIImaj7 7, IVm 8, IVm7 6, V 1, V7 2, Vm 3, Vm7 2, "
               "VI 21, VIdim7 1, VImaj7 4, VII 8, VII7 2, VII9 1, #VIIdim7 1"},
        {"Im7", "Im 1, IIm7b5 1, IIImaj7 3, IIImaj9 1, IVm 1, IVm7 2, VII 1, VII7 2"},
        {"Im9", "VII7 1"},
        {"II7", "Vm 1"},
        {"IIdim", "V7 3, Vm 1, VII 3, VII7 1, #VIIdim7 3"},
        {"IIdim7", "Im 1, IVdim7 1"},
        {"IIm7b5", "IVm 1, V7 3, Vm 2, Vm7 2, VI 1, VImaj7 2, VII7 2, VIIm7b5 1, #VIIdim7 4"},
        {"III", "IIm7b5 3, IVm 2, V7 3, Vm 10, VI 5, VII 3, #VIIdim7 4"},
        {"IIImaj7", "IIm7b5 2, IVm7 1, Vm7 6, VImaj7 1, VII7 1, VIImaj7 1, #VIIdim7 1"},
        {"IIImaj9", "IVm7 1"},
        {"IVdim7", "Im 1"},
        {"IVm", "Im 1, IIm7b5 2, V7 4, V9 1, Vm 3, VI 2, VII 3, VII7 3, #VIIdim7 5"},
        {"IVm7", "Im 1, IIm7b5 2, V7 2, Vm7 1, VImaj7 3, VII7 2"},
        {"V7", "I 1, Im 3, IIm7b5 1, VII 2, #VIIdim7 2"},
        {"V9", "I 1"},
        {"Vm", "Im 2, IIm7b5 1, IVm 2, IVm7 1, VI 6, VII 2, #VIIdim7 2"},
        {"Vm7", "IIm7b5 1, IVm7 2, VImaj7 6"},
        {"VI", "IIdim 8, III 1, IVm 8, V7 6, Vm 5, VII 6, #VIIdim7 2"},
        {"VI7", "V7 1"},
        {"VI9", "V9 1"},
        {"VIdim7", "V7 1, VImaj7 1, #VIIdim7 1"},
        {"VImaj7", "IIdim 3, IIm7b5 2, III 1, IIImaj7 1, IVm 2, IVm7 1, V7 3, VIdim7 1, VII7 1"},
        {"VII", "III 4, IIImaj7 1, V7 2, Vm 2, VI 3"},
        {"VII7", "Im 3, IIImaj7 3, VI7 1, VImaj7 1"},
        {"VII9", "VI9 1"},
        {"VIIm7b5", "Im7 1"},
        {"#VIIdim7", "Im 3, IIdim7 2, V7 3, Vm 1"},
    };
    return Build("Pop Minor Scale Rules",
                 "Im 103, Im7 11, IIm7b5 5, IVm 4, IVm7 1, Vm 2, VIdim7 1, #VIIdim7 2",
                 "I 2, Im 16, IIdim 1, IIm7b5 8, III 3, IIImaj7 2, IVm 4, IVm7 4, V 1, V7 24, V9 1, Vm 14, "
                 "Vm7 2, VI 2, VImaj7 3, VII 16, VII7 7, VIImaj7 1, #VIIdim7 18",
                 kRows);
}

// Triads only, with every start chord and successor having a row. The weights of a row need not
// add up to 100, because they are scaled by the largest: from I, V 41 becomes 1 and IV 28 about
// 0.68.
ChordProgressionRule* CreateDravinMajorRules() {
    static constexpr RuleRow kRows[] = {
        {"I", "VIm 9, IV 28, IIm 15, VIIdim 6, V 41"},
        {"IIm", "VIIdim 25, V 71"},
        {"IIIm", "VIm 32, IV 52, V 6"},
        {"IV", "I 22, IIm 13, VIIdim 23, V 39"},
        {"V", "I 82, VIm 9, IV 7"},
        {"VIm", "I 12, IV 11, IIm 30, VIIdim 9, V 33"},
        {"VIIdim", "I 91, V 4, VIm 3"},
    };
    return Build("Dravin Major Scale Rules", "I 20, IIm 2, IV 8, V 10, VIIdim 10, VIm 12",
                 "V 20, IV 16, IVm 12, VIIdim 8, VIm 20", kRows);
}

// Shares its start and end rules with the Dravin major set; only the rows differ. From V, for
// example, I 94 stands against VIm 4, so VIm scales to about 0.04, where the Dravin row gives 9
// against 82, about 0.11.
ChordProgressionRule* CreateSelmothMajorRules() {
    static constexpr RuleRow kRows[] = {
        {"I", "VIm 5, IV 15, IIm 13, VIIdim 5, V 52"},
        {"IIm", "VIIdim 18, V 77"},
        {"IIIm", "I 67, VIm 33"},
        {"IV", "I 50, IIm 19, VIIdim 10, V 21"},
        {"V", "I 94, VIm 4"},
        {"VIm", "I 9, IV 14, IIm 52, VIIdim 4, V 21"},
        {"VIIdim", "I 82, V 16"},
    };
    return Build("Selmoth Major Scale Rules", "I 20, IIm 2, IV 8, V 10, VIIdim 10, VIm 12",
                 "V 20, IV 16, IVm 12, VIIdim 8, VIm 20", kRows);
}

// The harmonic minor's raised seventh degree shows in the chords: the dominant is the major V, and
// the seventh degree carries VIIdim. All start chords and successors have rows.
ChordProgressionRule* CreateDravinHarmonicMinorRules() {
    static constexpr RuleRow kRows[] = {
        {"Im", "VI 9, IVm 20, IIdim 18, VIIdim 12, V 41"},
        {"IIdim", "V 89, VIIdim 7"},
        {"III", "Im 6, VI 31, IVm 25, IIdim 6, VIIdim 13, V 19"},
        {"IVm", "Im 22, IIdim 14, VIIdim 15, V 48"},
        {"V", "Im 80, VI 10, IVm 6"},
        {"VI", "IVm 14, IIdim 54, VIIdim 8, V 19"},
        {"VIIdim", "Im 81, V 15"},
    };
    return Build("Dravin Harmonic Minor Scale Rules", "Im 20, IIdim 2, IVm 16, V 10",
                 "V 20, IVm 20, VIIdim 8", kRows);
}

// Start and end rules equal those of the Dravin harmonic minor set. III has one successor, so its
// weight of 100 scales to 1, as any other positive number would.
ChordProgressionRule* CreateSelmothHarmonicMinorRules() {
    static constexpr RuleRow kRows[] = {
        {"Im", "VI 5, IVm 8, IIdim 9, VIIdim 11, V 67"},
        {"IIdim", "V 71, VIIdim 27"},
        {"III", "IVm 100"},
        {"IVm", "Im 43, IIdim 10, VIIdim 9, V 39"},
        {"V", "Im 81, VI 8, IVm 5, VIIdim 5"},
        {"VI", "IVm 19, IIdim 58, VIIdim 13, V 6"},
        {"VIIdim", "Im 74, V 25"},
    };
    return Build("Selmoth Harmonic Minor Scale Rules", "Im 20, IIdim 2, IVm 16, V 10",
                 "V 20, IVm 20, VIIdim 8", kRows);
}

// Holds the builders, not the sets: nothing is allocated until an entry is called, and each call
// makes a new set. The array size comes from the header, so a builder added here needs the count
// raised with it. A count larger than the list would leave null entries at the end, and a smaller
// one does not compile.
const RuleSetBuilder kBuiltInRuleSets[kBuiltInRuleSetCount] = {CreateDefaultMajorRules,
                                                               CreateDefaultMinorRules,
                                                               CreatePopMajorRules,
                                                               CreatePopMinorRules,
                                                               CreateDravinMajorRules,
                                                               CreateSelmothMajorRules,
                                                               CreateDravinHarmonicMinorRules,
                                                               CreateSelmothHarmonicMinorRules};
