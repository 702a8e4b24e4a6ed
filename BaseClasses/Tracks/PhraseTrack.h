#pragma once
// What a phrase asks of the track that owns it. The track implements it; tests use a recording fake.

#include "CORVEX/UtilityKit/CxTypes.h"

class CxList;
class GeneratorDescriptor;
class Phrase;
class Song;

class PhraseTrack {
public:
    virtual ~PhraseTrack() = default;

    // Whether the track plays guitar chords (its phrases' harmony moves only while "guitxpose" is on).
    static constexpr int32 kDrumTrack = 1;

    virtual bool IsGuitarTrack() const = 0;
    // Marks the whole track dirty (and every other track of the song), with regeneration when asked.
    virtual void InvalidateAll(Phrase* phrase, bool regenerate) = 0;
    virtual void InvalidateRange(int32 from, int32 to, bool regenerate) = 0;
    // Brings the ghost links and the phrases that depend on source lengths up to date.
    virtual void ValidatePhrases() = 0;
    // Appends the track's selected phrases (not owned).
    virtual void SelectedPhrases(CxList& out) = 0;

    // The track kind; 1 is a drum track.
    virtual int32 GetKind() const { return 0; }
    // Fills the track's own context table (chords and scales over the phrase's span) and points codes and
    // values at it; false when the track has none to give.
    virtual bool CollectChordsForPhrase(Phrase& /*phrase*/, const uint32*& /*codes*/,
                                        const int64*& /*values*/) {
        return false;
    }
    virtual void ResetScaleCache() {}
    // The shared rhythm of the track's song with that id; null when the track has no song or the song no
    // such rhythm.
    virtual GeneratorDescriptor* FindSharedRhythm(int32 id) {
        (void)id;
        return nullptr;
    }

    // ---- What the magnet and the envelope following ask of the track ----
    // The song the track belongs to; null while it belongs to none.
    virtual Song* GetSong() { return nullptr; }
};
