// The real program on the "Null" output: REC plays and records the MIDI input into the track whose input
// is on; STOP turns the take into a phrase there, one history step, which undo takes back.
#include "App/Inspectors/TransportPanel.h"
#include "App/MusicControls/UIUniversalController.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Playback/SongMetronome.h"
#include "App/Shell/Services/InspectorOptions.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorHeaderItem.h"
#include "App/SongEditor/SongEditorRow.h"
#include "BaseClasses/Audio/Metronome.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Windows/UIViewLock.h"
#include "support/HistorySteps.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"
#include "support/Screenshots.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

CxPoint Centre(UIView* view) {
    const CxRect frame = view->Frame();
    return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
}

// A key as the input thread hands it on, at a time of the take's clock (milliseconds).
void Play(uint32 message, uint32 time) {
    RTMidiEngine::ProcessInput(message, time, ExistingMidiEngine());
}

struct PhraseSeen {
    int32 start = -1;
    int32 pitch = -1;
    int32 notes = 0;
    // The first note's tick in the composition.
    int32 firstNote = -1;
};

// The phrases of the track with that id.
std::vector<PhraseSeen> PhrasesOf(int32 trackId) {
    std::vector<PhraseSeen> seen;
    Song* song = LockCurrentSong(VARNEditor::Instance());
    if (song == nullptr)
        return seen;
    if (Track* track = song->FindTrackById(trackId))
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
            Phrase* phrase = track->TrackPhraseAt(i);
            PhraseSeen one;
            one.start = phrase->Start();
            one.notes = phrase->definition.CountNotes();
            one.pitch = one.notes > 0 ? phrase->definition.NoteAt(0).pitch : -1;
            one.firstNote = one.notes > 0 ? one.start + phrase->definition.NoteAt(0).startbeat : -1;
            seen.push_back(one);
        }
    UnlockSong(song);
    return seen;
}

struct TrackSeen {
    std::string name;
    bool muted = false;
    std::vector<PhraseSeen> phrases;
};

std::vector<TrackSeen> Tracks() {
    std::vector<TrackSeen> seen;
    Song* song = LockCurrentSong(VARNEditor::Instance());
    if (song == nullptr)
        return seen;
    std::vector<int32> ids;
    for (int32 i = 0; i < song->CountTracks(); ++i)
        if (Track* track = song->TrackAt(i); track != nullptr && !track->IsHiddenInEditor()) {
            seen.push_back({track->GetName().Text(), track->GetMuteFlag(), {}});
            ids.push_back(track->GetId());
        }
    UnlockSong(song);
    for (size_t i = 0; i < ids.size(); ++i)
        seen[i].phrases = PhrasesOf(ids[i]);
    return seen;
}

// The hidden metronome track: whether it sounds, and the keys of its first bar's clicks by tick.
struct MetronomeSeen {
    bool present = false;
    bool muted = true;
    std::vector<std::pair<int32, int32>> clicks;
};

MetronomeSeen Metronome() {
    MetronomeSeen seen;
    Song* song = LockCurrentSong(VARNEditor::Instance());
    if (song == nullptr)
        return seen;
    if (Track* track = song->FindTrackById(metronome::kTrackId)) {
        seen.present = true;
        seen.muted = track->GetMuteFlag();
        if (track->TrackPhraseCount() > 0) {
            const PhraseDefinition& notes = track->TrackPhraseAt(0)->definition;
            for (int32 i = 0; i < notes.CountNotes() && i < 4; ++i)
                seen.clicks.emplace_back(notes.NoteAt(i).startbeat, notes.NoteAt(i).noteindex);
        }
    }
    UnlockSong(song);
    return seen;
}

// The program up with its transport and MIDI engine; null when it did not start.
PlaybackControl* StartProgram(ProgramHarness& program, UIWindow** window) {
    *window = program.Start();
    if (*window == nullptr || !program.WaitStarted() || ExistingMidiEngine() == nullptr)
        return nullptr;
    return PlaybackControl::Get();
}

// The input was switched in the model, as a header press does: the window is told, and REC follows.
bool RecordButtonFollows(PlaybackControl* control, bool enabled) {
    if (UIWindow* window = VARNEditor::Instance()->GetWindow())
        window->PostWhat(TransportPanel::kLiveInputSwitched);
    UIControl* rec = control->Panel()->RecordButton();
    return UIDriver::WaitUntil([&] { return rec->IsEnabled() == enabled; }, 20);
}

// The control's value, read under its window's views where presses and the transport set it.
int32 ValueUnderViews(UIWindow* window, UIControl* control) {
    UIViewLock views(window);
    return control->Value();
}

