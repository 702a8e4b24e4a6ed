// Duplicating, exchanging and copying ranges of a track.

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <vector>

void Track::DuplicateRangeLinked(int32 at, int32 length) {
    (void)at;
    (void)length;
}

void Track::DuplicateRange(int32 at, int32 length) {
    (void)at;
    (void)length;
}

void Track::ExchangeRanges(int32 firstAt, int32 firstLength, int32 secondAt, int32 secondLength) {
    (void)firstAt;
    (void)firstLength;
    (void)secondAt;
    (void)secondLength;
}

int32 CopyPhraseList(const CxList& source, CxList& destination, const Phrase* focus) {
    (void)source;
    (void)destination;
    (void)focus;
    return -1;
}
