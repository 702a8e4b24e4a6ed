#pragma once
// The picture under the pointer while a progression is dragged, from the progression browser or the
// chord selector's strip: a light yellow card with the chord names joined by " - " in the chord font and,
// when the chords have a length, "Length: %d Quarter Notes" below them.

#include "CORVEX/UtilityKit/CxPoint.h"

#include <memory>

class ChordProgression;
class CxBufferWindow;

// The card, 16 pixels wider than the wider line and 16 taller than both; the hot spot is (3, 3).
std::unique_ptr<CxBufferWindow> ProgressionDragImage(const ChordProgression& progression, CxPoint* hotPoint);
