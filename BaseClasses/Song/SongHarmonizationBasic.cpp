// "Basic Functional" harmonisation: one chord degree per window from the degree of its main melody note,
// mostly the primary chords I, IV and V, with the secondary chords and the dominant seventh mixed in by
// credits that the user's levels set.

#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Song/MelodyHarmonization.h"

#include <cstring>
#include <string>

namespace {

// Turns the melody note of each window into a scale degree, picks a chord degree for it from a
// major or a minor table, and stores the chord built from that degree in the window. One chooser
// serves the whole run, and its memory of the last chord and its running credits shape later
// picks. Windows must therefore be handled from left to right. The voicing modes that lean on the
// previous chord read it back from the window before, so they need the same order.
enum Degree : int32 { kI = 0, kII = 1, kIII = 2, kIV = 3, kV = 4, kVI = 5, kVII = 6 };

// Positions are window indices, so windows without a melody note still count towards the opening
// and the cadence although Choose is not called for them. The previous degree is that of the last
// window that had a melody note, however many empty ones lie between.
class FunctionalChooser {
public:
    FunctionalChooser(RandomState* state, uint32 startEndBits, int32 secondaryChords, int32 sevenths,
                      int32 windowCount)
        : random(state), startEnd(startEndBits), secondaryLevel(secondaryChords), k(secondaryChords * 0.25f),
          k7(sevenths * 0.25f), credit(k), seventhCredit(k7), n(windowCount) {}

    // The chord degree for window i with a melody note on degree d; sets addSeventh.
    int32 Choose(int32 i, int32 d, bool major) {
        addSeventh = false;
        index = i;
        int32 chosen = cur;
        if (d >= kI && d <= kVII)
            chosen = major ? ChooseMajor(d) : ChooseMinor(d);
        prev = cur = chosen;
        return chosen;
    }

    bool addSeventh = false;

private:
    bool First() const { return index == 0; }
    bool StartI() const { return (startEnd & kStartWithI) != 0; }
    bool StartV() const { return (startEnd & kStartWithV) != 0; }
    bool StartIOrV() const { return (startEnd & kStartWithIOrV) != 0; }
    bool End() const { return index == n - 1 && (startEnd & kEndWithAny) != 0; }
    bool Penultimate() const { return index == n - 2 && (startEnd & kEndWithCadence) != 0; }
    bool Perfect() const { return index == n - 3 && (startEnd & kEndWithPerfectCadence) != 0; }
    bool Imperfect() const { return index == n - 3 && (startEnd & kEndWithImperfectCadence) != 0; }
    // A secondary chord is open only when the level is not zero, a chord has already been chosen
    // and that chord is not the same degree. The first chosen chord is therefore never a secondary
    // one through this test.
    bool Open(int32 degree) const { return secondaryLevel != 0 && prev >= 0 && prev != degree; }

    float Draw() { return RandomUnit(random); }

    // Whether the secondary chord is taken by credit; a miss raises the credit.
    bool TakeByCredit() {
        // At level 2 the step k is 0.5, so the first try succeeds on a draw below 0.5. A miss
        // raises the credit to 1.0 and the next try succeeds without a draw, leaving 0. A hit at
        // 0.5 leaves -0.5, which takes two misses to climb back to 0.5.
        if (credit >= 1.0f || Draw() < credit) {
            credit -= 1.0f;
            return true;
        }
        credit += k;
        return false;
    }

    int32 Secondary(int32 x, int32 y) {
        if (credit >= 1.0f) {
            credit -= 1.0f;
            return x;
        }
        if (Draw() < credit) {
            credit -= 1.0f;
            return x;
        }
        credit += k;
        // When the draw fails but y was the previous chord, x is taken and paid for after all, so
        // y does not sound twice running by this route.
        if (prev == y) {
            credit -= 1.0f;
            return x;
        }
        return y;
    }

    int32 Alternate(int32 y1, int32 y2) {
        // The draw matters only when the previous chord is neither of the two. After y1 both
        // branches give y2, and after y2 both give y1.
        if (Draw() < 0.5f)
            return prev == y1 ? y2 : y1;
        return prev == y2 ? y1 : y2;
    }

    void SeventhTest() {
        if (seventhCredit >= 1.0f || Draw() < seventhCredit) {
            addSeventh = true;
            seventhCredit -= 1.0f;
            return;
        }
        seventhCredit += k7;
    }

    int32 FirstOnFifth() {
        if (StartI())
            return kI;
        if (StartV())
            return kV;
        return Alternate(kI, kV);
    }

    // Rows shared by both tables: the melody on I, II or IV.
    int32 ChooseCommon(int32 d) {
        switch (d) {
        case kI:
            if (First() && StartI())
                return kI;
            if (End() || Perfect())
                return kI;
            if (Open(kVI) && TakeByCredit())
                return kVI;
            return Alternate(kI, kIV);
        case kII:
            if (Penultimate())
                return kV;
            if (Imperfect())
                return kII;
            if (Open(kII))
                return Secondary(kII, kV);
            return kV;
        default: // kIV
            if (Imperfect())
                return kII;
            if (!Open(kII))
                return kIV;
            return Secondary(kII, kIV);
        }
    }

