#pragma once
// The libraries of the program: each exists once and is reached through its global pointer, null until
// the start-up loader sets it and valid until clean-up releases it. The classes are the library kinds;
// each pointer's comment names the folder or file below the data folder that its library is built from.

#include <string>

#include "CORVEX/UtilityKit/CxTypes.h"

class ArticulationDB;
class ChordDB;
class ChordProgressionDB;
class ChordRulesDB;
class SongTemplateDB;
class DrumMapDB;
class GeneratorRegistry;
class GuitarChordTable;
class IdeaDB;
class InstrumentDB;
class PhraseDB;
class RhythmDB;
class ScaleDB;
class ScriptDB;
class TrackTemplateDB;
class ChordVoicingDB;

extern ChordDB* gChordDB;                       // "DB"
extern GuitarChordTable* gGuitarChords;         // "DB/GuitarChords.qvDAT"
extern ScaleDB* gScaleDB;                       // "DB"
extern InstrumentDB* gInstrumentDB;             // "DB"
extern GeneratorRegistry* gGeneratorRegistry;   // GeneratorRegistry::Global() once built, not owned
extern PhraseDB* gPhraseDB;                     // "DB", file "Phrases.qvPHRS"
extern RhythmDB* gRhythmDB;                     // "DB", file "Rhythms.qvRHYT"
extern SongTemplateDB* gCompositionDB;          // "Templates"
extern IdeaDB* gIdeaDB;                         // "Ideas"
extern ScriptDB* gScriptDB;                     // the data folder itself
extern ArticulationDB* gArticulationDB;         // "DB"
extern ChordProgressionDB* gChordProgressionDB; // "DB"
extern ChordRulesDB* gChordRulesDB;             // "DB"
extern TrackTemplateDB* gTrackTemplateDB;       // "TrackTemplates", file "Tracks.qvTRAK"
extern DrumMapDB* gDrumMapDB;                   // "DB"
extern ChordVoicingDB* gChordVoicingDB;         // "DB"

// The sub-paths of the data folder that the libraries are built from.
inline constexpr const char* kLibraryFolder = "DB";
inline constexpr const char* kGuitarChordsFile = "DB/GuitarChords.qvDAT";
inline constexpr const char* kTemplatesFolder = "Templates";
inline constexpr const char* kIdeasFolder = "Ideas";
inline constexpr const char* kTrackTemplatesFolder = "TrackTemplates";
inline constexpr const char* kPhrasesFile = "Phrases.qvPHRS";
inline constexpr const char* kRhythmsFile = "Rhythms.qvRHYT";
inline constexpr const char* kTrackTemplatesFile = "Tracks.qvTRAK";

// The data folder joined with a sub-path ('/' between them; "\\" in the sub-path is taken as '/').
std::string LibraryPath(const char* dataFolder, const char* subPath);