// An empty first track named "Piano" with its input on, and LOOP over [0, loopEnd) with a new track per
// pass; the composition's sample rate, 0 without a composition.
int64 LoopRecordingOnPiano(PlaybackControl* control, int32 loopEnd) {
    VARNEditor* editor = VARNEditor::Instance();
    Song* song = LockCurrentSong(editor);
    if (song == nullptr)
        return 0;
    Track* track = song->CountTracks() > 0 ? song->TrackAt(0) : song->CreateTrack(nullptr, 0);
    track->SetName("Piano");
    track->RemovePhrasesInRange(0, 0x7FFFFF);
    track->SetMidiInputEnabled(true);
    const int64 rate = song->GetRate();
    UnlockSong(song);
    {
        // The region and the transport's switches are the window's, set under its views as a press sets them.
        UIViewLock views(editor->GetWindow());
        editor->viewState.rangeStart = 0;
        editor->viewState.rangeEnd = loopEnd;
        editor->viewState.rangeEnabled = true;
        control->Panel()->SetLoop(true);
        control->Panel()->SetRegionPlay(true);
        control->Panel()->SetRecordToNewTrack(true);
    }
    return RecordButtonFollows(control, true) ? rate : 0;
}

// The keys of the running take as the live view reads them, under the view lock as its paint does.
std::vector<int32> LivePitches(UIWindow* window, PlaybackControl* control) {
    std::vector<int32> pitches;
    std::lock_guard lock(window->ViewLock());
    Song* song = LockCurrentSong(VARNEditor::Instance());
    if (song == nullptr)
        return pitches;
    std::vector<SongEditor::LiveNote> notes;
    control->LiveNotes(*song, notes);
    UnlockSong(song);
    for (const SongEditor::LiveNote& note : notes)
        pitches.push_back(note.pitch);
    return pitches;
}

// What a person sees of the live view along the line y of the track's row, read under the view lock: the
// live notes' pixels and their left and right edges.
struct LiveSeen {
    int32 pixels = 0;
    float left = 1e9f;
    float right = -1;
};

LiveSeen SeenLive(UIWindow* window, SongEditor* view, float y) {
    LiveSeen seen;
    std::lock_guard lock(window->ViewLock());
    const CxBufferWindow* buffer = window->BackBuffer();
    const CxRect frame = view->Frame();
    for (float x = frame.left; buffer != nullptr && x < frame.right; ++x)
        if ((buffer->PixelAt(CxPoint(x, y)) | 0xFF000000u) == SongEditor::kLiveNoteColor) {
            ++seen.pixels;
            seen.left = std::min(seen.left, x);
            seen.right = std::max(seen.right, x);
        }
    return seen;
}

} // namespace

TEST(RecordingProgram, RecAndStopPutTheTakeOnTheInputTrackAsOneStep) {
    ProgramHarness program;
    UIWindow* window = nullptr;
    PlaybackControl* control = StartProgram(program, &window);
    ASSERT_NE(control, nullptr);

    int32 trackId = -1;
    int32 phrasesBefore = 0;
    {
        Song* song = LockCurrentSong(VARNEditor::Instance());
        ASSERT_NE(song, nullptr);
        Track* track = song->CountTracks() > 0 ? song->TrackAt(0) : song->CreateTrack(nullptr, 0);
        song->ClearMidiInputTrack();
        trackId = track->GetId();
        phrasesBefore = track->TrackPhraseCount();
        UnlockSong(song);
    }
    UIControl* rec = control->Panel()->RecordButton();
    ASSERT_NE(rec, nullptr);
    // No track takes the keyboard's notes: a take would have nowhere to go.
    ASSERT_TRUE(RecordButtonFollows(control, false));
    {
        Song* song = LockCurrentSong(VARNEditor::Instance());
        ASSERT_NE(song, nullptr);
        song->FindTrackById(trackId)->SetMidiInputEnabled(true);
        UnlockSong(song);
    }
    ASSERT_TRUE(RecordButtonFollows(control, true));
    ASSERT_TRUE(UIDriver::Click(window, Centre(rec)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->IsPlaying() && control->RecordingArmed(); }, 20));
    EXPECT_EQ(ValueUnderViews(window, rec), 1);
    ASSERT_TRUE(ExistingMidiEngine()->IsRecording());

    // At 120 BPM a beat lasts 500 ms: the key goes down on beat 2 and up after 600 ticks.
    Play(0x90 | 67 << 8 | 100 << 16, 500);
    Play(0x80 | 67 << 8, 1172);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return ExistingMidiEngine()->RecordedEventCount() == 2; }, 20));

    ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->StopButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying() && !control->RecordingArmed(); }, 20));
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return int32(PhrasesOf(trackId).size()) == phrasesBefore + 1; }, 20));
    EXPECT_FALSE(ExistingMidiEngine()->IsRecording());
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return ValueUnderViews(window, rec) == 0; }, 20));
    bool found = false;
    for (const PhraseSeen& phrase : PhrasesOf(trackId))
        if (phrase.pitch == 67) {
            found = true;
            EXPECT_EQ(phrase.start, 256);
            EXPECT_EQ(phrase.notes, 1);
        }
    EXPECT_TRUE(found);
    EXPECT_EQ(NewestHistoryStep(), "MIDI phrases recorded");

    // A recording that caught nothing records no step.
    const size_t steps = HistoryDescriptions().size();
    ASSERT_TRUE(UIDriver::Click(window, Centre(rec)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->RecordingArmed(); }, 20));
    ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->StopButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying() && !control->RecordingArmed(); }, 20));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(HistoryDescriptions().size(), steps);
    EXPECT_EQ(int32(PhrasesOf(trackId).size()), phrasesBefore + 1);
    EXPECT_TRUE(program.Quit());
}

