#pragma once
// PlaybackControl: the main window's side of the transport. It starts and stops the main song player
// (StartPlayback, TogglePlayback), keeps the playhead and shows it in the two timecode displays, follows
// playback on the "timeline" thread, feeds the level meter from the mixer's peaks and builds the row of
// the transport bar, the displays and the meter that tops the Composition tab.
//
// Other parts of the program see the playhead through the "app" context: every move raises
// "PlayheadMoved" (state: the tick; data: "live" true while dragging or playing), and a settled move
// "TimelinePositionChanged" (state: the tick). They move it by posting 'PLHD' with "tick" to the main
// window.

#include "App/Inspectors/TransportPanel.h"
#include "App/Shell/Playback/MidiRecording.h"
#include "App/SongEditor/SongEditor.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CxMessage;
class MetronomePanel;
struct RecordedMidiEvent;
class Song;
class SongPlayer;
class Track;
class UIControl;
class UILevelMeter;
class UITimecodeView;
class UIView;
class UIWindow;
class ShellServices;

// A track of the REAPER host sequencer, by its display name.
bool IsReaperTrack(Track& track);

// The main composition plays: the audio engine exists, has its main player (player 0) and that player
// runs. Any thread.
bool IsPlaybackRunning();

class PlaybackControl : public TransportHost {
public:
    static constexpr uint32 kSetPlayhead = FourCC("PLHD");
    // The metronome button's message: "state" 1 on, 0 off.
    static constexpr uint32 kMetronome = FourCC("Metr");
    // The timeline thread's round while playback runs.
    static constexpr int64 kFollowInterval = 25000;
    // What Play shows when SoundFont or plug-in tracks cannot be heard.
    static constexpr const char* kAudioDisabledText = "Audio must be set up before SF2/VSTi playback!";
    static constexpr const char* kNoOutputText =
        "No audio output is open: playback runs without sound. Choose an output under Settings > Audio.";

    explicit PlaybackControl(ShellServices* editor);
    ~PlaybackControl() override;
    PlaybackControl(const PlaybackControl&) = delete;
    PlaybackControl& operator=(const PlaybackControl&) = delete;

    // The one instance while the main window's pages are up; null otherwise.
    static PlaybackControl* Get();

    TransportPanel* Panel() const { return mPanel; }
    // The top row of the Composition tab: transport bar, primary and secondary displays, level meter, then
    // the browsers' buttons the caller gives (may be null).
    UIView* BuildTopBar(UIView* browserButtons);
    UITimecodeView* Display(bool primary) const { return primary ? mPrimary : mSecondary; }
    UILevelMeter* Meter() const { return mMeter; }
    UIControl* MetronomeButton() const { return mMetronomeButton; }
    // The metronome settings pages (contexts under "app", which deletes them); null before the top bar.
    MetronomePanel* MetronomePage(bool phraseEditor) const {
        return phraseEditor ? mPhraseEditorMetronomePage : mMetronomePage;
    }
    // Further meters (the settings pages'), redrawn only while shown: the Audio page's takes the mixed
    // output's peaks, the Soundfonts page's (slot kSoundFontPageMeter) the synthesiser's own.
    static constexpr int32 kPageMeters = 2;
    static constexpr int32 kSoundFontPageMeter = 1;
    void SetPageMeter(UILevelMeter* meter, int32 slot = 0) {
        if (slot >= 0 && slot < kPageMeters)
            (*mPageMeters)[size_t(slot)].store(meter);
    }

    // The main window's transport messages (keys, 'PLHD', the panel's codes); false for other codes.
    bool HandleMessage(CxMessage* message);

    // TransportHost.
    void StartPlayback() override;
    void TogglePlayback(bool start) override;
    bool IsPlaying() override;
    int32 Playhead() override { return mPlayhead.load(); }
    // Where a running playback is now (the playhead follows it every 25 ms), else the playhead.
    int32 PlayedTick();
    void MovePlayhead(int32 tick, bool edge) override;
    bool Region(int32* start, int32* end) override;
    int32 CompositionEnd() override;
    void SetPlayerRange(int32 start, int32 end) override;
    // The song editor's region as the ruler draws it, and at its release.
    void RegionDrawn(int32 start, int32 end, bool released);
    void SetPlayerLoop(bool loop) override;
    void SetPhrasePlayMode(int32 mode) override;
    void Panic() override;
    void SilenceAll() override;
    void RaiseEvent(const char* name) override;
    bool IsHosted() override;
    bool AnyReaperTrack() override;
    bool AnyTrackTakesMidiInput() override;
    void ShowNotice(const char* text) override;
    void ResetMainPlayer(bool prepare) override;
    void HostLeads(bool leads) override;
    void SetSpeed(int32 speed) override;
    void StartRecording() override;
    bool IsRecording() override { return mArmed.load(); }
    void FinishRecording() override;
    RecordOptions StoredRecordOptions() override;
    void RecordOptionsChanged(const RecordOptions& options) override;
    int32 CountInBars() override;
    // Asks on a thread of its own whether the content keeps its bars, then applies it on the window's.
    void ChangeCountIn(int32 bars) override;
    static constexpr uint32 kApplyCountIn = FourCC("CnIa");
    // The transport page follows the opened composition's speed and count-in.
    void CompositionOpened(int32 speed);
    static constexpr const char* kCountInQuestion =
        "You have modified the bar offset. Do you want to keep the project content at its bar positions?";
    static constexpr const char* kCountInHistory = "Count in changed";
    // The count-in of bars in the composition's root signature, keeping the content at its bars or not;
    // true when it changed (a step is recorded).
    bool ApplyCountIn(int32 bars, bool keepContent);
    // The options a take is placed with, from the stored preferences.
    MidiRecording::Options TakeOptions();

