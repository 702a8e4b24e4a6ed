#pragma once
// What a real-program test reads of the musician's work after the program has gone: a composition file's
// length, the versions a kept history holds and the composition "LastSession.txt" names, each read as
// another program would; and the documents folder seeded so that F11 types the tests' edit.

#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "support/ProgramHarness.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

namespace keptwork {

// The program's code of F11.
constexpr int32 kEditKeyCode = 4107;

inline int32 LengthOf(Song& song) {
    return song.ComputeFragmentLength(song.GetRoot());
}

// The composition's length as the file holds it; -1 when it does not load.
inline int32 FileLength(const std::string& path) {
    Song song;
    return song.Load(path.c_str()) == 0 ? LengthOf(song) : -1;
}

// The length of the first and of the last version a kept history holds (-1 when none).
inline std::pair<int32, int32> KeptLengths(const std::string& settings, const std::string& composition) {
    History history;
    history.SetSettingsFolder(settings.c_str());
    history.Open(composition.c_str());
    std::pair<int32, int32> lengths{-1, -1};
    int32 first = 0;
    if (history.CountVersions() > 0 && history.GetVersionInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                              nullptr, nullptr, &first, nullptr) == 0) {
        Song song;
        if (history.GoToVersion(first, &song) == 0)
            lengths.first = LengthOf(song);
        Song last;
        if (history.GoToVersion(history.LastVersionId(), &last) == 0)
            lengths.second = LengthOf(last);
    }
    history.Close();
    return lengths;
}

// The path "LastSession.txt" names, or empty.
inline std::string LastSession(const std::string& settings) {
    std::ifstream stream(settings + "/LastSession.txt", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    return text.substr(0, text.find('\0'));
}

// A documents folder seeded as the harness seeds it, with the program quiet at its start and "Add 1 Bar At
// Playback Position" on F11 wherever the keyboard focus is: the edit the tests type.
inline std::unique_ptr<ProgramHarness> TypedEditSeed(int32 autoSave) {
    return std::make_unique<ProgramHarness>(
        [autoSave](CxSettings& store) {
            store.SetInt32("auto_save", autoSave);
            CxMessage shortcuts(0);
            shortcuts.AddInt32("focusID", int32(FourCC("mast")));
            shortcuts.AddInt32("actionID", int32(FourCC("MInM")));
            shortcuts.AddInt32("global", 1);
            shortcuts.AddInt32("key", kEditKeyCode);
            shortcuts.AddInt32("modi", 0);
            shortcuts.AddInt32("midi", 0);
            store.SetMessage("shortcuts", shortcuts);
            store.SetInt32("firsttimeV2", 0);
            store.SetString("lastver", "3.64");
            store.ReplaceRect("win", CxRect(0, 0, 1100, 760));
        },
        false);
}

} // namespace keptwork
