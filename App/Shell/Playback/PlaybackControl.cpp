#include "App/Shell/Playback/PlaybackControl.h"

#include "App/Inspectors/Timecode.h"
#include "App/Inspectors/UITimecodeView.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/Shell/Playback/AudioDeviceCommands.h"
#include "App/Shell/Playback/AudioExport.h"
#include "App/Shell/Playback/BridgeHosting.h"
#include "App/Shell/Playback/MetronomePanel.h"
#include "App/Shell/Playback/MidiRecording.h"
#include "App/Shell/Playback/SongMetronome.h"
#include "App/Shell/Playback/TimelinePanel.h"
#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/InspectorOptions.h"
#include "App/Shell/Services/MainWindowSettings.h"
#include "App/Shell/Services/PreviewInstruments.h"
#include "App/Shell/Services/ShellServices.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Midi/MidiClock.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UIFilePanel.h"
#include "Duolith/Widgets/UILevelMeter.h"
#include "Duolith/Widgets/UIWrapRow.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

std::atomic<PlaybackControl*> gControl{nullptr};

constexpr uint32 kKeyDown = FourCC("_KYD");
constexpr uint32 kPlayLoop = FourCC("PLLO");
constexpr uint32 kRecordKey = FourCC("REC!");
constexpr int32 kKeySpace = 32;
constexpr int32 kKeyEscape = 27;
constexpr uint32 kAlertAccent = 0xFFEE6688;
constexpr int32 kTicksPerBeat = 256;
constexpr int32 kLowestPlayhead = -4096;
constexpr int32 kDisplayHeight = 40;

void Schedule(RTMidiEngine* midi, uint8 status, uint8 data1, uint8 data2, uint32 port) {
    if (midi == nullptr || midi->Clock() == nullptr)
        return;
    // System messages carry their low nibble where channel messages carry the channel.
    const bool system = status >= 0xF0;
    midi->Clock()->ScheduleAtTime(0, false, &RTMidiEngine::SendClockEvent, midi,
                                  system ? status : uint8(status & 0xF0), uint8(status & 0x0F), data1, data2,
                                  port);
}

bool NeedsAudio(Song* song) {
    for (int32 i = 0; i < song->CountTracks(); ++i) {
        const Track* track = song->TrackAt(i);
        if (track != nullptr && track->GetId() != -100 &&
            (track->GetInstrumentKind() == 1 || track->GetInstrumentKind() == 2))
            return true;
    }
    return false;
}

bool OnlyMidiInstruments(Song* song) {
    for (int32 i = 0; i < song->CountTracks(); ++i) {
        const Track* track = song->TrackAt(i);
        if (track != nullptr && track->GetId() != -100 && track->GetInstrumentKind() != 0)
            return false;
    }
    return true;
}

// A note passed by the ruler's marker: on its lane's track, else on the instrument new tracks get, at the
// composition's tempo.
void AuditionNote(Track* track, const PhraseNote& note) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    PlaybackControl* control = gControl.load();
    if (engine == nullptr || control == nullptr)
        return;
    const int32 velocity = NoteLevelToVelocity(note.level);
    if (track != nullptr) {
        engine->PreviewTrackNote(track, note.notelength, note.pitch, velocity, PhraseNote::kNoArticulation);
        return;
    }
    ShellServices* editor = ShellServices::Current();
    Song* song = editor != nullptr ? editor->GetSong() : nullptr;
    const float tempo = song != nullptr && song->GetRoot() != nullptr ? song->GetRoot()->GetTempo() : 120.0f;
    engine->PreviewInstrumentNote(tempo, editor != nullptr ? ChooseNewTrackInstrument(*editor) : nullptr, 1,
                                  0, note.notelength, note.pitch, velocity, PhraseNote::kNoArticulation);
}

// Ends what the scrub left sounding where AuditionNote sounded it. A playing composition keeps its notes on
// the tracks it plays.
void SilenceAudition(Track* track) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (engine == nullptr || gControl.load() == nullptr)
        return;
    if (track != nullptr) {
        if (!IsPlaybackRunning())
            engine->TrackAllNotesOff(track);
        return;
    }
    ShellServices* editor = ShellServices::Current();
    if (const Instrument* instrument = editor != nullptr ? ChooseNewTrackInstrument(*editor) : nullptr)
        engine->InstrumentAllNotesOff(instrument, 1);
}

} // namespace

PlaybackControl::PlaybackControl(ShellServices* editor) : mEditor(editor) {
    mPanel = new TransportPanel(editor != nullptr ? editor->ApplicationContext() : nullptr, this,
                                editor != nullptr && editor->IsHosted());
    if (editor != nullptr) {
        mPanel->SetLoop(editor->StoredView().loop);
        mPanel->SetRegionPlay(editor->StoredView().rangePlayback);
        mPlayhead.store(editor->StoredView().playhead);
        mHostLeads.store(editor->IsHosted());
    }
    mClockHook = CxClock::AddChangeHook([this] { mFollowSignal.notify_all(); });
    mFollower = std::thread([this] { FollowLoop(); });
    gControl.store(this);
    PhraseEditorElement::SetAuditionSink(&AuditionNote);
    PhraseEditorElement::SetSilenceSink(&SilenceAudition);
    SetProgressCallback(&StopTrackNotesNearPlayhead, nullptr);
    ListenToOutputNotices(editor);
}

PlaybackControl::~PlaybackControl() {
    // The window's looper finds this control through Get for each message it handles: taken away under
    // the looper's lock, between two messages, it is used by no handler when it goes.
    UIWindow* window = mEditor != nullptr ? mEditor->GetWindow() : nullptr;
    const bool betweenMessages = window != nullptr && window->Lock();
    gControl.store(nullptr);
    if (betweenMessages)
        window->Unlock();
    // The transport page's handler calls into this control on whichever looper brings its messages: its
    // deliveries end first (one running is waited for), before anything here is torn down.
    mPanel->SetHost(nullptr);
    ListenToOutputNotices(nullptr);
    SetProgressCallback(nullptr, nullptr);
    PhraseEditorElement::SetAuditionSink(nullptr);
    PhraseEditorElement::SetSilenceSink(nullptr);
    AudioExport::Cancel();
    AudioExport::WaitEnded(60);
    {
        std::lock_guard<std::mutex> guard(mFollowMutex);
        mFollowStop = true;
    }
    mFollowSignal.notify_all();
    if (mFollower.joinable())
        mFollower.join();
    if (mCountInQuestion.joinable())
        mCountInQuestion.join();
    // Passes taken but not placed when the window goes are let go.
    for (PendingTake& take : mPendingTakes)
        delete[] take.events;
    mPendingTakes.clear();
    CxClock::RemoveChangeHook(mClockHook);
    // The main player's callbacks stay: they report to a block of their own, not to this control.
    if (mEditor != nullptr)
        mEditor->SetOutputPeaksHandler(nullptr);
    // The pages are contexts under "app", which deletes them after the window has gone: their panels
    // leave the window now, while it still holds them.
    mPanel->ReleasePanel();
    if (MetronomeOptions* metronome = SongMetronomeOptions(); metronome != nullptr && mEditor != nullptr)
        KeepMetronomePluginState(mEditor->GetSong(), *metronome);
    for (MetronomePanel* page : {mMetronomePage, mPhraseEditorMetronomePage})
        if (page != nullptr)
            page->ReleasePanel();
}

PlaybackControl::PlayerReports& PlaybackControl::Reports() {
    static PlayerReports reports;
    return reports;
}

bool PlaybackControl::RegeneratedAtPlayhead(int32 from, int32 to, int32 playhead) {
    return int64(from) - kTicksPerBeat <= playhead && playhead < to;
}

void PlaybackControl::StopTrackNotesNearPlayhead(int32 from, int32 to, Track* track, void*) {
    PlaybackControl* control = gControl.load();
    SongPlayer* player = control != nullptr ? control->MainPlayer() : nullptr;
    // Only the playing composition's tracks: a preview's own song may share a channel with one of them.
    if (track == nullptr || player == nullptr || !player->running.load() ||
        track->GetSong() != player->GetSong())
        return;
    if (RegeneratedAtPlayhead(from, to, control->Playhead()))
        track->RequestNotesOff();
}

