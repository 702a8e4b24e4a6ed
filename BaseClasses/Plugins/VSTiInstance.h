#pragma once
// One loaded VST 2 plug-in: its library, its effect, a copy of its description, its names, the two event
// lists through which MIDI reaches it, the held-note table and its listeners. It is the only place that
// calls the plug-in's dispatcher, parameter and process entries. Everything but ProcessEvents and Process
// runs on the main thread (the roster posts it there).

#include "BaseClasses/Core/LiveEventQueue.h"
#include "BaseClasses/Core/MIDIEventList.h"
#include "BaseClasses/Core/VstAbi.h"
#include "CORVEX/UtilityKit/CxLibrary.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <memory>
#include <vector>

class CxLooper;
class VSTiEditorWindow;

class VSTiInstance {
public:
    // Load flags.
    static constexpr uint32 kAcceptInstrument = 0x1;
    static constexpr uint32 kAcceptEffect = 0x2;
    static constexpr uint32 kNoEditorWindow = 0x80;

    // Load results (status).
    static constexpr int32 kLoaded = 0;
    static constexpr int32 kNoEffect = -1;
    static constexpr int32 kCrashed = -2;
    static constexpr int32 kInstrumentRefused = -3;
    static constexpr int32 kEffectRefused = -4;
    static constexpr int32 kLibraryFailed = -5;
    static constexpr int32 kNoEntry = -6;

    // The longest block a process call renders; longer calls are cut.
    static constexpr int32 kMaxFrames = 22000;
    // Channel counts beyond this are taken for a broken effect.
    static constexpr int32 kMaxChannels = 1024;
    // A plug-in's text answers are written into scratch of this size, then cut.
    static constexpr int32 kNameScratch = 1024;

    using TimeInfoProvider = void (*)(VstTimeInfo* info, int32 flags);

    VSTiInstance(const char* path, uint32 loadFlags);
    ~VSTiInstance();
    VSTiInstance(const VSTiInstance&) = delete;
    VSTiInstance& operator=(const VSTiInstance&) = delete;

    int32 GetStatus() const { return status; }
    void AddListener(CxLooper* looper, void* cookie);
    // A null looper removes every listener.
    void RemoveListener(CxLooper* looper, void* cookie);
    void Start(int32 rate, int32 size);
    void Resume();
    void Stop();
    void ProcessEvents(VstEvents* events);
    // inputs and outputs are the caller's arrays; outputs[0] and outputs[1] receive the first two outputs.
    // Inputs read silence and outputs beyond the second go to a buffer of the instance's own.
    void ProcessReplacing(float** inputs, float** outputs, int32 frames);
    void SetTimeInfoProvider(TimeInfoProvider provider) { timeInfoProvider = provider; }
    // The dispatcher, or 0 without an effect.
    VstIntPtr Dispatch(int32 opcode, int32 index, VstIntPtr value, void* ptr, float opt = 0.0f);

    // Programs and state.
    int32 GetProgramName(char* buffer, int32 bufferSize);
    VstIntPtr SetProgram(int32 program);
    // Fills name (at least 32 bytes, cut at nameSize - 1).
    void GetProgramNameIndexed(int32 index, char* name, int32 nameSize);
    bool GetMidiProgramName(int32 index, int32 channel, MidiProgramName* program, char* path, int32 pathSize);
    bool SendProgramChange(int32 program, int32 bankMsb, int32 bankLsb, uint8 channel);
    // The state as bytes: the plug-in's chunk (copied) or the parameter set. The size (0: none).
    int32 GetState(std::vector<uint8>& state);
    void SetState(const uint8* data, int32 size);
    void SetParameterByName(const char* name, float value, int32 hint);
    // The fingerprint that tells a state already given from a new one: size and 64-bit FNV-1a; never 0.
    static uint64 StateFingerprint(const uint8* data, int32 size);

    // Whether the instance with that serial still exists. Calls posted for later carry the pointer and the
    // serial, so that one arriving after its instance is gone (or a new one at the same address) does
    // nothing.
    static bool IsLive(const VSTiInstance* instance, uint32 serial);
    // Closes the plug-in's editor and destroys its window (the main thread, before deletion).
    void CloseEditorWindow();

    // The fields (names as the rest of the system uses them).
    MIDIEventList blockEvents;
    MIDIEventList timedEvents;
    // What the live keyboard and controls play, delivered before the timed events of the next block.
    LiveEventQueue liveEvents;
    uint8 heldNotes[16][128] = {};
    int32 vstVersion = 1;
    int32 numPrograms = 0;
    int32 numParams = 0;
    int32 numInputs = 0;
    int32 numOutputs = 0;
    VstIntPtr resvd1 = 0;
    VstIntPtr resvd2 = 0;
    int32 initialDelay = 0;
    void* object = nullptr;
    void* user = nullptr;
    int32 uniqueID = 0;
    int32 version = 0;
    int32 flags = 0;
    bool isSynth = false;
    bool hasEditor = false;
    bool hasMidiProgramNames = false;
    bool programChunks = false;
    CxString effectName;
    CxString vendorString;
    CxString productString;
    int32 blockSize = 512;
    float sampleRate = 48000.0f;
    // Set by a program change the render thread plays while the interface asks the plug-in about it.
    std::atomic<int32> currentProgram{0};
    std::atomic<bool> running{false};
    CxString fileName;
    // Set from the interface while the render thread multiplies by it.
    std::atomic<float> gain{1.0f};
    TimeInfoProvider timeInfoProvider = nullptr;
    VstTimeInfo timeInfo = {};
    int32 status = kNoEffect;
    CxLibrary library;
    // The window the plug-in's editor is open in; null without one.
    std::unique_ptr<VSTiEditorWindow> editorWindow;
    AEffect* effect = nullptr;
    char editorTitle[256] = {};
    std::atomic<int32> stateChanged{1};
    uint64 stateChecksum = 0;
    // Signed maxima of the mixed output; the level meter reads and resets them.
    std::atomic<float> peakLeft{0.0f};
    std::atomic<float> peakRight{0.0f};
    // Unique among the instances of this run.
    const uint32 serial;

    struct Listener {
        CxLooper* looper;
        void* cookie;
    };
    // A copy, for the host callback's notices.
    std::vector<Listener> CopyListeners() const;

private:
    void Load(const char* path, uint32 loadFlags);
    void OpenEditorWindow();
    void ReadNames();
    CxString AskText(int32 opcode);

    std::vector<Listener> mListeners;
    // Whether the plug-in's editor was opened (it is not after a crash while opening).
    bool mEditorOpen = false;
    std::unique_ptr<float[]> mSilence;
    std::unique_ptr<float[]> mDiscard;
    std::vector<float*> mInputs;
    std::vector<float*> mOutputs;
};
