/*
 * Turns a phrase's rhythm into a bass line whose notes are stored relative to the bass or chord.
 * The process step settles the parameters, thins the rhythm to one note per start, builds an
 * ordered pool of allowed notes and lays that pool over the rhythm along a global movement. Where
 * notes outnumber pool entries, neighbouring notes are merged into groups of balanced length.
 * Lead-in notes towards the next phrase may then replace the end, and the octave shift comes last
 * so that it covers them too.
 */
#include "BaseClasses/Generators/BassGenerator.h"

#include "BaseClasses/Generators/GenerationHarmony.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/PitchMath.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/ScaleStepNote.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// These enums start at 1 because parameter value 0 means "Select Randomly" and is replaced by a
// real choice before they are compared.
enum Movement { kUp = 1, kDown, kUpDown, kDownUp, kRandomMovement };
enum Connection { kNoConnection = 1, kOneNote, kTwoNotes };
enum Approach { kConverge = 1, kOpposite, kMixed };

constexpr int32 kUseAllChordNotes = 5;
constexpr int32 kUseAllScaleNotes = 6;
constexpr int32 kUseChordNotesAndSeventh = 15;
// A redraw that keeps meeting the entry before it gives up and takes the next entry.
constexpr int32 kMaxRedraws = 64;

// The offset counts semitones or scale steps depending on the flags; TakeEntry sorts it into the
// matching note field.
struct PoolEntry {
    uint32 flags;
    int8 index;
    int8 offset;
};

constexpr uint32 kBassSemitones = 0x90;
constexpr uint32 kBassSteps = 0xC0;
constexpr uint32 kChordSemitones = 0x11;
constexpr uint32 kChordFromTop = 0x211;

// The case numbers are the option positions in the "notes" label. Entry order matters, since the
// movements treat the first entry as the bottom and the last as the top. The caller replaces zero
// note counts, so there is at least one entry.
std::vector<PoolEntry> BuildPool(int32 usage, int32 chordNotes, int32 scaleNotes) {
    std::vector<PoolEntry> pool;
    const auto bass = [&pool](std::initializer_list<int8> offsets) {
        for (const int8 offset : offsets)
            pool.push_back({kBassSemitones, 0, offset});
    };
    const auto chordRange = [&pool](int32 first, int32 last, uint32 flags) {
        for (int32 k = first; k <= last; ++k)
            pool.push_back({flags, int8(k), 0});
    };
    switch (usage) {
    case 2:
        bass({0, 12});
        break;
    case 3:
        bass({0, 7});
        break;
    case 4:
        bass({0, 7, 12});
        break;
    case kUseAllChordNotes:
        chordRange(0, chordNotes - 1, kChordSemitones);
        break;
    case kUseAllScaleNotes:
        // One entry per scale step above the bass, closed by the octave: a 7-note scale gives 8
        // entries.
        for (int32 k = 0; k < scaleNotes; ++k)
            pool.push_back({kBassSteps, 0, int8(k)});
        bass({12});
        break;
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
        // Value 7 gives chord indexes 0 to 1 and value 11 gives 0 to 5, that is two to six notes.
        chordRange(0, usage - 6, kChordSemitones);
        break;
    case 12:
    case 13:
    case 14:
        // Negative indexes go with the from-top flags: value 12 gives -3 to -1, value 14 gives -5
        // to -1.
        chordRange(-(usage - 9), -1, kChordFromTop);
        break;
    case kUseChordNotesAndSeventh:
        chordRange(0, chordNotes - 1, kChordSemitones);
        bass({10});
        break;
    case 16:
        bass({0, 10});
        break;
    case 17:
        bass({0, 10, 12});
        break;
    case 18:
        bass({0, 7, 10});
        break;
    case 19:
        bass({0, 7, 10, 12});
        break;
    default:
        bass({0});
        break;
    }
    return pool;
}

