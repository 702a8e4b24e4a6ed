// Appending another composition to this one (Song::MergeFrom).
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"

#include <memory>
#include <unordered_set>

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
    // A merged phrase whose source stayed behind in the loaded composition would outlive it.
    for (const Phrase* phrase : moved)
        if (phrase->source != nullptr && moved.count(phrase->source) == 0) {
            auto* orphan = const_cast<Phrase*>(phrase);
            orphan->source = nullptr;
            orphan->sourcedetached = false;
        }
    EnsureUniqueTrackIds();
    LinkPhrasesToLines();
    ValidateAllTracks();
    InvalidateRange(0, Track::kWholeSong, true);
    return true;
}
