/*
 * Installs itself as the current InstrumentSources for as long as it lives, so instrument code
 * that goes through that interface lands here. Calls that load, release or change something append
 * a line to the call list, which a test drains with TakeCalls; plain look-ups such as FindPlugin
 * log nothing. Tests steer the answers through the public fields, filled before the instrument is
 * used. Instances are numbered in the order they are handed out, and the log refers to them by
 * that number.
 */
#pragma once
// A fake of the sound sources an instrument activates: it records every call as one line of text and
// hands out fake plug-in instances and SoundFont ids, so tests see exactly what an instrument asked for.

#include <string>
#include <vector>

#include "BaseClasses/Libraries/Instrument.h"
#include "CORVEX/UtilityKit/CxString.h"

class RecordingSources : public InstrumentSources {
public:
    // SetCurrent returns the sources replaced, and the destructor puts them back. Nested objects
    // must therefore end in reverse order, as locals do.
    RecordingSources() : mPrevious(InstrumentSources::SetCurrent(this)) {}
    ~RecordingSources() override { InstrumentSources::SetCurrent(mPrevious); }

    // A fake instance: its address stands for it; the number says which it is.
    VSTiInstance* Fake(int32 n) { return reinterpret_cast<VSTiInstance*>(&mInstances[size_t(n)]); }
    // The reverse of Fake, by distance from the start of the array: Fake(3) gives 3. Null has no
    // number, so callers test for it first.
    int32 NumberOf(VSTiInstance* instance) const {
        return int32(reinterpret_cast<const char*>(instance) - mInstances) / int32(sizeof(char));
    }

    VSTiInstance* AcquireInstance(const char* plugin, Song*, int32 trackId) override {
        Log("acquire " + std::string(plugin) + " " + std::to_string(trackId));
        // Logged before the outcome is chosen, so a failed load still shows in the calls. It uses
        // up no number: the next successful load follows on from the last. The first instance is
        // i1.
        return failLoads ? nullptr : Fake(++mNext);
    }
    VSTiInstance* InstantiateVSTi(const char* plugin, Song*, int32 trackId, int32 number) override {
        Log("instantiate " + std::string(plugin) + " " + std::to_string(trackId) + " #" +
            std::to_string(number));
        return failLoads ? nullptr : Fake(++mNext);
    }
    void ReleaseInstance(VSTiInstance* instance) override { Log("release " + Name(instance)); }
    void RetainInstance(VSTiInstance* instance) override { Log("retain " + Name(instance)); }
    int32 InstanceNumber(VSTiInstance* instance) override {
        // Shifted by 40 so that the number differs from the one in the log: i1 reports 41. 0 is
        // left for no instance.
        return instance != nullptr ? 40 + NumberOf(instance) : 0;
    }
    bool GetPluginState(VSTiInstance* instance, std::vector<uint8>& state) override {
        Log("get state " + Name(instance));
        // Every instance gives the same bytes, and the call succeeds even when liveState is empty.
        state = liveState;
        return true;
    }
    void SetPluginState(VSTiInstance* instance, const uint8*, int32 size) override {
        // Only the size is kept; a test cannot see the bytes from the log.
        Log("set state " + Name(instance) + " " + std::to_string(size));
    }
    void PostSetProgram(VSTiInstance* instance, int32 program) override {
        Log("post program " + Name(instance) + " " + std::to_string(program));
    }
    void SendBankAndProgram(VSTiInstance* instance, int32 program, int32 msb, int32 lsb,
                            uint8 channel) override {
        Log("bank and program " + Name(instance) + " " + std::to_string(program) + " " + std::to_string(msb) +
            " " + std::to_string(lsb) + " ch" + std::to_string(channel));
    }
    void Suspend(VSTiInstance* instance) override { Log("suspend " + Name(instance)); }
    void Resume(VSTiInstance* instance) override { Log("resume " + Name(instance)); }
    int32 FindPlugin(const char* pathOrName) override {
        for (size_t i = 0; i < plugins.size(); ++i)
            if (plugins[i] == pathOrName || plugins[i].substr(plugins[i].rfind('/') + 1) == pathOrName)
                return int32(i);
        return -1;
    }
    CxString PluginPath(int32 index) override {
        return CxString(index >= 0 && size_t(index) < plugins.size() ? plugins[size_t(index)].c_str() : "");
    }
    CxString InstancePluginName(VSTiInstance*) override { return CxString(instancePlugin.c_str()); }
    int32 FolderIndex(const char* folder) override {
        for (size_t i = 0; i < folders.size(); ++i)
            if (folders[i] == folder)
                return int32(i);
        // An unknown folder is added on the spot, so the call never fails and the same folder
        // keeps its index.
        folders.emplace_back(folder);
        return int32(folders.size()) - 1;
    }
    const char* FolderAt(int32 index) override {
        // The pointer leads into the stored string and is good only until the folder list changes.
        return index >= 0 && size_t(index) < folders.size() ? folders[size_t(index)].c_str() : nullptr;
    }
    int32 AcquireSoundFont(int32 folderIndex, const char* file) override {
        Log("acquire sf " + std::to_string(folderIndex) + " " + file);
        // The id depends on the folder alone: folder 2 gives 102 for any file in it.
        return failLoads ? -1 : 100 + folderIndex;
    }
    void ReleaseSoundFont(int32 sfontId) override { Log("release sf " + std::to_string(sfontId)); }
    int32 ProgramSelect(int32 sfontId, int32 program, int32 bank, int32 channel) override {
        Log("select " + std::to_string(sfontId) + " " + std::to_string(program) + " " + std::to_string(bank) +
            " ch" + std::to_string(channel));
        return 0;
    }
    void SendProgramChange(int32 channel, int32 program, int32 msb, int32 lsb, int32 port) override {
        Log("midi program ch" + std::to_string(channel) + " " + std::to_string(program) + " " +
            std::to_string(msb) + " " + std::to_string(lsb) + " port" + std::to_string(port));
    }

    std::vector<std::string> TakeCalls() {
        std::vector<std::string> taken;
        // The swap leaves the list empty, so the next call returns only what was logged since.
        taken.swap(calls);
        return taken;
    }

    std::vector<std::string> calls;
    std::vector<std::string> plugins;
    std::vector<std::string> folders;
    std::vector<uint8> liveState;
    std::string instancePlugin;
    // Affects AcquireInstance, InstantiateVSTi and AcquireSoundFont; the other calls go on as
    // usual.
    bool failLoads = false;

private:
    void Log(const std::string& line) { calls.push_back(line); }
    std::string Name(VSTiInstance* instance) const {
        return instance != nullptr ? "i" + std::to_string(NumberOf(instance)) : "null";
    }

    InstrumentSources* mPrevious;
    char mInstances[64] = {};
    int32 mNext = 0;
};