// Writes each pitch field, zeroing the unused offset, so nothing of the note's earlier pitch
// survives.
void TakeEntry(PhraseNote& note, const PoolEntry& entry) {
    note.noteflags = entry.flags;
    note.noteindex = entry.index;
    const bool semitones = (entry.flags & PhraseNote::kSemitoneOffset) != 0;
    note.noteoffsetsemi = semitones ? entry.offset : 0;
    note.noteoffsetsteps = semitones ? 0 : entry.offset;
    note.octaveoffset = 0;
}

// Positions for k notes (first..first+k-1) over j pool entries.
std::vector<int32> Spread(const PhraseNoteArray& notes, int32 first, int32 k, int32 j, RandomState* random) {
    std::vector<int32> x(size_t(std::max(k, 0)), 0);
    if (k <= 0)
        return x;
    if (k == j) {
        for (int32 i = 0; i < k; ++i)
            x[size_t(i)] = i;
    } else if (k < j) {
        // Fewer notes than entries: some entries are skipped at random, but the first stays.
        PickPoolSubset(k, j, random, x.data());
    } else {
        std::vector<int32> lengths(static_cast<size_t>(k));
        for (int32 i = 0; i < k; ++i)
            lengths[size_t(i)] = notes[first + i].notelength;
        // More notes than entries: adjacent notes share an entry, weighted by their lengths.
        GroupNotesOntoPool(k, lengths.data(), j, x.data());
    }
    return x;
}

// The pool entry of every note by the global movement.
std::vector<int32> LayPool(const PhraseNoteArray& notes, int32 m, int32 movement, bool alternating,
                           int32 phraseLength, RandomState* random) {
    const int32 n = notes.count;
    std::vector<int32> entry(size_t(n), 0);
    if (movement == kRandomMovement) {
        // The first note keeps entry 0, so a random line still starts on the first pool entry.
        for (int32 i = 1; i < n; ++i) {
            int32 e = RandomIndex(m, RandomUnit(random));
            for (int32 tries = 0; alternating && e == entry[size_t(i - 1)] && tries < kMaxRedraws; ++tries)
                e = RandomIndex(m, RandomUnit(random));
            // After the last redraw the next entry is taken, wrapping round; with two or more
            // entries it differs from the one before.
            if (alternating && e == entry[size_t(i - 1)])
                e = (e + 1) % m;
            entry[size_t(i)] = e;
        }
        return entry;
    }
    if (movement == kUp || movement == kDown) {
        const std::vector<int32> x = Spread(notes, 0, n, m, random);
        // Down is the mirror image: with 4 entries, positions 0 1 2 3 become 3 2 1 0.
        for (int32 i = 0; i < n; ++i)
            entry[size_t(i)] = movement == kUp ? x[size_t(i)] : m - 1 - x[size_t(i)];
        return entry;
    }
    // The middle note: the first whose start lies nearest to half the phrase.
    int32 middle = 0;
    int64 nearest = -1;
    for (int32 i = 0; i < n; ++i) {
        // Both sides are doubled to avoid halving an odd length. In a phrase of 1024 ticks with
        // notes at 0, 256, 512 and 768 the distances are 1024, 512, 0 and 512, so the third note
        // is the middle.
        const int64 distance = std::abs(2 * int64(notes[i].startbeat) - phraseLength);
        if (nearest < 0 || distance < nearest) {
            nearest = distance;
            middle = i;
        }
    }
    const bool upFirst = movement == kUpDown;
    // The first leg includes the middle note and may use the whole pool.
    const std::vector<int32> x = Spread(notes, 0, middle + 1, m, random);
    for (int32 i = 0; i <= middle; ++i)
        entry[size_t(i)] = upFirst ? x[size_t(i)] : m - 1 - x[size_t(i)];
    const int32 e = entry[size_t(middle)];
    const int32 rest = n - 1 - middle;
    // The second leg may use just the entries on the return side of the turning point, which keeps
    // the turning entry from being repeated. With 3 entries and 4 notes whose middle is the third,
    // Up-Down gives 0 1 2 and then 1.
    const int32 room = upFirst ? e : m - 1 - e;
    const std::vector<int32> y =
        room > 0 ? Spread(notes, middle + 1, rest, room, random) : std::vector<int32>();
    for (int32 j = 0; j < rest; ++j) {
        int32& target = entry[size_t(middle + 1 + j)];
        // No room is left when the middle note is the first one, as it then sits at the end of the
        // pool; the remaining notes stay on its entry.
        if (room <= 0 || y[size_t(j)] < 0)
            target = e;
        else
            target = upFirst ? e - 1 - y[size_t(j)] : e + 1 + y[size_t(j)];
    }
    return entry;
}

