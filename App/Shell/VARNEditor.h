#pragma once
// VARNEditor: the main window object. One instance exists from the start-up to the clean-up; the start-up
// and the tests reach it through VARNEditor::Instance(), the rooms below it (App/Shell/Services, Playback,
// Hosting, Commands, Pages) through the ShellServices it implements. It keeps the settings store (opened by
// the start-up, written by the clean-up), the application context "app" under which every page keeps its
// preferences, the self-describing settings and the short preference keys, the keyboard focus groups, the
// main window's frame and title, and the current composition with the mutex that guards the pointer to it.
//
// Source files of this class: VARNEditor.cpp (object, song access, title, grids), VARNEditorSettings.cpp
// (the settings registry), VARNEditorPreferences.cpp (the short keys), VARNEditorComposition.cpp (the
// default composition), VARNEditorWindow.cpp (the editor window, its splash, engines and mixer thread),
// VARNEditorPanels.cpp (message panels and alerts), VARNEditorInterface.cpp (the tabs and pages, the
// window's message dispatch, and installing compositions), VARNEditorDevices.cpp (MIDI devices, the
// SoundFont synthesiser, the preview instruments), and the command files named below.

#include "App/PhraseEditorPanel/PhraseEditorPanel.h"
#include "App/Shell/Hosting/LaneNoteInspector.h"
#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/MainWindowSettings.h"
#include "App/Shell/Services/PreviewInstruments.h"
#include "App/Shell/Services/ShellServices.h"
#include "CORVEX/ApplicationKit/Object.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ChordProgression;
class ChordPalette;
class ChordRulesEditor;
class Instrument;
class Context;
class CxAlert;
class CxApplication;
class FilePage;
class UIControl;
class UIListView;
class CxMessage;
class CxSettings;
class PhraseDefinition;
class PreferenceItem;
class RTAudioEngine;
class SF2Synth;
class Song;
class SongEditor;
class SongEditorContext;
class CxTimerList;
class QuickStartTour;
class SupportPage;
class UILayer;
class UITabView;
class UITextView;
class UIView;
class UIWindow;

// The product title of the window and its title bar.
inline constexpr const char* kProductTitle = "Vellatone Music Prototyping v3.64 (x64)";

class MidiImporter;

// The pages, panels and command files see it through ShellServices only.
class VARNEditor : public Object, public ShellServices {
public:
    // Receives start-up progress texts ("Window initial frame: ...") with kind 0.
    using Progress = std::function<void(const char* text, int32 kind)>;

    // Registers the settings, creates "app", registers the focus groups and settles the frame from "win"
    // of the store (not owned; it must outlive the object). ctrlHeld ignores a saved frame.
    VARNEditor(CxSettings* settings, const Progress& progress, bool ctrlHeld, bool hosted);
    // Stores the preferences, "lastsession" and "win" into the store, ends the mixer thread, the window
    // and the engines, deletes the composition and "app" (whose pages hand their preferences to the store
    // first). Writes no file.
    ~VARNEditor() override;
    VARNEditor(const VARNEditor&) = delete;
    VARNEditor& operator=(const VARNEditor&) = delete;

    // The one instance; null before the construction and after the destruction.
    static VARNEditor* Instance();

    CxSettings* Settings() const override { return mSettings; }
    Context* ApplicationContext() const override { return mAppContext; }
    // The "Chord Rules Editor" page's editor (RulesEditorHosting.cpp); null before the interface is built.
    ChordRulesEditor* RulesEditor() const { return mRulesEditor.get(); }
    UIView* BuildRulesEditorPage();
    static void InstallVoicingEditor();
    // The store's message becomes the preference message of "app" (the settings pages do this), so every
    // context below it keeps its preferences in the settings file.
    void AttachPreferencesToApplicationContext();

