/*
 * Turns timed notes into a row of chords plus the pitch and root counts from which a scale is
 * judged. Notes are weighed by pitch class into one HarmonySegment per beat, and four passes then
 * work on these segments in place: thin beats join neighbours, unnamed segments get the simplest
 * covering chord, and equal chords in a row fuse. Later passes rely on the spans and names left by
 * earlier ones, so their order matters. A live segment stands for its own beat plus span further
 * beats, while an absorbed one is marked kDead. Import and conversion share the passes but spread
 * notes and name chords differently.
 */
#include "BaseClasses/Midi/MidiHarmony.h"

#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/ScaleLibrary.h"
#include "BaseClasses/Libraries/ChordRecognition.h"
#include "BaseClasses/Libraries/ScaleFinder.h"
#include "BaseClasses/Midi/ImportedMidiFile.h"
#include "BaseClasses/Phrases/TimeGrid.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Analysis time runs in 256ths of a beat. The shifts by 8 further down divide by the same number,
// so this value cannot change alone.
constexpr int32 kBeat = 256;
constexpr int32 kShortestNote = 50;
// Items of a cheap loop between two looks at the cancel request.
constexpr int32 kLookEvery = 1024;

bool Cancelled(const ImportCancel& cancel, int64 item) {
    return item % kLookEvery == 0 && cancel.Requested();
}

// Pitch class 0 takes bit 11 and class 11 takes bit 0, so classes 0, 4 and 7 give 2048 + 128 + 16
// = 2192. ThirdPass builds its masks the other way round, and the two kinds must not be mixed.
uint32 MaskOf(const HarmonySegment& segment, int32 n) {
    uint32 mask = 0;
    for (int32 i = 0; i < n; ++i)
        mask |= 1u << (11 - segment.sortedClass[i] % 12);
    return mask;
}

// The weight of the n-th heaviest (1-based) against the heavier ones together is below 1 / 2n.
bool LightestTooLight(const HarmonySegment& segment, int32 n) {
    // Outside 4 to 8 classes nothing counts as too light, so three classes are always kept. With n
    // = 4 the limit is 1/8: weights 256, 256, 256 and 90 give 90 / 768, about 0.117, and the
    // fourth is too light.
    if (n < 4 || n > 8)
        return false;
    int64 heavier = 0;
    for (int32 i = 0; i < n - 1; ++i)
        heavier += segment.sortedWeight[i];
    return heavier > 0 && float(segment.sortedWeight[n - 1]) / float(heavier) < 1.0f / float(2 * n);
}

void CutTo(HarmonySegment& segment, int32 n) {
    for (int32 i = n; i < 12; ++i) {
        // The class has to be read before its slot is cleared. The weight goes too, because
        // IsSegmentCompatible looks at weight and not at the sorted lists.
        if (i < segment.count)
            segment.weight[segment.sortedClass[i]] = 0;
        segment.sortedClass[i] = 0;
        segment.sortedWeight[i] = 0;
    }
    segment.count = std::min(segment.count, n);
}

bool Find(const ChordLibrary& library, uint32 mask, int32 bass, Chord& out) {
    return ChordRecognition::FindByPitchClassMask(library, int32(mask), bass, out) == kCxOk;
}

// The importer's naming: light pitch classes are cut off the segment; a rootless match with fewer notes
// beats the one rooted on the bass.
void IdentifyImported(const ChordLibrary& library, HarmonySegment& segment) {
    Chord result;
    bool found = false;
    bool dropping = false;
    // The loop runs down to 3 even after a match, and dropping stays set once it is set. As n = 3
    // is never too light, a single light class therefore ends with the segment cut to its three
    // heaviest, while the chord remains the one found at the largest n that matched.
    for (int32 n = segment.count; n >= 3; --n) {
        if (LightestTooLight(segment, n)) {
            dropping = true;
            continue;
        }
        if (dropping)
            CutTo(segment, n);
        Chord a;
        if (!found && Find(library, MaskOf(segment, n), segment.lowest, a)) {
            Chord b;
            result = Find(library, MaskOf(segment, n), -1, b) && b.notecount < a.notecount ? b : a;
            found = true;
        }
    }
    segment.chord = found ? result : Chord();
}

