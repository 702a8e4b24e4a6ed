#pragma once
// Phrase library entries from Standard MIDI Files: every track of a file that holds notes becomes one
// phrase record, named after the file (the first track) or the file and the track's position.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>

class PhraseDB;

// Receives the file name, extension included, before the file is read.
using MidiConversionProgress = std::function<void(const char* fileName)>;

// The group the records go to when none is given.
inline constexpr const char* kConvertedPhraseGroup = "Converted";
inline constexpr const char* kConvertedPhraseExplanation = "Converted from MIDI file";
inline constexpr int32 kMaxConvertedFolderEntries = 10000;

// The records added from one file; name (the file's name) loses its last extension in place. A record of
// the same name already in the group is left as it is and not counted.
int32 ConvertMidiFileToPhrases(PhraseDB& library, const char* path, char* name, const char* group,
                               bool convertToRelative, const MidiConversionProgress& progress);
// Every ".mid" file of the folder, at most kMaxConvertedFolderEntries; the records added from all.
int32 ConvertMidiFolderToPhrases(PhraseDB& library, const char* folder, const char* group,
                                 bool convertToRelative, const MidiConversionProgress& progress);
