#pragma once
// The texts last entered in a text field, kept under a name in the preferences of a parent context so
// that they outlive the field: a nested message "<name>_shared" in the parent's preference message with
// one string field "recent", oldest first. Two histories of one name under one parent share their
// entries. A text already recorded keeps its place; beyond kMaximum entries the oldest goes.
//
// The stored form comes from the settings file and is read bounded: at most kMaximum values, each cut to
// kMaximumEntryBytes between two characters.

#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxString.h"

#include <mutex>
#include <vector>

class UIWindow;

class TextHistory : public Context {
public:
    static constexpr int32 kMaximum = 15;
    static constexpr int32 kMaximumEntryBytes = 4095;
    static constexpr const char* kMenuTitle = "Recent Entries:";

    // Joins the parent context; the parent keeps the history (and deletes it with its children).
    TextHistory(const char* name, Context* parent);
    ~TextHistory() override;

    // Reads the stored form again into the entries.
    void Load();
    // Records the text (null counts as the empty text).
    void Add(const char* text);
    // The entries after a Load, oldest first.
    std::vector<CxString> Entries();
    int32 Maximum() const { return mMaximum; }

    // The recent-entries menu: its item texts, the disabled title first, then the entries newest first.
    std::vector<CxString> MenuItems();
    // The entry shown at that menu index (1 for the newest), or null; valid until the next Load.
    const char* EntryForMenuIndex(int32 index);
    // Shows the menu at the point (window coordinates) and returns the chosen entry, or null when
    // nothing was chosen; valid until the next Load.
    const char* ShowMenu(CxPoint point, UIWindow* window);

private:
    void LoadLocked();

    std::mutex mMutex;
    std::vector<CxString> mEntries; // guarded by mMutex
    int32 mMaximum = kMaximum;
};