    // Preferences: the registry and the short keys from the store. Alt held sets audio off for the run.
    int32 LoadPreferences(bool altHeld = false);
    // The registry into the preference message of "app" (the store once attached, else the store
    // itself) and the short keys into the store, in their fixed order.
    void StorePreferences() override;
    // The same, then the file is written. 0, or -1 when it could not be written.
    int32 StorePreferencesAndSave() override;
    // Hands the settings the model reads at every call (chord notation, new-track defaults ...) to it.
    void ApplyModelSettings();
    // The same for the settings the pages change; the run's MIDI clock and phrase length stay as they are.
    void HandSettingsToModel() override;
    // On the window's thread: the phrase editor's roll takes the note height and overlap display.
    static bool FollowLaneSettings(void*, CxMessage* message);

    MainWindowSettings settings;
    EditorPreferences prefs;
    // The registry's user-interface items, in registration order.
    const std::vector<std::unique_ptr<PreferenceItem>>& SettingItems() const { return mItems; }
    // Set by the item of "newcomp_default_master_track_height" when the page changes it.
    std::function<void(int32 height)> onMasterTrackHeightChanged;

    // The current composition. SetSong installs a new one under the song mutex and returns the old one,
    // which becomes the caller's.
    Song* GetSong() override;
    Song* LockCurrentSong() override;
    // Whether the current composition takes its chords from the keyboard; any thread, never waits on the
    // song lock.
    bool ChordInputOn() override;
    static void UnlockSong(Song* song);
    // The current composition's file, copied under the song lock; empty without a file or a composition.
    std::string CurrentFilePath();
    // Swaps the pointer only; the old composition becomes the caller's.
    Song* SetSongPointer(Song* song);
    // Deletes a composition that is no longer current, once no LockCurrentSong caller can still reach it.
    static void DeleteSong(Song* song);
    // A new composition following the "new composition" preferences; the caller owns it.
    Song* NewDefaultComposition();

    // The window title for the current composition, recomposed by UpdateWindowTitle; the window applies
    // it from onTitleChanged.
    static CxString ComposeWindowTitle(const char* filePath, const char* songName);
    void UpdateWindowTitle() override;
    const CxString& WindowTitle() const { return mTitle; }
    std::function<void(const char* title)> onTitleChanged;
    // Runs before anything keeps or replaces the composition as it is (a history step, a save, another
    // composition): a preview that lends a phrase other settings gives them back there. Set at start-up.
    std::function<void()> beforeCompositionChange;
    void BeforeCompositionChange() {
        if (beforeCompositionChange)
            beforeCompositionChange();
    }

    // The main window's frame on the screen (set from "win" at construction; the window updates it).
    CxRect MainFrame() const { return mFrame; }
    void SetMainFrame(CxRect frame) { mFrame = frame; }

    // Keeps the bar-sized song editor grids ("snap", "grid" over one beat) one bar long.
    void FitBarGridsToSignature(uint32 beatsPerBar);
    // The plug-in bridge's news of the host: 'host' with "sig" (beats per bar) or "srate" posted to the
    // main window (any thread; nothing while there is no window).
    static void PostHostSignature(int32 beatsPerBar);
    static void PostHostSampleRate(int32 sampleRate);

    bool IsHosted() const override { return mHosted; }
    // In VARNEditorBridge.cpp.
    void SwitchToBridgeMode() override;