TEST(RecordingProgram, RecPressedWhilePlayingRecordsFromWhereThePlaybackIs) {
    ProgramHarness program;
    UIWindow* window = nullptr;
    PlaybackControl* control = StartProgram(program, &window);
    ASSERT_NE(control, nullptr);
    int32 trackId = -1;
    {
        Song* song = LockCurrentSong(VARNEditor::Instance());
        ASSERT_NE(song, nullptr);
        Track* track = song->CountTracks() > 0 ? song->TrackAt(0) : song->CreateTrack(nullptr, 0);
        track->RemovePhrasesInRange(0, 0x7FFFFF);
        track->SetMidiInputEnabled(true);
        trackId = track->GetId();
        UnlockSong(song);
    }
    ASSERT_TRUE(RecordButtonFollows(control, true));
    ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->PlayButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->IsPlaying() && control->Playhead() >= 512; }, 20));
    EXPECT_FALSE(control->RecordingArmed());

    // REC lights up while the music plays: the take starts where the playback is, not at its start.
    UIControl* rec = control->Panel()->RecordButton();
    ASSERT_TRUE(UIDriver::Click(window, Centre(rec)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->RecordingArmed(); }, 20));
    EXPECT_EQ(ValueUnderViews(window, rec), 1);
    ASSERT_TRUE(ExistingMidiEngine()->IsRecording());
    const int32 from = control->RecordStartTick();
    EXPECT_GE(from, 512);
    // A key a quarter second (128 ticks at 120 BPM) into the take.
    Play(0x90 | 64 << 8 | 100 << 16, 250);
    Play(0x80 | 64 << 8, 500);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return ExistingMidiEngine()->RecordedEventCount() == 2; }, 20));

    ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->StopButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying() && !control->RecordingArmed(); }, 20));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PhrasesOf(trackId).size() == 1; }, 20));
    const PhraseSeen phrase = PhrasesOf(trackId)[0];
    EXPECT_EQ(phrase.pitch, 64);
    // Within a block of the render thread and the press's own delay (12 ticks are 23 ms).
    EXPECT_NEAR(phrase.firstNote, from + 128, 12);
    EXPECT_EQ(NewestHistoryStep(), "MIDI phrases recorded");
    EXPECT_TRUE(program.Quit());
}

