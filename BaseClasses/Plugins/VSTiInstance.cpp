#include "BaseClasses/Plugins/VSTiInstance.h"

#include "BaseClasses/Plugins/VSTiEditorWindow.h"
#include "BaseClasses/Plugins/VSTiHostCallback.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Platform/ChildProbe.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

constexpr int32 kProbeTimeoutMilliseconds = 10000;
constexpr int32 kProbeReturned = 0;
// An editor that has not opened after this long in the probing child is opened here all the same: a
// child of a process with threads may hang on a lock another thread held, which is no fault of the
// plug-in.
constexpr int32 kEditorProbeTimeoutMilliseconds = 5000;

std::mutex gLiveMutex;
std::unordered_map<const VSTiInstance*, uint32> gLive;
std::atomic<uint32> gNextSerial{0};

struct EditorOpening {
    VSTiInstance* instance;
    uint64 windowId;
    ERect* rect;
};

// Asks the rectangle, opens the editor in the window and asks the rectangle again (plug-ins often know
// their size only once the editor is open).
int32_t OpenEditor(void* argument) {
    auto* opening = static_cast<EditorOpening*>(argument);
    opening->instance->Dispatch(effEditGetRect, 0, 0, &opening->rect);
    opening->instance->Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(opening->windowId));
    opening->instance->Dispatch(effEditGetRect, 0, 0, &opening->rect);
    return kProbeReturned;
}

// In the probing child: the library is mapped already (the child inherits it), so only the entry runs.
int32_t ProbeEntry(void* argument) {
    SetProbingChild();
    auto entry = reinterpret_cast<VstPluginEntryProc>(argument);
    entry(&VSTiHostCallback);
    return kProbeReturned;
}

int32_t ProbeEditor(void* argument) {
    SetProbingChild();
    return OpenEditor(argument);
}

} // namespace

VSTiInstance::VSTiInstance(const char* path, uint32 loadFlags) : serial(++gNextSerial) {
    {
        std::lock_guard<std::mutex> guard(gLiveMutex);
        gLive[this] = serial;
    }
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
    if (hasEditor && !(loadFlags & kNoEditorWindow))
        OpenEditorWindow();
}

void VSTiInstance::OpenEditorWindow() {
    editorWindow = VSTiEditorWindow::Create(this);
    if (!editorWindow)
        return;
    EditorOpening opening{this, editorWindow->NativeId(), nullptr};
    // The crash guard: the editor opens first in a child process. One that dies there is not opened
    // here; the instance keeps working, with a window of the default size and no editor in it.
    int32 probe = ChildProbe::Run(&ProbeEditor, &opening, kEditorProbeTimeoutMilliseconds);
    opening.rect = nullptr;
    VSTiRoster* roster = VSTiRoster::Existing();
    if (probe == ChildProbe::kCrashed) {
        CxString text("%s crashed during opening the editor window. Please contact support.",
                      fileName.Text());
        if (gApplication)
            gApplication->PostFields(kAlertMessage,
                                     {{"s:msg", text.Text()}, {"s:caption", "Exception in VSTi plug-in"}});
        if (roster && roster->editorCrashPauseMilliseconds > 0)
            Snooze(int64(roster->editorCrashPauseMilliseconds) * 1000);
    } else {
        try {
            mEditorOpen = true;
            OpenEditor(&opening);
        } catch (...) {
            // A plug-in's exception ends the opening; the rectangle is what it gave before.
        }
    }
    int32 frameWidth = 0;
    int32 frameHeight = 0;
    VSTiEditorWindow::FrameSize(&frameWidth, &frameHeight);
    int32 width = 0;
    int32 height = 0;
    VSTiEditorWindow::WindowSizeFor(opening.rect, frameWidth, frameHeight, &width, &height);
    editorWindow->SetWindowSize(width, height);
    if (roster && roster->openEditorOnLoad)
        roster->PostOpenEditor(this);
}

void VSTiInstance::CloseEditorWindow() {
    if (!editorWindow)
        return;
    if (VSTiRoster* roster = VSTiRoster::Existing())
        roster->ForgetShownEditor(this);
    if (mEditorOpen)
        Dispatch(effEditClose, 0, 0, nullptr);
    mEditorOpen = false;
    editorWindow->Hide();
    editorWindow.reset();
}

bool VSTiInstance::IsLive(const VSTiInstance* instance, uint32 serialNumber) {
    std::lock_guard<std::mutex> guard(gLiveMutex);
    auto found = gLive.find(instance);
    return found != gLive.end() && found->second == serialNumber;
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
    {
        std::lock_guard<std::mutex> guard(gLiveMutex);
        gLive.erase(this);
    }
    CloseEditorWindow();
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

void VSTiInstance::ProcessReplacing(float** /*inputs*/, float** outputs, int32 frames) {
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
