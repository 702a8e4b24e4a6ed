#include "App/Shell/StartUp.h"
#include "App/Shell/AppMain.h"
#include "App/Shell/Playback/BridgeHosting.h"
#include "App/Shell/Services/ShortcutRegistry.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Session/LibraryLoader.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/ApplicationKit/CxProgramEntry.h"
#include "CORVEX/ApplicationKit/UserNotifier.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "CORVEX/UtilityKit/LanguageTable.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/DebugOutput.h"
#include "Platform/NativeWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/ModalScriptScope.h"
#include "support/ProcessState.h"
#include "support/ProgramHarness.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string kShipped = std::string(VELLATONE_TEST_DATA) + "/../../data";

struct RecordedAlerts : UserNotifier {
    void Notify(const char* title, const char*, uint32) override { titles.push_back(title); }
    std::vector<std::string> titles;
};

// The program runs until its window is up and is then closed.
int32 RunProgram() {
    return ProgramHarness::RunOnce();
}

// The box a start shows ("alert"), caught as it opens. Restore, or the end of the scope, gives the show
// hook set before back.
class AlertCatcher {
public:
    AlertCatcher()
        : mPrevious(UIWindow::SetShowHook([this](UIWindow* window) {
              if (std::string(window->Name()) == "alert")
                  mBox.store(window);
          })) {}
    ~AlertCatcher() { Restore(); }
    AlertCatcher(const AlertCatcher&) = delete;
    AlertCatcher& operator=(const AlertCatcher&) = delete;

    UIWindow* Box() const { return mBox.load(); }
    void Restore() {
        if (!mRestored)
            UIWindow::SetShowHook(std::move(mPrevious));
        mRestored = true;
    }

private:
    std::atomic<UIWindow*> mBox{nullptr};
    bool mRestored = false;
    UIWindow::ShowHook mPrevious;
};

TEST(StartUpTest, AProgramRunKeepsThePreferencesAndTheWindowFrame) {
    TempFolder documents;
    const std::string data = documents / "VellatoneV3";
    ASSERT_GT(SeedFactoryData(kShipped.c_str(), data.c_str()), 0);
    {
        CxSettings settings("settings", (data + "/Settings").c_str(), true);
        // Below a beat: the song editor keeps longer snaps one bar long.
        settings.SetInt32("snap", 128);
        // The user gave playback Ctrl+P.
        CxMessage shortcuts;
        shortcuts.AddInt32("focusID", int32(FourCC("work")));
        shortcuts.AddInt32("actionID", int32(FourCC("PLAY")));
        shortcuts.AddInt32("global", 1);
        shortcuts.AddInt32("key", 'P');
        shortcuts.AddInt32("modi", 2);
        shortcuts.AddInt32("midi", 0);
        settings.SetMessage("shortcuts", shortcuts);
    }
    EXPECT_EQ(RunProgram(), 0);
    CxSettings settings("settings", (data + "/Settings").c_str(), false);
    ASSERT_EQ(settings.InitCheck(), 0);
    EXPECT_EQ(settings.GetInt32("snap", 0), 128);
    EXPECT_EQ(settings.GetInt32("firsttime", 1), 0);
    EXPECT_EQ(settings.GetInt32("history_keep_last_N_entries", 0), 50);
    EXPECT_EQ(settings.GetRect("win").Width(), 1200.0f);
    // The built-in shortcuts are stored with the user's assignment laid over them.
    CxMessage shortcuts;
    ASSERT_EQ(settings.GetMessage("shortcuts", &shortcuts), 0);
    int32 count = 0;
    ASSERT_EQ(shortcuts.GetInfo("actionID", nullptr, &count), kCxOk);
    EXPECT_EQ(count, 167);
    int32 playKey = 0;
    for (int32 i = 0; i < count; ++i) {
        int32 action = 0;
        shortcuts.FindInt32("actionID", &action, i);
        if (action == int32(FourCC("PLAY")))
            shortcuts.FindInt32("key", &playKey, i);
    }
    EXPECT_EQ(playKey, 'P');
    // The clean-up ended the registry with the other singletons.
    EXPECT_EQ(ShortcutRegistry::Get().CountFocusGroups(), 0);
    ShortcutRegistry::Reset();
}

