/*
 * Splits one source phrase into shorter phrases by finding passages that come back. Detection
 * copies the notes and keeps one mark per whole beat; from the first free beat it tries window
 * lengths, and ReferenceComparePassages judges each later window. A length with at least one
 * repeat becomes a group of phrases whose beats are covered, and a beat without one is marked so
 * that the search moves on. Only after the search do the uncovered stretches become phrases of
 * their own. The caller's counter supplies the numbers in the names and carries on from call to
 * call.
 */
#pragma once
// The phrase detection as it was before its search went through an index: every free beat searched, every
// later window collected note by note and compared. Kept word for word (only its inputs and names differ)
// so that the tests can hold the indexed detection to the same results on small tracks.

#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Phrases/Phrase.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace reference {

constexpr int32 kBeat = 256;
constexpr int32 kWholeRange = 0x7FFFFF;
// In ticks, and tested with a strict less-than: starts 15 ticks apart are near, 16 apart are not.
constexpr int32 kNear = 16;
// The marks of a beat. Only a free beat can begin a search or belong to a later repeat; the gap
// filling treats free and no-start beats alike.
constexpr uint8 kFree = 0;
constexpr uint8 kCovered = 1;
constexpr uint8 kNoStart = 2;

// The same note named the same way; difference 0 same, 1 step or semitone offset, 2 octave, 3 both,
// 4 another kind or index.
inline bool SameNote(const PhraseNote& a, const PhraseNote& b, int32& difference) {
    auto offsets = [&] {
        const bool steps = a.noteoffsetsteps != b.noteoffsetsteps || a.noteoffsetsemi != b.noteoffsetsemi;
        const bool octave = a.octaveoffset != b.octaveoffset;
        difference = steps && octave ? 3 : steps ? 1 : octave ? 2 : 0;
        return difference == 0;
    };
    difference = 4;
    // The first kind set in a decides, in the order chord, scale, bass, absolute. Chord and scale
    // notes need the same index as well as the same offsets.
    for (const uint32 kind : {PhraseNote::kChordNote, PhraseNote::kScaleNote}) {
        if ((a.noteflags & kind) != 0) {
            if ((b.noteflags & kind) == 0 || a.noteindex != b.noteindex)
                return false;
            return offsets();
        }
    }
    // Bass notes are compared by their offsets alone; the index plays no part.
    if ((a.noteflags & PhraseNote::kBassNote) != 0)
        return (b.noteflags & PhraseNote::kBassNote) != 0 && offsets();
    // Absolute notes are compared by index alone, so differing offsets still give 0.
    if ((a.noteflags & PhraseNote::kAbsolute) != 0) {
        if ((b.noteflags & PhraseNote::kAbsolute) == 0)
            return false;
        difference = a.noteindex == b.noteindex ? 0 : 4;
        return difference == 0;
    }
    return false;
}

// The start with the note's own offset taken out: startbeat 266 with startoffset 10 gives 256.
// Windows and gaps assign notes by this value, so that a shifted note stays with the beat it
// belongs to.
inline int64 SnappedStart(const PhraseNote& note) {
    return int64(note.startbeat) - note.startoffset;
}

inline int32 ReferenceComparePassages(const std::vector<PhraseNote>& a, const std::vector<PhraseNote>& b);

struct Repetition {
    int32 kind = 1; // 1 the first passage or a repeat, 2 a variation
    int32 start = 0;
    int32 end = 0;
    // Not owned: it points into the output vector's phrases and is null until MakeGroup has made
    // this record's phrase.
    Phrase* made = nullptr;
    std::vector<PhraseNote> notes; // relative to start
};

class Detection {
public:
    Detection(const std::string& name, int32 unit, int32& counter, std::vector<std::unique_ptr<Phrase>>& out)
        : mUnit(unit), mCounter(counter), mOut(out), mName(name.empty() ? "MIDI" : name) {}

