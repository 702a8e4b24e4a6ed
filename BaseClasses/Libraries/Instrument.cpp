#include "BaseClasses/Libraries/Instrument.h"

#include <cstring>

#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Plugins/VSTiStateFile.h"

namespace {

// The shared constants: never written (a restore gives its owner a byte of its own first).
uint8 gDefaultChannel = 1;
uint8 gPreviewChannels[5] = {31, 30, 29, 28, 27};
int32 gDefaultOutputPort = -1;

class RosterSources : public InstrumentSources {
public:
    VSTiInstance* AcquireInstance(const char* plugin, Song* song, int32 trackId) override {
        return VSTiRoster::Get()->InstanceFor(plugin, true, song, trackId);
    }
    VSTiInstance* InstantiateVSTi(const char* plugin, Song* song, int32 trackId, int32 number) override {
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
    CxString PluginPath(int32 index) override {
        const VSTiPluginEntry* entry = VSTiRoster::Get()->PluginAt(index);
        return CxString(entry != nullptr ? entry->path : "");
    }
    CxString InstancePluginName(VSTiInstance* instance) override {
        return instance != nullptr ? instance->fileName : CxString();
    }
    int32 FolderIndex(const char* folder) override { return SF2Synth::Get()->FolderIndex(folder, false); }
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
        GetMidiEngine()->SendProgramChange(uint8(channel & 0x0F), byte(program), byte(bankMsb), byte(bankLsb),
                                           uint32(port));
    }
};

RosterSources gRosterSources;
InstrumentSources* gSources = &gRosterSources;

void AppendLoadError(CxString* errors, const char* plugin) {
    if (errors != nullptr)
        *errors += CxString("Cannot load %s", plugin != nullptr ? plugin : "");
}

bool IsPreview(const Song* song, int32 trackId) {
    return song == nullptr && trackId < 0;
}

const char* LastSeparator(const char* path) {
    const char* cut = std::strrchr(path, '\\');
    return cut != nullptr ? cut : std::strrchr(path, '/');
}

} // namespace

InstrumentSources* InstrumentSources::Current() {
    return gSources;
}

InstrumentSources* InstrumentSources::SetCurrent(InstrumentSources* sources) {
    InstrumentSources* previous = gSources;
    gSources = sources != nullptr ? sources : &gRosterSources;
    return previous;
}

uint8* Instrument::DefaultChannel() {
    return &gDefaultChannel;
}

uint8* Instrument::PreviewChannel(int32 trackId) {
    return trackId >= -5 && trackId <= -1 ? &gPreviewChannels[-trackId - 1] : nullptr;
}

int32* Instrument::DefaultOutputPort() {
    return &gDefaultOutputPort;
}

Instrument::Instrument() : channel_ref(&gDefaultChannel), output_port_ref(&gDefaultOutputPort) {}

Instrument::~Instrument() {
    Release();
}

void Instrument::Delete(Instrument* instrument, int32 flag) {
    if (instrument == nullptr)
        return;
    if ((flag & 1) != 0) {
        delete instrument;
        return;
    }
    instrument->Release();
}

void Instrument::Release() {
    if (kind == kVSTi && vsti != nullptr) {
        gSources->ReleaseInstance(vsti);
        vsti = nullptr;
    }
    if (kind == kSoundFont && sfont_id >= 0) {
        gSources->ReleaseSoundFont(sfont_id);
        sfont_id = -1;
    }
}

bool Instrument::UsesSharedChannel() const {
    if (channel_ref == &gDefaultChannel)
        return true;
    for (uint8& channel : gPreviewChannels)
        if (channel_ref == &channel)
            return true;
    return false;
}

void Instrument::CopyFields(const Instrument& source) {
    if (&source == this)
        return;
    name = source.name;
    record = source.record;
    category = source.category;
    function = source.function;
    chord = source.chord;
    program = source.program;
    bank_msb = source.bank_msb;
    bank_lsb = source.bank_lsb;
    kind = source.kind;
    source_index = source.source_index;
    file = source.file;
    chunk = source.chunk;
    chunk_channel = source.chunk_channel;
    send_bank_select = source.send_bank_select;
}