PlaybackControl* PlaybackControl::Get() {
    return gControl.load();
}

int32 PlaybackControl::CurrentFormat(bool primary) const {
    return FormatOf(mEditor, primary);
}

int32 PlaybackControl::FormatOf(const ShellServices* editor, bool primary) {
    if (editor == nullptr)
        return primary ? 2 : 8;
    const int32 format = primary ? editor->StoredView().primaryTime : editor->StoredView().secondaryTime;
    if (primary)
        return format >= 0 && format <= 4 ? format : 2;
    return format >= 5 && format <= 12 ? format : 8;
}

UIControl* PlaybackControl::BuildMetronomeButton() {
    // The settings pages edit the options contexts, which exist once the pages are set up.
    auto* phraseEditorOptions = dynamic_cast<OptionsContext<MetronomeOptions>*>(
        Context::Find(MetronomeOptions::kPhraseEditorContextName));
    auto* options =
        dynamic_cast<OptionsContext<MetronomeOptions>*>(Context::Find(MetronomeOptions::kContextName));
    Context* app = mEditor != nullptr ? mEditor->ApplicationContext() : nullptr;
    if (app != nullptr && phraseEditorOptions != nullptr && mPhraseEditorMetronomePage == nullptr)
        mPhraseEditorMetronomePage = new MetronomePanel(app, phraseEditorOptions, IsHosted());
    if (app != nullptr && options != nullptr) {
        if (mMetronomePage == nullptr)
            mMetronomePage = new MetronomePanel(app, options, IsHosted());
        mMetronomeButton = mMetronomePage->BuildMetronomeButton(TransportPanel::kButtonSide);
        mPanel->SetMetronomeButton(mMetronomeButton);
        return mMetronomeButton;
    }
    auto* button = new UIControl("Metronome", [](UIControl* control) {
        CxMessage toggle(kMetronome);
        toggle.AddInt32("state", control->Value());
        if (UIWindow* window = control->Window())
            window->PostMessage(&toggle);
    });
    button->SetName("metronomebutton");
    button->SetStyle(UIControl::kToggle);
    button->SetHelpText("Enable metronome during recording and playback");
    button->SetSizeLimits(60, 120, 20, 32, -2, 0.5f);
    const MetronomeOptions* metronome = SongMetronomeOptions();
    button->SetValue(metronome != nullptr && metronome->enabled ? 1 : 0);
    mMetronomeButton = button;
    return button;
}

UIView* PlaybackControl::BuildTopBar(UIView* browserButtons) {
    // The Composition tab's song editor is up by now: giving a track the MIDI input in its header asks for
    // the live view of what it records.
    if (SongEditor* view = mEditor != nullptr ? mEditor->SongEditorView() : nullptr)
        view->liveViewRequest = [](bool on) {
            if (PlaybackControl* control = PlaybackControl::Get())
                control->SetRecordingViewOption(on);
        };
    // In a narrow window the bar continues on a second line rather than cutting its right end off.
    auto* row = new UIWrapRow("topbar");
    row->SetSpacing(8);
    row->SetInsets(6, 4, 6, 4);
    const int32 delta = mEditor != nullptr ? mEditor->WindowSettings().font_size_delta : 0;
    row->AddChild(mPanel->BuildTransportBar(delta));
    row->AddChild(BuildMetronomeButton());
    CxFontEngine* fonts = CxFontEngine::Instance();
    CxFont* font = fonts != nullptr ? fonts->GetFont("system", 1, 18.0f, 0) : nullptr;
    CxMessage edit1(FourCC("tim1")), mode1(FourCC("tmf1")), edit2(FourCC("tim2")), mode2(FourCC("tmf2"));
    // A typed position and a chosen format come back here on the window's looper, not to the tab's
    // default target, which knows neither.
    for (CxMessage* message : {&edit1, &mode1, &edit2, &mode2})
        message->callback = [](void*, CxMessage* posted) { return HandlePlaybackMessage(posted); };
    mPrimary = new UITimecodeView(kDisplayHeight, font, true, true, &edit1, &mode1);
    mSecondary = new UITimecodeView(kDisplayHeight, font, false, true, &edit2, &mode2);
    if (font != nullptr)
        font->Release();
    // The displays may draw once more after this object has gone while the window closes: they ask the
    // editor, which outlives its window.
    const ShellServices* editor = mEditor;
    mPrimary->SetFormatSource([editor] { return FormatOf(editor, true); });
    mSecondary->SetFormatSource([editor] { return FormatOf(editor, false); });
    row->AddChild(mPrimary);
    row->AddChild(mSecondary);
    mMeter = new UILevelMeter(CxRect(0, 0, 200, 36), "levelmeter", 200, 36);
    mMeter->SetSizeLimits(100, 240, 30, 36, 0.5f, 0.5f);
    row->AddChild(mMeter);
    if (browserButtons != nullptr)
        row->AddChild(browserButtons);
    auto* rest = new UIView(UIView::kKindNone, "topbarfill", 1, 0);
    row->AddChild(rest);
    row->FixHeightToPreferred();
    RefreshDisplays(false);
    if (mEditor != nullptr) {
        UILevelMeter* meter = mMeter;
        ShellServices* editor = mEditor;
        auto slots = mPageMeters;
        mEditor->SetOutputPeaksHandler([slots, meter, editor](float left, float right) {
            left = left < 0 ? -left : left;
            right = right < 0 ? -right : right;
            meter->SetLevels(left, right);
            // The Soundfonts page shows what the synthesiser itself renders, not the mix.
            float synthLeft = 0, synthRight = 0;
            if (SF2Synth* synth = SF2Synth::Existing()) {
                synthLeft = std::fabs(synth->peakLeft.exchange(0.0f));
                synthRight = std::fabs(synth->peakRight.exchange(0.0f));
            }
            UILevelMeter* pages[kPageMeters];
            for (int32 i = 0; i < kPageMeters; ++i) {
                pages[i] = (*slots)[size_t(i)].load();
                if (pages[i] == nullptr)
                    continue;
                if (i == kSoundFontPageMeter)
                    pages[i]->SetLevels(synthLeft, synthRight);
                else
                    pages[i]->SetLevels(left, right);
            }
            UIWindow* window = editor->GetWindow();
            UIViewLock lock(window, UIViewLock::kTry);
            // At rest the levels light what is shown already: nothing is redrawn.
            if (lock.Held()) {
                if (meter->NeedsRedraw())
                    meter->Invalidate(0);
                for (UILevelMeter* page : pages)
                    if (page != nullptr && !page->IsHidden() && page->NeedsRedraw())
                        page->Invalidate(0);
            }
        });
    }
    return row;
}

void PlaybackControl::RefreshDisplays(bool redraw, int32 shown) {
    if (mPrimary == nullptr)
        return;
    char text[kTimecodeTextSize];
    const int32 tick = shown >= 0 ? shown : mPlayhead.load();
    const int32 speed = mPanel != nullptr ? mPanel->Speed() : 1;
    Song* song = mEditor != nullptr ? mEditor->LockCurrentSong() : nullptr;
    FormatTimecode(text, sizeof(text), uint32(tick), uint32(CurrentFormat(true)), song, speed);
    mPrimary->SetText(text, redraw);
    FormatTimecode(text, sizeof(text), uint32(tick), uint32(CurrentFormat(false)), song, speed);
    mSecondary->SetText(text, redraw);
    if (song != nullptr)
        ShellServices::UnlockSong(song);
}

void PlaybackControl::ShowTimecode(int32 tick) {
    RefreshDisplays(true, tick);
}

