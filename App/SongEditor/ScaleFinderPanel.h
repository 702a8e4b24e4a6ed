#pragma once
// The possible-scales list of the MIDI-keyboard chord entry (SongEditor::ShowPossibleScales): its order
// and the texts it shows.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>
#include <vector>

class Scale;

namespace ScaleFinderPanel {

inline constexpr const char* kNoneFound = "(None Found)";
inline constexpr int32 kPerList = 6;
inline constexpr int32 kLists = 3;

// Lower first: "Major", "Minor", the harmonic and melodic ones, the modes by name, names holding "Major",
// "Minor" or a mode's name, other seven-note scales, then the rest by note count.
int32 SortRank(const char* name, int32 noteCount);
// By rank, then by note count; scales of one rank and count keep their order.
void SortScales(std::vector<Scale*>& scales);
// A library name made safe to put into inline markup.
std::string Escaped(const char* text);

} // namespace ScaleFinderPanel