    // Each round of the loop changes the mark of the beat it found, either to covered by a group
    // or to no-start, so the loop ends.
    void Run(Phrase& source) {
        mSource = &source;
        const PhraseDefinition& definition = *source.Definition();
        mNotes.clear();
        for (int32 i = 0; i < definition.CountNotes(); ++i)
            mNotes.push_back(definition.NoteAt(i));
        mLength = definition.length;
        // Whole beats only: a length of 1000 ticks gives 3 beats, and the last 232 ticks have no
        // mark.
        mBeats = std::max(mLength / kBeat, 0);
        mMarks.assign(size_t(mBeats) + 1, kFree);
        for (;;) {
            const auto free = std::find(mMarks.begin(), mMarks.begin() + mBeats, kFree);
            if (free == mMarks.begin() + mBeats)
                break;
            const int32 s = int32(free - mMarks.begin());
            if (!SearchFrom(s))
                mMarks[size_t(s)] = kNoStart;
        }
        FillGaps();
    }

private:
    // Both comparisons are strict, so a note that ends or starts exactly at the tick does not
    // cross it. For tick 256, a note from 200 to 300 crosses and one from 200 to 256 does not.
    bool Crosses(int64 tick) const {
        for (const PhraseNote& note : mNotes)
            if (note.startbeat < tick && note.End() > tick)
                return true;
        return false;
    }

    // Takes the notes that lie wholly inside, with starts made relative to the window so that two
    // windows can be compared directly. A note ringing past the end is left out. The relative
    // start keeps the note's offset, so it is negative for a note that begins ahead of its snapped
    // start.
    std::vector<PhraseNote> Window(int64 from, int64 to) const {
        std::vector<PhraseNote> out;
        for (const PhraseNote& note : mNotes) {
            if (SnappedStart(note) >= from && note.End() <= to) {
                PhraseNote moved = note;
                moved.startbeat = int32(note.startbeat - from);
                out.push_back(moved);
            }
        }
        return out;
    }

    bool AllFree(int32 beat, int32 count) const {
        for (int32 k = beat; k < beat + count; ++k)
            if (k >= mBeats || mMarks[size_t(k)] != kFree)
                return false;
        return true;
    }

    // Looks for a passage starting at beat s that returns later, and makes phrases of the first
    // length that has a repeat.
    bool SearchFrom(int32 s) {
        const int32 minimum = MidiImportOptions::minimumPhraseLength.load();
        const int32 maximum = MidiImportOptions::maximumPhraseLength.load();
        const int32 m = std::min(maximum, mBeats - s);
        std::vector<int32> trials;
        // With a preferred size, the unit comes first and then the lengths from longest to
        // shortest. Unit 4, minimum 2, maximum 8 and 6 beats left give 4, 6, 5, 4, 3, 2. A unit
        // below the minimum gives no trials, which leaves the beat to FillGaps.
        if (MidiImportOptions::preferredPhraseSize.load() != MidiImportOptions::kPhraseSizeNone) {
            if (mUnit >= minimum) {
                trials.push_back(mUnit);
                if (mUnit - 1 >= minimum)
                    for (int32 n = m; n >= minimum; --n)
                        trials.push_back(n);
            }
        } else {
            for (int32 n = m; n >= minimum; --n)
                trials.push_back(n);
        }
        for (const int32 n : trials) {
            if (n < 1)
                continue;
            const int64 aStart = int64(s) * kBeat;
            const int64 aEnd = aStart + int64(n) * kBeat;
            // A passage may not cut a sounding note at its end, so such a length is passed over.
            if (aEnd > mLength || Crosses(aEnd))
                continue;
            std::vector<Repetition> group;
            const std::vector<PhraseNote> a = Window(aStart, aEnd);
            // Starts behind the first passage, moves one beat after a miss and a whole window
            // after a match, so that repeats never overlap. With n = 4 and s = 0, the windows
            // begin at beats 4, 5, 6; a match at 6 makes 10 the next.
            for (int64 c = aEnd; c <= mLength - int64(n) * kBeat;) {
                if (!AllFree(int32(c / kBeat), n)) {
                    c += kBeat;
                    continue;
                }
                std::vector<PhraseNote> b = Window(c, c + int64(n) * kBeat);
                const int32 r = ReferenceComparePassages(a, b);
                if (r == 0) {
                    c += kBeat;
                    continue;
                }
                // The first passage joins only with its first repeat, so an empty group means that
                // this length found nothing.
                if (group.empty())
                    group.push_back({1, int32(aStart), int32(aEnd), nullptr, a});
                group.push_back({r, int32(c), int32(c + int64(n) * kBeat), nullptr, std::move(b)});
                c += int64(n) * kBeat;
            }
            if (!group.empty()) {
                MakeGroup(group);
                return true;
            }
        }
        return false;
    }

