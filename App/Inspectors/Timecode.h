#pragma once
// Song positions as text and back: the thirteen timecode formats (five beat formats, four clock formats,
// four SMPTE frame rates), SMPTE text from a time, and milliseconds from SMPTE fields. Positions are ticks
// (256 a quarter note) with the song's count-in before bar 1. Without a song, bars have 4 beats, there is
// no count-in and time runs at 120 beats a minute at 48000 Hz.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <cstddef>

class Song;

// Formats 0..4 count beats and bars, 5..8 clock time, 9..12 SMPTE at 24, 25, 29.97 and 30 fps.
inline constexpr int32 kTimecodeFormats = 13;
// Every text of every format for a 32-bit tick fits.
inline constexpr size_t kTimecodeTextSize = 48;

// The text of the tick in the format into out (of size bytes, at least 1), which it returns. A format
// above 12 gives "???". speed is the transport's code (2..4 faster, -2..-4 slower; 0 counts as 1): the
// SMPTE formats show the time at normal speed.
char* FormatTimecode(char* out, size_t size, uint32 tick, uint32 format, const Song* song, int32 speed);
// "%02d:%02d:%02d:%02d" of a non-negative time in hundredths at 24, 25, 29 (29.97 drop frame), 30 fps,
// or 100 (the last field then counts hundredths).
char* FormatSMPTE(char* out, size_t size, int64 hundredths, int32 fps);
// (3600 h + 60 m + s) x 1000 + frames x 1000 / r, r 30 for 29.
int64 TimecodeToMilliseconds(int64 hours, int64 minutes, int64 seconds, int64 frames, int32 fps);
// The tick a typed text denotes in the format, count-in included; fields of any length are read in 64
// bits and clamped, so the result always lies in the 32-bit range.
int32 ParseTimecode(const char* text, int32 format, const Song* song);
// The menu name and the display's label of a format; null outside 0..12.
const char* TimecodeFormatName(int32 format);
const char* TimecodeFormatLabel(int32 format);
