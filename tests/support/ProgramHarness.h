#pragma once
// Runs the real program as it starts, on a thread of its own: ProgramEntry with AppMain, the headless
// window system, a temporary documents folder seeded with the shipped data, the "Null" audio output and
// no MIDI devices. Start waits for the first present of "editorwindow"; Quit injects the window's close
// request and waits for the program to end, as a person closing the window would.

#include "App/Shell/AppMain.h"
#include "App/Shell/Playback/BridgeHosting.h"
#include "App/Shell/StartUp.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Session/LibraryLoader.h"
#include "CORVEX/ApplicationKit/CxProgramEntry.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "Duolith/Widgets/UITabView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/ProcessState.h"
#include "support/TempFolder.h"
#include "support/UIDriver.h"
#include "tools/sf2gen/SoundFontBuilder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

class ProgramHarness {
public:
    static constexpr int kStartSeconds = 60;

    // A prepare that shows panels at once: a fade would keep them out of the hit tests for a moment.
    static void WithoutPanelAnimation(CxSettings& store) {
        store.SetInt32("panelinanimation", 0);
        store.SetInt32("paneloutanimation", 0);
    }

    // The documents folder holds "VellatoneV3" with the shipped data and a settings file that chooses
    // the "Null" output; prepare (when given) changes the store before the program reads it.
    // With headless false the program opens its windows on the X display the caller has chosen.
    explicit ProgramHarness(const std::function<void(CxSettings&)>& prepare = nullptr, bool headless = true)
        : mHeadless(headless) {
        if (headless)
            ::setenv("VELLATONE_PLATFORM", "headless", 1);
        UseTestSoundFont(Documents());
        const std::string shipped = std::string(VELLATONE_TEST_DATA) + "/../../data";
        SeedFactoryData(shipped.c_str(), Data().c_str());
        CxSettings store("settings", (Data() + "/Settings").c_str(), true);
        store.SetString("hostapi", "Null");
        store.SetString("audiodevice", "");
        store.SetString("midiout", "None");
        store.SetString("midiin", "<None>");
        store.SetInt32("showtutorial", 0);
        if (prepare)
            prepare(store);
    }
    ~ProgramHarness() {
        if (mThread.joinable()) {
            // A program that will not quit would hold the test until its time-out with nothing said.
            if (!Quit()) {
                std::fflush(stdout);
                std::fprintf(stderr, "The program did not end after its close request.\n");
                std::abort();
            }
        }
        NativeWindowHeadless::SetVirtualModifierKeys(0);
    }
    ProgramHarness(const ProgramHarness&) = delete;
    ProgramHarness& operator=(const ProgramHarness&) = delete;

    std::string Documents() const { return mDocuments.Path(); }
    std::string Data() const { return mDocuments / "VellatoneV3"; }
    std::string SettingsFolder() const { return Data() + "/Settings"; }

    // Starts the program with the arguments after its name; the window once it has presented, or null.
    UIWindow* Start(std::vector<std::string> arguments = {}, uint32_t modifiers = 0) {
        mWindow = nullptr;
        mArguments = {"vellatone"};
        for (std::string& argument : arguments)
            mArguments.push_back(argument);
        NativeWindowHeadless::SetVirtualModifierKeys(modifiers);
        mDone.store(false);
        mThread = std::thread([this] {
            ScopedFloatingPointControl floatingPoint;
            ScopedSignalHandling brokenPipes(SIGPIPE);
            SetBridgeHostingPrefix(("vtharness" + std::to_string(getpid()) + "_").c_str());
            std::vector<char*> argv;
            for (std::string& argument : mArguments)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            mStatus = ProgramEntry(int(mArguments.size()), argv.data(), &AppMain, &AppStartup);
            mDone.store(true);
        });
        UIDriver::WaitUntil(
            [this] {
                UIWindow* window = UIWindow::FindByName("editorwindow");
                NativeWindowHeadless* native = UIDriver::Headless(window);
                if (native != nullptr && native->PresentCount() > 0)
                    mWindow = window;
                else if (!mHeadless && window != nullptr && window->Native() != nullptr)
                    mWindow = window;
                return mWindow != nullptr || mDone.load();
            },
            kStartSeconds);
        // The modifiers were only held while the program started.
        NativeWindowHeadless::SetVirtualModifierKeys(0);
        return mWindow;
    }

    // Waits until the program has set up its pages and handled what start-up posted to the window.
    bool WaitStarted(const std::function<bool()>& condition = nullptr) {
        return UIDriver::WaitUntil([&] { return mDone.load() || (Ready() && (!condition || condition())); },
                                   kStartSeconds);
    }

    // Injects the close request; true when the program ended (with its status in Status).
    bool Quit(int seconds = kStartSeconds) {
        RequestClose();
        return WaitEnded(seconds);
    }
    void RequestClose() {
        if (NativeWindowHeadless* native = UIDriver::Headless(mWindow); native != nullptr && !mDone.load())
            native->InjectCloseRequest();
    }
    bool WaitEnded(int seconds = kStartSeconds) {
        if (!UIDriver::WaitUntil([this] { return mDone.load(); }, seconds))
            return false;
        if (mThread.joinable())
            mThread.join();
        mWindow = nullptr;
        // Windows the program told to quit (a browser's own window) end on their own threads: the next
        // start, or the process's end and its leak check, should not find them half gone.
        UIDriver::WaitUntil([] { return UIWindow::Windows().empty(); }, 5);
        return true;
    }
    bool Running() const { return !mDone.load(); }

