#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Harmony/PitchMath.h"
#include "BaseClasses/Harmony/Scale.h"

namespace {

using PitchMath::PitchClassOf;

struct ExtensionCandidates {
    int32 kind;
    int32 count;
    int16 intervals[3];
    bool writesFound;
};

// Intervals by which a chord is taken to hold the scale step of the kind; found ends at the last present.
constexpr ExtensionCandidates kPresence[] = {
    {2, 1, {2}, false},         {3, 2, {3, 4}, true},        {4, 1, {5}, false},
    {5, 3, {6, 7, 8}, true},    {6, 1, {9}, false},          {7, 2, {10, 11}, true},
    {9, 3, {13, 14, 15}, true}, {11, 3, {16, 17, 18}, true}, {13, 3, {20, 21, 22}, true},
};

// Switching on tries the natural extension first, then the one below, then the one above (the 7th: minor,
// then major); switching off removes each.
struct ExtensionSwitch {
    int32 kind;
    int32 count;
    int16 onOrder[3];
    int16 offOrder[3];
};

constexpr ExtensionSwitch kSwitches[] = {
    {7, 2, {10, 11}, {10, 11}},
    {9, 3, {14, 13, 15}, {13, 14, 15}},
    {11, 3, {17, 16, 18}, {16, 17, 18}},
    {13, 3, {21, 20, 22}, {20, 21, 22}},
};

} // namespace

bool Chord::HasExtension(int32 extensionKind, int32* found) const {
    for (const ExtensionCandidates& candidates : kPresence) {
        if (candidates.kind != extensionKind)
            continue;
        bool present = false;
        for (int32 i = 0; i < candidates.count; ++i) {
            if (HasInterval(candidates.intervals[i])) {
                present = true;
                if (found != nullptr && candidates.writesFound)
                    *found = candidates.intervals[i];
            }
        }
        return present;
    }
    return false;
}

void Chord::SetExtension(int32 extensionKind, bool on, const Scale& scale) {
    for (const ExtensionSwitch& rule : kSwitches) {
        if (rule.kind != extensionKind)
            continue;
        if (on) {
            // The extension must be a scale note above the chord's own root (G in C major gets the F).
            Chord resolved(*this);
            resolved.FromScaleDegrees(&scale, false);
            const int32 root = PitchClassOf(resolved.base);
            for (int32 i = 0; i < rule.count; ++i) {
                if (scale.ContainsPitchClass(int16(root + rule.onOrder[i]))) {
                    AddInterval(rule.onOrder[i]);
                    break;
                }
            }
        } else {
            for (int32 i = 0; i < rule.count; ++i)
                RemoveInterval(rule.offOrder[i]);
        }
        break;
    }
    if (const ChordLibrary* library = ChordLibrary::Current())
        library->AddUserDefinedChord(*this, *this);
}

int32 Chord::SpanKind() const {
    const int32 n = UsedNoteCount();
    if (n == 0)
        return 0;
    const int32 span = notes[n - 1] - notes[0];
    if (span <= 8)
        return 5;
    if (span == 9)
        return 6;
    if (span <= 11)
        return 7;
    if (span == 12)
        return 8;
    if (span <= 15)
        return 9;
    if (span <= 18)
        return 11;
    if (span <= 22)
        return 13;
    return 0;
}
