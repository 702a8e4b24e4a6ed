// Editor windows: showing, resizing and closing them on the main thread, the shown-editor list, and
// the idle thread that gives shown editors their idle time every 100 ms.
#include "BaseClasses/Plugins/VSTiEditorWindow.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/ApplicationKit/CxLooper.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <pthread.h>
#include <utility>

namespace {

constexpr std::chrono::milliseconds kIdleInterval(100);

// Posted calls carry the instance's serial in the word's upper half, so that a call that arrives after
// the instance is gone does nothing.
uint64 WordWithSerial(const VSTiInstance* instance, uint32 low) {
    // Serial 5 with low value 3 gives 0x0000000500000003. The serial is read here, so the instance
    // must still exist when the call is posted.
    return (uint64(instance->serial) << 32) | low;
}

VSTiInstance* LiveInstance(uint64 word, uint64 pointer) {
    auto* instance = reinterpret_cast<VSTiInstance*>(pointer);
    // Pointer and serial are checked before the instance is used, as it may have been deleted
    // while the call was queued.
    return instance && VSTiInstance::IsLive(instance, uint32(word >> 32)) ? instance : nullptr;
}

void OpenEditorCall(uint64 word, uint64 pointer) {
    VSTiInstance* instance = LiveInstance(word, pointer);
    // Existing is used instead of Get, so that a late call does not create a new roster during
    // shut-down.
    VSTiRoster* roster = VSTiRoster::Existing();
    if (!instance || !roster || !instance->hasEditor || !instance->editorWindow)
        return;
    // Read at each opening, so a changed setting reaches a window the next time it is shown or
    // raised.
    const bool topmost = roster->editorsAlwaysOnTop.load();
    if (roster->IsEditorShown(instance)) {
        instance->editorWindow->Raise(instance->editorTitle, topmost);
        return;
    }
    // Formed once and kept.
    if (instance->editorTitle[0] == 0)
        std::snprintf(instance->editorTitle, sizeof instance->editorTitle, "VSTi Editor (%s)",
                      instance->effectName.Text());
    instance->editorWindow->Show(instance->editorTitle, topmost);
    roster->AddShownEditor(instance);
}

// The editor the user asked for: titled by its plug-in, the main window told when it is closed.
void ShowEditorCall(uint64 word, uint64 pointer) {
    VSTiInstance* instance = LiveInstance(word, pointer);
    VSTiRoster* roster = VSTiRoster::Existing();
    if (!instance || !roster || !instance->hasEditor || !instance->editorWindow)
        return;
    // Written before OpenEditorCall, which would otherwise keep the older title or form its
    // default one. The "%s" keeps percent signs in a name from being taken as a format.
    std::snprintf(instance->editorTitle, sizeof instance->editorTitle, "%s",
                  roster->EditorTitle(instance).c_str());
    if (CxLooper* window = roster->MainWindow())
        instance->AddListener(window, nullptr);
    OpenEditorCall(word, pointer);
}

void ResizeEditorCall(uint64 word, uint64 pointer) {
    VSTiInstance* instance = LiveInstance(word, pointer);
    if (!instance || !instance->editorWindow)
        return;
    // Undoes the packing of PostSizeWindow: width in bits 16 to 31, height in bits 0 to 15, the
    // serial above them.
    instance->editorWindow->FitEditor(int32((word >> 16) & 0xFFFF), int32(word & 0xFFFF));
}

void EditorIdleCall(uint64 word, uint64 pointer) {
    VSTiInstance* instance = LiveInstance(word, pointer);
    VSTiRoster* roster = VSTiRoster::Existing();
    if (!instance || !roster || !instance->editorWindow || !roster->IsEditorShown(instance))
        return;
    // The window's own events first: a close request hides it, and a hidden editor gets no idle time.
    instance->editorWindow->DispatchEvents();
    // Asked a second time because handling the events can run EditorCloseRequested, which takes
    // the editor off the list.
    if (roster->IsEditorShown(instance))
        instance->Dispatch(effEditIdle, 0, 0, nullptr);
}

} // namespace

// Off the main thread this returns before the window appears. Whether the plug-in has an editor at
// all is decided when the call runs.
void VSTiRoster::PostOpenEditor(VSTiInstance* instance) {
    if (instance)
        RunOnMainThread(&OpenEditorCall, WordWithSerial(instance, 0), reinterpret_cast<uint64>(instance),
                        false);
}

void VSTiRoster::PostShowEditor(VSTiInstance* instance) {
    if (instance)
        RunOnMainThread(&ShowEditorCall, WordWithSerial(instance, 0), reinterpret_cast<uint64>(instance),
                        false);
}

// For the second of two instances of "Organ" opened from track "Lead" this gives: Track "Lead"
// (Organ Instance 2). An instance without a record gets the plain plug-in name.
std::string VSTiRoster::EditorTitle(VSTiInstance* instance) {
    if (!instance)
        return "";
    Song* song = nullptr;
    std::string track;
    {
        std::lock_guard<std::recursive_mutex> guard(mInstanceLock);
        for (const VSTiInstanceRecord& record : mRecords)
            if (record.instance == instance) {
                song = record.song;
                track = record.trackName;
            }
    }
    const int32 index = InstanceIndex(instance, song);
    char title[sizeof instance->editorTitle];
    if (index < 1)
        std::snprintf(title, sizeof title, "%s", instance->effectName.Text());
    else
        std::snprintf(title, sizeof title, "%s Instance %d", instance->effectName.Text(), index);
    if (track.empty())
        return title;
    // The window title field holds what fits of it.
    std::string named = "Track \"" + track + "\" (" + title + ")";
    // Cut to one less than the title field, which leaves room for the terminator when
    // ShowEditorCall copies it.
    if (named.size() >= sizeof instance->editorTitle)
        named.resize(sizeof instance->editorTitle - 1);
    return named;
}

