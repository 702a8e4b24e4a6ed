// "By Available Chords (Based On Rules)" harmonisation: a depth-first search over the windows for a chain
// of chords in which each follows the one before by a rule of the set and contains its window's melody
// note, with the opening, the cadence and the expectedness choices deciding the order of the candidates.

#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Song/HarmonySearch.h"
#include "BaseClasses/Song/MelodyHarmonization.h"

#include <algorithm>

namespace {

// Looks up a rule set, searches for a chain with one chord per window, voices the chain and copies
// it into the windows. The search works through three callbacks that generate, release and copy
// candidate chords, and they share one HarmonyRulesData passed as an untyped pointer. Generation
// filters the rules' target chords and orders them by position in the song or by expectedness. If
// the strict search comes up short, a second one runs with the relaxed flag set, which lets a
// chord repeat where no rule fits.
constexpr int32 kDegreeI = 0;
constexpr int32 kDegreeII = 1;
constexpr int32 kDegreeV = 4;

// The unaltered scale degree of a degree chord; -1 for any other.
int32 PlainDegree(const Chord& chord) {
    // Chords not written as degrees and altered ones get -1, so they never count as the I, II or V
    // of an opening or a cadence.
    if (chord.degree == 0 || chord.basealter != 0)
        return -1;
    return chord.base;
}

void MoveToFront(CxList& list, int32 index) {
    // Covers both an absent chord (-1) and one already in front. Unlike a swap, the move keeps the
    // order of the others but shifts those that stood before it, so positions noted earlier no
    // longer hold afterwards.
    if (index <= 0)
        return;
    void* item = list.RemoveItem(index);
    list.AddItem(item, 0);
}

// Moves the opening or cadence chord the window's position asks for to the front; true when it did.
bool PlaceForPosition(const HarmonyRulesData& data, CxList& out, int32 i, int32 n, int32 firstI,
                      int32 firstII, int32 firstV) {
    const uint32 bits = data.startEnd;
    // The first window returns from this branch in every case, so in a song of one window the
    // opening choice applies and the ending bits are not looked at.
    if (i == 0) {
        if ((bits & kStartWithI) != 0 && firstI >= 0) {
            MoveToFront(out, firstI);
            return true;
        }
        if ((bits & kStartWithV) != 0 && firstV >= 0) {
            MoveToFront(out, firstV);
            return true;
        }
        if ((bits & kStartWithIOrV) != 0 && (firstI >= 0 || firstV >= 0)) {
            bool takeV = firstI < 0;
            // A random number is drawn only when both chords are on offer; otherwise the one
            // present is taken.
            if (firstI >= 0 && firstV >= 0)
                takeV = RandomUnit(data.random) >= 0.5f;
            MoveToFront(out, takeV ? firstV : firstI);
            return true;
        }
        return false;
    }
    if (i == n - 1) {
        if ((bits & kEndWithAny) != 0 && firstI >= 0) {
            MoveToFront(out, firstI);
            return true;
        }
    } else if (i == n - 2) {
        if ((bits & kEndWithCadence) != 0 && firstV >= 0) {
            MoveToFront(out, firstV);
            return true;
        }
    } else if (i == n - 3) {
        if ((bits & kEndWithPerfectCadence) != 0 && firstI >= 0) {
            MoveToFront(out, firstI);
            return true;
        }
        if ((bits & kEndWithImperfectCadence) != 0 && firstII >= 0) {
            MoveToFront(out, firstII);
            return true;
        }
    }
    return false;
}

void ReorderByExpectedness(CxList& out, int32 expectedness, float u) {
    const int32 c = out.CountItems();
    if (c <= 1 || expectedness <= 0)
        return;
    // Two candidates are treated this way at every positive level, since there is nothing further
    // down the list to prefer.
    if (expectedness == 1 || c == 2) {
        if (u < 0.5f)
            out.SwapItems(0, 1);
    } else if (expectedness == 2 || c == 3) {
        // With A B C D the swap gives D B C A, and a draw below 0.5 then gives B D C A. The former
        // first chord is never left in front.
        out.SwapItems(0, c - 1);
        if (u < 0.5f)
            out.SwapItems(0, 1);
    } else if (expectedness == 3) {
        // At least four candidates remain here. A B C D E becomes C D E A B, and u = 0.5 gives k =
        // 1, so D leads. The two most expected chords end up last but can still be tried.
        out.AddItem(out.RemoveItem(0));
        out.AddItem(out.RemoveItem(0));
        const int32 k = std::min(int32(u * float(c - 2)), c - 3);
        out.SwapItems(0, k);
    } else {
        // The cap keeps the index in range should u * c reach c. With five candidates and u = 0.5,
        // k is 2.
        const int32 k = std::min(int32(u * float(c)), c - 1);
        out.SwapItems(0, k);
    }
}

// Whether the rule's chord may stand in the window: no ninths, elevenths or thirteenths, sixths and
// sevenths only as allowed, and the melody note among its notes.
bool IsAcceptable(const Chord& chord, int32 sixthsSevenths, int16 melodyClass) {
    if (chord.notecount <= 0)
        return false;
    if (chord.HasExtension(9, nullptr) || chord.HasExtension(11, nullptr) || chord.HasExtension(13, nullptr))
        return false;
    const bool sixthsAllowed = sixthsSevenths == kOnlySixths || sixthsSevenths == kSixthsAndSevenths;
    const bool seventhsAllowed = sixthsSevenths == kOnlySevenths || sixthsSevenths == kSixthsAndSevenths;
    if (!sixthsAllowed && chord.HasExtension(6, nullptr))
        return false;
    if (!seventhsAllowed && chord.HasExtension(7, nullptr))
        return false;
    return chord.RenderedHasPitchClass(melodyClass);
}

// Voices the chords in place from first to last, so each one follows a neighbour that has its
// final voicing. Item i of the chain belongs to window i. A chord with no sounding predecessor
// keeps the form it came with, except in the mode that follows the melody.
void VoiceChain(const HarmonyRulesData& data, const CxList& result) {
    if (data.inversion <= kInversionNone)
        return;
    for (int32 i = 0; i < result.CountItems(); ++i) {
        Chord* chord = static_cast<Chord*>(result.ItemAt(i));
        if (chord == nullptr)
            continue;
        if (data.inversion == kInversionTopNoteToMelody) {
            const PitchWindow* window = data.windows->ItemAt(i);
            const NoteOverlap* melody = window != nullptr ? window->MelodyNote() : nullptr;
            if (melody != nullptr)
                chord->VoiceToPitch(melody->pitch, data.scale);
            continue;
        }
        const Chord* previous = i > 0 ? static_cast<const Chord*>(result.ItemAt(i - 1)) : nullptr;
        if (previous == nullptr || previous->notecount <= 0)
            continue;
        if (data.inversion == kInversionNearestNotes)
            chord->VoiceLeadFrom(*previous, data.scale);
        else if (data.inversion == kInversionSmoothBass)
            chord->VoiceNearBass(*previous, data.scale);
        else if (data.inversion == kInversionSmoothTop)
            chord->VoiceNearTop(*previous, data.scale);
    }
}

} // namespace