bool SameRunKey(const PhraseNote& a, const PhraseNote& b) {
    return a.noteflags == b.noteflags && a.noteoffsetsteps == b.noteoffsetsteps && a.noteindex == b.noteindex;
}

// Moves the pitch alone; start, length and level stay with the receiving note, so Alternate leaves
// the rhythm untouched.
void CopyEntryFields(PhraseNote& note, const PhraseNote& from) {
    note.noteflags = from.noteflags;
    note.noteindex = from.noteindex;
    note.noteoffsetsteps = from.noteoffsetsteps;
    note.noteoffsetsemi = from.noteoffsetsemi;
    note.octaveoffset = 0;
}

// After the first run of equal notes, the runs trade places pairwise.
void Alternate(PhraseNoteArray& notes) {
    std::vector<int32> runStarts;
    for (int32 i = 0; i < notes.count; ++i) {
        if (i == 0 || !SameRunKey(notes[i], notes[i - 1]))
            runStarts.push_back(i);
    }
    // The note count closes the list, so each run's end can be read as the start of the next.
    runStarts.push_back(notes.count);
    const int32 runs = int32(runStarts.size()) - 1;
    // Runs A B C D E become A C B E D. With an even number of runs the last one has no partner and
    // stays.
    for (int32 r = 1; r + 1 < runs; r += 2) {
        const int32 a = runStarts[size_t(r)];
        const int32 b = runStarts[size_t(r + 1)];
        const int32 end = runStarts[size_t(r + 2)];
        // Both pitches are copied before the loops overwrite the notes they come from.
        const PhraseNote first = notes[a];
        const PhraseNote second = notes[b];
        for (int32 i = a; i < b; ++i)
            CopyEntryFields(notes[i], second);
        for (int32 i = b; i < end; ++i)
            CopyEntryFields(notes[i], first);
    }
}

// Saturates rather than wraps, as the pitch conversion takes 16-bit values.
int16 Pitch16(int32 pitch) {
    return int16(std::clamp<int32>(pitch, INT16_MIN, INT16_MAX));
}

struct Target {
    uint32 flags = 0;
    int8 index = 0;
    int32 offset = 0;
};

// The harmony at the phrase's last tick, as the lead-in conversion measures it.
struct ConnectionHarmony {
    int32 bassReference = 0;
    int32 chordReference = 0;
    int32 scaleCount = 0;
    int16 pitchClasses[12] = {};

    // Expresses an absolute pitch relative to the bass or the chord reference. Without scale notes
    // the conversion gets a null pitch-class list.
    Target Convert(int32 pitch, bool useBass) const {
        Target t;
        int32 second = 0;
        const int32 reference = useBass ? bassReference : chordReference;
        PitchToScaleStepNote(Pitch16(pitch), useBass, Pitch16(reference), t.flags, second, t.offset,
                             scaleCount, scaleCount > 0 ? pitchClasses : nullptr);
        return t;
    }
};

