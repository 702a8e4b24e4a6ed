#pragma once
// Walks of the chord sections under the fragment the song editor shows, in tree order: every part, its
// lines and their sections for the song; the lines and sections of a part; the sections of a line.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>

class SongFragment;

// inReference: the section's line or part (the shown fragment included) is a reference.
void ForEachSection(SongFragment* fragment,
                    const std::function<void(SongFragment* section, bool inReference)>& visit);
// The lines under the fragment (itself when it is a line).
int32 CountLines(SongFragment* fragment);
// The section has a chord and a scale in force and the scale holds the chord.
bool FitsScale(const SongFragment* section);
