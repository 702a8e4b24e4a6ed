#include "BaseClasses/Plugins/VSTiInstance.h"

#include "BaseClasses/Plugins/VSTiHostCallback.h"
#include "Platform/ChildProbe.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32 kProbeTimeoutMilliseconds = 10000;
constexpr int32 kProbeReturned = 0;

// In the probing child: the library is mapped already (the child inherits it), so only the entry runs.
int32_t ProbeEntry(void* argument) {
    auto entry = reinterpret_cast<VstPluginEntryProc>(argument);
    entry(&VSTiHostCallback);
    return kProbeReturned;
}

} // namespace

VSTiInstance::VSTiInstance(const char* path, uint32 loadFlags) {
    CxString whole(path ? path : "");
    fileName = whole.FileNamePart();
    Load(path, loadFlags);
    // A callback after construction finds the instance through the effect, never through this pointer.
    SetLoadingInstance(nullptr);
}

void VSTiInstance::Load(const char* path, uint32 loadFlags) {
    if (library.Load(path, CxLibrary::kKeepMapped) != kCxOk) {
        status = kLibraryFailed;
        return;
    }
    auto entry = reinterpret_cast<VstPluginEntryProc>(library.FindSymbol("VSTPluginMain"));
    if (!entry)
        entry = reinterpret_cast<VstPluginEntryProc>(library.FindSymbol("main"));
    if (!entry) {
        status = kNoEntry;
        library.Unload();
        return;
    }
    // The crash guard: the entry runs first in a child process; only an entry that returns there runs
    // here. A child that could not be started leaves the in-process call unguarded.
    SetLoadingInstance(this);
    int32 probe = ChildProbe::Run(&ProbeEntry, reinterpret_cast<void*>(entry), kProbeTimeoutMilliseconds);
    if (probe == ChildProbe::kCrashed || probe == ChildProbe::kTimedOut) {
        effect = nullptr;
        status = kCrashed;
        library.Unload();
        return;
    }
    AEffect* returned = entry(&VSTiHostCallback);
    effect = returned;
    if (!effect || effect->magic != kEffectMagic || !effect->dispatcher) {
        effect = nullptr;
        library.Unload();
        return;
    }
    effect->user = this;
    const bool synth = (effect->flags & effFlagsIsSynth) != 0;
    if ((synth && !(loadFlags & kAcceptInstrument)) || (!synth && !(loadFlags & kAcceptEffect))) {
        Dispatch(effOpen, 0, 0, nullptr);
        Dispatch(effClose, 0, 0, nullptr);
        effect = nullptr;
        library.Unload();
        status = synth ? kInstrumentRefused : kEffectRefused;
        return;
    }
    if (effect->numInputs < 0 || effect->numOutputs < 0 || effect->numInputs > kMaxChannels ||
        effect->numOutputs > kMaxChannels || !effect->processReplacing) {
        Dispatch(effClose, 0, 0, nullptr);
        effect = nullptr;
        library.Unload();
        return;
    }
    status = kLoaded;
    Dispatch(effOpen, 0, 0, nullptr);
    Dispatch(effMainsChanged, 0, 0, nullptr);
    VstIntPtr answer = Dispatch(effGetVstVersion, 0, 0, nullptr);
    vstVersion = answer == 2 || answer >= 2000 ? int32(answer) : 1;

    numPrograms = effect->numPrograms;
    numParams = effect->numParams;
    numInputs = effect->numInputs;
    numOutputs = effect->numOutputs;
    resvd1 = effect->resvd1;
    resvd2 = effect->resvd2;
    initialDelay = effect->initialDelay;
    object = effect->object;
    user = effect->user;
    uniqueID = effect->uniqueID;
    version = effect->version;
    flags = effect->flags;

    ReadNames();
    isSynth = (flags & effFlagsIsSynth) != 0;
    hasEditor = (flags & effFlagsHasEditor) != 0;
    programChunks = (flags & effFlagsProgramChunks) != 0;
    hasMidiProgramNames = false;

    // Inputs read silence; outputs beyond the second go where nobody listens.
    mSilence = std::make_unique<float[]>(size_t(kMaxFrames));
    mDiscard = std::make_unique<float[]>(size_t(kMaxFrames));
    mInputs.assign(size_t(std::max(numInputs, 1)), mSilence.get());
    mOutputs.assign(size_t(std::max(numOutputs, 2)), mDiscard.get());

    if (numPrograms < 2 && Dispatch(effCanDo, 0, 0, const_cast<char*>("midiProgramNames")) == 1 &&
        uniqueID != int32(FourCC("FL16")) && uniqueID != int32(FourCC("FL01"))) {
        MidiProgramName scratch = {};
        scratch.thisProgramIndex = 0;
        if (Dispatch(effGetMidiProgramName, 0, 0, &scratch) > 1)
            hasMidiProgramNames = true;
    }
}

