#pragma once
// TransportPanel: the "Transport" inspector page and the transport bar. Its handler carries out every
// transport command, whichever button, shortcut or thread it comes from: PLAY, STOP (and its jump and
// panic forms), BACKWARD, FORWARD, LOOP, PLAYSEL, PLSP, the stop report 'Sto0' and the local sequencer
// switch. What the commands do to the composition, the engines and the playhead is the main window's,
// reached through TransportHost.

#include "App/Inspectors/UIInspector.h"

#include <atomic>
#include <memory>
#include <vector>

// A track display name the REAPER host gives: holding "REAPER" or "Reaper" (case as written).
bool IsReaperTrackName(const char* name);

class CxBufferWindow;
class UIControl;

// The look every transport button shares (and the composition's metronome button): a fixed square of the
// given side, face style 20, value 0, in the colour manager's transport roles, so the appearance settings
// reach it; selectedFace gives the lit face its transport role too (STOP, PLAY, REC, BACKWARD, FORWARD),
// else the default selected role.
UIControl* StyleTransportButton(UIControl* button, float side, bool selectedFace);
// The transport roles alone, for a button of another shape beside the bar.
UIControl* UseTransportColours(UIControl* button, bool selectedFace);
class UIMenuSelector2;
class UIPopupField;
class UIUniversalController;
class UIView;

// What becomes of a MIDI recording; the main window keeps and stores them with its preferences.
struct RecordOptions {
    int32 convertToRelative = 0;
    // 0 "Scale+semitones", 1 "Chord+semitones", 2 "Chord+Scale/semi", 3 "Chord+Scale Steps".
    int32 mapping = 3;
    int32 replaceChords = 0;
    int32 nearestNotes = 0;
    // The "Add 'Quantize' Controller:" choice: 0 none, 1 quarter ... 5 sixty-fourth.
    int32 quantize = 0;
    int32 recordControllers = 1;
    int32 storeInLibrary = 1;
    int32 removeExisting = 0;
    int32 adjustBeatIntervals = 0;
    int32 alignToBeats = 0;
};

class TransportHost {
public:
    virtual ~TransportHost() = default;
    // Prepares the composition and starts the main player (nothing while it plays).
    virtual void StartPlayback() = 0;
    // Stops a running playback (jump: back to where it started), or, stopped, starts (start) or moves the
    // playhead back (to the region's start, else the composition's).
    virtual void TogglePlayback(bool start) = 0;
    virtual bool IsPlaying() = 0;
    virtual int32 Playhead() = 0;
    // Moves the playhead; edge: the move reached the composition's start or end.
    virtual void MovePlayhead(int32 tick, bool edge) = 0;
    // The timeline region when it is valid (enabled, start before end).
    virtual bool Region(int32* start, int32* end) = 0;
    virtual int32 CompositionEnd() = 0;
    // The main player's range and loop while it plays.
    virtual void SetPlayerRange(int32 start, int32 end) = 0;
    virtual void SetPlayerLoop(bool loop) = 0;
    virtual void SetPhrasePlayMode(int32 mode) = 0;
    // All notes and sound off on every instrument of the composition, and the panic's notice.
    virtual void Panic() = 0;
    // The same without the notice, for a switch that only changes who drives the transport.
    virtual void SilenceAll() {}
    virtual void RaiseEvent(const char* name) = 0;
    virtual bool IsHosted() = 0;
    virtual void FinishRecording() {}
    // Arms a MIDI recording into the track whose input is on and starts playback; pressed while the
    // composition plays, the take starts where the playback is.
    virtual void StartRecording() {}
    // A take is armed.
    virtual bool IsRecording() { return false; }
    // Resets the main player for the local sequencer switch (prepare: both re-preparation flags).
    virtual void ResetMainPlayer(bool prepare) { (void)prepare; }
    // The plug-in host's transport leads (bridged, the local sequencer off), or no longer does.
    virtual void HostLeads(bool leads) { (void)leads; }
    // The composition's playback speed code (-4 .. -2 slower, 1 normal, 2 .. 4 faster); a playing
    // composition goes on from the same musical position.
    virtual void SetSpeed(int32 speed) { (void)speed; }
    // Some track of the composition takes the keyboard's notes: a take has a track to go to.
    virtual bool AnyTrackTakesMidiInput() { return true; }
    // Some track of the composition belongs to the REAPER host sequencer (IsReaperTrackName).
    virtual bool AnyReaperTrack() { return false; }
    // A notice in the message panel, blue accent.
    virtual void ShowNotice(const char* text) { (void)text; }
    // The record options as stored, and a change of them from the page.
    virtual RecordOptions StoredRecordOptions() { return RecordOptions(); }
    virtual void RecordOptionsChanged(const RecordOptions& options) { (void)options; }
    // The composition's count-in in bars, and the page's choice of another (asked about, then applied).
    virtual int32 CountInBars() { return 0; }
    virtual void ChangeCountIn(int32 bars) { (void)bars; }
};

