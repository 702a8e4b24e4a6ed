// Whole-list transformations of PhraseDefinition: duplicate removal, monophonic reduction, rhythms from
// notes, legato joins, re-cutting to a rhythm, same-pitch overlaps and collision-free insertion.

#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxOwningList.h"

#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr uint32 kIdentityFlagsMask = 0x3FF;
constexpr int32 kRhythmPitch = 60;
constexpr uint32 kRhythmNoteFlags = PhraseNote::kAbsolute | PhraseNote::kSemitoneOffset;
// Starts at or beyond this are left alone by the monophonic cut (the merge sentinel lies there).
constexpr int32 kMonophonicCutLimit = 2147483392;

// The chord or scale position a note names, with its kind bits: equal keys are the same written note.
uint64 IdentityKey(const PhraseNote& note) {
    return uint64(uint8(note.noteindex)) | uint64(uint8(note.noteoffsetsteps)) << 8 |
           uint64(uint8(note.noteoffsetsemi)) << 16 | uint64(uint8(note.octaveoffset)) << 24 |
           uint64(note.noteflags & kIdentityFlagsMask) << 32;
}

bool HasOrderedStarts(const PhraseNoteArray& notes) {
    for (int32 i = 1; i < notes.count; ++i) {
        if (notes[i - 1].startbeat > notes[i].startbeat)
            return false;
    }
    return true;
}

bool IsRepeatPitch(int16 pitch) {
    return pitch >= 1 && pitch <= 127;
}

// Pairwise duplicate removal in list order, for lists whose starts are out of order: each note is compared
// with every later one; of two with one start and identity the longer later one goes, else the earlier one
// (and the walk goes back one note, a pass that changes nothing more); a later note of the same identity,
// or of the same pitch, that starts inside a note ends it there. Cuts only shorten, so a note ends at the
// first later start of its identity or pitch, and only the notes of its own start and identity need their
// turn in list order: each is met with the length the cuts before it in the list leave. The later notes
// are kept by identity and by pitch in start order, so a humanized phrase of many thousands of notes is
// not compared pair by pair.
void RemoveDuplicatesPairwise(PhraseNoteArray& notes) {
    using Entries = std::set<std::pair<int32, int32>>; // (start, index) of the later notes still there
    const int32 n = notes.count;
    std::map<uint64, Entries> byIdentity;
    std::map<int16, Entries> byPitch;
    for (int32 i = 0; i < n; ++i) {
        byIdentity[IdentityKey(notes[i])].emplace(notes[i].startbeat, i);
        if (IsRepeatPitch(notes[i].pitch))
            byPitch[notes[i].pitch].emplace(notes[i].startbeat, i);
    }
    const auto forget = [&](int32 j) {
        byIdentity[IdentityKey(notes[j])].erase({notes[j].startbeat, j});
        if (IsRepeatPitch(notes[j].pitch))
            byPitch[notes[j].pitch].erase({notes[j].startbeat, j});
    };
    std::vector<bool> removed(static_cast<size_t>(n), false);
    std::vector<std::pair<int32, int32>> walked; // (start, lowest list position up to it)
    for (int32 i = 0; i < n; ++i) {
        if (removed[size_t(i)])
            continue;
        forget(i);
        PhraseNote& a = notes[i];
        const int32 from = a.startbeat;
        Entries& identity = byIdentity[IdentityKey(a)];
        const Entries* pitch = IsRepeatPitch(a.pitch) ? &byPitch[a.pitch] : nullptr;
        // The first start after this note's among the later notes before limit in the list. The later
        // notes are walked once in start order (both kinds merged), up to this note's end; the lowest list
        // position so far answers each limit by a binary search, limits growing as the walk goes on.
        Entries::const_iterator next[2] = {
            identity.lower_bound({from == INT32_MAX ? from : from + 1, INT32_MIN}), identity.end()};
        if (pitch != nullptr && from != INT32_MAX)
            next[1] = pitch->lower_bound({from + 1, INT32_MIN});
        const Entries::const_iterator ends[2] = {identity.end(),
                                                 pitch != nullptr ? pitch->end() : identity.end()};
        walked.clear();
        const auto firstCut = [&](int32 limit) {
            const auto known =
                std::partition_point(walked.begin(), walked.end(),
                                     [&](const std::pair<int32, int32>& w) { return w.second >= limit; });
            if (known != walked.end())
                return known->first;
            for (;;) {
                const int32 k = next[0] == ends[0] ? 1 : (next[1] == ends[1] || *next[0] < *next[1] ? 0 : 1);
                if (next[k] == ends[k] || from == INT32_MAX || next[k]->first >= a.End())
                    return INT32_MAX;
                const std::pair<int32, int32> entry = *next[k]++;
                const int32 lowest =
                    walked.empty() ? entry.second : std::min(walked.back().second, entry.second);
                walked.emplace_back(entry.first, lowest);
                if (lowest < limit)
                    return entry.first;
            }
        };
        const auto cutBefore = [&](int32 limit) {
            const int32 cut = firstCut(limit);
            if (cut < a.End())
                a.notelength = cut - a.startbeat;
        };
        // The later notes of this start and identity, in list order, each met with the length the cuts
        // before it leave.
        for (auto it = identity.lower_bound({from, INT32_MIN}); it != identity.end() && it->first == from;) {
            const int32 j = it->second;
            cutBefore(j);
            if (notes[j].notelength > a.notelength) {
                removed[size_t(j)] = true;
                if (IsRepeatPitch(notes[j].pitch))
                    byPitch[notes[j].pitch].erase({from, j});
                it = identity.erase(it);
                continue;
            }
            removed[size_t(i)] = true;
            break;
        }
        if (!removed[size_t(i)])
            cutBefore(INT32_MAX);
    }
    int32 kept = 0;
    for (int32 i = 0; i < n; ++i) {
        if (!removed[size_t(i)])
            notes[kept++] = notes[i];
    }
    notes.count = kept;
}

