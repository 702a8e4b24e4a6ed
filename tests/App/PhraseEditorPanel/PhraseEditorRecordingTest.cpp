// Recording a phrase into the Phrase Editor tab: the take's events as notes, and the whole take through the
// in-memory MIDI device with the manual clock stepping the recorder's checks.
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Audio/Metronome.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIView.h"
#include "Platform/MidiPortsMemory.h"
#include "support/BuiltinFaces.h"
#include "support/EnginePlayers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kKeys = "Keys: Port 1";

uint32 On(int32 key, int32 velocity) {
    return 0x90u | uint32(key) << 8 | uint32(velocity) << 16;
}
uint32 Off(int32 key) {
    return 0x80u | uint32(key) << 8;
}

TEST(PhraseEditorRecordingNotes, EventsBecomeAbsoluteNotesAtTheTempo) {
    // At 120 BPM 500 ms is one beat; the first event is the origin.
    const RecordedMidiEvent take[] = {
        {1000, On(60, 100)}, {1500, On(64, 90)}, {1700, Off(60)}, {1750, Off(67)}, {2000, Off(64)}};
    PhraseDefinition notes;
    EXPECT_EQ(PhraseEditorPanel::RecordingToDefinition(take, 5, 120.0f, notes), 512);
    ASSERT_EQ(notes.CountNotes(), 2);
    EXPECT_EQ(notes.NoteAt(0).startbeat, 0);
    EXPECT_EQ(notes.NoteAt(0).notelength, 358);
    EXPECT_EQ(notes.NoteAt(0).pitch, 60);
    EXPECT_EQ(notes.NoteAt(0).level, 100);
    EXPECT_NE(notes.NoteAt(0).noteflags & PhraseNote::kAbsolute, 0u);
    EXPECT_EQ(notes.NoteAt(1).startbeat, 256);
    EXPECT_EQ(notes.NoteAt(1).notelength, 256);

    // A note whose note-off never came keeps 128 ticks; no note-off at all gives length 0; a stored
    // tempo of 1 records at 120.
    const RecordedMidiEvent unreleased[] = {{0, On(60, 100)}, {500, On(62, 100)}, {600, Off(62)}};
    PhraseDefinition some;
    EXPECT_EQ(PhraseEditorPanel::RecordingToDefinition(unreleased, 3, 1.0f, some), 512);
    EXPECT_EQ(some.NoteAt(0).notelength, 128);
    EXPECT_EQ(some.NoteAt(1).startbeat, 256);
    PhraseDefinition none;
    EXPECT_EQ(PhraseEditorPanel::RecordingToDefinition(unreleased, 2, 120.0f, none), 0);
    EXPECT_EQ(none.CountNotes(), 2);
}

TEST(PhraseEditorRecordingNotes, ATakeOverTheCapacityIsCutAndOutOfOrderTimesStayInRange) {
    std::vector<RecordedMidiEvent> take;
    for (int32 i = 0; i < PhraseEditorPanel::kMaxRecordedNotes + 10; ++i)
        take.push_back({uint32(i), On(i % 128, 64)});
    // A time before the first and one at the far end of the clock.
    take.push_back({0, Off(5)});
    take.push_back({0xFFFFFFFFu, Off(6)});
    take.insert(take.begin(), RecordedMidiEvent{5000, On(1, 1)});
    PhraseDefinition notes;
    const int32 length =
        PhraseEditorPanel::RecordingToDefinition(take.data(), int32(take.size()), 120.0f, notes);
    EXPECT_EQ(notes.CountNotes(), PhraseEditorPanel::kMaxRecordedNotes);
    EXPECT_GE(length, 0);
    for (int32 i = 0; i < notes.CountNotes(); ++i) {
        ASSERT_GE(notes.NoteAt(i).startbeat, 0);
        ASSERT_GE(notes.NoteAt(i).notelength, 0);
    }
}

