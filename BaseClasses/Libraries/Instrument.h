#pragma once
// Instrument: what a track, a preview or an instrument-library record plays through: a MIDI output
// program, a hosted VST instrument, a SoundFont preset, or nothing (an audio track). A track gets its
// instrument by copying a library instrument with Load, which also activates the sound source for it.
// The sources are shared and reference-counted by their hosts (plug-in instances by the roster,
// SoundFont files by the synthesiser); an active instrument holds exactly one reference and gives it
// back when it changes or dies.
//
// An instrument does not own its channel or output port: channel_ref and output_port_ref point at the
// owner's, which the owner sets before loading. A fresh instrument points at shared constants; since
// restoring a saved plug-in state moves the owner to the saved channel, such a restore first gives an
// instrument still pointing at a shared constant a channel byte of its own, so that no other preview
// changes with it.
//
// The calls into the roster, the synthesiser and the MIDI engine go through InstrumentSources, so that
// tests can watch them. Everything here runs on the thread that edits tracks and previews.

#include <vector>

#include "BaseClasses/Libraries/InstrumentCategory.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

struct Record2;
class Song;
class VSTiInstance;

// The sound-source operations an instrument uses. The default, which the session installs
// (EngineInstrumentSources), forwards to the VST instrument roster, the SoundFont synthesiser and the MIDI
// engine.
class InstrumentSources {
public:
    virtual ~InstrumentSources() = default;

    // Plug-ins. AcquireInstance may share an instance of the song; InstantiateVSTi always loads anew and
    // gives the instance the number (0 or -1 for none). Both hold one reference for the caller.
    virtual VSTiInstance* AcquireInstance(const char* plugin, Song* song, int32 trackId) = 0;
    virtual VSTiInstance* InstantiateVSTi(const char* plugin, Song* song, int32 trackId, int32 number) = 0;
    virtual void ReleaseInstance(VSTiInstance* instance) = 0;
    virtual void RetainInstance(VSTiInstance* instance) = 0;
    virtual int32 InstanceNumber(VSTiInstance* instance) = 0;
    virtual bool GetPluginState(VSTiInstance* instance, std::vector<uint8>& state) = 0;
    virtual void SetPluginState(VSTiInstance* instance, const uint8* data, int32 size) = 0;
    virtual void PostSetProgram(VSTiInstance* instance, int32 program) = 0;
    virtual void SendBankAndProgram(VSTiInstance* instance, int32 program, int32 bankMsb, int32 bankLsb,
                                    uint8 channel) = 0;
    virtual void Suspend(VSTiInstance* instance) = 0;
    virtual void Resume(VSTiInstance* instance) = 0;
    // The plug-in's index in the roster's list (-1 when unknown) and the path at an index ("" when none).
    virtual int32 FindPlugin(const char* pathOrName) = 0;
    virtual CxString PluginPath(int32 index) = 0;
    // The plug-in name an instance reports, under which its instruments are grouped.
    virtual CxString InstancePluginName(VSTiInstance* instance) = 0;

    // SoundFonts: the folder table, shared loads, preset selection on a 0-based channel.
    virtual int32 FolderIndex(const char* folder) = 0;
    // The folder at the index, or null when the table has none there.
    virtual const char* FolderAt(int32 index) = 0;
    virtual int32 AcquireSoundFont(int32 folderIndex, const char* file) = 0;
    virtual void ReleaseSoundFont(int32 sfontId) = 0;
    virtual int32 ProgramSelect(int32 sfontId, int32 program, int32 bank, int32 channel) = 0;

    // MIDI: bank select MSB, LSB and program change on the 0-based channel, each only when 0 to 127.
    virtual void SendProgramChange(int32 channel, int32 program, int32 bankMsb, int32 bankLsb,
                                   int32 port) = 0;

    // The sources in use; SetCurrent(null) restores the default. Returns the previous ones.
    static InstrumentSources* Current();
    static InstrumentSources* SetCurrent(InstrumentSources* sources);
    // The sources SetCurrent(null) restores, made current too unless others are installed.
    static void SetDefault(InstrumentSources* sources);
};