    // Shows the page of the settings tabs ("Audio", "User Interface" ...); the caller holds the view lock.
    // False when the tabs or the page are missing.
    bool ShowSettingsPage(const char* page) const {
        VARNEditor* editor = VARNEditor::Instance();
        UITabView* settings =
            mWindow != nullptr ? dynamic_cast<UITabView*>(mWindow->FindView("stabgroup")) : nullptr;
        if (editor == nullptr || settings == nullptr)
            return false;
        return SelectTabNamed(editor->MainTabs(), "Settings") && SelectTabNamed(settings, page);
    }
    // The same, taking the view lock itself.
    bool OpenSettingsPage(const char* page) const {
        if (mWindow == nullptr || !mWindow->LockViews())
            return false;
        const bool shown = ShowSettingsPage(page);
        mWindow->UnlockViews();
        return shown;
    }
    static bool SelectTabNamed(UITabView* tabs, const char* name) {
        for (int32 i = 0; tabs != nullptr && i < tabs->CountTabs(); ++i) {
            if (std::string(tabs->TabName(i)) == name) {
                tabs->Select(i, true);
                return true;
            }
        }
        return false;
    }
    int32 Status() const { return mStatus; }
    UIWindow* Window() const { return mWindow; }

    // One run in the documents folder the caller has set up: the program starts, and once its window
    // has presented and its pages are up it is closed. The program's exit status.
    static int32 RunOnce(std::vector<std::string> arguments = {}) {
        ::setenv("VELLATONE_PLATFORM", "headless", 1);
        // Silent for the run, whatever output the settings name.
        ::setenv("VELLATONE_AUDIO", "null", 1);
        if (const char* documents = std::getenv("VELLATONE_DOCUMENTS"))
            UseTestSoundFont(documents);
        std::atomic<bool> done{false};
        int32 status = -1;
        std::vector<std::string> argv = {"vellatone"};
        for (std::string& argument : arguments)
            argv.push_back(argument);
        std::thread run([&] {
            ScopedFloatingPointControl floatingPoint;
            ScopedSignalHandling brokenPipes(SIGPIPE);
            SetBridgeHostingPrefix(("vtrunonce" + std::to_string(getpid()) + "_").c_str());
            std::vector<char*> pointers;
            for (std::string& argument : argv)
                pointers.push_back(argument.data());
            pointers.push_back(nullptr);
            status = ProgramEntry(int(argv.size()), pointers.data(), &AppMain, &AppStartup);
            done.store(true);
        });
        UIWindow* window = nullptr;
        UIDriver::WaitUntil(
            [&] {
                VARNEditor* editor = VARNEditor::Instance();
                UIWindow* found = UIWindow::FindByName("editorwindow");
                // The pages are read once the start-up has published them, not while the looper builds them.
                if (StartUpFinished() && editor != nullptr && editor->MainTabs() != nullptr &&
                    editor->SplashLayer() == nullptr && UIDriver::Headless(found) != nullptr &&
                    UIDriver::Headless(found)->PresentCount() > 0)
                    window = found;
                return window != nullptr || done.load();
            },
            kStartSeconds);
        if (window != nullptr && !done.load())
            UIDriver::Headless(window)->InjectCloseRequest();
        run.join();
        ::unsetenv("VELLATONE_AUDIO");
        return status;
    }

    // The General MIDI SoundFont a first start imports: the generated test SoundFont under the General
    // MIDI name in the documents folder, never what the machine has
    // installed. A caller may name another in VELLATONE_DEFAULT_SOUNDFONT after making the harness.
    std::string TestSoundFontPath() const { return Documents() + "/GeneralMidi/default-GM.sf2"; }

private:
    static void UseTestSoundFont(const std::string& documents) {
        const std::string folder = documents + "/GeneralMidi";
        ::mkdir(folder.c_str(), 0755);
        const std::string file = folder + "/default-GM.sf2";
        // Its piano has the name of the library's General MIDI fallback, so new tracks are named alike.
        SoundFontBuilder builder;
        builder.AddPreset(SoundFontBuilder::MakePreset(TestWaveform::kSine, "Acoustic Piano", 0, 0));
        builder.AddPreset(SoundFontBuilder::MakePreset(TestWaveform::kSaw, "Saw", 0, 1));
        builder.AddPreset(SoundFontBuilder::MakePreset(TestWaveform::kNoise, "Noise", 128, 0));
        const std::vector<uint8> bytes = builder.Build("Vellatone Test GM");
        WriteFileAtomically(file.c_str(), bytes.data(), bytes.size());
        ::setenv("VELLATONE_DEFAULT_SOUNDFONT", file.c_str(), 1);
    }
    bool Ready() const;

    TempFolder mDocuments;
    bool mHeadless = true;
    std::vector<std::string> mArguments;
    std::thread mThread;
    std::atomic<bool> mDone{true};
    int32 mStatus = -1;
    UIWindow* mWindow = nullptr;
};

// The start-up has ended, the pages are up, the splash is gone and the window has nothing left to do.
inline bool ProgramHarness::Ready() const {
    VARNEditor* editor = VARNEditor::Instance();
    if (!StartUpFinished() || editor == nullptr || editor->MainTabs() == nullptr ||
        editor->SplashLayer() != nullptr || mWindow == nullptr)
        return false;
    return mHeadless ? UIDriver::WaitIdle(mWindow, 1) : mWindow->IsIdle() && !mWindow->HasPendingPaint();
}
