#pragma once
// The menus of the Audio settings page's rate and buffer choices, and the text of the buffer the output
// actually runs with. Items post 'Srat' with "rate" and 'Abuf' with "fpb" (milliseconds; 0 is Default).

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>
#include <vector>

class UIMenu;

inline constexpr uint32 kBufferSizeCode = FourCC("Abuf");
inline constexpr uint32 kSampleRateCode = FourCC("Srat");

// "Default (m msec, f smpl)" (plain "Default" when m is 0), a separator and the 23 sizes from 2 to 200 ms;
// a stored size not among them gets an entry of its own after the next smaller one. The stored size is
// marked (the first entry when none is).
void FillBufferSizeMenu(UIMenu* menu, int32 storedMs, int32 defaultMs, int32 frames);
// "Default (r Hz)" (plain "Default" when r is 0), a separator and the six rates 44100 .. 192000 Hz.
void FillSampleRateMenu(UIMenu* menu, int32 storedRate, int32 defaultRate);
// "%d samples, %.2f msec" of a block at the rate.
CxString ActualBufferSizeText(int32 frames, int32 sampleRate);
// The labels of the stereo pairs of playback ports, "left/right" by their names after the client's
// prefix ("system:playback_1" gives "playback_1"); an odd last port is a pair alone.
std::vector<std::string> PortPairLabels(const std::vector<std::string>& ports);
