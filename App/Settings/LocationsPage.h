#pragma once
// The "Locations" settings page: where the user's own libraries live. Its "Custom Phrases:" section turns
// the MIDI files of the custom phrases folder into phrase records ("Convert MIDI Files To Phrases", an
// optional "Group:" and "Convert To Relative Notes", set at every build).
//
// Threads: the button posts 'Conv' to the window; the page takes it on the window's looper, reads the two
// options there and converts on a worker of its own ("async") under the message panel, so neither the
// window thread nor the looper waits for the files. A press while a conversion runs does nothing. The
// destructor waits for a running conversion.

#include "Duolith/Views/UIPanelView.h"

#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class CxMessage;
class UICheckBox;
class UIControl;
class UITextControlWin32;
class UIWindow;

struct LocationsPageHost {
    using Progress = std::function<void(const char* fileName)>;
    // Converts the custom phrases folder's MIDI files into the group (empty: the default group); the
    // records added. Runs on the page's worker.
    std::function<int32(const std::string& group, bool relative, const Progress& progress)> convert;
    // The message panel over the window: shown with the two texts, closed with empty ones. Any thread.
    std::function<void(const char* text, const char* detail)> messagePanel;
    // How long the finished count stays up before the panel closes; on the worker. Without it the worker
    // waits one second.
    std::function<void(int32 milliseconds)> pause;
};

class LocationsPage : public UIPanelView {
public:
    static constexpr uint32 kConvertMessage = FourCC("Conv");
    static constexpr const char* kConvertingText = "Converting MIDI File To Phrase...";
    static constexpr const char* kWaitText = "Please wait.";
    static constexpr const char* kFinishedFormat = "Conversion finished, %d phrases added";
    static constexpr int32 kFinishedMilliseconds = 1000;

    explicit LocationsPage(LocationsPageHost host);
    ~LocationsPage() override;

    void AttachedToWindow(UIWindow* window) override;

    // A conversion runs.
    bool Busy() const { return mBusy.load(); }
    // Until no conversion runs (tests, shutdown).
    void WaitIdle();

    UIControl* ConvertButton() const { return mConvertButton; }
    UITextControlWin32* GroupField() const { return mGroupField; }
    UICheckBox* RelativeBox() const { return mRelativeBox; }

private:
    static bool HandleMessage(void* cookie, CxMessage* message);
    void StartConversion();
    void Convert(const std::string& group, bool relative);

    LocationsPageHost mHost;
    UIControl* mConvertButton = nullptr;
    UITextControlWin32* mGroupField = nullptr;
    UICheckBox* mRelativeBox = nullptr;
    std::atomic<UIWindow*> mWindow{nullptr};
    std::mutex mWorkerLock;
    std::thread mWorker;
    std::atomic<bool> mBusy{false};
    std::atomic<bool> mStopping{false};
};
