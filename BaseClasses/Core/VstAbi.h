/* The binary interface of VST 2 plug-ins, written from the published numbers and layouts (LP64, x86-64
   Linux). It is C as well as C++, so that the test plug-ins are built from the same declarations. Every
   number is pinned by hand and every layout is checked by an assertion: a plug-in built from this header
   could not catch a wrong one. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* As wide as a pointer, so one argument or result can carry a number or an address depending on
   the opcode. */
typedef intptr_t VstIntPtr;
typedef struct AEffect AEffect;

/* The plug-in's way into the host. A plug-in may call it from inside its entry function, before
   the host has an AEffect, so the effect argument can be null and the host has to be ready to
   answer by then. */
typedef VstIntPtr (*audioMasterCallback)(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value,
                                         void* ptr, float opt);
/* One function serves every opcode; which of index, value, ptr and opt mean something depends on
   the opcode. */
typedef VstIntPtr (*AEffectDispatcherProc)(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value,
                                           void* ptr, float opt);
typedef void (*AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs, int32_t frames);
typedef void (*AEffectProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs, int32_t frames);
typedef void (*AEffectSetParameterProc)(AEffect* effect, int32_t index, float value);
typedef float (*AEffectGetParameterProc)(AEffect* effect, int32_t index);
/* The plug-in's exported entry function. The returned structure belongs to the plug-in, and its
   magic has to equal kEffectMagic before other fields are relied on. */
typedef AEffect* (*VstPluginEntryProc)(audioMasterCallback host);

/* 'VstP' */
#define kEffectMagic 0x56737450

/* Bits of AEffect::flags. A synth with an editor and processReplacing has at least 0x1 + 0x10 +
   0x100 = 0x111. */
#define effFlagsHasEditor 0x1
#define effFlagsCanReplacing 0x10
/* The plug-in saves its state as an opaque block through effGetChunk and effSetChunk, not as a
   list of parameter values. */
#define effFlagsProgramChunks 0x20
#define effFlagsIsSynth 0x100

/* Shared memory between separately built binaries: field order, widths and padding must not
   change. Each pointer is aligned to 8 bytes, so 4 bytes of padding follow magic, and 4 more
   follow flags (offset 56) to put resvd1 at 64. */
struct AEffect {
    int32_t magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process; /* the old accumulating process; never called */
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    /* For the plug-in's own use, while user is left to the host. */
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    /* Fills the structure up to its published size: processDoubleReplacing ends at 136, and 136 +
       56 = 192. */
    char future[56];
};

/* Dispatcher opcodes (host to plug-in). */
enum {
    /* Values are written out because the numbering has gaps; letting the compiler count would
       shift every opcode after one. */
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    /* The sample rate travels in opt, the block size in value. */
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    /* value 1 switches processing on and 0 off; rate and block size are set while it is off. */
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    /* The plug-in stores the address of its block through ptr and returns the length in bytes. The
       memory stays the plug-in's, so the host copies it. */
    effGetChunk = 23,
    effSetChunk = 24,
    /* Sent ahead of the processReplacing call the events belong to. The events have to stay in
       memory until that call is over. */
    effProcessEvents = 25,
    effGetProgramNameIndexed = 29,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effCanDo = 51,
    effIdle = 53,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effGetMidiProgramName = 62,
    effGetMidiProgramCategory = 64
};

/* Host callback opcodes (plug-in to host). */
enum {
    /* These numbers overlap the dispatcher's (0 is also effOpen); only the function called tells
       the two sets apart. */
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,
    audioMasterGetTime = 7,
    audioMasterNeedIdle = 14,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44
};

#define kVstLangEnglish 1

/* Bits of VstTimeInfo::flags. The Valid bits tell the plug-in which fields it may use: playing
   with position and tempo filled in is 0x2 + 0x200 + 0x400 = 0x602. */
#define kVstTransportChanged 0x1
#define kVstTransportPlaying 0x2
#define kVstTransportCycleActive 0x4
#define kVstPpqPosValid 0x200
#define kVstTempoValid 0x400
#define kVstBarsValid 0x800
#define kVstCyclePosValid 0x1000
#define kVstTimeSigValid 0x2000

