#pragma once
// The page of the "MIDI Import" tab: a MIDI file is chosen, its tracks listed with their import, analysis
// and conversion switches, the detected scale and the first chords shown, the structure, phrase,
// percussion and instrument options set, and the file imported as a new composition or into the current
// one. The page's messages reach the importer's handler on the window's thread; opening, analysing and
// importing run on the page's worker, which changes the views under the window's view lock.

#include "Duolith/Views/UIPanelView.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CxLooper;
class CxMessage;
class Context;
class MidiImporter;
class Song;
class UICheckBox;
class UIControl;
class UIMenu;
class UIPopupField;
class Chord;
class Scale;
class UITextControlWin32;
class UITextView;
class ValueSlider;

struct MidiImportHost {
    // Receives 'NewC' ("p:song", "i32:reimport", "i32:addtocomp"): with "addtocomp" the song holds the
    // tracks for the current composition (MidiImporter::HandOverTracks).
    CxLooper* mainWindow = nullptr;
    // The composition that 'Imp2' builds its tracks for; only read.
    std::function<Song*()> currentSong;
    // Whether the composition plays: an import is then refused before it is built, with the alert.
    std::function<bool()> playing;
    std::function<void(const char* text)> alert;
    std::function<int32()> recentLimit;
    // The main window's "midi_import_scale_detection"; may be null.
    int32* scaleDetection = nullptr;
    // A modal box owned by the foreground window ("MIDI Import Warnings And Errors").
    std::function<void(const std::string& title, const std::string& text)> showWarning;
    // The open-file panel: the chosen path, or empty.
    std::function<std::string(const std::string& folder)> askPath;
    // The message panel over the main window: shown with two texts, closed with empty ones.
    std::function<void(const char* text, const char* detail)> messagePanel;
    // The recent-files pop-up under the button, sending 'OpRe' with "path" to the importer.
    std::function<void(UIControl* button)> showRecents;
    // Records the opened file among the recent MIDI files.
    std::function<void(const std::string& path, int32 tracks)> addRecent;
    // Fills the menu with the SoundFont instrument groups of the instrument library, each item carrying its
    // "group", the one named current marked.
    std::function<void(UIMenu* menu, const char* currentGroup)> fillSoundFontMenu;
    // The drum maps of the drum map library.
    std::function<std::vector<std::string>()> drumMaps;
    // Copies the named library drum map into the importer's.
    std::function<void(const std::string& name)> chooseDrumMap;
    // The General MIDI name of a program, or "-".
    std::function<std::string(int32 program)> programName;
    // The view that shows one detected chord in the preview row (the chord selector's button); without it
    // a plain control with the chord's name.
    std::function<UIView*(const Chord& chord, uint32 flags)> chordView;
    // Called before the preview's buttons are made again, with the scale chosen on the page (null before
    // an analysis gave one): the buttons made next are spelled and coloured in it.
    std::function<void(const Scale* scale)> beginChordPreview;
    // The options field of the preview's buttons (colours, previews, MIDI input, name entry); none without.
    std::function<UIView*()> chordOptions;
};

class MidiImportPanel : public UIPanelView {
public:
    static constexpr int32 kMaxPreviewChords = 10;
    // The chord preview's height; in a window too short for it, once the track list is at its smallest,
    // the preview gives way down to the smaller height, so that the page never raises the window's minimum.
    static constexpr float kPreviewHeight = 180;
    static constexpr float kShortPreviewHeight = 60;
    // The icons of the file row's buttons ("X", "Recents", "Open..."), drawn beside their labels.
    static constexpr uint32 kClearIcon = FourCC("clea");
    static constexpr uint32 kHistoryIcon = FourCC("hist");
    static constexpr uint32 kFolderIcon = FourCC("fold");
    static constexpr int32 kFileIconSide = 16;

    MidiImportPanel(MidiImporter* importer, MidiImportHost host);
    ~MidiImportPanel() override;

    // The importer's handler: every message of the page's controls, the file panel and the recents.
    static int32 Handle(Context* context, CxMessage* message);
    bool HandleMessage(CxMessage* message);

    // Starts opening the file on the worker (replacing the loaded one); empty paths do nothing.
    void OpenFile(const std::string& path);
    void StartImport(bool addToCurrent);
    void Reset();
    // Until the worker is idle (tests, shutdown).
    void WaitIdle();
    bool Busy() const { return mBusy.load(); }

    // Views, for the page's tests.
    UIView* TrackArea() const { return mTrackArea; }
    UITextView* InfoLabel() const { return mInfoLabel; }
    UITextView* MessageLabel() const { return mMessageLabel; }
    UIPopupField* ScalePopup() const { return mScalePopup; }
    UIPopupField* TrimPopup() const { return mTrimPopup; }
    UIPopupField* InstrumentPopup() const { return mInstrumentPopup; }
    UIPopupField* SoundFontPopup() const { return mSoundFontPopup; }
    UIPopupField* DrumsPopup() const { return mDrumsPopup; }
    UIView* PreviewArea() const { return mPreviewArea; }
    UIControl* ImportButton() const { return mImportButton; }
    UIControl* AddButton() const { return mAddButton; }
    UITextControlWin32* FileField() const { return mFileField; }
    MidiImporter* Importer() const { return mImporter; }

    void AttachedToWindow(UIWindow* window) override;
    void CalcSizes() override;
    bool Layout(float width, float height) override;

private:
    void Build();
    UIView* BuildFileRow();
    UIView* BuildOptionRows();
    // View rebuilds, each under the window's view lock when the page is attached.
    void BuildTrackList();
    void ShowChordPreview();
    void ShowResults();
    void EnableImport(bool enabled);
    void RunOnWorker(std::function<void()> job);
    void OpenNow(const std::string& path);
    void ImportNow(bool addToCurrent);
    void ApplyInstrumentRule();
    template <typename F> void WithViews(F&& change);

    MidiImporter* mImporter;
    MidiImportHost mHost;
    std::thread mWorker;
    std::mutex mWorkerLock;
    std::atomic<bool> mBusy{false};
    std::atomic<bool> mCancel{false};

    UITextControlWin32* mFileField = nullptr;
    UIControl* mRecentsButton = nullptr;
    UIView* mTrackArea = nullptr;
    UITextView* mInfoLabel = nullptr;
    UITextView* mMessageLabel = nullptr;
    UIPopupField* mTrimPopup = nullptr;
    UIPopupField* mScalePopup = nullptr;
    UIPopupField* mDetectionPopup = nullptr;
    UIView* mPreviewArea = nullptr;
    ValueSlider* mLinesSlider = nullptr;
    ValueSlider* mBarsSlider = nullptr;
    UIControl* mAutoDetect = nullptr;
    UIPopupField* mDrumsPopup = nullptr;
    UIPopupField* mDrumMapPopup = nullptr;
    UIPopupField* mInstrumentPopup = nullptr;
    UIPopupField* mSoundFontPopup = nullptr;
    UIControl* mImportButton = nullptr;
    UIControl* mAddButton = nullptr;
};
