// Phrase detection on import: a track's long phrase is cut into passages that repeat (groups named by a
// common number, variations with a letter, exact repeats optionally ghosts of the first) and the rest
// into phrases of the preferred size or of an allowed length whose ends cut no note.
//
// A later window can only repeat or vary a passage when most of the passage's notes can be marked exact
// there (the same note, start and end within 16 ticks, not taken before by an earlier note of the
// passage that lies that close to it too). So the search does not compare the passage with every later
// window: indexes of the track's notes (in pairs close together, and each note by key, phase and length)
// name the windows where enough of the passage's probes have counterparts; only the cheapest probes are
// looked up, as a window the comparison accepts is named by one of any few of them, a window they name
// is kept only where enough of the other short lists name it too, and only those windows are compared,
// in place (the notes are copied for a window accepted). The windows named are always a superset of
// those the comparison accepts, so the groups are the ones a comparison with every window finds.
//
// Every note of the track ends up in exactly one phrase, and the phrases of a track do not overlap: a
// passage whose start or end a note rings across is no repeat, a gap phrase lengthened to a note's end
// takes in the gap phrases it would overlap, and the notes after the last whole beat join the last one.

#include "BaseClasses/Midi/MidiImporter.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

constexpr int32 kBeat = 256;
constexpr int32 kWholeRange = 0x7FFFFF;
constexpr int32 kNear = 16;
// The widest a start or an end may move and stay exact; a length or a distance moves twice that.
constexpr int64 kSlack = kNear - 1;
constexpr uint8 kFree = 0;
constexpr uint8 kCovered = 1;
constexpr uint8 kNoStart = 2;
constexpr uint64 kNoKey = ~uint64(0);
// The kinds in the order SameNote tests them.
constexpr uint32 kKinds[4] = {PhraseNote::kChordNote, PhraseNote::kScaleNote, PhraseNote::kBassNote,
                              PhraseNote::kAbsolute};
// Notes a pair index allows near one note; a denser track pairs notes over a shorter reach.
constexpr int32 kMostNeighbours = 24;
// Notes indexed between two looks at the cancel request.
constexpr int32 kLookEvery = 4096;

// The same note named the same way; difference 0 same, 1 step or semitone offset, 2 octave, 3 both,
// 4 another kind or index.
bool SameNote(const PhraseNote& a, const PhraseNote& b, int32& difference) {
    auto offsets = [&] {
        const bool steps = a.noteoffsetsteps != b.noteoffsetsteps || a.noteoffsetsemi != b.noteoffsetsemi;
        const bool octave = a.octaveoffset != b.octaveoffset;
        difference = steps && octave ? 3 : steps ? 1 : octave ? 2 : 0;
        return difference == 0;
    };
    difference = 4;
    for (const uint32 kind : {PhraseNote::kChordNote, PhraseNote::kScaleNote}) {
        if ((a.noteflags & kind) != 0) {
            if ((b.noteflags & kind) == 0 || a.noteindex != b.noteindex)
                return false;
            return offsets();
        }
    }
    if ((a.noteflags & PhraseNote::kBassNote) != 0)
        return (b.noteflags & PhraseNote::kBassNote) != 0 && offsets();
    if ((a.noteflags & PhraseNote::kAbsolute) != 0) {
        if ((b.noteflags & PhraseNote::kAbsolute) == 0)
            return false;
        difference = a.noteindex == b.noteindex ? 0 : 4;
        return difference == 0;
    }
    return false;
}

int64 SnappedStart(const PhraseNote& note) {
    return int64(note.startbeat) - note.startoffset;
}

// The verdict of ComparePassages from the counts of exact, partial and unmarked notes of both passages.
int32 Verdict(int32 eA, int32 pA, int32 uA, int32 eB, int32 pB, int32 uB) {
    auto finalTest = [&] {
        const float restA = float(pA + uA) / float(std::max(eA + pA + uA, 1));
        const float restB = float(pB + uB) / float(std::max(eB + pB + uB, 1));
        return restA < 0.2f && restB < 0.2f ? 2 : 0;
    };
    if (eA == 0)
        return 0;
    if (pA == 0 && uA == 0 && eB >= 1 && pB == 0 && uB == 0)
        return 1;
    if (eB == 0)
        return 0;
    if (uA == 0 && eB >= 1 && (pA > 0 || pB > 0) && uB == 0) {
        if (pA <= 1 && pB <= 1)
            return 2;
        if (pA <= 2 && pB <= 2)
            return eA + pA >= 5 ? 2 : finalTest();
        const float shareA = float(pA) / float(eA + pA + uA);
        const float shareB = float(pB) / float(eB + pB + uB);
        return shareA < 0.3f && shareB < 0.3f ? 2 : finalTest();
    }
    return finalTest();
}

int64 FloorDiv(int64 a, int64 b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Cells of the index, each twice as wide as what may move inside it, so that a value and its moved
// counterpart fall into the cells at the two ends of the range: at most two probes a property. The grid
// values of music (beats and their halves and quarters) lie in the middle of a cell: one probe.
int64 PhaseCell(int64 tick) {
    const int64 phase = tick - FloorDiv(tick, kBeat) * kBeat;
    return FloorDiv(phase + 2 * kNear / 2, 2 * kNear) % (kBeat / (2 * kNear));
}
int64 SpanCell(int64 ticks) {
    return FloorDiv(ticks + 2 * kNear, 4 * kNear);
}

uint64 Mix(uint64 x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}
uint64 Hash(std::initializer_list<uint64> values) {
    uint64 h = 0x6A09E667F3BCC909ull;
    for (const uint64 v : values)
        h = Mix(h ^ v);
    return h;
}
constexpr uint64 kPairTag = 2;

// The cells of a value and of every value up to reach away from it, one or two.
struct Cells {
    int64 cell[2];
    int32 count;
};
template <typename F> Cells CellsAround(int64 value, int64 reach, F cellOf) {
    const int64 low = cellOf(value - reach);
    const int64 high = cellOf(value + reach);
    return low == high ? Cells{{low, low}, 1} : Cells{{low, high}, 2};
}

// Entries found by their hash: a table of buckets over one array sorted by bucket.
class HashIndex {
public:
    struct Entry {
        uint64 hash;
        int32 first;
        int32 second;
    };
    void Build(std::vector<Entry>& entries) {
        mBits = 1;
        while ((size_t(1) << mBits) < entries.size())
            ++mBits;
        const size_t buckets = size_t(1) << mBits;
        mStart.assign(buckets + 1, 0);
        for (const Entry& e : entries)
            ++mStart[Bucket(e.hash) + 1];
        for (size_t b = 0; b < buckets; ++b)
            mStart[b + 1] += mStart[b];
        mEntries.resize(entries.size());
        std::vector<uint32> next(mStart.begin(), mStart.end() - 1);
        for (const Entry& e : entries)
            mEntries[next[Bucket(e.hash)]++] = e;
    }
    // How many entries share the hash's bucket: what a visit of it costs, at least as many as it finds.
    size_t Load(uint64 hash) const {
        if (mEntries.empty())
            return 0;
        const size_t b = Bucket(hash);
        return mStart[b + 1] - mStart[b];
    }
    template <typename F> void Visit(uint64 hash, F visit) const {
        if (mEntries.empty())
            return;
        const size_t b = Bucket(hash);
        for (uint32 i = mStart[b]; i < mStart[b + 1]; ++i)
            if (mEntries[i].hash == hash)
                visit(mEntries[i]);
    }

private:
    size_t Bucket(uint64 hash) const { return size_t(hash >> (64 - mBits)); }
    int32 mBits = 1;
    std::vector<uint32> mStart;
    std::vector<Entry> mEntries;
};

// A note of a passage as the comparison sees it: moved to the passage's start.
struct Span {
    const PhraseNote* note;
    int64 start;
    int64 end;
};

// Marks every note of both passages exact, partial or unmarked, each note of a in turn taking the notes of
// b it matches that no earlier note took, and judges the counts. A note of a is marked once its turn is
// over: past mostInexact notes of a without an exact mark, no verdict but 0 remains.
int32 CompareSpans(const std::vector<Span>& a, const std::vector<Span>& b, std::vector<uint8>& markA,
                   std::vector<uint8>& markB, int32 mostInexact = std::numeric_limits<int32>::max()) {
    static constexpr uint8 kUnmarked = 0;
    static constexpr uint8 kExact = 1;
    static constexpr uint8 kPartial = 2;
    markA.assign(a.size(), kUnmarked);
    markB.assign(b.size(), kUnmarked);
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t j = 0; j < b.size(); ++j) {
            if (markB[j] != kUnmarked)
                continue;
            const bool startNear = std::llabs(a[i].start - b[j].start) < kNear;
            const bool endNear = std::llabs(a[i].end - b[j].end) < kNear;
            int32 difference = 4;
            const bool same = SameNote(*a[i].note, *b[j].note, difference);
            const bool overlap = a[i].start < b[j].end && b[j].start < a[i].end;
            uint8 mark = kUnmarked;
            if (startNear && endNear && same)
                mark = kExact;
            else if (same && (startNear != endNear || overlap))
                mark = kPartial;
            else if (startNear && endNear && difference >= 1)
                mark = kPartial;
            if (mark == kUnmarked)
                continue;
            markB[j] = mark;
            if (markA[i] == kUnmarked)
                markA[i] = mark;
        }
        if (markA[i] != kExact && --mostInexact < 0)
            return 0;
    }
    auto counts = [](const std::vector<uint8>& marks, int32& e, int32& p, int32& u) {
        e = int32(std::count(marks.begin(), marks.end(), kExact));
        p = int32(std::count(marks.begin(), marks.end(), kPartial));
        u = int32(std::count(marks.begin(), marks.end(), kUnmarked));
    };
    int32 eA = 0, pA = 0, uA = 0, eB = 0, pB = 0, uB = 0;
    counts(markA, eA, pA, uA);
    counts(markB, eB, pB, uB);
    return Verdict(eA, pA, uA, eB, pB, uB);
}

