#pragma once
// Small pictures of phrases for drag images and the browsers' record panels: the notes as bars over the
// phrase's length, placed by their sounding pitch (or, for chord-relative notes, by chord index and
// octave), on a dark ground. A rhythm draws its onsets as bars whose height is the accent.

#include "CORVEX/UtilityKit/CxTypes.h"

class CxBufferWindow;
class PhraseDefinition;

// A new owned 32-bit bitmap of the size; null for a size below 1 or above 4096.
CxBufferWindow* RenderPhrasePreview(const PhraseDefinition& definition, int32 width, int32 height);
CxBufferWindow* RenderRhythmPreview(const PhraseDefinition& definition, int32 width, int32 height);