void Instrument::AssignAll(const Instrument& source) {
    if (&source == this)
        return;
    // A reference this instrument held would otherwise be lost with the overwritten members.
    Release();
    CopyFields(source);
    vsti = source.vsti;
    sfont_id = source.sfont_id;
    own_channel = source.own_channel;
    channel_ref = source.channel_ref == &source.own_channel ? &own_channel : source.channel_ref;
    output_port_ref = source.output_port_ref;
}

void Instrument::SetOwnerChannel(uint8 channel) {
    if (channel_ref == nullptr || UsesSharedChannel())
        channel_ref = &own_channel;
    *channel_ref = channel;
}

void Instrument::SetPluginProgram(VSTiInstance* instance, const Instrument& values) const {
    if (values.send_bank_select == 1)
        gSources->SendBankAndProgram(instance, values.program, values.bank_msb, values.bank_lsb,
                                     uint8(Channel() - 1));
    else
        gSources->PostSetProgram(instance, values.program);
}

void Instrument::RestoreSavedState(VSTiInstance* instance) {
    const char* folder = gInstrumentDB != nullptr ? gInstrumentDB->Folder() : "";
    const std::string path = LibraryPath(folder, chunk.Text());
    std::vector<uint8> state;
    if (!VSTiStateFile::Read(path.c_str(), state))
        return;
    gSources->SetPluginState(instance, state.data(), int32(state.size()));
    SetOwnerChannel(uint8(chunk_channel & 0xFF));
}

void Instrument::Load(const Instrument* source, Song* song, int32 trackId, CxString* errors) {
    if (source == nullptr) {
        name.SetTo("");
        file.SetTo("");
        return;
    }
    if (source == this)
        return;

    uint8* keptChannel = channel_ref;
    int32* keptPort = output_port_ref;

    if (source->kind == kVSTi && source->chunk.Length() > 0) {
        // A saved state always gets a new instance; it keeps the number the old one was listed under.
        const int32 number = kind == kVSTi ? gSources->InstanceNumber(vsti) : -1;
        Release();
        CopyFields(*source);
        vsti = nullptr;
        sfont_id = -1;
        channel_ref = keptChannel;
        output_port_ref = keptPort;
        VSTiInstance* instance = gSources->InstantiateVSTi(source->file.Text(), song, trackId, number);
        if (instance == nullptr) {
            AppendLoadError(errors, source->file.Text());
            return;
        }
        RestoreSavedState(instance);
        vsti = instance;
        return;
    }

    int32 newSoundFont = -1;
    if (kind == kVSTi && source->kind == kVSTi) {
        VSTiInstance* instance = vsti;
        if (file == source->file) {
            if (instance == nullptr) {
                instance = gSources->AcquireInstance(source->file.Text(), song, trackId);
                if (instance == nullptr) {
                    AppendLoadError(errors, source->file.Text());
                    return;
                }
            }
        } else {
            instance = gSources->AcquireInstance(source->file.Text(), song, trackId);
            if (instance == nullptr) {
                AppendLoadError(errors, source->file.Text());
                return;
            }
            if (vsti != nullptr)
                gSources->ReleaseInstance(vsti);
        }
        vsti = nullptr;
        SetPluginProgram(instance, *source);
        CopyFields(*source);
        sfont_id = -1;
        channel_ref = keptChannel;
        output_port_ref = keptPort;
        vsti = instance;
        return;
    }
    if (kind == kVSTi) {
        if (vsti != nullptr)
            gSources->ReleaseInstance(vsti);
        vsti = nullptr;
    } else if (kind == kSoundFont) {
        // The new reference comes before the old one goes, so a SoundFont that stays in use stays loaded.
        if (source->kind == kSoundFont && source->source_index == source_index && source->file == file)
            newSoundFont = gSources->AcquireSoundFont(source_index, file.Text());
        if (sfont_id >= 0)
            gSources->ReleaseSoundFont(sfont_id);
        sfont_id = -1;
    }

    CopyFields(*source);
    vsti = nullptr;
    sfont_id = -1;
    channel_ref = keptChannel;
    output_port_ref = keptPort;

    if (source->kind == kVSTi) {
        VSTiInstance* instance = gSources->AcquireInstance(file.Text(), song, trackId);
        if (instance == nullptr) {
            AppendLoadError(errors, file.Text());
            return;
        }
        std::vector<uint8> state;
        if (source->vsti != nullptr && gSources->GetPluginState(source->vsti, state) && !state.empty()) {
            gSources->Suspend(instance);
            gSources->SetPluginState(instance, state.data(), int32(state.size()));
            gSources->Resume(instance);
        } else {
            SetPluginProgram(instance, *source);
        }
        vsti = instance;
    }
    if (source->kind == kSoundFont) {
        if (song == nullptr)
            if (uint8* preview = PreviewChannel(trackId))
                channel_ref = preview;
        if (newSoundFont < 0)
            newSoundFont = gSources->AcquireSoundFont(source_index, file.Text());
        sfont_id = newSoundFont;
        if (sfont_id >= 0 && Channel() != kChannelUnset)
            gSources->ProgramSelect(sfont_id, program, bank_msb, Channel() - 1);
    }
    if (source->kind == kMidi && IsPreview(song, trackId))
        gSources->SendProgramChange(Channel() - 1, program, bank_msb, bank_lsb, OutputPort());
    if (source->kind == kVSTi && IsPreview(song, trackId) && source->record != nullptr)
        channel_ref = source->channel_ref == &source->own_channel ? &own_channel : source->channel_ref;
}

