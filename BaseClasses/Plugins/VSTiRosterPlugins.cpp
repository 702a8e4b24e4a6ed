// The plug-in list's additions and removals, and the instrument files made for them.
#include "BaseClasses/Plugins/VSTiRoster.h"

#include "CORVEX/UtilityKit/FileHelpers.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

namespace {

constexpr const char* kInstrumentSuffix = ".qvINST";

bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

// A file beside the plug-in wins. For "/usr/lib/vst/Synth.so" that is
// "/usr/lib/vst/Synth.so.qvINST"; if it does not exist, the result is "Synth.so.qvINST" in
// mInstrumentFolder, whether or not that exists.
std::string VSTiRoster::InstrumentFilePath(const char* pluginPath) const {
    std::string beside = std::string(pluginPath ? pluginPath : "") + kInstrumentSuffix;
    if (FileExists(beside))
        return beside;
    CxString name = CxString(pluginPath ? pluginPath : "").FileNamePart();
    return mInstrumentFolder + "/" + name.Text() + kInstrumentSuffix;
}

// Returns 0 when nothing was added (no path, already listed, or not loaded), 1 on success, and
// kFileNotWritten when the plug-in is listed but its instrument file could not be written.
int32 VSTiRoster::AddPlugin(const char* path, VSTiInstrumentFile::Progress progress, void* context,
                            int32* uniqueId, int32 oneInstance, int32 createFiles, bool single) {
    if (!path || FindPluginIndex(path) >= 0)
        return 0;
    // The instance is unregistered, so it has no record and must be deleted here once the names,
    // program count and instrument text have been read from it.
    VSTiInstance* instance =
        InstanceFor(path, false, nullptr, single ? kTemporaryShowingErrors : kTemporarySilent);
    if (!instance)
        return 0;
    if (uniqueId)
        *uniqueId = instance->uniqueID;
    const int32 count = VSTiInstrumentFile::CountPrograms(instance);
    char info[128];
    std::snprintf(info, sizeof info, "%s  (%d preset%s)", instance->vendorString.Text(), count,
                  count > 1 ? "s" : "");
    AddPluginEntry(instance->effectName.Text(), info, path);

    int32 result = 1;
    const std::string target = InstrumentFilePath(path);
    // An existing instrument file is left alone unless createFiles asks for a new one.
    if (createFiles != 0 || !FileExists(target)) {
        std::string text = VSTiInstrumentFile::Text(instance, path, oneInstance == 0 ? 1 : 0, mClassifier,
                                                    progress, context);
        if (WriteFileAtomically(target.c_str(), text.data(), text.size()) != int64(text.size()))
            result = kFileNotWritten;
    }
    DeleteInstance(instance);
    return result;
}

void VSTiRoster::RemovePlugin(const char* path, bool deleteFile) {
    if (!path)
        return;
    for (size_t i = 0; i < mPlugins.size(); ++i) {
        // Paths are compared without regard to case, and the first match ends the search.
        if (strcasecmp(mPlugins[i].path, path) != 0)
            continue;
        if (deleteFile) {
            std::string file = InstrumentFilePath(path);
            if (FileExists(file))
                std::remove(file.c_str());
        }
        mPlugins.erase(mPlugins.begin() + std::ptrdiff_t(i));
        return;
    }
}