TEST(RecordingProgram, EachLoopPassGoesToANewTrack) {
    ProgramHarness program;
    UIWindow* window = nullptr;
    PlaybackControl* control = StartProgram(program, &window);
    ASSERT_NE(control, nullptr);
    // A two-bar loop, four seconds at 120 BPM, leaves time to play into each pass.
    ASSERT_GT(LoopRecordingOnPiano(control, 2048), 0);
    const size_t steps = HistoryDescriptions().size();
    const int32 before = int32(Tracks().size());
    // The metronome on, with keys of its own for the bar's first beat and the others.
    MetronomeOptions* clicks = SongMetronomeOptions();
    ASSERT_NE(clicks, nullptr);
    clicks->strong_note = 37;
    clicks->weak_note = 42;
    CxMessage metronomeOn(PlaybackControl::kMetronome);
    metronomeOn.AddInt32("state", 1);
    window->PostMessage(&metronomeOn);
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->RecordButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->RecordingArmed(); }, 20));
    ASSERT_TRUE(UIDriver::WaitUntil([] { return Metronome().present; }, 20));
    const MetronomeSeen heard = Metronome();
    EXPECT_FALSE(heard.muted);
    EXPECT_EQ(heard.clicks, (std::vector<std::pair<int32, int32>>{{0, 37}, {256, 42}, {512, 42}, {768, 42}}));
    // Each pass: one key a quarter second into it (the take's clock restarts with the pass).
    const int32 keys[] = {60, 62, 64};
    for (int32 pass = 0; pass < 3; ++pass) {
        Play(0x90 | uint32(keys[pass]) << 8 | 90 << 16, 250);
        Play(0x80 | uint32(keys[pass]) << 8, 500);
        if (pass < 2) {
            ASSERT_TRUE(UIDriver::WaitUntil([&] { return int32(Tracks().size()) == before + pass + 1; }, 20))
                << pass;
        }
    }
    ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->StopButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying() && !control->RecordingArmed(); }, 20));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return HistoryDescriptions().size() == steps + 3; }, 20));
    const std::vector<TrackSeen> tracks = Tracks();
    ASSERT_EQ(int32(tracks.size()), before + 2);
    const char* names[] = {"Piano", "Piano 2", "Piano 3"};
    for (int32 i = 0; i < 3; ++i) {
        EXPECT_EQ(tracks[size_t(i)].name, names[i]);
        EXPECT_EQ(tracks[size_t(i)].muted, i < 2) << names[i];
        ASSERT_EQ(tracks[size_t(i)].phrases.size(), 1u) << names[i];
        EXPECT_EQ(tracks[size_t(i)].phrases[0].pitch, keys[i]);
        // Played a quarter second (128 ticks) into its pass, which the timeline thread saw start within
        // a few rounds of the loop's start.
        EXPECT_EQ(tracks[size_t(i)].phrases[0].start, 0) << names[i];
    }
    const std::vector<std::string> texts = HistoryDescriptions();
    for (size_t i = steps; i < texts.size(); ++i)
        EXPECT_EQ(texts[i], "MIDI phrases recorded");
    EXPECT_TRUE(program.Quit());
}

// The timeline thread follows only when it gets the view lock: held over a loop's wrap, the thread sees
// the wrap late, or not before playback stops. The pass must end at the wrap all the same, and what was
// played after it belongs to the next pass.
static void PlayOverAWrapTheTimelineThreadSeesLate(bool stopBeforeItLooks) {
    ProgramHarness program;
    UIWindow* window = nullptr;
    PlaybackControl* control = StartProgram(program, &window);
    ASSERT_NE(control, nullptr);
    // Three bars, six seconds at 120 BPM: the thread is let go with seconds of the second pass left, so
    // STOP comes before the next wrap even in a slow (sanitizer) build.
    constexpr int32 kLoopEnd = 3072;
    const int64 rate = LoopRecordingOnPiano(control, kLoopEnd);
    ASSERT_GT(rate, 0);
    const size_t steps = HistoryDescriptions().size();
    const int32 before = int32(Tracks().size());
    ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->RecordButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->RecordingArmed(); }, 20));
    SongPlayer* player = RTAudioEngine::Get()->PlayerAt(0);
    ASSERT_NE(player, nullptr);
    const uint32 wraps = player->wraps.load();
    int32 secondBeat = 0;
    // Ticks from the player's samples at 120 BPM, without the song lock (the window may wait for the
    // view lock while holding it).
    const auto playerTick = [&] { return int32(player->position.load() * 512 / rate); };

    Play(0x90 | 60u << 8 | 90u << 16, 250);
    Play(0x80 | 60u << 8, 500);
    EXPECT_EQ(LivePitches(window, control), std::vector<int32>{60});
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->Playhead() >= 768; }, 20));
    {
        std::lock_guard lock(window->ViewLock());
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return player->wraps.load() != wraps; }, 20));
        // A little into the pass: the cut is placed from the player's blocks, a few milliseconds apart.
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return playerTick() >= 64 && playerTick() < 512; }, 20));
        // The beat the key goes down in: a slow build may see the pass only in its second beat.
        secondBeat = playerTick() / 256 * 256;
        Play(0x90 | 62u << 8 | 90u << 16, uint32(-1));
        if (stopBeforeItLooks) {
            Play(0x80 | 62u << 8, uint32(-1));
            player->Stop();
        } else {
            // Back past where the thread last looked: the wrap shows no jump of the playhead.
            ASSERT_TRUE(
                UIDriver::WaitUntil([&] { return playerTick() >= 1280 && playerTick() < kLoopEnd; }, 20));
            Play(0x80 | 62u << 8, uint32(-1));
        }
    }
    if (!stopBeforeItLooks) {
        // The first pass is placed and the second goes on on a track of its own; the live view shows only
        // the second, though both passes start at the same tick and hold as many events.
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return int32(Tracks().size()) == before + 1; }, 20));
        EXPECT_EQ(LivePitches(window, control), std::vector<int32>{62});
        ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->StopButton())));
    }
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying() && !control->RecordingArmed(); }, 20));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return HistoryDescriptions().size() == steps + 2; }, 20));
    const std::vector<TrackSeen> tracks = Tracks();
    ASSERT_EQ(int32(tracks.size()), before + 1);
    const char* names[] = {"Piano", "Piano 2"};
    const int32 keys[] = {60, 62};
    const int32 beats[] = {0, secondBeat};
    for (int32 i = 0; i < 2; ++i) {
        EXPECT_EQ(tracks[size_t(i)].name, names[i]);
        ASSERT_EQ(tracks[size_t(i)].phrases.size(), 1u) << names[i];
        EXPECT_EQ(tracks[size_t(i)].phrases[0].notes, 1) << names[i];
        EXPECT_EQ(tracks[size_t(i)].phrases[0].pitch, keys[i]) << names[i];
        // Each starts at the beat of its pass its key went down in.
        EXPECT_EQ(tracks[size_t(i)].phrases[0].start, beats[i]) << names[i];
    }
    EXPECT_TRUE(program.Quit());
}

