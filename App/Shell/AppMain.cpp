#include "App/Shell/AppMain.h"
#include "App/Shell/BridgeHosting.h"
#include "App/Shell/PluginHosting.h"
#include "App/Shell/StartUp.h"
#include "App/Shell/VARNEditor.h"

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

// The window the program opens at start, in the scheme's window background. Until the main window exists
// it is painted once and closed again.
void OpenFirstWindow() {
    constexpr uint32 kWindowBackgroundRole = 0xF00000;
    // It opens where the main window will, under the main window's title.
    const VARNEditor* editor = VARNEditor::Instance();
    const CxRect frame = editor != nullptr ? editor->MainFrame() : CxRect(100, 100, 900, 700);
    const char* title = editor != nullptr ? editor->WindowTitle().Text() : kProductTitle;
    auto* window = new UIWindow(frame, "main", title[0] != '\0' ? title : kProductTitle, 1, 0, 0);
    const int32 width = int32(frame.Width());
    const int32 height = int32(frame.Height());
    window->SetRootView(
        new UIPanelView(CxRect(0, 0, float(width), float(height)), "root", kWindowBackgroundRole, 0));
    window->ResizeTo(width, height);
    window->Show();
    window->UpdateNow();
    window->Quit();
}

std::atomic<bool>& StartupFailed() {
    static std::atomic<bool> failed{false};
    return failed;
}

// Start-up reports: errors and warnings go to the error output, the rest to the progress display.
void ReportStartup(const char* text, int32 kind) {
    const int32 what = kind & 0xFF;
    if (what >= 2)
        std::fprintf(stderr, "%s\n", text);
    else if (gApplication != nullptr)
        gApplication->ReportProgress(CxString(text), CxString("-"));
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
    StartupFailed().store(false);
    application->Run();
    // The bridge's threads end before the instances they may reach close.
    StopBridgeHosting();
    CleanUp();
    ColorManager::Install(nullptr);
    return StartupFailed().load() ? 1 : 0;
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
        // A start that cannot go on says so and ends the program with a failure status.
        if (StartUp(application, &ReportStartup) != 0) {
            StartupFailed().store(true);
            application->PostQuitRequest();
            return true;
        }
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