// The same result for lists in start order, in O(n log n): of the notes sharing a start and an identity
// the shortest stays (the last of equally short ones), and each remaining note ends where the next later
// start of its identity, or of its pitch, begins. Removed notes still cut, as they do pairwise, where
// every later note is compared before it is itself examined.
void RemoveDuplicatesOrdered(PhraseNoteArray& notes) {
    const int32 n = notes.count;
    std::vector<int32> order(static_cast<size_t>(n));
    std::vector<uint64> keys(static_cast<size_t>(n));
    for (int32 i = 0; i < n; ++i) {
        order[size_t(i)] = i;
        keys[size_t(i)] = IdentityKey(notes[i]);
    }
    const auto key = [&](int32 index) { return keys[size_t(index)]; };

    // Next later start of the same identity, whatever the note's fate.
    std::vector<int32> nextSame(static_cast<size_t>(n), INT32_MAX);
    std::sort(order.begin(), order.end(), [&](int32 a, int32 b) {
        const uint64 ka = key(a);
        const uint64 kb = key(b);
        if (ka != kb)
            return ka < kb;
        if (notes[a].startbeat != notes[b].startbeat)
            return notes[a].startbeat < notes[b].startbeat;
        return a < b;
    });
    std::vector<bool> removed(static_cast<size_t>(n), false);
    for (int32 k = n - 1, following = INT32_MAX; k >= 0; --k) {
        const int32 index = order[size_t(k)];
        const bool lastOfKey = k + 1 >= n || key(order[size_t(k + 1)]) != key(index);
        if (lastOfKey) {
            following = INT32_MAX;
        } else {
            const int32 nextIndex = order[size_t(k + 1)];
            if (notes[nextIndex].startbeat != notes[index].startbeat)
                following = notes[nextIndex].startbeat;
        }
        nextSame[size_t(index)] = following;
    }
    // The shortest of each run of equal start and identity (ties: the highest index) stays.
    for (int32 k = 0; k < n;) {
        int32 end = k + 1;
        const PhraseNote& first = notes[order[size_t(k)]];
        while (end < n && key(order[size_t(end)]) == key(order[size_t(k)]) &&
               notes[order[size_t(end)]].startbeat == first.startbeat)
            ++end;
        int32 keep = order[size_t(k)];
        for (int32 m = k + 1; m < end; ++m) {
            const int32 candidate = order[size_t(m)];
            if (notes[candidate].notelength <= notes[keep].notelength)
                keep = candidate;
        }
        for (int32 m = k; m < end; ++m)
            removed[size_t(order[size_t(m)])] = order[size_t(m)] != keep;
        k = end;
    }

    // Next later start among the notes of the same rendered pitch, by a backward walk per pitch.
    int32 nextByPitch[128];
    int32 lastStartByPitch[128];
    std::fill(std::begin(nextByPitch), std::end(nextByPitch), INT32_MAX);
    std::fill(std::begin(lastStartByPitch), std::end(lastStartByPitch), INT32_MAX);
    std::vector<int32> nextPitch(static_cast<size_t>(n), INT32_MAX);
    for (int32 i = n - 1; i >= 0; --i) {
        const int16 pitch = notes[i].pitch;
        if (pitch < 0 || pitch > 127)
            continue;
        if (lastStartByPitch[pitch] != notes[i].startbeat && lastStartByPitch[pitch] != INT32_MAX)
            nextByPitch[pitch] = lastStartByPitch[pitch];
        nextPitch[size_t(i)] = nextByPitch[pitch];
        lastStartByPitch[pitch] = notes[i].startbeat;
    }

    int32 kept = 0;
    for (int32 i = 0; i < n; ++i) {
        if (removed[size_t(i)])
            continue;
        PhraseNote note = notes[i];
        int64 cut = nextSame[size_t(i)];
        if (IsRepeatPitch(note.pitch))
            cut = std::min<int64>(cut, nextPitch[size_t(i)]);
        if (cut < note.End())
            note.notelength = int32(cut - note.startbeat);
        notes[kept++] = note;
    }
    notes.count = kept;
}