// Deletes the chords the list owns and empties it, so no dead pointers stay behind. The list
// itself still belongs to the caller.
void ReleaseHarmonyCandidates(void*, CxList* list) {
    if (list == nullptr)
        return;
    for (int32 i = 0; i < list->CountItems(); ++i)
        delete static_cast<Chord*>(list->ItemAt(i));
    list->MakeEmpty();
}

// Returns a new heap chord that the receiver must delete.
void* CopyHarmonyCandidate(void*, void* chord) {
    return new Chord(Chord::ChordCopy(static_cast<const Chord*>(chord)));
}

void GenerateHarmonyCandidates(void* data, int32 index, void* previous, CxList* out) {
    HarmonyRulesData& rules = *static_cast<HarmonyRulesData*>(data);
    const int32 n = rules.windows->CountItems();
    if (index >= n || out == nullptr)
        return;
    ReleaseHarmonyCandidates(data, out);
    const PitchWindow* window = rules.windows->ItemAt(index);
    const NoteOverlap* melody = window->MelodyNote();
    // A window without a melody note yields no candidates, in the relaxed pass too.
    if (window->overlaps.IsEmpty() || melody == nullptr)
        return;
    // The remainder of a negative number is negative in C++, hence the second step: pitch -1 gives
    // 11, and 61 gives 1.
    const int16 melodyClass = int16(((melody->pitch % 12) + 12) % 12);
    Chord* previousChord = static_cast<Chord*>(previous);

    CxList found;
    if (index == 0 || previousChord == nullptr) {
        rules.ruleSet->CollectStartRules(found, true);
    } else {
        // Rules are looked up by the text of the previous chord, so it has to be written in the
        // notation the set uses.
        const char* name = previousChord->FormatName(kNotationUniversal, rules.scale, true, false, nullptr,
                                                     false, false, nullptr);
        rules.ruleSet->FindRulesFrom(name, found, true);
    }

    // These are positions in out, not in found, because rejected rules leave gaps. If the rules
    // lead to V, a rejected chord and I, firstV is 0 and firstI is 1.
    int32 firstI = -1;
    int32 firstII = -1;
    int32 firstV = -1;
    for (int32 i = 0; i < found.CountItems(); ++i) {
        const cprule* rule = static_cast<const cprule*>(found.ItemAt(i));
        Chord chord = Chord::ChordFromText(rule->to);
        // The pitch class test reads the rendered notes, so rendering has to come first.
        chord.Render(rules.scale);
        if (!IsAcceptable(chord, rules.sixthsSevenths, melodyClass))
            continue;
        const int32 position = out->CountItems();
        const int32 degree = PlainDegree(chord);
        if (degree == kDegreeI && firstI < 0)
            firstI = position;
        else if (degree == kDegreeII && firstII < 0)
            firstII = position;
        else if (degree == kDegreeV && firstV < 0)
            firstV = position;
        out->AddItem(new Chord(chord));
    }

    // A chord placed for its position skips the reordering below, which could move it away from
    // the front again.
    if (PlaceForPosition(rules, *out, index, n, firstI, firstII, firstV))
        return;
    ReorderByExpectedness(*out, rules.expectedness, RandomUnit(rules.random));

    // Reached with an empty list because no position chord was found either. The previous chord is
    // repeated if it holds the melody note, as a copy, since out must own what it contains.
    if (out->IsEmpty() && rules.relaxed && previousChord != nullptr) {
        previousChord->Render(rules.scale);
        if (previousChord->RenderedHasPitchClass(melodyClass))
            out->AddItem(CopyHarmonyCandidate(data, previousChord));
    }
}