void PlaybackControl::SetPlayhead(int32 tick, bool live, bool quiet) {
    if (tick < kLowestPlayhead)
        tick = 0;
    if (tick == mPlayhead.load())
        return;
    mPlayhead.store(tick);
    // The saved view state belongs to the looper: the timeline thread's live moves leave it alone.
    if (mEditor != nullptr && !live)
        mEditor->StoredView().playhead = tick;
    RefreshDisplays(!quiet || live);
    if (mEditor == nullptr || mEditor->ApplicationContext() == nullptr)
        return;
    CxMessage data(0);
    data.AddBool("live", live);
    mEditor->ApplicationContext()->RaiseEvent("PlayheadMoved", nullptr, nullptr, tick, &data, false);
    if (!live)
        mEditor->ApplicationContext()->RaiseEvent("TimelinePositionChanged", nullptr, nullptr, tick, nullptr,
                                                  false);
}

SongPlayer* PlaybackControl::MainPlayer() {
    RTAudioEngine* engine = RTAudioEngine::Get();
    return engine != nullptr ? engine->FirstPlayer() : nullptr;
}

bool IsPlaybackRunning() {
    RTAudioEngine* engine = RTAudioEngine::Get();
    SongPlayer* player = engine != nullptr ? engine->FirstPlayer() : nullptr;
    return player != nullptr && player->running.load();
}

bool PlaybackControl::IsPlaying() {
    return IsPlaybackRunning();
}

bool PlaybackControl::Region(int32* start, int32* end) {
    if (mEditor == nullptr)
        return false;
    const auto& view = mEditor->StoredView();
    if (!view.rangeEnabled || view.rangeStart >= view.rangeEnd)
        return false;
    *start = view.rangeStart;
    *end = view.rangeEnd;
    return true;
}

int32 PlaybackControl::CompositionEnd() {
    Song* song = mEditor != nullptr ? mEditor->LockCurrentSong() : nullptr;
    if (song == nullptr)
        return 0;
    const SongFragment* root = song->GetRoot();
    const int32 end = root != nullptr ? root->position + root->ContentLength() : 0;
    ShellServices::UnlockSong(song);
    return end;
}

void PlaybackControl::MovePlayhead(int32 tick, bool edge) {
    SetPlayhead(tick, false, false);
    if (edge && mEditor != nullptr && mEditor->ApplicationContext() != nullptr) {
        Song* song = mEditor->GetSong();
        mEditor->ApplicationContext()->RaiseEvent(
            "ActiveViewChanged", nullptr, song != nullptr ? song->GetRoot() : nullptr, 0, nullptr, false);
    }
}

void PlaybackControl::SetPlayerRange(int32 start, int32 end) {
    if (SongPlayer* player = MainPlayer())
        player->SetRange(start, end);
}

void PlaybackControl::RegionDrawn(int32 start, int32 end, bool released) {
    const bool regionPlay = mPanel != nullptr && mPanel->RegionPlay();
    // While drawn, only a region that plays follows the pointer: an empty one or a whole-song run would
    // stop the player at the pointer.
    if (!released) {
        if (regionPlay && start < end)
            SetPlayerRange(start, end);
        return;
    }
    if (regionPlay && start < end)
        SetPlayerRange(start, end);
    else
        SetPlayerRange(0, -1);
}

void PlaybackControl::SetPlayerLoop(bool loop) {
    if (SongPlayer* player = MainPlayer())
        player->SetLoop(player->endTick, loop);
}

void PlaybackControl::SetPhrasePlayMode(int32 mode) {
    Song* song = mEditor != nullptr ? mEditor->LockCurrentSong() : nullptr;
    if (song == nullptr)
        return;
    song->SetSelectionPlaybackMode(mode);
    ShellServices::UnlockSong(song);
}

void PlaybackControl::SilenceAll() {
    Song* song = mEditor != nullptr ? mEditor->GetSong() : nullptr;
    if (RTAudioEngine* engine = RTAudioEngine::Get(); engine != nullptr && song != nullptr)
        engine->SongAllSoundOff(song);
}

void PlaybackControl::Panic() {
    SilenceAll();
    if (mEditor != nullptr)
        mEditor->ShowMessagePanel(kAlertAccent, 8, 10, "Panic! All sounds muted.", 20, 0xFF000000, nullptr, 0,
                                  0, true);
}

void PlaybackControl::RaiseEvent(const char* name) {
    if (mEditor != nullptr && mEditor->ApplicationContext() != nullptr)
        mEditor->ApplicationContext()->RaiseEvent(name, nullptr, nullptr, 0, nullptr, false);
}

bool PlaybackControl::IsHosted() {
    return mEditor != nullptr && mEditor->IsHosted();
}

bool IsReaperTrack(Track& track) {
    return IsReaperTrackName(track.GetDisplayName().Text());
}

bool PlaybackControl::AnyReaperTrack() {
    Song* song = mEditor != nullptr ? mEditor->LockCurrentSong() : nullptr;
    if (song == nullptr)
        return false;
    bool found = false;
    for (int32 i = 0; !found && i < song->CountTracks(); ++i)
        if (Track* track = song->TrackAt(i))
            found = IsReaperTrack(*track);
    ShellServices::UnlockSong(song);
    return found;
}

bool PlaybackControl::AnyTrackTakesMidiInput() {
    Song* song = mEditor != nullptr ? mEditor->LockCurrentSong() : nullptr;
    if (song == nullptr)
        return false;
    bool found = false;
    for (int32 i = 0; !found && i < song->CountTracks(); ++i)
        if (const Track* track = song->TrackAt(i))
            found = track->IsMidiInputEnabled();
    ShellServices::UnlockSong(song);
    return found;
}

void PlaybackControl::ShowNotice(const char* text) {
    if (mEditor != nullptr)
        mEditor->ShowInfoAlert(text);
}

void PlaybackControl::ResetMainPlayer(bool prepare) {
    SongPlayer* player = MainPlayer();
    if (player == nullptr)
        return;
    player->Stop();
    player->startTick = 0;
    player->loopStartTick = 0;
    player->endTick = -1;
    player->loop = false;
    (void)prepare;
}

void PlaybackControl::HostLeads(bool leads) {
    {
        std::lock_guard<std::mutex> guard(mFollowMutex);
        mHostLeads.store(leads);
    }
    mFollowSignal.notify_all();
}

void PlaybackControl::SetSpeed(int32 speed) {
    Song* song = mEditor != nullptr ? mEditor->LockCurrentSong() : nullptr;
    if (song == nullptr)
        return;
    SongPlayer* player = MainPlayer();
    const bool playing = player != nullptr && player->running.load() && player->GetSong() == song;
    // The player's tick is taken on the old tempo map and its samples computed again on the new one.
    if (playing)
        player->ComputeTick();
    song->SetSpeedFactor(speed);
    song->InvalidateTempoMap();
    if (playing) {
        song->UpdateStructure();
        player->Resync();
    }
    ShellServices::UnlockSong(song);
}

void PlaybackControl::SendTransportMidi(bool start) {
    if (mEditor == nullptr || mEditor->IsHosted())
        return;
    RTMidiEngine* midi = ExistingMidiEngine();
    Song* song = mEditor->GetSong();
    if (midi == nullptr || song == nullptr)
        return;
    std::vector<int32> outputs;
    song->CollectOutputIds(outputs);
    const int32 playhead = mPlayhead.load();
    int32 from = playhead;
    int32 regionStart = 0, regionEnd = 0;
    if (start && mPanel->RegionPlay() && Region(&regionStart, &regionEnd))
        from = regionStart;
    // The song position pointer counts sixteenths: the tick masked to 30 bits over 64.
    const int32 position = int32((uint32(from) & 0x3FFFFFFF) / 64);
    for (const int32 output : outputs) {
        const uint32 port = uint32(output);
        if (!start && mEditor->Preferences().send_midistart != 0)
            Schedule(midi, 0xFC, 0, 0, port);
        // At a stop too: a synth that follows the pointer alone learns where playback stopped.
        if (mEditor->Preferences().send_midi_spp != 0)
            Schedule(midi, 0xF2, uint8(position & 127), uint8((position >> 7) & 127), port);
        if (!start)
            continue;
        if (mEditor->Preferences().send_midistart != 0)
            Schedule(midi, playhead != 0 ? 0xFB : 0xFA, 0, 0, port);
        if (playhead != 0)
            continue;
        for (uint8 channel = 0; channel < 16; ++channel) {
            if (mEditor->WindowSettings().send_midi_reset_all_controllers != 0)
                Schedule(midi, uint8(0xB0 | channel), 121, 0, port);
            if (mEditor->WindowSettings().send_midi_reset_pan != 0)
                Schedule(midi, uint8(0xB0 | channel), 10, 64, port);
            if (mEditor->WindowSettings().send_midi_reset_volume != 0)
                Schedule(midi, uint8(0xB0 | channel), 7, 100, port);
        }
    }
}