    // ---- The editor window (VARNEditorWindow.cpp) ----
    // Opens "editorwindow" at the main frame with its handlers, icon and root, shows and activates it,
    // opens the splash over it, creates the audio engine and, unless hosted, the "mixer" thread (waiting
    // until SetUpUserInterface resumes it).
    void OpenWindow(CxApplication* application);
    UIWindow* GetWindow() const override { return mSharedWindow.load(); }
    // The window's handler for every code (the cookie is the editor).
    static bool EditorMessageReceived(void* cookie, CxMessage* message);
    // The splash's status lines; the application's progress display writes them while it is installed.
    void CloseSplash();
    UILayer* SplashLayer() const { return mSplashLayer.load(); }
    UITextView* SplashStatus(int32 line) const { return line == 0 ? mSplashLine1 : mSplashLine2; }
    // How long the splash keeps the recovery's outcome before it closes (microseconds).
    static inline std::atomic<int64> recoveryNoticeMicros{1500000};
    RTAudioEngine* AudioEngine() const { return mAudioEngine.get(); }
    // Opens the output of the audio preferences, or the API's default device when that fails.
    void OpenAudioOutput(const std::function<void(const char* text, int32 kind)>& report);
    // Opens the MIDI output and input of the preferences (VARNEditorDevices.cpp). A device that is gone
    // gives way to the first one for this run, the stored names staying; one that cannot be opened is
    // reported and the start goes on without it. Nothing when hosted.
    void OpenMidiDevices(const Progress& report);
    // Closes the MIDI devices with the MIDI engine.
    static void CloseMidiDevices();
    // Makes the SoundFont synthesiser from the SoundFont preferences and the stored list, then loads the
    // listed SoundFonts' instruments into the library (after the libraries). The editor owns it: it ends
    // after the audio engine. Hosted, it has no SoundFonts.
    void CreateSoundFontSynth(const Progress& report);
    // Hands the synthesiser to the clean-up, which ends it after the window and its engines.
    std::unique_ptr<SF2Synth> TakeSoundFontSynth();
    // Loads the four preview instruments from the preferences, each missing or failing choice taking
    // the library's default (PreviewInstruments.cpp); the splash and the report say so.
    void InitializePreviewInstruments(const Progress& report);
    const PreviewInstruments& Previews() const override { return mPreviews; }
    PreviewInstruments& EditablePreviews() override { return mPreviews; }
    // The chord preview plays the MIDI input while no track takes it: after every change of that slot.
    void RouteLiveInputFallback() override;
    // The instrument that auditions notes for prefs.previewTarget in the current composition, and its
    // channel; call with the composition locked or from the window's thread.
    const Instrument* GetPreviewInstrument(uint8* channel = nullptr);
    // Rebuilds the instrument pickers the window shows (the track page's "TRinst" and the preview
    // pickers), so that they name the instruments as they are now; nothing when the views cannot be locked.
    void RefreshInstrumentPickers() override;
    // The "mixer" thread hands the output's peaks to the handler 20 times a second (on its own thread)
    // while one is set; an empty one lets it sleep.
    void SetOutputPeaksHandler(std::function<void(float left, float right)> handler) override;
    // The pages are up: the mixer's rounds may begin.
    void ResumeMixer();
    // Rounds of the mixer loop so far.
    int64 MixerTurns() const { return mMixerTurns.load(); }

    // ---- Message panels and alerts (VARNEditorPanels.cpp) ----
    void ShowMessagePanel(uint32 accent, int32 cornerRadius, int32 margin, const char* text, float fontSize,
                          uint32 textColour, const char* subText, float subFontSize, uint32 subTextColour,
                          bool autoClose) override;
    // The red alert, the blue information and the same from a string; none waits for the user.
    void ShowAlert(const char* text) override;
    // A file panel over the main window, run by the application; a chosen path is handed to chosen on the
    // window's press thread under its view lock (VARNEditorIdeaServices.cpp).
    void AskPathForSongEditor(bool save, const char* title, const char* name, const char* filter,
                              std::function<void(const std::string& path)> chosen);
    // The n-th record selected in the phrase (library 0) or rhythm browser, or null.
    static const PhraseDefinition* BrowserSelectionAt(int32 library, int32 n);
    static const ChordProgression* ProgressionSelectionAt(int32 n);
    void ShowInfoAlert(const char* text) override;
    void CloseMessagePanel() override;
    // Closes that panel when the window still shows it, whichever panel came since.
    void CloseMessagePanel(UILayer* layer);
    void SetStatusText(const char* text) override;
    void SetHintText(const char* text) override;
    // The records of the panel shown last; null once its layer has closed.
    UILayer* MessagePanelLayer() const;
    UITextView* MessagePanelText() const;
    UITextView* MessagePanelDetail() const;