    // MIDI recording into the track whose MIDI input is on: armed while it runs; each loop pass's take
    // is moved out of the engine by the timeline thread and placed by 'MIDl' on the window's thread.
    static constexpr uint32 kRecordedPass = FourCC("MIDl");
    bool RecordingArmed() const { return mArmed.load(); }
    int32 RecordStartTick() const { return mRecordStart; }
    // The live view of a running recording: the option and whether it shows now.
    void ShowRecordingView(bool on);
    void SetRecordingViewOption(bool on);
    bool RecordingViewOption() const { return mRecordViewOption; }
    bool RecordingViewShown() const { return mRecordViewShown; }
    // Ends a recording: the last take becomes a phrase (one history step); nothing when not armed.
    void FinishMidiRecording();
    // What the live view draws: the running take's notes in the composition's ticks, a held key ending at
    // the playhead; the record track's id, -1 while nothing records. On the window's thread.
    int32 LiveNotes(const Song& song, std::vector<SongEditor::LiveNote>& notes);

    // Moves the playhead: below -4096 becomes 0; live repaints the displays at once and raises no
    // "TimelinePositionChanged".
    void SetPlayhead(int32 tick, bool live, bool quiet);
    // The two displays show the tick (notes being dragged) instead of the playhead; -1 the playhead again.
    void ShowTimecode(int32 tick);
    // The composition played over [start, end) from the tick for a preview, looping or not; ended runs once,
    // on the timeline thread, when that playback stops (by itself or by the transport), unless
    // StopPreviewPlayback came first. False when nothing can play.
    bool StartPreviewPlayback(int32 from, int32 start, int32 end, bool loop, std::function<void()> ended);
    void StopPreviewPlayback();
    // The tick from which the last StartPlayback started.
    int32 PlaybackStartTick() const { return mStartTick.load(); }
    // Rounds the timeline thread has run while following playback; it sleeps while nothing plays.
    int64 FollowRounds() const { return mRounds.load(); }
    bool Following() const { return mFollowing.load(); }
    // One round of following, as the timeline thread runs it.
    void FollowOnce();
    // While the plug-in host leads: the playhead to where the host plays, while it plays.
    void FollowHostOnce();
    // Where a stopped playback leaves the playhead: within the composition, snapped to a beat as the
    // "snapcursor" preference asks.
    int32 StopPosition(int32 tick) const;

    // The tracks' progress callback while a control is up. A track regenerated over [from, to) while the
    // composition plays, with the playhead at from - 256 <= playhead < to, lets go of its held notes (the
    // note-offs went with the old notes): the player does it at its next block. It runs on whichever
    // thread updates the track, the render thread while playing, so it reads atomics only.
    static void StopTrackNotesNearPlayhead(int32 from, int32 to, Track* track, void* cookie);
    static bool RegeneratedAtPlayhead(int32 from, int32 to, int32 playhead);
    // The timecode format of the first (primary) or second display.
    static int32 FormatOf(const ShellServices* editor, bool primary);

private:
    static void PositionCallback(int32 tick, float tempo, void* argument);
    static void StoppedCallback(void* argument);
    void FollowLoop();
    // The player's position: on the MIDI clock from the time since it started, else from the samples it
    // played. False before it has played a block. The song lock is held.
    static bool PlayerPosition(Song& song, SongPlayer& player, int32* tick, int64* sample);
    void WakeFollower();
    void SendTransportMidi(bool start);
    // The message panel's notice when the song's SoundFont or plug-in tracks cannot be heard.
    void SayWhenNothingIsHeard(Song* song);
    void RefreshDisplays(bool redraw, int32 shown = -1);
    UIControl* BuildMetronomeButton();
    SongPlayer* MainPlayer();
    int32 CurrentFormat(bool primary) const;

