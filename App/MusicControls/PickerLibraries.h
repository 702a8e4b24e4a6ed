#pragma once
// What the chord and scale pickers need of the libraries beyond the harmony model's lookups: the grouped
// record menus, the voicing presets and the libraries' change reports. The program installs them; without
// them the menus list the harmony model's chords and scales in order, no presets are offered and nothing
// reports changes.

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <string>
#include <vector>

class CxMessage;
class Scale;
class UIMenu;

struct PickerLibraries {
    struct Voicing {
        std::string label;
        std::string voicing;
        bool marked = false;
    };
    using ChangeFunction = void (*)(void* cookie);

    // Fill the menu with the library's grouped records (items carry the template with "name", "object"
    // and "record"); the items added, or -1 when the library is not there.
    std::function<int32(UIMenu* menu, const CxMessage& templateMessage, const char* selected)> chordMenu;
    std::function<int32(UIMenu* menu, const CxMessage& templateMessage, const char* selected)> scaleMenu;
    // The chord menu of a scale: the records without a group moved to the root that fit the scale, then
    // the groups as submenus filtered the same way; with showAll the others too, labelled " (!)". The
    // chord items added, or -1 when the library is not there.
    std::function<int32(UIMenu* menu, const CxMessage& templateMessage, const char* selected,
                        const Scale& scale, int16 root, bool showAll)>
        scaleChordMenu;
    std::function<void(int32 noteCount, const CxString& current, std::vector<Voicing>& out)> voicings;
    // The chord (or scale) library reports each change to the function, with the cookie, on the thread that
    // changed it, until stopListening.
    std::function<void(void* cookie, bool chords, ChangeFunction changed)> listen;
    std::function<void(void* cookie, bool chords)> stopListening;

    static PickerLibraries& Get() {
        static PickerLibraries libraries;
        return libraries;
    }
};
