/*
 * Ranks scales by how familiar their names are and lists the library's scales that fit a set of
 * chord sections. ScalesForSections gathers one chord per section, lets the finder propose
 * candidates and sorts them with CompareScalePreference, which compares the ranks from
 * ScalePreferenceRank before the note counts. The rank tables are constant, so nothing is kept
 * between calls.
 */
#include "App/Inspectors/ScaleSuggestions.h"

#include "BaseClasses/Harmony/ScaleLibrary.h"
#include "BaseClasses/Libraries/ScaleFinder.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxOwningList.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

struct Ranked {
    const char* name;
    int32 rank;
};

constexpr Ranked kExactNames[] = {
    {"Major", 0},          {"Minor", 1},          {"Harmonic Major", 10}, {"Harmonic Minor", 11},
    {"Melodic Major", 12}, {"Melodic Minor", 13}, {"Ionian", 20},         {"Dorian", 21},
    {"Phrygian", 22},      {"Lydian", 23},        {"Mixolydian", 24},     {"Aeolian", 25},
    {"Locrian", 26},
};

// Tried only when no exact name matched, and the first hit in table order wins: a name holding
// both "Major" and "Ionian" gets 30, not 40. Here case counts, unlike in the exact comparison.
constexpr Ranked kPartNames[] = {
    {"Major", 30},  {"Minor", 31},      {"Ionian", 40},  {"Dorian", 41},  {"Phrygian", 42},
    {"Lydian", 43}, {"Mixolydian", 44}, {"Aeolian", 45}, {"Locrian", 46},
};

} // namespace

int32 ScalePreferenceRank(const Scale& scale) {
    const char* name = scale.name;
    for (const Ranked& entry : kExactNames)
        if (::strcasecmp(name, entry.name) == 0)
            return entry.rank;
    for (const Ranked& entry : kPartNames)
        if (std::strstr(name, entry.name) != nullptr)
            return entry.rank;
    // Seven notes give 100 and five give 205, so the named ranks, at most 46, stay ahead.
    return scale.count == 7 ? 100 : 200 + scale.count;
}

bool CompareScalePreference(const Scale& a, const Scale& b) {
    const int32 rankA = ScalePreferenceRank(a);
    const int32 rankB = ScalePreferenceRank(b);
    if (rankA != rankB)
        return rankA < rankB;
    return a.count < b.count;
}

std::vector<Scale> ScalesForSections(const ScaleLibrary& library, const CxList& sections) {
    std::vector<Chord> chords;
    for (int32 i = 0; i < sections.CountItems(); ++i) {
        const auto* section = static_cast<const SongFragment*>(sections.ItemAt(i));
        const Chord* inEffect = section->GetChord();
        // A section without a chord adds a default Chord, so the list keeps one entry per section.
        Chord chord = inEffect != nullptr ? *inEffect : Chord();
        chord.FromScaleDegrees(section->GetScale(), false);
        chords.push_back(chord);
    }
    CxOwningList<Scale> candidates;
    ScaleFinder::FindMatchingScales(library, chords.data(), int32(chords.size()), candidates, 0, true);
    std::vector<Scale> ordered;
    ordered.reserve(size_t(candidates.CountItems()));
    for (int32 i = 0; i < candidates.CountItems(); ++i)
        ordered.push_back(*candidates.ItemAt(i));
    std::stable_sort(ordered.begin(), ordered.end(), CompareScalePreference);
    return ordered;
}