// Whether the later note continues the earlier one legato: the same sounding pitch, or, before
// rendering, the same written note.
bool IsJoinable(const PhraseNote& earlier, const PhraseNote& later) {
    if (earlier.pitch >= 1)
        return later.pitch == earlier.pitch;
    if (earlier.pitch == 0)
        return later.pitch == 0 && later.noteindex == earlier.noteindex &&
               later.noteoffsetsteps == earlier.noteoffsetsteps &&
               later.noteoffsetsemi == earlier.noteoffsetsemi && later.octaveoffset == earlier.octaveoffset &&
               later.noteflags == earlier.noteflags;
    return false;
}

// Legato join over a mark-and-sweep walk. In start order the candidates for a note ending at E are the
// notes starting at E, found by binary search, so a long list joins in O(n log n).
void JoinWhere(PhraseDefinition& definition, const IndexList* exceptTicks) {
    PhraseNoteArray& notes = definition.notes;
    const int32 n = notes.count;
    if (n < 2)
        return;
    const bool ordered = HasOrderedStarts(notes);
    std::vector<bool> joined(static_cast<size_t>(n), false);
    const auto excepted = [&](int32 tick) {
        return exceptTicks != nullptr &&
               std::find(exceptTicks->begin(), exceptTicks->end(), tick) != exceptTicks->end();
    };
    const auto firstStartingAt = [&](int64 tick, int32 from) {
        const PhraseNote* found =
            std::lower_bound(notes.begin() + from, notes.end(), tick,
                             [](const PhraseNote& note, int64 t) { return note.startbeat < t; });
        return int32(found - notes.begin());
    };
    for (int32 i = 0; i + 1 < n; ++i) {
        if (joined[size_t(i)])
            continue;
        PhraseNote& note = notes[i];
        int32 j = ordered ? firstStartingAt(note.End(), i + 1) : i + 1;
        while (j < n) {
            const PhraseNote& other = notes[j];
            if (ordered && other.startbeat > note.End())
                break;
            if (!joined[size_t(j)] && other.startbeat == note.End() && IsJoinable(note, other) &&
                !excepted(other.startbeat)) {
                const int32 oldEnd = note.End();
                if (other.End() >= oldEnd)
                    note.notelength = other.End() - note.startbeat;
                joined[size_t(j)] = true;
                if (ordered && note.End() != oldEnd) {
                    j = firstStartingAt(note.End(), j + 1);
                    continue;
                }
            }
            ++j;
        }
    }
    int32 kept = 0;
    for (int32 i = 0; i < n; ++i) {
        if (joined[size_t(i)])
            continue;
        if (kept != i)
            notes[kept] = notes[i];
        ++kept;
    }
    notes.count = kept;
}