// A quit that follows the clean-up hears each of its stages begin and end, in order.
TEST(StartUpTest, TheCleanUpReportsItsStagesInOrder) {
    std::mutex mutex;
    std::vector<std::string> heard;
    const CleanUpProgress progress = [&](const char* text, int32 done) {
        std::lock_guard guard(mutex);
        heard.push_back(std::string(done != 0 ? "+ " : "- ") + (text != nullptr ? text : ""));
    };
    ProgramHarness program;
    ASSERT_NE(program.Start(), nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_NE(gApplication, nullptr);
    CxMessage quit(FourCC("QWIT"));
    quit.AddPointer("progress", &progress);
    gApplication->PostMessage(&quit);
    ASSERT_TRUE(program.WaitEnded());
    EXPECT_EQ(program.Status(), 0);
    std::lock_guard guard(mutex);
    const std::vector<std::string> expected = {
        "- Cleaning up...",
        "- Cleanup #2",
        "+ ",
        "- Waiting for custom phrase loader...",
        "+ Done.",
        "- Closing editor...",
        "+ Done.",
        "- Deleting VST helper...",
        "+ Done.",
        "- Writing preferences...",
        "+ Done.",
        "- Writing databases...",
        "+ Done.",
        "- Cleanup contexts...",
        "+ Done.",
        "- Unloading history...",
        "+ Done.",
        "- Deleting SF2 helper...",
        "+ Done.",
        "- Posting Quit message...",
        "+ Done.",
        "- Clean up finished...",
    };
    EXPECT_EQ(heard, expected);
}

TEST(StartUpTest, CtrlHeldAtStartOpensTheDefaultFrameAndAltStartsWithoutAudio) {
    TempFolder documents;
    const std::string data = documents / "VellatoneV3";
    ASSERT_GT(SeedFactoryData(kShipped.c_str(), data.c_str()), 0);
    {
        CxSettings settings("settings", (data + "/Settings").c_str(), true);
        settings.ReplaceRect("win", CxRect(100, 120, 900, 720));
        settings.SetString("hostapi", "ALSA");
    }
    NativeWindowHeadless::SetVirtualModifierKeys(kNativeControl | kNativeAlt);
    EXPECT_EQ(RunProgram(), 0);
    NativeWindowHeadless::SetVirtualModifierKeys(0);
    CxSettings settings("settings", (data + "/Settings").c_str(), false);
    const CxRect frame = settings.GetRect("win");
    EXPECT_EQ(frame.left, 360.0f);
    EXPECT_EQ(frame.Width(), 1200.0f);
    EXPECT_STREQ(settings.GetString("hostapi", nullptr), "None");
    ShortcutRegistry::Reset();
}

TEST(StartUpTest, AStartWithoutItsLibrariesSaysSoAndFails) {
    TempFolder documents;
    ModalScriptScope modals;
    modals.Button(0);
    std::vector<std::string> errors;
    const StartupReport report = [&](const char* text, int32 kind) {
        if (kind == 3)
            errors.push_back(text);
    };
    const std::string noShippedData;
    EXPECT_EQ(StartUp(nullptr, report, &noShippedData), -1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Installation error. Path does not exist: " + (documents / "VellatoneV3/DB"));
    // The box waits to be read before the program ends.
    const std::vector<ModalRecord> shown = ModalScript::Records();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "");
    EXPECT_EQ(shown[0].texts[0].rfind("DB directory not found.\nVellatone was not installed properly.", 0),
              0u);
    CleanUp();
}

// The pages cannot be built: the box says so, and the start stays in it until it is answered.
TEST(StartUpTest, AnInterfaceThatCannotBeSetUpHoldsTheStartInItsBoxUntilAnswered) {
    TempFolder documents;
    ASSERT_GT(SeedFactoryData(kShipped.c_str(), (documents / "VellatoneV3").c_str()), 0);
    ModalScriptScope modals;
    modals.Window();
    AlertCatcher alert;
    StartUpTestOptions options;
    options.failInterfaceSetUp = true;
    std::future<int32> start = std::async(
        std::launch::async, [&] { return StartUp(nullptr, StartupReport(), &kShipped, &options); });
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return alert.Box() != nullptr; }));
    EXPECT_EQ(start.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    const std::vector<ModalRecord> shown = ModalScript::Records();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Vellatone");
    ASSERT_FALSE(shown[0].texts.empty());
    EXPECT_EQ(shown[0].texts[0], "Startup Error. Abort.");
    // Its "OK".
    alert.Box()->PostWhat(FourCC("msg1"));
    ASSERT_EQ(start.wait_for(std::chrono::seconds(ProgramHarness::kStartSeconds)), std::future_status::ready);
    EXPECT_EQ(start.get(), -1);
    EXPECT_EQ(ModalScript::Records()[0].answer, 0);
    alert.Restore();
    // As after the program's run loop: a failed start ends what it built without asking anything.
    ResetAfterRun();
}

