#pragma once
// Start-up and clean-up of the libraries: SeedFactoryData copies the program's shipped data into the
// user's data folder, LoadLibraries builds every library of LibraryGlobals over that folder and installs
// the chord, scale and guitar libraries as the harmony model's current ones, FreeLibraries writes and
// releases them. All run on the main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "CORVEX/UtilityKit/CxTypes.h"

// Level 0 opens a stage, level 1 closes it with its summary.
using StartupLogFunction = void (*)(const char* text, int32 level);
// Shows a start-up stage ("-") and its detail (the library's title).
using StartupStatusFunction = void (*)(const char* stage, const char* detail);
// Called when the chord library is empty: shows the fatal message and ends the process.
using LibraryFatalFunction = void (*)(const char* title, const char* text);

// The fatal message of an empty chord library.
inline constexpr const char* kFatalTitle = "Vellatone Fatal Error";
inline constexpr const char* kFatalText =
    "Fatal error when loading Vellatone:\nLibraries cannot be located. Abort.";

// Copies each regular file below shipped that is missing below data (same relative path), making the
// folders it needs; existing files are never overwritten, links are not followed. Returns the number of
// files copied, or -1 when shipped is no folder or a copy failed (the files copied before stay).
int32 SeedFactoryData(const char* shipped, const char* data);
// The same, saying why it failed (the folder or file and the system's reason) when it returns -1.
int32 SeedFactoryData(const char* shipped, const char* data, std::string* failure);

// A library file of the data folder's DB folder that the libraries could not load as it is.
struct LibraryFileProblem {
    std::string path;
    // What is wrong, in words ("Permission denied", "the file ends in the middle of a record").
    std::string reason;
    // The factory copy was put in its place, and the damaged file kept as keptAs.
    bool restored = false;
    std::string keptAs;
};

// Before the libraries load: a text library file directly in the DB folder that cannot be read, is
// empty, or ends in the middle of a record line (cut short) is reported; where shipped holds its
// factory copy, the file is kept aside as "<name>.damaged" (".damaged.2" ... never over a file) and the
// factory copy is put in its place. shipped may be null or empty (no factory copy).
std::vector<LibraryFileProblem> CheckLibraryFiles(const char* shipped, const char* data);
// The message of a problem: the file, the reason, and what happens now.
std::string DescribeLibraryFileProblem(const LibraryFileProblem& problem);
inline constexpr const char* kLibraryProblemTitle = "Library File Damaged";

// The hooks return the previous ones; null restores the defaults (status: nothing; fatal: the message
// on the error output, then exit status 0).
StartupStatusFunction SetStartupStatusFunction(StartupStatusFunction status);
LibraryFatalFunction SetLibraryFatalFunction(LibraryFatalFunction fatal);

// Builds the libraries over the data folder. When the chord library is empty the fatal hook runs (with
// the fatal text, then the chord library's file and why it gave no chord) and, should it return,
// LoadLibraries returns false with only the chord library built.
bool LoadLibraries(const char* dataFolder, StartupLogFunction log);
// The start-up step after the libraries ("Loading Soundfont Presets..."), with the synthesiser created:
// connects its SoundFont list to the instrument library, imports the program's General MIDI SoundFont
// (defaultSoundFont; null: the first one installed, FindInstalledGeneralMidiSoundFont) on a first start,
// loads the instrument files of the listed SoundFonts and, when no SoundFont gives the default instrument,
// says once per run that new tracks play through the first MIDI output. Returns the number of listed
// SoundFonts.
int32 LoadSoundFontInstruments(StartupLogFunction log, const char* defaultSoundFont = nullptr);
// Loads the instrument file of every plug-in of the roster's list (nothing while bridged or without a
// roster). Returns the number of instrument files loaded.
int32 LoadPluginInstruments();
// The notice of the MIDI-output fallback, and the reset of its once-per-run mark (tests).
inline constexpr const char* kNoSoundFontTitle = "No SoundFont";
inline constexpr const char* kNoSoundFontText =
    "No SoundFont was found. New tracks play through the first MIDI output.\n\nChoose a SoundFont under "
    "Settings > Soundfonts (\"Add\"), or install the General MIDI SoundFont of your system "
    "(fluid-soundfont-gm) and start Vellatone again.";
void ResetNoSoundFontNotice();

// Writes each library's modified records and releases them; the harmony interfaces are cleared.
void FreeLibraries();
