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

// By the scales' sort key (Scale::SortKey), then by note count; scales of one key and count keep their
// order.
void SortScales(std::vector<Scale*>& scales);
// A library name made safe to put into inline markup.
std::string Escaped(const char* text);

} // namespace ScaleFinderPanel