// The splash says what the start is doing while it does it: "Logging enabled" through the pause that
// Shift held at start makes, then each library on its second line as it loads. A data folder without its
// chord library holds the start in the fatal box with "Chords" still shown.
TEST(StartUpTest, TheSplashShowsTheLoggingNoticeAndEachLibraryAsItLoads) {
    TempFolder documents;
    const std::string data = documents / "VellatoneV3";
    ASSERT_GT(SeedFactoryData(kShipped.c_str(), data.c_str()), 0);
    std::filesystem::remove(data + "/DB/Chords.qvCHRD");
    {
        CxSettings settings("settings", (data + "/Settings").c_str(), true);
        settings.SetString("hostapi", "Null");
    }
    CxApplication application("application/x-vnd-app");
    ModalScriptScope modals;
    modals.Window();
    AlertCatcher alert;
    const auto splash = [](int32 line) {
        VARNEditor* editor = VARNEditor::Instance();
        UIWindow* window = editor != nullptr ? editor->GetWindow() : nullptr;
        if (window == nullptr || !window->LockViews())
            return std::string("(no window)");
        UITextView* view = editor->SplashLayer() != nullptr ? editor->SplashStatus(line) : nullptr;
        std::string text = view != nullptr && view->Text() != nullptr ? view->Text() : "(no splash)";
        window->UnlockViews();
        return text;
    };
    std::vector<int64> pauses;
    std::string shownInThePause;
    StartUpTestOptions options;
    options.pause = [&](int64 microseconds) {
        pauses.push_back(microseconds);
        shownInThePause = splash(0);
    };
    const std::string noFactory;
    NativeWindowHeadless::SetVirtualModifierKeys(kNativeShift);
    std::future<int32> start = std::async(
        std::launch::async, [&] { return StartUp(&application, StartupReport(), &noFactory, &options); });
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return alert.Box() != nullptr; }));
    NativeWindowHeadless::SetVirtualModifierKeys(0);
    EXPECT_EQ(pauses, std::vector<int64>{1000000});
    EXPECT_EQ(shownInThePause, "Logging enabled");
    EXPECT_EQ(splash(0), "Loading libraries...");
    EXPECT_EQ(splash(1), "Chords");
    const std::vector<ModalRecord> shown = ModalScript::Records();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Vellatone Fatal Error");
    alert.Box()->PostWhat(FourCC("msg1"));
    ASSERT_EQ(start.wait_for(std::chrono::seconds(ProgramHarness::kStartSeconds)), std::future_status::ready);
    EXPECT_EQ(start.get(), -1);
    alert.Restore();
    ResetAfterRun();
    SetDiagnosticLogging(false);
}

// The start-up log names the SoundFont a first start imports, and how long the whole start took.
TEST(StartUpTest, TheStartupLogNamesTheImportedSoundFontAndTheWholeStart) {
    ProgramHarness program;
    ASSERT_NE(program.Start(), nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ASSERT_TRUE(program.Quit());
    std::ifstream log(program.SettingsFolder() + "/startup.log");
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("\nImporting SoundFont '" + program.TestSoundFontPath() + "'... OK, imported\n"),
              std::string::npos)
        << logged;
    const size_t took = logged.find("\nStart-up took ");
    ASSERT_NE(took, std::string::npos) << logged;
    EXPECT_NE(logged.find(" ms\n", took), std::string::npos) << logged;
}

