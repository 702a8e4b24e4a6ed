/*
 * Joins notes of equal pitch into longer ones, and fits two or three copies of a phrase into its
 * length. Joining has two paths: a single phrase leaves the work to its note container, while a
 * track range lets a note swallow continuations in its own phrase and then in the following ones.
 * On the range path swallowed notes are only flagged, and a last pass over the phrases removes
 * them. Boundaries answers whether a harmony line or chord starts at a tick, where joining has to
 * stop.
 */
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/HarmonySection.h"
#include "BaseClasses/Phrases/PhraseTrack.h"
#include "BaseClasses/Variations/VariationSetups.h"

#include <algorithm>

namespace {

constexpr int32 kLineDepth = 2;
constexpr int32 kChordDepth = 3;

// The line and chord starts a track-range join must not cross, asked of the song of the range's first
// phrase through its track.
class Boundaries {
public:
    // Without a first phrase or its track, track stays null and no position ever counts, so
    // joining then knows no limits.
    explicit Boundaries(const TrackRange& range) {
        const Phrase* first = RangePhraseAt(range, 0);
        if (first != nullptr && first->track != nullptr)
            track = first->track;
    }

    // Has to run before Counts for each phrase, since the switches are read at that phrase's start
    // and kept until the next call.
    void Read(const GeneratorDescriptor& descriptor, const Phrase& phrase) {
        lines = ParameterInt(descriptor, 0, phrase.Start()) != 0;
        chords = ParameterInt(descriptor, 1, phrase.Start()) != 0;
    }

    bool Counts(int64 position) const {
        return (lines && StartsThere(position, kLineDepth)) || (chords && StartsThere(position, kChordDepth));
    }

private:
    bool StartsThere(int64 position, int32 depth) const {
        // Positions arrive in 64 bits; those outside int32 are turned down before the cast could
        // change them.
        if (track == nullptr || !track->HasHarmony() || position < INT32_MIN || position > INT32_MAX)
            return false;
        const HarmonySection* section = track->HarmonyAt(int32(position), depth);
        // HarmonyAt gives the section for the tick, which may have begun earlier, so only an equal
        // start makes the position a boundary.
        return section != nullptr && section->SectionStart() == position;
    }

    PhraseTrack* track = nullptr;
    bool lines = false;
    bool chords = false;
};

bool JoinsPitch(const PhraseNote& note, int16 pitch) {
    return !note.IsDeleted() && pitch != PhraseNote::kSilentPitch && note.pitch == pitch;
}

void JoinInPhrase(Phrase& phrase, const uint32* codes, const int64* values, bool inhibitChords) {
    PhraseDefinition& container = phrase.processed;
    const CxList* chords = ContextChordList(codes, values);
    if (chords == nullptr || !inhibitChords) {
        container.JoinNotes();
        return;
    }
    IndexList starts;
    const int64 begin = phrase.Start();
    const int64 end = begin + phrase.SourceLength();
    for (int32 i = 0; i < chords->CountItems(); ++i) {
        const auto* chord = static_cast<const Chord*>(chords->ItemAt(i));
        // A chord that began before the phrase sets no boundary in it, while one that starts
        // together with it is kept as tick 0.
        if (chord == nullptr || chord->start < begin)
            continue;
        // Leaving the loop here relies on the chords being listed by ascending start.
        if (chord->start >= end)
            break;
        // The starts are handed over relative to the phrase, as note positions are: a chord at
        // 1536 in a phrase from 1024 gives 512.
        starts.Add(int32(chord->start - begin));
    }
    container.JoinNotesExcept(starts);
}

// Note i of the phrase at index x takes over its continuations: later notes of its phrase that start
// before it ends, then notes of the following phrases that start at or before its end.
void JoinAcrossTrack(const TrackRange& range, int32 x, Phrase& phrase, int32 i,
                     const Boundaries& boundaries) {
    PhraseNoteArray& notes = phrase.processed.notes;
    const int64 base = phrase.Start();
    PhraseNote& note = notes[i];
    // Compared with its own pitch, the note fails only if it is deleted or silent. This also skips
    // notes already swallowed by an earlier one.
    if (!JoinsPitch(note, note.pitch))
        return;
    // The end of the note grows as it goes, so chains collapse: 0 to 256, 256 to 512 and 512 to
    // 768 at one pitch become a single note of 768 ticks.
    for (int32 j = i + 1; j < notes.count; ++j) {
        PhraseNote& later = notes[j];
        if (later.startbeat > note.End() || !JoinsPitch(later, note.pitch) ||
            boundaries.Counts(base + later.startbeat))
            continue;
        // A later note that ends sooner lies within this one and is dropped without shortening it.
        if (later.End() >= note.End())
            note.notelength = later.End() - note.startbeat;
        later.noteflags = PhraseNote::kDeleted;
    }
    int64 end = base + note.End();
    if (boundaries.Counts(end))
        return;
    for (int32 y = x + 1; y < range.phrases->CountItems(); ++y) {
        Phrase* next = RangePhraseAt(range, y);
        if (next == nullptr)
            continue;
        // Relies on the phrases being listed by start: once one begins after the note's end, those
        // behind it can't touch the note either.
        if (next->Start() > end)
            break;
        for (PhraseNote& continuation : next->processed.notes) {
            const int64 at = int64(next->Start()) + continuation.startbeat;
            if (at > end || !JoinsPitch(continuation, note.pitch))
                continue;
            const int64 continuationEnd = int64(next->Start()) + continuation.End();
            // The length is measured from the note's own start in its own phrase. A note at 768 in
            // a phrase from 1024, continued to song tick 2560, gets 2560 - 1024 - 768 = 768 ticks
            // and may reach past its phrase.
            if (continuationEnd >= end)
                note.notelength = SongTick(continuationEnd - base - note.startbeat);
            continuation.noteflags = PhraseNote::kDeleted;
            // The new end is tested again, because the extension may have brought the note up to a
            // boundary.
            end = base + note.End();
            if (boundaries.Counts(end))
                return;
        }
    }
}

void RepeatCompressed(PhraseDefinition& container, int32 divisor) {
    const int64 length = container.length;
    const int32 n = container.CountNotes();
    // Halves are arithmetic shifts, thirds truncate toward zero.
    const auto divide = [divisor](int64 value) { return divisor == 2 ? value >> 1 : value / divisor; };
    // The originals are compressed first, so the copies below only need an offset. In a doubled
    // phrase of 1024 ticks, a note at 512 lasting 256 becomes 128 ticks at 256 and again at 768.
    for (PhraseNote& note : container.notes) {
        note.startbeat = int32(divide(note.startbeat));
        // A note of one tick keeps sounding.
        note.notelength = std::max(int32(divide(note.notelength)), 1);
    }
    container.EnsureCapacity(n * divisor);
    for (int32 copy = 1; copy < divisor; ++copy) {
        // Divides the whole product rather than adding up a rounded part: a length of 1025 in
        // thirds gives offsets 341 and 683, where twice 341 would give 682.
        const int64 offset = divide(copy * length);
        for (int32 i = 0; i < n; ++i) {
            PhraseNote repeated = container.notes[i];
            repeated.startbeat = SongTick(repeated.startbeat + offset);
            container.AddNote(repeated);
        }
    }
}

} // namespace