CxString VSTiInstance::AskText(int32 opcode) {
    // Plug-ins overrun the nominal lengths: a zeroed scratch, terminated, then copied.
    std::vector<char> scratch(size_t(kNameScratch) + 1, 0);
    Dispatch(opcode, 0, 0, scratch.data());
    scratch[size_t(kNameScratch)] = 0;
    return CxString(scratch.data());
}

void VSTiInstance::ReadNames() {
    effectName = AskText(effGetEffectName);
    if (effectName.Contains("Container"))
        effectName = fileName + " (SynthEdit)";
    vendorString = AskText(effGetVendorString);
    productString = AskText(effGetProductString);
    if (effectName.Length() == 0 && productString.Length() > 0)
        effectName = productString;
    if (effectName.Length() == 0)
        effectName = fileName;
    if (productString.Length() == 0)
        productString = fileName;
}

VSTiInstance::~VSTiInstance() {
    if (status == kLoaded && effect && library.IsLoaded()) {
        running = false;
        Dispatch(effMainsChanged, 0, 0, nullptr);
        if (uniqueID != int32(FourCC("IHrm")) && uniqueID != int32(FourCC("KLCV")))
            Dispatch(effClose, 0, 0, nullptr);
    }
    effect = nullptr;
    mListeners.clear();
    library.Unload();
}

VstIntPtr VSTiInstance::Dispatch(int32 opcode, int32 index, VstIntPtr value, void* ptr, float opt) {
    if (!effect || !effect->dispatcher)
        return 0;
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

void VSTiInstance::AddListener(CxLooper* looper, void* cookie) {
    for (const Listener& listener : mListeners)
        if (listener.looper == looper && listener.cookie == cookie)
            return;
    mListeners.push_back(Listener{looper, cookie});
}

void VSTiInstance::RemoveListener(CxLooper* looper, void* cookie) {
    if (!looper) {
        mListeners.clear();
        return;
    }
    std::erase_if(mListeners, [&](const Listener& listener) {
        return listener.looper == looper && listener.cookie == cookie;
    });
}

std::vector<VSTiInstance::Listener> VSTiInstance::CopyListeners() const {
    return mListeners;
}

void VSTiInstance::Start(int32 rate, int32 size) {
    if (size > 0)
        blockSize = std::min(size, kMaxFrames);
    if (rate >= 1)
        sampleRate = float(rate);
    Dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    Dispatch(effSetBlockSize, 0, blockSize, nullptr);
    Dispatch(effSetProgram, 0, currentProgram, nullptr);
    std::memset(heldNotes, 0, sizeof heldNotes);
    Dispatch(effMainsChanged, 0, 1, nullptr);
    running = true;
}

void VSTiInstance::Resume() {
    std::memset(heldNotes, 0, sizeof heldNotes);
    Dispatch(effMainsChanged, 0, 1, nullptr);
    running = true;
}

void VSTiInstance::Stop() {
    running = false;
    Dispatch(effMainsChanged, 0, 0, nullptr);
}

void VSTiInstance::ProcessEvents(VstEvents* events) {
    Dispatch(effProcessEvents, 0, 0, events);
}

void VSTiInstance::Process(float** /*inputs*/, float** outputs, int32 frames) {
    if (!effect || !effect->processReplacing || !outputs || frames <= 0 || mOutputs.size() < 2)
        return;
    frames = std::min(frames, kMaxFrames);
    // A plug-in may process in place, so the silence is renewed for every block.
    if (numInputs > 0)
        std::fill(mSilence.get(), mSilence.get() + frames, 0.0f);
    mOutputs[0] = outputs[0];
    mOutputs[1] = outputs[1] ? outputs[1] : mDiscard.get();
    effect->processReplacing(effect, mInputs.data(), mOutputs.data(), frames);
}
