#pragma once
// Scale suggestions for chord sections: the library's scales that hold every chord of the sections, the
// plainest first. The order is shared with the song editor's own scale finder.

#include "BaseClasses/Harmony/Scale.h"

#include <vector>

class CxList;
class ScaleLibrary;

// How plain a scale's name is: exact common names (any case) first, then names holding them, then other
// seven-note scales, then the rest by their number of notes.
int32 ScalePreferenceRank(const Scale& scale);
// True when a comes before b: the lower rank, then the fewer notes.
bool CompareScalePreference(const Scale& a, const Scale& b);
// The scales holding the chord in effect for each section (SongFragment*) of the list, in the preference
// order with the library's order kept among equals; the library's "None" when nothing fits.
std::vector<Scale> ScalesForSections(const ScaleLibrary& library, const CxList& sections);
