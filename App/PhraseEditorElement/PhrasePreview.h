#pragma once
// Pictures of phrases for the browsers' record panels, lists and drag images, drawn by a temporary piano
// roll that fits the phrase's beats to the width and its pitches to the height, against C major and the
// chord C E G. A definition or phrase of length 0 is pictured as four beats.

#include "CORVEX/UtilityKit/CxTypes.h"

class CxBufferWindow;
class Phrase;
class PhraseDefinition;

// A new owned bitmap (4 bytes a pixel, transparent where nothing is drawn) of the piano roll's content
// size; null for a size below 1 or above 4096.
CxBufferWindow* RenderDefinitionPreview(const PhraseDefinition& definition, int32 width, int32 height);
// The phrase as it is (not processed or rendered again).
CxBufferWindow* RenderPhrasePreview(Phrase& phrase, int32 width, int32 height);
// A rhythm's onsets in the rhythm row style.
CxBufferWindow* RenderRhythmPreview(const PhraseDefinition& definition, int32 width, int32 height);

// The zoom a picture of the width uses for a span of beats: the width less the margins per beat, held
// to 1..1024 and the piano roll's largest zoom.
int32 PreviewZoom(int32 width, float margin, int32 beats, int32 maxZoom);
