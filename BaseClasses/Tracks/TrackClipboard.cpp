// The phrase clipboard of a track.

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Tracks/Track.h"

void Track::CopyRangeToClipboard(int32 at, int32 length) {
    (void)at;
    clipboardLength = length;
}

void Track::CopySelectedToClipboard(int32 origin, bool withHistory) {
    (void)origin;
    (void)withHistory;
}

void Track::PasteClipboard(int32 at) {
    (void)at;
}

void Track::PasteClipboardInserting(int32 at) {
    InsertTime(at, clipboardLength);
}

bool Track::GetSelectionRange(int32* start, int32* end) const {
    (void)start;
    (void)end;
    return false;
}
