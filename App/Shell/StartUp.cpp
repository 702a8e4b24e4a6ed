#include "App/Shell/StartUp.h"

#include "App/PhraseEditorElement/MidiDropReader.h"

#include "App/Shell/Hosting/PluginHosting.h"
#include "App/Shell/Playback/BridgeHosting.h"
#include "App/Shell/Services/CustomLibraryLoader.h"
#include "App/Shell/Services/ShortcutRegistry.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongGenerator/PhraseMorph.h"
#include "BaseClasses/Audio/LiveInstrumentSinks.h"
#include "BaseClasses/Audio/PluginBridge.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Core/BridgeMode.h"
#include "BaseClasses/Generators/RodaveVariruv.h"
#include "BaseClasses/Libraries/ChordDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Midi/MidiClock.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Session/LibraryLoader.h"
#include "BaseClasses/Session/StartupLogBook.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/ApplicationKit/UserNotifier.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxFile.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "CORVEX/UtilityKit/LanguageTable.h"
#include "Duolith/HelpTimer.h"
#include "Duolith/Widgets/UIMenuSession.h"
#include "Duolith/Windows/CxAlert.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/DebugOutput.h"
#include "Platform/Folders.h"
#include "Platform/NativeWindow.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr const char* kProductFolder = "VellatoneV3";
constexpr int32 kMaxAsideNumber = 1000;
// How long the start stays on "Logging enabled".
constexpr int64 kLoggingNoticePause = 1000000;

// What StartUp built, in the order the clean-up ends it.
struct Session {
    CxApplication* application = nullptr;
    std::unique_ptr<CxSettings> settings;
    std::unique_ptr<VARNEditor> editor;
    bool librariesLoaded = false;
    // The language table was set up from the settings store; it goes before the store.
    bool languagesSet = false;
    bool pluginsHosted = false;
    // Above 0 once the clean-up can no longer be cancelled.
    int32 cleanupCounter = 0;
    // Set as the start-up's last stage ends; cleared by the clean-up.
    std::atomic<bool> started{false};
    bool quitPosted = false;
};

Session& TheSession() {
    static Session session;
    return session;
}

std::string Format(const char* format, const std::string& a, const std::string& b = std::string()) {
    char text[2048];
    std::snprintf(text, sizeof(text), format, a.c_str(), b.c_str());
    return text;
}

void Report(const StartupReport& report, const std::string& text, int32 kind) {
    if (report)
        report(text.c_str(), kind);
}

// Every start records where the program is, for the companion plug-in to start it.
void WriteLastAppPath(const std::string& dataFolder) {
    const std::string program = Folders::ProgramFolder();
    char path[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0 || program.empty() || !DirectoryExists((dataFolder + "/Settings").c_str()))
        return;
    WriteFileAtomically((dataFolder + "/Settings/VSTLastAppPath.txt").c_str(), path, size_t(length));
}

// The library loader's stage ("-": the first line stays) and the library's title, on the splash.
void ShowLibraryStatus(const char* stage, const char* detail) {
    if (CxApplication* application = TheSession().application)
        application->ReportProgress(CxString(stage), CxString(detail));
}

// A start that cannot go on: the box waits until it is closed (the program ends after it). Without a
// display to show it on, the same text goes to the error output.
void ShowStartupFailure(const char* title, const char* text) {
    if (CurrentWindowSystem() != WindowSystemKind::kX11)
        std::fprintf(stderr, "%s%s%s\n", title, title[0] != '\0' ? ": " : "", text);
    if (CurrentWindowSystem() != WindowSystemKind::kNone)
        (new CxAlert(title, text, "OK", nullptr, nullptr, nullptr, nullptr, kAlertIconWarning))->Go();
}

// What the start loaded and what failed, kept where a user who reports a problem finds it.
void KeepStartupLog(const std::string& dataFolder) {
    const std::string folder = dataFolder + "/Settings";
    if (!dataFolder.empty() && DirectoryExists(folder.c_str()))
        StartupLogBook::Get().WriteTo(folder + "/" + StartupLogBook::kFileName);
}

} // namespace

