#pragma once
// ShellServices: what the main window gives its settings pages, panels, command files and hosting code.
// They are handed this interface (or find it through Current()) instead of the main window itself, so a
// page needs to know only the few things it uses: the window, the application context "app", the settings
// store and the preference records, the composition under its song lock, the history, the alerts and
// message panels, and the handful of calls listed below. VARNEditor implements it and owns all of it; this
// header names nothing above App/Shell/Services.

#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <string>

class ChordPalette;
class Context;
class CxMessage;
class CxSettings;
class Instrument;
class PreferenceCollection;
class PreviewInstruments;
class Song;
class SongEditor;
class UIWindow;
struct EditorPreferences;
struct MainWindowSettings;
struct PhraseEditorPanelState;

// The view state restored from the composition, until the timeline, transport and song editor pages take
// it over.
struct ShellViewState {
    int32 rangeStart = 0;
    int32 rangeEnd = 0;
    bool rangeEnabled = false;
    bool loop = false;
    bool rangePlayback = false;
    int32 playhead = 0;
    int32 primaryTime = 2;
    int32 secondaryTime = 8;
    int32 speed = 1;
    int32 zoom = 32;
};

class ShellServices {
public:
    virtual ~ShellServices() = default;

    // The main window; null before its construction and after its destruction.
    static ShellServices* Current();

    // ---- The window and the stores ----
    virtual UIWindow* GetWindow() const = 0;
    virtual Context* ApplicationContext() const = 0;
    virtual CxSettings* Settings() const = 0;
    virtual bool IsHosted() const = 0;
    virtual EditorPreferences& Preferences() = 0;
    virtual const EditorPreferences& Preferences() const = 0;
    virtual MainWindowSettings& WindowSettings() = 0;
    virtual const MainWindowSettings& WindowSettings() const = 0;
    virtual ShellViewState& StoredView() = 0;
    virtual const ShellViewState& StoredView() const = 0;
    // The main window's self-describing settings, as registered (the Miscellaneous page lists them).
    virtual const PreferenceCollection* RegisteredSettings() const = 0;
    // The preferences into the store (its file is not written).
    virtual void StorePreferences() = 0;
    // The same, then the settings file is written: 0, or the store's failure.
    virtual int32 StorePreferencesAndSave() = 0;
    // After a settings page changed a preference the music model reads (note names, new-track defaults,
    // the MIDI export's options): the model reads the new values from its next call.
    virtual void HandSettingsToModel() = 0;
    // Hands a message to the main window's handlers on the calling thread; true when one took it.
    virtual bool HandleWindowMessage(CxMessage* message) = 0;

    // ---- The composition ----
    virtual Song* GetSong() = 0;
    // The current composition with its song lock taken, or null; each non-null result is matched by one
    // UnlockSong (SongLockGuard does it).
    virtual Song* LockCurrentSong() = 0;
    static void UnlockSong(Song* song);
    // Any thread; never waits on the song lock.
    virtual bool ChordInputOn() = 0;
    // Records a version of the composition as it is now, labelled by the text.
    virtual void AddHistoryStep(const char* text) = 0;
    virtual void UpdateWindowTitle() = 0;
    // The pages that show the composition follow a change of it made outside them.
    virtual void RefreshAfterSongChange() = 0;
    // Runs before anything keeps or replaces the composition as it is; an empty one removes it.
    virtual void SetBeforeCompositionChange(std::function<void()> hook) = 0;
    // The editors' views into the composition written for the companion's host (bridge thread, song lock).
    virtual void StoreEditorViewState(Song* song) = 0;
    // The track (by id) and tick the next audio import goes to, and asks for the file.
    virtual void ImportAudioAt(int32 trackId, int32 tick) = 0;

