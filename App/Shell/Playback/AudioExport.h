#pragma once
// AudioExport: the composition written to WAVE or AIFF files, the whole mix into one or each audible
// track into its own ("<name>_<track><extension>"). The render runs on the "export" thread through the
// engine's offline render (the same path as playback) plus one second of tail in whole blocks, under a
// modal panel with its progress and "Cancel"; the window keeps painting meanwhile. Each file is written
// under a temporary name and renamed at the end; a failed write or a cancel removes it, and a file that
// cannot be written shows "Could not create sound file!".

#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <string>

class SongPlayer;
class ShellServices;

class AudioExport {
public:
    // Starts an export; false while one runs or without a composition.
    static bool Start(ShellServices* editor, const std::string& path, bool wave, bool perTrack);
    static bool Running();
    static void Cancel();
    // Waits (at most the seconds) for the running export to end; true when none runs.
    static bool WaitEnded(int32 seconds);
    // The file names the last export wrote, and how many of its files failed.
    static std::string LastFiles();
    static int32 LastFailures();
    // Exports ended since the program started.
    static int32 CompletedExports();
    // Called on the export thread each time the panel has been given a new percentage (null for none):
    // a test holds the export there to see the panel as the user sees it.
    using ProgressHook = void (*)(int32 percent, void* cookie);
    static void SetProgressHook(ProgressHook hook, void* cookie);
    // Called on the export thread once a file's player is cued, before its offline render (null for
    // none): a test looks there for a live block playing the start the file must hold.
    using CuedHook = void (*)(SongPlayer* player, void* cookie);
    static void SetCuedHook(CuedHook hook, void* cookie);
    // One file-name component from a track name: '/', '\', control characters and a leading '.'
    // become '_'; an empty name becomes "track".
    static std::string FileNameComponent(const std::string& name);
    // The per-track path: the track's name before the extension of the path (".wav" or ".aiff" when it
    // has none).
    static std::string TrackPath(const std::string& path, const std::string& trackName, bool wave);
};
