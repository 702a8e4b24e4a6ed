// Chord detection for melody harmonisation and the analysis of recorded MIDI: the pitch classes heard in
// spans of beats are matched against every library chord at every root.

#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Phrases/ChordSegment.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <algorithm>
#include <cstring>

namespace {

// The 0xFF masks further down split ticks into beat and remainder, which works only while this is
// 256; change them together.
constexpr int32 kTicksPerBeat = 256;
constexpr int32 kPresenceSize = 128;
// The scan stops when either list is this full.
constexpr size_t kMaxScratch = 128;
constexpr int32 kMaxMisses = 4;
// Partial candidates leave fewer than this many heard pitch classes unexplained.
constexpr int32 kMaxLeftOver = 4;
// A note that began before a span counts for it when it sounds this far into it.
constexpr int32 kCarryOver = 192;
constexpr int32 kShortestCountedNote = 16;
constexpr int32 kHalfBeat = 128;
constexpr int32 kSplitFromPitchClasses = 4;

// fullMissing[i] belongs to full[i], so both are pushed together. Sorting full ends that pairing,
// and nothing reads fullMissing afterwards.
struct Scratch {
    std::vector<Chord> full;
    std::vector<int32> fullMissing;
    std::vector<Chord> partial;
};

// Shared by the calls of one thread, so the chord records are not allocated per span.
Scratch& ThreadScratch() {
    thread_local Scratch scratch;
    return scratch;
}

// symbol[0] holds a number here, not text: MatchLibraryChords stores the count of unheard or
// unexplained notes in it before listing a candidate.
int8 SortKey(const Chord& chord) {
    return int8(chord.symbol[0]);
}

void SortCandidates(std::vector<Chord>& chords) {
    std::stable_sort(chords.begin(), chords.end(), [](const Chord& a, const Chord& b) {
        if (SortKey(a) != SortKey(b))
            return SortKey(a) < SortKey(b);
        if (a.notecount != b.notecount)
            return a.notecount < b.notecount;
        return a.notes[0] < b.notes[0];
    });
}

// Beats count from the beat line at or before the phrase start, while the result is relative to
// the phrase start. For a phrase at tick 300, lowByte is 44: beat 0 gives -44, and beat 1 gives
// 212, which is song tick 512.
int32 TickOfBeat(int32 beat, int32 lowByte) {
    return beat * kTicksPerBeat - lowByte;
}

bool SpanHasChord(const ChordSegment& segment) {
    return segment.matches >= 1;
}

} // namespace