// The conversion's naming leaves the segment as it is.
void IdentifyConverted(const ChordLibrary& library, HarmonySegment& segment) {
    Chord result;
    bool found = false;
    // Tries the heaviest n classes, then one fewer, and stops at the first match; with fewer than
    // three classes the chord stays empty.
    for (int32 n = segment.count; n >= 3 && !found; --n) {
        if (LightestTooLight(segment, n))
            continue;
        found = Find(library, MaskOf(segment, n), segment.lowest, result);
    }
    segment.chord = found ? result : Chord();
}

// False when cancelled. The last live segment before i is followed as the pass goes (a pass only ends
// segments at i or after it), rather than searched back over every dead one.
bool FirstPass(HarmonySegment* segments, int32 n, const ChordLibrary& library, bool conversion,
               const ImportCancel& cancel) {
    // Index of the latest live segment, or -1 while there is none. Empty beats ahead of the first
    // live segment thus become dead without lengthening anything.
    int32 previous = -1;
    for (int32 i = 0; i < n;) {
        if (Cancelled(cancel, i))
            return false;
        const int32 at = i;
        HarmonySegment& segment = segments[i];
        if (segment.count == 0) {
            if (previous >= 0)
                segments[previous].span += 1;
            segment.span = HarmonySegment::kDead;
            ++i;
        } else if (segment.count <= 2) {
            // A thin beat prefers the segment before it. Failing that it takes in the next beat,
            // if that is thin as well or already holds this beat's classes, and i then skips both.
            // What it grows into has no chord yet; ThirdPass names it.
            if (previous >= 0 && IsSegmentCompatible(segments[previous], segment)) {
                segments[previous].Absorb(segment);
                ++i;
            } else if (i < n - 1 && segments[i + 1].IsLive() &&
                       (segments[i + 1].count < 3 || IsSegmentCompatible(segments[i + 1], segment))) {
                segment.Absorb(segments[i + 1]);
                i += 2;
            } else {
                ++i;
            }
        } else {
            // The import also asks for equal class counts, so a three-class beat after a
            // compatible four-class segment stays separate there but merges in a conversion. The
            // absorbing segment keeps the chord it already has.
            const bool merge = previous >= 0 && IsSegmentCompatible(segments[previous], segment) &&
                               (conversion || segments[previous].count == segment.count);
            if (merge)
                segments[previous].Absorb(segment);
            if (conversion)
                IdentifyConverted(library, segment);
            else if (!merge)
                IdentifyImported(library, segment);
            ++i;
        }
        // Runs after the merges so that a beat just absorbed, now dead, is not taken as the
        // previous segment.
        for (int32 k = at; k < i && k < n; ++k)
            if (segments[k].IsLive())
                previous = k;
    }
    return true;
}

bool SecondPass(HarmonySegment* segments, int32 n, const ImportCancel& cancel) {
    int64 steps = 0;
    for (int32 i = 0; i < n;) {
        // Counts steps rather than i, because i stands still while one segment absorbs several
        // neighbours.
        if (Cancelled(cancel, ++steps))
            return false;
        HarmonySegment& segment = segments[i];
        // The next segment begins after all the beats this one covers: i = 4 with span 2 gives j =
        // 7. The test below checks liveness and j < n before it reads segments[j].
        const int64 j = int64(i) + 1 + segment.span;
        if (!segment.IsLive() || segment.count > 2 || j >= n || !segments[j].IsLive()) {
            ++i;
            continue;
        }
        int32 together = 0;
        for (int32 pc = 0; pc < 12; ++pc) {
            int64 w = segment.weight[pc];
            for (int32 k = 0; k < segments[j].count; ++k)
                if (segments[j].sortedClass[k] == pc)
                    w += segments[j].sortedWeight[k];
            together += w > 0 ? 1 : 0;
        }
        // Classes 0 and 4 beside 0 and 7 make three together, so the two merge. As i does not
        // move, the grown segment is tried against its new neighbour until it has more than two
        // classes or the union passes four.
        if (together <= 4)
            segment.Absorb(segments[j]);
        else
            ++i;
    }
    return true;
}