void SetupJoinNotes(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Join Notes",
                    GeneratorDescriptor::kSecondPass | 0x40 | GeneratorDescriptor::kTrackRangeMode);
    descriptor.explanation = "Join notes in the phrase.\nNotes must have the same pitch.";
    AddParameters(descriptor, {SwitchRow("inhibit", "Do not join notes at line boundaries"),
                               SwitchRow("inhchrd", "Do not join notes at chord boundaries")});
    KeepDefaultRowHeights(descriptor);
    descriptor.process = ApplyJoinNotes;
}

void SetupDoublePhrase(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Double Phrase", 0);
    descriptor.explanation = "Double the phrase keeping the same length.";
    descriptor.process = ApplyDoublePhrase;
}

void SetupTriplePhrase(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Triple Phrase", 0);
    descriptor.explanation = "Triple the phrase keeping the same length.";
    descriptor.process = ApplyTriplePhrase;
}

void ApplyJoinNotes(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                    const int64* values) {
    if (descriptor == nullptr)
        return;
    // Without a range only the chord switch is read; the line switch matters on the range path.
    if (target.range == nullptr) {
        if (target.phrase != nullptr)
            JoinInPhrase(*target.phrase, codes, values,
                         ParameterInt(*descriptor, 1, target.phrase->Start()) != 0);
        return;
    }
    const TrackRange& range = *target.range;
    if (range.phrases == nullptr)
        return;
    // Every phrase of the list, the range's ticks aside: a note may continue into a phrase outside them.
    Boundaries boundaries(range);
    for (int32 x = 0; x < range.phrases->CountItems(); ++x) {
        Phrase* phrase = RangePhraseAt(range, x);
        if (phrase == nullptr)
            continue;
        // The phrase where a note starts decides for its whole chain, even where the chain runs on
        // into phrases with other settings.
        boundaries.Read(*descriptor, *phrase);
        for (int32 i = 0; i < phrase->processed.CountNotes(); ++i)
            JoinAcrossTrack(range, x, *phrase, i, boundaries);
    }
    // Removal waits until every phrase is joined, so the indexes and references used while joining
    // stay valid.
    for (int32 x = 0; x < range.phrases->CountItems(); ++x) {
        if (Phrase* phrase = RangePhraseAt(range, x))
            phrase->processed.RemoveMarkedNotes();
    }
}

void ApplyDoublePhrase(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                       const int64*) {
    // The descriptor only has to be present, as the variation has no rows. The phrase keeps its
    // length; just its notes change.
    if (descriptor != nullptr && target.phrase != nullptr && target.range == nullptr)
        RepeatCompressed(target.phrase->processed, 2);
}

void ApplyTriplePhrase(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32*,
                       const int64*) {
    if (descriptor != nullptr && target.phrase != nullptr && target.range == nullptr)
        RepeatCompressed(target.phrase->processed, 3);
}