// Passing through the presence table leaves the pitch classes sorted and free of duplicates, even
// when the scale's intervals wrap past the octave.
ConnectionHarmony HarmonyAt(const Chord& chordInForce, const Scale& scale, int32 transpose) {
    ConnectionHarmony harmony;
    bool present[12] = {};
    for (int32 i = 0; i < std::min<int32>(scale.count, Scale::kMaxIntervals); ++i)
        present[PitchMath::FloorMod(scale.base + scale.intervals[i], 12)] = true;
    for (int32 pc = 0; pc < 12; ++pc) {
        if (present[pc])
            harmony.pitchClasses[harmony.scaleCount++] = int16(pc);
    }
    Chord chord = chordInForce;
    // The references are lowered by the octave shift that the process step applies to the notes at
    // the end. With a bass of 48 and a shift of 2 the reference is 24, so a next pitch of 26 is
    // measured as two semitones above it.
    harmony.bassReference = chord.BassPitch(&scale) - 12 * transpose;
    harmony.chordReference = chord.NotePitch(0, &scale) - 12 * transpose;
    return harmony;
}

PhraseNote LeadIn(int32 start, const Target& target, int32 offset) {
    PhraseNote note;
    note.startbeat = start;
    note.notelength = 128;
    note.level = -2;
    note.noteflags = target.flags;
    note.noteindex = target.index;
    // The note fields hold 8 bits, so a distant target is limited to that range; the flags decide
    // whether it counts semitones or scale steps.
    const int8 value = PitchMath::ClampToInt8(offset);
    if ((target.flags & PhraseNote::kSemitoneOffset) != 0)
        note.noteoffsetsemi = value;
    else
        note.noteoffsetsteps = value;
    return note;
}

// Notes from the tick on go; notes sounding across it end there.
void CutAt(PhraseDefinition& definition, int32 tick) {
    for (PhraseNote& note : definition.notes) {
        if (note.startbeat >= tick)
            note.noteflags = PhraseNote::kDeleted;
        else if (note.End() > tick)
            note.notelength = tick - note.startbeat;
    }
    definition.RemoveMarkedNotes();
}

// One or two lead-in notes at the end of the phrase that approach the next phrase's first pitch.
void AddLeadIn(PhraseDefinition& definition, int32 length, int32 connection, int32 approach,
               const ConnectionHarmony& harmony, int32 nextPitch, bool usesChordNotes, RandomState* random) {
    const Target t = harmony.Convert(nextPitch, !usesChordNotes);
    const int32 lead = connection == kOneNote ? 128 : 256;
    // A phrase too short for its lead-in keeps its notes.
    if (length < lead)
        return;
    // The cut comes before the last note is looked up, so the approach direction is judged from a
    // note that really remains.
    CutAt(definition, length - lead);
    const int32 T = t.offset;
    // Without a remaining note L equals T, which means no direction is known.
    int32 L = T;
    const PhraseNote* last =
        definition.notes.count > 0 ? &definition.notes[definition.notes.count - 1] : nullptr;
    if (last != nullptr)
        L = last->noteoffsetsteps;
    if (connection == kOneNote) {
        int32 offset = T;
        if (approach == kMixed)
            offset = RandomUnit(random) < 0.5f ? T - 1 : T + 1;
        else if (L != T)
            offset = (L > T) == (approach == kConverge) ? T + 1 : T - 1;
        definition.InsertNote(LeadIn(length - 128, t, offset), true);
        return;
    }
    // Read before the insertions below, which change the array that last points into.
    const bool lastIsBass = last != nullptr && (last->noteflags & PhraseNote::kBassNote) != 0;
    const Target u = harmony.Convert(nextPitch, lastIsBass);
    // Halfway between the target measured the last note's way and the target measured the
    // lead-in's way. When both measurements agree this is T itself.
    const int32 h = PitchMath::FloorDiv(u.offset + T, 2);
    // Two steps down onto the target: with T = 3 and h = 3 the notes are 5 and 4. A higher
    // midpoint replaces the first, making the approach start further away.
    const auto fromAbove = [&](int32& n1, int32& n2) {
        n2 = T + 1;
        n1 = h <= T + 1 ? T + 2 : h;
    };
    // The same from underneath: with T = 3 and h = 3 the notes are 1 and 2.
    const auto fromBelow = [&](int32& n1, int32& n2) {
        n2 = T - 1;
        n1 = h >= T - 1 ? T - 2 : h;
    };
    int32 n1 = T;
    int32 n2 = T;
    if (approach == kMixed) {
        // Mixed puts the two notes on opposite sides of the target. With T = 3, L = 5 and h = 3,
        // this half gives 2 then 4, and the other half gives 5 then 2.
        if (RandomUnit(random) >= 0.5f) {
            n2 = L > T ? T + 1 : T - 1;
            n1 = L > T ? T - 1 : T + 1;
        } else if (L > T) {
            n2 = T - 1;
            n1 = h <= T + 1 ? T + 2 : h;
        } else {
            n2 = T + 1;
            n1 = h >= T - 1 ? T - 2 : h;
        }
    } else if (L != T) {
        if ((L > T) == (approach == kConverge))
            fromAbove(n1, n2);
        else
            fromBelow(n1, n2);
    }
    // The two notes fill the 256 ticks cleared by the cut, the nearer one last.
    definition.InsertNote(LeadIn(length - 256, t, n1), false);
    definition.InsertNote(LeadIn(length - 128, t, n2), false);
}

