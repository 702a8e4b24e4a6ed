#include "App/Shell/AppMain.h"
#include "App/Shell/BridgeHosting.h"
#include "App/Shell/PluginHosting.h"

#include "BaseClasses/Plugins/VSTiMenus.h"
#include "BaseClasses/Session/LibraryLoader.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/HelpTimer.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/AlertNotifier.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/Folders.h"
#include "Platform/NativeWindow.h"

#include <cstdio>
#include <string>

std::atomic<bool> RunsHosted{false};

namespace {

constexpr const char* kSignature = "x-vnd.Vellatone";
constexpr const char* kHostedSwitch = "-vst";

bool BeginsWithHostedSwitch(const char* text) {
    while (*text == ' ' || *text == '\t')
        ++text;
    for (const char* expected = kHostedSwitch; *expected; ++expected, ++text)
        if (*text != *expected)
            return false;
    return true;
}

// The window the program opens at start, in the scheme's window background. Until the shell's windows
// exist it is painted once and closed again.
void OpenFirstWindow() {
    constexpr uint32 kWindowBackgroundRole = 0xF00000;
    auto* window = new UIWindow(CxRect(100, 100, 900, 700), "main", "Vellatone", 1, 0, 0);
    window->SetRootView(new UIPanelView(CxRect(0, 0, 800, 600), "root", kWindowBackgroundRole, 0));
    window->ResizeTo(800, 600);
    window->Show();
    window->UpdateNow();
    window->Quit();
}

} // namespace

bool AppDisplayAvailable() {
    if (CurrentWindowSystem() != WindowSystemKind::kNone)
        return true;
    std::fprintf(stderr, "%s\n", NoDisplayMessage());
    return false;
}

int32 AppStartup() {
    return HelpTimerReset();
}

int32 AppMain(CxApplication* application) {
    application->SetSignature(kSignature);
    application->AddHandler(kCxAnyMessage, &AppMessageReceived, application);
    RunsHosted.store(BeginsWithHostedSwitch(application->ArgumentText().Text()));
    // Alerts reported from below the user interface are shown in the alert window while the program runs.
    ColorManager colors;
    colors.BuildScheme();
    ColorManager::Install(&colors);
    // Labels and texts are laid out with the built-in faces.
    CxFontEngine* fonts = CxFontEngine::Instance();
    if (fonts->CountFaces() == 0) {
        fonts->LoadBuiltinFaces();
        fonts->RegisterFunction("system", "Roboto");
        fonts->RegisterFunction("chord", "Roboto");
    }
    AlertNotifier alerts;
    UserNotifier::Scoped alertsShown(&alerts);
    // The companion plug-in's bridge serves from start to clean-up (connections wait until start-up has
    // finished); it starts first so that "-vst" puts the libraries into bridge mode as they load, and its
    // thread ends before the libraries it fills go.
    StartBridgeHosting(application);
    // The libraries (chords, scales, instruments, variations, generators ...) load from the data folder
    // before the first window opens, and write their changed records back when the program ends.
    const std::string dataFolder = Folders::DataFolder();
    if (!LoadLibraries(dataFolder.c_str(), nullptr)) {
        StopBridgeHosting();
        FreeLibraries();
        ColorManager::Install(nullptr);
        return 1;
    }
    // VST instruments are hosted while the loop runs; their instances close on the main thread before the
    // libraries go. Until the main window exists, editor key presses go to the application.
    StartPluginHosting(application);
    application->Run();
    // The bridge's threads end before the instances they may reach close.
    StopBridgeHosting();
    StopPluginHosting();
    FreeLibraries();
    ColorManager::Install(nullptr);
    return 0;
}

bool AppMessageReceived(void* cookie, CxMessage* message) {
    auto* application = static_cast<CxApplication*>(cookie);
    switch (message->what) {
    case kArgumentsReceived: {
        const char* first = nullptr;
        if (message->FindString("argv", &first, 1) == kCxOk && first[0] != '-')
            application->SetOpenedFilePath(first);
        return true;
    }
    case kReadyToRun:
        BridgeHostingStartupFinished();
        OpenFirstWindow();
        application->PostQuitRequest();
        return true;
    case kVstRescan:
    case kVstOpenEditor:
        return HandlePluginHostingMessage(*message);
    default:
        return false;
    }
}
