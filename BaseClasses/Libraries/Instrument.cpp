/*
 * Moves instruments between sound sources while keeping the references they hold balanced. Load,
 * LoadVSTiByName, AssignWithoutPlugin and UseVSTiInstance copy the descriptive fields with
 * CopyFields, then obtain a plug-in instance or SoundFont through the current InstrumentSources;
 * Release hands it back. The kind field decides which handle Release looks at, so an old source
 * has to be given back before kind is overwritten. The channel and port are reached through
 * pointers that CopyFields leaves alone, so a new sound keeps its owner's settings.
 */
#include "BaseClasses/Libraries/Instrument.h"

#include <cstring>

#include "BaseClasses/Core/VSTiStateFile.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"

namespace {

// The shared constants: never written (a restore gives its owner a byte of its own first).
uint8 gDefaultChannel = 1;
uint8 gPreviewChannels[5] = {31, 30, 29, 28, 27};
int32 gDefaultOutputPort = -1;

// The engines' sources, installed by the session when the program starts (EngineInstrumentSources).
InstrumentSources* gDefaultSources = nullptr;
// Instruments call through this pointer without a null test, so sources must be installed before
// an instrument acquires or releases anything.
InstrumentSources* gSources = nullptr;

void AppendLoadError(CxString* errors, const char* plugin) {
    if (errors != nullptr)
        *errors += CxString("Cannot load %s", plugin != nullptr ? plugin : "");
}

// Both conditions are needed: a negative id with a song, or a null song with an id of 0 or more,
// is not a preview here.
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

// The returned pointer lets a caller put the previous sources back afterwards.
InstrumentSources* InstrumentSources::SetCurrent(InstrumentSources* sources) {
    InstrumentSources* previous = gSources;
    gSources = sources != nullptr ? sources : gDefaultSources;
    return previous;
}

void InstrumentSources::SetDefault(InstrumentSources* sources) {
    // Compared before the default changes, since afterwards nothing would show whether the current
    // sources were following the old default. At program start both are null, so the first default
    // also becomes current.
    if (gSources == gDefaultSources)
        gSources = sources;
    gDefaultSources = sources;
}

uint8* Instrument::DefaultChannel() {
    return &gDefaultChannel;
}

uint8* Instrument::PreviewChannel(int32 trackId) {
    // Id -1 maps to index 0, channel 31, and id -5 to index 4, channel 27.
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
    // Without bit 0 the object stays constructed with its fields intact and only loses its sound
    // source.
    instrument->Release();
}

// Resetting the handle after giving it back makes a second call do nothing, so the destructor can
// follow an explicit Release without returning the same reference twice.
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
    // Addresses are compared, not values: an owner's own byte that happens to hold 1 is not
    // shared.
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
    // The handles are copied without taking a reference, so this suits sources that hold none;
    // otherwise two instruments would give back the same one.
    vsti = source.vsti;
    sfont_id = source.sfont_id;
    own_channel = source.own_channel;
    // A pointer to the source's own byte is redirected to the copy's byte; copied as it is, it
    // would follow the source's channel and dangle once the source is gone.
    channel_ref = source.channel_ref == &source.own_channel ? &own_channel : source.channel_ref;
    output_port_ref = source.output_port_ref;
}

void Instrument::SetOwnerChannel(uint8 channel) {
    // Writing through a shared pointer would change the channel for every instrument using that
    // constant, so the pointer moves to own_channel first. An owner's byte is written directly,
    // which changes the owner's channel.
    if (channel_ref == nullptr || UsesSharedChannel())
        channel_ref = &own_channel;
    *channel_ref = channel;
}

// The program and bank come from values, but the channel comes from this instrument, so Load can
// pass its source and still address the owner's channel. Channel 1 is sent as 0.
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
    // If the state cannot be read, the instance keeps the state it was created with and the
    // owner's channel does not move.
    if (!VSTiStateFile::Read(path.c_str(), state))
        return;
    // The engine may be playing the instance already.
    gSources->Suspend(instance);
    gSources->SetPluginState(instance, state.data(), int32(state.size()));
    gSources->Resume(instance);
    SetOwnerChannel(uint8(chunk_channel & 0xFF));
}