void PlaybackControl::SayWhenNothingIsHeard(Song* song) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (engine == nullptr || mEditor->IsHosted() || !NeedsAudio(song))
        return;
    // No output at all (disabled, or closed by a failure), or the silent one standing in for a failed
    // choice: Play says so instead of seeming to do nothing.
    const char* text = nullptr;
    if (engine->OutputKind() == RTAudioEngine::kOutputNone)
        text = kAudioDisabledText;
    else if (!engine->IsOutputOpen() || engine->IsSilentFallback())
        text = kNoOutputText;
    if (text != nullptr)
        mEditor->ShowMessagePanel(kAlertAccent, 8, 10, text, 20, 0xFF000000, nullptr, 0, 0, true);
}

void PlaybackControl::StartPlayback() {
    SongPlayer* player = MainPlayer();
    if (player != nullptr && player->running.load())
        return;
    // No browser's audition goes on under the composition.
    StopBrowserPreviews();
    mPanel->ShowPlaying(true);
    Song* song = mEditor != nullptr ? mEditor->GetSong() : nullptr;
    if (song == nullptr || player == nullptr)
        return;
    // The metronome's clicks follow the composition's lines as they are now.
    if (MetronomeOptions* metronome = SongMetronomeOptions())
        PrepareSongMetronome(song, *metronome, mEditor->IsHosted());
    // Each start gives the MIDI tracks' synths their programs again, in case they were changed there.
    if (!mEditor->IsHosted())
        if (Song* locked = mEditor->LockCurrentSong()) {
            SendTrackProgramChanges(mEditor, locked);
            ShellServices::UnlockSong(locked);
        }
    SendTransportMidi(true);
    RTAudioEngine* engine = RTAudioEngine::Get();
    SayWhenNothingIsHeard(song);
    if (!mEditor->IsHosted())
        engine->SongAllNotesOff(song);
    int32 from = mPlayhead.load();
    int32 loopStart = 0, end = -1;
    int32 regionStart = 0, regionEnd = 0;
    if (mPanel->RegionPlay() && Region(&regionStart, &regionEnd)) {
        from = loopStart = regionStart;
        end = regionEnd;
    }
    Reports().stopSeen.store(false);
    player->reportCallbacks = true;
    player->SetCallbacks(&PlaybackControl::PositionCallback, &PlaybackControl::StoppedCallback, &Reports());
    mStartTick.store(from);
    const bool midiClock = OnlyMidiInstruments(song);
    mPanel->ShowPlayClock(midiClock);
    if (midiClock)
        player->Start(from, loopStart, end, mPanel->Loop());
    else
        player->Cue(from, loopStart, end, mPanel->Loop());
    WakeFollower();
}

bool PlaybackControl::StartPreviewPlayback(int32 from, int32 start, int32 end, bool loop,
                                           std::function<void()> ended) {
    SongPlayer* player = MainPlayer();
    Song* song = mEditor != nullptr ? mEditor->GetSong() : nullptr;
    if (player == nullptr || song == nullptr || end <= start)
        return false;
    StopPreviewPlayback();
    if (player->running.load())
        player->StopAndTell([this] { SendTransportMidi(false); });
    mPanel->ShowPlaying(true);
    SayWhenNothingIsHeard(song);
    if (!mEditor->IsHosted())
        RTAudioEngine::Get()->SongAllNotesOff(song);
    {
        std::lock_guard guard(mPreviewEndMutex);
        mPreviewEnded = std::move(ended);
    }
    Reports().stopSeen.store(false);
    player->reportCallbacks = true;
    player->SetCallbacks(&PlaybackControl::PositionCallback, &PlaybackControl::StoppedCallback, &Reports());
    from = from < start || from >= end ? start : from;
    mStartTick.store(from);
    const bool midiClock = OnlyMidiInstruments(song);
    mPanel->ShowPlayClock(midiClock);
    if (midiClock)
        player->Start(from, start, end, loop);
    else
        player->Cue(from, start, end, loop);
    WakeFollower();
    return true;
}

void PlaybackControl::StopPreviewPlayback() {
    bool owned = false;
    {
        std::lock_guard guard(mPreviewEndMutex);
        owned = mPreviewEnded != nullptr;
        mPreviewEnded = nullptr;
    }
    SongPlayer* player = MainPlayer();
    if (owned && player != nullptr && player->running.load()) {
        player->Stop();
        mPanel->ShowPlaying(false);
    }
}

void PlaybackControl::TogglePlayback(bool start) {
    SongPlayer* player = MainPlayer();
    if (player != nullptr && player->running.load()) {
        if (start || (mEditor != nullptr &&
                      mEditor->WindowSettings().cursor_jumps_to_playback_start_when_stopped != 0))
            mPanel->SetPendingStopPosition(mStartTick.load());
        // The outputs' Stop and song position go where the player's stop does not flush them away.
        player->StopAndTell([this] { SendTransportMidi(false); });
        FinishMidiRecording();
        mPanel->ShowPlaying(false);
        return;
    }
    if (start) {
        StartPlayback();
        return;
    }
    int32 regionStart = 0, regionEnd = 0;
    if (Region(&regionStart, &regionEnd) && mPlayhead.load() > regionStart)
        MovePlayhead(regionStart, false);
    else
        MovePlayhead(0, true);
    mPanel->ShowPlaying(false);
}

void PlaybackControl::PositionCallback(int32 tick, float, void* argument) {
    // Runs on the caller of Cue or on the render thread: atomics only.
    auto* reports = static_cast<PlayerReports*>(argument);
    reports->callbackTick.store(tick);
    reports->startTime.store(SystemTime());
}

void PlaybackControl::StoppedCallback(void* argument) {
    static_cast<PlayerReports*>(argument)->stopSeen.store(true);
}

void PlaybackControl::WakeFollower() {
    {
        std::lock_guard<std::mutex> guard(mFollowMutex);
        mFollowRun.fetch_add(1);
        mFollowing.store(true);
    }
    mFollowSignal.notify_all();
}

void PlaybackControl::FollowLoop() {
    // Named so that its processor time can be told apart from the others'.
    pthread_setname_np(pthread_self(), "timeline");
    std::unique_lock<std::mutex> lock(mFollowMutex);
    int64 due = 0;
    while (!mFollowStop) {
        const bool host = !mFollowing.load();
        if (host && !mHostLeads.load()) {
            mFollowSignal.wait(lock,
                               [this] { return mFollowStop || mFollowing.load() || mHostLeads.load(); });
            due = SystemTime() + kFollowInterval;
            continue;
        }
        // While the host leads, every round looks at where it plays: it starts and stops unannounced.
        const int64 wait = CxClock::Current().RealWaitUntil(due);
        if (wait != 0) {
            if (wait < 0)
                mFollowSignal.wait(lock);
            else
                mFollowSignal.wait_for(lock, std::chrono::microseconds(wait));
            continue;
        }
        due += kFollowInterval;
        const int64 now = SystemTime();
        if (due <= now)
            due = now + kFollowInterval;
        lock.unlock();
        if (host)
            FollowHostOnce();
        else
            FollowOnce();
        lock.lock();
    }
}