/* The eight doubles come first and fill 64 bytes, so the six 32-bit fields follow without padding:
   64 + 24 = 88. */
typedef struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    int32_t flags;
} VstTimeInfo;

/* Value of the type field that marks a VstEvent pointer as really pointing to a VstMidiEvent. */
#define kVstMidiType 1
#define kVstMidiEventIsRealtime 1

/* The general form of an event. Its first four fields match those of VstMidiEvent, so type can be
   read before the pointer is cast. */
typedef struct VstEvent {
    int32_t type;
    int32_t byteSize;
    /* deltaFrames counts sample frames from the start of the coming block. */
    int32_t deltaFrames;
    int32_t flags;
    char data[16];
} VstEvent;

typedef struct VstMidiEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    /* Up to three MIDI bytes, status first; the fourth pads the field. */
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
} VstMidiEvent;

/* The count, a reserved word and the event pointers; plug-ins read numEvents entries. */
typedef struct VstEvents {
    /* The two slots of events are only the declared minimum. A longer list needs a larger
       allocation: three events take 16 + 3 * 8 = 40 bytes. */
    int32_t numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
} VstEvents;

/* The four chars after name fill 68 to 71, which puts parentCategoryIndex at 72 without padding. */
typedef struct MidiProgramName {
    int32_t thisProgramIndex;
    char name[64];
    char midiProgram;
    char midiBankMsb;
    char midiBankLsb;
    char reserved;
    int32_t parentCategoryIndex;
    int32_t flags;
} MidiProgramName;

typedef struct MidiProgramCategory {
    int32_t thisCategoryIndex;
    char name[64];
    int32_t parentCategoryIndex;
    int32_t flags;
} MidiProgramCategory;

/* The plug-in answers effEditGetRect with a pointer to one of these; the width is right - left and
   the height bottom - top. */
typedef struct ERect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
} ERect;

#ifdef __cplusplus
}
#include <cstddef>
/* Checked in C++ builds only; C sources get the same declarations without these assertions. */
static_assert(sizeof(AEffect) == 192, "AEffect layout");
static_assert(offsetof(AEffect, dispatcher) == 8 && offsetof(AEffect, setParameter) == 24 &&
                  offsetof(AEffect, getParameter) == 32 && offsetof(AEffect, numPrograms) == 40 &&
                  offsetof(AEffect, numParams) == 44 && offsetof(AEffect, numInputs) == 48 &&
                  offsetof(AEffect, numOutputs) == 52 && offsetof(AEffect, flags) == 56 &&
                  offsetof(AEffect, resvd1) == 64 && offsetof(AEffect, resvd2) == 72 &&
                  offsetof(AEffect, initialDelay) == 80 && offsetof(AEffect, object) == 96 &&
                  offsetof(AEffect, user) == 104 && offsetof(AEffect, uniqueID) == 112 &&
                  offsetof(AEffect, version) == 116 && offsetof(AEffect, processReplacing) == 120,
              "AEffect field offsets");
static_assert(sizeof(VstTimeInfo) == 88 && offsetof(VstTimeInfo, ppqPos) == 24 &&
                  offsetof(VstTimeInfo, tempo) == 32 && offsetof(VstTimeInfo, timeSigNumerator) == 64 &&
                  offsetof(VstTimeInfo, flags) == 84,
              "VstTimeInfo layout");
static_assert(sizeof(VstMidiEvent) == 32 && offsetof(VstMidiEvent, midiData) == 24, "VstMidiEvent layout");
static_assert(sizeof(VstEvent) == 32, "VstEvent layout");
static_assert(offsetof(VstEvents, events) == 16, "VstEvents layout");
static_assert(sizeof(MidiProgramName) == 80 && offsetof(MidiProgramName, parentCategoryIndex) == 72,
              "MidiProgramName layout");
static_assert(sizeof(MidiProgramCategory) == 76, "MidiProgramCategory layout");
static_assert(sizeof(ERect) == 8, "ERect layout");
#endif
