#pragma once
// What a phrase asks of the track that owns it. The track implements it; tests use a recording fake.

#include "CORVEX/UtilityKit/CxTypes.h"

class CxList;
class GeneratorDescriptor;
class Phrase;

class PhraseTrack {
public:
    virtual ~PhraseTrack() = default;

    // Whether the track plays guitar chords (its phrases' harmony moves only while "guitxpose" is on).
    virtual bool IsGuitarTrack() const = 0;
    // Marks the whole track dirty (and every other track of the song), with regeneration when asked.
    virtual void InvalidateAll(Phrase* phrase, bool regenerate) = 0;
    virtual void InvalidateRange(int32 from, int32 to, bool regenerate) = 0;
    // Brings the ghost links and the phrases that depend on source lengths up to date.
    virtual void ValidatePhrases() = 0;
    // Appends the track's selected phrases (not owned).
    virtual void SelectedPhrases(CxList& out) = 0;
    // The shared rhythm of the track's song with that id; null when the track has no song or the song no
    // such rhythm.
    virtual GeneratorDescriptor* FindSharedRhythm(int32 id) {
        (void)id;
        return nullptr;
    }
};
