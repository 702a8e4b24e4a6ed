#include "App/Shell/AppMain.h"
#include "App/Shell/Hosting/PluginHosting.h"
#include "App/Shell/Playback/BridgeHosting.h"
#include "App/Shell/StartUp.h"
#include "App/Shell/VARNEditor.h"

#include "BaseClasses/Audio/AudioNotifier.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Plugins/VSTiMenus.h"
#include "BaseClasses/Session/LibraryLoader.h"
#include "BaseClasses/Session/StartupLogBook.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/HelpTimer.h"
#include "Duolith/Widgets/CursorShape.h"
#include "Duolith/Widgets/UIFilePanel.h"
#include "Duolith/Windows/AlertNotifier.h"
#include "Duolith/Windows/CxAlert.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/DebugOutput.h"
#include "Platform/Folders.h"
#include "Platform/NativeWindow.h"
#include "Platform/PngImage.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

constexpr uint32 kQuitMessage = FourCC("QWIT");
constexpr uint32 kAlertMessage = FourCC("Alrt");
constexpr uint32 kOpenMessage = FourCC("Open");

// "--snapshot=FILE.png --snapshot-after=MS": the main window's image is written MS milliseconds after the
// start-up and the program quits, for reviewers on either window system.
struct SnapshotRequest {
    std::string path;
    int64 afterMs = 1000;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable ended;
    bool stop = false;
};

SnapshotRequest& Snapshot() {
    static SnapshotRequest request;
    return request;
}

bool WriteWindowImage(UIWindow* window, const std::string& path) {
    if (window == nullptr || !window->LockViews())
        return false;
    const CxBufferWindow* buffer = window->BackBuffer();
    const CxRect bounds = window->Bounds();
    const int32 width = std::min(int32(bounds.Width()), buffer != nullptr ? buffer->Width() : 0);
    const int32 height = std::min(int32(bounds.Height()), buffer != nullptr ? buffer->Height() : 0);
    std::vector<uint32_t> pixels;
    if (width > 0 && height > 0 && buffer->BytesPerPixel() == 4) {
        pixels.resize(size_t(width) * size_t(height));
        for (int32 y = 0; y < height; ++y) {
            const auto* row =
                reinterpret_cast<const uint32_t*>(buffer->Pixels() + size_t(y) * size_t(buffer->RowPitch()));
            for (int32 x = 0; x < width; ++x)
                pixels[size_t(y) * size_t(width) + size_t(x)] = row[x] | 0xFF000000u;
        }
    }
    window->UnlockViews();
    if (pixels.empty())
        return false;
    const std::vector<uint8_t> png = EncodePng(pixels.data(), width, height);
    return WriteFileAtomically(path.c_str(), png.data(), png.size()) >= 0;
}

void StartSnapshot(CxApplication* application) {
    SnapshotRequest& request = Snapshot();
    if (request.path.empty())
        return;
    request.stop = false;
    request.thread = std::thread([application, &request] {
        std::unique_lock lock(request.mutex);
        if (request.ended.wait_for(lock, std::chrono::milliseconds(request.afterMs),
                                   [&] { return request.stop; }))
            return;
        lock.unlock();
        VARNEditor* editor = VARNEditor::Instance();
        if (editor != nullptr && editor->GetWindow() != nullptr) {
            editor->GetWindow()->UpdateNow();
            if (!WriteWindowImage(editor->GetWindow(), request.path))
                std::fprintf(stderr, "Could not write %s\n", request.path.c_str());
        }
        application->PostWhat(kQuitMessage);
    });
}

void EndSnapshot() {
    SnapshotRequest& request = Snapshot();
    {
        std::lock_guard guard(request.mutex);
        request.stop = true;
    }
    request.ended.notify_all();
    if (request.thread.joinable())
        request.thread.join();
    request.path.clear();
    request.afterMs = 1000;
}

void NoteSnapshotArguments(const CxMessage& arguments) {
    const char* argument = nullptr;
    for (int32 i = 1; arguments.FindString("argv", &argument, i) == kCxOk && argument != nullptr; ++i) {
        const std::string text(argument);
        if (text.rfind("--snapshot=", 0) == 0)
            Snapshot().path = text.substr(11);
        else if (text.rfind("--snapshot-after=", 0) == 0)
            Snapshot().afterMs = std::max<int64>(0, std::atoll(text.c_str() + 17));
    }
}

constexpr uint32 kPanelMessage = FourCC("panl");
constexpr uint32 kSavePanelMessage = FourCC("save");
constexpr uint32 kOpenPanelMessage = FourCC("open");
constexpr uint32 kFolderPanelMessage = FourCC("opnD");

UIWindow* MainWindow() {
    VARNEditor* editor = VARNEditor::Instance();
    return editor != nullptr ? editor->GetWindow() : nullptr;
}

