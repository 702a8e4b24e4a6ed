/*
 * Thins out a phrase's rhythm step by step, and sets or clears the flag that hides chord notes the
 * chord lacks. A simplification step groups the notes of phrase.processed into onsets, scores each
 * one, removes the onset with the lowest score and may lengthen the notes before it to fill the
 * time. Onsets, gaps and scores are rebuilt for every step, because each removal changes them.
 * Simplifying needs a single phrase, while the flag is also set over a range.
 */
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Variations/VariationSetups.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace {

// All notes that share one start, seen as a single event of the rhythm.
struct Onset {
    int32 start = 0;
    // Ticks to the next onset, or to the end of the source for the last one, where it can be zero
    // or negative.
    int32 gap = 0;
    // The onset with the lowest score is removed first.
    int32 score = 0;
};

// Compares each note only with the last onset, so the notes must be sorted by start. Starts 0, 0,
// 256 and 384 in a source of 1024 give three onsets with gaps 256, 128 and 640.
std::vector<Onset> CollectOnsets(const PhraseDefinition& container, int32 sourceLength) {
    std::vector<Onset> onsets;
    for (const PhraseNote& note : container.notes) {
        if (!onsets.empty() && note.startbeat == onsets.back().start)
            continue;
        if (!onsets.empty())
            onsets.back().gap = note.startbeat - onsets.back().start;
        // The gap to the source's end is provisional; the next onset, if there is one, replaces
        // it.
        onsets.push_back({note.startbeat, sourceLength - note.startbeat, 0});
    }
    return onsets;
}

// The notes of one start, found without a walk over all notes per onset.
class NotesByStart {
public:
    // Keeps indexes, not notes, so the object is valid only until the container's notes are added,
    // removed or reordered.
    explicit NotesByStart(const PhraseDefinition& container) {
        entries.reserve(size_t(container.CountNotes()));
        for (int32 i = 0; i < container.CountNotes(); ++i)
            entries.emplace_back(container.notes[i].startbeat, i);
        std::sort(entries.begin(), entries.end());
    }

    template <typename Fn> void ForEachAt(int32 start, Fn fn) const {
        // INT32_MIN sorts before every index, so the search lands on the first entry with this
        // start.
        auto it = std::lower_bound(entries.begin(), entries.end(), std::make_pair(start, INT32_MIN));
        for (; it != entries.end() && it->first == start; ++it)
            fn(it->second);
    }

private:
    // Pairs of start and note index, sorted by start and then by index.
    std::vector<std::pair<int32, int32>> entries;
};

// Longer gaps, first beats and plain chord or scale notes make an onset more important.
int32 OnsetScore(const PhraseDefinition& container, const NotesByStart& byStart, const Onset& onset) {
    const int32 g = onset.gap;
    const int32 r = onset.start % 256;
    // Starts less than 16 ticks from a beat count as on it, so slightly early or late notes are
    // not taken for offbeats: 250 becomes 256 and 500 becomes 512.
    int32 s = onset.start;
    if (r < 16)
        s = onset.start - r;
    else if (r > 240)
        s = onset.start - r + 256;
    int32 score;
    // Offbeats count half their gap, the phrase's first beat one and a half times, its third beat
    // one and a quarter, other beats the plain gap. A gap of 256 gives 128, 384, 320 or 256.
    if (s % 256 != 0)
        score = g >> 1;
    else if (s == 0)
        score = g + (g >> 1);
    else if (s == 512)
        score = g + (g >> 2);
    else
        score = g;
    // 0 when no note at this onset is a chord or scale note, 1 when there are some, 2 when at
    // least one of them has a semitone offset.
    int32 kind = 0;
    int32 lengths = 0;
    byStart.ForEachAt(onset.start, [&](int32 index) {
        const PhraseNote& note = container.notes[index];
        lengths += note.notelength >> 2;
        if ((note.noteflags & (PhraseNote::kChordNote | PhraseNote::kScaleNote)) != 0)
            kind = std::max(kind, note.noteoffsetsemi != 0 ? 2 : 1);
    });
    // Kind 0 adds an eighth, kind 1 takes off an eighth and kind 2 a quarter: 256 becomes 288, 224
    // or 192.
    if (kind == 0)
        score += score >> 3;
    else if (kind == 1)
        score -= score >> 3;
    else
        score -= score >> 2;
    // A quarter of each note's length is added, so long notes and full chords are kept longer. One
    // plain chord note of 256 ticks at 512 with a gap of 256 scores 320 - 40 + 64 = 344.
    return score + lengths;
}

// One simplification step; false when nothing more can be simplified.
bool SimplifyOnce(Phrase& phrase) {
    PhraseDefinition& container = phrase.processed;
    std::vector<Onset> onsets = CollectOnsets(container, phrase.SourceLength());
    if (onsets.size() < 2)
        return false;
    // Used for scoring only, before the removal below makes its indexes stale.
    const NotesByStart byStart(container);
    size_t m = 0;
    for (size_t i = 0; i < onsets.size(); ++i) {
        onsets[i].score = OnsetScore(container, byStart, onsets[i]);
        // The strict comparison lets the earliest of several equal scores go first.
        if (onsets[i].score < onsets[m].score)
            m = i;
    }
    const Onset removed = onsets[m];
    container.RemoveNotesAt(removed.start);
    // No onset comes before the first one, so nothing is lengthened.
    if (m == 0)
        return onsets.size() > 1;
    const bool last = m + 1 == onsets.size();
    // The time is filled only when the onset before scores lower than the one after, or when the
    // last onset was removed; otherwise it stays empty.
    if (!last && onsets[m - 1].score >= onsets[m + 1].score)
        return true;
    // The notes just before the removed onset fill its time; an onset at or past the source's end leaves
    // none to fill.
    if (removed.gap <= 0)
        return true;
    IndexList before;
    // Takes notes that end within the beat before the removed start, so small gaps do not rule a
    // note out.
    container.CollectNotesEndingIn(before, removed.start - 256, removed.start);
    // With a gap of 128, a note of 128 ticks that ended at the removed start now lasts 256 and
    // ends where the removed onset's time did.
    for (const int32 index : before)
        container.notes[index].notelength = SongTick(int64(container.notes[index].notelength) + removed.gap);
    container.RemoveDuplicateNotes();
    return true;
}

} // namespace

