/*
 * Forwards what instruments ask for to the VST roster, the SoundFont synthesiser or the MIDI
 * engine, and in a few cases straight to the plug-in instance. The class holds no state of its
 * own; records, reference counts and loaded fonts live in those engines. An instance from
 * AcquireInstance or InstantiateVSTi comes with one reference taken, which ReleaseInstance gives
 * back. The releases and FolderAt use an engine just if it already exists, so that they can run
 * during clean-up without making a new one.
 */
#pragma once
// The instruments' sound sources as the engines provide them: the VST instrument roster, the SoundFont
// synthesiser and the MIDI engine. Installed as the default InstrumentSources when the program starts.

#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Plugins/VSTiRoster.h"

class EngineInstrumentSources : public InstrumentSources {
public:
    // May return an instance that other tracks already use, when the plug-in's option allows
    // sharing.
    VSTiInstance* AcquireInstance(const char* plugin, Song* song, int32 trackId) override {
        return VSTiRoster::Get()->InstanceFor(plugin, true, song, trackId);
    }
    VSTiInstance* InstantiateVSTi(const char* plugin, Song* song, int32 trackId, int32 number) override {
        // The leading :: is needed: inside the class the plain name finds this method, which hides
        // the free function. A negative number lets the roster choose one.
        return ::InstantiateVSTi(plugin, true, song, trackId, true, number);
    }
    // Without a roster the program's clean-up has closed every instance already; asking for one here
    // would make a new, empty roster.
    void ReleaseInstance(VSTiInstance* instance) override {
        if (VSTiRoster* roster = VSTiRoster::Existing())
            roster->ReleaseInstance(instance);
    }
    void RetainInstance(VSTiInstance* instance) override { VSTiRoster::Get()->AddReference(instance); }
    int32 InstanceNumber(VSTiInstance* instance) override {
        // 0 stands for no instance; the numbers the roster hands out for songs start at 1.
        return instance != nullptr ? VSTiRoster::Get()->InstanceId(instance) : 0;
    }
    bool GetPluginState(VSTiInstance* instance, std::vector<uint8>& state) override {
        return VSTiRoster::Get()->GetPluginState(instance, state);
    }
    void SetPluginState(VSTiInstance* instance, const uint8* data, int32 size) override {
        VSTiRoster::Get()->SetPluginState(instance, data, size);
    }
    void PostSetProgram(VSTiInstance* instance, int32 program) override {
        VSTiRoster::Get()->PostProgram(instance, program);
    }
    // Calls the instance directly on the calling thread, while PostSetProgram goes through the
    // roster.
    void SendBankAndProgram(VSTiInstance* instance, int32 program, int32 bankMsb, int32 bankLsb,
                            uint8 channel) override {
        if (instance != nullptr)
            instance->SendProgramChange(program, bankMsb, bankLsb, channel);
    }
    void Suspend(VSTiInstance* instance) override {
        if (instance != nullptr)
            instance->Stop();
    }
    void Resume(VSTiInstance* instance) override {
        if (instance != nullptr)
            instance->Resume();
    }
    int32 FindPlugin(const char* pathOrName) override {
        return VSTiRoster::Get()->FindPluginIndex(pathOrName);
    }
    // An index without an entry gives an empty string, so callers need no null check.
    CxString PluginPath(int32 index) override {
        const VSTiPluginEntry* entry = VSTiRoster::Get()->PluginAt(index);
        return CxString(entry != nullptr ? entry->path : "");
    }
    CxString InstancePluginName(VSTiInstance* instance) override {
        return instance != nullptr ? instance->fileName : CxString();
    }
    int32 FolderIndex(const char* folder) override { return SF2Synth::Get()->FolderIndex(folder, false); }
    // The text belongs to the synthesiser's folder list, so copy it if it must outlive a change
    // there. Null means no synthesiser yet or no such folder.
    const char* FolderAt(int32 index) override {
        SF2Synth* synth = SF2Synth::Existing();
        const CxString* folder = synth != nullptr ? synth->folders.ItemAt(index) : nullptr;
        return folder != nullptr ? folder->Text() : nullptr;
    }
    int32 AcquireSoundFont(int32 folderIndex, const char* file) override {
        return SF2Synth::Get()->LoadSoundFontFromFolder(folderIndex, file);
    }
    void ReleaseSoundFont(int32 sfontId) override {
        if (SF2Synth* synth = SF2Synth::Existing())
            synth->ReleaseSoundFont(sfontId);
    }
    int32 ProgramSelect(int32 sfontId, int32 program, int32 bank, int32 channel) override {
        return SF2Synth::Get()->ProgramSelect(sfontId, program, bank, channel);
    }
    void SendProgramChange(int32 channel, int32 program, int32 bankMsb, int32 bankLsb, int32 port) override {
        // The engine skips each value above 127; -1 reaches it as 255.
        auto byte = [](int32 value) { return uint8(value >= 0 && value <= 127 ? value : 255); };
        // The channel is 0-based and wraps within 16, so 17 is sent as 1. A program of 128 becomes
        // 255 and is skipped, where a plain cast would let 256 through as 0.
        GetMidiEngine()->SendProgramChange(uint8(channel & 0x0F), byte(program), byte(bankMsb), byte(bankLsb),
                                           uint32(port));
    }
};