// Names a segment by the chord of fewest extensions whose pitch classes hold all of the segment's. The
// choice depends on the set of classes alone, so each set is looked up in the library once.
bool ThirdPass(HarmonySegment* segments, int32 n, const ChordLibrary& library, const ImportCancel& cancel) {
    struct Choice {
        bool known = false;
        int32 index = -1;
        int16 root = 0;
    };
    // One slot for each of the 4096 sets of twelve pitch classes, indexed by a mask in which class
    // k is bit k.
    std::vector<Choice> choices(4096);
    for (int32 i = 0; i < n; ++i) {
        if (Cancelled(cancel, i))
            return false;
        HarmonySegment& segment = segments[i];
        if (!segment.IsLive() || segment.count == 0 || segment.chord.name[0] != '\0')
            continue;
        uint32 mask = 0;
        for (int32 k = 0; k < segment.count; ++k)
            mask |= 1u << (segment.sortedClass[k] % 12);
        Choice& choice = choices[mask];
        if (!choice.known) {
            // Set even when no chord turns out to fit, so that a hopeless set is not searched
            // again; index then stays -1 and the segment stays unnamed.
            choice.known = true;
            int32 best = std::numeric_limits<int32>::max();
            for (int32 index = 0;; ++index) {
                const Chord* entry = library.ChordAt(index);
                if (entry == nullptr)
                    break;
                if (cancel.Requested())
                    return false;
                const int32 degree = entry->SpanKind();
                for (int32 root = 0; root < 12; ++root) {
                    uint32 classes = 0;
                    // The second addition and modulo bring a negative sum into 0 to 11: -3 becomes
                    // 9.
                    for (int32 k = 0; k < entry->UsedNoteCount(); ++k)
                        classes |= 1u << ((entry->notes[k] + root) % 12 + 12) % 12;
                    // The chord may have classes the segment lacks, but not the reverse. Because
                    // the comparison is strict, a tie goes to the earlier library entry, then to
                    // the lower root.
                    if ((mask & ~classes) == 0 && degree < best) {
                        best = degree;
                        choice.index = index;
                        choice.root = int16(root);
                    }
                }
            }
        }
        if (choice.index >= 0) {
            segment.chord = *library.ChordAt(choice.index);
            segment.chord.SetRoot(choice.root);
        }
    }
    return true;
}

// The context of the fourth pass's chord comparison.
const Scale* MajorScale(const ScaleLibrary* library) {
    return library != nullptr ? library->FindScale("Major", true) : &ScaleLibrary::DefaultScale();
}

bool FourthPass(HarmonySegment* segments, int32 n, const Scale* major, const ImportCancel& cancel) {
    int32 kept = -1;
    for (int32 i = 0; i < n; ++i) {
        if (Cancelled(cancel, i))
            return false;
        HarmonySegment& segment = segments[i];
        if (!segment.IsLive())
            continue;
        // A segment without a chord is never the same as one with a chord (the comparison of an empty
        // chord would swallow every chord after it).
        const bool named = segment.chord.name[0] != '\0';
        const bool same = kept >= 0 && named == (segments[kept].chord.name[0] != '\0') &&
                          (!named || segment.chord.IsSameChord(&segments[kept].chord, major));
        if (same) {
            // Only the span is carried over, not the weights, so Tally counts the kept segment's
            // notes alone. A kept span of 1 joined by a segment of span 0 becomes 2, which is
            // three beats.
            segments[kept].span += segment.span + 1;
            segment.span = HarmonySegment::kDead;
        } else {
            kept = i;
        }
    }
    return true;
}

// Adds to what the arrays already hold. A chord counts once for its root however many beats it
// spans, whereas the totals grow with the sounding time of the notes.
void Tally(const HarmonySegment* segments, int32 n, int64* totals, int32* roots) {
    for (int32 i = 0; i < n; ++i) {
        const HarmonySegment& segment = segments[i];
        if (!segment.IsLive())
            continue;
        if (segment.chord.name[0] != '\0')
            roots[(segment.chord.base % 12 + 12) % 12] += 1;
        for (int32 k = 0; k < segment.count; ++k)
            totals[segment.sortedClass[k] % 12] += segment.sortedWeight[k];
    }
}

// Needs perBar above 0, since it divides by it; 18 beats at 4 per bar read "4 bars 2 beats".
std::string BarText(int32 beats, int32 perBar) {
    char text[64];
    if (beats % perBar != 0)
        std::snprintf(text, sizeof text, "%d bars %d beats", beats / perBar, beats % perBar);
    else
        std::snprintf(text, sizeof text, "%d bars", beats / perBar);
    return text;
}

} // namespace