// A null name removes the track from the title. An open window keeps its title until
// PostShowEditor is used again.
void VSTiRoster::SetEditorTrack(VSTiInstance* instance, const char* trackName) {
    std::lock_guard<std::recursive_mutex> guard(mInstanceLock);
    for (VSTiInstanceRecord& record : mRecords)
        if (record.instance == instance)
            record.trackName = trackName != nullptr ? trackName : "";
}

void VSTiRoster::PostSizeWindow(VSTiInstance* instance, int32 width, int32 height) {
    if (!instance)
        return;
    // 800 by 600 becomes 0x03200258. Each side keeps 16 bits, so sizes must lie between 0 and
    // 65535.
    const uint32 size = (uint32(width & 0xFFFF) << 16) | uint32(height & 0xFFFF);
    RunOnMainThread(&ResizeEditorCall, WordWithSerial(instance, size), reinterpret_cast<uint64>(instance),
                    false);
}

// Compares pointers without following them, so asking about a deleted instance is allowed.
bool VSTiRoster::IsEditorShown(VSTiInstance* instance) {
    std::lock_guard<std::mutex> guard(mShownLock);
    return std::find(mShown.begin(), mShown.end(), instance) != mShown.end();
}

void VSTiRoster::AddShownEditor(VSTiInstance* instance) {
    {
        // Released before mIdleMutex is taken below: IdleLoop locks the two in the opposite order,
        // and holding both here could deadlock.
        std::lock_guard<std::mutex> guard(mShownLock);
        if (std::find(mShown.begin(), mShown.end(), instance) == mShown.end())
            mShown.push_back(instance);
    }
    // The idle thread sleeps while no editor is shown.
    { std::lock_guard<std::mutex> idle(mIdleMutex); }
    // Passing through mIdleMutex first means the idle thread is either asleep or has yet to test
    // the list. Without that, the wake-up could fall between its test and its sleep and be lost.
    mIdleWake.notify_all();
}

void VSTiRoster::ForgetShownEditor(VSTiInstance* instance) {
    std::lock_guard<std::mutex> guard(mShownLock);
    std::erase(mShown, instance);
}

// Only a listed editor is handled, so a repeated close request neither hides the window nor tells
// the listeners again.
void VSTiRoster::EditorCloseRequested(VSTiInstance* instance) {
    {
        std::lock_guard<std::mutex> guard(mShownLock);
        auto found = std::find(mShown.begin(), mShown.end(), instance);
        if (found == mShown.end())
            return;
        // Off the list and out of the lock before Hide and the listeners run, so code they reach
        // can ask IsEditorShown without deadlock.
        mShown.erase(found);
    }
    if (instance->editorWindow)
        instance->editorWindow->Hide();
    for (const VSTiInstance::Listener& listener : instance->CopyListeners())
        if (listener.looper)
            listener.looper->PostWhat(kVstEditorClosed);
}

void VSTiRoster::ForwardEditorKey(uint32 keySym, uint32 modifiers) {
    // The pointer is loaded once, so the test and the post use the same window even if
    // SetMainWindow changes it meanwhile. Without a main window the key is dropped.
    if (CxLooper* window = mMainWindow.load())
        window->PostFields(kVstEditorKey, {{"i:key", int32(keySym)}, {"i:modifiers", int32(modifiers)}});
}

// Holds mIdleMutex except while it waits. Each round sleeps until an editor is shown, pauses for
// the interval, then posts one idle call per shown editor.
void VSTiRoster::IdleLoop() {
    pthread_setname_np(pthread_self(), "VSTITimer");
    std::unique_lock<std::mutex> lock(mIdleMutex);
    for (;;) {
        // No editor shown: nothing to idle until one is.
        mIdleWake.wait(lock, [this] {
            std::lock_guard<std::mutex> guard(mShownLock);
            return mQuit || !mShown.empty();
        });
        // The first wait also ends on mQuit, hence the test before pausing. wait_for returns true
        // only for mQuit, so shut-down cuts the pause short and a timeout goes on to the posting.
        if (mQuit || mIdleWake.wait_for(lock, kIdleInterval, [this] { return mQuit; }))
            return;
        // Idle calls need a main loop to run them; without one nothing is posted.
        CxApplication* application = gApplication;
        if (!application || application->MainThreadId() == 0)
            continue;
        std::vector<std::pair<VSTiInstance*, uint32>> shown;
        {
            std::lock_guard<std::mutex> guard(mShownLock);
            // Serials are read under mShownLock, while the instances are still listed; after that
            // the pointers are only passed on, and EditorIdleCall checks them again.
            for (VSTiInstance* instance : mShown)
                shown.emplace_back(instance, instance->serial);
        }
        for (const auto& [instance, serial] : shown) {
            auto call = std::make_unique<MainThreadCall>();
            call->firstArgument = (uint64(serial) << 32);
            call->secondArgument = reinterpret_cast<uint64>(instance);
            call->function = &EditorIdleCall;
            // Posted without a completion: if this thread waited for the main thread while that
            // one was joining it in StopIdleThread, neither would go on.
            application->AddMainThreadCall(std::move(call));
        }
    }
}

void VSTiRoster::StopIdleThread() {
    {
        std::lock_guard<std::mutex> guard(mIdleMutex);
        // Set under mIdleMutex so that the change cannot slip in between the idle thread's test
        // and its sleep.
        mQuit = true;
    }
    mIdleWake.notify_all();
    // Makes a second call harmless, since a joined thread is no longer joinable.
    if (mIdleThread.joinable())
        mIdleThread.join();
}
