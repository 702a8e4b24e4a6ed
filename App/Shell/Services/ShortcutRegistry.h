#pragma once
// ShortcutRegistry: the program's one table of keyboard shortcuts. Focus groups are the keyboard areas
// ('trak', 'work', 'time' ...); each entry binds one command of a group to a key with modifiers and a MIDI
// note. A key press is looked up in the current group first, then among the global entries, and the
// command found goes to the dispatcher the main window installs.
//
// Used on the main thread only; no lock.

#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class CxMessage;

struct FocusGroupEntry {
    uint32 id = 0;
    CxString name;
};

struct ShortcutEntry {
    uint32 focusGroup = 0;
    uint32 action = 0;
    int32 global = 0;
    CxString name;
    uint32 key = 0;
    uint32 modifiers = 0;
    uint32 midiNote = 0;
};

// Lists that own their records: emptying or destroying them destroys the records.
class FocusGroupList : public CxOwningList<FocusGroupEntry> {
public:
    FocusGroupList() { ownsItems = true; }
};

class ShortcutList : public CxOwningList<ShortcutEntry> {
public:
    ShortcutList() { ownsItems = true; }
};

// Modifier bits that take part in matching.
constexpr uint32 kShortcutShift = 1;
constexpr uint32 kShortcutCtrl = 2;
constexpr uint32 kShortcutAlt = 4;
constexpr uint32 kShortcutOption = 8;
constexpr uint32 kShortcutModifierMask = 0xF;
// The focus group id that stands for "the next group" in SetFocusGroup.
constexpr uint32 kNextFocusGroup = 1;

class ShortcutRegistry {
public:
    // Runs a command of a focus group; true when it was handled.
    using Dispatcher = std::function<bool(uint32 focusGroup, uint32 action)>;

    // Shortcut files larger than this are refused.
    static constexpr int64 kMaxFileSize = 1 << 20;

    // The registry, created empty on first use.
    static ShortcutRegistry& Get();
    // Deletes the registry (the clean-up does, with the other singletons); the next Get makes a new one.
    static void Reset();

    ShortcutRegistry() = default;
    virtual ~ShortcutRegistry() = default;
    ShortcutRegistry(const ShortcutRegistry&) = delete;
    ShortcutRegistry& operator=(const ShortcutRegistry&) = delete;

    void AddFocusGroup(uint32 id, const char* name);
    // 0 when id is already current; otherwise makes it current and returns 1. kNextFocusGroup takes the
    // group after the current one, passing 'edit' by (the phrase editor tab selects that one).
    bool SetFocusGroup(uint32 id);
    uint32 GetFocusGroup() const { return mCurrentGroup; }
    // "Global" for an id that is not registered.
    const char* GetFocusGroupName(uint32 id) const;

    void AddShortcut(uint32 focusGroup, uint32 action, bool global, const char* name, uint32 key,
                     uint32 modifiers, uint32 midiNote);
    int32 CountShortcuts() const { return mShortcuts.CountItems(); }
    ShortcutEntry* ShortcutAt(int32 index) const { return mShortcuts.ItemAt(index); }
    int32 CountFocusGroups() const { return mGroups.CountItems(); }
    FocusGroupEntry* FocusGroupAt(int32 index) const { return mGroups.ItemAt(index); }

    // The command found for a key press (Backspace and Delete are one key here) or a MIDI note goes to
    // the dispatcher: the current group's own entries, then its global ones, then any global entry.
    void FindByKey(uint32 key, uint32 modifiers);
    void FindByMidiNote(uint32 note);
    // Without a dispatcher nothing is run.
    void SetDispatcher(Dispatcher dispatcher) { mDispatcher = std::move(dispatcher); }

    // "Ctrl+Shift+V", "Space", "<Unassigned>".
    CxString GetShortcutText(const ShortcutEntry& entry) const;
    // The conflict message for the assignment, or an empty text when it is free.
    CxString CheckConflict(uint32 focusGroup, uint32 key, uint32 modifiers) const;

    // Six multi-valued fields, one value per entry: "focusID", "actionID", "global", "key", "modi" and
    // "midi".
    void ArchiveTo(CxMessage* message) const;
    // Overlays the stored assignments onto the registered entries (first entry of the group and action);
    // an index missing any of its six values and assignments of unknown commands are skipped.
    void UnarchiveFrom(const CxMessage& message);
    // The archive as a flattened message. 0, or -1 when the file could not be written (the old one stays).
    int32 ExportToFile(const char* path) const;
    // Reads an archive file and overlays it. 0, or -1 when the file is missing, over kMaxFileSize or not
    // a flattened message; nothing changes then.
    int32 ImportFromFile(const char* path);
    // The table as an HTML document (ShortcutHtml.cpp): the groups 'trak', 'time', 'mast', 'work' and
    // 'edit', each a heading row, its commands and a blank row, shaded and plain rows alternating; the two
    // column form pairs each command with the next one of its group in the list. Only the shortcut texts
    // are escaped. The files are replaced whole: 0, or -1 when one could not be written.
    std::string HtmlDocument(bool twoColumns) const;
    int32 ExportHTML(const char* path) const;
    int32 ExportHTMLTwoColumns(const char* path) const;
    static std::string EscapeHTML(const char* text);

private:
    ShortcutEntry* Find(uint32 focusGroup, uint32 action) const;
    // The three lookup passes; matches tells whether an entry fits the press.
    void Lookup(const std::function<bool(const ShortcutEntry&)>& matches);
    bool Dispatch(const ShortcutEntry& entry);

    FocusGroupList mGroups;
    ShortcutList mShortcuts;
    // Set by clicks and keys on their threads, read by painting and the key dispatch on theirs.
    std::atomic<uint32> mCurrentGroup{0};
    int32 mCurrentIndex = 0;
    Dispatcher mDispatcher;
};