void HarmonySegment::AddNote(int32 pitch, int32 duration) {
    if (pitch < 0 || pitch > 127)
        return;
    // A value below 1 means that no lowest pitch is set yet, so the first note replaces it instead
    // of being compared with it.
    lowest = lowest < 1 ? int16(pitch) : std::min<int16>(lowest, int16(pitch));
    weight[pitch % 12] += duration;
}

void HarmonySegment::Sort() {
    std::pair<int32, int32> pairs[12];
    int32 n = 0;
    for (int32 pc = 0; pc < 12; ++pc)
        if (weight[pc] > 0)
            pairs[n++] = {pc, weight[pc]};
    // Equal weights keep ascending pitch class order, because the pairs were gathered that way and
    // the sort is stable. This makes the choice of the heaviest classes repeatable.
    std::stable_sort(pairs, pairs + n, [](const auto& a, const auto& b) { return a.second > b.second; });
    for (int32 i = 0; i < 12; ++i) {
        sortedClass[i] = i < n ? int16(pairs[i].first) : int16(0);
        sortedWeight[i] = i < n ? pairs[i].second : 0;
    }
    count = n;
}

void HarmonySegment::AddWeights(const HarmonySegment& other) {
    for (int32 k = 0; k < other.count; ++k) {
        // The sum is formed in 64 bits and held at the int32 maximum, so long merges cannot wrap
        // to a negative weight, which Sort would drop.
        const int64 sum = int64(weight[other.sortedClass[k]]) + other.sortedWeight[k];
        weight[other.sortedClass[k]] = int32(std::min<int64>(sum, std::numeric_limits<int32>::max()));
    }
    Sort();
}

void HarmonySegment::Absorb(HarmonySegment& other) {
    // The other span must be read before it is overwritten with kDead. A span of 0 absorbing a
    // span of 2 becomes 3, that is four beats. The chord and the lowest pitch are left as they
    // were.
    span += other.span + 1;
    other.span = kDead;
    AddWeights(other);
}

// Asks whether b fits into a, not the reverse: one class of b may be missing from a, provided its
// weight is below kToleratedWeight. An empty b always fits.
bool IsSegmentCompatible(const HarmonySegment& a, const HarmonySegment& b) {
    int32 absent = 0;
    for (int32 k = 0; k < b.count; ++k) {
        if (a.weight[b.sortedClass[k]] >= 1)
            continue;
        if (b.sortedWeight[k] >= HarmonySegment::kToleratedWeight)
            return false;
        if (++absent >= 2)
            return false;
    }
    return true;
}

std::string FormatDuration(int32 beats, float tempo) {
    // Works in hundredths of a second: 8 beats at tempo 120 are 400, shown as "0:04.00". A tempo
    // of 0 or less gives zero time.
    const double hundredths = tempo > 0.0f ? double(beats) * 6000.0 / double(tempo) : 0.0;
    const int64 t = int64(std::clamp(hundredths, 0.0, 1e15));
    char text[64];
    std::snprintf(text, sizeof text, "%d:%02d.%02d", int32(t / 6000), int32(t % 6000 / 100), int32(t % 100));
    return text;
}

MidiHarmonyResult::MidiHarmonyResult() {
    chords.ownsItems = true;
    scales.ownsItems = true;
}

void MidiHarmonyResult::Swap(MidiHarmonyResult& other) {
    std::swap(chords, other.chords);
    std::swap(scales, other.scales);
    message.swap(other.message);
    info.swap(other.info);
    std::swap(firstTick, other.firstTick);
    std::swap(lastTick, other.lastTick);
    std::swap(canTrim, other.canTrim);
}