    int32 ChooseMajor(int32 d) {
        switch (d) {
        case kIII:
            if (End() || Perfect() || !Open(kIII))
                return kI;
            return Secondary(kIII, kI);
        case kV:
            if (First() && (StartI() || StartV() || StartIOrV()))
                return FirstOnFifth();
            if (End())
                return kI;
            if (Penultimate())
                return kV;
            if (Perfect())
                return kI;
            if (Open(kIII) && TakeByCredit())
                return kIII;
            return Alternate(kI, kV);
        case kVI:
            if (Imperfect())
                return kII;
            if (!Open(kII))
                return kIV;
            return Secondary(kII, kIV);
        case kVII:
            SeventhTest();
            return kV;
        default:
            return ChooseCommon(d);
        }
    }

    int32 ChooseMinor(int32 d) {
        switch (d) {
        case kIII:
            if (End() || Perfect() || !Open(kVI))
                return kI;
            return Secondary(kVI, kI);
        case kV:
            if (First() && (StartI() || StartV() || StartIOrV()))
                return FirstOnFifth();
            if (End())
                return kI;
            if (Penultimate())
                return kV;
            if (Perfect())
                return kI;
            return Alternate(kI, kV);
        case kVI:
            if (Imperfect())
                return kII;
            if (!Open(kVI))
                return kIV;
            return Secondary(kVI, kIV);
        case kVII: {
            // The seventh is tested only once V is settled, so a II chosen here neither gains a
            // seventh nor changes the seventh credit.
            const int32 chosen = Penultimate() || !Open(kII) ? int32(kV) : Secondary(kII, kV);
            if (chosen == kV)
                SeventhTest();
            return chosen;
        }
        default:
            return ChooseCommon(d);
        }
    }

    RandomState* random;
    uint32 startEnd;
    int32 secondaryLevel;
    float k;
    float k7;
    float credit;
    float seventhCredit;
    int32 n;
    int32 index = 0;
    int32 prev = -1;
    int32 cur = kI;
};

// The scale-degree chord text of the degree: its numeral and the suffix of the scale's triad there.
std::string DegreeChordText(const Scale& scale, int32 degree) {
    uint8 kinds[Scale::kMaxIntervals] = {};
    scale.DegreeTriadKinds(kinds);
    static constexpr const char* kSuffixes[4] = {"", "m", "dim", "aug"};
    // A degree beyond the scale's used intervals falls back to kind 0, which adds no suffix. Kinds
    // above 3 share the last suffix.
    const uint8 kind = degree >= 0 && degree < scale.UsedIntervalCount() ? kinds[degree] : 0;
    return std::string(RomanNumeral(degree, true)) + kSuffixes[kind < 4 ? kind : 3];
}

} // namespace

void HarmonizeBasicFunctional(const Scale* scale, PitchWindowList& windows, RandomState* random,
                              uint32 startEnd, int32 secondaryChords, int32 sevenths, int32 inversion,
                              CxString* message) {
    (void)message;
    // One arm is an object and the other a temporary, so the conditional yields a copy in either
    // case, and the reference keeps it alive until the function returns.
    const Scale& key = scale != nullptr ? *scale : Scale();
    // The match is case-sensitive and looks anywhere in the name. Every scale without the word
    // uses the minor table.
    const bool major = std::strstr(key.name, "Major") != nullptr;
    const int32 n = windows.CountItems();
    FunctionalChooser chooser(random, startEnd, secondaryChords, sevenths, n);

    for (int32 i = 0; i < n; ++i) {
        PitchWindow* window = windows.ItemAt(i);
        const NoteOverlap* melody = window->MelodyNote();
        if (melody == nullptr) {
            window->chord = Chord();
            continue;
        }
        const int32 d = key.DegreeOf(melody->pitch, nullptr);
        const int32 degree = chooser.Choose(i, d, major);
        Chord chord = Chord::ChordFromText(DegreeChordText(key, degree).c_str());
        // The seventh goes in before the voicing below, so that the voicing works on the complete
        // chord.
        if (chooser.addSeventh)
            chord.SetExtension(7, true, key);

        // This is the chord as already voiced and stored in the last pass, so each inversion
        // builds on the one before it.
        const Chord* previous = i > 0 ? &windows.ItemAt(i - 1)->chord : nullptr;
        const bool previousSounds = previous != nullptr && previous->notecount > 0;
        switch (inversion) {
        case kInversionTopNoteToMelody:
            chord.VoiceToPitch(melody->pitch, &key);
            break;
        case kInversionNearestNotes:
            if (previousSounds)
                chord.VoiceLeadFrom(*previous, &key);
            break;
        case kInversionSmoothBass:
            if (previousSounds)
                chord.VoiceNearBass(*previous, &key);
            break;
        case kInversionSmoothTop:
            if (previousSounds)
                chord.VoiceNearTop(*previous, &key);
            break;
        default:
            break;
        }
        window->chord = chord;
    }
}
