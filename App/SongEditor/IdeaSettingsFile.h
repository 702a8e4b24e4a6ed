#pragma once
// A track's idea settings moved as one 'trki' chunk: written to and read from idea files (".qvIDEA", one
// chunk each), copied to and pasted from the program's idea clipboard, or cleared. A save never leaves a
// half-written file behind; a load or paste that is refused leaves the track as it was.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <cstddef>
#include <string>

class Track;

namespace IdeaSettingsFile {

inline constexpr const char* kExtension = ".qvIDEA";
inline constexpr const char* kFilter = "Track Idea Files (*.qvIDEA):*.qvIDEA:All Files:*.*";
inline constexpr const char* kNothingToPaste = "Nothing to paste";
inline constexpr const char* kNotSaved = "The track idea settings could not be saved!";
inline constexpr const char* kNotLoaded = "The file holds no track idea settings that could be read.";

// The path with ".qvIDEA" added unless it already ends so.
std::string WithExtension(const char* path);

// Writes the track's settings to the path with the extension (through a new file renamed over it); the
// path written, or the empty text when nothing was written and an old file was kept.
std::string Save(const Track& track, const char* path);

// Reads the settings from the file or the bytes into the track: true when they were taken. The bytes are
// tried on a scratch track first, so that a refused read changes nothing.
bool Load(Track& track, const char* path);
bool LoadBytes(Track& track, const uint8* data, size_t size);

// The idea clipboard: Copy keeps exactly the settings copied last; Paste reads them into the track
// (false when nothing was copied yet or the track refused them). Forget empties it.
void Copy(const Track& track);
bool Paste(Track& track);
bool HasClipboard();
void ForgetClipboard();

// Back to the settings a new track has, the three lists emptied.
void Clear(Track& track);

} // namespace IdeaSettingsFile