// presence is both input and output. On entry its 128 entries are nonzero for sounding pitches; on
// return the first n hold the heard pitch classes in ascending order, and n is the result. With a
// null record only these are delivered.
int32 MatchLibraryChords(int32* presence, bool allCandidates, int16 bassLimit, const ChordLibrary& library,
                         ChordSegment* record) {
    Scratch& scratch = ThreadScratch();
    scratch.full.clear();
    scratch.fullMissing.clear();
    scratch.partial.clear();
    if (record != nullptr) {
        record->pitchclasses = 0;
        record->matches = 0;
        record->missing = 0;
        record->fullmatches = 0;
        record->partials = 0;
    }

    bool heard[12] = {};
    int32 lowest = -1;
    for (int32 pitch = 0; pitch < kPresenceSize; ++pitch) {
        if (presence[pitch] == 0)
            continue;
        if (lowest < 0)
            lowest = pitch;
        else
            heard[pitch % 12] = true;
    }
    int16 bass = Chord::kNoBass;
    if (lowest >= 0) {
        // The lowest note is a chord tone if its class also sounds higher up or it lies at or
        // above bassLimit; otherwise it becomes a separate bass. With limit 48, pitches 42, 60, 64
        // and 67 give bass 6 and classes 0, 4, 7. A lone 42 leaves no class, so the result is 0.
        if (heard[lowest % 12] || lowest >= bassLimit)
            heard[lowest % 12] = true;
        else
            bass = int16(lowest % 12);
    }
    int32 n = 0;
    for (int32 pc = 0; pc < 12; ++pc) {
        if (heard[pc])
            presence[n++] = pc;
    }
    if (record != nullptr)
        record->pitchclasses = n;
    if (n == 0)
        return 0;

    const Scale chromatic("tmp", 0, nullptr);
    bool full = false;
    for (int32 index = 0; !full; ++index) {
        const Chord* type = library.ChordAt(index);
        if (type == nullptr)
            break;
        for (int16 root = 0; root < 12 && !full; ++root) {
            Chord candidate = Chord::ChordCopy(type);
            candidate.SetRoot(root);
            candidate.Render(&chromatic);
            const int32 rendered = std::clamp(candidate.pitchcount, 0, Chord::kMaxNotes);
            bool matched[Chord::kMaxNotes] = {};
            int32 misses = 0;
            // Giving up at the fourth miss loses no candidate: four unexplained classes rule out a
            // full match and also fail the kMaxLeftOver test.
            for (int32 h = 0; h < n && misses < kMaxMisses; ++h) {
                int32 found = -1;
                for (int32 k = 0; k < rendered; ++k) {
                    if (((candidate.pitches[k] % 12) + 12) % 12 == presence[h]) {
                        found = k;
                        break;
                    }
                }
                if (found < 0)
                    ++misses;
                else
                    matched[found] = true;
            }
            const int32 m = int32(std::count(matched, matched + rendered, true));
            candidate.bass = bass;
            // A full match explains every heard class but may contain unheard notes; a partial one
            // is heard entirely but leaves up to three classes over. Against a chord of 0, 4, 7,
            // hearing 0 and 4 is full with 1 unheard, while hearing 0, 2, 4, 7 is partial with 1
            // left over.
            if (misses == 0) {
                const int32 unheard = std::max(candidate.notecount - m, 0);
                candidate.symbol[0] = char(unheard);
                scratch.full.push_back(candidate);
                scratch.fullMissing.push_back(unheard);
            } else if (m == rendered && n - m < kMaxLeftOver) {
                candidate.symbol[0] = char(n - m);
                scratch.partial.push_back(candidate);
            }
            full = scratch.full.size() >= kMaxScratch || scratch.partial.size() >= kMaxScratch;
        }
    }
    // Partial candidates alone are not reported: without a full match the record keeps its zeroed
    // counts, and its candidate lists stay as they were.
    if (scratch.full.empty() || record == nullptr)
        return n;

    record->candidates.clear();
    record->fullmatches = int32(scratch.full.size());
    // Keeps just the candidates tied for the fewest unheard notes, in scan order, so candidates[0]
    // is the earliest library chord among the best fits.
    if (!allCandidates) {
        const int32 minimum = *std::min_element(scratch.fullMissing.begin(), scratch.fullMissing.end());
        for (size_t i = 0; i < scratch.full.size(); ++i) {
            if (scratch.fullMissing[i] == minimum &&
                record->candidates.size() < size_t(ChordSegment::kMaxCandidates))
                record->candidates.push_back(scratch.full[i]);
        }
        record->matches = int32(record->candidates.size());
        record->missing = minimum;
        return n;
    }
    SortCandidates(scratch.full);
    const size_t taken = std::min(scratch.full.size(), size_t(ChordSegment::kMaxCandidates));
    record->candidates.assign(scratch.full.begin(), scratch.full.begin() + std::ptrdiff_t(taken));
    record->matches = int32(taken);
    record->missing = ChordSegment::kSortedCandidates;
    if (!scratch.partial.empty()) {
        const size_t partials = std::min(scratch.partial.size(), size_t(ChordSegment::kMaxCandidates));
        record->partialcandidates.assign(scratch.partial.begin(),
                                         scratch.partial.begin() + std::ptrdiff_t(partials));
        SortCandidates(record->partialcandidates);
        record->partials = int32(partials);
    }
    return n;
}