    // ---- Alerts and message panels (none waits for the user) ----
    virtual void ShowMessagePanel(uint32 accent, int32 cornerRadius, int32 margin, const char* text,
                                  float fontSize, uint32 textColour, const char* subText, float subFontSize,
                                  uint32 subTextColour, bool autoClose) = 0;
    virtual void ShowAlert(const char* text) = 0;
    virtual void ShowInfoAlert(const char* text) = 0;
    // ShowAlert with a text object (a report built up line by line).
    void ShowAlertString(const CxString& text) { ShowAlert(text.Text()); }
    virtual void CloseMessagePanel() = 0;
    virtual void SetStatusText(const char* text) = 0;
    // The message panel's second line (nothing without one): long work's progress goes there.
    virtual void SetHintText(const char* text) = 0;

    // ---- The window's tabs and editors ----
    virtual SongEditor* SongEditorView() const = 0;
    virtual PhraseEditorPanelState& PhraseEditorPanelData() = 0;
    virtual ChordPalette* GetChordSelector() const = 0;
    virtual void SelectMainTab(const char* name) = 0;
    // Opens the File tab's actions as a panel below the point (window coordinates), or closes it when open.
    virtual void ToggleFilePanel(CxPoint below) = 0;
    // The window's smallest size measured again from its pages, after their needs changed (a top bar's
    // buttons shown or hidden, an editing mode's controls); on the window thread, with the views free.
    virtual void FitWindowToPages() = 0;

    // ---- Devices ----
    virtual const PreviewInstruments& Previews() const = 0;
    virtual PreviewInstruments& EditablePreviews() = 0;
    // The chord preview plays the MIDI input while no track takes it: after every change of that slot.
    virtual void RouteLiveInputFallback() = 0;
    // The output's peaks, 20 times a second on the mixer's thread, while a handler is set.
    virtual void SetOutputPeaksHandler(std::function<void(float left, float right)> handler) = 0;
    // Rebuilds the plug-in page's list from the roster.
    virtual void RefreshPluginList() = 0;
    // The instrument menus of the track's and the preview instruments' pickers, after the library changed.
    virtual void RefreshInstrumentPickers() = 0;
    // A companion's first connection in a run the host did not start: the host makes the sound and drives
    // playback from now on. The "mixer" thread ends, the window's own transport buttons stop working and
    // the device pages go (when the views can be had), and a new composition replaces the current one.
    // Off the window thread; returns once the window has the new composition, or after a few seconds
    // (the user may be asked about unsaved changes meanwhile).
    virtual void SwitchToBridgeMode() = 0;
};

// Holds the current composition's song lock for a scope; song() is null when there was nothing to lock.
class SongLockGuard {
public:
    explicit SongLockGuard(ShellServices* shell)
        : mSong(shell != nullptr ? shell->LockCurrentSong() : nullptr) {}
    ~SongLockGuard() {
        if (mSong != nullptr)
            ShellServices::UnlockSong(mSong);
    }
    SongLockGuard(const SongLockGuard&) = delete;
    SongLockGuard& operator=(const SongLockGuard&) = delete;
    Song* song() const { return mSong; }

private:
    Song* mSong;
};

// The song access of every part of the program, through the main window given (null gives null).
Song* GetSong(ShellServices* shell);
Song* LockCurrentSong(ShellServices* shell);
void UnlockSong(Song* song);
// Where a file panel that saves or exports the current composition starts: the folder of its file, else
// the compositions folder; and the file name it offers: the file's name, else the composition's (the
// "Untitled" of a new one), with the extension (".mid") in place of the file's own.
std::string CompositionFolder(ShellServices* shell);
std::string CompositionFileName(ShellServices* shell, const char* extension);
// Bank select and program change of every MIDI-instrument track of the song on its channel and output
// (nothing when hosted); the number of tracks of the song.
int32 SendTrackProgramChanges(ShellServices* shell, Song* song);
// Posts the end of its audition to each of the library browsers that exists.
void StopBrowserPreviews();
// The instrument of a new MIDI track by "default_instrument_for_new_tracks" (the library's default when
// hosted or when the chosen one is missing); the instrument library must be loaded.
const Instrument* ChooseNewTrackInstrument(const ShellServices& shell);
