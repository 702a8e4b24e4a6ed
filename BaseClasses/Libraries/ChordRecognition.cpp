/*
 * Matches a set of notes against the chords a ChordLibrary hands out by index and copies the first
 * that fits to the caller. Note searches try identical intervals first and, when asked, fall back
 * to pitch classes; the fallback keeps the placement of the notes as octave offsets in a voicing
 * text. The search by mask works on re-rooted copies instead. No state is kept between calls, and
 * the output chord is written only after a match.
 */
#include "BaseClasses/Libraries/ChordRecognition.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordLibrary.h"
#include "CORVEX/UtilityKit/CxString.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A multiple of 12, so adding it sets the reference octave without changing a pitch class.
constexpr int32 kRecognitionRoot = 60;

// Bit per pitch class, C lowest: sets compare by value.
uint32 PitchClassSet(const uint8* notes, int32 count) {
    uint32 set = 0;
    for (int32 i = 0; i < count; ++i)
        set |= 1u << (notes[i] % 12);
    return set;
}

// Chord notes can be negative and C++ remainders keep the sign, so the class is folded twice: -1
// becomes 11, a valid shift count.
uint32 ChordPitchClassSet(const Chord& chord, int32 transpose) {
    uint32 set = 0;
    for (int32 k = 0; k < chord.UsedNoteCount(); ++k)
        set |= 1u << ((((chord.notes[k] + transpose) % 12) + 12) % 12);
    return set;
}

int32 SetSize(uint32 set) {
    return __builtin_popcount(set);
}

// The exact pass: intervals above the first note equal the chord's above its first.
int32 FindExact(const ChordLibrary& library, const uint8* b, int32 n, Chord& out) {
    // The null that ChordAt returns is the loop's sole end without a match.
    for (int32 index = 0;; ++index) {
        const Chord* entry = library.ChordAt(index);
        if (entry == nullptr)
            return kCxError;
        if (entry->notecount != n || entry->relative != 0)
            continue;
        // Order counts: 60, 64, 67 matches a chord of 0, 4, 7, but 64, 67, 72 gives 0, 3, 8 and
        // does not.
        bool same = true;
        for (int32 i = 0; i < n && same; ++i)
            same = entry->notes[i] - entry->notes[0] == int32(b[i]) - int32(b[0]);
        if (!same)
            continue;
        out = *entry;
        out.base = int16(b[0] % 12);
        out.octave = b[0] / 12;
        return kCxOk;
    }
}

// The pitch-class pass: the first chord whose pitch-class set, moved up by the lowest root that fits,
// is the notes' set; the notes' placement becomes a custom voicing.
int32 FindByPitchClass(const ChordLibrary& library, const uint8* b, int32 n, Chord& out) {
    const uint32 wanted = PitchClassSet(b, n);
    const int32 wantedSize = SetSize(wanted);
    for (int32 index = 0;; ++index) {
        const Chord* entry = library.ChordAt(index);
        if (entry == nullptr)
            return kCxError;
        // Transposing never changes the size of a set, so a differing size rules the chord out
        // before twelve roots are tried.
        if (SetSize(ChordPitchClassSet(*entry, 0)) != wantedSize)
            continue;
        // A symmetric chord fits several roots and the lowest wins: 64, 72, 80 against 0, 4, 8
        // gives root 0, not 4.
        int32 root = -1;
        for (int32 r = 0; r < 12 && root < 0; ++r) {
            if (ChordPitchClassSet(*entry, r) == wanted)
                root = r;
        }
        if (root < 0)
            continue;

        const Chord match(*entry);
        // Offsets per chord note, in input order, then the code once the mean shift is known.
        int32 offsets[Chord::kMaxNotes][ChordRecognition::kMaxGroupCount];
        int32 groupCounts[Chord::kMaxNotes] = {};
        int32 total = 0;
        int32 sum = 0;
        const int32 noteCount = match.UsedNoteCount();
        for (int32 k = 0; k < noteCount; ++k) {
            const int32 target = match.notes[k] + root + kRecognitionRoot;
            for (int32 i = 0; i < n; ++i) {
                // The distance is a whole number of octaves exactly when the classes agree, so the
                // division below has no remainder, for negative distances too.
                const int32 distance = int32(b[i]) - target;
                if (distance % 12 != 0)
                    continue;
                const int32 offset = distance / 12;
                // Beyond what a count byte can hold the note still weighs in the octave, unvoiced.
                if (groupCounts[k] < ChordRecognition::kMaxGroupCount)
                    offsets[k][groupCounts[k]++] = offset;
                sum += offset;
                ++total;
            }
        }
        // The common octave shift goes into the chord's octave and the code keeps the deviations.
        // For 48, 64, 67 against 0, 4, 7 the offsets are -1, 0, 0, the shift is 0 and the text
        // becomes "Custom@-1;0;0".
        const int32 shift = ChordRecognition::MeanShift(sum, total);

        uint8 code[ChordRecognition::kVoicingCodeSize] = {};
        int32 used = 0;
        bool fits = true;
        for (int32 k = 0; k < noteCount && fits; ++k) {
            // Room is needed for the count, its offsets and the end byte. If it runs out, the
            // chord is still returned, with the voicing of its library record.
            if (used + 1 + groupCounts[k] + 1 > ChordRecognition::kVoicingCodeSize) {
                fits = false;
                break;
            }
            // Equal sets give each chord note at least one match, so no count is 0, which would
            // read as the end byte.
            code[used++] = uint8(groupCounts[k]);
            for (int32 j = 0; j < groupCounts[k]; ++j)
                code[used++] = uint8(int8(offsets[k][j] - shift));
        }
        code[used < ChordRecognition::kVoicingCodeSize ? used : ChordRecognition::kVoicingCodeSize - 1] = 0;

        out = match;
        if (fits) {
            char text[160];
            std::memcpy(text, "Custom@", 7);
            ChordRecognition::FormatVoicingCode(code, used + 1, text + 7, int32(sizeof(text)) - 7);
            out.SetVoicing(CxString(text));
        }
        // Root 7 with shift -1 gives 55, hence octave 4 and base 7.
        int32 v = kRecognitionRoot + root + 12 * shift;
        if (v < 0)
            v += 12;
        out.octave = v / 12;
        out.base = int16(v % 12);
        return kCxOk;
    }
}

} // namespace