// from and to are ticks relative to the phrase start, with to excluded. When nothing matches,
// candidates holds one placeholder built from the heard classes while matches stays 0, so callers
// must test matches and not whether candidates is empty. A negative note index ends the search
// before even the placeholder is made.
bool Phrase::FindChordsInRange(int32 from, int32 to, int16 bassLimit, const ChordLibrary& library,
                               Chord* outChord, ChordSegment& record) {
    record.pitchclasses = 0;
    record.matches = 0;
    record.missing = 0;
    record.fullmatches = 0;
    int32 presence[kPresenceSize] = {};
    const int32 phraseLength = SourceLength();
    for (const PhraseNote& note : definition.notes) {
        if (note.IsDeleted())
            continue;
        // startoffset is subtracted, so the negative offset that DetectChords sets moves a note
        // later, onto the beat.
        const int64 x = int64(note.startbeat) + timeoffset - note.startoffset;
        if (x < maskbeginning || x >= phraseLength)
            continue;
        const bool inSpan = from <= x && x < to;
        const bool carried = x < from && x + note.notelength >= int64(from) + kCarryOver;
        if (!inSpan && !carried)
            continue;
        if (note.noteindex < 0)
            return false;
        if (note.notelength >= kShortestCountedNote)
            presence[note.noteindex] = 1;
    }
    const int32 n = MatchLibraryChords(presence, false, bassLimit, library, &record);
    if (record.matches == 0) {
        Chord unknown = Chord::ChordCopy(nullptr);
        std::strncpy(unknown.name, "New", Chord::kNameSize - 1);
        std::strncpy(unknown.shortname, "new", Chord::kShortNameSize - 1);
        unknown.bass = Chord::kNoBass;
        unknown.kind = Chord::kKeyboardChord;
        unknown.octave = Chord::kDefaultOctave;
        unknown.notecount = n;
        for (int32 i = 0; i < n; ++i)
            unknown.notes[i] = int16(presence[i]);
        record.candidates.assign(1, unknown);
        return false;
    }
    if (outChord != nullptr)
        *outChord = record.candidates[0];
    return true;
}

// Recursively tries ways to cut the beats into spans that each begin on a beat with an onset. path
// holds the cuts chosen so far and is back in its entry state on return. With onsets on all of 4
// beats there are 8 splits, and each further such beat doubles that, so long bars get expensive.
void Phrase::SearchSegmentSplits(int32 first, int32 beats, int16 bassLimit, const ChordLibrary& library,
                                 std::vector<ChordSegment>& bestComplete,
                                 std::vector<ChordSegment>& bestIncomplete,
                                 std::vector<std::pair<int32, int32>>& path, int32 lowByte) {
    const auto hasOnset = [&](int32 beat) {
        const int32 from = TickOfBeat(beat, lowByte);
        for (const PhraseNote& note : definition.notes) {
            const int32 onset = note.NominalStart();
            if (!note.IsDeleted() && onset >= from && onset < from + kTicksPerBeat)
                return true;
        }
        return false;
    };
    int32 s = -1;
    for (int32 beat = first; beat < first + beats; ++beat) {
        if (hasOnset(beat)) {
            s = beat;
            break;
        }
    }
    // With no onset left nothing is recorded and this cut is dropped; the caller's longest span
    // still covers these beats.
    if (s < 0)
        return;
    const int32 rest = first + beats - s;
    int32 shortest = rest;
    if (rest < 2) {
        shortest = 1;
    } else {
        // A shorter span would only leave a gap before the next onset. With onsets on beats 0 and
        // 1 of 4, two splits result: beat 0 plus beats 1 to 3, and all four beats together.
        for (int32 beat = s + 1; beat < first + beats; ++beat) {
            if (hasOnset(beat)) {
                shortest = beat - s;
                break;
            }
        }
    }
    for (int32 q = shortest; q <= rest; ++q) {
        path.emplace_back(s, q);
        if (q < rest) {
            SearchSegmentSplits(s + q, rest - q, bassLimit, library, bestComplete, bestIncomplete, path,
                                lowByte);
        } else {
            std::vector<ChordSegment> split(path.size());
            int32 empty = 0;
            int32 missing = 0;
            for (size_t i = 0; i < path.size(); ++i) {
                ChordSegment& segment = split[i];
                segment.firstbeat = path[i].first;
                segment.beats = path[i].second;
                FindChordsInRange(TickOfBeat(segment.firstbeat, lowByte),
                                  TickOfBeat(segment.firstbeat + segment.beats, lowByte), bassLimit, library,
                                  nullptr, segment);
                if (SpanHasChord(segment))
                    missing += segment.missing;
                else
                    ++empty;
            }
            split[0].emptysegments = empty;
            split[0].totalmissing = missing;
            // Splits with a chord in every span compete separately from those with empty spans.
            // The strict comparisons keep the earliest of equal splits, and short spans are tried
            // first.
            if (empty == 0) {
                if (bestComplete.empty() || missing < bestComplete[0].totalmissing)
                    bestComplete = split;
            } else if (bestIncomplete.empty() || empty < bestIncomplete[0].emptysegments ||
                       (empty == bestIncomplete[0].emptysegments &&
                        missing < bestIncomplete[0].totalmissing)) {
                bestIncomplete = split;
            }
        }
        path.pop_back();
    }
}