TEST(RecordingProgram, APassTheTimelineThreadSawLateStillEndsWhereTheLoopWrapped) {
    PlayOverAWrapTheTimelineThreadSeesLate(false);
}

TEST(RecordingProgram, AStopBeforeTheTimelineThreadSawTheWrapStillEndsThePassThere) {
    PlayOverAWrapTheTimelineThreadSeesLate(true);
}

TEST(RecordingProgram, ARecordingStartsAtTheRegionOnlyWhenItIsPlayedAndValid) {
    ProgramHarness program;
    UIWindow* window = nullptr;
    PlaybackControl* control = StartProgram(program, &window);
    ASSERT_NE(control, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    struct Case {
        bool regionPlay;
        int32 start;
        int32 end;
        int32 recordStart;
    };
    const Case cases[] = {{false, 1024, 4096, 512}, {true, 1024, 4096, 1024}, {true, 4096, 1024, 512}};
    {
        Song* song = LockCurrentSong(editor);
        ASSERT_NE(song, nullptr);
        (song->CountTracks() > 0 ? song->TrackAt(0) : song->CreateTrack(nullptr, 0))
            ->SetMidiInputEnabled(true);
        UnlockSong(song);
    }
    ASSERT_TRUE(RecordButtonFollows(control, true));
    for (const Case& c : cases) {
        {
            UIViewLock views(window);
            editor->viewState.rangeStart = c.start;
            editor->viewState.rangeEnd = c.end;
            editor->viewState.rangeEnabled = true;
            control->Panel()->SetRegionPlay(c.regionPlay);
        }
        CxMessage move(PlaybackControl::kSetPlayhead);
        move.AddInt32("tick", 512);
        window->PostMessage(&move);
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->Playhead() == 512; }, 20));
        ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->RecordButton())));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->RecordingArmed(); }, 20));
        EXPECT_EQ(control->RecordStartTick(), c.recordStart) << c.regionPlay << " " << c.start;
        ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->StopButton())));
        ASSERT_TRUE(
            UIDriver::WaitUntil([&] { return !control->IsPlaying() && !control->RecordingArmed(); }, 20));
        // The stop report moves the playhead too: it is handled before the next case moves it.
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->Following(); }, 20));
        ASSERT_TRUE(UIDriver::WaitIdle(window));
    }
    EXPECT_TRUE(program.Quit());
}