    struct PendingTake {
        RecordedMidiEvent* events = nullptr;
        uint32 count = 0;
        int32 startTick = 0;
        // Taken at a loop's wrap: another pass follows it.
        bool passFollows = false;
    };
    // Moves the take up to the loop's wrap, sinceWrap milliseconds ago, into the queue; the next pass
    // starts at nextStart; wraps is the player's count it answers. False when the pass caught nothing
    // (nothing to place, nothing posted).
    bool TakePass(int32 nextStart, uint32 sinceWrap, uint32 wraps);
    void PlacePendingTakes();
    void PlaceTake(const PendingTake& take);
    void UpdateRecordingView();
    // Hands the view's state to the song editor and lays it out (relayout) or refreshes it.
    void ApplyRecordingView(bool relayout);
    void RepaintLiveView();

    ShellServices* mEditor = nullptr;
    TransportPanel* mPanel = nullptr;
    std::thread mCountInQuestion;
    // Recording: the armed flag is read by the timeline thread; the rest belongs to the window's thread,
    // except the pending takes, handed over under their own lock.
    std::atomic<bool> mArmed{false};
    int32 mRecordStart = 0;
    std::atomic<int32> mRecordTrackId{-1};
    // The transport page's looper finishes a recording while the window's places passes: one at a time.
    std::mutex mPlaceMutex;
    std::atomic<int32> mPassStart{0};
    // The main player's wrap count as the timeline thread last saw it; a recording starts it afresh.
    std::atomic<bool> mWrapBaseline{true};
    const SongPlayer* mWrapPlayer = nullptr;
    uint32 mWrapsSeen = 0;
    bool mRecordViewOption = false;
    // Read by the timeline thread, which repaints the live view while a take grows.
    std::atomic<bool> mRecordViewShown{false};
    // The live view's copy of the running take, read on from where the last paint stopped, on the song
    // editor's paint under the view lock; a new recording (mRecordRun) starts it afresh.
    std::vector<RecordedMidiEvent> mLiveEvents;
    std::atomic<uint32> mRecordRun{0};
    uint32 mLiveRun = 0;
    uint32 mLivePass = uint32(-1);
    // Counts the passes the timeline thread cut off.
    std::atomic<uint32> mPassSerial{0};
    // The player's wrap count at the last cut of the take; under mTakeMutex.
    uint32 mWrapsCut = 0;
    int32 mLiveCountPainted = -1;
    // A key of the take is still down: its note grows with the playhead, so each round repaints.
    std::atomic<bool> mLiveHeld{false};
    std::mutex mTakeMutex;
    std::vector<PendingTake> mPendingTakes;
    UITimecodeView* mPrimary = nullptr;
    UITimecodeView* mSecondary = nullptr;
    UILevelMeter* mMeter = nullptr;
    UIControl* mMetronomeButton = nullptr;
    MetronomePanel* mMetronomePage = nullptr;
    MetronomePanel* mPhraseEditorMetronomePage = nullptr;
    // Shared with the mixer's handler, which may run once more after this control has gone.
    std::shared_ptr<std::array<std::atomic<UILevelMeter*>, kPageMeters>> mPageMeters =
        std::make_shared<std::array<std::atomic<UILevelMeter*>, kPageMeters>>();
    std::atomic<int32> mPlayhead{0};
    std::atomic<int32> mStartTick{0};
    // What the main player reports (PositionCallback, StoppedCallback) on the thread that cues it or the
    // render thread; read by the timeline thread. The player keeps the pointer it is given and a render
    // pass may report once more after this control has gone: the reports go to a block that lasts as long
    // as the program.
    struct PlayerReports {
        std::atomic<int64> startTime{0};
        std::atomic<int32> callbackTick{0};
        std::atomic<bool> stopSeen{false};
    };
    static PlayerReports& Reports();
    // The preview playback's end, under its mutex (called there, so a stop never races its owner).
    std::mutex mPreviewEndMutex;
    std::function<void()> mPreviewEnded;
    std::atomic<int64> mRounds{0};
    std::atomic<bool> mFollowing{false};
    // The plug-in host's transport leads: its starts and stops come without a word to the window.
    std::atomic<bool> mHostLeads{false};
    // Counts the playbacks the follower was woken for.
    std::atomic<uint32> mFollowRun{0};
    int32 mClockHook = -1;
    std::mutex mFollowMutex;
    std::condition_variable mFollowSignal;
    bool mFollowStop = false;
    std::thread mFollower;
};

// The shell's entry points: the control is made when the pages are set up and goes before the window.
void InstallPlaybackControl(ShellServices* editor);
void RemovePlaybackControl();
bool HandlePlaybackMessage(CxMessage* message);
