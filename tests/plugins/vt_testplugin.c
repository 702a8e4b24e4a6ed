/* The test plug-ins: one source, built in variants by -D switches (see CMakeLists.txt). Each logs the
   dispatcher calls it receives, which the tests read through vt_test_log_*. C, so that a variant may
   export its entry under the name "main". */
#include "BaseClasses/Core/VstAbi.h"

#include <stdio.h>
#include <string.h>

/* Once this many calls are logged, further ones are dropped until the log is cleared, so the
   oldest entries are the ones kept. */
#define LOG_CAPACITY 512

typedef struct LogEntry {
    int32_t opcode;
    int32_t index;
    long long value;
    float opt;
} LogEntry;

/* Only the entries below gLogCount are valid. */
static LogEntry gLog[LOG_CAPACITY];
static int gLogCount = 0;
/* The start value tells the tests that the host was never asked, since an answer of the host
   overwrites it. */
static long long gEntryCallbackAnswer = -12345;

static void Log(int32_t opcode, int32_t index, VstIntPtr value, float opt) {
    if (gLogCount < LOG_CAPACITY) {
        gLog[gLogCount].opcode = opcode;
        gLog[gLogCount].index = index;
        gLog[gLogCount].value = (long long)value;
        gLog[gLogCount].opt = opt;
        ++gLogCount;
    }
}

/* Default visibility keeps the function exported even from a library built with hidden symbols. */
__attribute__((visibility("default"))) int vt_test_log_count(void) {
    return gLogCount;
}
/* Gives the opcode of the call, or -1 when i is outside the log. Either output pointer may be null
   if the caller does not want that value. */
__attribute__((visibility("default"))) int vt_test_log_entry(int i, int* index, long long* value) {
    if (i < 0 || i >= gLogCount)
        return -1;
    if (index)
        *index = gLog[i].index;
    if (value)
        *value = gLog[i].value;
    return gLog[i].opcode;
}
__attribute__((visibility("default"))) void vt_test_log_clear(void) {
    /* The entries stay in place and are overwritten as new calls come in. */
    gLogCount = 0;
}
/* What the host callback answered to audioMasterVersion asked from inside the entry point. */
__attribute__((visibility("default"))) long long vt_test_entry_callback_answer(void) {
    return gEntryCallbackAnswer;
}

#define NUM_PARAMS 3
#define NUM_PROGRAMS 2
#define MAX_FRAMES 8192

static const char* kParamNames[NUM_PARAMS] = {"Volume", "Cutoff", "Resonance"};
/* The first value, Volume, scales the level of new notes. */
static float gParams[NUM_PARAMS] = {0.5f, 0.25f, 0.75f};
static int gProgram = 0;
/* Names are written with a room of 24, so at most 23 characters and a terminator land in these 32
   bytes. */
static char gProgramName[NUM_PROGRAMS][32] = {"Init", "Bright"};
static audioMasterCallback gHost = 0;
/* There is one effect for the whole library: calling the entry again sets up this same object
   anew. */
static AEffect gEffect;
/* The sounding level per frame of the next block: a note-on sets velocity/127 x Volume from its frame on,
   a note-off clears it. */
static float gLevel = 0.0f;
/* Note changes wait here from effProcessEvents until the next processed block, which uses them up.
   The frame and level at the same position belong together. */
static int gPendingFrame[64];
static float gPendingLevel[64];
static int gPendingCount = 0;
#ifdef VT_CHUNK
static unsigned char gChunk[5] = {1, 2, 3, 4, 5};
static unsigned char gReceivedChunk[16];
#endif
#ifdef VT_EDITOR
#ifndef VT_NULL_RECT
/* The order is top, left, bottom, right, so the editor is 400 wide and 300 high. */
static ERect gRect = {0, 0, 300, 400};
#endif
static void* gEditorWindow = 0;

/* The window id the editor was opened with (0 while closed). */
__attribute__((visibility("default"))) unsigned long long vt_test_editor_window(void) {
    return (unsigned long long)(size_t)gEditorWindow;
}