struct Repetition {
    int32 kind = 1; // 1 the first passage or a repeat, 2 a variation
    int32 start = 0;
    int32 end = 0;
    Phrase* made = nullptr;
    std::vector<PhraseNote> notes; // relative to start
};

class Detection {
public:
    Detection(const std::string& name, int32 unit, int32& counter, std::vector<std::unique_ptr<Phrase>>& out,
              const ImportCancel& cancel)
        : mUnit(unit), mCounter(counter), mOut(out), mName(name.empty() ? "MIDI" : name), mCancel(cancel) {}

    bool Run(Phrase& source) {
        mSource = &source;
        const PhraseDefinition& definition = *source.Definition();
        mNotes.clear();
        for (int32 i = 0; i < definition.CountNotes(); ++i)
            mNotes.push_back(definition.NoteAt(i));
        mLength = definition.length;
        mBeats = std::max(mLength / kBeat, 0);
        mMarks.assign(size_t(mBeats) + 1, kFree);
        mTaken.assign(size_t(mBeats) / 64 + 1, 0);
        if (!Prepare())
            return false;
        if (mBeats == 0) {
            // Shorter than a beat: no passage to search, one phrase of all the notes.
            int64 latest = mLength;
            const std::vector<int32> all =
                Starting(std::numeric_limits<int64>::min(), std::numeric_limits<int64>::max(), latest);
            if (!all.empty()) {
                NewPhrase(0, latest, Moved(all, 0), Numbered());
                ++mCounter;
            }
            return true;
        }
        int32 s = 0;
        for (;;) {
            if (mCancel.Requested())
                return false;
            // Beats only ever stop being free: the first free one never moves back.
            while (s < mBeats && mMarks[size_t(s)] != kFree)
                ++s;
            if (s == mBeats)
                break;
            if (!SearchFrom(s))
                Mark(s, kNoStart);
            if (s % 32 == 0)
                ForgetBefore(s);
        }
        return FillGaps();
    }

private:
    struct Info {
        int64 start;
        int64 end;
        // The snapped start, held inside the beats searched, that places the note in a window.
        int64 key;
        int64 length;
        uint64 asked; // what another note must hold to be the same note
        uint64 held[4];
        int32 kinds;
    };

    // Every note under each of its keys, by key, phase and length: the notes of one key whose start and
    // end fall into a region, found by ranges.
    struct Held {
        uint64 key;
        int64 phase;
        int64 length;
        int32 note;
        int64 start; // the note's, so that a range is read without its Info
        bool operator<(const Held& o) const {
            return key != o.key         ? key < o.key
                   : phase != o.phase   ? phase < o.phase
                   : length != o.length ? length < o.length
                                        : note < o.note;
        }
    };
    // The notes of mHeld of one key and phase begin at begin and end where the next group begins.
    struct Group {
        uint64 key;
        int64 phase;
        uint32 begin;
        bool operator<(const Group& o) const { return key != o.key ? key < o.key : phase < o.phase; }
    };
    // What the quick test knows of a passage's notes: each one's shadows, how many counterparts they leave
    // it (none: it is exact nowhere), and the order to ask the notes in.
    struct Passage {
        std::vector<std::vector<int32>> shadows;
        std::vector<size_t> counterparts;
        std::vector<int32> order;
    };
    // A note as the quick test reads it, the window's notes side by side: its span and the ids of its
    // keys (0 where it has fewer).
    struct Slot {
        int32 start;
        int32 end;
        uint16 held[4];
    };
    struct Unclaimed {
        std::vector<int32> shadows;
        size_t count; // the notes the ranges hold: at least the distances
        bool listed;
        std::vector<int64> distances;
    };

    // The most notes of a passage of size notes that may lack an exact counterpart in the other when the
    // comparison is to find a repeat or a variation (the other passage asks least when all its notes are
    // exact); of the passage compared (A) or of the window (B).
    int32 MostInexact(int32 size, bool window = false) const {
        std::vector<int32>& known = window ? mInexactB : mInexact;
        while (int32(known.size()) <= size) {
            const int32 n = int32(known.size());
            int32 most = 0;
            for (int32 rest = 1; rest < n; ++rest)
                for (int32 p = 0; p <= rest; ++p)
                    if ((window ? Verdict(5, 0, 0, n - rest, p, rest - p)
                                : Verdict(n - rest, p, rest - p, 1, 0, 0)) != 0)
                        most = std::max(most, rest);
            known.push_back(most);
        }
        return known[size_t(size)];
    }

    bool Prepare() {
        const int32 count = int32(mNotes.size());
        const int64 lastKey = std::max<int64>(int64(mBeats) * kBeat - 1, 0);
        mInfo.resize(size_t(count));
        std::vector<int32> crossing(size_t(mBeats) + 2, 0);
        std::vector<int32> spanning(size_t(mBeats) + 2, 0);
        auto mark = [&](std::vector<int32>& counts, int64 from, int64 end) {
            // The beat lines strictly inside (from, end).
            const int64 first = std::max<int64>(FloorDiv(from, kBeat) + 1, 0);
            const int64 last = std::min<int64>(FloorDiv(end - 1, kBeat), mBeats);
            if (first <= last) {
                counts[size_t(first)] += 1;
                counts[size_t(last) + 1] -= 1;
            }
        };
        for (int32 i = 0; i < count; ++i) {
            if (i % kLookEvery == 0 && mCancel.Requested())
                return false;
            const PhraseNote& note = mNotes[size_t(i)];
            Info& info = mInfo[size_t(i)];
            info.start = note.startbeat;
            info.end = note.End();
            info.key = std::clamp<int64>(SnappedStart(note), 0, lastKey);
            info.length = info.end - info.start;
            info.asked = kNoKey;
            info.kinds = 0;
            for (int32 kind = 0; kind < 4; ++kind) {
                if ((note.noteflags & kKinds[kind]) == 0)
                    continue;
                const uint64 index = kind == 2 ? 0 : uint64(uint8(note.noteindex));
                const uint64 offsets = kind == 3 ? 0
                                                 : uint64(uint8(note.noteoffsetsteps)) |
                                                       uint64(uint8(note.noteoffsetsemi)) << 8 |
                                                       uint64(uint8(note.octaveoffset)) << 16;
                const uint64 key = uint64(kind + 1) << 32 | index << 24 | offsets;
                if (info.asked == kNoKey)
                    info.asked = key;
                info.held[info.kinds++] = key;
            }
            mark(crossing, info.start, info.end);
            mark(spanning, info.key, info.end);
        }
        mCrosses.assign(size_t(mBeats) + 1, false);
        mSpans.assign(size_t(mBeats) + 1, false);
        int32 c = 0, p = 0;
        for (int32 k = 0; k <= mBeats; ++k) {
            c += crossing[size_t(k)];
            p += spanning[size_t(k)];
            mCrosses[size_t(k)] = c > 0;
            mSpans[size_t(k)] = p > 0;
        }
        mKeysBefore.assign(size_t(mBeats) + 2, 0);
        for (const Info& info : mInfo)
            mKeysBefore[size_t(info.key / kBeat) + 1] += 1;
        for (int32 k = 0; k <= mBeats; ++k)
            mKeysBefore[size_t(k) + 1] += mKeysBefore[size_t(k)];
        mByKey.resize(size_t(count));
        mByStart.resize(size_t(count));
        for (int32 i = 0; i < count; ++i)
            mByKey[size_t(i)] = mByStart[size_t(i)] = i;
        std::sort(mByKey.begin(), mByKey.end(), [&](int32 a, int32 b) {
            return mInfo[size_t(a)].key != mInfo[size_t(b)].key ? mInfo[size_t(a)].key < mInfo[size_t(b)].key
                                                                : a < b;
        });
        std::sort(mByStart.begin(), mByStart.end(), [&](int32 a, int32 b) {
            return mInfo[size_t(a)].start != mInfo[size_t(b)].start
                       ? mInfo[size_t(a)].start < mInfo[size_t(b)].start
                       : a < b;
        });
        BuildSlots();
        return BuildIndexes();
    }

