// The magnet: automatic transpositions of a phrase that the track update runs after processing, toward
// the previous phrase of the track or along an envelope.

#include "BaseClasses/Phrases/Phrase.h"

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseTrack.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Largest transposition tried in either direction, itself included.
constexpr int32 kMagnetRange = 47;
// The onset used when every note's unshifted onset reads as this value.
constexpr int32 kNoOnset = -1;
constexpr int32 kFallbackOnset = -100;

bool HasSong(const Phrase& phrase) {
    return phrase.track != nullptr && phrase.track->HasHarmony();
}

// Sorts note indexes by the rendered pitch of their notes.
void SortByPitch(IndexList& list, const PhraseDefinition& notes) {
    std::stable_sort(list.begin(), list.end(),
                     [&](int32 a, int32 b) { return notes.notes[a].pitch < notes.notes[b].pitch; });
}

// Compacts the index list in place and keeps its order; the notes themselves are not touched.
void DropSilent(IndexList& list, const PhraseDefinition& notes) {
    int32 kept = 0;
    for (int32 i = 0; i < list.count; ++i) {
        if (notes.notes[list[i]].IsSounding())
            list[kept++] = list[i];
    }
    list.count = kept;
}

// Used on lists sorted by rising pitch, so the lowest notes go first: reducing 4 notes to 2 leaves
// the two highest.
void DropFront(IndexList& list, int32 count) {
    for (int32 i = 0; i < count && list.count > 0; ++i)
        list.RemoveAt(0);
}

// In signedSum, movements in opposite directions cancel: differences of +3 and -3 give 0 there but
// 6 in absoluteSum. The search picks by the first and stops by the second.
struct Score {
    int32 signedSum = 0;
    int32 absoluteSum = 0;
};

// Returns false and leaves average as it was when nothing sounds, so callers have to test the
// result before using the value.
bool AverageSoundingPitch(const PhraseDefinition& notes, float& average) {
    double sum = 0.0;
    int32 count = 0;
    for (const PhraseNote& note : notes.notes) {
        if (note.IsDeleted() || !note.IsSounding())
            continue;
        sum += note.pitch;
        ++count;
    }
    if (count == 0)
        return false;
    average = float(sum / count);
    return true;
}

} // namespace

// A link shows its source's length. Otherwise a resized length counts unless resizing is disabled,
// then the definition's own length, and length only when the definition has none of at least 1.
int32 Phrase::DisplayedLength() const {
    if (source != nullptr)
        return SourceLength();
    if (resizedlength > 0 && resizemode != kResizeDisable)
        return resizedlength;
    return definition.length >= 1 ? definition.length : length;
}

// Two modes need the previous phrase and three the envelope; when the one needed is null, the
// phrase keeps its transposition. The highest and average modes aim at a single envelope value,
// read at the phrase start, while the in-key mode gets the whole envelope.
void Phrase::RunMagnet(const Phrase* previous, const Chord* renderChord, const Scale* renderScale,
                       const GeneratorDescriptor* envelope) {
    switch (magnet) {
    case kMagnetMinimizeDistance:
        if (previous != nullptr)
            MagnetMinimizeNoteDistance(*previous, renderChord, renderScale);
        break;
    case kMagnetApproachAverage:
        if (previous != nullptr)
            MagnetApproachPreviousAverage(*previous, renderChord, renderScale);
        break;
    case kMagnetHighestFollowsEnvelope:
        if (envelope != nullptr)
            TransposeToPitch(envelope->GetValueAt(0, start), transposemode);
        break;
    case kMagnetAverageFollowsEnvelope:
        if (envelope != nullptr)
            TransposeToAverage(envelope->GetValueAt(0, start), renderChord, renderScale);
        break;
    case kMagnetEachNoteInKey:
        if (envelope != nullptr)
            FollowEnvelopeInKey(*envelope);
        break;
    default:
        break;
    }
}