std::string MoveRoamingDataFolder(const std::string& documents, const std::string& roaming) {
    const std::string target = documents + "/" + kProductFolder;
    const std::string source = roaming + "/" + kProductFolder;
    if (documents.empty() || DirectoryExists(target.c_str()) || roaming.empty() ||
        !DirectoryExists(source.c_str()))
        return target;
    CxFile::MakePath(documents.c_str());
    CxFile folder(source.c_str(), kCxFileReadWrite);
    if (folder.MoveTo(documents.c_str()) == kCxOk) {
        UserNotifier::Report(
            "Files Moved Successfully",
            Format("All files from %s were moved to your Documents folder:\n%s", source, target).c_str(),
            kAlertIconInformation);
        return target;
    }
    UserNotifier::Report(
        "File Move Error",
        Format("Error when moving files from %s to your Documents folder:\n%s", source, target).c_str(),
        kAlertIconInformation);
    return source;
}

std::string FactoryDataFolder(const std::string& programFolder) {
    if (programFolder.empty())
        return std::string();
    for (const char* relative : {"/share/vellatone/", "/../share/vellatone/"}) {
        const std::string folder = programFolder + relative + kProductFolder;
        if (DirectoryExists((folder + "/DB").c_str()))
            return folder;
    }
    return std::string();
}

std::string SetAsideUnreadableSettings(const std::string& path) {
    const size_t separator = path.rfind('/');
    const std::string folder = separator == std::string::npos ? std::string(".") : path.substr(0, separator);
    const std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    for (int32 number = 1; number <= kMaxAsideNumber; ++number) {
        std::string aside = name + ".unreadable";
        if (number > 1)
            aside.append(1, '.').append(std::to_string(number));
        if (FileExists((folder + "/" + aside).c_str()))
            continue;
        CxFile file(path.c_str(), kCxFileReadWrite);
        // The rename never replaces a file: one made meanwhile under that name makes it try the next.
        if (file.InitCheck() == kCxOk && file.Rename(aside.c_str()) == kCxOk)
            return folder + "/" + aside;
    }
    return std::string();
}

CxSettings* OpenSettingsStore(const std::string& dataFolder, const StartupReport& report) {
    const std::string folder = dataFolder + "/Settings";
    auto* store = new CxSettings(kSettingsFileName, folder.c_str(), true);
    const std::string path = store->Path();
    if (store->InitCheck() == kCxOk) {
        Report(report, Format("Loaded %s", path), 1 + 0x100);
        return store;
    }
    // A first start has no settings file yet: nothing failed.
    if (!FileExists(path.c_str())) {
        Report(report, Format("No settings file yet: the defaults are used (%s)", path), 1 + 0x100);
        return store;
    }
    Report(report, Format("Could not load %s", path), 3 + 0x100);
    CxFile file(path.c_str(), kCxFileReadOnly);
    if (file.InitCheck() == kCxOk && file.IsFile() && file.GetSize() > 0) {
        const std::string aside = SetAsideUnreadableSettings(path);
        if (!aside.empty()) {
            UserNotifier::Report("Could not load the settings",
                                 Format("The settings file %s could not be read. It was kept as %s and the "
                                        "default settings are used.",
                                        path, aside)
                                     .c_str(),
                                 kAlertIconWarning);
        } else {
            // A file that cannot be kept aside is not replaced either: this run's settings stay unsaved.
            UserNotifier::Report("Could not load the settings",
                                 Format("The settings file %s could not be read and is left as it is. This "
                                        "run's settings will not be saved.",
                                        path)
                                     .c_str(),
                                 kAlertIconWarning);
            delete store;
            store = new CxSettings(kSettingsFileName, (folder + "/.unsaved").c_str(), false);
        }
    }
    return store;
}