enum class NoteKind { kNone, kChord, kScale, kBass, kAbsolute };

NoteKind KindOf(const PhraseNote& note) {
    if ((note.noteflags & PhraseNote::kChordNote) != 0)
        return NoteKind::kChord;
    if ((note.noteflags & PhraseNote::kScaleNote) != 0)
        return NoteKind::kScale;
    if ((note.noteflags & PhraseNote::kBassNote) != 0)
        return NoteKind::kBass;
    if ((note.noteflags & PhraseNote::kAbsolute) != 0)
        return NoteKind::kAbsolute;
    return NoteKind::kNone;
}

// Whether the member replaces the current choice when the highest (or lowest) note is kept.
bool Replaces(const PhraseNote& member, const PhraseNote& choice, bool highest) {
    const bool memberSounds = member.IsSounding();
    const bool choiceSounds = choice.IsSounding();
    if (memberSounds && choiceSounds)
        return highest ? member.pitch > choice.pitch : member.pitch < choice.pitch;
    if (memberSounds != choiceSounds)
        return memberSounds;
    const NoteKind kind = KindOf(member);
    if (kind != KindOf(choice))
        return false;
    const auto better = [&](int32 a, int32 b) { return highest ? a > b : a < b; };
    switch (kind) {
    case NoteKind::kChord:
    case NoteKind::kScale:
        if (member.octaveoffset != choice.octaveoffset)
            return better(member.octaveoffset, choice.octaveoffset);
        return better(member.noteindex, choice.noteindex);
    case NoteKind::kAbsolute:
        return better(member.noteindex, choice.noteindex);
    case NoteKind::kBass:
        return true;
    case NoteKind::kNone:
        break;
    }
    return false;
}

// The end of the run of notes (skipping deleted placeholders) that start where the note at first does.
int32 OnsetGroupEnd(const PhraseNoteArray& notes, int32 first) {
    int32 end = first + 1;
    while (end < notes.count && (notes[end].IsDeleted() || notes[end].startbeat == notes[first].startbeat))
        ++end;
    return end;
}

void EndNoteBy(PhraseNote& note, int32 tick) {
    if (note.End() > tick)
        note.notelength = tick - note.startbeat;
}

} // namespace

void PhraseDefinition::MakeRhythmNote(PhraseNote& note) {
    note.noteindex = kRhythmPitch;
    note.noteoffsetsteps = 0;
    note.noteoffsetsemi = 0;
    note.octaveoffset = 0;
    note.noteflags = kRhythmNoteFlags;
}

void PhraseDefinition::RemoveDuplicateNotes() {
    if (notes.count < 2)
        return;
    if (HasOrderedStarts(notes))
        RemoveDuplicatesOrdered(notes);
    else
        RemoveDuplicatesPairwise(notes);
}

void PhraseDefinition::ToMonophonicRhythm() {
    bool havePrevious = false;
    int32 previousStart = 0;
    for (PhraseNote& note : notes) {
        if (note.IsDeleted())
            continue;
        const int32 start = note.startbeat;
        MakeRhythmNote(note);
        if (havePrevious && start == previousStart)
            note.noteflags = PhraseNote::kDeleted;
        havePrevious = true;
        previousStart = start;
    }
    RemoveMarkedNotes();
}

void PhraseDefinition::MergeOnsetsToRhythm() {
    int32 previousKept = -1;
    for (int32 first = 0; first < notes.count;) {
        if (notes[first].IsDeleted()) {
            ++first;
            continue;
        }
        const int32 end = OnsetGroupEnd(notes, first);
        PhraseNote& head = notes[first];
        for (int32 m = first + 1; m < end; ++m) {
            PhraseNote& member = notes[m];
            if (member.IsDeleted())
                continue;
            head.notelength = std::max(head.notelength, member.notelength);
            head.level = std::max(head.level, member.level);
            member.noteflags = PhraseNote::kDeleted;
        }
        MakeRhythmNote(head);
        if (previousKept >= 0)
            EndNoteBy(notes[previousKept], head.startbeat);
        previousKept = first;
        first = end;
    }
    RemoveMarkedNotes();
}

