/*
 * Defines the pointers through which the program reaches its libraries, all null at first, and
 * builds the paths those libraries are loaded from.
 */
#include "BaseClasses/Libraries/LibraryGlobals.h"

#include "CORVEX/UtilityKit/FileHelpers.h"

ChordDB* gChordDB = nullptr;
GuitarChordTable* gGuitarChords = nullptr;
ScaleDB* gScaleDB = nullptr;
InstrumentDB* gInstrumentDB = nullptr;
GeneratorRegistry* gGeneratorRegistry = nullptr;
PhraseDB* gPhraseDB = nullptr;
RhythmDB* gRhythmDB = nullptr;
SongTemplateDB* gCompositionDB = nullptr;
IdeaDB* gIdeaDB = nullptr;
ScriptDB* gScriptDB = nullptr;
ArticulationDB* gArticulationDB = nullptr;
ChordProgressionDB* gChordProgressionDB = nullptr;
ChordRulesDB* gChordRulesDB = nullptr;
TrackTemplateDB* gTrackTemplateDB = nullptr;
DrumMapDB* gDrumMapDB = nullptr;
ChordVoicingDB* gChordVoicingDB = nullptr;

std::string LibraryPath(const char* dataFolder, const char* subPath) {
    std::string path = NativePath(dataFolder);
    const std::string tail = NativePath(subPath);
    if (tail.empty())
        return path;
    // A slash is added only where the folder has none: "data" and "data/" both give "data/DB" for
    // "DB", and an empty folder gives plain "DB".
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + tail;
}
