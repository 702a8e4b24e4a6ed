// Inserting and deleting time on a track, and emptying a tick range of it.

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"

#include <unordered_set>
#include <vector>

namespace {

bool Touches(const Phrase* phrase, int32 from, int32 to) {
    const int64 start = phrase->start;
    const int64 end = start + phrase->SourceLength();
    return (start >= from && start < to) || (end > from && end <= to);
}

// The phrase at the end of the source links of either kind; a cycle ends at the phrase where it closes.
const Phrase* ChainEnd(const Phrase* phrase) {
    std::unordered_set<const Phrase*> seen;
    while (phrase->source != nullptr && seen.insert(phrase).second)
        phrase = phrase->source;
    return phrase;
}

} // namespace

void Track::ForEachTimedLane(const std::function<void(MidiControllerLane&)>& edit) {
    for (int32 i = 0; i < controllerLanes.CountItems(); ++i) {
        MidiControllerLane* lane = controllerLanes.ItemAt(i);
        if ((lane->definition.flags & ParameterDefinition::kOneValue) == 0)
            edit(*lane);
    }
}

void Track::ForEachTimedParameter(const std::function<void(GeneratorDescriptor&, int32)>& edit) {
    for (int32 i = 0; i < variations.CountItems(); ++i) {
        GeneratorDescriptor* variation = variations.ItemAt(i);
        for (int32 parameter = 0; parameter < variation->parameterCount; ++parameter) {
            if ((variation->definitions[parameter].flags & ParameterDefinition::kOneValue) == 0)
                edit(*variation, parameter);
        }
    }
}

void Track::InsertTime(int32 at, int32 length) {
    if (length <= 0)
        return;
    EditLock guard(*this);
    if (!guard.IsLocked())
        return;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        if (phrase->start >= at)
            phrase->start += length;
    }
    ForEachTimedLane([at, length](MidiControllerLane& lane) { lane.InsertTime(at, length); });
    ForEachTimedParameter([at, length](GeneratorDescriptor& variation, int32 parameter) {
        variation.InsertTime(parameter, at, length);
    });
    InvalidateAll(true);
}

void Track::DeleteTime(int32 at, int32 length) {
    if (length <= 0)
        return;
    EditLock guard(*this);
    if (!guard.IsLocked())
        return;
    // Each phrase is looked at once, although a removal also takes repetition copies out elsewhere.
    const std::vector<Phrase*> before(reinterpret_cast<Phrase**>(phrases.Items()),
                                      reinterpret_cast<Phrase**>(phrases.Items()) + phrases.CountItems());
    const int64 end = int64(at) + length;
    for (Phrase* phrase : before) {
        if (!phrases.HasItem(phrase) || phrase->start < at)
            continue;
        if (phrase->start < end)
            RemovePhrase(phrase, true, false);
        else
            phrase->start -= length;
    }
    ForEachTimedLane([at, length](MidiControllerLane& lane) { lane.DeleteTime(at, length); });
    ForEachTimedParameter([at, length](GeneratorDescriptor& variation, int32 parameter) {
        variation.DeleteTime(parameter, at, length);
    });
    needsSort = 1;
    ValidatePhrases();
    // Moved phrases sound elsewhere even when none was removed.
    InvalidateAll(true);
}

void Track::RemovePhrasesTouching(int32 from, int32 to) {
    CxAutoLock guard(song != nullptr ? &song->GetLock() : nullptr);
    if (song != nullptr && !guard.IsLocked())
        return;
    // All three choices are made on the list as it is before anything goes.
    std::vector<Phrase*> doomed;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        const bool repetition = phrase->source != nullptr && phrase->sourcedetached;
        const bool ghost = phrase->source != nullptr && !phrase->sourcedetached;
        if ((repetition && Touches(ChainEnd(phrase), from, to)) ||
            (ghost && Touches(phrase->source, from, to)) || Touches(phrase, from, to))
            doomed.push_back(phrase);
    }
    // Removing a phrase unlinks every phrase that used it as its source, so nothing left points at a
    // deleted phrase; a removal may already have taken a later one with it.
    for (Phrase* phrase : doomed) {
        if (phrases.HasItem(phrase))
            RemovePhrase(phrase, true, false);
    }
    needsSort = 1;
    ValidatePhrases();
}

void Track::ClearPhrasesInRange(int32 from, int32 to) {
    RemovePhrasesTouching(from, to);
    WidenDirtyRange(0, kWholeSong);
}

void Track::RemovePhrasesInRange(int32 from, int32 to) {
    RemovePhrasesTouching(from, to);
    InvalidateAll(true);
}