    // The quick test's copy of every note, in mByKey's order, and the ids of the notes' first keys. Keys
    // are told apart by their rank while a track holds no more than the ids count; past that ids are
    // shared, which only lets the quick test pass more windows on to the comparison.
    void BuildSlots() {
        std::vector<uint64> keys;
        for (const Info& info : mInfo)
            keys.insert(keys.end(), info.held, info.held + info.kinds);
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        constexpr size_t kIds = std::numeric_limits<uint16>::max();
        auto idOf = [&](uint64 key) {
            const size_t rank = size_t(std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
            return uint16(rank % kIds + 1);
        };
        mAskedId.resize(mInfo.size());
        for (size_t i = 0; i < mInfo.size(); ++i)
            mAskedId[i] = mInfo[i].asked == kNoKey ? 0 : idOf(mInfo[i].asked);
        mSlots.resize(mByKey.size());
        for (size_t k = 0; k < mByKey.size(); ++k) {
            const Info& info = mInfo[size_t(mByKey[k])];
            Slot& slot = mSlots[k];
            slot = {int32(info.start), int32(info.end), {0, 0, 0, 0}};
            for (int32 h = 0; h < info.kinds; ++h)
                slot.held[h] = idOf(info.held[h]);
        }
    }

    // Exact, for the note in slot k of mByKey's order.
    bool ExactSlot(int32 a, size_t k, int64 distance) const {
        const Info& x = mInfo[size_t(a)];
        const Slot& y = mSlots[k];
        if (std::llabs(y.start - x.start - distance) > kSlack ||
            std::llabs(y.end - x.end - distance) > kSlack)
            return false;
        return Holds(y, mAskedId[size_t(a)]);
    }

    static bool Holds(const Slot& slot, uint16 id) {
        return id != 0 &&
               (slot.held[0] == id || slot.held[1] == id || slot.held[2] == id || slot.held[3] == id);
    }

    // How far apart two notes of a pair may start: a few notes' spacing, shorter where notes crowd.
    int64 PairReach() const {
        const int32 count = int32(mNotes.size());
        if (count < 2)
            return 0;
        int64 reach = std::clamp<int64>(4 * std::max<int64>(mLength, kBeat) / count, kBeat, 8 * kBeat);
        for (; reach >= 4 * kNear; reach /= 2) {
            int32 crowd = 0;
            size_t low = 0, high = 0;
            for (size_t i = 0; i < mByStart.size() && crowd <= kMostNeighbours; ++i) {
                const int64 at = mInfo[size_t(mByStart[i])].start;
                while (mInfo[size_t(mByStart[low])].start < at - 2 * kNear)
                    ++low;
                while (high < mByStart.size() && mInfo[size_t(mByStart[high])].start <= at + reach)
                    ++high;
                crowd = std::max(crowd, int32(high - low));
            }
            if (crowd <= kMostNeighbours)
                return reach;
        }
        return 0;
    }

    bool BuildIndexes() {
        mHeld.clear();
        for (int32 i = 0; i < int32(mInfo.size()); ++i) {
            if (i % kLookEvery == 0 && mCancel.Requested())
                return false;
            const Info& q = mInfo[size_t(i)];
            for (int32 k = 0; k < q.kinds; ++k)
                mHeld.push_back({q.held[k], Phase(q.start), q.length, i, q.start});
        }
        std::sort(mHeld.begin(), mHeld.end());
        mGroups.clear();
        for (size_t i = 0; i < mHeld.size(); ++i)
            if (i == 0 || mHeld[i].key != mHeld[i - 1].key || mHeld[i].phase != mHeld[i - 1].phase)
                mGroups.push_back({mHeld[i].key, mHeld[i].phase, uint32(i)});
        // The end of the last group; its key and phase never match a lookup's.
        mGroups.push_back({kNoKey, kBeat, uint32(mHeld.size())});
        std::vector<HashIndex::Entry> entries;
        mReach = PairReach();
        if (mReach == 0)
            return true;
        auto add = [&](int32 first, int32 second) {
            const Info& q = mInfo[size_t(first)];
            const Info& r = mInfo[size_t(second)];
            for (int32 k = 0; k < q.kinds; ++k)
                for (int32 m = 0; m < r.kinds; ++m)
                    entries.push_back({Hash({kPairTag, q.held[k], r.held[m],
                                             uint64(SpanCell(r.start - q.start)), uint64(PhaseCell(q.start)),
                                             uint64(SpanCell(q.length)), uint64(SpanCell(r.length))}),
                                       first, second});
        };
        for (size_t p = 0; p < mByStart.size(); ++p) {
            if (p % kLookEvery == 0 && mCancel.Requested())
                return false;
            const int32 first = mByStart[p];
            const int64 at = mInfo[size_t(first)].start;
            for (size_t r = p + 1; r < mByStart.size(); ++r) {
                const int32 second = mByStart[r];
                const int64 distance = mInfo[size_t(second)].start - at;
                if (distance > mReach)
                    break;
                add(first, second);
                // Counterparts of notes this close may come in the other order.
                if (distance <= 2 * kSlack)
                    add(second, first);
            }
        }
        mPairs.Build(entries);
        return true;
    }

    // The notes of the window [from, to): snapped start inside, end not after to; in the phrase's order.
    std::vector<int32> WindowIndices(int64 from, int64 to) const {
        std::vector<int32> out;
        auto it = std::lower_bound(mByKey.begin(), mByKey.end(), from,
                                   [&](int32 i, int64 tick) { return mInfo[size_t(i)].key < tick; });
        for (; it != mByKey.end() && mInfo[size_t(*it)].key < to; ++it)
            if (mInfo[size_t(*it)].end <= to)
                out.push_back(*it);
        std::sort(out.begin(), out.end());
        return out;
    }

    // WindowIndices of the n beats from beat, into out: the notes keyed inside lie together in mByKey.
    void WindowAt(int32 beat, int32 n, std::vector<int32>& out) const {
        out.clear();
        const int64 to = (int64(beat) + n) * kBeat;
        for (int32 k = mKeysBefore[size_t(beat)]; k < mKeysBefore[size_t(beat + n)]; ++k)
            if (mInfo[size_t(mByKey[size_t(k)])].end <= to)
                out.push_back(mByKey[size_t(k)]);
        std::sort(out.begin(), out.end());
    }

    std::vector<PhraseNote> Moved(const std::vector<int32>& indices, int64 from) const {
        std::vector<PhraseNote> out;
        out.reserve(indices.size());
        for (const int32 i : indices) {
            PhraseNote moved = mNotes[size_t(i)];
            moved.startbeat = int32(moved.startbeat - from);
            out.push_back(moved);
        }
        return out;
    }

    // The note moved by from, as ComparePassages sees it after Moved.
    Span MovedSpan(int32 i, int64 from) const {
        const PhraseNote& note = mNotes[size_t(i)];
        PhraseNote moved = note;
        moved.startbeat = int32(moved.startbeat - from);
        return {&note, moved.startbeat, moved.End()};
    }

    // ComparePassages of the two windows' notes moved to their starts, without copying them: most
    // windows the quick test lets through are turned down here, and only an accepted one is copied.
    int32 CompareInPlace(const std::vector<int32>& a, int64 aFrom, const std::vector<int32>& b,
                         int64 bFrom) const {
        mSpansA.clear();
        mSpansB.clear();
        for (const int32 i : a)
            mSpansA.push_back(MovedSpan(i, aFrom));
        for (const int32 j : b)
            mSpansB.push_back(MovedSpan(j, bFrom));
        return CompareSpans(mSpansA, mSpansB, mMarkA, mMarkB, MostInexact(int32(a.size())));
    }

    // Whether q can be the exact counterpart of a when the windows lie distance apart.
    bool Exact(int32 a, int32 q, int64 distance) const {
        const Info& x = mInfo[size_t(a)];
        const Info& y = mInfo[size_t(q)];
        if (std::llabs(y.start - x.start - distance) > kSlack ||
            std::llabs(y.end - x.end - distance) > kSlack)
            return false;
        // SameNote by the keys: q holds a's first kind with the same index and offsets.
        if (x.asked == kNoKey)
            return false;
        for (int32 k = 0; k < y.kinds; ++k)
            if (y.held[k] == x.asked)
                return true;
        return false;
    }

    // The beats (as distances from the passage) a note's counterpart q puts the window at.
    static bool DistanceOf(const Info& a, const Info& q, int64& distance) {
        distance = FloorDiv(q.start - a.start + kBeat / 2, kBeat) * kBeat;
        return std::llabs(q.start - a.start - distance) <= kSlack;
    }

    // The hashes under which the index holds the counterparts of the pair of notes.
    template <typename F> void PairHashes(int32 first, int32 second, F each) const {
        const Info& x = mInfo[size_t(first)];
        const Info& y = mInfo[size_t(second)];
        const Cells phase = CellsAround(x.start, kSlack, PhaseCell);
        const Cells apart = CellsAround(y.start - x.start, 2 * kSlack, SpanCell);
        const Cells lengthX = CellsAround(x.length, 2 * kSlack, SpanCell);
        const Cells lengthY = CellsAround(y.length, 2 * kSlack, SpanCell);
        for (int32 i = 0; i < phase.count; ++i)
            for (int32 j = 0; j < apart.count; ++j)
                for (int32 k = 0; k < lengthX.count; ++k)
                    for (int32 m = 0; m < lengthY.count; ++m)
                        each(Hash({kPairTag, x.asked, y.asked, uint64(apart.cell[j]), uint64(phase.cell[i]),
                                   uint64(lengthX.cell[k]), uint64(lengthY.cell[m])}));
    }

    static uint64 PairId(int32 first, int32 second) { return uint64(uint32(first)) << 32 | uint32(second); }

    // What finding a pair's distances costs: the distances themselves once known, else the entries of the
    // buckets to visit.
    size_t PairCost(int32 first, int32 second) const {
        auto known = mMemo.find(PairId(first, second));
        if (known != mMemo.end())
            return known->second.size();
        size_t cost = 0;
        PairHashes(first, second, [&](uint64 hash) { cost += mPairs.Load(hash); });
        return cost;
    }

    // The distances (whole beats, later only) at which the pair of notes has exact counterparts; kept
    // while the search may meet the pair again.
    const std::vector<int64>& PairDistances(int32 first, int32 second) const {
        const uint64 id = PairId(first, second);
        auto known = mMemo.find(id);
        if (known != mMemo.end())
            return known->second;
        std::vector<int64>& out = mMemo[id];
        const Info& x = mInfo[size_t(first)];
        PairHashes(first, second, [&](uint64 hash) {
            mPairs.Visit(hash, [&](const HashIndex::Entry& e) {
                int64 distance = 0;
                if (DistanceOf(x, mInfo[size_t(e.first)], distance) && distance > 0 &&
                    Exact(first, e.first, distance) && Exact(second, e.second, distance))
                    out.push_back(distance);
            });
        });
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

    static int64 Phase(int64 tick) { return tick - FloorDiv(tick, kBeat) * kBeat; }

    // The notes of the passage a that come before the note in it (the comparison's order) and start and
    // end close enough to it to take its counterparts first: the comparison marks every note of the other
    // passage within kSlack of one of them, start and end, before it looks for the note's counterpart.
    std::vector<int32> Shadows(const std::vector<int32>& a, int32 note) const {
        std::vector<int32> out;
        const Info& x = mInfo[size_t(note)];
        for (const int32 other : a) {
            if (other >= note)
                break;
            const Info& y = mInfo[size_t(other)];
            if (std::llabs(y.start - x.start) <= 2 * kSlack && std::llabs(y.end - x.end) <= 2 * kSlack)
                out.push_back(other);
        }
        return out;
    }

    // Visits the ranges of mHeld that hold the exact counterparts of the note (its key; start and end
    // within kSlack of its own, moved by whole beats) that none of the shadows would take first.
    template <typename F> void UnclaimedRanges(int32 note, const std::vector<int32>& shadows, F range) const {
        const Info& x = mInfo[size_t(note)];
        if (x.asked == kNoKey)
            return;
        // Each start t within kSlack has a phase of its own, and most phases hold no note of the key: only
        // the groups of the key's notes whose phase some t has are visited.
        const int64 earliest = x.start - kSlack;
        const int64 firstPhase = Phase(earliest);
        const int64 lastPhase = Phase(x.start + kSlack);
        std::vector<std::pair<int64, int64>> taken;
        auto group = [&](size_t g) {
            const Group& held = mGroups[g];
            const int64 t = earliest + (held.phase - firstPhase + kBeat) % kBeat;
            const auto groupBegin = mHeld.begin() + std::ptrdiff_t(held.begin);
            const auto groupEnd = mHeld.begin() + std::ptrdiff_t(mGroups[g + 1].begin);
            // The ends the counterpart may have when it starts at t (in the passage's time), less the
            // ends a shadow near t takes.
            taken.clear();
            for (const int32 shadow : shadows) {
                const Info& y = mInfo[size_t(shadow)];
                if (std::llabs(t - y.start) <= kSlack)
                    taken.emplace_back(y.end - kSlack, y.end + kSlack);
            }
            std::sort(taken.begin(), taken.end());
            int64 from = x.end - kSlack;
            const int64 to = x.end + kSlack;
            const int64 phase = held.phase;
            auto visit = [&](int64 low, int64 high) {
                if (low > high)
                    return;
                const auto first =
                    std::lower_bound(groupBegin, groupEnd,
                                     Held{x.asked, phase, low - t, std::numeric_limits<int32>::min(), 0});
                const auto last = std::lower_bound(
                    first, groupEnd,
                    Held{x.asked, phase, high - t + 1, std::numeric_limits<int32>::min(), 0});
                if (first != last)
                    range(first, last, t);
            };
            for (const auto& [low, high] : taken) {
                if (high < from)
                    continue;
                if (low > to)
                    break;
                visit(from, std::min(to, low - 1));
                from = std::max(from, high + 1);
            }
            visit(from, to);
        };
        // The phases from firstPhase to lastPhase, across the beat line when they wrap.
        auto phases = [&](int64 low, int64 high) {
            size_t g = size_t(std::lower_bound(mGroups.begin(), mGroups.end() - 1, Group{x.asked, low, 0}) -
                              mGroups.begin());
            for (; g + 1 < mGroups.size() && mGroups[g].key == x.asked && mGroups[g].phase <= high; ++g)
                group(g);
        };
        if (firstPhase <= lastPhase) {
            phases(firstPhase, lastPhase);
        } else {
            phases(firstPhase, kBeat - 1);
            phases(0, lastPhase);
        }
    }

    // What is known of a note's counterparts behind its shadows: found once, kept while the search may
    // meet the note again.
    Unclaimed& UnclaimedOf(int32 note, const std::vector<int32>& shadows) const {
        std::vector<Unclaimed>& known = mUnclaimed[note];
        for (Unclaimed& each : known)
            if (each.shadows == shadows)
                return each;
        known.push_back({shadows, 0, false, {}});
        Unclaimed& fresh = known.back();
        UnclaimedRanges(note, shadows,
                        [&](auto first, auto last, int64) { fresh.count += size_t(last - first); });
        return fresh;
    }

    // The distances (whole beats, later only) at which the comparison can mark the note exact behind the
    // shadows.
    const std::vector<int64>& UnclaimedDistances(int32 note, const std::vector<int32>& shadows) const {
        Unclaimed& known = UnclaimedOf(note, shadows);
        if (known.listed)
            return known.distances;
        known.listed = true;
        std::vector<int64>& out = known.distances;
        // A note of a range holds the key, and its start and end lie within kSlack of the note's moved by
        // a whole number of beats: the exact counterpart that Exact tells, found without reading its Info.
        // The distances are whole beats: marked in a bit per beat and read back in order, where sorting the
        // hundreds a note has all along a long track would cost more.
        // The words are left clear after each note's reading: only those it marked are touched.
        std::vector<uint64>& beats = mBeatBits;
        beats.resize(size_t(mBeats) / 64 + 1, 0);
        size_t lowest = beats.size(), highest = 0;
        UnclaimedRanges(note, shadows, [&](auto first, auto last, int64 t) {
            for (auto it = first; it != last; ++it) {
                const int64 distance = it->start - t;
                if (distance > 0 && distance / kBeat <= mBeats) {
                    const size_t beat = size_t(distance / kBeat);
                    beats[beat / 64] |= uint64(1) << (beat % 64);
                    lowest = std::min(lowest, beat / 64);
                    highest = std::max(highest, beat / 64);
                }
            }
        });
        for (size_t w = lowest; w <= highest && w < beats.size(); ++w) {
            for (uint64 bits = beats[w]; bits != 0; bits &= bits - 1)
                out.push_back(int64(w * 64 + size_t(__builtin_ctzll(bits))) * kBeat);
            beats[w] = 0;
        }
        return out;
    }

    // Forgets the distances of notes that start well before the beat the search has reached.
    void ForgetBefore(int32 beat) const {
        const int64 before = (int64(beat) - 2) * kBeat;
        for (auto it = mUnclaimed.begin(); it != mUnclaimed.end();)
            it = mInfo[size_t(it->first)].start < before ? mUnclaimed.erase(it) : std::next(it);
        for (auto it = mMemo.begin(); it != mMemo.end();)
            it = mInfo[size_t(uint32(it->first >> 32))].start < before ? mMemo.erase(it) : std::next(it);
    }

    // Whether enough of the passage's notes can be marked exact in the window at c for a comparison to
    // accept it, and the window holds enough notes: a quick test before the comparison. A note of the
    // passage is marked exact only by a counterpart that no earlier note of the passage marked before it,
    // and the comparison marks every note of the window within kSlack of one of them, start and end.
    // passage holds what is known of each note of a, found once for the passage.
    bool MayMatch(const std::vector<int32>& a, const Passage& passage, int64 aStart, int64 c, int32 n) const {
        const int32 size = int32(a.size());
        const int32 inexact = MostInexact(size);
        const int32 beat = int32(c / kBeat);
        // The window's notes by key, all ending inside it (no note rings across its end).
        const int32 low = mKeysBefore[size_t(beat)];
        const int32 high = mKeysBefore[size_t(beat + n)];
        const int32 windowSize = high - low;
        if (windowSize < size - inexact)
            return false;
        const int64 distance = c - aStart;
        auto near = [&](const Info& x, const Slot& y) {
            return std::llabs(y.start - x.start - distance) <= kSlack &&
                   std::llabs(y.end - x.end - distance) <= kSlack;
        };
        int32 missing = 0;
        std::vector<int32>& lacking = mLacking;
        lacking.clear();
        for (const int32 j : passage.order) {
            const int32 note = a[size_t(j)];
            bool found = false;
            for (int32 k = low; k < high && !found && passage.counterparts[size_t(j)] != 0; ++k) {
                if (!ExactSlot(note, size_t(k), distance))
                    continue;
                const Slot& y = mSlots[size_t(k)];
                found = true;
                // Only a shadow of the note lies close enough to the counterpart to take it first.
                for (const int32 shadow : passage.shadows[size_t(j)])
                    if (near(mInfo[size_t(shadow)], y)) {
                        found = false;
                        break;
                    }
            }
            if (!found) {
                if (++missing > inexact)
                    return false;
                lacking.push_back(j);
            }
        }
        // A note of the passage left without an exact counterpart is marked partial at best, and not at
        // all where each note of the window it could mark is taken before its turn: an earlier note of
        // the passage close to that note, start and end, marks it first. Even with every other note
        // exact, both ways, the counts must let the comparison accept.
        int32 unmarked = 0;
        for (const int32 j : lacking)
            unmarked += SurelyUnmarked(a, j, low, high, distance) ? 1 : 0;
        const int32 inexactA = int32(lacking.size());
        if (unmarked > 0 && Verdict(size - inexactA, inexactA - unmarked, unmarked, 1, 0, 0) == 0)
            return false;
        // And the other way: the window's notes need counterparts among the passage's.
        const int32 windowInexact = MostInexact(windowSize, true);
        missing = 0;
        for (int32 k = low; k < high; ++k) {
            bool found = false;
            for (int32 j = 0; j < size && !found; ++j)
                found = ExactSlot(a[size_t(j)], size_t(k), distance);
            if (!found && ++missing > windowInexact)
                return false;
        }
        return true;
    }

    // Whether the comparison leaves the passage's j-th note unmarked in the window at distance whose notes
    // by key run from low to high: every window note it would mark, exact or partial, is near an earlier
    // note of the passage.
    bool SurelyUnmarked(const std::vector<int32>& a, int32 j, int32 low, int32 high, int64 distance) const {
        const int32 note = a[size_t(j)];
        const Info& x = mInfo[size_t(note)];
        const uint16 id = mAskedId[size_t(note)];
        for (int32 k = low; k < high; ++k) {
            const Slot& y = mSlots[size_t(k)];
            const int64 start = y.start - distance;
            const int64 end = y.end - distance;
            const bool startNear = std::llabs(x.start - start) < kNear;
            const bool endNear = std::llabs(x.end - end) < kNear;
            // SameNote: the other note holds this one's first key.
            const bool same = Holds(y, id);
            const bool overlap = x.start < end && start < x.end;
            // Start and end near mark it whatever the note; the same note marks it when it overlaps.
            if (!(startNear && endNear) && !(same && (startNear != endNear || overlap)))
                continue;
            bool taken = false;
            for (int32 i = 0; i < j && !taken; ++i) {
                const Info& z = mInfo[size_t(a[size_t(i)])];
                taken = std::llabs(start - z.start) < kNear && std::llabs(end - z.end) < kNear;
            }
            if (!taken)
                return false;
        }
        return true;
    }

    // The windows of n beats after the passage A = [aStart, aStart + n beats) that a comparison may accept,
    // and more: at most MostInexact notes of A lack an exact counterpart there, so of any set of disjoint
    // pairs (or of the single notes) of A all but that many have counterparts. Ascending starts; MayMatch
    // tells the ones worth comparing.
    std::vector<int64> Candidates(const std::vector<int32>& a, int64 aStart, int32 n) const {
        std::vector<int64> out;
        const int32 size = int32(a.size());
        const int32 inexact = MostInexact(size);
        const int64 lowest = int64(n) * kBeat;
        const int64 highest = int64(mLength) - int64(n) * kBeat - aStart;
        if (highest < lowest)
            return out;
        std::vector<int32> ordered = a;
        std::sort(ordered.begin(), ordered.end(), [&](int32 x, int32 y) {
            return mInfo[size_t(x)].start != mInfo[size_t(y)].start
                       ? mInfo[size_t(x)].start < mInfo[size_t(y)].start
                       : x < y;
        });
        std::unordered_map<int32, std::vector<int32>> shadows;
        auto shadowsOf = [&](int32 note) -> const std::vector<int32>& {
            auto found = shadows.find(note);
            return found != shadows.end() ? found->second
                                          : shadows.emplace(note, Shadows(a, note)).first->second;
        };
        auto unclaimedOf = [&](int32 note) { return UnclaimedOf(note, shadowsOf(note)).count; };
        // A note without a kind, or whose every counterpart a shadow takes first, is exact in no window: one
        // of the inexact ones wherever a window is compared, it spoils no probe.
        auto neverExact = [&](int32 note) {
            return mInfo[size_t(note)].asked == kNoKey || unclaimedOf(note) == 0;
        };
        // Disjoint pairs of notes close together: each note without a counterpart spoils one pair at most.
        std::vector<std::pair<int32, int32>> pairs;
        if (mReach > 0) {
            for (size_t i = 0; i + 1 < ordered.size();) {
                const Info& x = mInfo[size_t(ordered[i])];
                const Info& y = mInfo[size_t(ordered[i + 1])];
                if (!neverExact(ordered[i]) && !neverExact(ordered[i + 1]) &&
                    y.start - x.start <= mReach - 2 * kSlack) {
                    pairs.emplace_back(ordered[i], ordered[i + 1]);
                    i += 2;
                } else {
                    ++i;
                }
            }
        }
        // The probes: the pairs and every other note that can be exact.
        std::vector<int32> singles;
        int32 kindless = 0;
        for (const int32 note : a) {
            if (neverExact(note))
                ++kindless;
            else if (std::none_of(pairs.begin(), pairs.end(), [&](const auto& pair) {
                         return pair.first == note || pair.second == note;
                     }))
                singles.push_back(note);
        }
        if (kindless > inexact)
            return out;
        int32 needed = int32(pairs.size() + singles.size()) - (inexact - kindless);
        if (needed < 1) {
            // Pairs leave too few probes to tell a window: every note alone then.
            pairs.clear();
            singles.clear();
            for (const int32 note : a)
                if (!neverExact(note))
                    singles.push_back(note);
            needed = int32(singles.size()) - (inexact - kindless);
        }
        // A window the comparison accepts misses at most probes - needed of them, so it is at a distance
        // of one of any probes - needed + 1 probes: the cheapest to look up name every such window, and
        // the quick test after them settles the rest. Over a long track a note alone has counterparts all
        // along it, where a pair rarely has any: searching every probe would cost the track's length.
        // A probe's windows are those of any test a window it hits passes: the pair's counterparts, or
        // either note's counterparts that the comparison can still mark exact; the fewest are taken.
        enum class Source { kPair, kFirst, kSecond };
        struct Probe {
            size_t cost;
            int32 first;
            int32 second;
            Source source;
        };
        std::vector<Probe> probes;
        probes.reserve(pairs.size() + singles.size());
        for (const auto& [first, second] : pairs) {
            Probe probe{PairCost(first, second), first, second, Source::kPair};
            if (const size_t cost = unclaimedOf(first); cost < probe.cost)
                probe.cost = cost, probe.source = Source::kFirst;
            if (const size_t cost = unclaimedOf(second); cost < probe.cost)
                probe.cost = cost, probe.source = Source::kSecond;
            probes.push_back(probe);
        }
        for (const int32 note : singles)
            probes.push_back({unclaimedOf(note), note, note, Source::kFirst});
        if (probes.empty())
            return out;
        const size_t asked =
            std::min(probes.size(), size_t(std::max<int64>(int64(probes.size()) - needed + 1, 1)));
        std::sort(probes.begin(), probes.end(),
                  [](const Probe& x, const Probe& y) { return x.cost < y.cost; });
        std::vector<int64> hits;
        auto distancesOf = [&](const Probe& probe) -> const std::vector<int64>& {
            const int32 note = probe.source == Source::kSecond ? probe.second : probe.first;
            return probe.source == Source::kPair ? PairDistances(probe.first, probe.second)
                                                 : UnclaimedDistances(note, shadowsOf(note));
        };
        // Each list is sorted: merged rather than sorted again.
        for (size_t i = 0; i < asked; ++i) {
            const size_t merged = hits.size();
            const std::vector<int64>& list = distancesOf(probes[i]);
            for (auto it = std::lower_bound(list.begin(), list.end(), lowest);
                 it != list.end() && *it <= highest; ++it)
                hits.push_back(*it);
            std::inplace_merge(hits.begin(), hits.begin() + std::ptrdiff_t(merged), hits.end());
        }
        // A window the comparison accepts misses at most this many probes of any it is looked up in.
        // Where one probe's counterparts lie all along the track (a drum sound) most windows it names
        // miss the other probes: those no longer than the lists read already are asked too, each window
        // named by a binary search, which costs less than the test it spares.
        const size_t misses = size_t(std::max<int64>(int64(probes.size()) - needed, 0));
        size_t read = 0;
        for (size_t i = 0; i < asked; ++i)
            read += probes[i].cost;
        std::vector<const std::vector<int64>*> further;
        for (size_t i = asked; i < probes.size() && probes[i].cost <= read; ++i)
            further.push_back(&distancesOf(probes[i]));
        size_t kept = 0;
        for (size_t i = 0; i < hits.size();) {
            size_t j = i + 1;
            while (j < hits.size() && hits[j] == hits[i])
                ++j;
            // A window a group took or a note rings into is compared with nothing: left out before the
            // lists are searched for it.
            const int32 beat = int32((aStart + hits[i]) / kBeat);
            if (!AllFree(beat, n) || !WholeWindow(beat, n)) {
                i = j;
                continue;
            }
            // Each list holds a distance once: the asked lists it is missing from, then the others.
            size_t missed = asked - (j - i);
            for (size_t f = 0; f < further.size() && missed <= misses; ++f)
                missed += std::binary_search(further[f]->begin(), further[f]->end(), hits[i]) ? 0 : 1;
            if (missed <= misses)
                hits[kept++] = hits[i];
            i = j;
        }
        hits.resize(kept);
        for (const int64 distance : hits)
            out.push_back(aStart + distance);
        return out;
    }

    // MayMatch, the passage's shadows found at its first window, and the notes they leave no counterpart.
    bool MayMatchWith(const std::vector<int32>& a, Passage& passage, int64 aStart, int64 c, int32 n) const {
        if (passage.shadows.empty()) {
            passage.shadows.reserve(a.size());
            passage.counterparts.reserve(a.size());
            for (const int32 note : a) {
                passage.shadows.push_back(Shadows(a, note));
                passage.counterparts.push_back(mInfo[size_t(note)].asked == kNoKey
                                                   ? 0
                                                   : UnclaimedOf(note, passage.shadows.back()).count);
            }
            // The notes with the fewest counterparts lack one in most windows: asked first, they turn a
            // window down soonest.
            passage.order.resize(a.size());
            for (size_t j = 0; j < a.size(); ++j)
                passage.order[j] = int32(j);
            std::stable_sort(passage.order.begin(), passage.order.end(), [&](int32 x, int32 y) {
                return passage.counterparts[size_t(x)] < passage.counterparts[size_t(y)];
            });
        }
        return MayMatch(a, passage, aStart, c, n);
    }

    // Every beat of [beat, beat + count) free and inside the phrase. Asked of each window the lists name,
    // millions in a long track: read 64 beats at a time.
    bool AllFree(int32 beat, int32 count) const {
        if (count <= 0)
            return true;
        if (beat < 0 || int64(beat) + count > mBeats)
            return false;
        for (int64 from = beat, to = int64(beat) + count; from < to;) {
            const int32 bit = int32(from & 63);
            const int64 span = std::min<int64>(64 - bit, to - from);
            const uint64 mask = (span == 64 ? ~uint64(0) : (uint64(1) << span) - 1) << bit;
            if ((mTaken[size_t(from >> 6)] & mask) != 0)
                return false;
            from += span;
        }
        return true;
    }

    // Beats only ever stop being free.
    void Mark(int32 beat, uint8 mark) {
        mMarks[size_t(beat)] = mark;
        mTaken[size_t(beat) >> 6] |= uint64(1) << (beat & 63);
    }

    // A passage reaching into a group made before would overlap its phrase and share its notes.
    bool Covers(int32 beat, int32 count) const {
        for (int32 k = beat; k < beat + count && k < mBeats; ++k)
            if (mMarks[size_t(k)] == kCovered)
                return true;
        return false;
    }

    // A window whose start or end a note rings across would lose that note or overlap its neighbour.
    bool WholeWindow(int32 beat, int32 count) const {
        return !mSpans[size_t(beat)] && !mSpans[size_t(beat + count)];
    }

    bool SearchFrom(int32 s) {
        const int32 minimum = MidiImportOptions::minimumPhraseLength.load();
        const int32 maximum = MidiImportOptions::maximumPhraseLength.load();
        const int32 m = std::min(maximum, mBeats - s);
        std::vector<int32> trials;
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
        for (size_t t = 0; t < trials.size(); ++t) {
            const int32 n = trials[t];
            // A length tried before from this beat failed, and nothing has changed since: it fails again.
            if (n < 1 || std::find(trials.begin(), trials.begin() + std::ptrdiff_t(t), n) !=
                             trials.begin() + std::ptrdiff_t(t))
                continue;
            const int64 aStart = int64(s) * kBeat;
            const int64 aEnd = aStart + int64(n) * kBeat;
            if (aEnd > mLength || mCrosses[size_t(s + n)] || !WholeWindow(s, n) || Covers(s, n))
                continue;
            const std::vector<int32> indices = WindowIndices(aStart, aEnd);
            // A passage without notes compares as different with every window.
            if (indices.empty())
                continue;
            std::vector<Repetition> group;
            std::vector<PhraseNote> a;
            Passage passage;
            int64 next = aEnd;
            for (const int64 c : Candidates(indices, aStart, n)) {
                const int32 beat = int32(c / kBeat);
                if (c < next || !MayMatchWith(indices, passage, aStart, c, n))
                    continue;
                std::vector<int32>& window = mWindow;
                WindowAt(beat, n, window);
                const int32 r = CompareInPlace(indices, aStart, window, c);
                if (r == 0)
                    continue;
                if (a.empty())
                    a = Moved(indices, aStart);
                std::vector<PhraseNote> b = Moved(window, c);
                if (group.empty())
                    group.push_back({1, int32(aStart), int32(aEnd), nullptr, a});
                group.push_back({r, int32(c), int32(c + int64(n) * kBeat), nullptr, std::move(b)});
                next = c + int64(n) * kBeat;
            }
            if (!group.empty()) {
                MakeGroup(group);
                return true;
            }
        }
        return false;
    }

    Phrase* NewPhrase(int64 start, int64 length, const std::vector<PhraseNote>& notes,
                      const std::string& name) {
        auto phrase = std::make_unique<Phrase>(nullptr);
        PhraseDefinition& definition = *phrase->Definition();
        definition.name.SetTo(name.c_str());
        definition.length = int32(std::clamp<int64>(length, 0, kWholeRange));
        // Room for its notes only: the note list's own step of 128 notes would give every phrase room for
        // over a hundred, and a long import hundreds of MB more.
        definition.EnsureCapacity(int32(notes.size()));
        for (const PhraseNote& note : notes)
            definition.AddNote(note);
        definition.SortNotes();
        phrase->start = int32(std::clamp<int64>(int64(mSource->start) + start, 0, kWholeRange));
        phrase->SetLength(definition.length);
        mOut.push_back(std::move(phrase));
        return mOut.back().get();
    }

    std::string Numbered() const {
        char text[600];
        std::snprintf(text, sizeof text, "%s %d", mName.c_str(), mCounter);
        return text;
    }

    void MakeGroup(std::vector<Repetition>& group) {
        char letter = 'A';
        for (size_t k = 0; k < group.size(); ++k) {
            Repetition& record = group[k];
            std::string name = Numbered();
            if (record.kind == 2) {
                bool named = false;
                for (size_t j = 1; j + 2 <= k; ++j) {
                    if (group[j].kind == 2 && ComparePassages(group[j].notes, record.notes) == 1) {
                        name = group[j].made->Definition()->name.Text();
                        named = true;
                    }
                }
                if (!named)
                    name += letter++;
            }
            record.made = NewPhrase(record.start, record.end - record.start, record.notes, name);
            if (record.kind == 1 && k > 0 && MidiImportOptions::useGhostPhrases.load() != 0)
                record.made->source = group[0].made;
            for (int32 b = record.start / kBeat; b < record.end / kBeat && b < mBeats; ++b)
                Mark(b, kCovered);
        }
        ++mCounter;
    }

    // The notes whose window key lies in [from, to), in the phrase's order, and their latest end.
    std::vector<int32> Starting(int64 from, int64 to, int64& latest) const {
        std::vector<int32> out;
        auto it = std::lower_bound(mByKey.begin(), mByKey.end(), from,
                                   [&](int32 i, int64 tick) { return mInfo[size_t(i)].key < tick; });
        for (; it != mByKey.end() && mInfo[size_t(*it)].key < to; ++it) {
            out.push_back(*it);
            latest = std::max(latest, mInfo[size_t(*it)].end);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    bool CrossesBeat(int64 beat) const { return beat >= 0 && beat <= mBeats && mCrosses[size_t(beat)]; }

    bool FillGaps() {
        const int32 minimum = MidiImportOptions::minimumPhraseLength.load();
        const int32 maximum = MidiImportOptions::maximumPhraseLength.load();
        const int32 preferred = MidiImportOptions::preferredPhraseSize.load();
        const size_t made = mOut.size();
        // The gap phrase made last in this gap, its start and its end: a region that would start before
        // that end joins it rather than overlap it.
        Phrase* last = nullptr;
        int64 lastFrom = 0;
        int64 lastEnd = 0;
        // The end of the gap being filled, found once per gap: a long silence is filled region by
        // region without scanning its rest again for each one.
        int32 j = 0;
        for (int32 i = 0; i < mBeats;) {
            if (mCancel.Requested())
                return false;
            if (mMarks[size_t(i)] == kCovered) {
                last = nullptr;
                ++i;
                continue;
            }
            if (j <= i) {
                j = i + 1;
                while (j < mBeats && mMarks[size_t(j)] != kCovered)
                    ++j;
            }
            int32 e = -1;
            const int32 bars = preferred == MidiImportOptions::kPhraseSizeOneBar    ? 1
                               : preferred == MidiImportOptions::kPhraseSizeTwoBars ? 2
                                                                                    : 0;
            if (bars > 0 && i + bars * mUnit <= j && !CrossesBeat(i + bars * mUnit))
                e = i + bars * mUnit;
            if (e < 0) {
                e = std::min(j, i + maximum);
                while (e >= i + minimum && CrossesBeat(e))
                    --e;
            }
            // Every region covers a beat at least, so that the filling moves on.
            e = std::clamp(e, i + 1, std::max(j, i + 1));
            const int64 from = int64(i) * kBeat;
            const int64 to = int64(e) * kBeat;
            int64 latest = to;
            const std::vector<int32> indices = Starting(from, to, latest);
            if (!indices.empty()) {
                if (last != nullptr && from < lastEnd) {
                    PhraseDefinition& definition = *last->Definition();
                    for (const PhraseNote& note : Moved(indices, lastFrom))
                        definition.AddNote(note);
                    definition.SortNotes();
                    lastEnd = std::max(lastEnd, latest);
                    definition.length = int32(std::clamp<int64>(lastEnd - lastFrom, 0, kWholeRange));
                    last->SetLength(definition.length);
                } else {
                    last = NewPhrase(from, latest - from, Moved(indices, from), Numbered());
                    lastFrom = from;
                    lastEnd = latest;
                    ++mCounter;
                }
            }
            i = e;
        }
        // A gap phrase that took in the next ones grew its note list by steps: cut to its notes once.
        for (size_t k = made; k < mOut.size(); ++k) {
            PhraseNoteArray& notes = mOut[k]->Definition()->notes;
            if (notes.Capacity() > std::max(notes.count, 1)) {
                PhraseNoteArray fitted;
                fitted.CopyFrom(notes);
                notes = std::move(fitted);
            }
        }
        return true;
    }

    int32 mUnit;
    int32& mCounter;
    std::vector<std::unique_ptr<Phrase>>& mOut;
    std::string mName;
    const ImportCancel& mCancel;
    Phrase* mSource = nullptr;
    std::vector<PhraseNote> mNotes;
    std::vector<Info> mInfo;
    std::vector<int32> mByKey;
    std::vector<int32> mByStart;
    std::vector<bool> mCrosses;
    std::vector<bool> mSpans;
    mutable std::vector<int32> mInexact;
    mutable std::vector<int32> mInexactB;
    mutable std::vector<Span> mSpansA;
    mutable std::vector<Span> mSpansB;
    mutable std::vector<uint8> mMarkA;
    mutable std::vector<uint8> mMarkB;
    mutable std::vector<int32> mWindow;
    mutable std::vector<int32> mLacking;
    mutable std::vector<uint64> mBeatBits;
    mutable std::unordered_map<uint64, std::vector<int64>> mMemo;
    std::vector<int32> mKeysBefore;
    std::vector<Slot> mSlots;
    std::vector<uint16> mAskedId;
    HashIndex mPairs;
    std::vector<Held> mHeld;
    std::vector<Group> mGroups;
    mutable std::unordered_map<int32, std::vector<Unclaimed>> mUnclaimed;
    int64 mReach = 0;
    int32 mLength = 0;
    int32 mBeats = 0;
    std::vector<uint8> mMarks;
    // A bit for each beat that is no longer free.
    std::vector<uint64> mTaken;
};

} // namespace

int32 ComparePassages(const std::vector<PhraseNote>& a, const std::vector<PhraseNote>& b) {
    auto spans = [](const std::vector<PhraseNote>& notes) {
        std::vector<Span> out;
        out.reserve(notes.size());
        for (const PhraseNote& note : notes)
            out.push_back({&note, note.startbeat, note.End()});
        return out;
    };
    std::vector<uint8> markA, markB;
    return CompareSpans(spans(a), spans(b), markA, markB);
}

bool DetectPhrases(Phrase& source, const std::string& name, int32 barUnit, int32& counter,
                   std::vector<std::unique_ptr<Phrase>>& out, ImportCancel cancel) {
    Detection detection(name, barUnit, counter, out, cancel);
    return detection.Run(source);
}

namespace {

// A track's detection apart from the track: what it found, kept until the track takes it.
struct TrackDetection {
    Track* track = nullptr;
    int32 unit = 4;
    std::string name;
    std::vector<Phrase*> sources;
    std::vector<std::unique_ptr<Phrase>> made;
};

TrackDetection PrepareTrackDetection(Track* track, int32 barUnit) {
    TrackDetection detection;
    detection.track = track;
    int32 unit = barUnit;
    if (unit <= 0 && track->GetSong() != nullptr)
        unit = track->GetSong()->GetRoot()->GetBeatsPerBar();
    detection.unit = unit <= 0 ? 4 : unit;
    const CxString shown = track->GetDisplayName();
    const char* text = shown.Text();
    detection.name = text != nullptr ? text : "";
    for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
        detection.sources.push_back(track->TrackPhraseAt(i));
    return detection;
}

// Reads the track's phrases and writes nothing but what it makes.
bool RunTrackDetection(TrackDetection& detection, const ImportCancel& cancel) {
    int32 counter = 1;
    for (Phrase* source : detection.sources)
        if (!DetectPhrases(*source, detection.name, detection.unit, counter, detection.made, cancel))
            return false;
    return true;
}

void AdoptTrackDetection(TrackDetection& detection) {
    // The track takes them by start: each one then comes after the last, so that adding one does not sort
    // the list again. Ghost links point at phrases of this list; a group's first phrase, their source,
    // starts before the others.
    std::stable_sort(detection.made.begin(), detection.made.end(),
                     [](const std::unique_ptr<Phrase>& a, const std::unique_ptr<Phrase>& b) {
                         return a->start < b->start;
                     });
    detection.track->RemovePhrasesInRange(0, kWholeRange);
    detection.track->AdoptPhrases(detection.made);
}

} // namespace

bool DetectTrackPhrases(Track* track, int32 barUnit, ImportCancel cancel) {
    if (track == nullptr)
        return true;
    TrackDetection detection = PrepareTrackDetection(track, barUnit);
    if (!RunTrackDetection(detection, cancel))
        return false;
    AdoptTrackDetection(detection);
    return true;
}

bool DetectTracksPhrases(const std::vector<Track*>& tracks, int32 barUnit, ImportCancel cancel,
                         const std::function<void(Track*)>& taken) {
    std::vector<TrackDetection> detections;
    for (Track* track : tracks)
        if (track != nullptr)
            detections.push_back(PrepareTrackDetection(track, barUnit));
    // Once one search sees the cancel, every other stops at its next look without looking again.
    std::atomic<bool> stopped{false};
    std::mutex looking;
    const std::function<void()> look = [&] {
        std::lock_guard<std::mutex> hold(looking);
        if (!stopped.load() && cancel.Requested())
            stopped.store(true);
    };
    const ImportCancel shared = cancel.Watched() ? ImportCancel(&stopped, &look) : cancel;
    std::atomic<size_t> next{0};
    std::atomic<bool> cancelled{false};
    std::exception_ptr failure;
    std::mutex state; // failure and ended
    std::condition_variable changed;
    std::vector<size_t> ended;
    const bool early = bool(taken);
    auto fail = [&](std::exception_ptr error) {
        std::lock_guard<std::mutex> hold(state);
        if (!failure)
            failure = error;
        cancelled.store(true);
        changed.notify_all();
    };
    auto work = [&] {
        try {
            for (size_t i = next++; i < detections.size() && !cancelled.load(); i = next++) {
                const bool done = RunTrackDetection(detections[i], shared);
                {
                    // Under the lock, so that the wait cannot miss it.
                    std::lock_guard<std::mutex> hold(state);
                    if (!done)
                        cancelled.store(true);
                    else if (early)
                        ended.push_back(i);
                }
                changed.notify_all();
            }
        } catch (...) {
            fail(std::current_exception());
        }
    };
    const size_t threads =
        std::min<size_t>(detections.size(), std::max<unsigned>(std::thread::hardware_concurrency(), 1u));
    std::vector<std::thread> helpers;
    // Taking the tracks early, this thread takes each as its search ends; else it searches too.
    for (size_t t = early ? 0 : 1; t < threads; ++t)
        helpers.emplace_back(work);
    // Each track takes the phrase ids it would have had taking its phrases in order.
    std::vector<int32> firstId(detections.size(), 0), idCount(detections.size(), 0);
    if (early) {
        try {
            for (size_t adopted = 0; adopted < detections.size();) {
                std::unique_lock<std::mutex> hold(state);
                changed.wait(hold, [&] { return !ended.empty() || cancelled.load(); });
                if (cancelled.load())
                    break;
                const size_t i = ended.back();
                ended.pop_back();
                hold.unlock();
                TrackDetection& detection = detections[i];
                Song* song = detection.track->GetSong();
                firstId[i] = song != nullptr ? song->nextPhraseId : 0;
                AdoptTrackDetection(detection);
                idCount[i] = song != nullptr ? song->nextPhraseId - firstId[i] : 0;
                taken(detection.track);
                ++adopted;
            }
        } catch (...) {
            fail(std::current_exception());
        }
    } else {
        work();
    }
    for (std::thread& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
    if (cancelled.load())
        return false;
    if (!early) {
        for (TrackDetection& detection : detections)
            AdoptTrackDetection(detection);
        return true;
    }
    // Ids run on over one composition only: tracks of several keep those they took.
    if (detections.empty() || std::any_of(detections.begin(), detections.end(), [&](const TrackDetection& d) {
            return d.track->GetSong() == nullptr || d.track->GetSong() != detections[0].track->GetSong();
        }))
        return true;
    int32 id = *std::min_element(firstId.begin(), firstId.end());
    for (size_t i = 0; i < detections.size(); ++i) {
        Track* track = detections[i].track;
        const int32 shift = id - firstId[i];
        for (int32 p = 0; p < track->TrackPhraseCount() && shift != 0; ++p) {
            Phrase* phrase = track->TrackPhraseAt(p);
            if (phrase->id >= firstId[i] && phrase->id < firstId[i] + idCount[i])
                phrase->id += shift;
        }
        id += idCount[i];
    }
    return true;
}
