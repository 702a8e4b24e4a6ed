// Duplicating, exchanging and copying ranges of a track, and the copies of phrase lists they share with
// the clipboard.

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <memory>
#include <vector>

namespace {

bool StartsIn(const Phrase* phrase, int32 at, int32 length) {
    return phrase->start >= at && int64(phrase->start) < int64(at) + length;
}

} // namespace

void Track::GiveSourceGenerators(Phrase& copy, const Phrase& source) {
    PhraseDefinition& definition = copy.definition;
    const PhraseDefinition& from = source.definition;
    if ((definition.flags & PhraseDefinition::kGenerated) != 0 && from.generator != nullptr)
        definition.generator = std::make_unique<GeneratorDescriptor>(*from.generator);
    if ((definition.flags & PhraseDefinition::kHasRhythmGenerator) != 0 && from.rgenerator != nullptr)
        definition.rgenerator = std::make_unique<GeneratorDescriptor>(*from.rgenerator);
}

int32 CopyPhraseList(const CxList& source, CxList& destination, const Phrase* focus) {
    destination.MakeEmpty();
    // The phrase each copy was made from, index for index with destination.
    std::vector<const Phrase*> copiedFrom;
    int32 result = -1;
    for (int32 i = 0; i < source.CountItems(); ++i) {
        const auto* original = static_cast<const Phrase*>(source.ItemAt(i));
        if (original == nullptr || (original->source != nullptr && original->sourcedetached))
            continue;
        Phrase* copy = Phrase::PhraseCopy(*original, true).release();
        copy->start = original->start;
        copy->source = nullptr;
        copy->sourcedetached = false;
        if (original->source != nullptr) {
            Track::GiveSourceGenerators(*copy, *original->source);
            for (size_t j = 0; j < copiedFrom.size(); ++j) {
                if (copiedFrom[j] == original->source) {
                    copy->source = static_cast<Phrase*>(destination.ItemAt(int32(j)));
                    break;
                }
            }
        }
        destination.AddItem(copy);
        copiedFrom.push_back(original);
        if (original == focus)
            result = destination.CountItems() - 1;
    }
    return result;
}

int32 Track::NextPhraseId() {
    return song != nullptr ? song->nextPhraseId++ : 0;
}

void Track::AppendCopies(const CxList& copies, int32 shift) {
    for (int32 i = 0; i < copies.CountItems(); ++i) {
        auto* copy = static_cast<Phrase*>(copies.ItemAt(i));
        copy->start += shift;
        copy->id = NextPhraseId();
        copy->track = this;
        phrases.AddItem(copy);
    }
}

void Track::FinishRangeEdit() {
    needsSort = 1;
    ValidatePhrases();
    InvalidateAll(true);
}

void Track::DuplicateRangeLinked(int32 at, int32 length) {
    if (length <= 0)
        return;
    EditLock guard(*this);
    if (!guard.IsLocked())
        return;
    const int32 count = phrases.CountItems();
    for (int32 i = 0; i < count; ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        if (phrase->start < at)
            continue;
        if (StartsIn(phrase, at, length)) {
            Phrase* ghost = Phrase::PhraseCopy(*phrase, false).release();
            ghost->source = phrase;
            ghost->sourcedetached = false;
            ghost->start = phrase->start + length;
            ghost->id = NextPhraseId();
            ghost->track = this;
            phrases.AddItem(ghost);
        } else {
            phrase->start += length;
        }
    }
    ForEachTimedLane([at, length](MidiControllerLane& lane) { lane.DuplicateTime(at, length); });
    ForEachTimedParameter([at, length](GeneratorDescriptor& variation, int32 parameter) {
        variation.DuplicateTime(parameter, at, length);
    });
    FinishRangeEdit();
}

void Track::DuplicateRange(int32 at, int32 length) {
    if (length <= 0)
        return;
    EditLock guard(*this);
    if (!guard.IsLocked())
        return;
    CxList inRange;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        if (StartsIn(phrase, at, length))
            inRange.AddItem(phrase);
        else if (phrase->start >= at)
            phrase->start += length;
    }
    CxList copies;
    CopyPhraseList(inRange, copies, nullptr);
    AppendCopies(copies, length);
    ForEachTimedLane([at, length](MidiControllerLane& lane) { lane.DuplicateTime(at, length); });
    ForEachTimedParameter([at, length](GeneratorDescriptor& variation, int32 parameter) {
        variation.DuplicateTime(parameter, at, length);
    });
    FinishRangeEdit();
}

void Track::ExchangeRanges(int32 firstAt, int32 firstLength, int32 secondAt, int32 secondLength) {
    EditLock guard(*this);
    if (!guard.IsLocked())
        return;
    if (secondAt < firstAt) {
        std::swap(firstAt, secondAt);
        std::swap(firstLength, secondLength);
    }
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        if (StartsIn(phrase, firstAt, firstLength))
            phrase->start += secondLength;
        else if (StartsIn(phrase, secondAt, secondLength))
            phrase->start -= firstLength;
    }
    FinishRangeEdit();
}

void Track::CopyRange(int32 from, int32 length, int32 to) {
    if (length <= 0)
        return;
    EditLock guard(*this);
    if (!guard.IsLocked())
        return;
    CxList inRange;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        if (StartsIn(phrases.ItemAt(i), from, length))
            inRange.AddItem(phrases.ItemAt(i));
    }
    CxList copies;
    CopyPhraseList(inRange, copies, nullptr);
    AppendCopies(copies, to - from);
    ForEachTimedLane([from, length, to](MidiControllerLane& lane) {
        // The points of the range are taken first, so copies landing inside it are not copied again.
        std::vector<std::pair<int32, float>> points;
        int32 tick = 0;
        float value = 0.0f;
        for (int32 i = 0; lane.GetPoint(i, &tick, &value) == 0; ++i) {
            if (tick >= from && int64(tick) < int64(from) + length)
                points.emplace_back(tick, value);
        }
        for (const auto& [pointTick, pointValue] : points)
            lane.AddPoint(int32(int64(pointTick) + to - from), pointValue, nullptr, 0);
    });
    ForEachTimedParameter([from, length, to](GeneratorDescriptor& variation, int32 parameter) {
        variation.CopyPoints(parameter, from, length, to);
    });
    FinishRangeEdit();
}