/* Asks the host for a new editor size, as an editor whose content grew does. */
__attribute__((visibility("default"))) long long vt_test_request_size(int width, int height) {
    /* The width travels as the index and the height as the value. The answer is -1 when there is
       no host callback. */
    return gHost ? (long long)gHost(&gEffect, audioMasterSizeWindow, width, height, 0, 0.0f) : -1;
}
#endif

__attribute__((visibility("default"))) void vt_test_set_program_silently(int program) {
    /* Neither the log nor the host hears of this change. The number is stored as given and later
       picks a program name, so callers must pass 0 or 1. */
    gProgram = program;
}

/* Copies at most room - 1 characters and always ends the text, so ptr must have room bytes.
   strncpy also fills the rest with zeros. A null ptr is ignored. */
static void CopyText(void* ptr, const char* text, size_t room) {
    if (!ptr)
        return;
    strncpy((char*)ptr, text, room - 1);
    ((char*)ptr)[room - 1] = 0;
}

static VstIntPtr Dispatcher(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                            float opt) {
    (void)effect;
    /* Logging comes before the switch, so that calls the plug-in does not handle are recorded too. */
    Log(opcode, index, value, opt);
    switch (opcode) {
    case effSetProgram:
        /* A number out of range leaves the current program as it is and is still answered with 0. */
        if (value >= 0 && value < NUM_PROGRAMS)
            gProgram = (int)value;
        return 0;
    case effGetProgram:
        return gProgram;
    case effSetProgramName:
        CopyText(gProgramName[gProgram], (const char*)ptr, 24);
        return 0;
    case effGetProgramName:
        CopyText(ptr, gProgramName[gProgram], 24);
        return 0;
    case effGetParamName:
        if (index >= 0 && index < NUM_PARAMS)
            CopyText(ptr, kParamNames[index], 32);
        return 0;
    case effGetParamLabel:
        CopyText(ptr, "", 8);
        return 0;
    case effGetParamDisplay:
        if (ptr && index >= 0 && index < NUM_PARAMS)
            snprintf((char*)ptr, 8, "%.2f", gParams[index]);
        return 0;
    case effGetProgramNameIndexed:
        /* The answer 0 tells the host that there is no program of that index, 1 that the name was
           written. */
        if (index < 0 || index >= NUM_PROGRAMS)
            return 0;
        CopyText(ptr, gProgramName[index], 24);
        return 1;
    case effGetEffectName:
        CopyText(ptr, "Test Synth", 32);
        return 1;
    case effGetVendorString:
        CopyText(ptr, "Acme", 64);
        return 1;
    case effGetProductString:
        CopyText(ptr, "Test Synth Product", 64);
        return 1;
    case effGetVstVersion:
        return 2400;
    case effProcessEvents: {
        const VstEvents* events = (const VstEvents*)ptr;
        /* A null list counts as empty. Events that are not MIDI, and those beyond the 64 that can
           wait, are skipped. */
        for (int i = 0; events && i < events->numEvents; ++i) {
            const VstMidiEvent* midi = (const VstMidiEvent*)events->events[i];
            if (midi->type != kVstMidiType || gPendingCount >= 64)
                continue;
            /* The mask removes the channel, so a note-on on channel 4 (0x93) is seen as 0x90. */
            unsigned char status = (unsigned char)midi->midiData[0] & 0xF0;
            unsigned char velocity = (unsigned char)midi->midiData[2];
            if (status == 0x90 || status == 0x80) {
                gPendingFrame[gPendingCount] = midi->deltaFrames;
                /* Velocity 127 with Volume at 0.5 gives a level of 0.5. A note-on with velocity 0
                   is a note-off by MIDI convention and gives 0. The Volume is read now, so
                   changing it later does not alter a waiting note. */
                gPendingLevel[gPendingCount] =
                    status == 0x90 && velocity > 0 ? (float)velocity / 127.0f * gParams[0] : 0.0f;
                ++gPendingCount;
            }
        }
        return 1;
    }
    case effCanDo:
#ifdef VT_MIDI_NAMES
        return ptr && strcmp((const char*)ptr, "midiProgramNames") == 0 ? 1 : 0;
#else
        return 0;
#endif
#ifdef VT_MIDI_NAMES
    case effGetMidiProgramName: {
        MidiProgramName* name = (MidiProgramName*)ptr;
        /* An empty name and one with quotation marks are among the three, so a host has to cope
           with both. */
        static const char* kNames[3] = {"Lead One", "", "Pad \"Warm\""};
        if (name && name->thisProgramIndex >= 0 && name->thisProgramIndex < 3) {
            int i = name->thisProgramIndex;
            CopyText(name->name, kNames[i], 64);
            name->midiProgram = (char)(10 + i);
            name->midiBankMsb = (char)(i == 0 ? -1 : 1);
            name->midiBankLsb = (char)(i == 0 ? -1 : 2);
            name->parentCategoryIndex = i == 0 ? 1 : -1;
        }
        /* The count is returned even when the index was out of range and nothing was filled in. */
        return 3;
    }
    case effGetMidiProgramCategory: {
        MidiProgramCategory* category = (MidiProgramCategory*)ptr;
        if (!category)
            return 0;
        if (category->thisCategoryIndex == 0) {
            CopyText(category->name, "Synth", 64);
            /* -1 marks a category without a parent; the second category names index 0, so Leads
               lies inside Synth. */
            category->parentCategoryIndex = -1;
        } else if (category->thisCategoryIndex == 1) {
            CopyText(category->name, "Leads", 64);
            category->parentCategoryIndex = 0;
        } else {
            return 0;
        }
        return 2;
    }
#endif
#ifdef VT_CHUNK
    case effGetChunk:
        *(void**)ptr = gChunk;
        /* The host is given the plug-in's own static memory, not a copy to free, and the number of
           bytes in it. */
        return (VstIntPtr)sizeof gChunk;
    case effSetChunk:
        /* A chunk longer than the buffer is ignored as a whole, not cut. */
        if (ptr && value > 0 && value <= (VstIntPtr)sizeof gReceivedChunk)
            memcpy(gReceivedChunk, ptr, (size_t)value);
        return 0;
#endif
#ifdef VT_EDITOR
    case effEditGetRect:
#ifdef VT_NULL_RECT
        *(ERect**)ptr = 0;
#else
        *(ERect**)ptr = &gRect;
#endif
        /* The variant with a null rectangle also answers 1, so the host cannot go by the answer
           alone. */
        return 1;
    case effEditOpen:
#ifdef VT_EDITOR_CRASH
        *(volatile int*)0 = 1;
#endif
        /* The window is noted only here, after the deliberate crash of the variant that has one. */
        gEditorWindow = ptr;
        return 1;
    case effEditClose:
        gEditorWindow = 0;
        return 0;
#endif
    default:
        return 0;
    }
}

