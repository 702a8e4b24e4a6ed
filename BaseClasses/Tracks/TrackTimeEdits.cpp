// Inserting and deleting time on a track.

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Tracks/Track.h"

void Track::InsertTime(int32 at, int32 length) {
    if (length <= 0)
        return;
    for (int32 i = 0; i < phrases.CountItems(); ++i) {
        Phrase* phrase = phrases.ItemAt(i);
        if (phrase->start >= at)
            phrase->start += length;
    }
    InvalidateAll(true);
}

void Track::DeleteTime(int32 at, int32 length) {
    if (length <= 0)
        return;
    for (int32 i = 0; i < phrases.CountItems();) {
        Phrase* phrase = phrases.ItemAt(i);
        if (phrase->start >= at && int64(phrase->start) < int64(at) + length) {
            phrases.RemoveItem(phrase);
            delete phrase;
            continue;
        }
        if (phrase->start >= at)
            phrase->start -= length;
        ++i;
    }
}