const char* StringOf(const CxMessage& message, const char* name) {
    const char* text = nullptr;
    return message.FindString(name, &text) == kCxOk && text != nullptr ? text : "";
}

// 'save', 'open' and 'opnD': a panel over the main window; a chosen path is posted back with "file".
void RunRequestedPanel(const CxMessage& request) {
    const uint32 flags = request.what == kSavePanelMessage     ? UIFilePanel::kFlagSave
                         : request.what == kFolderPanelMessage ? UIFilePanel::kFlagFolder
                                                               : 0;
    UIFilePanel panel(flags, StringOf(request, "path"),
                      request.what == kSavePanelMessage ? StringOf(request, "fname") : "",
                      StringOf(request, "title"), nullptr);
    panel.SetFilter(StringOf(request, "filters"));
    const bool chosen = panel.RunModal(MainWindow()) == UIFilePanel::kChosen;
    if (chosen) {
        int32 code = 0;
        request.FindInt32("message", &code);
        void* looper = nullptr;
        request.FindPointer("looper", &looper);
        void* handler = nullptr;
        void* handlerData = nullptr;
        const bool direct = request.what != kSavePanelMessage &&
                            request.FindPointer("handler", &handler) == kCxOk && handler != nullptr;
        if (direct)
            request.FindPointer("handlerdata", &handlerData);
        if (auto* target = static_cast<CxLooper*>(looper)) {
            if (direct)
                target->PostFieldsWithCallback(uint32(code), reinterpret_cast<CxMessage::Callback>(handler),
                                               handlerData, {{"s:file", panel.ResultPath()}});
            else
                target->PostFields(uint32(code), {{"s:file", panel.ResultPath()}});
        }
    }
    if (request.what != kSavePanelMessage)
        SetCursorShape(0);
}

// The "Save Error" box shown now, and the number of the last failure a successful save has answered.
struct SaveFailureBoxes {
    std::mutex mutex;
    CxAlert* shown = nullptr;
    int64 posted = 0;
    int64 ended = 0;
};

SaveFailureBoxes& SaveFailures() {
    static SaveFailureBoxes boxes;
    return boxes;
}

// 'Alrt' with "savefailure": shown unless a save succeeded since it was posted.
void ShowSaveFailureBox(const char* title, const char* text, int64 number) {
    SaveFailureBoxes& boxes = SaveFailures();
    const auto alert = std::make_unique<CxAlert>(title, text, "OK", nullptr, nullptr, nullptr, nullptr,
                                                 kAlertIconWarning | kAlertClosable);
    {
        std::lock_guard guard(boxes.mutex);
        if (number <= boxes.ended)
            return;
        boxes.shown = alert.get();
    }
    alert->Show();
    std::lock_guard guard(boxes.mutex);
    boxes.shown = nullptr;
}

std::atomic<bool>& StartupFailed() {
    static std::atomic<bool> failed{false};
    return failed;
}

// Start-up reports: every one goes into the start-up log (written to the data folder), the stages to
// the progress display; errors, which the window also shows, go to the error output as one line each
// for whoever started the program from a terminal. Warnings stay in the log.
void ReportStartup(const char* text, int32 kind) {
    StartupLogBook::Log(text, kind);
    const int32 what = kind & 0xFF;
    if (what == 3 && text != nullptr)
        std::fprintf(stderr, "%s\n", text);
    else if (what < 2 && text != nullptr && gApplication != nullptr)
        gApplication->ReportProgress(CxString(text), CxString("-"));
}

// The audio engines' alerts ("Audio Error" ...) reach the alert window like every other report.
void ShowAudioAlert(void*, const char* title, const char* text) {
    UserNotifier::Report(title, text, kAlertIconWarning);
}

// So do a progression's that cannot be laid out ("No chords found", its tries used up).
void ShowProgressionAlert(const char* title, const char* text, void*) {
    UserNotifier::Report(title, text, kAlertIconWarning);
}

} // namespace

void ShowSaveFailure(const char* text) {
    if (gApplication == nullptr)
        return;
    CxMessage alert(kAlertMessage);
    alert.AddString("title", "Save Error");
    alert.AddString("msg", text != nullptr ? text : "");
    {
        SaveFailureBoxes& boxes = SaveFailures();
        std::lock_guard guard(boxes.mutex);
        alert.AddInt64("savefailure", ++boxes.posted);
    }
    gApplication->PostMessage(&alert);
}