// Window bookkeeping of GroupNotesOntoPool: the group starting at a note ends where the value changes.
int32 GroupEnd(int32 n, const int32* values, int32 start) {
    int32 end = start + 1;
    while (end < n && values[end] == values[start])
        ++end;
    return end;
}

// Joins the group at start with the one after it by lowering all higher values, which keeps the
// values consecutive: merging at index 1 turns 0 1 2 3 into 0 1 1 2.
void MergeAt(int32 n, int32* values, int32 start) {
    const int32 groupEnd = GroupEnd(n, values, start);
    // A group without a follower is lowered itself. This happens when one group is left and the
    // pool size is 0, and the values then become -1.
    if (groupEnd >= n) {
        for (int32 i = start; i < n; ++i)
            --values[i];
        return;
    }
    const int32 value = values[start];
    for (int32 i = 0; i < n; ++i) {
        if (values[i] > value)
            --values[i];
    }
}

// Whether the three windows' first groups have consecutive values with the middle one's in the middle.
bool ConsecutiveAround(const int32* values, int32 middle, int32 a, int32 b) {
    const int32 vm = values[middle];
    const int32 va = values[a];
    const int32 vb = values[b];
    return std::abs(va - vm) == 1 && std::abs(vb - vm) == 1 && va != vb;
}

// Picks a merge with the following one in mind, from the three cheapest windows a, b and e. A
// window is a group plus the group after it, so neighbouring windows share a group and merging one
// makes the other longer.
int32 ChooseMerge(int32 n, const int32* lengths, const int32* values) {
    const int32 a = FindCheapestGroupWindow(n, lengths, values, 0, nullptr);
    const int32 first[1] = {a};
    const int32 b = FindCheapestGroupWindow(n, lengths, values, 1, first);
    if (b < 0)
        return a;
    const int32 both[2] = {a, b};
    const int32 e = FindCheapestGroupWindow(n, lengths, values, 2, both);
    if (e >= 0) {
        // With a in the middle, merging b leaves e intact for later. Lengths 200 100 100 200 on
        // two entries thus become 0 0 1 1, with 300 on each side; merging the middle first would
        // end in 400 against 200.
        if (std::min(b, e) < a && a < std::max(b, e) && ConsecutiveAround(values, a, b, e))
            return b;
        // Here a is at an outer position, so merging it does not disturb the window at the far
        // side.
        if (ConsecutiveAround(values, b, a, e) || ConsecutiveAround(values, e, a, b))
            return a;
    }
    // Windows that do not start on adjacent notes are not weighed against each other; the cheapest
    // wins.
    if (std::abs(a - b) != 1)
        return a;
    const int32 lo = std::min(a, b);
    const int32 hi = std::max(a, b);
    bool higherAfter = false;
    for (int32 i = hi; i < n; ++i)
        higherAfter = higherAfter || values[i] > values[hi] + 1;
    // The higher window already reaches the last group, so there is nothing beyond it to compare.
    if (!higherAfter)
        return b;
    if (lo == 0)
        return a;
    // Compares the four groups from the lower window onwards with the four that start one group
    // earlier, and picks b when the earlier stretch is shorter.
    int64 sumR = 0;
    for (int32 i = lo; i < n && values[i] <= values[lo] + 3; ++i)
        sumR += lengths[i];
    int32 from = lo;
    while (from > 0 && values[from - 1] == values[lo] - 1)
        --from;
    int64 sumL = 0;
    for (int32 i = from; i < n && values[i] <= values[lo] + 2; ++i)
        sumL += lengths[i];
    return sumL < sumR ? b : a;
}

} // namespace