class PhraseEditorRecordingTest : public BuiltinFacesTest {
protected:
    void SetUp() override {
        BuiltinFacesTest::SetUp();
        ModelSettings::ResetAll();
        SongEditorContext::RegisterColorRoles(manager);
        ResetMidiEngineGlobals();
        auto memory = std::make_unique<MidiPortsMemory>();
        ports = memory.get();
        ports->AddInput(kKeys);
        ports->SetTimeSource([] { return MonotonicTime(); });
        auto owned = std::make_unique<RTMidiEngine>(std::move(memory), false);
        engine = owned.get();
        SetMidiEngine(std::move(owned));
        ASSERT_EQ(engine->SetInput(kKeys), 0);
        state.inform = [this](const char* text) { panels.push_back(text); };
        state.recordLooper = [this]() -> CxLooper* { return &looper; };
        state.tempo = [] { return 120.0f; };
        state.recordHintShown = [this] { return hintShown; };
        state.setRecordHintShown = [this] { hintShown = true; };
        root.reset(PhraseEditorPanel::Build(state));
    }
    void TearDown() override {
        root.reset();
        ResetMidiEngineGlobals();
        ModelSettings::ResetAll();
        BuiltinFacesTest::TearDown();
    }
    void Play(uint32 message) {
        ASSERT_TRUE(ports->Inject(message));
        ASSERT_TRUE(engine->Dispatcher().WaitUntilIdle(10000000));
    }
    // Steps the manual clock in the recorder's 200 ms rounds; true once it posted the end of the take.
    bool RoundsUntilEnd(int32 rounds) {
        for (int32 i = 0; i < rounds; ++i) {
            manual.Advance(200000);
            engine->CheckRecordingTimeouts();
            if (looper.CountQueued() > 0)
                return true;
        }
        return false;
    }
    // The end-of-take message the recorder queued (its code and its own address in "lParam"), handed to
    // the panel as the main window does.
    bool DeliverEnd() {
        CxMessage end(kMidiRecordingTimeout);
        end.AddInt32("lParam", int32(uint32(reinterpret_cast<uintptr_t>(engine))));
        return PhraseEditorPanel::HandleMessage(state, &end);
    }

    CxManualClock manual;
    CxLooper looper{"recordtest"};
    MidiPortsMemory* ports = nullptr;
    RTMidiEngine* engine = nullptr;
    PhraseEditorPanelState state;
    std::unique_ptr<UIView> root;
    std::vector<std::string> panels;
    bool hintShown = false;
};

TEST_F(PhraseEditorRecordingTest, ATakeEndsThreeSecondsAfterTheLastReleaseAndBecomesThePhrase) {
    PhraseEditorPanel::ToggleRecording(state, true);
    ASSERT_EQ(state.recorder, engine);
    // The hint, once.
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_NE(panels[0].find("starts at the first key press"), std::string::npos);
    Play(On(60, 100));
    manual.Advance(500000);
    Play(On(64, 80));
    manual.Advance(250000);
    Play(Off(60));
    Play(Off(64));
    // Nothing ends while the 3 s run; then one round posts the end.
    EXPECT_FALSE(RoundsUntilEnd(14));
    EXPECT_TRUE(RoundsUntilEnd(2));
    ASSERT_TRUE(DeliverEnd());
    EXPECT_EQ(state.recorder, nullptr);
    const PhraseDefinition& notes = state.editedPhrase->flattened;
    ASSERT_EQ(notes.CountNotes(), 2);
    EXPECT_EQ(notes.NoteAt(0).pitch, 60);
    EXPECT_EQ(notes.NoteAt(1).startbeat, 256);
    EXPECT_EQ(state.editedDefinition.length, 512);

    // The second take shows no hint.
    PhraseEditorPanel::ToggleRecording(state, true);
    EXPECT_EQ(panels.size(), 1u);
    PhraseEditorPanel::ToggleRecording(state, false);
}