class TransportPanel : public UIInspector {
public:
    static constexpr uint32 kPlay = FourCC("PLAY");
    static constexpr uint32 kStop = FourCC("STOP");
    static constexpr uint32 kStopJump = FourCC("STO2");
    static constexpr uint32 kStopped = FourCC("Sto0");
    static constexpr uint32 kPanic = FourCC("Pani");
    static constexpr uint32 kBackward = FourCC("BACK");
    static constexpr uint32 kForward = FourCC("FORW");
    static constexpr uint32 kRecord = FourCC("RECO");
    // A track's live MIDI input was switched: the record button follows whether a take has a track.
    static constexpr uint32 kLiveInputSwitched = FourCC("TmiR");
    static constexpr uint32 kRegionPlay = FourCC("PLYS");
    static constexpr uint32 kLoop = FourCC("LOOP");
    static constexpr uint32 kPhrasePlay = FourCC("PLSE");
    static constexpr uint32 kLocal = FourCC("XPRT");
    // Shown when the local sequencer starts in a host that closes its audio device when stopped; at most
    // this many times over all runs ("ReaperAudioWarn" of the "app" context counts down).
    static constexpr const char* kHostAudioWarning =
        "For the Local Sequencer to work you must turn off\n'Close audio device when stopped and application "
        "is inactive'\nin REAPER Preferences / Audio !";
    static constexpr int32 kHostAudioWarnings = 3;
    static constexpr uint32 kOpen = FourCC("open");
    static constexpr uint32 kSpeed = FourCC("Sspd");
    static constexpr uint32 kEvent = FourCC("Evnt");
    // The record options' codes.
    static constexpr uint32 kSpeedChosen = FourCC("sped");
    static constexpr uint32 kMapping = FourCC("Algo");
    static constexpr uint32 kReplaceChords = FourCC("rEmc");
    static constexpr uint32 kConvert = FourCC("co2r");
    static constexpr uint32 kNewTrackPerPass = FourCC("rec2");
    static constexpr uint32 kQuantizeChoice = FourCC("RqNt");
    static constexpr uint32 kRecordFlag = FourCC("RfLg");
    static constexpr uint32 kCountIn = FourCC("CnIn");
    // The mapping popup's texts by mode; the menu has no item for mode 2.
    static const char* MappingLabel(int32 mode);
    static int32 MappingMenuIndex(int32 mode) { return mode <= 2 ? mode : mode - 1; }
    static constexpr float kButtonSide = 32.0f;

    TransportPanel(Context* parent, TransportHost* host, bool hosted);
    ~TransportPanel() override;

    int32 MessageReceived(CxMessage* message) override;
    // The main window's side; null once it has gone (the commands then change only the page).
    void SetHost(TransportHost* host) { ReplaceHost(mHost, host); }

    // The bar of the transport buttons; built once, the panel keeps the buttons. fontSizeDelta above 0
    // makes the buttons larger.
    UIView* BuildTransportBar(int32 fontSizeDelta);
    UIView* TransportBar() const { return mBar; }

    bool Loop() const { return mLoop; }
    void SetLoop(bool on);
    bool RegionPlay() const { return mRegionPlay; }
    void SetRegionPlay(bool on);
    int32 Speed() const { return mSpeed.load(); }
    // A code outside -4 .. 4 becomes 1; -1 and 0, which the speed menu never gives, play as 1 too.
    static int32 ClampSpeed(int32 speed);
    int32 PhrasePlayMode() const { return mPhrasePlayMode; }
    int32 PendingStopPosition() const { return mPendingStop; }
    void SetPendingStopPosition(int32 tick) { mPendingStop = tick; }
    bool LocalSequencer() const { return mLocal != 0; }
    // Bridged with the local sequencer off: the host's transport alone starts and stops the main player.
    bool HostLeads() const { return mHosted && mLocal == 0; }
    // The metronome's toggle, which the local sequencer switch enables and disables with the bar's.
    void SetMetronomeButton(UIControl* button) { mMetronomeButton = button; }
    int32 RecordToNewTrack() const { return mRecordToNewTrack; }
    void SetRecordToNewTrack(bool on) { mRecordToNewTrack = on ? 1 : 0; }

