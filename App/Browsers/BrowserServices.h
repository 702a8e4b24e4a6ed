#pragma once
// What the browsers ask of the main window, which installs these services when it builds its panels
// (tests install their own). The browsers never include the shell: every call that reaches the main
// window, the composition or the loaders goes through here. An unset service is skipped.

#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

class BrowserPanel;
class Chord;
class ChordProgression;
class Context;
class CxBufferWindow;
class CxMessage;
class Database2;
class Instrument;
class PhraseDefinition;
class Scale;
class Song;
class UIListItem;
class UIWindow;
struct Record2;

struct BrowserServices {
    // The window the docked panels and pop-ups open in.
    std::function<UIWindow*()> mainWindow;
    // The root of the settings: "open_browsers_in_separate_window", "open_browsers_window_on_top",
    // "panelinanimation", "paneloutanimation" and the loaders' counts are read through it.
    std::function<int32(const char* key, int32 defaultValue)> setting;
    // Where a panel opens (main window coordinates) and recording where it was left.
    std::function<CxRect(BrowserPanel* panel, bool left)> placePanel;
    std::function<void(BrowserPanel* panel)> storeFrame;
    // The panel closed or went: it no longer takes room where the next browser opens.
    std::function<void(BrowserPanel* panel)> forgetPanel;
    std::function<void(BrowserPanel* panel, bool left)> snapPanel;
    // The composition: the playback position, moving it, the song (locked; null for none) and its release,
    // recording a history step, and telling the views that the tracks changed.
    std::function<int32()> playhead;
    std::function<void(int32 tick)> setPlayhead;
    std::function<Song*()> lockSong;
    std::function<void(Song* song)> unlockSong;
    std::function<void(const char* text)> recordHistory;
    std::function<void()> tracksChanged;
    // The main window's drag callbacks for a row's record.
    std::function<void(Record2* record, CxMessage* message)> dragMessage;
    // The picture a dragged row carries, by the record's library.
    std::function<CxBufferWindow*(Database2* library, Record2* record, CxPoint* hotPoint)> dragImage;
    // The message panel over the main window, and notices.
    std::function<void(const char* text, const char* detail, bool autoClose)> showWaiting;
    std::function<void()> closeWaiting;
    std::function<void(const char* text)> alert;
    // Opening a record in the phrase editor.
    std::function<void(Record2* record)> editRecord;
    // The rhythm preview's instruments: one choice for each track of the composition (index 0 and up)
    // and the chord, scale, rhythm and bass preview instruments (-1 to -4); and the preview of a
    // definition with the instrument of an index, over the tempo, chord and scale at the playhead (a
    // song the caller hands to a player), null with *found false when the index names no instrument.
    struct PreviewChoice {
        std::string label;
        int32 index;
        // A line whose instrument is not set is shown but chooses nothing.
        bool enabled = true;
    };
    std::function<std::vector<PreviewChoice>()> previewInstruments;
    std::function<Song*(const PhraseDefinition* definition, int32 index, bool* found)> previewSong;
    // True while the chord selector is shown: it then plays a picked phrase over its own chord, and the
    // phrase browser's one-click preview leaves the pick to it.
    std::function<bool()> chordSelectorPreviews;
    // Opens the chord selector in its preview mode for the phrase picked in the browser.
    std::function<void()> openChordSelectorPreview;
    // The scale, chord and instrument browsers' previews: a song of the scale (else the chord) with the
    // scale (chord) preview instrument, or of the instrument itself; null with *found false when there is
    // no such instrument.
    std::function<Song*(const Scale* scale, const Chord* chord, bool* found)> notesPreviewSong;
    std::function<Song*(const Instrument* instrument)> instrumentPreviewSong;
    // Takes every variation off the composition's selected phrases (under the song lock) and renders
    // their tracks again.
    std::function<void()> clearSelectedVariations;
    // The variation list's row hook: a row's help text and its parameters' controls.
    void (*variationRows)(UIListItem* row, Record2* record) = nullptr;
    // The chord selector opened on a copy of the progression, with its group.
    std::function<void(const ChordProgression* progression, const char* group)> openProgression;
    // The docked question of a group and a name ("Group:" empty, "Name:" the given text) over the main
    // window; "OK" with a name that is not empty hands both to the function, "Cancel" nothing.
    std::function<void(const char* title, const char* name,
                       std::function<void(const std::string& group, const std::string& name)> ok)>
        askGroupAndName;
    // The rhythm editor's grid in ticks (its triplets too), which rhythm selectors snap to; a quarter note
    // when unset.
    std::function<int32()> rhythmGridTicks;
    // The main window's phrase inspector, which offers to keep a phrase dropped on the rhythm list as a
    // rhythm.
    std::function<Context*()> phraseInspector;
    // The custom folders' loader locks and folders (phrases false, rhythms true).
    std::function<std::mutex*(bool rhythms)> loaderLock;
    std::function<const char*(bool rhythms)> customFolder;

    static BrowserServices& Get();
    // The window still exists and takes its view lock (a panel may outlive the window it opened in).
    static bool IsLiveWindow(UIWindow* window);
};