void PhraseDefinition::MakeMonophonic(int32 mode, int32 cutTick, RandomState* state) {
    const bool cutting = cutTick >= 0;
    int32 previousKept = -1;
    for (int32 first = 0; first < notes.count;) {
        if (notes[first].IsDeleted()) {
            ++first;
            continue;
        }
        const int32 groupStart = notes[first].startbeat;
        const int32 end = OnsetGroupEnd(notes, first);
        if (cutting && groupStart >= cutTick) {
            if (previousKept >= 0)
                EndNoteBy(notes[previousKept], cutTick);
            for (PhraseNote& note : notes) {
                if (note.startbeat >= groupStart && note.startbeat < kMonophonicCutLimit)
                    note.noteflags = PhraseNote::kDeleted;
            }
            break;
        }
        int32 kept = first;
        if (mode == 0 || mode == 1) {
            for (int32 m = first + 1; m < end; ++m) {
                if (!notes[m].IsDeleted() && Replaces(notes[m], notes[kept], mode == 1))
                    kept = m;
            }
        } else if (end - first > 1) {
            // The candidates run from the first member to the last later member that sounds.
            int32 candidates = 1;
            for (int32 m = first + 1; m < end; ++m) {
                if (!notes[m].IsDeleted() && notes[m].IsSounding())
                    candidates = m - first + 1;
            }
            kept = first + RandomIndex(candidates, RandomUnit(state));
            // A placeholder inside the run is no note to keep; the first member stands in for it.
            if (notes[kept].IsDeleted())
                kept = first;
        }
        for (int32 m = first; m < end; ++m) {
            if (m != kept)
                notes[m].noteflags = PhraseNote::kDeleted;
        }
        if (previousKept >= 0)
            EndNoteBy(notes[previousKept], groupStart);
        previousKept = kept;
        first = end;
    }
    if (cutting && previousKept >= 0 && !notes[previousKept].IsDeleted())
        EndNoteBy(notes[previousKept], cutTick);
    RemoveMarkedNotes();
}

void PhraseDefinition::JoinNotes() {
    JoinWhere(*this, nullptr);
}

void PhraseDefinition::JoinNotesExcept(const IndexList& ticks) {
    JoinWhere(*this, &ticks);
}

void PhraseDefinition::SliceNoteByRhythm(const PhraseNote& note, const PhraseDefinition& rhythm,
                                         CxOwningList<PhraseNote>& pieces, bool skipLeading) {
    const int64 period = rhythm.length;
    // Without a period there is no rhythm to lay over the note; it stays as it is.
    if (period <= 0) {
        pieces.AddItem(new PhraseNote(note));
        return;
    }
    const int64 start = note.startbeat;
    const int64 end = note.End();
    for (int64 base = start - start % period; base < end; base += period) {
        for (const PhraseNote& slot : rhythm.notes) {
            const int64 slotStart = base + slot.startbeat;
            if (slotStart + slot.notelength <= start || slotStart >= end)
                continue;
            if (slotStart < start) {
                if (!skipLeading)
                    pieces.AddItem(new PhraseNote(note));
                continue;
            }
            auto piece = std::make_unique<PhraseNote>(note);
            piece->startbeat = int32(slotStart);
            piece->level = slot.level;
            piece->notelength = int32(std::min<int64>(slot.notelength, end - slotStart));
            pieces.AddItem(piece.release());
        }
    }
}

