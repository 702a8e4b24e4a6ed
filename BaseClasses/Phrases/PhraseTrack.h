#pragma once
// What a phrase asks of the track that owns it. The track implements it; tests use a recording fake.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <optional>

class CxList;
class GeneratorDescriptor;
class HarmonySection;
class Phrase;

// The keyswitch notes of a track's controller set and articulation set: per MIDI note the articulation
// word (-1 for none) and its hash, as the articulation library lists them.
struct KeyswitchTable {
    int32 value[128];
    int32 hash[128];
    int32 controllerSet = 0;
    int32 articulationSet = 0;
};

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

    // --- What processing, rendering and the conversions ask (PhraseProcessing.cpp, PhraseRendering.cpp) ---
    // Whether the track lies in a song whose harmony its phrases follow.
    virtual bool HasHarmony() const { return false; }
    // The song's section of that level (-1 the deepest) holding the tick; null outside the song, or for a
    // track outside a song.
    virtual const HarmonySection* HarmonyAt(int32 tick, int32 level) {
        (void)tick;
        (void)level;
        return nullptr;
    }
    // The same with the tick brought inside the song first; null only when the song is empty.
    virtual const HarmonySection* HarmonyAtClamped(int32 tick, int32 level) {
        (void)tick;
        (void)level;
        return nullptr;
    }
    // The length of the whole song in ticks; none for a track outside a song.
    virtual std::optional<int32> SongLength() const { return std::nullopt; }
    // Whether the track's update has processed its phrases in the current pass. A phrase linked to a
    // phrase of a track not yet updated waits for it.
    virtual bool IsUpdated() const { return true; }
    // Asks the track to process the phrase again after the others of its update.
    virtual void DeferPhrase(Phrase* phrase) { (void)phrase; }
    // The first of the track's controller descriptors with that name, or null.
    virtual const GeneratorDescriptor* FindController(const char* name) const {
        (void)name;
        return nullptr;
    }
    // Fills the table from the articulation library for the track's sets; false when the track uses no
    // controller set or no articulation set.
    virtual bool CollectKeyswitches(KeyswitchTable& table) const {
        (void)table;
        return false;
    }
};
