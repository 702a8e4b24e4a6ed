#pragma once
// InspectorOptions: the options inspector pages remember from one run to the next in their own preference
// message, which their context hands to the settings store when it ends. Each options record reads its
// keys when its page is built (a missing key takes its default, written at once) and writes them when the
// page goes; OptionsContext<T> is a context that does both for one record.

#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxWeakRef.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <vector>

class CxMessage;

struct MasterTrackOptions {
    static constexpr const char* kContextName = "MasterTrack";
    uint8 openprgb = 0;
    uint8 remrepch = 0;
    int32 keeprhy = 0;
    void Read(CxMessage& preferences);
    void Write(CxMessage& preferences) const;
};

struct StructureOptions {
    static constexpr const char* kContextName = "Structure";
    int32 show_timecode = 1;
    int32 show_length = 1;
    void Read(CxMessage& preferences);
    void Write(CxMessage& preferences) const;
};

struct NoteOptions {
    static constexpr const char* kContextName = "Note";
    int32 quantize_option = 0;
    int32 adjust_start = 1;
    int32 adjust_duration = 1;
    void Read(CxMessage& preferences);
    void Write(CxMessage& preferences) const;
};

struct TimelineOptions {
    static constexpr const char* kContextName = "Timeline";
    int32 primarytime = 2;
    int32 secondarytime = 8;
    int32 displaybars = 1;
    int32 displaystruc = 1;
    void Read(CxMessage& preferences);
    void Write(CxMessage& preferences) const;
};

struct TransportOptions {
    static constexpr const char* kContextName = "Transport";
    int32 rec2newtrk = 0;
    void Read(CxMessage& preferences);
    void Write(CxMessage& preferences) const;
};

// The song's metronome and, with phraseEditor, the phrase editor's own (which adds its tempo and beats).
struct MetronomeOptions {
    static constexpr const char* kContextName = "Metronome";
    static constexpr const char* kPhraseEditorContextName = "PhraseEditorMetronome";
    explicit MetronomeOptions(bool phraseEditor = false) : phraseEditor(phraseEditor) {}
    bool phraseEditor = false;
    // Off at every start: not a preference.
    bool enabled = false;
    uint8 vst_channel = 1;
    float tempo = 120.0f;
    int32 sig = 4;
    int16 strong_note = 49;
    int16 weak_note = 49;
    int32 strong_velocity = 120;
    int32 weak_velocity = 80;
    CxString instr_grp{"QVClick.sf2"};
    CxString instr_nam{"Click"};
    // Only a plug-in metronome has a gain and a state of its own to keep; the others leave the stored ones.
    bool isPlugin = false;
    float metronomegain = 1.0f;
    std::vector<uint8> metronomestate;
    // The plug-in instance the stored state went into last (never dereferenced).
    const void* restoredInstance = nullptr;
    void Read(CxMessage& preferences);
    void Write(CxMessage& preferences) const;
};

// A context whose options record is read from its preference message when it is built and written back
// before the context hands the message on.
template <typename TOptions> class OptionsContext : public Context {
public:
    OptionsContext(const char* name, Context* parent, TOptions initial = TOptions())
        : Context(name, parent), options(initial) {
        options.Read(*EnsurePreferences());
    }
    explicit OptionsContext(Context* parent) : OptionsContext(TOptions::kContextName, parent) {}
    ~OptionsContext() override {
        // A page editing the record on another thread finishes its edit first; later ones find it gone.
        lifetime.Invalidate();
        options.Write(*EnsurePreferences());
    }

    TOptions options;
    // For pages that may outlive the context: they hold a CxWeakRef on it (value: the record) and lock
    // it around each use.
    CxWeakRefList lifetime;
};