TEST(RecordingProgram, ControllersTheSetLacksAreReportedAndTheTakeIsKeptInTheLibrary) {
    ModalScriptScope script;
    script.Button(0);
    ProgramHarness program;
    UIWindow* window = nullptr;
    PlaybackControl* control = StartProgram(program, &window);
    ASSERT_NE(control, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    editor->prefs.MRECrecCC = 1;
    editor->prefs.midiaddtodb = 1;
    int32 trackId = -1;
    std::string title, composer;
    {
        Song* song = LockCurrentSong(editor);
        ASSERT_NE(song, nullptr);
        Track* track = song->CountTracks() > 0 ? song->TrackAt(0) : song->CreateTrack(nullptr, 0);
        track->SetControllerSet(0);
        while (track->ControllerLaneCount() > 0)
            track->RemoveControllerLane(track->ControllerLaneAt(0));
        track->SetMidiInputEnabled(true);
        trackId = track->GetId();
        title = song->GetName() != nullptr ? song->GetName() : "";
        composer = song->GetComposer() != nullptr && song->GetComposer()[0] != '\0' ? song->GetComposer()
                                                                                    : "Composer";
        UnlockSong(song);
    }
    ASSERT_TRUE(RecordButtonFollows(control, true));
    ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->RecordButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->RecordingArmed(); }, 20));
    Play(0x90 | 62 << 8 | 100 << 16, 250);
    Play(0xB0 | 7 << 8 | 90 << 16, 300);
    Play(0x80 | 62 << 8, 500);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return ExistingMidiEngine()->RecordedEventCount() == 3; }, 20));
    ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->StopButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying() && !control->RecordingArmed(); }, 20));
    ASSERT_TRUE(UIDriver::WaitUntil([] { return !ModalScript::Records().empty(); }, 20));
    const ModalRecord alert = ModalScript::Records()[0];
    EXPECT_EQ(alert.title, "Errors And Warnings");
    ASSERT_FALSE(alert.texts.empty());
    EXPECT_NE(alert.texts[0].find("not found in the track controller set:\nCtrl 7\n"), std::string::npos)
        << alert.texts[0];
    // The notes are kept all the same, on the track and in the library's "Recorded" group.
    ASSERT_EQ(PhrasesOf(trackId).size(), 1u);
    EXPECT_EQ(PhrasesOf(trackId)[0].pitch, 62);
    ASSERT_NE(gPhraseDB, nullptr);
    const std::string name = "Recorded in " + title + " by " + composer;
    EXPECT_NE(gPhraseDB->FindByName(name.c_str(), "Recorded"), nullptr) << name;
    EXPECT_TRUE(program.Quit());
}

TEST(RecordingProgram, ACountInKeepsTheContentAtItsBarsOnlyWhenAnsweredYes) {
    ModalScriptScope script;
    script.Button(0).Button(1);
    ProgramHarness program;
    UIWindow* window = nullptr;
    PlaybackControl* control = StartProgram(program, &window);
    ASSERT_NE(control, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    int32 trackId = -1;
    int32 first = -1;
    {
        Song* song = LockCurrentSong(editor);
        ASSERT_NE(song, nullptr);
        song->GetRoot()->beatsPerBar = 3;
        song->InvalidateAll();
        song->UpdateStructure();
        Track* track = song->CountTracks() > 0 ? song->TrackAt(0) : song->CreateTrack(nullptr, 0);
        trackId = track->GetId();
        track->RemovePhrasesInRange(0, 0x7FFFFF);
        PhraseDefinition notes;
        PhraseNote note;
        note.notelength = 128;
        note.noteflags = PhraseNote::kAbsolute;
        note.pitch = 60;
        notes.AddNote(note);
        notes.length = 256;
        first = 768;
        auto phrase = std::make_unique<Phrase>(&notes);
        phrase->SetStart(first);
        ASSERT_EQ(track->AdoptPhrase(std::move(phrase), first), nullptr);
        UnlockSong(song);
    }
    auto countIn = [&] {
        Song* song = LockCurrentSong(editor);
        const int32 ticks = song != nullptr ? song->countIn : -1;
        UnlockSong(song);
        return ticks;
    };
    auto firstSection = [&] {
        Song* song = LockCurrentSong(editor);
        SongFragment* section = song != nullptr ? song->FragmentAt(0, SongFragment::kSectionLevel) : nullptr;
        const std::string name =
            section != nullptr && section->GetName() != nullptr ? section->GetName() : "";
        const int32 length = section != nullptr ? section->length : -1;
        UnlockSong(song);
        return std::make_pair(name, length);
    };
    UIUniversalController* choice = control->Panel()->CountInControl();
    ASSERT_NE(choice, nullptr);
    const size_t steps = HistoryDescriptions().size();
    // The choice as a press makes it, under the window's views; its question is asked off them.
    const auto choose = [&](int32 index) {
        UIViewLock views(window);
        return choice->SelectChoice(index);
    };
    // "2 Bars" in 3/4, Yes: 1536 ticks, a "Count In" section before the first chord, the phrases later.
    ASSERT_TRUE(choose(2));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return countIn() == 1536; }, 20));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return HistoryDescriptions().size() == steps + 1; }, 20));
    EXPECT_EQ(NewestHistoryStep(), "Count in changed");
    EXPECT_EQ(firstSection(), std::make_pair(std::string("Count In"), 1536));
    ASSERT_FALSE(PhrasesOf(trackId).empty());
    EXPECT_EQ(PhrasesOf(trackId)[0].start, first + 1536);
    // "1 Bar", No: only the value changes.
    ASSERT_TRUE(choose(1));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return countIn() == 768; }, 20));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return HistoryDescriptions().size() == steps + 2; }, 20));
    EXPECT_EQ(PhrasesOf(trackId)[0].start, first + 1536);
    const std::vector<ModalRecord> records = ModalScript::Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].title, "Count In");
    EXPECT_EQ(records[0].texts[0], PlaybackControl::kCountInQuestion);
    EXPECT_TRUE(program.Quit());
}

