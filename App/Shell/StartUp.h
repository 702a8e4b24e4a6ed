#pragma once
// The program's start-up up to the main window's services, and the clean-up that ends them: the data
// folder (moved once from the roaming folder, seeded from the shipped data), the settings store, the
// main window object with its preferences, the libraries and the first composition; at the end the
// preferences, the window's frame and the settings file are written and the singletons go.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <string>

class CxApplication;
class CxSettings;
class VARNEditor;

// Receives a report text and its kind: 0 a stage begins, 1 it is done, 2 a warning, 3 an error (with
// 0x100 for a text that continues the stage's line).
using StartupReport = std::function<void(const char* text, int32 kind)>;

// The documents folder's "VellatoneV3": when it does not exist and the roaming folder has one, that one
// is moved there in one step (an alert says so). Returns the folder to use: the documents one, or the
// roaming one when the move failed.
std::string MoveRoamingDataFolder(const std::string& documents, const std::string& roaming);

// The program's shipped data: "share/vellatone/VellatoneV3" beside the executable (a build tree) or
// above its folder (an installation). Empty when neither exists.
std::string FactoryDataFolder(const std::string& programFolder);

// Renames an unreadable settings file aside, as "settings.unreadable" or, when that exists,
// "settings.unreadable.2", ".3" ... never over an existing file. The new path, or empty when the file
// could not be renamed.
std::string SetAsideUnreadableSettings(const std::string& path);

// Opens the settings store of the data folder's "Settings" folder (creating the folder). A file that
// exists but cannot be read is kept aside first, so the defaults that replace it lose nothing; no file
// yet (a first start) is no failure.
CxSettings* OpenSettingsStore(const std::string& dataFolder, const StartupReport& report);

// What a test asks of a start; the program passes none.
struct StartUpTestOptions {
    // The interface set-up answers as if the pages could not be built.
    bool failInterfaceSetUp = false;
    // Called for the start's pauses (microseconds) instead of sleeping through them.
    std::function<void(int64 microseconds)> pause;
};

// The start-up on '_RTR': 0, or -1 after a fatal failure (a data folder that cannot be made, no "DB"
// folder, the libraries could not load, the interface could not be set up) has been shown in a box that
// waits to be closed (and, without a display, on the error output); the program then ends with a non-zero
// status. A damaged library file is named in a box and replaced by its factory copy where there is one. What
// the start loaded and what failed is written to the data folder's "Settings/startup.log". The shipped data
// is factoryFolder (empty: none), or without it the program's own (FactoryDataFolder).
int32 StartUp(CxApplication* application, const StartupReport& report,
              const std::string* factoryFolder = nullptr, const StartUpTestOptions* testOptions = nullptr);

// The clean-up on quit ('QWIT'): with "auto_save" 0 and a changed composition it asks "Composition
// Changed" (Yes saves, No goes back to the saved version, Cancel keeps the program running); with
// "auto_save" 1 a changed composition with a file is saved, and one without is kept for the next start.
// The hosted instance asks while the companion's plug-ins are connected. Then it ends the bridge, the main
// window (preferences, last session and frame into the store), writes the settings file, frees the
// libraries, closes the history (or keeps it for recovery) and posts the quit to the application. Runs
// once per start.
//
// A quit that nobody can answer (kUnasked: a signal) asks nothing and keeps the work as "auto_save" does:
// a changed composition with a file is saved, one without (or one whose save failed) stays in its history
// for the next start, which recovers it. kDisplayLost keeps the work the same way and ends the process at
// once with status 0, since no window can be closed without the display.
//
// A progress function, when given, hears each stage as it begins (done 0: "Cleaning up...", "Waiting for
// custom phrase loader...", "Closing editor...", "Deleting VST helper...", "Writing preferences...",
// "Writing databases...", "Cleanup contexts...", "Unloading history...", "Deleting SF2 helper...",
// "Posting Quit message...") and
// as it ends ("Done.", done 1), then "Clean up finished..."; 'QWIT' passes one in its "progress" field.
enum class QuitKind { kAsked, kUnasked, kDisplayLost };
using CleanUpProgress = std::function<void(const char* text, int32 done)>;
void CleanUp(QuitKind kind = QuitKind::kAsked, const CleanUpProgress& progress = nullptr);
// With "auto_save" 0 and a changed composition asks "Composition Changed": Yes saves (a composition
// without a file asks where), No goes back to the saved version, Cancel or a failed save answer false.
// True to go on with what asked (quitting, opening another composition).
bool AskSaveChanges(VARNEditor& editor);
// True once the clean-up can no longer be cancelled.
bool CleanUpCommitted();
// True from the end of the start-up's last stage until the clean-up.
bool StartUpFinished();
// After the run loop: ends what a failed start left and resets the shell's state, so that the process
// can start the program again.
void ResetAfterRun();