void PlaybackControl::FollowHostOnce() {
    mRounds.fetch_add(1);
    RTAudioEngine* engine = RTAudioEngine::Get();
    const RTAudioEngine::PlayerUse use(engine);
    SongPlayer* player = use.Player();
    // Stopped, the host leaves the playhead where it stopped, or where the musician puts it.
    if (player == nullptr || !player->running.load() || !engine->BridgeHostPlaying())
        return;
    UIWindow* window = mEditor != nullptr ? mEditor->GetWindow() : nullptr;
    UIViewLock lock(window, UIViewLock::kTry);
    if (window != nullptr && !lock.Held())
        return;
    Song* song = mEditor != nullptr ? mEditor->LockCurrentSong() : nullptr;
    if (song == nullptr)
        return;
    // Following the host, the player's position is the host's, mapped onto the composition.
    const int32 tick = song->SampleToTick(player->lastBlockSongSample.load(std::memory_order_acquire));
    ShellServices::UnlockSong(song);
    SetPlayhead(tick, true, true);
}

int32 PlaybackControl::StopPosition(int32 tick) const {
    Song* song = mEditor != nullptr ? mEditor->LockCurrentSong() : nullptr;
    if (song == nullptr)
        return tick;
    const int32 length = song->GetRoot() != nullptr ? song->GetRoot()->length : tick;
    ShellServices::UnlockSong(song);
    // The plug-in host's transport keeps the position it stopped at; the local sequencer's stops as any.
    if (mEditor->IsHosted() && (mPanel == nullptr || !mPanel->LocalSequencer()))
        return std::min(tick, length);
    return SongEditorContext::SnapStopPosition(tick, length, mEditor->Preferences().snapcursor != 0);
}

void PlaybackControl::FollowOnce() {
    mRounds.fetch_add(1);
    const RTAudioEngine::PlayerUse use(RTAudioEngine::Get());
    SongPlayer* player = use.Player();
    UIWindow* window = mEditor != nullptr ? mEditor->GetWindow() : nullptr;
    const uint32 run = mFollowRun.load();
    const bool stopped = player == nullptr || !player->running.load() || Reports().stopSeen.exchange(false);
    if (stopped) {
        // Playback has ended: the page hears of it on the window's looper, where its messages run.
        // Following ends only once that message is queued, so a playhead moved after the stop is
        // queued behind it and wins; a playback started meanwhile keeps its follower.
        {
            std::lock_guard guard(mPreviewEndMutex);
            if (mPreviewEnded != nullptr)
                std::exchange(mPreviewEnded, nullptr)();
        }
        if (window != nullptr && mPanel != nullptr) {
            CxMessage message(TransportPanel::kStopped);
            message.AddInt32("newpos", StopPosition(mPlayhead.load()));
            window->PostMessageTo(&message, mPanel);
        }
        std::lock_guard<std::mutex> guard(mFollowMutex);
        if (mFollowRun.load() == run)
            mFollowing.store(false);
        return;
    }
    UIViewLock lock(window, UIViewLock::kTry);
    if (window != nullptr && !lock.Held())
        return;
    Song* song = mEditor != nullptr ? mEditor->LockCurrentSong() : nullptr;
    if (song == nullptr)
        return;
    // The render thread counts a wrap once the position lies past it: read first, it dates the tick.
    const uint32 wraps = player->wraps.load(std::memory_order_acquire);
    const int32 wrapTick = player->lastWrapTick.load(std::memory_order_relaxed);
    int32 tick = 0;
    int64 sample = 0;
    if (!PlayerPosition(*song, *player, &tick, &sample)) {
        ShellServices::UnlockSong(song);
        return;
    }
    const int64 rate = song->GetRate() > 0 ? song->GetRate() : 48000;
    const int64 sinceWrap = std::max<int64>(0, sample - song->TickToSample(wrapTick));
    ShellServices::UnlockSong(song);
    if (mWrapBaseline.exchange(false) || player != mWrapPlayer) {
        mWrapPlayer = player;
        mWrapsSeen = wraps;
    }
    const bool wrapped = wraps != mWrapsSeen;
    mWrapsSeen = wraps;
    // A loop pass ended: the take is cut where the loop wrapped, so the next pass starts a take of its
    // own from the loop's start, however late this round comes.
    if (mArmed.load() && wrapped && TakePass(wrapTick, uint32(sinceWrap * 1000 / rate), wraps)) {
        if (window != nullptr) {
            CxMessage pass(kRecordedPass);
            window->PostMessage(&pass);
        }
    }
    SetPlayhead(tick, true, true);
    if (mArmed.load() && mRecordViewShown.load())
        RepaintLiveView();
}

void PlaybackControl::RepaintLiveView() {
    // Under the round's view lock: a new event, or a held key that grows with the playhead.
    RTMidiEngine* midi = ExistingMidiEngine();
    SongEditor* view = mEditor != nullptr ? mEditor->SongEditorView() : nullptr;
    if (midi == nullptr || view == nullptr)
        return;
    const int32 count = midi->RecordedEventCount();
    if (count == mLiveCountPainted && !mLiveHeld.load())
        return;
    mLiveCountPainted = count;
    view->Invalidate(0);
}

bool PlaybackControl::TakePass(int32 nextStart, uint32 sinceWrap, uint32 wraps) {
    RTMidiEngine* midi = ExistingMidiEngine();
    if (midi == nullptr)
        return false;
    // Under the lock that the end of the recording takes the rest under: a stop meanwhile finds this
    // pass queued, or this round finds the recording ended.
    std::lock_guard<std::mutex> guard(mTakeMutex);
    if (!mArmed.load())
        return false;
    PendingTake take;
    take.passFollows = true;
    const uint32 now = midi->RecordingTime();
    midi->TakeRecordingBefore(now > sinceWrap ? now - sinceWrap : 0, &take.count, &take.events);
    take.startTick = mPassStart.exchange(nextStart);
    mPassSerial.fetch_add(1);
    mWrapsCut = wraps;
    if (take.events == nullptr)
        return false;
    mPendingTakes.push_back(take);
    return true;
}

void PlaybackControl::PlacePendingTakes() {
    std::vector<PendingTake> takes;
    {
        std::lock_guard<std::mutex> guard(mTakeMutex);
        takes.swap(mPendingTakes);
    }
    for (const PendingTake& take : takes)
        PlaceTake(take);
}

void PlaybackControl::PlaceTake(const PendingTake& take) {
    const std::unique_ptr<RecordedMidiEvent[]> owned(take.events);
    if (mEditor == nullptr || take.events == nullptr || take.count == 0)
        return;
    std::lock_guard<std::mutex> placing(mPlaceMutex);
    Song* song = mEditor->LockCurrentSong();
    if (song == nullptr)
        return;
    Track* track = song->FindTrackById(mRecordTrackId.load());
    MidiRecording::Options options = TakeOptions();
    options.stillArmed = take.passFollows;
    MidiRecording::Outcome outcome;
    const bool placed =
        MidiRecording::PlaceTake(*song, &track, take.startTick, take.events,
                                 int32(std::min<uint32>(take.count, 0x7FFFFFFF)), options, &outcome);
    if (track != nullptr)
        mRecordTrackId.store(track->GetId());
    if (outcome.phrase != nullptr && mEditor->Preferences().midiaddtodb != 0 && gPhraseDB != nullptr) {
        PhraseDefinition copy;
        MidiRecording::LibraryCopy(outcome.phrase->definition, song->GetName(), song->GetComposer(),
                                   std::time(nullptr), copy);
        gPhraseDB->StorePhrase(copy, MidiRecording::kLibraryGroup);
    }
    ShellServices::UnlockSong(song);
    if (const std::string alert = MidiRecording::UnlistedAlert(outcome); !alert.empty())
        if (CxApplication* application = gApplication) {
            CxMessage message(FourCC("Alrt"));
            message.AddString("title", "Errors And Warnings");
            message.AddString("msg", alert.c_str());
            application->PostMessage(&message);
        }
    if (outcome.lanesChanged && mEditor->ApplicationContext() != nullptr) {
        mEditor->ApplicationContext()->RaiseEvent("TrackSelectionChanged", nullptr, nullptr, 0, nullptr,
                                                  false);
        mEditor->ApplicationContext()->RaiseEvent("SongStructureChanged", nullptr, nullptr, 0, nullptr,
                                                  false);
    }
    if (!placed)
        return;
    if (SongEditor* view = mEditor->SongEditorView()) {
        view->Relayout();
        view->Refresh();
    }
    mEditor->AddHistoryStep(MidiRecording::kHistoryText);
}