void HarmonizeByRules(const Scale* scale, const char* ruleSet, PitchWindowList& windows, RandomState* random,
                      uint32 startEnd, int32 secondaryChords, int32 sixthsSevenths, int32 inversion,
                      int32 expectedness, CxString* message, CxClock* clock) {
    // Without a database or a matching set the function returns with the windows' chords
    // untouched.
    ChordProgressionRule* rules = gChordRulesDB != nullptr ? gChordRulesDB->RuleSetByName(ruleSet) : nullptr;
    if (rules == nullptr) {
        AppendHarmonyMessage(message, "Harmonization failed. Rule not found.");
        return;
    }
    HarmonyRulesData data;
    data.ruleSet = rules;
    data.scale = scale;
    data.windows = &windows;
    data.random = random;
    data.startEnd = startEnd;
    data.secondaryChords = secondaryChords;
    data.sixthsSevenths = sixthsSevenths;
    data.inversion = inversion;
    data.expectedness = expectedness;

    const int32 n = windows.CountItems();
    HarmonySearch search(n, GenerateHarmonyCandidates, ReleaseHarmonyCandidates, CopyHarmonyCandidate, &data);
    search.clock = clock;
    CxList result;
    search.Find(true, result);
    if (result.CountItems() < n) {
        // The search holds a pointer to data, so the flag takes effect in the next Find without
        // building a new search.
        data.relaxed = true;
        result.MakeEmpty();
        search.Find(true, result);
        // The message does not stop the work: whatever the second search found is still voiced and
        // stored.
        if (result.CountItems() < n)
            AppendHarmonyMessage(message,
                                 "Harmonization stopped, less chords were found. Please make sure\nthe "
                                 "rule matches the scale of the notes (e.g. major/minor mismatch)\n");
    }
    VoiceChain(data, result);
    for (int32 i = 0; i < n; ++i) {
        const Chord* chord = static_cast<const Chord*>(result.ItemAt(i));
        // A window the chain does not reach gets an empty chord, so no chord from an earlier run
        // remains in it.
        windows.ItemAt(i)->chord = chord != nullptr ? *chord : Chord();
    }
}