// The data folder's language files are registered at start and the one the settings name is chosen, by
// either of its names; its texts are read, and the choice is written back by its bracketed name.
TEST(StartUpTest, TheLanguageTheSettingsNameIsChosenReadAndKept) {
    ProgramHarness program([](CxSettings& store) { store.SetString("current_language", "deutsch"); });
    const std::string languages = program.Data() + "/Languages";
    std::filesystem::create_directories(languages);
    std::ofstream(languages + "/English (English).txt") << "// the first\n1 \"Hello\"\n";
    std::ofstream(languages + "/Deutsch (German).txt") << "1 \"Hallo\"\r\n2 \"Zwei\\nZeilen\"\r\n";
    std::ofstream(languages + "/Readme.txt") << "1 \"no language\"\n";
    ASSERT_NE(program.Start(), nullptr);
    ASSERT_TRUE(program.WaitStarted());
    // Read while the program leaves the table alone; it is gone once the program has ended.
    LanguageTable* table = LanguageTable::Instance();
    EXPECT_EQ(table->CountLanguages(), 2);
    EXPECT_STREQ(table->Text(1), "Hallo");
    EXPECT_STREQ(table->Text(2), "Zwei\nZeilen");
    ASSERT_TRUE(program.Quit());
    CxSettings settings("settings", program.SettingsFolder().c_str(), false);
    EXPECT_STREQ(settings.GetString("current_language", ""), "German");
}

// The data folder cannot be made (a file has its name): the box names it and the system's reason, and
// the program ends with 1 once it is closed.
TEST(StartUpTest, ADataFolderThatCannotBeMadeSaysWhyAndEndsTheProgramWithOne) {
    TempFolder documents;
    documents.Write("VellatoneV3", "a file where the data folder belongs");
    {
        ModalScriptScope modals;
        modals.Button(0);
        const StartupReport report;
        EXPECT_EQ(StartUp(nullptr, report, &kShipped), -1);
        const std::vector<ModalRecord> shown = ModalScript::Records();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].title, "Vellatone Fatal Error");
        const std::string& text = shown[0].texts[0];
        EXPECT_NE(text.find("The data folder " + (documents / "VellatoneV3") + " could not be created"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Not a directory"), std::string::npos) << text;
        CleanUp();
    }
    ModalScriptScope modals;
    modals.Button(0);
    EXPECT_EQ(RunProgram(), 1);
    EXPECT_EQ(ModalScript::Records().size(), 1u);
}

// A chord library cut short is named in a box with the reason; the start goes on, and the start-up log
// in the data folder keeps what was loaded.
TEST(StartUpTest, ADamagedChordLibraryIsNamedAndTheStartGoesOn) {
    TempFolder documents;
    const std::string data = documents / "VellatoneV3";
    ASSERT_GT(SeedFactoryData(kShipped.c_str(), data.c_str()), 0);
    const std::string chords = data + "/DB/Chords.qvCHRD";
    std::filesystem::resize_file(chords, std::filesystem::file_size(chords) / 2);
    ModalScriptScope modals;
    modals.Button(0);
    EXPECT_EQ(RunProgram(), 0);
    const std::vector<ModalRecord> shown = ModalScript::Records();
    const auto damaged = std::find_if(shown.begin(), shown.end(), [](const ModalRecord& record) {
        return record.title == kLibraryProblemTitle;
    });
    ASSERT_NE(damaged, shown.end());
    EXPECT_NE(damaged->texts[0].find(chords), std::string::npos) << damaged->texts[0];
    EXPECT_NE(damaged->texts[0].find("cut short"), std::string::npos) << damaged->texts[0];
    std::ifstream log(data + "/Settings/startup.log");
    const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find("Loading chords from '" + data + "/DB'... OK, "), std::string::npos) << logged;
    EXPECT_NE(logged.find("Warning: The library file " + chords), std::string::npos) << logged;
}

