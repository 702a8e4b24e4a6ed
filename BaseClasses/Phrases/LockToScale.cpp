// Lock To Scale: a phrase that keeps its shape across chord changes. Its chord notes follow the inversion
// and octave of the section's chord that lies nearest the previous chord; its other notes are moved onto
// the section's scale.

#include "BaseClasses/Phrases/Phrase.h"

#include "BaseClasses/Phrases/NoteResolution.h"
#include "BaseClasses/Phrases/PhraseTrack.h"

#include <algorithm>

namespace {

constexpr int32 kNearest = 1;
constexpr int32 kUpward = 2;
constexpr int32 kDownward = 3;
constexpr int32 kLowestOctaveShift = -5;
constexpr int32 kHighestOctaveShift = 4;
constexpr int32 kNoDistance = 100000000;

// The scale note of the next degree from x in the direction (+1 or -1), as the degree search finds it.
int32 NextDegreePitch(const Scale& scale, int32 x, int32 degree, int32 direction) {
    // Twelve semitones always reach another degree of a scale with two or more notes.
    for (int32 step = 1; step <= 12; ++step) {
        const int32 q = x + direction * step;
        int8 alteration = 0;
        const int32 found = scale.NearestDegree(int16(q), &alteration, nullptr);
        if (found != degree)
            return q - alteration;
    }
    return x;
}

int32 LockPitchToScale(const Scale& scale, int32 x, int32 mode) {
    if (scale.ContainsPitchClass(int16(x)))
        return x;
    int8 alteration = 0;
    const int32 degree = scale.NearestDegree(int16(x), &alteration, nullptr);
    // A scale without notes has no degree to move to.
    if (degree < 0)
        return x;
    switch (mode) {
    case kNearest:
        return x - alteration;
    case kUpward:
        return alteration < 0 ? x - alteration : NextDegreePitch(scale, x, degree, 1);
    case kDownward:
        return alteration > 0 ? x - alteration : NextDegreePitch(scale, x, degree, -1);
    default:
        return x;
    }
}

} // namespace

void Phrase::RenderLockedToScale(Phrase& phrase, int32 from, int32 rangeLength, Chord* chord,
                                 const Scale* scale, const Chord* previous, Chord* chosen) {
    if (chord == nullptr || scale == nullptr)
        return;
    chord->Render(scale);
    const int32 count = std::clamp(chord->renderedcount, 0, Chord::kRenderedSize);
    if (count == 0)
        return;

    Chord voicing = *chord;
    if (previous != nullptr) {
        int32 best = kNoDistance;
        int16 candidate[Chord::kRenderedSize];
        for (int32 k = kLowestOctaveShift; k <= kHighestOctaveShift; ++k) {
            for (int32 inversion = 0; inversion < count; ++inversion) {
                for (int32 i = 0; i < count; ++i)
                    candidate[i] = int16(chord->rendered[i] + 12 * k + (i < inversion ? 12 : 0));
                if (inversion >= 1)
                    std::sort(candidate, candidate + count);
                const int32 distance = PitchListVoiceLeadingCost(candidate, count, previous->rendered,
                                                                 previous->renderedcount, nullptr);
                // On equal distances the lower octave, then the lower inversion, stays.
                if (distance < best) {
                    best = distance;
                    std::copy(candidate, candidate + count, voicing.rendered);
                }
            }
        }
    }
    if (chosen != nullptr)
        chosen->CopyRenderingFields(voicing);

    const int32 mode = phrase.locktoscale;
    if (mode != kNearest && mode != kUpward && mode != kDownward)
        return;
    const bool guitarGuard = phrase.track != nullptr && phrase.track->IsGuitarTrack();
    const int64 rangeEnd = int64(from) + rangeLength;
    for (PhraseNote& note : phrase.processed.notes) {
        if (note.IsDeleted() || note.startbeat < from || note.startbeat >= rangeEnd ||
            note.pitch == PhraseNote::kSilentPitch)
            continue;
        if ((note.noteflags & (PhraseNote::kChordNote | PhraseNote::kBassNote)) != 0) {
            // The voicing's moved pitches are used as they stand: the chord is not rendered again.
            note.pitch = ResolveNotePitch(note, &voicing, scale, true, false, phrase.transposemode,
                                          phrase.transpose, false, guitarGuard, phrase.variationtranspose);
            continue;
        }
        note.pitch = int16(std::clamp(LockPitchToScale(*scale, note.pitch, mode), -32768, 32767));
    }
}