class Instrument {
public:
    // Kinds.
    static constexpr uint32 kMidi = 0;
    static constexpr uint32 kVSTi = 1;
    static constexpr uint32 kSoundFont = 2;
    static constexpr uint32 kAudio = 3;
    static constexpr uint8 kChannelUnset = 255;

    Instrument();
    // Gives the sound source back first.
    ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    // The destructor, then the memory when bit 0 of the flag is set (heap instruments).
    static void Delete(Instrument* instrument, int32 flag);
    // Gives the sound source back without touching anything else.
    void Release();

    // Makes this instrument a copy of the source and activates its sound source for the owner (a
    // track: its song and id; a preview: a null song and a negative id). Failures are appended to errors.
    void Load(const Instrument* source, Song* song, int32 trackId, CxString* errors);
    // The copy of a track read from a composition: activates a SoundFont, loads no plug-in.
    void AssignWithoutPlugin(const Instrument* source, Song* song, int32 trackId, CxString* errors);
    // Activates the named plug-in with the settings (null: the library's first instrument of the plug-in).
    void LoadVSTiByName(const char* pluginName, Song* song, int32 trackId, const Instrument* settings,
                        CxString* errors);
    // Uses an instance that is already loaded, taking one reference on it.
    void UseVSTiInstance(VSTiInstance* instance, Song* song, int32 trackId, CxString* errors);
    VSTiInstance* GetVSTi() const { return kind == kVSTi ? vsti : nullptr; }

    // Copies the fields a copy carries (names, record, values, file, chunk, send_bank_select); the
    // sound source and the owner's references stay.
    void CopyFields(const Instrument& source);
    // Gives this instrument's sound source back, then assigns every member as it is (the library's
    // instruments hold no source); a source channel byte of the instrument's own becomes the target's.
    void AssignAll(const Instrument& source);

    // The owner's channel (1-based) and output port.
    uint8 Channel() const { return channel_ref != nullptr ? *channel_ref : kChannelUnset; }
    int32 OutputPort() const { return output_port_ref != nullptr ? *output_port_ref : -1; }
    // Whether channel_ref points at one of the shared constants.
    bool UsesSharedChannel() const;

    // The shared constants: the default channel 1, the preview channels for ids -1 to -5, port -1.
    static uint8* DefaultChannel();
    // Null for ids outside -1 to -5.
    static uint8* PreviewChannel(int32 trackId);
    static int32* DefaultOutputPort();

    CxString name;
    Record2* record = nullptr;
    CxString category;
    int32 function = 0;
    int32 chord = 0;
    int32 program = -1;
    int32 bank_msb = -1;
    int32 bank_lsb = -1;
    uint32 kind = kMidi;
    int32 source_index = -1;
    CxString file;
    CxString chunk;
    int32 chunk_channel = 0;
    VSTiInstance* vsti = nullptr;
    int32 sfont_id = -1;
    uint8 send_bank_select = 0;
    uint8* channel_ref;
    int32* output_port_ref;
    // The channel byte a state restore moves a shared-channel owner to.
    uint8 own_channel = 1;

private:
    // Queues the program for the plug-in: bank select and program change events, or its own call.
    void SetPluginProgram(VSTiInstance* instance, const Instrument& values) const;
    // Reads the saved state of chunk and gives it to the instance; the owner takes chunk_channel.
    void RestoreSavedState(VSTiInstance* instance);
    void SetOwnerChannel(uint8 channel);
};

// The name and flag of function index 0 to 5 ("Solo" ... "Sound FX"); null (flag untouched) otherwise.
const char* InstrumentFunctionName(int32 index, uint32* flag);
// The part after the last backslash, else after the last slash; null when there is neither.
const char* PathFileName(const char* path);
// The same, but the whole path when it has no separator.
const char* PathFileNameOrSelf(const char* path);