MidiRecording::Options PlaybackControl::TakeOptions() {
    MidiRecording::Options options;
    if (mEditor == nullptr)
        return options;
    const EditorPreferences& prefs = mEditor->Preferences();
    options.quantize = prefs.MRECAddQ;
    options.removeExisting = prefs.midireplace != 0;
    options.recordControllers = prefs.MRECrecCC == 1;
    options.controllers = gArticulationDB;
    options.convertToRelative = prefs.MRECConvert2Par > 0;
    options.mapping = std::clamp(prefs.MRECAlgo, 0, 3);
    options.replaceChords = prefs.MRECreplmtc != 0;
    options.mergeEqualChords = prefs.MRECJoinChords != 0;
    options.bassLimit = int16(std::clamp(prefs.ALowestBass, -1, 127));
    options.nearestNotes = mEditor->WindowSettings().set_notes_to_nearest_scale_chord_notes != 0;
    options.adjustBeatIntervals = prefs.MRECPPConvBPM != 0;
    options.alignToBeats = prefs.MRECPPAdjustOffset != 0;
    options.newTrackPerPass = mPanel != nullptr && mPanel->RecordToNewTrack() != 0;
    return options;
}

RecordOptions PlaybackControl::StoredRecordOptions() {
    RecordOptions options;
    if (mEditor == nullptr)
        return options;
    const EditorPreferences& prefs = mEditor->Preferences();
    options.convertToRelative = prefs.MRECConvert2Par;
    options.mapping = prefs.MRECAlgo;
    options.replaceChords = prefs.MRECreplmtc;
    options.nearestNotes = mEditor->WindowSettings().set_notes_to_nearest_scale_chord_notes;
    options.quantize = prefs.MRECAddQ;
    options.recordControllers = prefs.MRECrecCC;
    options.storeInLibrary = prefs.midiaddtodb;
    options.removeExisting = prefs.midireplace;
    options.adjustBeatIntervals = prefs.MRECPPConvBPM;
    options.alignToBeats = prefs.MRECPPAdjustOffset;
    return options;
}

void PlaybackControl::RecordOptionsChanged(const RecordOptions& options) {
    if (mEditor == nullptr)
        return;
    // Takes are placed under this lock, reading the same fields.
    std::lock_guard<std::mutex> placing(mPlaceMutex);
    EditorPreferences& prefs = mEditor->Preferences();
    prefs.MRECConvert2Par = options.convertToRelative;
    prefs.MRECAlgo = options.mapping;
    prefs.MRECreplmtc = options.replaceChords;
    mEditor->WindowSettings().set_notes_to_nearest_scale_chord_notes = options.nearestNotes;
    prefs.MRECAddQ = options.quantize;
    prefs.MRECrecCC = options.recordControllers;
    prefs.midiaddtodb = options.storeInLibrary;
    prefs.midireplace = options.removeExisting;
    prefs.MRECPPConvBPM = options.adjustBeatIntervals;
    prefs.MRECPPAdjustOffset = options.alignToBeats;
}

int32 PlaybackControl::CountInBars() {
    Song* song = mEditor != nullptr ? mEditor->LockCurrentSong() : nullptr;
    if (song == nullptr)
        return 0;
    const int32 beats = song->GetRoot() != nullptr ? std::max(1, song->GetRoot()->GetBeatsPerBar()) : 4;
    const int32 bars = song->countIn / (kTicksPerBeat * beats);
    ShellServices::UnlockSong(song);
    return std::clamp(bars, 0, 2);
}

void PlaybackControl::CompositionOpened(int32 speed) {
    if (mPanel == nullptr)
        return;
    CxMessage follow(TransportPanel::kSpeed);
    follow.AddInt32("speed", speed);
    follow.AddInt32("countin", CountInBars());
    mPanel->PostMessage(&follow, true, 0);
}

void PlaybackControl::ChangeCountIn(int32 bars) {
    if (mEditor == nullptr || bars < 0 || bars > 2)
        return;
    // The question waits for the user: never on a window's thread. One question at a time.
    if (mCountInQuestion.joinable())
        mCountInQuestion.join();
    UIWindow* window = mEditor->GetWindow();
    mCountInQuestion = std::thread([window, bars] {
        const bool keep = !UIWindow::AskYesNo(window, "Count In", kCountInQuestion);
        if (window == nullptr)
            return;
        CxMessage apply(kApplyCountIn);
        apply.AddInt32("bars", bars);
        apply.AddBool("keep", keep);
        window->PostMessage(&apply);
    });
}

bool PlaybackControl::ApplyCountIn(int32 bars, bool keepContent) {
    Song* song = mEditor != nullptr ? mEditor->LockCurrentSong() : nullptr;
    if (song == nullptr)
        return false;
    const int32 beats = song->GetRoot() != nullptr ? std::max(1, song->GetRoot()->GetBeatsPerBar()) : 4;
    const int32 before = song->countIn;
    song->SetCountIn(std::clamp(bars, 0, 2) * kTicksPerBeat * beats, keepContent);
    const bool changed = song->countIn != before;
    ShellServices::UnlockSong(song);
    if (!changed)
        return false;
    // The displays count the bars from the count-in's end: the playhead's tick reads differently now.
    RefreshDisplays(true);
    RaiseEvent("SongStructureChanged");
    if (SongEditor* view = mEditor->SongEditorView()) {
        view->Relayout();
        view->Refresh();
    }
    mEditor->AddHistoryStep(kCountInHistory);
    return true;
}

bool PlaybackControl::PlayerPosition(Song& song, SongPlayer& player, int32* tick, int64* sample) {
    if (player.clockDriven.load()) {
        const int64 elapsed = SystemTime() - Reports().startTime.load();
        *tick = song.SampleToTick(elapsed * int64(song.GetRate()) / 1000000) + Reports().callbackTick.load();
        *sample = song.TickToSample(*tick);
        return true;
    }
    // A speed change rebuilds the tempo map at once, the render thread re-anchors at its next block.
    if (!player.PlayedPosition(sample))
        return false;
    *tick = song.SampleToTick(*sample);
    return true;
}

int32 PlaybackControl::PlayedTick() {
    int32 tick = mPlayhead.load();
    SongPlayer* player = MainPlayer();
    Song* song = mEditor != nullptr ? mEditor->LockCurrentSong() : nullptr;
    if (song == nullptr)
        return tick;
    int64 sample = 0;
    int32 played = 0;
    if (player != nullptr && player->running.load() && PlayerPosition(*song, *player, &played, &sample))
        tick = played;
    ShellServices::UnlockSong(song);
    return tick;
}

