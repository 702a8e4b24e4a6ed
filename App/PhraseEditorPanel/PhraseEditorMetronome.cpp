// The Phrase Editor tab's metronome: its toggle beside REC, and the click composition played in a loop on
// a player of its own while a take is recorded with the metronome on.
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"

#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "Duolith/Views/UIControl.h"

#include <mutex>

namespace PhraseEditorPanel {

namespace {

constexpr uint32 kSecondaryButton = 2;

} // namespace

void StopRecordingMetronome() {
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (engine == nullptr)
        return;
    // Under the engine lock no render pass holds the player while it goes.
    std::lock_guard guard(engine->EngineLock());
    SongPlayer* player = engine->FindPlayer(kPhraseMetronomeKey);
    if (player == nullptr)
        return;
    player->Stop();
    engine->RemovePlayer(player);
    delete player;
}

void StartRecordingMetronome(PhraseEditorPanelState& state) {
    StopRecordingMetronome();
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (engine == nullptr || !state.metronomeEnabled || !state.metronomeEnabled() || !state.metronomeSong)
        return;
    Song* song = state.metronomeSong();
    if (song == nullptr)
        return;
    song->InvalidateRange(0, 0x7FFFFF, true);
    engine->PrepareSongPreview(song);
    auto* player = new SongPlayer(song, true, false, false);
    const Track* clicks = song->CountTracks() > 0 ? song->TrackAt(0) : nullptr;
    // A MIDI click runs on the MIDI clock, which sends to the engine's player; any other is rendered, and
    // cued before the engine has it: once added, the engine may render or delete it on its own threads.
    if (clicks != nullptr && clicks->GetInstrumentKind() == Track::kMidiInstrument) {
        engine->AddPlayer(player, kPhraseMetronomeKey);
        player->Start(0, 0, -1, true);
    } else {
        player->Cue(0, 0, -1, true);
        engine->AddPlayer(player, kPhraseMetronomeKey);
    }
}

bool RecordingMetronomePlaying() {
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (engine == nullptr)
        return false;
    std::lock_guard guard(engine->EngineLock());
    SongPlayer* player = engine->FindPlayer(kPhraseMetronomeKey);
    return player != nullptr && player->running.load();
}

UIControl* MakeMetronomeButton(PhraseEditorPanelState& state) {
    state.metronomeButton = new UIControl("Metronome", [&state](UIControl* button) {
        // The right click leaves the switch as it is and opens the settings instead.
        if (button->LastButtons() == kSecondaryButton) {
            if (state.openMetronomePage)
                state.openMetronomePage(button);
            return;
        }
        const bool on = button->Value() != 0;
        if (state.setMetronomeEnabled)
            state.setMetronomeEnabled(on);
        // During a take the clicks follow the switch at once.
        if (state.recorder != nullptr) {
            if (on)
                StartRecordingMetronome(state);
            else
                StopRecordingMetronome();
        }
    });
    state.metronomeButton->SetName("pemetronome");
    state.metronomeButton->SetStyle(UIControl::kToggle | UIControl::kSecondaryKeepsLook);
    state.metronomeButton->SetHelpText("Enable metronome during recording.\n\nRight click will open the "
                                       "metronome inspector with more options.");
    state.metronomeButton->SetSizeLimits(40, 100, 10, 24, 0, 0);
    state.metronomeButton->SetValue(state.metronomeEnabled && state.metronomeEnabled() ? 1 : 0);
    return state.metronomeButton;
}

} // namespace PhraseEditorPanel