// Fills out with n ascending positions from 0 to m-1. Position 0 is never dropped, so the line
// keeps its first pool entry: 2 out of 4 may give 0 and 3, but not 1 and 3.
void PickPoolSubset(int32 n, int32 m, RandomState* random, int32* out) {
    if (out == nullptr || n <= 0)
        return;
    std::vector<int32> kept(size_t(std::max(m, 0)));
    for (int32 i = 0; i < m; ++i)
        kept[size_t(i)] = i;
    while (int32(kept.size()) > n && kept.size() > 1) {
        const int32 count = int32(kept.size());
        kept.erase(kept.begin() + 1 + RandomIndex(count - 1, RandomUnit(random)));
    }
    // If fewer than n positions exist, the remaining slots get 0.
    for (int32 i = 0; i < n; ++i)
        out[i] = i < int32(kept.size()) ? kept[size_t(i)] : 0;
}

// Returns the note index where the cheapest window starts, or -1 when each window is excluded or
// the input is unusable. Lengths 256 128 128 512 in four groups cost 384, 256 and 640, so the
// result is 1. On a tie the earlier window wins.
int32 FindCheapestGroupWindow(int32 n, const int32* lengths, const int32* out, int32 excludedCount,
                              const int32* excluded) {
    if (lengths == nullptr || out == nullptr || n <= 0)
        return -1;
    int32 best = -1;
    int64 bestCost = 0;
    for (int32 start = 0; start < n;) {
        const int32 groupEnd = GroupEnd(n, out, start);
        const int32 windowEnd = groupEnd < n ? GroupEnd(n, out, groupEnd) : groupEnd;
        const bool skip = excluded != nullptr && std::find(excluded, excluded + std::max(excludedCount, 0),
                                                           start) != excluded + std::max(excludedCount, 0);
        if (!skip) {
            int64 cost = 0;
            for (int32 i = start; i < windowEnd; ++i)
                cost += lengths[i];
            if (best < 0 || cost < bestCost) {
                best = start;
                bestCost = cost;
            }
        }
        // The window that reaches the last note is the final one; the last group alone would have
        // nothing to merge with.
        if (windowEnd >= n)
            break;
        start = groupEnd;
    }
    return best;
}

// Starts with one group per note and merges until m groups are left, so the result rises from 0 to
// m-1 without gaps when m is between 1 and n.
void GroupNotesOntoPool(int32 n, const int32* lengths, int32 m, int32* out) {
    if (out == nullptr || lengths == nullptr || n <= 0)
        return;
    for (int32 i = 0; i < n; ++i)
        out[i] = i;
    const int32 merges = n - std::max(m, 0);
    for (int32 merge = 0; merge < merges; ++merge) {
        // The final merge has no successor to plan for and takes the plain cheapest window.
        const bool lastMerge = merge == merges - 1;
        const int32 at =
            lastMerge ? FindCheapestGroupWindow(n, lengths, out, 0, nullptr) : ChooseMerge(n, lengths, out);
        if (at < 0)
            break;
        MergeAt(n, out, at);
    }
}