TEST(StartUpTest, AnUnreadableSettingsFileIsKeptAsideNeverOverAnother) {
    TempFolder documents;
    const std::string data = documents / "VellatoneV3";
    std::filesystem::create_directories(data + "/Settings");
    const std::string path = data + "/Settings/settings";
    const std::string damaged = "XMSG but damaged";
    documents.Write("VellatoneV3/Settings/settings.unreadable", "an earlier one");
    documents.Write("VellatoneV3/Settings/settings", damaged);
    RecordedAlerts alerts;
    UserNotifier::Scoped recorded(&alerts);
    std::vector<std::pair<std::string, int32>> reports;
    {
        std::unique_ptr<CxSettings> store(
            OpenSettingsStore(data, [&](const char* text, int32 kind) { reports.emplace_back(text, kind); }));
        EXPECT_TRUE(store->IsEmpty());
        store->SetInt32("snap", 256);
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, "Could not load " + path);
    EXPECT_EQ(reports[0].second, 3 + 0x100);
    ASSERT_EQ(alerts.titles.size(), 1u);
    std::ifstream kept(path + ".unreadable.2", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), damaged);
    CxSettings fresh("settings", (data + "/Settings").c_str(), false);
    EXPECT_EQ(fresh.InitCheck(), 0);
    EXPECT_EQ(fresh.GetInt32("snap", 0), 256);

    // A missing file is no failure worth a notice.
    std::filesystem::remove(path);
    alerts.titles.clear();
    std::unique_ptr<CxSettings>(OpenSettingsStore(data, nullptr));
    EXPECT_TRUE(alerts.titles.empty());
}

TEST(StartUpTest, TheRoamingDataFolderMovesOnceToTheDocuments) {
    TempFolder folder;
    const std::string documents = folder / "Documents";
    const std::string roaming = folder / "config";
    std::filesystem::create_directories(roaming + "/VellatoneV3/DB");
    folder.Write("config/VellatoneV3/DB/Chords.qvCHRD", "chords");
    RecordedAlerts alerts;
    UserNotifier::Scoped recorded(&alerts);
    EXPECT_EQ(MoveRoamingDataFolder(documents, roaming), documents + "/VellatoneV3");
    EXPECT_TRUE(std::filesystem::exists(documents + "/VellatoneV3/DB/Chords.qvCHRD"));
    EXPECT_FALSE(std::filesystem::exists(roaming + "/VellatoneV3"));
    ASSERT_EQ(alerts.titles.size(), 1u);
    EXPECT_EQ(alerts.titles[0], "Files Moved Successfully");
    // Once the documents have one, the roaming folder is not looked at again.
    std::filesystem::create_directories(roaming + "/VellatoneV3");
    EXPECT_EQ(MoveRoamingDataFolder(documents, roaming), documents + "/VellatoneV3");
    EXPECT_TRUE(std::filesystem::exists(roaming + "/VellatoneV3"));
    EXPECT_EQ(alerts.titles.size(), 1u);
}

// The documents folder's "Fonts" folder adds its faces to the built-in ones, whatever the data folder.
TEST(StartUpTest, FontFilesOfTheDocumentsFontsFolderAreLoaded) {
    ProgramHarness program;
    const std::string fonts = program.Data() + "/Fonts";
    std::filesystem::create_directories(fonts);
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fonts + "/Own.ttf");
    ASSERT_NE(program.Start(), nullptr);
    ASSERT_TRUE(program.WaitStarted());
    CxFontEngine* engine = CxFontEngine::Instance();
    int32 opened = 0;
    {
        CxAutoLock guard(engine->Lock());
        for (int32 i = 0; i < engine->CountFaces(); ++i)
            opened += std::string(engine->FaceAt(i)->path.Text()) == fonts + "/Own.ttf" ? 1 : 0;
    }
    EXPECT_EQ(opened, 1);
    ASSERT_TRUE(program.Quit());
}