int32 StartUp(CxApplication* application, const StartupReport& report, const std::string* factoryFolder,
              const StartUpTestOptions* testOptions) {
    Session& session = TheSession();
    session.application = application;
    session.cleanupCounter = 0;
    session.quitPosted = false;
    const int64 startTime = SystemTime();
    // Shift held at start: the engines and the bridge say what they do, for this run. The splash says so
    // once it is up.
    const bool logging = (GetModifierKeys() & kModifierShift) != 0;
    if (logging) {
        SetDiagnosticLogging(true);
        DiagnosticLog("Logging enabled\n");
    }
    Report(report, "Initializing Vellatone Version 3.64 (x64) built Jan 24 2019", 0);
    Report(report, "Loading preferences", 0);
    const std::string documents = Folders::Documents();
    std::string data = Folders::DataFolder();
    if (!documents.empty()) {
        const std::string moved = MoveRoamingDataFolder(documents, Folders::ApplicationData());
        // The roaming folder stays in use when it could not be moved (and no portable folder is there).
        if (data == documents + "/" + kProductFolder)
            data = moved;
    }
    // A first start gets its data folder from the shipped data; existing files are never replaced.
    const std::string factory =
        factoryFolder != nullptr ? *factoryFolder : FactoryDataFolder(Folders::ProgramFolder());
    std::string seedFailure;
    if (!factory.empty() && !data.empty() &&
        SeedFactoryData(factory.c_str(), data.c_str(), &seedFailure) < 0 && !DirectoryExists(data.c_str())) {
        // Without its data folder the program has nowhere to keep anything.
        const std::string text =
            Format("The data folder %s could not be created.\n\n%s\n\nVellatone cannot start without it.",
                   data, seedFailure);
        StartupLogBook::Log(text.c_str(), 3);
        ShowStartupFailure("Vellatone Fatal Error", text.c_str());
        return -1;
    }
    WriteLastAppPath(data);
    if (data.empty() || !DirectoryExists((data + "/DB").c_str())) {
        const std::string db = data + "/DB";
        Report(report, Format("Installation error. Path does not exist: %s", db), 3);
        ShowStartupFailure("",
                           Format("DB directory not found.\nVellatone was not installed properly.\nDB should "
                                  "exist in %s\n",
                                  data.empty() ? documents + "/" + kProductFolder : data)
                               .c_str());
        KeepStartupLog(data);
        return -1;
    }
    // A damaged library file is named; its factory copy, where there is one, takes its place.
    for (const LibraryFileProblem& problem : CheckLibraryFiles(factory.c_str(), data.c_str())) {
        const std::string text = DescribeLibraryFileProblem(problem);
        Report(report, text, 2);
        UserNotifier::Report(kLibraryProblemTitle, text.c_str(), kAlertIconWarning);
    }
    if (::chdir(data.c_str()) != 0)
        Report(report, Format("Could not enter %s", data), 2);
    TheHistory().SetSettingsFolder((data + "/Settings").c_str());
    session.settings.reset(OpenSettingsStore(data, report));
    // The language files of the data folder; the one the settings name (else the first) is chosen.
    LanguageTable::Reset();
    LanguageTable::Instance()->LoadFolder((data + "/Languages").c_str());
    LanguageTable::Instance()->Select(session.settings.get());
    session.languagesSet = true;
    // Ctrl held at start opens the main window at its default frame and nothing loaded; Alt starts
    // without audio.
    const uint32 held = GetModifierKeys();
    const bool ctrlHeld = (held & kModifierControl) != 0;
    // A MIDI keyboard played into a track with a SoundFont or plug-in instrument reaches it through
    // that instrument's engine; set before any track can take live input.
    Track::SetLiveSinkFinder(&LiveInstrumentSinks::ForTrack);
    session.editor =
        std::make_unique<VARNEditor>(session.settings.get(), report, ctrlHeld, RunsHosted.load());
    // The preferences are read before the window opens: its looper takes commands (which read them) as
    // soon as it runs.
    session.editor->LoadPreferences((held & kModifierAlt) != 0);
    session.editor->OpenWindow(application);
    if (logging && application != nullptr) {
        application->ReportProgress(CxString("Logging enabled"), CxString(""));
        if (testOptions != nullptr && testOptions->pause)
            testOptions->pause(kLoggingNoticePause);
        else
            Snooze(kLoggingNoticePause);
    }

    // The libraries (chords, scales, instruments, variations, generators ...) write their changed records
    // back when the program ends. The splash names each as it loads.
    if (application != nullptr)
        application->ReportProgress(CxString("Loading libraries..."), CxString(""));
    const LibraryFatalFunction previousFatal = SetLibraryFatalFunction(&ShowStartupFailure);
    const StartupStatusFunction previousStatus = SetStartupStatusFunction(&ShowLibraryStatus);
    const bool loaded = LoadLibraries(data.c_str(), &StartupLogBook::Log);
    SetStartupStatusFunction(previousStatus);
    SetLibraryFatalFunction(previousFatal);
    // Also after the fatal case, so that the clean-up releases what was built.
    session.librariesLoaded = true;
    if (!loaded) {
        Report(report, "Startup Error. Abort.", 3);
        KeepStartupLog(data);
        return -1;
    }
    // "Rodave Variruv" phrases generate through the song generator's morph.
    SetPhraseMorphFunction(MorphPhrases);
    VARNEditor& editor = *session.editor;
    const std::string roaming = Folders::ApplicationData();
    editor.prefs.custphr =
        CustomLibraryLoader::ResolveFolder(editor.prefs.custphr.Text(),
                                           gPhraseDB != nullptr ? gPhraseDB->GetDefaultPath() : nullptr,
                                           "CustomPhrases", data, roaming)
            .c_str();
    editor.prefs.custrhyt =
        CustomLibraryLoader::ResolveFolder(editor.prefs.custrhyt.Text(),
                                           gRhythmDB != nullptr ? gRhythmDB->GetDefaultPath() : nullptr,
                                           "CustomRhythms", data, roaming)
            .c_str();
    // A played chord the library lacks is named in the user's scheme.
    if (gChordDB != nullptr)
        gChordDB->naming_mode = editor.prefs.new_chord_naming_convention;
    // SoundFont tracks sound from the start: the synthesiser and the listed SoundFonts' instruments.
    session.editor->CreateSoundFontSynth(report);
    // The companion's host keeps the time: this run sends no MIDI clock (the setting stays), and the MIDI
    // engine's clock follows the host's blocks. The engine is there from the start, as it is in every run,
    // since the keys the host passes on arrive as its input.
    if (editor.IsHosted()) {
        ModelSettings::Set(ModelSetting::kSendMidiClock, 0);
        if (MidiClock* clock = GetMidiEngine()->Clock())
            clock->SetHostDriven(true);
    }
    // VST instruments are hosted while the loop runs; editor key presses go to the main window.
    StartPluginHosting(*session.settings, session.editor->GetWindow());
    session.pluginsHosted = true;
    // After the SoundFonts and plug-ins, so a saved preview choice among them is found.
    session.editor->InitializePreviewInstruments(report);
    // A MIDI device that is gone or busy is reported and the start goes on without it.
    session.editor->OpenMidiDevices(report);
    if (!session.editor->prefs.startedWithoutAudio)
        session.editor->OpenAudioOutput(report);
    // Started by the companion, the window stays above the host's windows when the user asked so.
    if (editor.IsHosted() && editor.prefs.vstontop != 0)
        if (UIWindow* window = editor.GetWindow(); window != nullptr && window->Native() != nullptr)
            window->Native()->SetTopmost(true);

    const bool setUpFails = testOptions != nullptr && testOptions->failInterfaceSetUp;
    if (setUpFails || session.editor->SetUpUserInterface(application, ctrlHeld,
                                                         session.editor->prefs.startedWithoutAudio) != 0) {
        // The box is read before the program ends.
        ShowStartupFailure("Vellatone", "Startup Error. Abort.");
        KeepStartupLog(data);
        return -1;
    }
    // The user's own phrases and rhythms are read beside the running window.
    CustomLibraryLoader::Phrases().Start(editor.prefs.custphr.Text(), session.settings.get());
    CustomLibraryLoader::Rhythms().Start(editor.prefs.custrhyt.Text(), session.settings.get());
    session.editor->UpdateWindowTitle();
    // The whole start, for a report of a slow one.
    StartupLogBook::Log(
        Format("Start-up took %s ms", std::to_string((SystemTime() - startTime) / 1000)).c_str(), 0);
    KeepStartupLog(data);
    session.started = true;
    return 0;
}