void EndSaveFailure() {
    SaveFailureBoxes& boxes = SaveFailures();
    std::lock_guard guard(boxes.mutex);
    boxes.ended = boxes.posted;
    if (boxes.shown != nullptr)
        boxes.shown->Dismiss();
}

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
    // Started by the companion plug-in, each track opens its render with its instrument's program change.
    Track::SetRunsHosted(RunsHosted.load());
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
    // The user's own faces (a file already open is not opened again), for the interface and chord font
    // settings to name.
    if (const std::string documents = Folders::Documents(); !documents.empty())
        for (const char* pattern : {"*.ttf", "*.otf", "*.TTF", "*.OTF"})
            fonts->AddFontFiles(CxString((documents + "/VellatoneV3/Fonts").c_str()), CxString(pattern));
    AlertNotifier alerts;
    UserNotifier::Scoped alertsShown(&alerts);
    AudioNotifier::SetHandler(&ShowAudioAlert, nullptr);
    SetProgressionNotifier(&ShowProgressionAlert, nullptr);
    StartupLogBook::Get().Clear();
    // The companion plug-in's bridge serves from start to clean-up (connections wait until start-up has
    // finished); it starts first so that "-vst" puts the libraries into bridge mode as they load, and its
    // thread ends before the libraries it fills go.
    // A prefix from the environment keeps this run's bridge apart: programs that tests run side by side
    // would otherwise take each other for a second instance and put that box before all others.
    if (const char* prefix = std::getenv("VELLATONE_BRIDGE_PREFIX"); prefix != nullptr && prefix[0] != 0)
        SetBridgeHostingPrefix(prefix);
    StartBridgeHosting(application);
    StartupFailed().store(false);
    application->Run();
    EndSnapshot();
    // The bridge's threads end before the instances they may reach close.
    StopBridgeHosting();
    ResetAfterRun();
    AudioNotifier::SetHandler(nullptr, nullptr);
    SetProgressionNotifier(nullptr, nullptr);
    ColorManager::Install(nullptr);
    SetDiagnosticLogging(false);
    return StartupFailed().load() ? 1 : 0;
}

bool AppMessageReceived(void* cookie, CxMessage* message) {
    auto* application = static_cast<CxApplication*>(cookie);
    switch (message->what) {
    case kArgumentsReceived: {
        NoteSnapshotArguments(*message);
        const char* first = nullptr;
        if (message->FindString("argv", &first, 1) != kCxOk || first == nullptr || first[0] == '-')
            return true;
        VARNEditor* editor = VARNEditor::Instance();
        if (editor == nullptr || editor->GetWindow() == nullptr) {
            application->SetOpenedFilePath(first);
            return true;
        }
        // A running program opens it as the Open command does, which settles the changes first.
        CxMessage open(kOpenMessage);
        open.AddString("file", first);
        editor->GetWindow()->PostMessage(&open);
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
        StartSnapshot(application);
        return true;
    case kQuitMessage: {
        // A signal or the display's end asks nothing (App/main.cpp).
        bool unasked = false;
        bool displayLost = false;
        message->FindBool("unasked", &unasked);
        message->FindBool("displaylost", &displayLost);
        // A sender that follows the stages passes its progress function (it outlives the clean-up).
        void* progress = nullptr;
        message->FindPointer("progress", &progress);
        CleanUp(displayLost ? QuitKind::kDisplayLost
                : unasked   ? QuitKind::kUnasked
                            : QuitKind::kAsked,
                progress != nullptr ? *static_cast<const CleanUpProgress*>(progress) : CleanUpProgress());
        return true;
    }
    case kPanelMessage: {
        void* pointer = nullptr;
        if (message->FindPointer("filepanel", &pointer) == kCxOk && pointer != nullptr) {
            // The sender handed the panel over with the message.
            const std::unique_ptr<UIFilePanel> panel(static_cast<UIFilePanel*>(pointer));
            if (panel->RunModal(MainWindow()) == UIFilePanel::kChosen)
                panel->CallFunction();
        }
        return true;
    }
    case kSavePanelMessage:
    case kOpenPanelMessage:
    case kFolderPanelMessage:
        RunRequestedPanel(*message);
        return true;
    case kAlertMessage: {
        const char* text = nullptr;
        const char* title = nullptr;
        if (message->FindString("msg", &text) != kCxOk || text == nullptr)
            text = "An unspecified error occured.";
        if (message->FindString("title", &title) != kCxOk || title == nullptr)
            title = "Warning";
        if (int64 number = 0; message->FindInt64("savefailure", &number) == kCxOk) {
            ShowSaveFailureBox(title, text, number);
            return true;
        }
        (new CxAlert(title, text, "OK", nullptr, nullptr, nullptr, nullptr,
                     kAlertIconWarning | kAlertClosable))
            ->Go();
        return true;
    }
    case kVstRescan:
    case kVstOpenEditor:
        return HandlePluginHostingMessage(*message);
    default:
        return false;
    }
}
