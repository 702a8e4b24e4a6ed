// Recording a phrase from MIDI input into the Phrase Editor tab: the take is started and ended through the
// MIDI engine's recorder, and its note events become the edited phrase's absolute notes.
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"
#include "App/Shell/Playback/MidiRecording.h"

#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Windows/UIViewLock.h"

#include <algorithm>
#include <array>
#include <memory>

namespace PhraseEditorPanel {

namespace {

constexpr uint32 kRecordStopSeconds = 3;
constexpr uint32 kRecordTimeoutSeconds = 10;
// Ticks are held to this so that starts, lengths and ends stay far from the 32-bit limits.
constexpr double kLatestTick = 1 << 30;

int32 TickOf(uint32 milliseconds, double tempo) {
    return int32(std::min(kLatestTick, double(milliseconds) * 8.0 * tempo / 1875.0));
}

} // namespace

int32 RecordingToDefinition(const RecordedMidiEvent* events, int32 count, float tempo,
                            PhraseDefinition& out) {
    const double beatsPerMinute = tempo < 2.0f ? 120.0 : double(tempo);
    if (events == nullptr || count <= 0)
        return 0;
    const int32 origin = TickOf(events[0].time, beatsPerMinute);
    const auto tickOf = [&](uint32 time) { return std::max(0, TickOf(time, beatsPerMinute) - origin); };
    const int64 lastEnd =
        MidiRecording::AddRecordedNotes(events, count, tickOf, kMaxRecordedNotes, true, out);
    if (lastEnd < 0)
        return 0;
    return int32(SnapTimeFloor(Tick(lastEnd + kTicksPerBeat - 1), int32(kTicksPerBeat)));
}

void ToggleRecording(PhraseEditorPanelState& state, bool on) {
    if (on) {
        if (state.recorder != nullptr)
            return;
        if (state.recordHintShown && !state.recordHintShown()) {
            if (state.inform)
                state.inform(
                    "Recording from MIDI input starts at the first key press\nand stops automatically "
                    "after 3 seconds of inactivity");
            if (state.setRecordHintShown)
                state.setRecordHintShown();
        }
        RTMidiEngine* engine = GetMidiEngine();
        CxLooper* looper = state.recordLooper ? state.recordLooper() : nullptr;
        if (engine == nullptr ||
            engine->StartRecording(looper, true, kRecordStopSeconds, kRecordTimeoutSeconds) != 0)
            return;
        state.recorder = engine;
        if (state.recordButton != nullptr)
            state.recordButton->SetValue(1);
        StartRecordingMetronome(state);
        return;
    }
    RTMidiEngine* engine = state.recorder;
    if (engine == nullptr)
        return;
    state.recorder = nullptr;
    engine->EndRecording();
    StopRecordingMetronome();
    uint32 count = 0;
    RecordedMidiEvent* taken = nullptr;
    engine->TakeRecording(&count, &taken);
    const std::unique_ptr<RecordedMidiEvent[]> events(taken);
    RecordingFinished(state, events.get(), int32(std::min<uint32>(count, 0x7FFFFFFF)));
}

void RecordingFinished(PhraseEditorPanelState& state, const RecordedMidiEvent* events, int32 count) {
    if (state.recordButton != nullptr)
        state.recordButton->SetValue(0);
    if (events == nullptr || count <= 0) {
        if (state.inform)
            state.inform("No phrase was recorded.");
        return;
    }
    PhraseDefinition recorded;
    const int32 length = RecordingToDefinition(events, count, state.tempo ? state.tempo() : 120.0f, recorded);
    recorded.length = length;
    // The edited definition is the phrase the window paints.
    UIViewLock views(state.phraseEditor != nullptr ? state.phraseEditor->Window() : nullptr);
    // Only the notes and the length change: a later apply still goes to the phrase opened before.
    state.editedDefinition.ClearNotes();
    for (int32 i = 0; i < recorded.CountNotes(); ++i)
        state.editedDefinition.AddNote(recorded.NoteAt(i));
    state.editedDefinition.length = length;
    LoadDefinition(state);
    if (state.phraseEditor != nullptr)
        state.phraseEditor->FitPhrasesToNotes();
    PhraseChanged(state);
}

} // namespace PhraseEditorPanel