    // ---- Pages and compositions (VARNEditorInterface.cpp) ----
    // Builds the tab groups and their pages, installs the starting composition and posts the opening of
    // the command-line file or the last session, and the start-up notice. 0.
    int32 SetUpUserInterface(CxApplication* application, bool ctrlHeld, bool audioDisabled);
    int32 BuildPanels(CxApplication* application, bool ctrlHeld, bool audioDisabled) {
        return SetUpUserInterface(application, ctrlHeld, audioDisabled);
    }
    static void MainTabChanged(UITabView* view, int32 index);
    UIView* BuildPhraseEditorPage();
    // Set and cleared under the view lock: read it under the lock too.
    UITabView* MainTabs() const { return mMainTabs; }
    // The Phrase Editor tab's state.
    PhraseEditorPanelState& PhraseEditorPanelData() override { return mPhraseEditorPanel; }
    LaneNoteInspector* LaneNotes() const { return mLaneNotes.get(); }
    // The Phrase Editor tab's snapshot history, the tab's one undo list (PhraseEditHistory.cpp): emptied;
    // a step back or forward that loads its copy into the tab (false at either end); the edited definition
    // recorded after the current step, dropping the later ones; the tab's phrase, its generated notes
    // turned into edited ones first, recorded the same way (without a phrase only the later steps go).
    void ClearPhraseEditHistory();
    bool PhraseEditUndo();
    bool PhraseEditRedo();
    void PushPhraseEditSnapshot();
    void PushPhraseEditSource();
    // The "Support" tab, once the user interface is set up.
    SupportPage* GetSupportPage() const { return mSupportPage; }
    // Connects the current composition to the engine, restores its view state, records "Composition
    // opened" and marks it saved (the starting composition had both when it was installed: recordOpening
    // false). The history's last version id.
    int32 CompositionOpened(bool recordOpening = true);
    void RestoreCompositionViewState(Song* song, int32 restore);
    // In the hosted instance: the preview and metronome instruments the composition was saved with,
    // each loaded when it is another than the slot's and the library has it.
    void RestoreStoredInstruments(const Song& song);
    // Loads and installs the file; one that cannot be loaded shows "Error loading composition!" for 2 s
    // and installs the default composition. Without plug-ins none is loaded; their states stay as read.
    void OpenComposition(const char* path, bool withoutPlugins = false);
    // Installs a composition built in memory (the old one is deleted), recording the text as its first step.
    void SetSong(Song* song, const char* historyText);
    // Installs a version restored from the history; the caller holds the previous song's lock.
    void ReplaceSong(Song* previous, Song* restored);
    // Records a version of the composition as it is now, labelled by the text (see kStoreHistorySteps).
    void AddHistoryStep(const char* text) override;
    // The same, adding no version while the current one already holds the composition as it is (a
    // composition opened again unchanged).
    void AddHistoryStepUnlessUnchanged(const char* text);
    // Posted to the window after a step's repaint: the captured steps join the history.
    static constexpr uint32 kStoreHistorySteps = FourCC("HSto");
    // The history's version of the last save or open; the composition changed when the current differs.
    int32 SavedVersion() const { return mSavedVersion; }
    bool CompositionChanged() const;
    // Saves the composition to its file; one without a path asks for one. 0, or -1 (nothing saved, the
    // composition still counted as changed, LastSaveFailure says why).
    int32 SaveComposition();
    // Saves a composition that has a file, without a panel, a box or a window update: for the clean-up
    // that nobody answers (a signal, the display gone). 0, or -1 as SaveComposition.
    int32 SaveCompositionUnasked();
    // The file and the system's reason of the last save that failed.
    const std::string& LastSaveFailure() const { return mLastSaveFailure; }
    // The message box of a failed save: "Save Error" naming the file and the reason.
    void ReportSaveFailure() const;
    // Makes the saved version current again, dropping the later ones.
    void RevertToSavedVersion();
    // Recovery at start-up ('RECO'): opens the history of the path "LastSession.txt" recorded and shows its
    // last version (or, when that cannot be read, its current one), counted as changed, since the file
    // does not hold it. An untitled composition kept at the last end comes back without a file. False when
    // nothing of the history could be read (the file is opened as it is, or the untitled one kept).
    bool RecoverComposition(const char* path);
    void RefreshAfterSongChange() override;
    // Rebuilds "SF2list" of the SoundFont page from the synthesiser's list; nothing without that list.
    void RefreshSoundFontList();
    // Rebuilds "VSTlist" of the VST instrument page from the roster: "name  (file)" over the second text,
    // each item keeping its library path; nothing without that list.
    void RefreshPluginList() override;
    static std::string PluginListText(const char* name, const char* info, const char* path);
    // After a theme was chosen or imported: the rows of "colrlist" show the roles' new values
    // (AppearanceSettingsPage.cpp); nothing without that list.
    void RefreshAppearanceList();
    // The view state restored from the composition, until the timeline, transport and song editor
    // pages take it over.
    using ViewState = ShellViewState;
    ViewState viewState;
    // The song editor's zoom, scroll and shown part stored with the composition, once the editor shows it.
    void ApplyStoredEditorView(Song* song);
    // The transport, timeline and song editor views and the six preview and metronome instruments into the
    // composition written for the companion's host; called on the bridge's thread under the song lock. It
    // waits up to ten looks of 500 ms (the injectable clock) for the pages (EditorViewState.cpp).
    void StoreEditorViewState(Song* song) override;
    bool EditorPagesReady() const;
    SongEditor* SongEditorView() const override { return mSongEditor; }
    // ---- The chord selector (VARNEditorChordSelector.cpp) ----
    // Created with the pages, deleted before the window closes; null outside that time.
    ChordPalette* GetChordSelector() const override { return mChordSelector; }
    // The program's keys, also those pressed in the selector's window; true when one was handled.
    bool RouteKeyPress(int32 key, int32 modifiers, int32 character);
    // The notice of 'WMSG' n (1 to 6), or null.
    static const char* StartupNotice(int32 number);
    // The start-up notice posted (0 none), for tests.
    int32 PostedNotice() const { return mPostedNotice; }