    // Start is relative to the source phrase, and the sum is kept within the whole range. The
    // output vector owns the phrase; the returned pointer stays valid as the vector grows, because
    // only the owning pointers move.
    Phrase* NewPhrase(int32 start, int32 length, const std::vector<PhraseNote>& notes,
                      const std::string& name) {
        auto phrase = std::make_unique<Phrase>(nullptr);
        PhraseDefinition& definition = *phrase->Definition();
        definition.name.SetTo(name.c_str());
        definition.length = length;
        for (const PhraseNote& note : notes)
            definition.AddNote(note);
        definition.SortNotes();
        phrase->start = int32(std::clamp<int64>(int64(mSource->start) + start, 0, kWholeRange));
        phrase->SetLength(length);
        mOut.push_back(std::move(phrase));
        return mOut.back().get();
    }

    std::string Numbered() const {
        char text[600];
        std::snprintf(text, sizeof text, "%s %d", mName.c_str(), mCounter);
        return text;
    }

    // One number serves the whole group. With the name Bass and counter 3, the first passage and
    // its exact repeats are "Bass 3", while variations become "Bass 3A", "Bass 3B".
    void MakeGroup(std::vector<Repetition>& group) {
        char letter = 'A';
        for (size_t k = 0; k < group.size(); ++k) {
            Repetition& record = group[k];
            std::string name = Numbered();
            if (record.kind == 2) {
                bool named = false;
                for (size_t j = 1; j + 2 <= k; ++j) {
                    // Only an exact match (1) shares the earlier variation's name; a mere
                    // variation of it (2) does not.
                    if (group[j].kind == 2 && ReferenceComparePassages(group[j].notes, record.notes) == 1) {
                        name = group[j].made->Definition()->name.Text();
                        named = true;
                    }
                }
                if (!named)
                    name += letter++;
            }
            record.made = NewPhrase(record.start, record.end - record.start, record.notes, name);
            // The first record's phrase already exists here, since the group is made in order.
            // Variations get no source, as their notes differ.
            if (record.kind == 1 && k > 0 && MidiImportOptions::useGhostPhrases.load() != 0)
                record.made->source = group[0].made;
            for (int32 b = record.start / kBeat; b < record.end / kBeat && b < mBeats; ++b)
                mMarks[size_t(b)] = kCovered;
        }
        ++mCounter;
    }

    // Goes through the runs of beats that no group covered and cuts each into regions from i to e.
    // It relies on the marks being final, so it runs after the search.
    void FillGaps() {
        const int32 minimum = MidiImportOptions::minimumPhraseLength.load();
        const int32 maximum = MidiImportOptions::maximumPhraseLength.load();
        const int32 preferred = MidiImportOptions::preferredPhraseSize.load();
        for (int32 i = 0; i < mBeats;) {
            if (mMarks[size_t(i)] == kCovered) {
                ++i;
                continue;
            }
            int32 j = i + 1;
            while (j < mBeats && mMarks[size_t(j)] != kCovered)
                ++j;
            int32 e = -1;
            const int32 bars = preferred == MidiImportOptions::kPhraseSizeOneBar    ? 1
                               : preferred == MidiImportOptions::kPhraseSizeTwoBars ? 2
                                                                                    : 0;
            if (bars > 0 && i + bars * mUnit <= j && !Crosses(int64(i + bars * mUnit) * kBeat))
                e = i + bars * mUnit;
            if (e < 0) {
                // Takes the longest region allowed and shortens it beat by beat while a note
                // sounds across its end. A run shorter than the minimum is taken whole, without
                // that test.
                e = std::min(j, i + maximum);
                while (e >= i + minimum && Crosses(int64(e) * kBeat))
                    --e;
            }
            // Every region covers a beat at least, so that the filling moves on.
            e = std::clamp(e, i + 1, std::max(j, i + 1));
            const int64 from = int64(i) * kBeat;
            const int64 to = int64(e) * kBeat;
            std::vector<PhraseNote> notes;
            int64 latest = to;
            for (const PhraseNote& note : mNotes) {
                const int64 snapped = SnappedStart(note);
                // Unlike Window, only the start decides, so a note ringing past the region is kept
                // and lengthens the phrase. In a region from 0 to 1024, a note from 1000 to 1100
                // gives a length of 1100, while the next region still begins at 1024.
                if (snapped < from || snapped >= to)
                    continue;
                PhraseNote moved = note;
                moved.startbeat = int32(note.startbeat - from);
                notes.push_back(moved);
                latest = std::max<int64>(latest, note.End());
            }
            // A silent region makes no phrase and uses up no number.
            if (!notes.empty()) {
                NewPhrase(int32(from), int32(latest - from), notes, Numbered());
                ++mCounter;
            }
            i = e;
        }
    }