bool AnalyseMidiHarmony(const ImportedMidiFile& file, const MidiHarmonyOptions& options, ImportCancel cancel,
                        MidiHarmonyResult& result) {
    const int64 d = file.division > 0 ? file.division : 96;
    const int64 length = std::max<int64>(file.endTick, 0);
    // Rounds up to whole beats: 1000 ticks at division 96 are 11 beats. Without a valid division a
    // single beat is analysed, and d stands at 96 so that the divisions below still work.
    const int64 beats64 = file.division > 0 ? (length + d - 1) / d : 1;
    if (beats64 > kMaxHarmonyBeats)
        return false;
    const int32 n = int32(beats64);
    std::vector<HarmonySegment> segments(size_t(n) + 1);

    int64 first = std::numeric_limits<int32>::max();
    int64 last = 0;
    for (const auto& track : file.tracks) {
        if (track->import == 0)
            continue;
        first = std::min<int64>(first, track->firstBeat);
        last = std::max<int64>(last, track->lastBeat);
    }
    if (last == 0)
        first = 0;
    // From here on the result is being changed, so after a cancelled run it can hold new values
    // beside old ones and should not be used.
    result.firstTick = int32(first);
    result.lastTick = int32(last);

    int64 looked = 0;
    for (const auto& track : file.tracks) {
        if (track->import == 0 || track->analyse == 0)
            continue;
        for (const ImportedMidiEvent& note : track->notes) {
            if (Cancelled(cancel, ++looked))
                return false;
            // File ticks become 256ths of a beat: tick 720 at division 480 is 384, the middle of
            // the second beat.
            int64 start = note.tick * kBeat / d;
            int64 end = (note.tick + note.length) * kBeat / d;
            if (options.trimSilence) {
                start -= first;
                end -= first;
                if (start < 0)
                    continue;
            }
            const int64 s = SnapToNextBeat(
                Tick(std::min<int64>(start, std::numeric_limits<int32>::max() / 2)), options.imprecision);
            if (end - s < kShortestNote)
                continue;
            // An import note weighs only on the beat it starts in. With s = 384 and end = 700, b
            // is 1 and the duration is 512 - 384 = 128. Notes past the end go to the spare slot n,
            // which the passes do not visit.
            const int64 b = std::min<int64>(s / kBeat, n);
            const int64 duration = std::min<int64>(end, b * kBeat + kBeat) - s;
            segments[size_t(b)].AddNote(note.data1, int32(std::clamp<int64>(duration, 0, kBeat)));
        }
    }
    for (size_t i = 0; i < segments.size(); ++i) {
        if (Cancelled(cancel, int64(i)))
            return false;
        segments[i].Sort();
    }

    const ChordLibrary* library = ChordLibrary::Current();
    const ScaleLibrary* scaleLibrary = ScaleLibrary::Current();
    const Scale* major = MajorScale(scaleLibrary);
    if (library != nullptr && !FirstPass(segments.data(), n, *library, false, cancel))
        return false;
    if (!SecondPass(segments.data(), n, cancel))
        return false;
    if (library != nullptr && !ThirdPass(segments.data(), n, *library, cancel))
        return false;
    if (!FourthPass(segments.data(), n, major, cancel))
        return false;

    result.chords.MakeEmpty();
    for (int32 i = 0; i < n; ++i) {
        if (Cancelled(cancel, i))
            return false;
        const HarmonySegment& segment = segments[size_t(i)];
        if (!segment.IsLive() || segment.chord.name[0] == '\0')
            continue;
        // The list owns the copy. With trimSilence set, its start counts from the first imported
        // beat rather than from the start of the file.
        auto* chord = new Chord(segment.chord);
        chord->start = i * kBeat;
        chord->length = (segment.span + 1) * kBeat;
        result.chords.AddItem(chord);
    }
    int64 totals[12] = {};
    int32 roots[12] = {};
    Tally(segments.data(), n, totals, roots);
    if (cancel.Requested())
        return false;

    result.scales.MakeEmpty();
    if (scaleLibrary != nullptr)
        ScaleFinder::CandidateScalesForNotes(*scaleLibrary, totals, result.scales, roots,
                                             options.scaleDetection);
    if (!result.chords.IsEmpty()) {
        const Chord* firstChord = result.chords.ItemAt(0);
        // Candidate 0 is already in front, so the search starts at 1. The first scale whose tonic
        // chord equals the opening chord moves to the front, and the loop ends there because the
        // indices have shifted.
        for (int32 k = 1; k < result.scales.CountItems(); ++k) {
            Scale* scale = result.scales.ItemAt(k);
            Chord tonic;
            scale->TonicChord(tonic);
            if (tonic.IsSameChord(firstChord, scale)) {
                result.scales.RemoveItem(k);
                result.scales.AddItem(scale, 0);
                break;
            }
        }
        int64 notes = 0;
        for (int32 i = 0; i < result.chords.CountItems(); ++i)
            notes += result.chords.ItemAt(i)->UsedNoteCount();
        // The list is not empty here, so the division is valid. Averages from 3 to 4 notes give no
        // message: one chord of 3 and one of 4 make 3.5.
        const float average = float(notes) / float(result.chords.CountItems());
        if (average < 3.0f)
            result.message = "Chords are too simple. Add additional tracks for analysis.";
        else if (average > 4.0f)
            result.message = "Chords are too complex. Remove tracks from analysis.";
        else
            result.message.clear();
    } else {
        result.message.clear();
    }

    const int32 fileBeats = int32((d + length - 1) / d);
    const int32 perBar = file.beatsPerBar > 0 ? file.beatsPerBar : 4;
    const int32 selection = (result.lastTick - result.firstTick) >> 8;
    const int32 trackCount = file.CountTracks();
    const int32 imported = file.CountImported();
    char info[512];
    std::snprintf(
        info, sizeof info,
        "File: %d track%s, %.1f BPM, %d beats/bar, length: %s (%s)   Selection: %d track%s, length: %s (%s)",
        trackCount, trackCount == 1 ? "" : "s", double(file.tempo), file.beatsPerBar,
        BarText(fileBeats, perBar).c_str(), FormatDuration(fileBeats, file.tempo).c_str(), imported,
        imported == 1 ? "" : "s", BarText(selection, perBar).c_str(),
        FormatDuration(selection, file.tempo).c_str());
    result.info = info;
    // Trimming is offered when the selection starts after tick 0 or ends before the last whole
    // beat of the file.
    result.canTrim = result.firstTick >= 1 || int64(fileBeats) * kBeat > result.lastTick;
    return true;
}