void PlaybackControl::StartRecording() {
    if (mEditor == nullptr || mArmed.load())
        return;
    const bool playing = IsPlaying();
    RTMidiEngine* midi = ExistingMidiEngine();
    if (midi == nullptr)
        midi = GetMidiEngine();
    if (midi->IsRecording())
        midi->EndRecording();
    mRecordRun.fetch_add(1);
    UpdateRecordingView();
    // The take records the keys as notes: chords played on them no longer stand in for the master track's.
    if (SongEditor* view = mEditor->SongEditorView()) {
        UIWindow* window = view->Window();
        const bool locked = window != nullptr && window->LockViews();
        SongEditorSettings::Get().chordOverride = false;
        if (Song* song = view->GetSong())
            song->chordOverrideEnabled = 0;
        view->Relayout();
        view->Invalidate(0);
        if (locked)
            window->UnlockViews();
    }
    if (midi->StartRecording(mEditor->GetWindow(), false, 0, 0) != 0)
        return;
    // Punched in while playing, the take's clock starts now, where the music is; from a stop it starts
    // with the playback, at the region when that is played.
    int32 start = playing ? PlayedTick() : mPlayhead.load();
    int32 regionStart = 0, regionEnd = 0;
    if (!playing && mPanel != nullptr && mPanel->RegionPlay() && Region(&regionStart, &regionEnd))
        start = regionStart;
    mRecordStart = start;
    mPassStart.store(start);
    mWrapBaseline.store(true);
    {
        std::lock_guard<std::mutex> guard(mTakeMutex);
        SongPlayer* player = MainPlayer();
        mWrapsCut = player != nullptr ? player->wraps.load() : 0;
    }
    int32 recordTrack = -1;
    if (Song* song = mEditor->LockCurrentSong()) {
        for (int32 i = 0; recordTrack < 0 && i < song->CountTracks(); ++i)
            if (Track* track = song->TrackAt(i); track != nullptr && track->IsMidiInputEnabled())
                recordTrack = track->GetId();
        ShellServices::UnlockSong(song);
    }
    mRecordTrackId.store(recordTrack);
    mArmed.store(true);
    if (mPanel != nullptr)
        mPanel->ShowRecording(true);
    StartPlayback();
}

void PlaybackControl::FinishRecording() {
    // The stop report comes from the timeline thread some time after the stop: a recording started since
    // then plays on and stays armed.
    if (IsPlaying())
        return;
    FinishMidiRecording();
}

void PlaybackControl::FinishMidiRecording() {
    if (!mArmed.exchange(false))
        return;
    RTMidiEngine* midi = ExistingMidiEngine();
    if (midi != nullptr && midi->IsRecording())
        midi->EndRecording();
    UpdateRecordingView();
    // Passes the timeline thread took first, then the rest of the last one.
    std::vector<PendingTake> takes;
    SongPlayer* player = MainPlayer();
    int32 loopStart = 0, loopEnd = 0;
    const bool looped =
        mPanel != nullptr && mPanel->Loop() && player != nullptr &&
        (mPanel->RegionPlay() ? Region(&loopStart, &loopEnd) : (loopEnd = CompositionEnd()) > 0);
    {
        std::lock_guard<std::mutex> guard(mTakeMutex);
        takes.swap(mPendingTakes);
        // A loop wrapped and the stop came before the timeline thread cut the take there: the take's clock
        // began at its pass's start, so the wrap lies a pass's length into it.
        if (midi != nullptr && looped && player->wraps.load() != mWrapsCut) {
            Song* song = mEditor->LockCurrentSong();
            if (song != nullptr) {
                const int64 rate = song->GetRate() > 0 ? song->GetRate() : 48000;
                const int64 length =
                    std::max<int64>(0, song->TickToSample(loopEnd) - song->TickToSample(mPassStart.load()));
                ShellServices::UnlockSong(song);
                PendingTake pass;
                pass.passFollows = true;
                midi->TakeRecordingBefore(uint32(length * 1000 / rate), &pass.count, &pass.events);
                pass.startTick = mPassStart.exchange(player->lastWrapTick.load());
                takes.push_back(pass);
            }
        }
        if (midi != nullptr) {
            PendingTake last;
            midi->TakeRecording(&last.count, &last.events);
            last.startTick = mPassStart.load();
            takes.push_back(last);
        }
    }
    for (const PendingTake& take : takes)
        PlaceTake(take);
    if (mPanel != nullptr)
        mPanel->ShowRecording(false);
}

void PlaybackControl::UpdateRecordingView() {
    // A recording that starts keeps the view the musician asked for; one that ended shows it only in the
    // plain editing mode, else the option goes.
    SongEditor* view = mEditor != nullptr ? mEditor->SongEditorView() : nullptr;
    if (view != nullptr && view->EditMode() != 0)
        mRecordViewOption = false;
    mRecordViewShown = mRecordViewOption;
    ApplyRecordingView(true);
}

void PlaybackControl::ShowRecordingView(bool on) {
    RTMidiEngine* midi = ExistingMidiEngine();
    SongEditor* view = mEditor != nullptr ? mEditor->SongEditorView() : nullptr;
    if ((midi != nullptr && midi->IsRecording()) || (view != nullptr && view->EditMode() != 0) || !on)
        mRecordViewOption = false;
    mRecordViewShown = mRecordViewOption && on;
    ApplyRecordingView(false);
}

void PlaybackControl::SetRecordingViewOption(bool on) {
    RTMidiEngine* midi = ExistingMidiEngine();
    SongEditor* view = mEditor != nullptr ? mEditor->SongEditorView() : nullptr;
    mRecordViewOption =
        on && !(midi != nullptr && midi->IsRecording()) && !(view != nullptr && view->EditMode() != 0);
    mRecordViewShown = mRecordViewOption;
    ApplyRecordingView(false);
}

void PlaybackControl::ApplyRecordingView(bool relayout) {
    SongEditor* view = mEditor != nullptr ? mEditor->SongEditorView() : nullptr;
    if (view == nullptr)
        return;
    // The view's paint calls the source: it is swapped under the view lock (the transport page's looper
    // finishes recordings too).
    UIWindow* window = view->Window();
    const bool locked = window != nullptr && window->LockViews();
    // Through Get: the song editor may paint once more after this control has gone.
    view->SetLiveRecording(mRecordViewShown, [](const Song& song, std::vector<SongEditor::LiveNote>& notes) {
        PlaybackControl* control = PlaybackControl::Get();
        return control != nullptr ? control->LiveNotes(song, notes) : -1;
    });
    if (relayout)
        view->Relayout();
    else
        view->Refresh();
    if (locked)
        window->UnlockViews();
}

int32 PlaybackControl::LiveNotes(const Song& song, std::vector<SongEditor::LiveNote>& notes) {
    RTMidiEngine* midi = ExistingMidiEngine();
    if (!mArmed.load() || midi == nullptr || !midi->IsRecording())
        return -1;
    // A loop pass moves the take out of the engine: the copy starts again with the next pass, which may
    // start at the same tick as the one before.
    const int32 pass = mPassStart.load();
    const uint32 serial = mPassSerial.load();
    const uint32 run = mRecordRun.load();
    if (serial != mLivePass || run != mLiveRun) {
        mLiveEvents.clear();
        mLivePass = serial;
        mLiveRun = run;
    }
    if (size_t(midi->CopyRecordedEvents(mLiveEvents.size(), mLiveEvents)) < mLiveEvents.size()) {
        mLiveEvents.clear();
        midi->CopyRecordedEvents(0, mLiveEvents);
    }
    const int64 rate = song.GetRate() > 0 ? song.GetRate() : 48000;
    const int64 base = song.TickToSample(pass);
    const int32 now = mPlayhead.load();
    std::array<int32, 128> open;
    open.fill(-1);
    for (const RecordedMidiEvent& event : mLiveEvents) {
        const uint32 status = event.message & 0xF0u;
        const size_t key = (event.message >> 8) & 0x7F;
        const bool on = status == 0x90 && ((event.message >> 16) & 0x7F) != 0;
        if (!on && status != 0x80 && status != 0x90)
            continue;
        const int32 tick = song.SampleToTick(rate * int64(event.time) / 1000 + base);
        if (open[key] >= 0) {
            SongEditor::LiveNote& held = notes[size_t(open[key])];
            held.end = std::max(held.start, tick);
            open[key] = -1;
        }
        if (on) {
            open[key] = int32(notes.size());
            notes.push_back({tick, tick, int16(key)});
        }
    }
    bool held = false;
    for (int32 index : open)
        if (index >= 0) {
            notes[size_t(index)].end = std::max(notes[size_t(index)].start, now);
            held = true;
        }
    mLiveHeld.store(held);
    return mRecordTrackId.load();
}

