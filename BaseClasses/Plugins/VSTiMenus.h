#pragma once
// What the plug-in menus list, as entries the menu code turns into items: the instance menu of an
// instrument (the loaded instances of a composition's plug-ins and "New Instance Of"), the editor menu
// (one entry per instance with an editor) and the scan menu (rescanning the plug-in folders, then the
// plug-in list). The commands their items send are handled by the roster (VSTiRoster::HandleInstanceCommand
// for an instrument's track, VSTiRoster::HandlePluginCommand for the others).

#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>
#include <vector>

class Song;
class VSTiInstance;
class VSTiRoster;

// The commands: "vsti" the instance, "dllname" (and "group") the plug-in's library path.
constexpr uint32 kVstChooseInstance = FourCC("Ins!");
constexpr uint32 kVstNewInstance = FourCC("New!");
constexpr uint32 kVstOpenEditor = FourCC("VSTe");
// Optional "folder" (none: the usual plug-in folders), "VST1instance" and "VSTcreateINST" (int32).
constexpr uint32 kVstRescan = FourCC("VSSc");

struct VSTiMenuEntry {
    std::string label;                // empty for a separator
    uint32 command = 0;               // 0: no message (a separator or an item that only informs)
    std::string plugin;               // "dllname"
    VSTiInstance* instance = nullptr; // "vsti"
    bool marked = false;

    bool IsSeparator() const { return label.empty() && command == 0; }
    // The message the item sends: the command with its fields ('Ins!' also names the plug-in "group").
    CxMessage Message() const;
};

class VSTiMenus {
public:
    // For each plug-in (in the order its first instance is recorded) with instances the song shares
    // between its tracks (owner track negative): one 'Ins!' per such instance, labelled with the plug-in's
    // name or "%s Instance %d" when the roster numbers it 1 or more, the one of current marked; then
    // "New Instance Of %s" ('New!') and a separator. Nothing while the instance lock is held elsewhere.
    static std::vector<VSTiMenuEntry> InstanceEntries(VSTiRoster& roster, Song* song, VSTiInstance* current);
    // One 'VSTe' per instance of the song whose plug-in has an editor, labelled as above.
    static std::vector<VSTiMenuEntry> EditorEntries(VSTiRoster& roster, Song* song);
    // "Rescan Plug-in Folders" ('VSSc'), a separator, then one item per plug-in of the list ("%s (%s)":
    // name and info) without a message, or "<no plug-ins found>".
    static std::vector<VSTiMenuEntry> ScanEntries(const VSTiRoster& roster);
};