// Three routes: a source with a saved state gets a new instance; plug-in to plug-in keeps or swaps
// the instance; everything else gives up the old source, copies the fields and activates by kind.
// A null source only clears the name and file, leaving the sound source active.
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
        // This clears vsti, so the instance number has to be read before it.
        Release();
        CopyFields(*source);
        vsti = nullptr;
        sfont_id = -1;
        channel_ref = keptChannel;
        output_port_ref = keptPort;
        VSTiInstance* instance = gSources->InstantiateVSTi(source->file.Text(), song, trackId, number);
        // By now the fields already describe the new plug-in, so after a failure kind is kVSTi
        // while GetVSTi returns null.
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
        // With the same plug-in file, the loaded instance stays and only its program changes; an
        // instance is acquired only if an earlier load left none.
        if (file == source->file) {
            if (instance == nullptr) {
                instance = gSources->AcquireInstance(source->file.Text(), song, trackId);
                if (instance == nullptr) {
                    AppendLoadError(errors, source->file.Text());
                    return;
                }
            }
        } else {
            // Acquired before the old instance is released, so a failure returns with the
            // instrument still playing what it had.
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

    // Reached only when the old kind was not a plug-in and the source has no saved state file,
    // because the routes above return in the other cases.
    if (source->kind == kVSTi) {
        VSTiInstance* instance = gSources->AcquireInstance(file.Text(), song, trackId);
        if (instance == nullptr) {
            AppendLoadError(errors, file.Text());
            return;
        }
        std::vector<uint8> state;
        // A source with a live instance passes on its current plug-in state; without one, or with
        // an empty state, the stored program is selected instead.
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
        // A SoundFont preview plays on its reserved channel instead of the owner's, for example id
        // -2 on channel 30. Ids outside -1 to -5 keep the owner's channel.
        if (song == nullptr)
            if (uint8* preview = PreviewChannel(trackId))
                channel_ref = preview;
        // Negative means that no reference was taken above, or that taking it failed, so the file
        // is requested here.
        if (newSoundFont < 0)
            newSoundFont = gSources->AcquireSoundFont(source_index, file.Text());
        sfont_id = newSoundFont;
        // An unset channel (255) skips the selection, but the SoundFont reference is still held.
        if (sfont_id >= 0 && Channel() != kChannelUnset)
            gSources->ProgramSelect(sfont_id, program, bank_msb, Channel() - 1);
    }
    // A MIDI preview sends its program at once; for a track nothing is sent from here.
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
    // Must precede CopyFields: once kind is replaced, Release would look at the wrong handle and
    // the old reference would be lost.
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
    // Release leaves the descriptive fields alone, so settings may point at this very instrument
    // and still be read below.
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
    // The settings may describe another kind, in which case their fields are kept and no plug-in
    // is loaded.
    if (kind != kVSTi)
        return;
    VSTiInstance* instance = gSources->InstantiateVSTi(pluginName, song, trackId, number);
    if (instance == nullptr) {
        AppendLoadError(errors, pluginName);
        return;
    }
    // A saved state takes precedence over the program numbers. With neither state nor settings,
    // the plug-in is left at its own defaults.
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
    // Without a library instrument for the plug-in, the instance is not adopted and no reference
    // is taken, though the previous source has already been given back.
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
    // Balances the ReleaseInstance that a later Release makes; without it, that call would give
    // back a reference belonging to another holder.
    gSources->RetainInstance(instance);
}

const char* InstrumentFunctionName(int32 index, uint32* flag) {
    static const char* const kNames[6] = {"Solo", "Harmony", "Bass", "Percussion", "Arpeggiated", "Sound FX"};
    if (index < 0 || index > 5)
        return nullptr;
    // Each index has its own bit, so functions can be combined in a mask: index 2, "Bass", gives
    // 4.
    if (flag != nullptr)
        *flag = 1u << index;
    return kNames[index];
}

const char* PathFileName(const char* path) {
    if (path == nullptr)
        return nullptr;
    const char* cut = LastSeparator(path);
    // The result points into path and lives only as long as it does. A backslash wins over a
    // slash, so "a\b/c.sf2" gives "b/c.sf2", and a trailing separator gives an empty string, not
    // null.
    return cut != nullptr ? cut + 1 : nullptr;
}

const char* PathFileNameOrSelf(const char* path) {
    const char* name = PathFileName(path);
    return name != nullptr ? name : path;
}
