#include "BaseClasses/Tracks/Track.h"

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"

#include <algorithm>

Track::Track(int32 trackId, const Instrument* trackInstrument, Song* owner, bool shareInstrument)
    : id(trackId), song(owner), sharesInstrument(shareInstrument ? 1 : 0) {
    (void)trackInstrument;
    phrases.ownsItems = true;
}

Track::~Track() {
    phrases.MakeEmpty();
}

Phrase* Track::PhraseById(int32 phraseId) const {
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        if (phrases.ItemAt(i)->id == phraseId)
            return phrases.ItemAt(i);
    }
    return nullptr;
}

int32 Track::DeselectPhrases() {
    int32 count = 0;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        if (phrase->selected)
            ++count;
        phrase->selected = false;
    }
    return count;
}

void Track::WidenDirtyRange(int32 from, int32 to) {
    if (from > to)
        std::swap(from, to);
    if (!dirty) {
        dirtyFrom = from;
        dirtyTo = to;
    } else {
        dirtyFrom = std::min(dirtyFrom, from);
        dirtyTo = std::max(dirtyTo, to);
    }
    dirty = 1;
}

void Track::InvalidateRange(int32 from, int32 to, bool regenerateToo) {
    WidenDirtyRange(from, to);
    if (regenerateToo)
        regenerate = 1;
    if (song == nullptr)
        return;
    for (int32 i = 0; i < song->CountTracks(); ++i) {
        Track* other = song->TrackAt(i);
        if (other != this)
            other->WidenDirtyRange(0, kWholeSong);
    }
}

void Track::InvalidateAll(bool regenerateToo) {
    InvalidateRange(0, kWholeSong, regenerateToo);
}