static void SetParameter(AEffect* effect, int32_t index, float value) {
    (void)effect;
    if (index >= 0 && index < NUM_PARAMS)
        gParams[index] = value;
}

static float GetParameter(AEffect* effect, int32_t index) {
    (void)effect;
    return index >= 0 && index < NUM_PARAMS ? gParams[index] : 0.0f;
}

/* Plays the level left by the last block until a waiting change falls due: with a note at frame
   10, frames 0 to 9 keep the old level and frame 10 has the new one. The changes must be queued in
   rising frame order, because only the next one is looked at. */
static void ProcessReplacing(AEffect* effect, float** inputs, float** outputs, int32_t frames) {
    (void)effect;
    (void)inputs;
    int next = 0;
    for (int32_t i = 0; i < frames; ++i) {
        /* Several changes may fall on one frame; the loop takes them all and the last one counts. */
        while (next < gPendingCount && gPendingFrame[next] <= i)
            gLevel = gPendingLevel[next++];
        outputs[0][i] = gLevel;
        /* The second output is negated and further ones are constantly 1, so a host that mixes up
           the channels is noticed. */
        outputs[1][i] = -gLevel;
        for (int32_t o = 2; o < effect->numOutputs; ++o)
            outputs[o][i] = 1.0f;
    }
    /* Changes timed past the end of the block still set the level for the next one; otherwise a
       late note-off would be lost. */
    while (next < gPendingCount)
        gLevel = gPendingLevel[next++];
    gPendingCount = 0;
}