// Pairs the notes that end exactly at the previous phrase's displayed end with the notes that open
// this one, then tries transpositions up and down for the smallest overall movement between the
// pairs.
void Phrase::MagnetMinimizeNoteDistance(const Phrase& previous, const Chord* renderChord,
                                        const Scale* renderScale) {
    IndexList last;
    previous.processed.CollectNotesEndingAt(last, previous.DisplayedLength());
    SetTranspose(0, -1);
    if (!HasSong(*this))
        return;
    const int32 span = DisplayedLength();
    const auto render = [&] { RenderNotes(*this, 0, span, renderChord, renderScale, true, false, false); };
    render();
    if (processed.CountNotes() == 0)
        return;

    IndexList first;
    processed.CollectNotesStartingAt(first, 0);
    // With no note at tick 0, the opening notes are those sharing the nominal start of the first
    // note in the list whose nominal start is not kNoOnset.
    if (first.count == 0) {
        int32 onset = kFallbackOnset;
        for (const PhraseNote& note : processed.notes) {
            if (note.NominalStart() != kNoOnset) {
                onset = note.NominalStart();
                break;
            }
        }
        for (int32 i = 0; i < processed.CountNotes(); ++i) {
            if (processed.notes[i].NominalStart() == onset)
                first.Add(i);
        }
    }
    // Silent notes have no pitch to compare. They go after the onset is chosen, so an opening of
    // silent notes leaves no pairs, every score is 0 and the transposition stays 0.
    DropSilent(last, previous.processed);
    DropSilent(first, processed);
    SortByPitch(last, previous.processed);
    SortByPitch(first, processed);
    // The highest notes of both pair up.
    if (last.count > first.count)
        DropFront(last, last.count - first.count);
    else
        DropFront(first, first.count - last.count);

    // The indexes in first come from the first render and are used again after each trial, so
    // rendering must leave the notes at the same positions.
    const auto score = [&] {
        Score result;
        for (int32 i = 0; i < first.count; ++i) {
            const int32 difference =
                processed.notes[first[i]].pitch - previous.processed.notes[last[i]].pitch;
            result.signedSum += difference;
            result.absoluteSum += std::abs(difference);
        }
        return result;
    };
    int32 best = 0;
    Score bestScore = score();
    // Both directions share one best score, so a downward step has to beat the best upward one.
    for (int32 direction : {1, -1}) {
        for (int32 t = direction; std::abs(t) <= kMagnetRange; t += direction) {
            SetTranspose(t, -1);
            render();
            const Score trial = score();
            // If each step moves the pitches one semitone, openings 64 and 67 against endings 60
            // and 64 start at 4 + 3 = 7. Step 1 gives 9 and ends the upward search. Downward, -3
            // gives 1 + 0 = 1; -4 gives 0 - 1, no closer, so -3 stays; -5 gives an absolute sum of
            // 3 and stops.
            if (trial.absoluteSum > bestScore.absoluteSum)
                break;
            if (std::abs(trial.signedSum) < std::abs(bestScore.signedSum)) {
                best = t;
                bestScore = trial;
            }
        }
    }
    SetTranspose(best, -1);
    // The rendered pitches are those of the transposition kept, not of the last trial.
    render();
}

// A previous phrase without sounding notes gives no target, and the transposition is then left
// alone.
void Phrase::MagnetApproachPreviousAverage(const Phrase& previous, const Chord* renderChord,
                                           const Scale* renderScale) {
    float average = 0.0f;
    if (AverageSoundingPitch(previous.processed, average))
        TransposeToAverage(average, renderChord, renderScale);
}

// Searches outward from 0 for the transposition whose average sounding pitch lies nearest the
// target. The old transposition is dropped first, so a phrase without harmony, or one that sounds
// nothing at 0, ends untransposed.
void Phrase::TransposeToAverage(float target, const Chord* renderChord, const Scale* renderScale) {
    SetTranspose(0, -1);
    if (!HasSong(*this))
        return;
    const int32 span = DisplayedLength();
    // Renders with the transposition now set and measures the result, so SetTranspose has to come
    // before each call.
    const auto distance = [&](float& d) {
        RenderNotes(*this, 0, span, renderChord, renderScale, true, false, false);
        float average = 0.0f;
        if (processed.CountNotes() == 0 || !AverageSoundingPitch(processed, average))
            return false;
        d = std::fabs(average - target);
        return true;
    };
    float bestDistance = 0.0f;
    if (!distance(bestDistance))
        return;
    int32 best = 0;
    // Also checked by the loop condition, so silence met on the way up skips the downward trials
    // too.
    bool silenced = false;
    for (int32 direction : {1, -1}) {
        for (int32 t = direction; std::abs(t) <= kMagnetRange && !silenced; t += direction) {
            SetTranspose(t, -1);
            float d = 0.0f;
            // A transposition that leaves nothing sounding ends the search; the best so far is kept.
            if (!distance(d)) {
                silenced = true;
                break;
            }
            // An equal distance neither wins nor stops the search, so steps that render to the
            // same pitches are crossed. For target 60 and an average of 64.5 moving by semitones,
            // -4 gives 0.5, -5 ties and is not taken, and -6 gives 1.5 and stops: -4 is kept.
            if (d < bestDistance) {
                best = t;
                bestDistance = d;
            } else if (d > bestDistance) {
                break;
            }
        }
    }
    SetTranspose(best, -1);
    RenderNotes(*this, 0, span, renderChord, renderScale, true, false, false);
}
