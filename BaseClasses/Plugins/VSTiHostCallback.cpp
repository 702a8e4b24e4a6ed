/*
 * Answers the requests a plug-in makes of its host, on behalf of the instance that owns the
 * plug-in. The callback first finds that instance, through the effect's user field or, while
 * loading, through the shared loading pointer, and then switches on the opcode. Some answers call
 * back into the plug-in before they return, so its dispatcher must cope with nested calls. Program
 * changes go to the instance's listeners as posted messages, and window sizes go to the roster.
 */
#include "BaseClasses/Plugins/VSTiHostCallback.h"

#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxMessage.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<VSTiInstance*> gLoadingInstance{nullptr};
// Only ever set to true. A child process has its own memory, so setting it there leaves the
// parent's flag false.
std::atomic<bool> gProbingChild{false};

constexpr int32 kLastHostOpcode = 44;
constexpr double kDefaultRate = 48000.0;
constexpr double kDefaultTempo = 120.0;

const char* const kHostCanDo[] = {
    "sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo", "sizeWindow", "sendVstMidiEventFlagIsRealtime",
    "supplyIdle"};

// Tells the listeners when the plug-in's program is no longer the one the host selected. True when it
// changed.
bool CheckProgramChange(VSTiInstance* instance) {
    // The selected program is not updated here, so each call posts again as long as the two
    // differ.
    VstIntPtr program = instance->Dispatch(effGetProgram, 0, 0, nullptr);
    if (program == instance->currentProgram)
        return false;
    // Walks a copy, so a change to the instance's listener list cannot disturb the loop.
    for (const VSTiInstance::Listener& listener : instance->CopyListeners()) {
        if (!listener.looper)
            continue;
        CxMessage notice(kVstProgramNotice);
        notice.AddPointer("vsti", instance);
        notice.AddPointer("cookie", listener.cookie);
        listener.looper->PostMessage(&notice);
    }
    return true;
}

// Fills the instance's own structure because the plug-in receives a pointer to it, which must
// outlive the callback. The next time request overwrites it.
void FillTime(VSTiInstance* instance, int32 requested) {
    VstTimeInfo& info = instance->timeInfo;
    std::memset(&info, 0, sizeof info);
    // A provider replaces the defaults entirely and has to set the flags itself.
    if (instance->timeInfoProvider) {
        instance->timeInfoProvider(&info, requested);
        return;
    }
    info.sampleRate = kDefaultRate;
    info.tempo = kDefaultTempo;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    info.flags = kVstTempoValid | kVstTimeSigValid;
    // The position itself stays 0 from the clearing above.
    if (requested & kVstPpqPosValid)
        info.flags |= kVstPpqPosValid;
}

} // namespace

void SetLoadingInstance(VSTiInstance* instance) {
    gLoadingInstance.store(instance);
}
VSTiInstance* LoadingInstance() {
    return gLoadingInstance.load();
}

void SetProbingChild() {
    gProbingChild.store(true);
}
bool ProbingChild() {
    return gProbingChild.load();
}

VstIntPtr VSTiHostCallback(AEffect* effect, int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                           float /*opt*/) {
    if (opcode < 0 || opcode > kLastHostOpcode)
        return 0;
    // The user field is set only after the entry point returns, so calls from inside it fall back
    // to the loading instance.
    VSTiInstance* instance =
        effect && effect->user ? static_cast<VSTiInstance*>(effect->user) : LoadingInstance();
    // Adopting the effect early lets Dispatch reach the plug-in before its entry point has
    // returned.
    if (instance && !instance->effect && effect)
        instance->effect = effect;
    AEffect* calling = effect ? effect : (instance ? instance->effect : nullptr);

    switch (opcode) {
    case audioMasterVersion:
        return kHostVersion;
    case audioMasterCurrentId:
        return calling ? calling->uniqueID : -1;
    case audioMasterPinConnected:
        return value == 0 ? 1 : 0;
    case audioMasterGetTime:
        if (!instance)
            return 0;
        FillTime(instance, int32(value));
        return reinterpret_cast<VstIntPtr>(&instance->timeInfo);
    case audioMasterNeedIdle:
        if (calling)
            calling->dispatcher(calling, effIdle, 0, 0, nullptr, 0.0f);
        return 0;
    case audioMasterSizeWindow:
        // Index is the width and value the height. The probing child skips the request but still
        // gets the answer 1.
        if (instance && !ProbingChild())
            VSTiRoster::Get()->PostSizeWindow(instance, index, int32(value));
        return 1;
    case audioMasterGetSampleRate:
        if (!calling || !instance)
            return 0;
        // The plug-in is told the rate through its dispatcher first; the returned value loses any
        // fraction.
        calling->dispatcher(calling, effSetSampleRate, 0, 0, nullptr, instance->sampleRate);
        return VstIntPtr(instance->sampleRate);
    case audioMasterGetBlockSize:
        if (!calling || !instance)
            return 0;
        calling->dispatcher(calling, effSetBlockSize, 0, instance->blockSize, nullptr, 0.0f);
        return instance->blockSize;
    case audioMasterGetVendorString:
        // The size includes the terminating zero, so the plug-in's buffer needs at least 10 bytes.
        if (ptr)
            std::memcpy(ptr, "Ambervale", sizeof "Ambervale");
        return 1;
    case audioMasterGetProductString:
        if (ptr)
            std::memcpy(ptr, "Vellatone", sizeof "Vellatone");
        return 1;
    case audioMasterGetVendorVersion:
        return 1;
    case audioMasterCanDo:
        if (!ptr)
            return 0;
        // Matches whole strings, case included; an unlisted ability gets 0.
        for (const char* can : kHostCanDo)
            if (std::strcmp(static_cast<const char*>(ptr), can) == 0)
                return 1;
        return 0;
    case audioMasterGetLanguage:
        return kVstLangEnglish;
    case audioMasterUpdateDisplay:
        if (instance) {
            instance->stateChanged = 1;
            // The program is asked only once Load has set kLoaded, so an update from inside the
            // entry point just marks the state as changed.
            if (instance->status == VSTiInstance::kLoaded && instance->effect)
                CheckProgramChange(instance);
        }
        return 1;
    case audioMasterEndEdit:
        if (instance)
            instance->stateChanged = 1;
        if (!instance || !instance->effect)
            return 0;
        // Here the plug-in learns whether its program differed, while a display update gets 1
        // either way.
        return CheckProgramChange(instance) ? 1 : 0;
    default:
        return 0;
    }
}