bool MidiConversionHarmony::Analyse(const ConversionNote* notes, size_t count, int32 division) {
    if (division < 1)
        return false;
    int64 end = 0;
    // The notes need not be sorted, since the end is the largest note end found. No notes give
    // zero beats, and the passes then have nothing to do.
    for (size_t i = 0; i < count; ++i)
        end = std::max(end, notes[i].start + notes[i].length);
    const int64 beats64 = (end + division - 1) / division;
    if (beats64 > kMaxHarmonyBeats)
        return false;
    beats = int32(beats64);
    segments = std::make_unique<HarmonySegment[]>(size_t(beats) + 1);
    for (int32 i = 0; i <= beats; ++i)
        segments[i].lowest = 0;
    for (size_t i = 0; i < count; ++i) {
        const ConversionNote& note = notes[i];
        if (note.channel == ImportedMidiTrack::kPercussionChannel)
            continue;
        const int64 s = note.start * kBeat / division;
        const int64 e = (note.start + note.length) * kBeat / division;
        if (e - s < kShortestNote || s < 0)
            continue;
        const int64 b = s >> 8;
        // The last beat the note sounds in; the -1 keeps a note that ends exactly on a beat out of
        // the beat that begins there.
        const int64 l = (e - 1) >> 8;
        auto add = [&](int64 beat, int64 duration) {
            if (beat < beats)
                segments[size_t(beat)].AddNote(note.pitch, int32(duration));
        };
        // Unlike the import, a long note weighs on every beat it touches. From 200 to 600 it adds
        // 56 to beat 0, 256 to beat 1 and 600 - 512 = 88 to beat 2.
        if (e > (b + 1) * kBeat) {
            add(b, (b + 1) * kBeat - s);
            for (int64 k = b + 1; k <= l; ++k)
                add(k, k < l ? kBeat : e - l * kBeat);
        } else {
            add(b, e - s);
        }
    }
    for (int32 i = 0; i < beats; ++i)
        segments[i].Sort();
    const ChordLibrary* library = ChordLibrary::Current();
    const Scale* major = MajorScale(ScaleLibrary::Current());
    const ImportCancel never;
    // Without a chord library the two naming passes are left out, but thin beats are still merged
    // and the pitch totals still gathered.
    if (library != nullptr)
        FirstPass(segments.get(), beats, *library, true, never);
    SecondPass(segments.get(), beats, never);
    if (library != nullptr)
        ThirdPass(segments.get(), beats, *library, never);
    FourthPass(segments.get(), beats, major, never);
    Tally(segments.get(), beats, totals, rootCounts);
    return true;
}
