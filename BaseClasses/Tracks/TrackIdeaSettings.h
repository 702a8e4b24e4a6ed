#pragma once
// The track idea settings: how the song generator fills a track from a pool of possible phrases, rhythm
// patterns and variations, and how a melody on the track is harmonised. Stored as the 'trki' chunk inside
// the track's chunk and in idea files (Track::WriteIdeaChunk, Track::ReadIdeaChunk).

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

struct TrackIdeaSettings {
    // Phrases to use: 0 the existing phrases, else that many chosen from the possible phrases.
    static constexpr int32 kMaxPhrasesToUse = 8;

    TrackIdeaSettings() {
        possiblePhrases.ownsItems = true;
        rhythmPatterns.ownsItems = true;
        possibleVariations.ownsItems = true;
    }
    TrackIdeaSettings(const TrackIdeaSettings&) = delete;
    TrackIdeaSettings& operator=(const TrackIdeaSettings&) = delete;

    int32 generationEnabled = 1;
    int32 rowHeight = 64;
    // The normal row height kept aside while the idea tool shows rowHeight; not stored.
    int32 keptRowHeight = 64;
    int32 phrasesToUse = 2;
    int32 arrangement = 0;
    int32 rhythmPatternsToUse = 1;
    int32 variationsToUse = 1;
    float variationsPerPhrase = 0.5f;
    int32 magnet = 0;
    int32 lockToScale = 0;
    int32 harmonizationAlgorithm = 0;
    CxString ruleSetName;
    int32 chordChange = 0;
    int32 allowSecondaryChords = 3;
    int32 allowDominantSeventh = 0;
    int32 allowSixthAndSeventh = 3;
    int32 expectedness = 0;
    int32 startWith = 1;
    int32 endWith = 128;
    // Owned; the phrases have the track as owner.
    CxOwningList<Phrase> possiblePhrases;
    CxOwningList<PhraseDefinition> rhythmPatterns;
    CxOwningList<GeneratorDescriptor> possibleVariations;
};