// A key still down keeps the take open; REC switched off then ends it, and the key's note, whose
// note-off never came, keeps 128 ticks.
TEST_F(PhraseEditorRecordingTest, AKeyHeldToTheEndOfATakeGivesANoteOf128Ticks) {
    hintShown = true;
    PhraseEditorPanel::ToggleRecording(state, true);
    Play(On(60, 100));
    manual.Advance(500000);
    Play(On(62, 90));
    manual.Advance(100000);
    Play(Off(62));
    EXPECT_FALSE(RoundsUntilEnd(60));
    ASSERT_EQ(state.recorder, engine);
    PhraseEditorPanel::ToggleRecording(state, false);
    EXPECT_EQ(state.recorder, nullptr);
    const PhraseDefinition& notes = state.editedPhrase->flattened;
    ASSERT_EQ(notes.CountNotes(), 2);
    EXPECT_EQ(notes.NoteAt(0).pitch, 60);
    EXPECT_EQ(notes.NoteAt(0).notelength, 128);
    EXPECT_EQ(notes.NoteAt(1).startbeat, 256);
    EXPECT_EQ(notes.NoteAt(1).notelength, 51);
}

TEST_F(PhraseEditorRecordingTest, NoKeyForTenSecondsRecordsNothingAndKeepsTheNotes) {
    state.editedPhrase->flattened.AddNote(PhraseNote());
    const int32 before = state.editedPhrase->flattened.CountNotes();
    hintShown = true;
    PhraseEditorPanel::ToggleRecording(state, true);
    EXPECT_FALSE(RoundsUntilEnd(49));
    EXPECT_TRUE(RoundsUntilEnd(2));
    ASSERT_TRUE(DeliverEnd());
    EXPECT_EQ(panels, std::vector<std::string>{"No phrase was recorded."});
    EXPECT_EQ(state.editedPhrase->flattened.CountNotes(), before);
    // An end message of another recorder is not the tab's.
    CxMessage other(kMidiRecordingTimeout);
    other.AddInt32("lParam", 7);
    EXPECT_FALSE(PhraseEditorPanel::HandleMessage(state, &other));
}

// With the tab's metronome on, a take plays the clicks on a looping player of their own from REC to its
// end; the toggle switches them during a take; off, a take plays none.
TEST_F(PhraseEditorRecordingTest, TheMetronomeClicksWhileATakeRuns) {
    RTAudioEngine audio;
    audio.SetFormat(48000, 480);
    bool metronomeOn = false;
    int32 built = 0;
    state.metronomeEnabled = [&] { return metronomeOn; };
    state.setMetronomeEnabled = [&](bool on) { metronomeOn = on; };
    state.metronomeSong = [&]() -> Song* {
        ++built;
        return CreateMetronomeSong(8, 120.0f, 4, nullptr, 76, 77, 120, 80);
    };
    hintShown = true;
    // The tab's own toggle, beside REC.
    UIControl* toggle = state.metronomeButton;
    ASSERT_NE(toggle, nullptr);
    ASSERT_EQ(toggle->Parent(), state.recordButton->Parent());
    EXPECT_EQ(toggle->Value(), 0);

    PhraseEditorPanel::ToggleRecording(state, true);
    EXPECT_EQ(PlayersUnder(&audio, PhraseEditorPanel::kPhraseMetronomeKey).listed, 0);
    PhraseEditorPanel::ToggleRecording(state, false);

    toggle->SetValue(1);
    toggle->Invoke();
    EXPECT_TRUE(metronomeOn);
    EXPECT_EQ(PlayersUnder(&audio, PhraseEditorPanel::kPhraseMetronomeKey).listed, 0) << "no take runs";
    PhraseEditorPanel::ToggleRecording(state, true);
    PlayersUnderKey players = PlayersUnder(&audio, PhraseEditorPanel::kPhraseMetronomeKey);
    EXPECT_EQ(players.listed, 1);
    EXPECT_EQ(built, 1);
    toggle->SetValue(0);
    toggle->Invoke();
    EXPECT_EQ(PlayersUnder(&audio, PhraseEditorPanel::kPhraseMetronomeKey).listed, 0);
    toggle->SetValue(1);
    toggle->Invoke();
    EXPECT_EQ(PlayersUnder(&audio, PhraseEditorPanel::kPhraseMetronomeKey).listed, 1);
    EXPECT_EQ(built, 2);
    // The take's end, by its own time-out, stops them too.
    EXPECT_TRUE(RoundsUntilEnd(51));
    ASSERT_TRUE(DeliverEnd());
    EXPECT_EQ(PlayersUnder(&audio, PhraseEditorPanel::kPhraseMetronomeKey).listed, 0);
    audio.DeleteAllPlayers();
}

} // namespace
