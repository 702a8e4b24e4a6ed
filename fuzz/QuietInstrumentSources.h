/*
 * Answers the calls of InstrumentSources with fixed results: pointers come back null, plug-in,
 * sound font and program lookups give -1, texts are empty, and calls that would act on an instance
 * do nothing. Folder names are the one thing it remembers. FolderIndex gives a name its position
 * in the folders vector, adding it when it is new, and FolderAt turns that position back into the
 * name.
 */
#pragma once
// Sound sources for the instrument fuzz targets: a folder table of their own and no roster, synthesiser
// or MIDI engine, so reading instrument records touches nothing outside the target.

#include <string>
#include <vector>

#include "BaseClasses/Libraries/Instrument.h"

class QuietInstrumentSources : public InstrumentSources {
public:
    VSTiInstance* AcquireInstance(const char*, Song*, int32) override { return nullptr; }
    VSTiInstance* InstantiateVSTi(const char*, Song*, int32, int32) override { return nullptr; }
    void ReleaseInstance(VSTiInstance*) override {}
    void RetainInstance(VSTiInstance*) override {}
    int32 InstanceNumber(VSTiInstance*) override { return 0; }
    bool GetPluginState(VSTiInstance*, std::vector<uint8>&) override { return false; }
    void SetPluginState(VSTiInstance*, const uint8*, int32) override {}
    void PostSetProgram(VSTiInstance*, int32) override {}
    void SendBankAndProgram(VSTiInstance*, int32, int32, int32, uint8) override {}
    void Suspend(VSTiInstance*) override {}
    void Resume(VSTiInstance*) override {}
    int32 FindPlugin(const char*) override { return -1; }
    CxString PluginPath(int32) override { return CxString(); }
    CxString InstancePluginName(VSTiInstance*) override { return CxString(); }
    // The search comes before the size test, so a name already held keeps its index even when the
    // table is full; the 65th different name gets -1. The folder must be a terminated string, as
    // it is compared with and copied into std::string.
    int32 FolderIndex(const char* folder) override {
        for (size_t i = 0; i < folders.size(); ++i)
            if (folders[i] == folder)
                return int32(i);
        if (folders.size() >= 64)
            return -1;
        folders.emplace_back(folder);
        return int32(folders.size()) - 1;
    }
    // The pointer belongs to the table: adding another folder can move the strings, so use it
    // before the next FolderIndex call.
    const char* FolderAt(int32 index) override {
        return index >= 0 && size_t(index) < folders.size() ? folders[size_t(index)].c_str() : nullptr;
    }
    int32 AcquireSoundFont(int32, const char*) override { return -1; }
    void ReleaseSoundFont(int32) override {}
    int32 ProgramSelect(int32, int32, int32, int32) override { return -1; }
    void SendProgramChange(int32, int32, int32, int32, int32) override {}

    std::vector<std::string> folders;
};