bool PlaybackControl::HandleMessage(CxMessage* message) {
    switch (message->what) {
    case FourCC("WaEx"):
    case FourCC("WaEX"):
    case FourCC("AiEx"):
    case FourCC("AiEX"): {
        const bool wave = message->what == FourCC("WaEx") || message->what == FourCC("WaEX");
        const bool perTrack = message->what == FourCC("WaEX") || message->what == FourCC("AiEX");
        const char* given = nullptr;
        std::string path;
        if (message->FindString("path", &given, 0) == kCxOk && given != nullptr) {
            path = given;
        } else {
            // Each track's file is named from the one chosen, which is not written itself.
            const uint32 flags = UIFilePanel::kFlagSave | (perTrack ? UIFilePanel::kFlagNameLeadsOthers : 0);
            UIFilePanel panel(flags, CompositionFolder(mEditor).c_str(),
                              CompositionFileName(mEditor, wave ? ".wav" : ".aiff").c_str(), "Export Audio",
                              nullptr);
            panel.SetFilter(wave ? "WAVE Files (*.wav):*.wav:All Files:*.*"
                                 : "AIFF Files (*.aiff):*.aiff:All Files:*.*");
            if (panel.RunModal(mEditor->GetWindow()) != UIFilePanel::kChosen)
                return true;
            path = panel.ResultPath();
        }
        // While the host leads its transport stays as it is: the export takes the main player for its
        // render and the host's blocks play it on once the export has ended.
        if (IsPlaying() && !(Panel() != nullptr && Panel()->HostLeads()))
            TogglePlayback(false);
        AudioExport::Start(mEditor, path, wave, perTrack);
        return true;
    }
    default:
        break;
    }
    // Transport commands wait for a running export: they are dropped until it has ended.
    if (AudioExport::Running()) {
        switch (message->what) {
        case kKeyDown:
        case kSetPlayhead:
        case SongEditor::kLocatePlayback:
        case TransportPanel::kPlay:
        case TransportPanel::kStop:
        case TransportPanel::kStopJump:
        case TransportPanel::kPanic:
        case kPlayLoop:
            return true;
        default:
            break;
        }
    }
    switch (message->what) {
    case kRecordedPass:
        PlacePendingTakes();
        return true;
    case kApplyCountIn: {
        int32 bars = 0;
        bool keep = false;
        if (message->FindInt32("bars", &bars, 0) == kCxOk) {
            message->FindBool("keep", &keep, 0);
            ApplyCountIn(bars, keep);
        }
        return true;
    }
    case kKeyDown: {
        int32 key = 0, modifiers = 0;
        message->FindInt32("key", &key, 0);
        message->FindInt32("modifiers", &modifiers, 0);
        if (key == kKeySpace) {
            CxMessage play(IsPlaying() ? TransportPanel::kStop : TransportPanel::kPlay);
            mPanel->MessageReceived(&play);
            return true;
        }
        if (key == kKeyEscape) {
            CxMessage panic(TransportPanel::kPanic);
            mPanel->MessageReceived(&panic);
            return true;
        }
        return false;
    }
    case kMetronome: {
        int32 state = 0;
        message->FindInt32("state", &state, 0);
        if (MetronomeOptions* metronome = SongMetronomeOptions()) {
            Song* song = mEditor != nullptr ? mEditor->GetSong() : nullptr;
            SetSongMetronomeEnabled(song, *metronome, state != 0);
        }
        return true;
    }
    case kSetPlayhead: {
        int32 tick = 0;
        if (message->FindInt32("tick", &tick, 0) == kCxOk)
            SetPlayhead(tick, false, false);
        return true;
    }
    case TransportPanel::kLiveInputSwitched:
        // The panel takes its messages on its own looper, where its views are changed.
        if (mPanel != nullptr)
            mPanel->PostMessage(message, true, 0);
        return true;
    case SongEditor::kLocatePlayback: {
        // The user put the playhead somewhere: a running playback goes on from there, and the companion's
        // relative sync starts from it.
        int32 tick = 0;
        if (message->FindInt32("position", &tick, 0) != kCxOk)
            return true;
        ClearBridgeStartTick();
        SongPlayer* player = MainPlayer();
        if (player != nullptr && player->running.load())
            player->Locate(std::max(tick, 0));
        return true;
    }
    case TransportPanel::kPlay: {
        // The shortcut's PLAY stops a running playback.
        CxMessage forwarded(IsPlaying() && message->GetInfo("buttons") != kCxOk ? TransportPanel::kStop
                                                                                : TransportPanel::kPlay);
        mPanel->MessageReceived(message->GetInfo("buttons") == kCxOk ? message : &forwarded);
        return true;
    }
    case kPlayLoop: {
        // While playing it only stops: the loop the playback ran with stays as it was.
        const bool playing = IsPlaying();
        int32 start = 0, end = 0;
        if (!playing && Region(&start, &end)) {
            mPanel->SetLoop(true);
            mPanel->SetRegionPlay(true);
        }
        CxMessage play(playing ? TransportPanel::kStop : TransportPanel::kPlay);
        mPanel->MessageReceived(&play);
        return true;
    }
    case kRecordKey: {
        CxMessage record(TransportPanel::kRecord);
        mPanel->MessageReceived(&record);
        return true;
    }
    case TransportPanel::kStop:
    case TransportPanel::kStopJump:
    case TransportPanel::kPanic:
    case TransportPanel::kBackward:
    case TransportPanel::kForward:
    case TransportPanel::kLoop:
    case TransportPanel::kRegionPlay:
    case TransportPanel::kStopped:
        mPanel->MessageReceived(message);
        return true;
    case FourCC("tim1"):
    case FourCC("tim2"): {
        const char* text = nullptr;
        if (message->FindString("tc", &text, 0) == kCxOk && text != nullptr) {
            Song* song = mEditor != nullptr ? mEditor->LockCurrentSong() : nullptr;
            const int32 tick = ParseTimecode(text, CurrentFormat(message->what == FourCC("tim1")), song);
            if (song != nullptr)
                ShellServices::UnlockSong(song);
            SetPlayhead(tick, false, false);
            RefreshDisplays(true);
        }
        return true;
    }
    case FourCC("tmf1"):
    case FourCC("tmf2"): {
        int32 mode = 0;
        bool fromTimeline = false;
        message->FindBool(TimelinePanel::kFromTimeline, &fromTimeline, 0);
        // A display's own menu sets the timeline's format, as its page does: the page numbers the song
        // editor and the rulers by it, shows it in its fields and tells the displays back.
        if (!fromTimeline)
            if (Context* timeline = Context::Find("Timeline")) {
                CxMessage forwarded(*message);
                timeline->PostMessage(&forwarded, true, 0);
                return true;
            }
        if (mEditor != nullptr && message->FindInt32("mode", &mode, 0) == kCxOk) {
            // The window paints the time formats of the view state.
            UIViewLock lock(mEditor->GetWindow());
            if (message->what == FourCC("tmf1") && mode >= 0 && mode <= 4)
                mEditor->StoredView().primaryTime = mode;
            else if (message->what == FourCC("tmf2") && mode >= 0 && mode <= 7)
                mEditor->StoredView().secondaryTime = mode + 5;
            RefreshDisplays(true);
        }
        return true;
    }
    default:
        return HandleAudioDeviceMessage(mEditor, message);
    }
}

void InstallPlaybackControl(ShellServices* editor) {
    if (PlaybackControl::Get() == nullptr)
        new PlaybackControl(editor);
}

void RemovePlaybackControl() {
    delete PlaybackControl::Get();
    // Playback on the MIDI clock makes the MIDI engine when none exists; its clock thread must end with the
    // program's clean-up, not after the process's statics have gone.
    if (IsPlaybackRunning())
        RTAudioEngine::Get()->FirstPlayer()->Stop();
    if (ExistingMidiEngine() != nullptr)
        SetMidiEngine(nullptr);
}

bool HandlePlaybackMessage(CxMessage* message) {
    PlaybackControl* control = PlaybackControl::Get();
    return control != nullptr && control->HandleMessage(message);
}