    // ---- File, drop and history commands (CompositionCommands.cpp, HistoryCommands.cpp) ----
    // Each answers the codes of its family: true when the message was one of them.
    bool HandleCompositionCommand(CxMessage* message);
    bool HandleHistoryCommand(CxMessage* message);
    // Library objects dropped where no view took them (DropCommands.cpp).
    bool HandleDropCommand(CxMessage* message);
    // A 'DRph' carrying a temporary phrase copy ("delete_phrase") gives it up: freed, its fields removed.
    // The windows hand it the drags nothing received.
    static void FreeDroppedPhrase(CxMessage& message);
    // Themes, the shortcut focus group and the shortcut files (WindowCommands.cpp).
    bool HandleWindowCommand(CxMessage* message);
    // ---- The guided tour over the window (VARNEditorTour.cpp) ----
    // Opens it ('QStT'); nothing while it is open.
    void OpenQuickStartTutorial();
    // Closes it when it is open (playback starting may ask for this); any thread. True when it was open.
    bool CloseTutorialPanel();
    QuickStartTour* Tour() const { return mTourShown.load(std::memory_order_acquire); }
    // Once per settings file ("showtutorial" above 0, set to 0 at once): five seconds later the window is
    // asked ('askT') whether to open the tour.
    void OfferQuickStartTutorial();
    // The offer's question ('askT'), shown on a thread of its own so the window goes on handling its
    // messages; Yes posts 'QStT'. One question at a time.
    void AskQuickStartTutorial();
    // Before the composition is replaced: unchanged, or Yes (saved) or No, true; Cancel (or a failed
    // save) false.
    bool PromptSaveChanges();
    // Opens the file as the current composition, entering it into the recent compositions.
    void OpenCompositionFile(const char* path, bool withoutPlugins = false);
    // Reads the file without its plug-ins: empty, its shown tracks in tracks, or, when it cannot be read,
    // "Error loading composition!" naming the file and the reason.
    std::string ProbeComposition(const char* path, int32* tracks = nullptr);
    // Asks for a new name and saves there ('SavA'); 0, or -1.
    int32 SaveCompositionAs();
    // After a save under a new name: the versions go with the composition to a file without a history of
    // its own; a file with one keeps it, and the composition as saved becomes its newest version.
    void TakeHistoryToSavedFile(const std::string& path);
    // Writes a copy of the composition, named by its title, as a new template of the folder ('AdTe');
    // the composition keeps its own file. 0, or -1 (told to the user).
    int32 SaveCompositionAsTemplate(const char* folder);
    // Rebuilds the History tab's list and sets its buttons.
    void RefreshHistoryList();
    static void HistoryTabShown(UITabView* view, int32 index, uint32 code);
    static void HistoryListNotify(UIListView* list, int32 event, int32 index);
    // The history list's leaves-only option ('HShL').
    bool historyLeavesOnly = false;
    // The folder of the last MIDI or text export.
    std::string lastExportFolder;
    // The track (by id) and tick the next audio import ('AuFi', then 'AudO') goes to, and asks for it.
    void ImportAudioAt(int32 trackId, int32 tick) override;
    FilePage* GetFilePage() const { return mFilePage; }
    UIListView* HistoryList() const { return mHistoryList; }
    UIControl* HistoryButton(int32 index) const {
        return index >= 0 && index < 6 ? mHistoryButtons[index] : nullptr;
    }
    // The selected tab of the main tab group, or "".
    std::string SelectedMainTab() const;
    void SelectMainTab(const char* name) override;