void PhraseDefinition::ApplyRhythm(const PhraseDefinition& rhythm, bool joinFirst, bool skipLeading) {
    // Applying a definition's own rhythm to it works on a copy of that rhythm.
    PhraseDefinition pattern;
    pattern.length = rhythm.length;
    pattern.notes = rhythm.notes;
    if (joinFirst)
        JoinNotes();
    CxOwningList<PhraseNote> pieces;
    pieces.ownsItems = true;
    for (const PhraseNote& note : notes)
        SliceNoteByRhythm(note, pattern, pieces, skipLeading);
    // Inserting the pieces one by one in start order keeps pieces with equal starts in slicing order: a
    // stable sort by start gives the same list.
    PhraseNoteArray result;
    result.EnsureCapacity(pieces.CountItems());
    for (int32 i = 0; i < pieces.CountItems(); ++i)
        result.Add(*pieces.ItemAt(i));
    std::stable_sort(result.begin(), result.end(),
                     [](const PhraseNote& a, const PhraseNote& b) { return a.startbeat < b.startbeat; });
    ClearNotes();
    notes = std::move(result);
    RemoveDuplicateNotes();
}

void PhraseDefinition::ResolveSamePitchOverlaps() {
    // Notes of one sounding pitch, in index order; silent notes never sound on top of each other.
    std::vector<int32> byPitch[128];
    for (int32 i = 0; i < notes.count; ++i) {
        if (notes[i].IsSounding())
            byPitch[notes[i].pitch].push_back(i);
    }
    const bool ordered = HasOrderedStarts(notes);
    for (int32 pitch = 0; pitch < 128; ++pitch) {
        const std::vector<int32>& list = byPitch[pitch];
        for (size_t a = 0; a < list.size(); ++a) {
            PhraseNote& first = notes[list[a]];
            for (size_t b = a + 1; b < list.size() && first.pitch == pitch; ++b) {
                PhraseNote& second = notes[list[b]];
                if (second.pitch != pitch)
                    continue;
                if (first.startbeat == second.startbeat) {
                    (first.notelength < second.notelength ? second : first).pitch = PhraseNote::kSilentPitch;
                } else if (first.startbeat < second.startbeat) {
                    if (second.startbeat < first.End())
                        first.notelength = second.startbeat - first.startbeat;
                    // In start order every later note starts at or after this one: nothing cuts further.
                    if (ordered)
                        break;
                }
            }
        }
    }
}

int32 PhraseDefinition::AddNoteCuttingSame(const PhraseNote& note, int32 minLength) {
    PhraseNote copy = note;
    int32 from = 0;
    for (int32 i = 0; i < notes.count; ++i) {
        PhraseNote& sounding = notes[i];
        if (sounding.startbeat <= copy.startbeat && copy.startbeat < sounding.End() &&
            PhraseNote::IsSameNote(copy, sounding)) {
            if (copy.startbeat - sounding.startbeat < minLength)
                return -1;
            sounding.notelength = copy.startbeat - sounding.startbeat;
            from = i + 1;
            break;
        }
    }
    for (int32 i = from; i < notes.count; ++i) {
        const PhraseNote& later = notes[i];
        if (copy.startbeat < later.startbeat && later.startbeat < copy.End() &&
            PhraseNote::IsSameNote(copy, later)) {
            copy.notelength = later.startbeat - copy.startbeat;
            break;
        }
    }
    return InsertNote(copy, false);
}

void PhraseDefinition::ExtractRhythm(PhraseDefinition& target) const {
    constexpr int32 kRhythmOverhang = 16;
    // Extracting into the source itself reads a copy of the notes.
    const PhraseNoteArray source = notes;
    target.ClearNotes();
    target.length = length;
    target.flags = 1;
    target.name = name;
    for (int32 first = 0; first < source.count;) {
        PhraseNote rhythmNote = source[first];
        int32 end = first + 1;
        for (; end < source.count && source[end].startbeat == rhythmNote.startbeat; ++end) {
            rhythmNote.notelength = std::max(rhythmNote.notelength, source[end].notelength);
            rhythmNote.level = std::max(rhythmNote.level, source[end].level);
        }
        MakeRhythmNote(rhythmNote);
        if (target.notes.count > 0) {
            PhraseNote& last = target.notes[target.notes.count - 1];
            if (int64(last.End()) > int64(rhythmNote.startbeat) + kRhythmOverhang)
                last.notelength = int32(std::clamp<int64>(
                    int64(rhythmNote.startbeat) - last.startbeat + kRhythmOverhang, INT32_MIN, INT32_MAX));
        }
        target.notes.Add(rhythmNote);
        first = end;
    }
}
