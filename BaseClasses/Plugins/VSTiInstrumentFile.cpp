#include "BaseClasses/Plugins/VSTiInstrumentFile.h"

#include "BaseClasses/Libraries/InstrumentCategory.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Variations/PlainAsciiName.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr int32 kPathRoom = 2048;
constexpr int32 kNameRoom = 256;

std::string Format(const char* format, auto... values) {
    int length = std::snprintf(nullptr, 0, format, values...);
    std::string text(size_t(length > 0 ? length : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, format, values...);
    return text;
}

bool IsEmptyName(const std::string& name) {
    bool blank = true;
    for (unsigned char c : name)
        if (c > ' ' && c != '-')
            blank = false;
    return blank || strcasecmp(name.c_str(), "empty") == 0 || name == "<empty>";
}

} // namespace

int32 VSTiInstrumentFile::CountPrograms(VSTiInstance* instance) {
    if (!instance->hasMidiProgramNames)
        return std::max(instance->numPrograms, 1);
    int32 count = 0;
    MidiProgramName program;
    char path[kPathRoom];
    while (count < 16384 && instance->GetMidiProgramName(count, 0, &program, path, kPathRoom))
        ++count;
    return count;
}

std::string VSTiInstrumentFile::Text(VSTiInstance* instance, const char* pluginPath, int32 createNewInstance,
                                     PresetClassifier classifier, Progress progress, void* context) {
    const char* path = pluginPath ? pluginPath : "";
    std::string text = Format("#Instruments generated from VSTi plugin \"%s\" programs:\r\n", path);
    text += "#format: vstiplugin=\"name.dll\";\r\n";
    text += Format("vstiplugin=\"%s\"; create_new_instance=%d; preset_selection=0; sort=0; group=0;\r\n",
                   path, createNewInstance);
    text += "#format: name=<name>; kind=<MIDI|VSTI|SF2>; _program=<prg>; category=<cat>; function=<fn>; \r\n";
    const int32 count = CountPrograms(instance);
    const bool report = progress && context;
    for (int32 i = 0; i < count; ++i) {
        if (instance->hasMidiProgramNames) {
            MidiProgramName program;
            char categories[kPathRoom];
            instance->GetMidiProgramName(i, 0, &program, categories, kPathRoom);
            std::string name = program.name;
            if (name.empty())
                name = Format("Program #%d", i);
            MakePlainAsciiName(name.data());
            name.resize(std::strlen(name.c_str()));
            if (report)
                progress(context,
                         Format("%s (%d) %s", instance->fileName.Text(), i + 1, name.c_str()).c_str());
            text +=
                Format("name=\"%s\"; _file=\"%s\"; kind=VSTI; _program=%d; _midibankmsb=%d; _midibanklsb=%d; "
                       "category=\"\"; function=0; \r\n",
                       name.c_str(), path, int(int8(program.midiProgram)), int(int8(program.midiBankMsb)),
                       int(int8(program.midiBankLsb)));
            continue;
        }
        char scratch[kNameRoom] = {};
        instance->GetProgramNameIndexed(i, scratch, kNameRoom);
        std::string name = scratch;
        MakePlainAsciiName(name.data());
        name.resize(std::strlen(name.c_str()));
        CxString category;
        int32 function = 0;
        int32 chord = 0;
        if (IsEmptyName(name))
            name = Format("Preset #%d", i);
        else if (classifier)
            classifier(name.c_str(), &function, &category, &chord);
        if (report)
            progress(context,
                     Format("%s (%d/%d) %s", instance->fileName.Text(), i + 1, count, name.c_str()).c_str());
        if (chord == 0)
            text +=
                Format("name=\"%s\"; _file=\"%s\"; kind=VSTI; _program=%d; category=\"%s\"; function=%d;\r\n",
                       name.c_str(), path, i, category.Text(), function);
        else
            text += Format("name=\"%s\"; _file=\"%s\"; kind=VSTI; _program=%d; category=\"%s\"; function=%d; "
                           "_chord=%d\r\n",
                           name.c_str(), path, i, category.Text(), function, chord);
    }
    return text;
}