bool AskSaveChanges(VARNEditor& editor) {
    if (editor.prefs.auto_save != 0 || !editor.CompositionChanged())
        return true;
    const int32 answer =
        UIWindow::AskYesNoCancel(editor.GetWindow(), "Composition Changed",
                                 "The composition has been changed.\nWould you like to save the changes?");
    if (answer == 0) {
        if (editor.SaveComposition() == 0)
            return true;
        // Quitting now would lose the changes the user asked to keep; the next quit asks again.
        if (!editor.LastSaveFailure().empty())
            editor.ReportSaveFailure();
        return false;
    }
    if (answer == 1) {
        editor.RevertToSavedVersion();
        return true;
    }
    return false;
}

namespace {

// The companion's plug-ins still connected: true to go on quitting.
bool SettleBridgeClients() {
    const int32 clients = CountBridgeClients();
    if (clients <= 0)
        return true;
    return !UIWindow::AskOkCancel(VARNEditor::Instance() != nullptr ? VARNEditor::Instance()->GetWindow()
                                                                    : nullptr,
                                  "Are you sure?", PluginBridge::QuitWarningText(clients).c_str());
}

constexpr int64 kDropReadsAtQuit = 2000000;

// What the clean-up keeps of a changed composition that nobody was asked about ("auto_save", a signal,
// the display gone): one with a file is saved; one without, or one whose save failed, stays in its
// history for the next start (the history is then kept for recovery rather than closed). A quit that
// could keep neither stays running.
enum class KeptWork { kNothingToKeep, kForRecovery, kStayRunning };

KeptWork KeepTheWork(VARNEditor& editor, QuitKind kind) {
    if (editor.IsHosted() || !editor.CompositionChanged())
        return KeptWork::kNothingToKeep;
    if (!editor.CurrentFilePath().empty()) {
        if (editor.SaveCompositionUnasked() == 0)
            return KeptWork::kNothingToKeep;
        // Another program's history takes nothing of this one: the box says why, and the user saves under
        // another name. Otherwise the history keeps it, and the next start brings it back.
        if (kind == QuitKind::kAsked && TheHistory().OpenedElsewhere()) {
            editor.ReportSaveFailure();
            return KeptWork::kStayRunning;
        }
    }
    // Kept where the history lives, else in the data folder. When nothing takes it, the user decides.
    if (kind != QuitKind::kAsked || TheHistory().SecureForRecovery())
        return KeptWork::kForRecovery;
    std::string text = "The composition could not be saved!\n";
    text += editor.LastSaveFailure().empty() ? std::string("The composition has no file.")
                                             : editor.LastSaveFailure();
    text += "\n\nNor could it be kept for the next start.\nWould you like to save it under another name?";
    const int32 answer = UIWindow::AskYesNoCancel(editor.GetWindow(), "Composition Changed", text.c_str());
    if (answer == 0)
        return editor.SaveCompositionAs() == 0 ? KeptWork::kNothingToKeep : KeptWork::kStayRunning;
    return answer == 1 ? KeptWork::kNothingToKeep : KeptWork::kStayRunning;
}

// What the clean-up ends once it can no longer be cancelled, and what a failed start leaves behind.
// Tells the progress function, when there is one, of a stage.
void Report(const CleanUpProgress& progress, const char* text, int32 done) {
    if (progress)
        progress(text, done);
}

void EndSession(bool keepForRecovery = false, const CleanUpProgress& progress = nullptr) {
    Session& session = TheSession();
    session.started = false;
    StopBridgeHosting();
    // A folder load stops at its next file; the libraries it fills are freed below.
    Report(progress, "Waiting for custom phrase loader...", 0);
    CustomLibraryLoader::Phrases().Stop(session.settings.get());
    CustomLibraryLoader::Rhythms().Stop(session.settings.get());
    Report(progress, "Done.", 1);
    Report(progress, "Closing editor...", 0);
    std::unique_ptr<SF2Synth> soundFontSynth;
    if (session.editor) {
        soundFontSynth = session.editor->TakeSoundFontSynth();
        if (UIWindow* window = session.editor->GetWindow())
            window->Hide();
        // The shortcut page keeps the assignments; without the built-in shortcuts the stored ones stay.
        ShortcutRegistry& shortcuts = ShortcutRegistry::Get();
        if (shortcuts.CountShortcuts() > 0 && session.settings) {
            CxMessage archive;
            shortcuts.ArchiveTo(&archive);
            session.settings->SetMessage("shortcuts", archive);
        }
        session.editor.reset();
    }
    VARNEditor::CloseMidiDevices();
    Report(progress, "Done.", 1);
    // The plug-in roster stores its state in the settings, so it goes before they are written.
    Report(progress, "Deleting VST helper...", 0);
    if (session.pluginsHosted && session.settings)
        StopPluginHosting(*session.settings);
    session.pluginsHosted = false;
    Report(progress, "Done.", 1);
    // Writes the settings file, with the chosen language that deleting the language table stores.
    Report(progress, "Writing preferences...", 0);
    if (session.languagesSet)
        delete LanguageTable::Instance();
    session.languagesSet = false;
    session.settings.reset();
    Report(progress, "Done.", 1);
    // A MIDI file still being read for a drop reads the libraries: past a short wait they are left to
    // the system rather than freed under it.
    Report(progress, "Writing databases...", 0);
    const bool readsEnded = MidiDropReader::WaitForWorkers(kDropReadsAtQuit);
    if (session.librariesLoaded && readsEnded)
        FreeLibraries();
    session.librariesLoaded = false;
    Report(progress, "Done.", 1);
    Report(progress, "Cleanup contexts...", 0);
    Context::StopSharedLooper();
    Report(progress, "Done.", 1);
    Report(progress, "Unloading history...", 0);
    if (keepForRecovery)
        TheHistory().KeepForRecovery();
    else
        TheHistory().Close();
    Report(progress, "Done.", 1);
    StopHelpTimer();
    // The hidden menu windows kept for the next menus go with the program's other windows.
    UIMenuSession::ReleaseKeptWindows();
    ShortcutRegistry::Reset();
    // The window's engines have stopped: no render pass reads the synthesiser any more.
    Report(progress, "Deleting SF2 helper...", 0);
    soundFontSynth.reset();
    Report(progress, "Done.", 1);
}

} // namespace