    int32 mUnit;
    int32& mCounter;
    std::vector<std::unique_ptr<Phrase>>& mOut;
    std::string mName;
    Phrase* mSource = nullptr;
    std::vector<PhraseNote> mNotes;
    int32 mLength = 0;
    int32 mBeats = 0;
    std::vector<uint8> mMarks;
};

// Returns 0 for different passages, 1 for an exact repeat and 2 for a variation. Notes on both
// sides are marked exact, partial or unmarked, and the counts decide.
inline int32 ReferenceComparePassages(const std::vector<PhraseNote>& a, const std::vector<PhraseNote>& b) {
    static constexpr uint8 kUnmarked = 0;
    static constexpr uint8 kExact = 1;
    static constexpr uint8 kPartial = 2;
    std::vector<uint8> markA(a.size(), kUnmarked);
    std::vector<uint8> markB(b.size(), kUnmarked);
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t j = 0; j < b.size(); ++j) {
            // Each note of b is matched once at most, but one note of a may mark several of b, and
            // it keeps the first mark it got.
            if (markB[j] != kUnmarked)
                continue;
            const int64 startDiff = std::llabs(int64(a[i].startbeat) - b[j].startbeat);
            const int64 endDiff = std::llabs(int64(a[i].End()) - b[j].End());
            int32 difference = 4;
            const bool same = SameNote(a[i], b[j], difference);
            const bool overlap = a[i].startbeat < b[j].End() && b[j].startbeat < a[i].End();
            uint8 mark = kUnmarked;
            // Exact needs the same note with both ends near. The same note with one end near, or
            // merely overlapping, is partial, and so is a different note of any kind with both
            // ends near.
            if (startDiff < kNear && endDiff < kNear && same)
                mark = kExact;
            else if (same && ((startDiff < kNear) != (endDiff < kNear) || overlap))
                mark = kPartial;
            else if (startDiff < kNear && endDiff < kNear && difference >= 1)
                mark = kPartial;
            if (mark == kUnmarked)
                continue;
            markB[j] = mark;
            if (markA[i] == kUnmarked)
                markA[i] = mark;
        }
    }
    auto counts = [](const std::vector<uint8>& marks, int32& e, int32& p, int32& u) {
        e = int32(std::count(marks.begin(), marks.end(), kExact));
        p = int32(std::count(marks.begin(), marks.end(), kPartial));
        u = int32(std::count(marks.begin(), marks.end(), kUnmarked));
    };
    int32 eA = 0, pA = 0, uA = 0, eB = 0, pB = 0, uB = 0;
    counts(markA, eA, pA, uA);
    counts(markB, eB, pB, uB);
    // A variation here needs less than a fifth of the notes inexact on both sides: 9 exact and 1
    // partial pass, 8 and 2 do not.
    auto finalTest = [&] {
        const float restA = float(pA + uA) / float(std::max(eA + pA + uA, 1));
        const float restB = float(pB + uB) / float(std::max(eB + pB + uB, 1));
        return restA < 0.2f && restB < 0.2f ? 2 : 0;
    };
    // Without an exact note there is no likeness, so silent windows never count as repeats of each
    // other.
    if (eA == 0)
        return 0;
    if (pA == 0 && uA == 0 && eB >= 1 && pB == 0 && uB == 0)
        return 1;
    if (eB == 0)
        return 0;
    // Every note found a partner, but some only partly. One partial note a side is accepted at any
    // size; two need five notes in a, so 3 exact and 2 partial pass, while 2 and 2 fail the final
    // test.
    if (uA == 0 && eB >= 1 && (pA > 0 || pB > 0) && uB == 0) {
        if (pA <= 1 && pB <= 1)
            return 2;
        if (pA <= 2 && pB <= 2)
            return eA + pA >= 5 ? 2 : finalTest();
        // From three partial notes on a side, the share must be below 0.3 on both: 8 exact and 3
        // partial give about 0.27 and pass.
        const float shareA = float(pA) / float(eA + pA + uA);
        const float shareB = float(pB) / float(eB + pB + uB);
        return shareA < 0.3f && shareB < 0.3f ? 2 : finalTest();
    }
    return finalTest();
}

// One source phrase's detection as before: the phrases found, in the order made.
inline std::vector<std::unique_ptr<Phrase>> DetectPhrases(Phrase& source, const std::string& name, int32 unit,
                                                          int32& counter) {
    std::vector<std::unique_ptr<Phrase>> made;
    // Holds references to the counter and to the vector, so both must outlive it.
    Detection detection(name, unit, counter, made);
    detection.Run(source);
    return made;
}

} // namespace reference