// The master track's keyboard button makes the keys chords instead of notes for the record track: REC
// turns it off, and while the take runs the button leaves it off.
TEST(RecordingProgram, RecEndsTheKeyboardChordOverrideAndItStaysOffWhileTheTakeRuns) {
    ProgramHarness program;
    UIWindow* window = nullptr;
    PlaybackControl* control = StartProgram(program, &window);
    ASSERT_NE(control, nullptr);
    SongEditor* view = VARNEditor::Instance()->SongEditorView();
    ASSERT_NE(view, nullptr);
    {
        UIViewLock views(window);
        control->Panel()->SetLoop(false);
    }
    {
        Song* song = LockCurrentSong(VARNEditor::Instance());
        ASSERT_NE(song, nullptr);
        Track* track = song->CountTracks() > 0 ? song->TrackAt(0) : song->CreateTrack(nullptr, 0);
        song->ClearMidiInputTrack();
        track->SetMidiInputEnabled(true);
        UnlockSong(song);
    }
    ASSERT_TRUE(RecordButtonFollows(control, true));
    const auto keyboardButton = [&] {
        std::lock_guard lock(window->ViewLock());
        const SongEditorHeaderItem* keyb = FindHeaderItem(view->MasterHeader(), FourCC("keyb"));
        return keyb != nullptr
                   ? CxPoint(std::floor(keyb->x + keyb->width / 2), std::floor(keyb->y + keyb->height / 2))
                   : CxPoint(-1, -1);
    };
    const auto overridden = [&] {
        Song* song = LockCurrentSong(VARNEditor::Instance());
        const bool on = song != nullptr && song->chordOverrideEnabled.load() != 0;
        if (song != nullptr)
            UnlockSong(song);
        return on;
    };
    ASSERT_TRUE(UIDriver::Click(window, keyboardButton()));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return overridden(); }, 20));

    ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->RecordButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->RecordingArmed() && control->IsPlaying(); }, 20));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !overridden(); }, 20));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    {
        std::lock_guard lock(window->ViewLock());
        EXPECT_FALSE(SongEditorSettings::Get().chordOverride);
    }
    ASSERT_TRUE(UIDriver::Click(window, keyboardButton()));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_FALSE(overridden());

    ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->StopButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying() && !control->RecordingArmed(); }, 20));
    EXPECT_TRUE(program.Quit());
}