void CleanUp(QuitKind kind, const CleanUpProgress& progress) {
    Session& session = TheSession();
    if (session.cleanupCounter > 0)
        return;
    Report(progress, "Cleaning up...", 0);
    // Nobody answers a signal or a lost display: what the history holds reaches the disk before
    // anything that could stop on the way.
    if (kind != QuitKind::kAsked)
        TheHistory().Write();
    if (kind == QuitKind::kDisplayLost) {
        // The windows cannot be closed any more, and the threads drawing them wait where the display left
        // them: only the work is kept, then the process ends.
        session.cleanupCounter = 1;
        const bool keep = session.editor && KeepTheWork(*session.editor, kind) == KeptWork::kForRecovery;
        if (keep)
            TheHistory().KeepForRecovery();
        else
            TheHistory().Write();
        // The loaders read files, not the display: each is given a moment to end and is joined, so the
        // process does not end under a thread that is still filling a library. One that hangs is left.
        CxSettings* settings = session.settings.get();
        CustomLibraryLoader::Phrases().StopWithin(settings, CustomLibraryLoader::kDisplayLostStopMicros);
        CustomLibraryLoader::Rhythms().StopWithin(settings, CustomLibraryLoader::kDisplayLostStopMicros);
        std::fflush(nullptr);
        ::_exit(0);
    }
    bool keepForRecovery = false;
    if (session.editor) {
        // Note editing and the idea tool record their steps as they end.
        UIWindow* window = session.editor->GetWindow();
        if (SongEditor* songEditor = session.editor->SongEditorView();
            songEditor != nullptr && window != nullptr && window->LockViews()) {
            songEditor->SetEditMode(0);
            window->UnlockViews();
        }
        if (kind == QuitKind::kAsked) {
            // Serving a host, by a "-vst" start or since a connection switched the run over, the question
            // is whether to break its connection; the composition lives in the host's project.
            const bool bridged = session.editor->IsHosted() || gVSTBridgeMode.load() != 0;
            const bool settled = bridged ? SettleBridgeClients() : AskSaveChanges(*session.editor);
            if (!settled)
                return;
        }
        // A second request answered while the first waited in a question finds it committed.
        if (session.cleanupCounter > 0)
            return;
        // With "auto_save" 0 the answer to the question settled it: No keeps nothing.
        const bool answered = kind == QuitKind::kAsked && session.editor->prefs.auto_save == 0;
        const KeptWork kept = answered ? KeptWork::kNothingToKeep : KeepTheWork(*session.editor, kind);
        if (kept == KeptWork::kStayRunning)
            return;
        keepForRecovery = kept == KeptWork::kForRecovery;
    }
    Report(progress, "Cleanup #2", 0);
    Report(progress, nullptr, 1);
    if (session.cleanupCounter > 0)
        return;
    session.cleanupCounter = 1;
    EndSession(keepForRecovery, progress);
    Report(progress, "Posting Quit message...", 0);
    if (session.application != nullptr && !session.quitPosted) {
        session.quitPosted = true;
        CxMessage quit(kQuitRequested);
        quit.AddBool("quit", true);
        session.application->PostMessage(&quit);
    }
    Report(progress, "Done.", 1);
    Report(progress, "Clean up finished...", 0);
}

bool StartUpFinished() {
    return TheSession().started.load();
}

bool CleanUpCommitted() {
    return TheSession().cleanupCounter > 0;
}

void ResetAfterRun() {
    Session& session = TheSession();
    // A run ended without its clean-up (the start failed) still ends what it started.
    if (session.cleanupCounter == 0)
        EndSession();
    session.cleanupCounter = 0;
    session.quitPosted = false;
    session.application = nullptr;
    Track::SetLiveSinkFinder(nullptr);
    HelpTimerReset();
}