// Started by the companion plug-in: no MIDI clock is sent whatever the setting (which stays for other
// starts), and "vstontop" keeps the window above the host's.
TEST(StartUpTest, TheBridgeInstanceSendsNoMidiClockAndStaysOnTopWhenAsked) {
    struct Case {
        std::vector<std::string> arguments;
        int32 onTop;
        bool clock;
        bool topmost;
    };
    const Case cases[] = {{{}, 1, true, false}, {{"-vst"}, 0, false, false}, {{"-vst"}, 1, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.size() + 2 * size_t(c.onTop));
        ProgramHarness program([&](CxSettings& store) {
            store.SetInt32("send_midiclk", 1);
            store.SetInt32("vstontop", c.onTop);
        });
        UIWindow* window = program.Start(c.arguments);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(program.WaitStarted());
        EXPECT_EQ(ModelSettings::Get(ModelSetting::kSendMidiClock) != 0, c.clock);
        EXPECT_EQ(VARNEditor::Instance()->prefs.send_midiclk, 1);
        ASSERT_NE(UIDriver::Headless(window), nullptr);
        EXPECT_EQ(UIDriver::Headless(window)->IsTopmost(), c.topmost);
        ASSERT_TRUE(program.Quit());
    }
}

// A start that offers no recovery (an instance a host started, Ctrl held) leaves the work the last run
// kept, and the note naming it, byte for byte as it found them; the next start brings that work back.
TEST(StartUpTest, AStartThatOffersNoRecoveryLeavesTheKeptWorkForTheNextStart) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        uint32_t modifiers;
    };
    for (const Case& c : {Case{"hosted", {"-vst"}, 0}, Case{"Ctrl held", {}, kNativeControl}}) {
        SCOPED_TRACE(c.name);
        ProgramHarness program;
        const std::string note = program.SettingsFolder() + "/LastSession.txt";
        const std::string index = program.Data() + "/Untitled.qvCOMP.history/index";
        {
            History history;
            history.SetSettingsFolder(program.SettingsFolder().c_str());
            history.Open(nullptr);
            Song song;
            song.SetName("Kept work");
            history.AddVersion("Edit", &song);
            ASSERT_TRUE(history.KeepForRecovery());
        }
        const auto bytesOf = [](const std::string& path) {
            std::ifstream stream(path, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        };
        const std::string noteBytes = bytesOf(note);
        const std::string indexBytes = bytesOf(index);
        ASSERT_FALSE(noteBytes.empty());
        ASSERT_FALSE(indexBytes.empty());

        ASSERT_NE(program.Start(c.arguments, c.modifiers), nullptr);
        ASSERT_TRUE(program.WaitStarted());
        ASSERT_TRUE(program.Quit());
        EXPECT_EQ(bytesOf(note), noteBytes);
        EXPECT_EQ(bytesOf(index), indexBytes);

        ASSERT_NE(program.Start(), nullptr);
        EXPECT_TRUE(program.WaitStarted([] {
            Song* song =
                VARNEditor::Instance() != nullptr ? VARNEditor::Instance()->LockCurrentSong() : nullptr;
            const bool back = song != nullptr && std::string(song->GetName()) == "Kept work";
            if (song != nullptr)
                VARNEditor::UnlockSong(song);
            return back;
        }));
        ASSERT_TRUE(program.Quit());
    }
}

// Shift held at start: the engines say what they do on the diagnostic output, for that run only.
TEST(StartUpTest, ShiftHeldAtStartLogsTheEnginesForThatRunOnly) {
    struct Case {
        uint32_t modifiers;
        bool logged;
    };
    // The run with Shift first: the one after it must not go on logging.
    for (const Case c : {Case{kNativeShift, true}, Case{0, false}}) {
        SCOPED_TRACE(c.modifiers);
        DebugOutputCapture captured;
        ProgramHarness program;
        ASSERT_NE(program.Start({}, c.modifiers), nullptr);
        ASSERT_TRUE(program.WaitStarted());
        const std::string text = captured.Text();
        EXPECT_EQ(text.find("Logging enabled") != std::string::npos, c.logged) << text;
        EXPECT_EQ(text.find("RTAudioEngine: open API 'Null'") != std::string::npos, c.logged) << text;
        ASSERT_TRUE(program.Quit());
    }
}

} // namespace
