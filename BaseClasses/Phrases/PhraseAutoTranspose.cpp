/*
 * Sorts the phrases by time and pulls those between the outer two toward a pitch line, going by
 * the highest processed note. Null entries are dropped before the sort because the comparison
 * dereferences both pointers. The outer pitches are read before any transpose is set, so the line
 * stays fixed while the middle phrases move.
 */
#include "BaseClasses/Phrases/PhraseAutoTranspose.h"

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseTrack.h"

#include <algorithm>

namespace {

constexpr float kBeatsPerTick = 0.00390625f;

} // namespace

int32 HighestRenderedPitch(const Phrase& phrase) {
    return phrase.processed.HighestPitch();
}

int32 ComparePhrasesByStart(const Phrase* a, const Phrase* b) {
    if (a->Start() != b->Start())
        return a->Start() < b->Start() ? -1 : 1;
    const int32 la = a->SourceLength(), lb = b->SourceLength();
    return la > lb ? 1 : la < lb ? -1 : 0;
}

void AutoTransposePhrases(std::vector<Phrase*>& phrases, int32 transposeMode) {
    phrases.erase(std::remove(phrases.begin(), phrases.end(), nullptr), phrases.end());
    std::stable_sort(phrases.begin(), phrases.end(),
                     [](const Phrase* a, const Phrase* b) { return ComparePhrasesByStart(a, b) < 0; });
    if (phrases.size() < 3)
        return;
    const Phrase& first = *phrases.front();
    const Phrase& last = *phrases.back();
    const int32 span = last.Start() - first.Start();
    if (span <= 0)
        return;
    const auto p0 = float(int16(HighestRenderedPitch(first)));
    const auto p1 = float(int16(HighestRenderedPitch(last)));
    const float slope = (p1 - p0) / (float(span) * kBeatsPerTick);
    for (size_t i = 1; i + 1 < phrases.size(); ++i) {
        Phrase& phrase = *phrases[i];
        // The slope is in pitch per beat. With 60 at tick 0 and 72 at tick 1024 it is 12 / 4 = 3,
        // so a phrase at tick 256 aims at 63.
        const float target =
            std::clamp(float(phrase.Start() - first.Start()) * (kBeatsPerTick * slope) + p0, 0.0f, 127.0f);
        const int32 transpose = phrase.TransposeToPitch(target, transposeMode);
        phrase.SetTranspose(transpose, transposeMode);
        if (phrase.track != nullptr)
            phrase.track->InvalidateAll(&phrase, true);
    }
}
