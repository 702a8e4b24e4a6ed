#pragma once
// VARNEditor: the main window object. One instance exists from the start-up to the clean-up; everything
// reaches it through VARNEditor::Instance(). It keeps the settings store (opened by the start-up, written
// by the clean-up), the application context "app" under which every page keeps its preferences, the
// self-describing settings and the short preference keys, the keyboard focus groups, the main window's
// frame and title, and the current composition with the mutex that guards the pointer to it.
//
// Source files of this class: VARNEditor.cpp (object, song access, title, grids), VARNEditorSettings.cpp
// (the settings registry), VARNEditorPreferences.cpp (the short keys), VARNEditorComposition.cpp (the
// default composition).

#include "App/Shell/EditorPreferences.h"
#include "App/Shell/MainWindowSettings.h"
#include "CORVEX/ApplicationKit/Object.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class Context;
class CxSettings;
class PreferenceItem;
class Song;

// The product title of the window and its title bar.
inline constexpr const char* kProductTitle = "Vellatone Music Prototyping v3.64 (x64)";

class VARNEditor : public Object {
public:
    // Receives start-up progress texts ("Window initial frame: ...") with kind 0.
    using Progress = std::function<void(const char* text, int32 kind)>;

    // Registers the settings, creates "app", registers the focus groups and settles the frame from "win"
    // of the store (not owned; it must outlive the object). ctrlHeld ignores a saved frame.
    VARNEditor(CxSettings* settings, const Progress& progress, bool ctrlHeld, bool hosted);
    // Stores the preferences and "win" into the store, deletes the composition and "app" (whose pages
    // hand their preferences to the store first). Writes no file.
    ~VARNEditor() override;
    VARNEditor(const VARNEditor&) = delete;
    VARNEditor& operator=(const VARNEditor&) = delete;

    // The one instance; null before the construction and after the destruction.
    static VARNEditor* Instance();

    CxSettings* Settings() const { return mSettings; }
    Context* ApplicationContext() const { return mAppContext; }
    // The store's message becomes the preference message of "app" (the settings pages do this), so every
    // context below it keeps its preferences in the settings file.
    void AttachPreferencesToApplicationContext();

    // Preferences: the registry and the short keys from the store. Alt held sets audio off for the run.
    int32 LoadPreferences(bool altHeld = false);
    // The registry into the preference message of "app" (the store once attached, else the store
    // itself) and the short keys into the store, in their fixed order.
    void StorePreferences();
    // The same, then the file is written. 0, or -1 when it could not be written.
    int32 StorePreferencesAndSave();
    // Hands the settings the model reads at every call (chord notation, new-track defaults ...) to it.
    void ApplyModelSettings();

    MainWindowSettings settings;
    EditorPreferences prefs;
    // The registry's user-interface items, in registration order.
    const std::vector<std::unique_ptr<PreferenceItem>>& SettingItems() const { return mItems; }
    // Set by the item of "newcomp_default_master_track_height" when the page changes it.
    std::function<void(int32 height)> onMasterTrackHeightChanged;

    // The current composition. SetSong installs a new one under the song mutex and returns the old one,
    // which becomes the caller's.
    Song* GetSong();
    Song* LockCurrentSong();
    static void UnlockSong(Song* song);
    Song* SetSong(Song* song);
    // Deletes a composition that is no longer current, once no LockCurrentSong caller can still reach it.
    static void DeleteSong(Song* song);
    // A new composition following the "new composition" preferences; the caller owns it.
    Song* NewDefaultComposition();

    // The window title for the current composition, recomposed by UpdateWindowTitle; the window applies
    // it from onTitleChanged.
    static CxString ComposeWindowTitle(const char* filePath, const char* songName);
    void UpdateWindowTitle();
    const CxString& WindowTitle() const { return mTitle; }
    std::function<void(const char* title)> onTitleChanged;

    // The main window's frame on the screen (set from "win" at construction; the window updates it).
    CxRect MainFrame() const { return mFrame; }
    void SetMainFrame(CxRect frame) { mFrame = frame; }

    // Keeps the bar-sized song editor grids ("snap", "grid" over one beat) one bar long.
    void FitBarGridsToSignature(uint32 beatsPerBar);

    bool IsHosted() const { return mHosted; }

private:
    void RegisterSettings();
    void RegisterSettingItems();
    void DeriveGreyPalette();
    void LoadShortKeys(bool altHeld);
    void StoreShortKeys();

    CxSettings* mSettings = nullptr;
    Context* mAppContext = nullptr;
    bool mHosted = false;
    std::mutex mSongMutex;
    Song* mSong = nullptr;
    CxRect mFrame{0, 0, 800, 600};
    CxString mTitle;
    std::vector<std::unique_ptr<PreferenceItem>> mItems;
};

// The song access of every part of the program, through the main window given.
Song* GetSong(VARNEditor* editor);
// The current composition with its song lock taken, or null (no composition, or its lock is restricted to
// another thread, as while it is being destroyed). Each non-null result is matched by one UnlockSong.
Song* LockCurrentSong(VARNEditor* editor);
void UnlockSong(Song* song);