// Choosing the record track in its header asks for the live view; while REC runs the song editor draws the
// take on that track's row where the phrase will land, a held key growing with the playhead. The view's
// switches are refused while the engine records or outside plain editing, and STOP leaves nothing drawn.
TEST(RecordingProgram, TheLiveViewDrawsTheRunningTakeOnTheRecordTrack) {
    ProgramHarness program;
    UIWindow* window = nullptr;
    PlaybackControl* control = StartProgram(program, &window);
    ASSERT_NE(control, nullptr);
    SongEditor* view = VARNEditor::Instance()->SongEditorView();
    ASSERT_NE(view, nullptr);
    // One pass from the playhead: an earlier test's loop would move the take out at its wrap.
    {
        UIViewLock views(window);
        control->Panel()->SetLoop(false);
        control->Panel()->SetRegionPlay(false);
        control->Panel()->SetRecordToNewTrack(false);
    }
    int32 trackId = -1;
    {
        Song* song = LockCurrentSong(VARNEditor::Instance());
        ASSERT_NE(song, nullptr);
        Track* track = song->CountTracks() > 0 ? song->TrackAt(0) : song->CreateTrack(nullptr, 0);
        track->RemovePhrasesInRange(0, 0x7FFFFF);
        song->ClearMidiInputTrack();
        trackId = track->GetId();
        UnlockSong(song);
    }
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    CxPoint header;
    int32 pitch = -1;
    float noteY = -1;
    {
        std::lock_guard lock(window->ViewLock());
        view->Relayout();
        for (int32 i = 0; i < view->CountRows(); ++i) {
            const SongEditorRow& row = view->RowAt(i);
            if (row.kind == kTrackRow && row.track != nullptr && row.track->GetId() == trackId &&
                row.pianoRoll != nullptr) {
                const CxRect rect = view->RowWindowRect(row);
                header = CxPoint(view->Frame().left + 4, rect.top + rect.Height() / 2);
                pitch = row.pianoRoll->RowPitchAtY(rect.top + rect.Height() / 2, false);
                // The middle of that pitch's row, where its notes are drawn.
                noteY = rect.top + rect.Height() / 2;
                while (noteY > rect.top && row.pianoRoll->RowPitchAtY(noteY - 1, false) == pitch)
                    --noteY;
                noteY += row.pianoRoll->RowHeight() / 2;
            }
        }
    }
    ASSERT_GE(pitch, 0);
    EXPECT_FALSE(control->RecordingViewOption());
    ASSERT_TRUE(UIDriver::Click(window, header));
    // The header's press sets the option and the view under the window's views.
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(
        window, [&] { return control->RecordingViewOption(); }, 20));
    EXPECT_TRUE(control->RecordingViewShown());
    EXPECT_TRUE(viewsearch::UnderViewLock(window, [&] { return view->LiveRecordingShown(); }));
    // The header press gave the track the input: the window heard of it and REC is enabled.
    UIControl* rec = control->Panel()->RecordButton();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return rec->IsEnabled(); }, 20));

    ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->RecordButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->RecordingArmed() && control->IsPlaying(); }, 20));
    // At 120 BPM the key goes down on beat 2 and stays down.
    Play(0x90 | uint32(pitch) << 8 | 100 << 16, 500);
    LiveSeen first;
    ASSERT_TRUE(UIDriver::WaitUntil(
        [&] {
            first = SeenLive(window, view, noteY);
            return first.pixels > 0;
        },
        20));
    float beat2 = -1;
    {
        std::lock_guard lock(window->ViewLock());
        for (int32 i = 0; i < view->CountRows(); ++i)
            if (const SongEditorRow& row = view->RowAt(i); row.kind == kTrackRow && row.track != nullptr &&
                                                           row.track->GetId() == trackId && row.pianoRoll)
                beat2 = row.pianoRoll->NoteAreaLeft() + row.pianoRoll->margin +
                        float((256 - row.pianoRoll->VisibleStart()) * row.pianoRoll->Zoom() >> 8);
    }
    EXPECT_NEAR(first.left, beat2, 2.0f);
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return SeenLive(window, view, noteY).right > first.right + 2; }, 20))
        << "a held key grows with the playhead";
    {
        // For a person to look at: the song editor with the take drawn live.
        std::lock_guard lock(window->ViewLock());
        const CxRect frame = view->Frame();
        Screenshot shot;
        shot.width = int32_t(frame.Width());
        shot.height = int32_t(frame.Height());
        for (int32_t y = 0; y < shot.height; ++y)
            for (int32_t x = 0; x < shot.width; ++x)
                shot.pixels.push_back(
                    window->BackBuffer()->PixelAt(CxPoint(frame.left + float(x), frame.top + float(y))));
        EXPECT_TRUE(SaveScreenshot("live-recording-view", shot));
    }

    // The switches while the engine records turn the view off and keep it off.
    {
        std::lock_guard lock(window->ViewLock());
        control->ShowRecordingView(true);
    }
    EXPECT_FALSE(control->RecordingViewOption());
    EXPECT_FALSE(control->RecordingViewShown());
    {
        std::lock_guard lock(window->ViewLock());
        control->SetRecordingViewOption(true);
    }
    EXPECT_FALSE(control->RecordingViewOption());
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return SeenLive(window, view, noteY).pixels == 0; }, 20));

    Play(0x80 | uint32(pitch) << 8, 1500);
    ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->StopButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying() && !control->RecordingArmed(); }, 20));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return PhrasesOf(trackId).size() == 1; }, 20));

    // Stopped in plain editing the option holds; in another editing mode it is refused.
    struct Case {
        int32 mode;
        bool show;
        bool option;
    };
    for (const Case& c : {Case{0, true, true}, Case{1, true, false}, Case{0, false, false}}) {
        {
            std::lock_guard lock(window->ViewLock());
            view->SetEditMode(c.mode);
            control->SetRecordingViewOption(true);
            control->ShowRecordingView(c.show);
        }
        EXPECT_EQ(control->RecordingViewOption(), c.option) << c.mode << " " << c.show;
        EXPECT_EQ(control->RecordingViewShown(), c.option) << c.mode << " " << c.show;
        EXPECT_EQ(view->LiveRecordingShown(), c.option) << c.mode << " " << c.show;
    }
    {
        std::lock_guard lock(window->ViewLock());
        view->SetEditMode(0);
    }
    EXPECT_TRUE(program.Quit());
}
