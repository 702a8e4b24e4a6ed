#pragma once
// A library phrase of one absolute note, dragged as the browsers drag it: 'DRph' with its "phrase".

#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxTypeCodes.h"
#include "support/AbsoluteNote.h"

struct LibraryPhraseDrag {
    explicit LibraryPhraseDrag(int16 pitch) {
        phrase.name = "Riff";
        phrase.length = 512;
        phrase.AddNote(Absolute(pitch, 0, 256));
        drag.AddPointer("phrase", &phrase);
    }
    // The message points at the phrase.
    LibraryPhraseDrag(const LibraryPhraseDrag&) = delete;
    LibraryPhraseDrag& operator=(const LibraryPhraseDrag&) = delete;

    PhraseDefinition phrase;
    CxMessage drag{FourCC("DRph")};
};