    // The bar's buttons (null until built).
    UIControl* PlayButton() const { return mPlay; }
    UIControl* BackwardButton() const { return mBack; }
    UIControl* ForwardButton() const { return mForw; }
    UIControl* StopButton() const { return mStopButton; }
    UIControl* RecordButton() const { return mRec; }
    // REC is enabled while some track takes live MIDI input, and in a host only with the local sequencer.
    void RefreshRecordButton();
    UIControl* LoopButton() const { return mLoopButton; }
    UIControl* RegionButton() const { return mPlaySel; }
    UIControl* PhraseButton() const { return mPhraseButton; }
    // The local sequencer switch; in the bar only in bridge mode.
    UIControl* LocalButton() const { return mLocalButton; }

    // The properties tab's record options (speed, what becomes of a recording, the count-in); built
    // with the page.
    UIView* BuildRecordOptions();
    RecordOptions CurrentRecordOptions() const { return mRecordOptions; }
    UIPopupField* MappingPopup() const { return mMappingPopup; }
    UIControl* ReplaceChordsBox() const { return mReplaceBox; }
    UIControl* NearestNotesBox() const { return mNearestBox; }
    UIMenuSelector2* SpeedSelector() const { return mSpeedSelector; }
    UIUniversalController* CountInControl() const { return mCountIn; }

    // PLAY and REC shown off (or PLAY on) from the window's point of view.
    void ShowPlaying(bool on);
    // What PLAY shows while on: the MIDI clock's picture, or the audio engine's.
    void ShowPlayClock(bool midiClock);
    void ShowRecording(bool on);
    // Enables PLAYSEL exactly when the region is valid (and clears it when it becomes disabled).
    void RegionChanged();
    // The host drives playback from now on, as in an instance the host started: the bar's own transport
    // buttons stop working and the local sequencer switch joins it, off. The caller holds the view lock.
    void EnterBridgeMode();

private:
    void OpenPanelUnder(UIControl* button);
    void Jump(bool forward);
    void SwitchLocalSequencer();
    static bool IsRightClick(const CxMessage* message);
    // The side of a button's picture: three quarters of the button's.
    int32 IconSide() const { return int32(mSide * 0.75f); }
    UIControl* MakeButton(const char* name, uint32 code, uint32 style, const char* help, const char* icon,
                          bool selectedFace);

    void ShowMapping();
    // The record options' codes; false for others.
    bool HandleRecordOption(CxMessage* message);
    void RecordOptionChanged();

    TransportHost* mHost = nullptr;
    RecordOptions mRecordOptions;
    UIPopupField* mMappingPopup = nullptr;
    UIControl* mReplaceBox = nullptr;
    UIControl* mNearestBox = nullptr;
    UIMenuSelector2* mSpeedSelector = nullptr;
    UIUniversalController* mCountIn = nullptr;
    int32 mCountInBars = 0;
    bool mHosted = false;
    bool mLoop = false;
    bool mRegionPlay = false;
    // Chosen on the panel's looper, read by the playback follower for the time display.
    std::atomic<int32> mSpeed{1};
    int32 mRecordToNewTrack = 0;
    int32 mPhrasePlayMode = 0;
    // Read by the playback follower's thread as a stop is placed.
    std::atomic<int32> mLocal{0};
    int32 mPendingStop = -1;
    float mSide = kButtonSide;
    UIView* mBar = nullptr;
    UIControl* mLocalButton = nullptr;
    UIControl* mMetronomeButton = nullptr;
    UIControl* mStopButton = nullptr;
    UIControl* mPlay = nullptr;
    UIControl* mBack = nullptr;
    UIControl* mForw = nullptr;
    UIControl* mRec = nullptr;
    UIControl* mPlaySel = nullptr;
    UIControl* mLoopButton = nullptr;
    UIControl* mPhraseButton = nullptr;
    // PLSP's pictures: the phrases (off, and on playing only the selected ones) and the phrases struck
    // through (on, the selected ones muted).
};