void Instrument::AssignWithoutPlugin(const Instrument* source, Song*, int32, CxString*) {
    if (source == nullptr) {
        name.SetTo("");
        file.SetTo("");
        return;
    }
    if (source == this)
        return;
    Release();
    CopyFields(*source);
    vsti = nullptr;
    sfont_id = -1;
    if (source->kind == kSoundFont) {
        sfont_id = gSources->AcquireSoundFont(source_index, file.Text());
        if (sfont_id >= 0)
            gSources->ProgramSelect(sfont_id, program, bank_msb, Channel() - 1);
    }
}

void Instrument::LoadVSTiByName(const char* pluginName, Song* song, int32 trackId, const Instrument* settings,
                                CxString* errors) {
    if (pluginName == nullptr) {
        name.SetTo("");
        return;
    }
    const int32 number = kind == kVSTi ? gSources->InstanceNumber(vsti) : -1;
    Release();
    if (settings == nullptr && gInstrumentDB != nullptr)
        settings = gInstrumentDB->FindInstrument(pluginName, nullptr);
    if (settings == nullptr) {
        // No instrument of the plug-in in the library: the plug-in with its own defaults.
        name.SetTo(pluginName);
        file.SetTo(pluginName);
        kind = kVSTi;
        chunk.SetTo("");
        program = -1;
        send_bank_select = 0;
    } else if (settings != this) {
        CopyFields(*settings);
    }
    vsti = nullptr;
    sfont_id = -1;
    if (kind != kVSTi)
        return;
    VSTiInstance* instance = gSources->InstantiateVSTi(pluginName, song, trackId, number);
    if (instance == nullptr) {
        AppendLoadError(errors, pluginName);
        return;
    }
    if (chunk.Length() > 0)
        RestoreSavedState(instance);
    else if (settings != nullptr)
        SetPluginProgram(instance, *this);
    vsti = instance;
}

void Instrument::UseVSTiInstance(VSTiInstance* instance, Song*, int32, CxString* errors) {
    if (instance == nullptr) {
        name.SetTo("");
        file.SetTo("");
        return;
    }
    Release();
    const CxString plugin = gSources->InstancePluginName(instance);
    const Instrument* found =
        gInstrumentDB != nullptr ? gInstrumentDB->FindInstrument(plugin.Text(), nullptr) : nullptr;
    if (found == nullptr) {
        name.SetTo("");
        file.SetTo("");
        vsti = nullptr;
        sfont_id = -1;
        if (errors != nullptr)
            *errors += "Invalid Instrument Selected";
        return;
    }
    if (found != this)
        CopyFields(*found);
    sfont_id = -1;
    vsti = instance;
    gSources->RetainInstance(instance);
}

const char* InstrumentFunctionName(int32 index, uint32* flag) {
    static const char* const kNames[6] = {"Solo", "Harmony", "Bass", "Percussion", "Arpeggiated", "Sound FX"};
    if (index < 0 || index > 5)
        return nullptr;
    if (flag != nullptr)
        *flag = 1u << index;
    return kNames[index];
}

const char* PathFileName(const char* path) {
    if (path == nullptr)
        return nullptr;
    const char* cut = LastSeparator(path);
    return cut != nullptr ? cut + 1 : nullptr;
}

const char* PathFileNameOrSelf(const char* path) {
    const char* name = PathFileName(path);
    return name != nullptr ? name : path;
}