    // ---- ShellServices: the records above and the calls the pages reach the window by ----
    EditorPreferences& Preferences() override { return prefs; }
    const EditorPreferences& Preferences() const override { return prefs; }
    MainWindowSettings& WindowSettings() override { return settings; }
    const MainWindowSettings& WindowSettings() const override { return settings; }
    ShellViewState& StoredView() override { return viewState; }
    const ShellViewState& StoredView() const override { return viewState; }
    void SetBeforeCompositionChange(std::function<void()> hook) override {
        beforeCompositionChange = std::move(hook);
    }
    const PreferenceCollection* RegisteredSettings() const override;
    bool HandleWindowMessage(CxMessage* message) override { return EditorMessageReceived(this, message); }
    // The File tab's actions as a panel (VARNEditorInterface.cpp).
    void ToggleFilePanel(CxPoint below) override;
    void FitWindowToPages() override;

private:
    void RecordHistoryStep(const char* text, bool unlessUnchanged);
    bool InstallHistoryVersion(const std::function<int32(Song* song)>& load, const char* failure);
    void DropFile(const char* path);
    // The point (window coordinates) lies on the shown song editor.
    bool OnSongEditor(CxPoint point) const;
    void AddDroppedTrackTemplate(const char* path);
    void ExportTrackMidiFiles(const char* path);
    void ExportChordText(const char* path);
    void AddRecentComposition(const char* path, int32 tracks);
    void ImportAudioFile(const char* path);
    // -1: the track page's track at the part or line shown.
    int32 mAudioImportTrack = -1;
    int32 mAudioImportTick = 0;

    void CloseWindow();
    void OpenSplash();
    void StartMixer();
    void StopMixer();
    void MixerLoop();
    void HandleOpenMessage(CxMessage* message);
    UIView* BuildMainTabs(bool ctrlHeld);
    // The Composition tab: the song editor with its context, fed the main window's display settings.
    UIView* BuildCompositionPage();
    // The "MIDI Import" page over the importer context (App/MidiImport/MidiImportShell.cpp).
    UIView* BuildMidiImportPage();
    // The "Locations" settings page: the conversion of the custom phrases folder's MIDI files.
    UIView* BuildLocationsPage();
    // The folder of the Locations page's row (LocationsPage::kPhrases ...), and its change on the looper: a
    // plain file of that name is refused, a typed one then shown again (LocationsFolders.cpp).
    std::string LibraryFolder(int32 library) const;
    void ChangeLibraryFolder(int32 library, const std::string& path, bool typed);
    // 'NewC': a composition the import page built, or tracks it added to the current one.
    void TakeImportedComposition(CxMessage* message);
    void InstallStartingComposition();
    // Clears the hooks the pages' building left in the editors' shared settings, in the reverse order of
    // their installation: they reach into this instance, and song-editor code may still run after it.
    void RemoveInterfaceHooks();
    void CreateChordSelector();
    // Hands the song editor's chord changes to the chord selector (ApplyChordToSelectors).
    void LinkChordSelector(SongEditorContext* songEditor);
    void DeleteChordSelector();

