#pragma once
// The instrument file (".qvINST") made from a plug-in's programs: a header naming the plug-in and one
// record line per program, which the instrument library offers as instruments. The instrument library
// owns the format's reading; this is its writer for plug-ins.

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>

class VSTiInstance;

// What a preset name tells of its instrument: category text, function number, chord number (0: none).
using PresetClassifier = void (*)(const char* name, int32* function, CxString* category, int32* chord);

class VSTiInstrumentFile {
public:
    using Progress = void (*)(void* context, const char* text);

    // The file text for the instance's programs (lines end in CR LF). createNewInstance is what line 3
    // says; classifier may be null (no category, function 0, no chord). progress, when given with a
    // context, hears each program before its line.
    static std::string Text(VSTiInstance* instance, const char* pluginPath, int32 createNewInstance,
                            PresetClassifier classifier, Progress progress, void* context);
    // The number of programs the file lists. The names are made safe by MakePlainAsciiName.
    static int32 CountPrograms(VSTiInstance* instance);
};
