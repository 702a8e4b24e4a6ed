// The real program on the "Null" output: REC plays and records the MIDI input into the track whose input
// is on; STOP turns the take into a phrase there, one history step, which undo takes back.
#include "App/Inspectors/TransportPanel.h"
#include "App/Shell/PlaybackControl.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "Duolith/Views/UIControl.h"
#include "support/HistorySteps.h"
#include "support/ProgramHarness.h"

#include <gtest/gtest.h>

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
            seen.push_back(one);
        }
    UnlockSong(song);
    return seen;
}

} // namespace

TEST(RecordingProgram, RecAndStopPutTheTakeOnTheInputTrackAsOneStep) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    PlaybackControl* control = PlaybackControl::Get();
    ASSERT_NE(control, nullptr);
    ASSERT_NE(ExistingMidiEngine(), nullptr);

    int32 trackId = -1;
    int32 phrasesBefore = 0;
    {
        Song* song = LockCurrentSong(VARNEditor::Instance());
        ASSERT_NE(song, nullptr);
        Track* track = song->CountTracks() > 0 ? song->TrackAt(0) : song->CreateTrack(nullptr, 0);
        track->SetMidiInputEnabled(true);
        trackId = track->GetId();
        phrasesBefore = track->TrackPhraseCount();
        UnlockSong(song);
    }
    UIControl* rec = control->Panel()->RecordButton();
    ASSERT_NE(rec, nullptr);
    ASSERT_TRUE(rec->IsEnabled());
    ASSERT_TRUE(UIDriver::Click(window, Centre(rec)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return control->IsPlaying() && control->RecordingArmed(); }, 20));
    EXPECT_EQ(rec->Value(), 1);
    ASSERT_TRUE(ExistingMidiEngine()->IsRecording());

    // At 120 BPM a beat lasts 500 ms: the key goes down on beat 2 and up after 600 ticks.
    Play(0x90 | 67 << 8 | 100 << 16, 500);
    Play(0x80 | 67 << 8, 1172);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return ExistingMidiEngine()->RecordedEventCount() == 2; }, 20));

    ASSERT_TRUE(UIDriver::Click(window, Centre(control->Panel()->StopButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !control->IsPlaying() && !control->RecordingArmed(); }, 20));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return int32(PhrasesOf(trackId).size()) == phrasesBefore + 1; }, 20));
    EXPECT_FALSE(ExistingMidiEngine()->IsRecording());
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return rec->Value() == 0; }, 20));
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