int32 ChordRecognition::MeanShift(int32 sum, int32 count) {
    if (count <= 0)
        return 0;
    if (sum >= 0) {
        // Adding half the count rounds to nearest but takes halves up, so an exact half is stepped
        // back: 3 over 2 gives 2, then 1.
        int32 m = (sum + count / 2) / count;
        if (2 * (sum % count) == count)
            --m;
        return m;
    }
    // Mirrors the positive case, as integer division truncates toward zero: -3 over 2 gives -2,
    // then -1.
    int32 m = (sum - count / 2) / count;
    if (2 * (-sum % count) == count)
        ++m;
    return m;
}

void ChordRecognition::FormatVoicingCode(const uint8* code, int32 size, char* out, int32 capacity) {
    if (out == nullptr || capacity <= 0)
        return;
    std::string text;
    int32 at = 0;
    bool first = true;
    // A zero ends the code only where a count is expected; zero offsets are consumed by the inner
    // loop.
    while (code != nullptr && at < size && code[at] != 0) {
        const int32 count = code[at] & Chord::kOffsetCountMask;
        ++at;
        if (!first)
            text += ';';
        first = false;
        for (int32 j = 0; j < count && at < size; ++j, ++at) {
            if (j > 0)
                text += ',';
            text += std::to_string(int32(int8(code[at])));
        }
    }
    // Text that does not fit is cut, leaving room for the terminator.
    const size_t length = text.size() < size_t(capacity - 1) ? text.size() : size_t(capacity - 1);
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

int32 ChordRecognition::FindByIntervals(const ChordLibrary& library, const uint8* notes, int32 count,
                                        Chord& out, bool byPitchClass) {
    if (notes == nullptr || count < 2 || count > kMaxNotes)
        return kCxError;
    // The exact pass goes first because it takes root and octave straight from the first note and
    // leaves the record's voicing alone.
    if (FindExact(library, notes, count, out) == kCxOk)
        return kCxOk;
    if (!byPitchClass)
        return kCxError;
    return FindByPitchClass(library, notes, count, out);
}

int32 ChordRecognition::FindByNotes(const ChordLibrary& library, const int16* notes, int32 count, Chord& out,
                                    bool byPitchClass) {
    // The count must be checked before the copy, which fills a buffer of kMaxNotes.
    if (notes == nullptr || count < 2 || count > kMaxNotes)
        return kCxError;
    uint8 low[kMaxNotes];
    for (int32 i = 0; i < count; ++i)
        low[i] = uint8(notes[i] & 0xFF);
    return FindByIntervals(library, low, count, out, byPitchClass);
}

int32 ChordRecognition::FindByPitchClassMask(const ChordLibrary& library, int32 mask, int32 bass,
                                             Chord& out) {
    // Here C is the highest of the twelve bits, the reverse of PitchClassSet, so the two kinds of
    // set must not be mixed.
    const uint32 wanted = uint32(mask) & 0xFFF;
    // The whole library is tried on the bass first, so a later record rooted there beats an
    // earlier one on another root.
    if (bass >= 0) {
        for (int32 index = 0;; ++index) {
            const Chord* entry = library.ChordAt(index);
            if (entry == nullptr)
                break;
            Chord candidate(*entry);
            candidate.SetRoot(int16(bass % 12));
            if (candidate.PitchClassMask() == wanted) {
                out = candidate;
                return kCxOk;
            }
        }
    }
    for (int32 index = 0;; ++index) {
        const Chord* entry = library.ChordAt(index);
        if (entry == nullptr)
            return kCxError;
        Chord candidate(*entry);
        candidate.SetRoot(0);
        uint32 rotated = candidate.PitchClassMask();
        for (int32 r = 0; r < 12; ++r) {
            if (rotated == wanted) {
                candidate.SetRoot(int16(r));
                out = candidate;
                return kCxOk;
            }
            // One step right raises the set a semitone, with B wrapping round to C: 0x890 (C, E,
            // G) becomes 0x448 (C sharp, F, G sharp).
            rotated = ((rotated & 0x001) << 11) | (rotated >> 1);
        }
    }
}