// The process step reads the parameters by position and uses the option number as the value. Each
// maximum of the first five is also the number of random choices, so adding an option means
// raising it as well.
void DefineBassGenerator(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, kBassGeneratorName, 0x20000);
    AddParameters(
        descriptor,
        {{.key = "notes",
          .label =
              "Note Usage|Select Randomly|Use Only Bass Note|Use Bass Note+Octave|Use Bass Note+Fifth|Use "
              "Bass Note+Fifth+Octave|Use All Chord Notes|Use All Scale Notes|Use Bottom 2 Guitar Chord "
              "Notes|Use Bottom 3 Guitar Chord Notes|Use Bottom 4 Guitar Chord Notes|Use Bottom 5 Guitar "
              "Chord Notes|Use All 6 Guitar Chord Notes|Use Top 3 Guitar Chord Notes|Use Top 4 Guitar Chord "
              "Notes|Use Top 5 Guitar Chord Notes|Use Chord Notes+Seventh|Use Bass Note+Seventh|Use Bass "
              "Note+Seventh+Octave|Use Bass Note+Fifth+Seventh|Use Bass Note+Fifth+Seventh+Octave",
          .help = "Select specific notes to use in the phrase",
          .kind = 3,
          .maximum = 19.0f,
          .value = 1.0f},
         {.key = "gmove",
          .label = "Global Movement|Select Randomly|Up|Down|Up-Down|Down-Up|Random",
          .help = "Select global note movement that\nis valid for the whole phrase",
          .kind = 15,
          .maximum = 5.0f,
          .value = 1.0f},
         {.key = "lmove",
          .label = "Note Movement|Select Randomly|None|Alternating",
          .help = "Specify how the successive notes relate to each other",
          .kind = 15,
          .maximum = 2.0f,
          .value = 1.0f},
         {.key = "connect",
          .label = "Connection To Next Phrase|Select Randomly|None|One-note|Two-note",
          .help =
              "Connection to the next phrase:\nlead-in notes can be inserted at the end\nof the phrase that "
              "lead to the first note\nof the following phrase.\nThis setting is optional.\nIts effect "
              "shows only once\nthe phrase is in the composition.",
          .kind = 15,
          .maximum = 3.0f,
          .value = 1.0f},
         {.key = "connectdir",
          .label =
              "Connection Movement|Select Randomly|Converge|Approach From Opposite Direction|Mixed/Random",
          .help = "Applies when the connection is not 'None'.\n'Converge' inserts notes that approach\nthe "
                  "first note of the next phrase.\nIts effect shows only once\nthe phrase is in the "
                  "composition.",
          .kind = 15,
          .maximum = 3.0f,
          .value = 1.0f},
         {.key = "transpose",
          .label = "Transpose (Octaves)|None| -1 | -2 | -3 | -4 ",
          .help = "Specify the number of octaves to transpose the notes.",
          .kind = 15,
          .maximum = 4.0f,
          .value = 2.0f}});
    descriptor.process = BassGeneratorProcess;
}

void BassGeneratorProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                          const int64* values) {
    if (descriptor == nullptr || target.phrase == nullptr || descriptor->parameterCount < 6)
        return;
    Phrase& phrase = *target.phrase;
    const int32 at = phrase.Start();
    const int32 length = phrase.Length();
    const GenerationHarmony harmony(codes, values, at);
    const auto chordAt = [&harmony](int32 tick) { return &harmony.ChordAt(tick); };
    const auto scaleAt = [&harmony](int32 tick) { return &harmony.ScaleAt(tick); };

    int32 choice[6];
    for (int32 i = 0; i < 6; ++i)
        choice[i] = ParameterInt(*descriptor, i, at);
    // Octave transposition is left out because its value 0 means "None" and not a random choice.
    // For note usage the maximum of 19 gives a draw from 1 to 19.
    for (int32 i = 0; i < 5; ++i) {
        descriptor->ResetRandomState(i);
        if (choice[i] == 0) {
            const int32 choices = TruncateToInt32(descriptor->definitions[i].maximum);
            choice[i] = RandomIndex(choices, RandomUnit(&descriptor->definitions[i].random)) + 1;
        }
    }
    // The later draws continue the state of parameter 4, after the draw that may have chosen the
    // approach.
    RandomState* random = &descriptor->definitions[4].random;
    const int32 usage = choice[0];
    const int32 movement = choice[1] >= kUp && choice[1] <= kRandomMovement ? choice[1] : kUp;
    const bool alternating = choice[2] == 2;
    const int32 connection = choice[3];
    const int32 approach = choice[4] >= kConverge && choice[4] <= kMixed ? choice[4] : kConverge;
    const int32 transpose = std::clamp(choice[5], 0, 4);

    PhraseDefinition& definition = phrase.definition;
    PhraseNoteArray& notes = definition.notes;
    // Leaves one note per start, which relies on the notes being ordered by start.
    for (int32 i = 1; i < notes.count; ++i) {
        if (notes[i].startbeat == notes[i - 1].startbeat)
            notes[i].noteflags = PhraseNote::kDeleted;
    }
    // The deleted notes keep their start, so each compares with the note kept before it.
    definition.RemoveMarkedNotes();

    // Stand in when there is no harmony context, or when the chord or scale in force reports no
    // notes.
    int32 chordNotes = 4;
    int32 scaleNotes = 7;
    if (codes != nullptr) {
        chordNotes = chordAt(at)->UsedNoteCount();
        if (chordNotes == 0)
            chordNotes = 4;
        scaleNotes = std::clamp<int32>(scaleAt(at)->count, 0, Scale::kMaxIntervals);
        if (scaleNotes == 0)
            scaleNotes = 7;
    }
    const std::vector<PoolEntry> pool = BuildPool(usage, chordNotes, scaleNotes);
    const int32 m = int32(pool.size());
    // With one pool entry or fewer than two notes there is no movement to lay out, and each note
    // takes the first entry.
    if (m < 2 || notes.count < 2) {
        for (PhraseNote& note : notes)
            TakeEntry(note, pool[0]);
    } else {
        const std::vector<int32> entry = LayPool(notes, m, movement, alternating, length, random);
        for (int32 i = 0; i < notes.count; ++i)
            TakeEntry(notes[i], pool[size_t(std::clamp(entry[size_t(i)], 0, m - 1))]);
        // Random movement already avoids repeats while drawing, so swapping runs is left to the
        // directed movements.
        if (alternating && movement != kRandomMovement)
            Alternate(notes);
    }

    // A lead-in needs the next phrase's pitch, so it depends on the context describing that
    // phrase.
    if (ContextHasCode(codes, kContextNextFlags) && (connection == kOneNote || connection == kTwoNotes)) {
        // Harmony is taken at the last tick, where the lead-in sounds; the sum is formed in 64
        // bits so that a late phrase cannot overflow.
        const int32 last = int32(std::min<int64>(int64(at) + length - 1, INT32_MAX));
        const ConnectionHarmony harmony = HarmonyAt(*chordAt(last), *scaleAt(last), transpose);
        AddLeadIn(definition, length, connection, approach, harmony,
                  ContextGetInt(codes, values, kContextNextPitch), usage == kUseAllChordNotes, random);
    }
    // Runs after the lead-in, so those notes shift as well; HarmonyAt has already allowed for it.
    if (transpose >= 1)
        ForEachNote(notes, [transpose](PhraseNote& note) { note.octaveoffset = int8(-transpose); });
}