static AEffect* Entry(audioMasterCallback host) {
#ifdef VT_CRASH
    /* volatile keeps the compiler from dropping a write it could take for pointless. */
    volatile int* nowhere = 0;
    *nowhere = 1;
#endif
#ifdef VT_NULL_EFFECT
    (void)host;
    return 0;
#else
    gHost = host;
    /* Clearing first makes the fields not set below zero, also on a second call. The parameters,
       the program and the program names are left as they were. */
    memset(&gEffect, 0, sizeof gEffect);
    gEffect.magic = kEffectMagic;
#ifdef VT_BAD_MAGIC
    gEffect.magic = 0x12345678;
#endif
    gEffect.dispatcher = Dispatcher;
    gEffect.setParameter = SetParameter;
    gEffect.getParameter = GetParameter;
    gEffect.processReplacing = ProcessReplacing;
    gEffect.numPrograms = NUM_PROGRAMS;
    gEffect.numParams = NUM_PARAMS;
    gEffect.numInputs = 2;
    gEffect.numOutputs = 2;
#ifdef VT_FOUR_OUTPUTS
    gEffect.numOutputs = 4;
#endif
    gEffect.flags = effFlagsCanReplacing | effFlagsIsSynth;
#ifdef VT_EFFECT
    gEffect.flags = effFlagsCanReplacing;
#endif
#ifdef VT_CHUNK
    gEffect.flags |= effFlagsProgramChunks;
#endif
#ifdef VT_EDITOR
    gEffect.flags |= effFlagsHasEditor;
#endif
#ifdef VT_MIDI_NAMES
    /* The host sees a single program here, so the names it can show come from the MIDI program
       list. */
    gEffect.numPrograms = 1;
#endif
    gEffect.uniqueID = 0x56745473; /* 'VtTs' */
    /* Plug-ins of their own for the host's per-plug-in lists. */
#ifdef VT_MIDI_NAMES
    gEffect.uniqueID = 0x56744d4e; /* 'VtMN' */
#endif
#ifdef VT_EDITOR
    gEffect.uniqueID = 0x56744564; /* 'VtEd' */
#endif
    gEffect.version = 1;
    gLevel = 0.0f;
    gPendingCount = 0;
    /* Asked before the host has seen the effect: it must find the instance being loaded. */
    if (host)
        gEntryCallbackAnswer = (long long)host(&gEffect, audioMasterVersion, 0, 0, 0, 0.0f);
    /* The host gets a pointer to static storage, which it must not free. */
    return &gEffect;
#endif
}

#if defined(VT_NO_ENTRY)
__attribute__((visibility("default"))) AEffect* NotAnEntry(audioMasterCallback host) {
    /* This variant exports its function under a name that is not a plug-in entry, so a host
       looking for one finds nothing. */
    return Entry(host);
}
#elif defined(VT_ENTRY_MAIN)
/* Old plug-ins export their entry as "main". The symbol is given by name so that the C function is no
   program entry: compilers hold a function called main to main's own signature. */
__attribute__((visibility("default"))) AEffect* LegacyMainEntry(audioMasterCallback host) __asm__("main");
AEffect* LegacyMainEntry(audioMasterCallback host) {
    return Entry(host);
}
#else
/* This is the standard entry name of a VST 2.4 plug-in. */
__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) {
    return Entry(host);
}
#endif
