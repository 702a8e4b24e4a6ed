#pragma once
// InstrumentDB: the library of every instrument a track can take: the General MIDI programs and drum
// sounds, MIDI device programs, SoundFont presets, the programs and saved states of VST instruments and
// the outputs of the companion plug-in. Each record's object is an Instrument that tracks and previews
// copy with Instrument::Load; the library's own instruments are never activated.
//
// An instrument group, for the lookups here, is the record's library file name without folder and
// extension ("GeneralMIDI", "default-GM.sf2" for that SoundFont's instrument file "default-GM.sf2.qvINST",
// "Synth.so" for a plug-in's), not the group path of the library base. Group names compare exactly.
//
// Besides instruments, the files hold plug-in settings lines ("vstiplugin"): the library keeps each
// plug-in's first line whole and writes it back before the first instrument of that plug-in in a file.
// Lookups run on the main thread and take no lock; they share one group iteration cache.

#include <memory>
#include <string>
#include <vector>

#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/PropertyList.h"

class Instrument;
class TagSet;

class InstrumentDB : public Database2 {
public:
    // One plug-in's settings: its file name, the "vstiplugin" value and a copy of the whole line.
    struct VSTiPluginEntry {
        CxString file_name;
        CxString path;
        std::unique_ptr<PropertyList> properties;
    };

    static constexpr const char* kExtension = "qvINST";
    static constexpr const char* kGeneralMidiFile = "GeneralMIDI.qvINST";
    static constexpr const char* kPercussionFile = "GeneralMIDIPercussion.qvINST";
    static constexpr const char* kHeaderTitle = "Instrument Database";
    static constexpr const char* kHeaderFormat =
        "format: _name=<name>; kind=<MIDI|VSTI|SF2>; _program=<prg>; category=<cat>; function=<fn>;";

    // The well-known groups and names. The program's piano and General MIDI SoundFont is the one the
    // first start imports; its piano is its bank 0, program 0, whatever the SoundFont calls it.
    static constexpr const char* kPianoGroup = "default-GM.sf2";
    // The same SoundFont under its own name, where the system has no "default-GM.sf2" link to it.
    static constexpr const char* kInstalledPianoGroup = "FluidR3_GM.sf2";
    static constexpr const char* kPianoName = "Acoustic Grand Piano";
    static constexpr const char* kGeneralMidiGroup = "GeneralMIDI";
    static constexpr const char* kFallbackName = "Acoustic Piano";
    static constexpr const char* kPercussionGroup = "GeneralMIDIPercussion";
    static constexpr const char* kDefaultPercussionName = "Side Stick";
    static constexpr const char* kVSTOutputGroup = "VST Output";
    static constexpr const char* kGeneralMidiSoundFont = "default-GM.sf2";

    // Loads "GeneralMIDI.qvINST" and "GeneralMIDIPercussion.qvINST" of the folder, then every
    // "MIDI_*.qvINST" and "Custom*.qvINST" in and below it. A null folder loads nothing.
    explicit InstrumentDB(const char* folder);
    ~InstrumentDB() override;

    int32 ReadRecord(Record2* record, PropertyList* line) override;
    void WriteRecord(Record2* record, PropertyList* out) override;
    void WriteHeader(PropertyList* out) override;
    void DeleteObject(Record2* record) override;
    // "instkind": "1" MIDI, "4" VST instrument, "2" SoundFont, "8" audio (bits, for filters).
    bool ColumnValue(Record2* record, const char* key, char* out, int32 outSize) override;
    // Removes the keys the instrument writer writes, so that the tags do not repeat them.
    virtual void RemoveInstrumentTags(TagSet* tags);
    // Puts the instrument's keys into the record's tags, as the writer would write them.
    virtual void SetInstrumentTags(Record2* record);

    static Instrument* InstrumentOf(const Record2* record);

    // Groups.
    CxString RecordPath(const Record2* record) const;
    int32 CountGroups();
    // The group at the index (clamped to the groups); null for a negative index or without groups. The
    // text lives until the next call.
    const char* GroupName(int32 index);

    // Lookups. FindInstrument and InstrumentInGroup return null when nothing fits; the others fall back
    // to the first record's instrument and are null only for an empty library.
    Instrument* FindInstrument(const char* group, const char* name);
    Instrument* InstrumentInGroup(const char* group, int32 index, Record2** record = nullptr);
    Instrument* FindGeneralMidiProgram(int32 program);
    Instrument* FindProgramInGroup(int32 program, const char* group);
    Instrument* FindDrumKitInGroup(const char* group);
    Instrument* DefaultPercussionInstrument();
    Instrument* VSTOutputInstrument();

    // The instrument new tracks and previews get (null only for an empty library): outside bridge mode
    // the piano SoundFont's piano, else General MIDI's "Acoustic Piano" on the first MIDI output, else the
    // first record's; in bridge mode the first "VST Output" instrument, else the first record's.
    Instrument* DefaultInstrument();
    // Assigns that instrument, every member as it is, to the target; nothing without one.
    void CopyDefaultInstrument(Instrument* target);
    // The General MIDI SoundFont's file name, or "".
    CxString GeneralMidiSoundFontName();

    // Sound-source instrument files: beside the source ("<path>.qvINST"), else in the library folder
    // under the source's file name. 1 when one was loaded, 0 when the source or both files are missing.
    int32 LoadInstrumentFileOf(const char* path, uint8 applyView);
    bool HasInstrumentFileOf(const char* path) const;
    void RemovePluginInstruments(const char* fileName);
    void RemoveSoundFontInstruments(const char* path);
    int32 CountInstrumentsInFileOf(const Instrument* instrument) const;
    const char* Folder() const { return GetDefaultPath(); }

    // Saves a plug-in's state as a new VST instrument: the state file "<plug-in>-<name> (VSTi).qvVSTI"
    // in the library folder, and a record with a name unique among the plug-in's instruments, appended
    // to the plug-in's instrument file. Null (and nothing added) when the state file was not written.
    Record2* AddVSTiInstrument(const char* pluginFile, const void* state, int32 stateSize, const char* name,
                               int32 channel);
    // The settings of a plug-in by its file name, ignoring ASCII case; null when unknown.
    PropertyList* PluginProperties(const char* pluginFile);
    const char* PluginPath(const char* pluginFile) const;
    // The roster's look-up of a plug-in's path and "create_new_instance" option (1 when missing), through
    // the global library.
    static bool LookupPlugin(const char* fileName, CxString* path, int32* createNewInstance);

    CxOwningList<VSTiPluginEntry> plugin_entries;
    std::vector<int32> group_files;
    int32 group_files_record_count = 0;

private:
    void RefreshGroups();
    const VSTiPluginEntry* FindPluginEntry(const char* pluginFile) const;
    // The candidate is taken when no instrument of the group has that name.
    bool NameTaken(const char* group, const char* candidate);
    Instrument* FirstInstrument() const;

    // The group iteration cache.
    std::string last_group;
    int32 last_index = -2;
    int32 last_position = -1;
    std::string group_name_buffer;
};
