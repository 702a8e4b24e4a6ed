// Appending another composition to this one (Song::MergeFrom).
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace {

// Two shared rhythms that would run the same onsets under the same name.
bool SameRhythm(const GeneratorDescriptor& a, const GeneratorDescriptor& b) {
    if (a.length != b.length || std::strcmp(a.explanation.Text(), b.explanation.Text()) != 0 ||
        a.slots[0].count != b.slots[0].count)
        return false;
    for (int32 i = 0; i < a.slots[0].count; ++i) {
        const ValuePoint& p = a.slots[0].Points()[i];
        const ValuePoint& q = b.slots[0].Points()[i];
        if (p.tick != q.tick || p.value != q.value || p.length != q.length)
            return false;
    }
    return true;
}

void AdoptSharedRhythms(Song& song, Song* loaded, const std::unordered_set<const Phrase*>& moved);

} // namespace

bool Song::MergeFrom(Song* loaded, const std::vector<MergeTarget>& mapping) {
    if (loaded == nullptr || loaded == this)
        return false;
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return false;
    CxAutoLock theirs(loaded->GetLock());
    if (!theirs.IsLocked())
        return false;
    UpdateStructure();
    const int32 at = root->length;

    // The loaded parts follow the current ones, every node of them now this composition's.
    SongFragment* from = loaded->GetRoot();
    while (from->CountChildren() > 0) {
        SongFragment* part = from->ChildAt(0);
        from->RemoveChild(part);
        root->AddChild(part);
        root->ForEach([this](SongFragment* node) { node->song = this; }, part);
    }
    loaded->lastFragment = nullptr;
    loaded->InvalidateAll();
    lastFragment = nullptr;
    InvalidateAll();
    UpdateStructure();

    std::unordered_set<const Phrase*> moved;
    for (const MergeTarget& entry : mapping) {
        std::unique_ptr<Track> track(loaded->RemoveTrackById(entry.loadedTrack));
        if (track == nullptr)
            continue;
        track->InsertTime(0, at);
        Track* into = entry.target >= 0 ? FindTrackById(entry.target) : nullptr;
        if (entry.target >= 0 && into == nullptr) {
            // A target that has gone: the track's phrases go with it, and no merged phrase keeps them.
            continue;
        }
        // Ids are unique within a composition: the loaded ones were drawn in the other.
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
            Phrase* phrase = track->TrackPhraseAt(i);
            phrase->id = nextPhraseId++;
            moved.insert(phrase);
        }
        if (into == nullptr) {
            AddTrack(track.release());
            continue;
        }
        // Moved as they are, links and copies included, rather than placed anew.
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
            Phrase* phrase = track->TrackPhraseAt(i);
            phrase->track = into;
            into->phrases.AddItem(phrase);
        }
        track->phrases.CxList::MakeEmpty();
        into->SetNeedsSort(true, false);
    }
    AdoptSharedRhythms(*this, loaded, moved);
    // A merged phrase whose source stayed behind in the loaded composition would outlive it.
    for (const Phrase* phrase : moved)
        if (phrase->source != nullptr && moved.count(phrase->source) == 0) {
            auto* orphan = const_cast<Phrase*>(phrase);
            orphan->source = nullptr;
            orphan->sourcedetached = false;
        }
    // Tracks created after the merge must not take the id of a merged one.
    for (int32 i = 0; i < tracks.CountItems(); ++i)
        nextTrackId = std::max(nextTrackId, tracks.ItemAt(i)->GetId() + 1);
    EnsureUniqueTrackIds();
    LinkPhrasesToLines();
    ValidateAllTracks();
    InvalidateRange(0, Track::kWholeSong, true);
    return true;
}

namespace {

void AdoptSharedRhythms(Song& song, Song* loaded, const std::unordered_set<const Phrase*>& moved) {
    CxOwningList<GeneratorDescriptor>& sharedRhythms = song.sharedRhythms;
    // The loaded composition's shared rhythms that the merged phrases run come along: one this
    // composition already has under the same name and onsets is used as it is, any other is added with an
    // id of this composition.
    std::unordered_map<int32, int32> ids;
    for (int32 i = 0; i < loaded->sharedRhythms.CountItems(); ++i) {
        const GeneratorDescriptor* theirs = loaded->sharedRhythms.ItemAt(i);
        if (theirs == nullptr || theirs->sharedRhythmId <= 0)
            continue;
        bool used = false;
        for (const Phrase* phrase : moved)
            for (const PhraseDefinition* each : {&phrase->definition, &phrase->processed, &phrase->flattened})
                used = used || (each->rgenerator != nullptr &&
                                each->rgenerator->referencedRhythmId == theirs->sharedRhythmId);
        if (!used)
            continue;
        int32 id = 0;
        int32 largest = 0;
        for (int32 j = 0; j < sharedRhythms.CountItems(); ++j) {
            const GeneratorDescriptor* ours = sharedRhythms.ItemAt(j);
            if (ours == nullptr)
                continue;
            largest = std::max(largest, ours->sharedRhythmId);
            if (id == 0 && ours->sharedRhythmId > 0 && SameRhythm(*ours, *theirs))
                id = ours->sharedRhythmId;
        }
        if (id == 0) {
            auto copy = std::make_unique<GeneratorDescriptor>(*theirs);
            id = largest + 1;
            copy->sharedRhythmId = id;
            sharedRhythms.AddItem(copy.release());
        }
        ids[theirs->sharedRhythmId] = id;
    }
    for (const Phrase* phrase : moved) {
        auto* each = const_cast<Phrase*>(phrase);
        for (PhraseDefinition* definition : {&each->definition, &each->processed, &each->flattened}) {
            if (definition->rgenerator == nullptr)
                continue;
            const auto found = ids.find(definition->rgenerator->referencedRhythmId);
            if (found != ids.end())
                definition->rgenerator->referencedRhythmId = found->second;
        }
    }
}

} // namespace