// Analyses bar by bar, splits bars rich in pitch classes, closes gaps, joins neighbours and then
// writes the chords. The joins add up beats, so they rely on the gaps being closed first. Changes
// to the notes' startoffset remain after the call. The chords are allocated here and handed to
// out.
void Phrase::DetectChords(int32 beatsPerBar, int32 beatInBar, const ChordLibrary& library, CxList& out,
                          bool mergeEqual, int16 bassLimit) {
    // A bar length of 0 would keep the bar loop below from advancing.
    beatsPerBar = std::max(beatsPerBar, 1);
    beatInBar = std::clamp(beatInBar, 0, beatsPerBar - 1);
    const int32 lowByte = start & 0xFF;
    const int32 phraseLength = SourceLength();
    const int64 endTick = int64(start) + phraseLength;
    const int64 firstBeatTick = int64(start) & ~int64(0xFF);
    const int64 lastBeatTick = (endTick + 0xFF) & ~int64(0xFF);
    const int32 total = int32((lastBeatTick - firstBeatTick) / kTicksPerBeat);

    const int32 imprecision =
        std::clamp(ModelSettings::Get(ModelSetting::kMidiAnalysisAllowedImprecision), 0, 64);
    for (PhraseNote& note : definition.notes) {
        if (note.IsDeleted())
            continue;
        const int32 position = note.startbeat + lowByte;
        // With an imprecision of 32, position 250 is past 224 and gets offset 250 - 256 = -6, so
        // the analysis hears the note 6 ticks later. With 0 the test cannot pass, since the
        // remainder is at most 255.
        if ((position & 0xFF) > kTicksPerBeat - imprecision) {
            const int32 nextBeat = (position & ~0xFF) + kTicksPerBeat;
            note.startoffset = position - nextBeat;
        }
    }

    int16 usedClasses[12];
    int32 usedCount = 0;
    {
        bool used[12] = {};
        for (const PhraseNote& note : definition.notes) {
            const int64 x = int64(note.startbeat) + timeoffset - note.startoffset;
            if (!note.IsDeleted() && note.noteindex >= 0 && x >= maskbeginning && x < phraseLength)
                used[note.noteindex % 12] = true;
        }
        for (int16 pc = 0; pc < 12; ++pc) {
            if (used[pc])
                usedClasses[usedCount++] = pc;
        }
    }
    const Scale usedScale("used", usedCount, usedClasses);

    const auto analyse = [&](ChordSegment& segment) {
        FindChordsInRange(TickOfBeat(segment.firstbeat, lowByte),
                          TickOfBeat(segment.firstbeat + segment.beats, lowByte), bassLimit, library, nullptr,
                          segment);
    };

    std::vector<ChordSegment> records;
    // Starting below zero shortens the first bar when the phrase begins inside one: beatInBar 3, 4
    // beats per bar and a total of 6 give bars of 1, 4 and 1 beats.
    for (int32 first = -beatInBar; first < total; first += beatsPerBar) {
        ChordSegment bar;
        bar.firstbeat = std::max(first, 0);
        bar.beats = std::min(first + beatsPerBar, total) - bar.firstbeat;
        if (bar.beats <= 0)
            continue;
        analyse(bar);
        records.push_back(std::move(bar));
    }

    // Bars with many pitch classes may hold several chords.
    for (size_t i = 0; i < records.size();) {
        if (records[i].pitchclasses < kSplitFromPitchClasses) {
            ++i;
            continue;
        }
        std::vector<ChordSegment> complete;
        std::vector<ChordSegment> incomplete;
        std::vector<std::pair<int32, int32>> path;
        SearchSegmentSplits(records[i].firstbeat, records[i].beats, bassLimit, library, complete, incomplete,
                            path, lowByte);
        const bool useComplete = !complete.empty();
        std::vector<ChordSegment>& split = useComplete ? complete : incomplete;
        if (!split.empty()) {
            const int32 barEnd = records[i].firstbeat + records[i].beats;
            size_t j = split.size() - 1;
            for (size_t k = 0; k < split.size(); ++k) {
                if (split[k].firstbeat + split[k].beats == barEnd) {
                    j = k;
                    break;
                }
            }
            if (!useComplete) {
                for (size_t k = 0; k <= j; ++k) {
                    if (split[k].matches != 0)
                        split[k].matches = 1;
                }
            }
            // The split takes the bar's place, and i then jumps past all its spans so that they
            // are not split again.
            records[i] = split[0];
            records.insert(records.begin() + std::ptrdiff_t(i) + 1, split.begin() + 1,
                           split.begin() + std::ptrdiff_t(j) + 1);
            i += j + 1;
        } else if (i > 0 && !SpanHasChord(records[i])) {
            // A bar with no onset and no chord lends its beats to the record before it. i stays,
            // because the next record has moved into this place.
            records[i - 1].beats += records[i].beats;
            records.erase(records.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }

    // Splits can skip beats without an onset, so each record is stretched to the start of the
    // next. Records at beats 0 and 3 make the first one 3 beats long.
    for (size_t i = 1; i < records.size(); ++i)
        records[i - 1].beats = records[i].firstbeat - records[i - 1].firstbeat;

    const auto joined = [&](size_t a) {
        ChordSegment both;
        both.firstbeat = records[a].firstbeat;
        both.beats = records[a].beats + records[a + 1].beats;
        analyse(both);
        return both;
    };

    // A span whose chord has unheard notes is absorbed by a neighbour with missing 0 if the notes
    // of both, analysed again, give a chord with none missing. Each merge removes a record and may
    // open new ones, so the passes repeat until one changes nothing.
    for (bool removed = true; removed;) {
        removed = false;
        for (size_t i = 0; i < records.size();) {
            if (records[i].missing <= 0) {
                ++i;
                continue;
            }
            if (i > 0 && records[i - 1].missing == 0) {
                ChordSegment both = joined(i - 1);
                // Joining backwards must also add no pitch class to the earlier span: 0, 4, 7
                // followed by 0, 4 still has three classes and can join, while a following 0, 9
                // would make four and stay apart.
                if (both.matches >= 1 && both.missing == 0 &&
                    both.pitchclasses == records[i - 1].pitchclasses) {
                    records[i - 1] = std::move(both);
                    records.erase(records.begin() + std::ptrdiff_t(i));
                    removed = true;
                    continue;
                }
            }
            if (i + 1 < records.size() && records[i + 1].missing == 0) {
                ChordSegment both = joined(i);
                if (both.matches >= 1 && both.missing == 0) {
                    records[i] = std::move(both);
                    records.erase(records.begin() + std::ptrdiff_t(i) + 1);
                    removed = true;
                }
            }
            ++i;
        }
    }

    for (bool removed = true; removed;) {
        removed = false;
        for (size_t i = 0; i + 1 < records.size(); ++i) {
            if (records[i].missing <= 0 || records[i + 1].missing <= 0)
                continue;
            ChordSegment both = joined(i);
            // Two incomplete spans join when the union misses no more than either did. If 0, 4 and
            // 4, 7 each lack one note of the chord 0, 4, 7, the union lacks none and replaces
            // both.
            if (both.matches >= 1 && both.missing <= records[i].missing &&
                both.missing <= records[i + 1].missing) {
                records[i] = std::move(both);
                records.erase(records.begin() + std::ptrdiff_t(i) + 1);
                removed = true;
                break;
            }
        }
    }

    if (mergeEqual) {
        for (size_t i = 0; i + 1 < records.size();) {
            // SpanHasChord is tested first because candidates[0] of a chordless span is at best a
            // placeholder. The merged record keeps the earlier chord without a new analysis.
            if (SpanHasChord(records[i]) && SpanHasChord(records[i + 1]) &&
                records[i].candidates[0].IsSameChord(&records[i + 1].candidates[0], &usedScale)) {
                records[i].beats += records[i + 1].beats;
                records.erase(records.begin() + std::ptrdiff_t(i) + 1);
            } else {
                ++i;
            }
        }
    }

    Chord* firstChord = nullptr;
    Chord* lastChord = nullptr;
    // Spans without a chord write nothing, which leaves a gap between the chords in out.
    for (const ChordSegment& record : records) {
        if (!SpanHasChord(record))
            continue;
        auto* chord = new Chord(record.candidates[0]);
        chord->length = record.beats * kTicksPerBeat;
        chord->start = record.firstbeat * kTicksPerBeat;
        out.AddItem(chord);
        if (firstChord == nullptr)
            firstChord = chord;
        lastChord = chord;
    }
    // A phrase that starts in the second half of a beat gets its first chord half a beat later
    // with the end unchanged: at remainder 192, start 0 and length 512 become 128 and 384.
    if (firstChord != nullptr && lowByte >= kHalfBeat) {
        firstChord->start += kHalfBeat;
        firstChord->length -= kHalfBeat;
    }
    if (lastChord != nullptr && (endTick & 0xFF) <= kHalfBeat)
        lastChord->length -= kHalfBeat;
}