void SetupSimplifyPhrase(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Simplify Phrase", 0);
    descriptor.explanation = "The rhythm can be simplified with this variation by omitting short, or less "
                             "important notes.\nEnter the number of simplification steps to execute.";
    AddParameters(descriptor, {{.key = "steps",
                                .label = "Steps",
                                .help = "The number of simplification steps to execute.",
                                .format = "%.0f",
                                .flags = kOneValueRow,
                                .options = 0x3,
                                .minimum = 0.0f,
                                .maximum = 20.0f,
                                .value = 1.0f,
                                .minLabel = "0",
                                .maxLabel = "20"}});
    descriptor.process = ApplySimplifyPhrase;
}

void SetupShowHideChordNotes(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Show/Hide Non-Existent Chord Notes", 0x400001);
    descriptor.explanation = "Sets or clears the 'hide non-existent chord note' flag for all phrase notes.";
    // Choice 0, "Show", clears the flag and choice 1, "Hide", sets it.
    AddParameters(
        descriptor,
        {HeldChoiceRow("showhide", "Action|Show|Hide",
                       "Hide or show 'non-existent' chord notes in phrases.\nThis affects notes that the "
                       "chord does not include, \ne.g. when a note uses the 4th chord note (7th)\nbut the "
                       "master track chord consists of only 3 notes.\nThese notes are either ignored or "
                       "lower chord notes are tranposed up.",
                       1.0f, 0.0f)});
    KeepDefaultRowHeights(descriptor);
    descriptor.process = ApplyShowHideChordNotes;
}

void ApplySimplifyPhrase(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                         const int64*) {
    // The onsets of a track are not one rhythm.
    if (descriptor == nullptr || target.phrase == nullptr || target.range != nullptr)
        return;
    Phrase& phrase = *target.phrase;
    // Ends early when fewer than two notes are left or a step finds fewer than two onsets, so a
    // high step count does not empty the phrase.
    for (int32 steps = ParameterInt(*descriptor, 0, phrase.Start());
         steps > 0 && phrase.processed.CountNotes() >= 2; --steps) {
        if (!SimplifyOnce(phrase))
            break;
    }
}

void ApplyShowHideChordNotes(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                             const int64*) {
    if (descriptor == nullptr)
        return;
    const auto mark = [](Phrase& phrase, bool hide) {
        for (PhraseNote& note : phrase.processed.notes) {
            // A slot marked for removal stays marked.
            if (note.IsDeleted())
                continue;
            if (hide)
                note.noteflags |= PhraseNote::kHideMissing;
            else
                note.noteflags &= ~PhraseNote::kHideMissing;
        }
    };
    // The choice is read anew for each phrase, at the tick handed over with it.
    ForEachTargetPhrase(
        target, [&](Phrase& phrase, int32 tick) { mark(phrase, ParameterInt(*descriptor, 0, tick) != 0); });
}