    void RegisterSettings();
    void RegisterSettingItems();
    void DeriveGreyPalette();
    void LoadShortKeys(bool altHeld);
    void StoreShortKeys();
    void StorePreviewPlugin(int32 slot, const char* key, bool gain);

    CxSettings* mSettings = nullptr;
    Context* mAppContext = nullptr;
    std::shared_ptr<ChordRulesEditor> mRulesEditor;
    bool mHosted = false;
    std::mutex mSongMutex;
    Song* mSong = nullptr;
    CxRect mFrame{0, 0, 800, 600};
    CxString mTitle;
    std::vector<std::unique_ptr<PreferenceItem>> mItems;

    CxApplication* mApplication = nullptr;
    UIWindow* mWindow = nullptr;
    // What other threads read of mWindow: a browser's looper asks for it while the quit closes it.
    std::atomic<UIWindow*> mSharedWindow{nullptr};
    std::atomic<UILayer*> mSplashLayer{nullptr};
    UITextView* mSplashLine1 = nullptr;
    UITextView* mSplashLine2 = nullptr;
    std::unique_ptr<RTAudioEngine> mAudioEngine;
    std::unique_ptr<SF2Synth> mSoundFontSynth;
    // After the synthesiser, so the previews give their SoundFonts back first.
    PreviewInstruments mPreviews;
    // The mixer loop waits on the condition until resumed or stopped; the stop flag ends it at once.
    std::thread mMixerThread;
    std::mutex mMixerMutex;
    std::condition_variable mMixerSignal;
    bool mMixerStop = true;
    bool mMixerResumed = false;
    std::function<void(float left, float right)> mOutputPeaks;
    std::atomic<int64> mMixerTurns{0};
    // The panel shown last, guarded by mPanelMutex; cleared when its layer closes.
    mutable std::mutex mPanelMutex;
    UILayer* mPanelLayer = nullptr;
    UITextView* mPanelText = nullptr;
    UITextView* mPanelDetail = nullptr;
    UITabView* mMainTabs = nullptr;
    SupportPage* mSupportPage = nullptr;
    // Made on first opening; ended before the window closes.
    std::shared_ptr<QuickStartTour> mTour;
    // The tour made on the looper, published whole to the threads that ask for it (Tour).
    std::atomic<QuickStartTour*> mTourShown{nullptr};
    std::shared_ptr<CxTimerList> mTourOffer;
    // Closes the splash once the recovery's outcome has been read.
    std::shared_ptr<CxTimerList> mSplashCloser;
    // The question on screen (guarded by mTourQuestionMutex) and the thread waiting for its answer;
    // dismissed and joined before the window closes, so quitting never waits for the user.
    std::mutex mTourQuestionMutex;
    std::unique_ptr<CxAlert> mTourQuestion;
    bool mTourQuestionEnded = false;
    std::thread mTourQuestionThread;
    ChordPalette* mChordSelector = nullptr;
    // The song editor in the Composition tab (owned by the window's view tree).
    SongEditor* mSongEditor = nullptr;
    PhraseEditorPanelState mPhraseEditorPanel;
    std::unique_ptr<LaneNoteInspector> mLaneNotes;
    std::vector<Context*> mPageContexts;
    int32 mSavedVersion = 0;
    std::string mLastSaveFailure;
    // The composition whose stored editor view waits for the song editor to show it; only compared.
    const Song* mPendingEditorView = nullptr;
    FilePage* mFilePage = nullptr;
    MidiImporter* mMidiImporter = nullptr;
    // The Locations page, built once with the settings pages.
    UIView* mLocationsPage = nullptr;
    UIListView* mHistoryList = nullptr;
    UIControl* mHistoryButtons[6] = {};
    int32 mPostedNotice = 0;
};
