// The Phrase Editor tab's preview: the instrument menu, PLAY and LOOP, the ruler's marker following the
// preview, and the notes of the piano roll sounded on the preview instrument.
#include "App/PhraseEditorElement/NoteAudition.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"
#include "App/SongEditor/TimelineRulerStrip.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/PreviewSongs.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/ApplicationKit/CxTimerList.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// Runs the phrase preview: it resolves an instrument index to an instrument, lists the choices in
// a popup, plays a copy of the edited phrase and sounds single notes from the piano roll. PLAY
// builds a preview song, hands it to a player registered under kPhrasePreviewKey and starts a
// timer that posts kFollowCode. The player's callbacks write to gStatus, which FollowPreview reads
// to move the ruler's marker and, at the end, to reset the button. An instrument with an empty
// name counts as not set throughout, so callers test the name after resolving an index.
constexpr int32 kTextSize = 256;
constexpr uint32 kInstrumentChosen = 0;
constexpr uint32 kFollowTimerId = 0x5045666c;
// The follow timer's period, microseconds.
constexpr uint64 kFollowInterval = 40000;

// What the preview player tells the window's thread; its callbacks run on the render thread, so they
// only store.
struct PreviewStatus {
    // Last position reported by the player. TogglePreview seeds it with the start tick, so a
    // reader that comes before the first report sees the new start and not where the previous
    // preview stopped.
    std::atomic<int32> tick{0};
    // Raised by the end callback and lowered in two places: FollowPreview consumes it, and
    // TogglePreview clears it before a new start. Until then a player that is still registered
    // counts as over.
    std::atomic<bool> ended{false};
};
// One status for the whole process, matching the single player key. The callbacks reach it without
// a cookie, which is why TogglePreview passes nullptr as theirs.
PreviewStatus gStatus;

void PreviewPosition(int32 tick, float, void*) {
    gStatus.tick.store(tick);
}

void PreviewEnded(void*) {
    gStatus.ended.store(true);
}

// The kind part of a menu line: "[MIDI] ", "[VSTi] name: ", "[SF2] name: ".
void AppendKind(char* text, const Instrument& instrument) {
    // The text must already be terminated and sit in a buffer of kTextSize bytes, since the room
    // left is worked out from its length. With 250 characters used, 6 bytes remain: 5 more
    // characters and the terminator, the rest being cut off. Append works the same way.
    const size_t used = std::strlen(text);
    const char* source = instrument.file.Text() != nullptr ? instrument.file.Text() : "";
    const char* file = PathFileNameOrSelf(source);
    if (instrument.kind == Instrument::kMidi)
        std::snprintf(text + used, size_t(kTextSize) - used, "[MIDI] ");
    else if (instrument.kind == Instrument::kVSTi)
        std::snprintf(text + used, size_t(kTextSize) - used, "[VSTi] %s: ", file != nullptr ? file : "");
    else if (instrument.kind == Instrument::kSoundFont)
        std::snprintf(text + used, size_t(kTextSize) - used, "[SF2] %s: ", file != nullptr ? file : "");
}

void Append(char* text, const char* more) {
    const size_t used = std::strlen(text);
    std::snprintf(text + used, size_t(kTextSize) - used, "%s", more != nullptr ? more : "");
}

// Never returns null, so callers can test the first character directly: 0 means there is no
// instrument or it has no name. The pointer belongs to the instrument and lasts no longer than its
// name does.
const char* NameOf(const Instrument* instrument) {
    return instrument != nullptr && instrument->name.Text() != nullptr ? instrument->name.Text() : "";
}

// Puts PLAY back in its raised state. TogglePreview needs it on each path that gives up before a
// player starts, as the button would otherwise go on showing a preview that does not exist.
void PopUpPlay(PhraseEditorPanelState& state) {
    if (state.playButton != nullptr) {
        state.playButton->SetEnabled(true);
        state.playButton->SetValue(0);
    }
}

// Timer callback; the cookie is the panel state. It touches no view and only posts kFollowCode,
// leaving the work to FollowPreview. The post comes before the end flag is read, so a message
// still goes out on the tick that finds the preview ended. The result is false only when the end
// was reported and there was a looper to tell.
bool FollowTick(void* cookie, uint32, uint32) {
    auto* state = static_cast<PhraseEditorPanelState*>(cookie);
    CxLooper* looper = state->recordLooper ? state->recordLooper() : nullptr;
    if (looper != nullptr)
        looper->PostWhat(PhraseEditorPanel::kFollowCode);
    return !gStatus.ended.load() || looper == nullptr;
}

// Sends the piano roll's notes to the audio engine. It keeps a reference to the panel state, so
// the instrument index and tempo are read afresh for each note; the state has to outlive it.
class PanelNoteAudition : public NoteAudition {
public:
    explicit PanelNoteAudition(PhraseEditorPanelState& state) : mState(state) {}

    void Silence(Track* track) override {
        RTAudioEngine* engine = RTAudioEngine::Get();
        if (engine == nullptr)
            return;
        // A lane's track belongs to a song, so the whole song is silenced through the engine.
        // Without a track the notes went to the preview instrument, which StopPreviewNotes
        // handles.
        if (track != nullptr) {
            if (track->GetSong() != nullptr)
                engine->SongAllNotesOff(track->GetSong());
            return;
        }
        PhraseEditorPanel::StopPreviewNotes(mState);
    }
    void Play(const Note& note) override {
        RTAudioEngine* engine = RTAudioEngine::Get();
        if (engine == nullptr)
            return;
        if (note.track != nullptr) {
            engine->PreviewTrackNoteAt(note.track, note.offset, note.length, note.pitch, note.velocity,
                                       PhraseNote::kNoArticulation);
            return;
        }
        int32 channel = 1;
        // A chord preview note goes to index -1, the chord preview instrument, whatever the popup
        // has selected.
        const Instrument* instrument = PhraseEditorPanel::PreviewInstrumentAt(
            mState, note.chordPreview ? -1 : mState.previewInstrumentIndex, &channel);
        if (instrument == nullptr || NameOf(instrument)[0] == 0)
            return;
        const float tempo = mState.tempo ? mState.tempo() : 120.0f;
        // A tempo of 0 or less from the callback is replaced by 120, the same value used when no
        // callback is set.
        engine->PreviewInstrumentNote(tempo > 0 ? tempo : 120.0f, instrument, channel, note.offset,
                                      note.length, note.pitch, note.velocity, PhraseNote::kNoArticulation);
    }
    bool PreviewPlaying() const override { return PhraseEditorPanel::PreviewPlaying(); }
    bool SongPlaying() const override { return mState.songPlaying && mState.songPlaying(); }

private:
    PhraseEditorPanelState& mState;
};

} // namespace

namespace PhraseEditorPanel {

// Turns an index into an instrument. With 3 tracks, 0 to 2 give a track's own instrument, while 3
// falls back to -1, as does anything below -4. A track's instrument is returned by address, so the
// pointer must not be kept beyond the life of that track.
const Instrument* PreviewInstrumentAt(PhraseEditorPanelState& state, int32 index, int32* channel) {
    if (index >= 0) {
        Song* song = state.song ? state.song() : nullptr;
        if (song != nullptr && index < song->CountTracks()) {
            Track* track = song->TrackAt(index);
            if (channel != nullptr)
                *channel = track->GetMidiChannel();
            return &track->GetInstrument();
        }
        index = -1;
    }
    if (index < -4)
        index = -1;
    int32 own = 1;
    const Instrument* instrument = state.previewInstrument ? state.previewInstrument(index, &own) : nullptr;
    if (instrument == nullptr) {
        if (state.missingInstrument == nullptr)
            state.missingInstrument = std::make_unique<Instrument>();
        instrument = state.missingInstrument.get();
    }
    if (channel != nullptr)
        *channel = own;
    return instrument;
}

// Only appends, so a menu being refilled has to be emptied first. A usable track line reads like
// "Track 'Lead': [SF2] piano.sf2: Grand"; a line without an instrument name is disabled and has no
// message, so it cannot be chosen.
void FillPreviewInstrumentMenu(PhraseEditorPanelState& state, UIMenu* menu, uint32 code, int32 selected) {
    if (menu == nullptr)
        return;
    Song* song = state.song ? state.song() : nullptr;
    bool marked = false;
    const int32 tracks = song != nullptr ? song->CountTracks() : 0;
    for (int32 i = 0; i < tracks; ++i) {
        Track* track = song->TrackAt(i);
        // Skipping the line still advances i, because instr_index must be a position TrackAt
        // understands. With an audio track at 1 between two instrument tracks, the menu offers 0
        // and 2.
        if (track->GetKind() == Track::kAudioTrack)
            continue;
        char text[kTextSize];
        std::snprintf(text, sizeof text, "Track '%s': ", track->GetDisplayName().Text());
        const Instrument& instrument = track->GetInstrument();
        AppendKind(text, instrument);
        if (NameOf(&instrument)[0] != 0) {
            Append(text, NameOf(&instrument));
            CxMessage message(code);
            message.AddPointer("instr", &instrument);
            message.AddInt32("instr_index", i);
            auto* item = new UIMenuItem(text, &message, 0, 0);
            if (i == selected) {
                item->SetMarked(true);
                marked = true;
            }
            menu->AddItem(item);
        } else {
            Append(text, "<instrument not set>");
            auto* item = new UIMenuItem(text, static_cast<const CxMessage*>(nullptr), 0, 0);
            item->SetEnabled(false);
            menu->AddItem(item);
        }
    }
    // The selected track may be gone, be an audio track or have no instrument name, and then no
    // line above was marked. Changing this local value moves the mark to the chord preview line;
    // state.previewInstrumentIndex is not touched.
    if (selected >= 0 && !marked)
        selected = -1;
    struct Line {
        int32 index;
        const char* missing;
        const char* prefix;
    };
    // The rows stand in menu order, not index order, so code must go by the index field and not by
    // the row's position.
    static constexpr Line kLines[] = {
        {-1, "<No chord preview instrument selected>", "Chord Preview: "},
        {-4, "<No bass preview instrument selected>", "Bass Preview: "},
        {-2, "<No scale preview instrument selected>", "Scale Preview: "},
        {-3, "<No rhythm preview instrument selected>", "Rhythm Preview: "},
    };
    for (const Line& line : kLines) {
        const Instrument* instrument = PreviewInstrumentAt(state, line.index);
        if (NameOf(instrument)[0] == 0) {
            auto* item = new UIMenuItem(line.missing, static_cast<const CxMessage*>(nullptr), 0, 0);
            item->SetEnabled(false);
            menu->AddItem(item);
            continue;
        }
        // Append measures the text already there, so the buffer has to start out as an empty
        // string.
        char text[kTextSize] = {};
        Append(text, line.prefix);
        AppendKind(text, *instrument);
        Append(text, NameOf(instrument));
        CxMessage message(code);
        message.AddPointer("instr", instrument);
        message.AddInt32("instr_index", line.index);
        auto* item = new UIMenuItem(text, &message, 0, 0);
        item->SetMarked(selected == line.index);
        menu->AddItem(item);
    }
}

void RefreshPreviewInstrumentMenu(PhraseEditorPanelState& state) {
    UIPopupField* popup = state.previewInstrumentPopup;
    if (popup == nullptr || popup->Menu() == nullptr)
        return;
    popup->Menu()->RemoveAllItems();
    FillPreviewInstrumentMenu(state, popup->Menu(), kInstrumentChosen, state.previewInstrumentIndex);
    popup->UpdateLabel();
}

// Both callbacks capture the state by reference, so it must outlive the field. A choice is taken
// from the item's "instr_index" and not from the message code, which is the same for each line.
UIPopupField* MakePreviewInstrumentPopup(PhraseEditorPanelState& state) {
    auto* menu = new UIMenu();
    FillPreviewInstrumentMenu(state, menu, kInstrumentChosen, state.previewInstrumentIndex);
    auto* field =
        new UIPopupField(CxRect(0, 0, 200, 20), "PEinst", "Preview Instrument:", UIPopupField::kSelectText, 0,
                         menu, UIPopupField::kSingleChoice, nullptr);
    // Instrument names are long and the text changes after layout: room for one of them.
    field->SetSizeLimits(280, 500, 10, 50, UIView::kWeightFixed, 0.5f);
    field->SetHelpText("Specify phrase preview instrument\nfrom a wide range of options.");
    field->selectionFunctionObject = [&state](UIPopupField*, UIMenuItem* item) {
        int32 index = 0;
        // A disabled line carries no message and chooses nothing.
        if (item != nullptr && item->Message() != nullptr &&
            item->Message()->FindInt32("instr_index", &index) == 0)
            state.previewInstrumentIndex = index;
    };
    // Tracks come and go between openings: the menu is made afresh each time it opens.
    field->openingFunction = [&state](UIMenu* opened) {
        if (opened == nullptr)
            return;
        opened->RemoveAllItems();
        FillPreviewInstrumentMenu(state, opened, kInstrumentChosen, state.previewInstrumentIndex);
    };
    state.previewInstrumentPopup = field;
    return field;
}

// Changes the index only when the track is found in the current song; a null song or track leaves
// everything as it was. The index is stored even without a popup, which then picks it up when its
// menu is filled.
void PreviewOnTrack(PhraseEditorPanelState& state, const Track* track) {
    Song* song = state.song ? state.song() : nullptr;
    if (song == nullptr || track == nullptr)
        return;
    for (int32 i = 0; i < song->CountTracks(); ++i) {
        if (song->TrackAt(i) == track)
            state.previewInstrumentIndex = i;
    }
    UIPopupField* popup = state.previewInstrumentPopup;
    if (popup == nullptr || popup->Menu() == nullptr)
        return;
    UIMenu* menu = popup->Menu();
    menu->ClearMarks();
    for (int32 i = 0; i < menu->CountItems(); ++i) {
        UIMenuItem* item = menu->ItemAt(i);
        // A start value that no line carries, so an item whose message lacks "instr_index" can
        // never match the selection.
        int32 index = -100;
        if (item->Message() != nullptr && item->Message()->FindInt32("instr_index", &index) == 0 &&
            index == state.previewInstrumentIndex && index >= 0)
            item->SetMarked(true);
    }
    popup->UpdateLabel();
}

// Finding the player is not enough, because one that has ended stays registered until the next
// PLAY. The engine lock is held for the whole test, as the player may be removed and deleted under
// that lock by TogglePreview.
bool PreviewPlaying() {
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (engine == nullptr)
        return false;
    std::lock_guard guard(engine->EngineLock());
    SongPlayer* player = engine->FindPlayer(kPhrasePreviewKey);
    return player != nullptr && player->running.load() && !gStatus.ended.load();
}

void HearEditsWhilePlaying(PhraseEditorPanelState& state) {
    Phrase* phrase = state.editedPhrase.get();
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (phrase == nullptr || engine == nullptr)
        return;
    // The engine's lock before the song's, as the render pass takes them.
    std::lock_guard guard(engine->EngineLock());
    SongPlayer* player = engine->FindPlayer(kPhrasePreviewKey);
    Song* song = player != nullptr ? player->GetSong() : nullptr;
    // With no preview running there is nothing to update: the next PLAY builds its song from the
    // edited phrase as it then is.
    if (song == nullptr || !player->running.load() || gStatus.ended.load())
        return;
    CxAutoLock songGuard(song->GetLock());
    if (!songGuard.IsLocked())
        return;
    // The preview plays copies of the phrase: they take its edited notes as PLAY gave them theirs, and
    // are rendered again from the render's next window on. The edited phrase itself is the piano roll's.
    for (int32 t = 0; t < song->CountTracks(); ++t) {
        Track* track = song->TrackAt(t);
        for (int32 p = 0; p < track->TrackPhraseCount(); ++p) {
            Phrase* copy = track->TrackPhraseAt(p);
            copy->flattened.Copy(phrase->flattened);
            copy->ConvertToEdited(true);
        }
    }
    song->InvalidateRange(0, 0x7FFFFF, true);
}

void StopPreviewNotes(PhraseEditorPanelState& state) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (engine == nullptr)
        return;
    int32 channel = 1;
    const Instrument* instrument = PreviewInstrumentAt(state, state.previewInstrumentIndex, &channel);
    if (instrument == nullptr || NameOf(instrument)[0] == 0)
        return;
    // Sounding notes are ended before the instrument is prepared again. The same index and channel
    // are resolved for both calls, so they address the same target.
    engine->InstrumentAllNotesOff(instrument, channel);
    engine->PrepareInstrumentPreview(instrument, channel);
}

// One button for both directions. A running player is only told to stop, and the function returns
// with button, marker and timer unchanged; FollowPreview resets those once the end is reported.
// Otherwise any finished player is cleared away, a new song is built from a copy of the phrase,
// and the player, ruler and timer are started in that order.
void TogglePreview(PhraseEditorPanelState& state) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (engine != nullptr) {
        // The lock covers only this block, so it is free again before the view lock is taken and
        // the preview song is built.
        std::lock_guard guard(engine->EngineLock());
        SongPlayer* player = engine->FindPlayer(kPhrasePreviewKey);
        if (player != nullptr && player->running.load() && !gStatus.ended.load()) {
            player->Stop();
            return;
        }
        // A player that has ended goes before the next one takes its key; under the engine lock no
        // render pass holds it.
        if (player != nullptr) {
            // Taken out of the engine before being deleted, so FindPlayer can no longer return the
            // dead pointer.
            engine->RemovePlayer(player);
            delete player;
        }
    }
    int32 channel = 1;
    const Instrument* instrument = PreviewInstrumentAt(state, state.previewInstrumentIndex, &channel);
    Phrase* phrase = state.editedPhrase.get();
    if (instrument == nullptr || NameOf(instrument)[0] == 0) {
        if (state.alert)
            state.alert(kNoPreviewInstrument);
        PopUpPlay(state);
        return;
    }
    if (phrase == nullptr || engine == nullptr) {
        PopUpPlay(state);
        return;
    }
    {
        // The button's press runs off the window thread, which paints the edited phrase.
        UIViewLock views(state.phraseEditor != nullptr ? state.phraseEditor->Window() : nullptr);
        phrase->ConvertToEdited(true);
    }
    const Chord chord = RenderChord(state);
    const Scale scale = state.phraseEditor != nullptr ? state.phraseEditor->GetScale() : Scale();
    const float tempo = state.tempo ? state.tempo() : 120.0f;
    Song* song =
        CreatePhraseCopyPreviewSong(phrase, tempo, &chord, &scale, instrument, 1, state.chordType == 1, 0);
    if (song == nullptr) {
        PopUpPlay(state);
        return;
    }
    if (Track* track = song->TrackAt(0); track != nullptr && state.previewAsPitched != 0) {
        // A drum instrument's track would play the notes as drum rows.
        track->SetKind(Track::kInstrumentTrack);
        track->useMasterVoicing = 0;
        track->voicingMode = Chord::kGuitarChord;
    }
    song->InvalidateRange(0, 0x7FFFFF, true);
    if (state.sendProgramChanges)
        state.sendProgramChanges(song);
    engine->PrepareSongPreview(song);
    // Cleared before the player is cued or started. Doing it later could wipe out the end report
    // of a very short phrase, and the button and marker would then never be reset.
    gStatus.ended.store(false);
    const int32 start = state.phraseRuler != nullptr ? state.phraseRuler->Position() : 0;
    gStatus.tick.store(start);
    auto* player = new SongPlayer(song, true, false, true);
    player->SetCallbacks(&PreviewPosition, &PreviewEnded, nullptr);
    // A rendered preview is cued before the engine has it: once added, the engine may render or delete it
    // on its own threads. A MIDI one starts on the clock, which sends to the engine's player.
    if (instrument->kind == Instrument::kMidi) {
        engine->AddPlayer(player, kPhrasePreviewKey);
        player->Start(start, 0, -1, state.loopPreview > 0);
    } else {
        player->Cue(start, 0, -1, state.loopPreview > 0);
        engine->AddPlayer(player, kPhrasePreviewKey);
    }
    if (state.playButton != nullptr)
        state.playButton->SetValue(1);
    // The ruler's follower moves the marker with the player's reports.
    if (state.phraseRuler != nullptr) {
        // The lambda captures nothing and reads only the global status, so the ruler can keep
        // calling it without depending on the panel state or the player.
        state.phraseRuler->SetPositionCallback([] { return gStatus.tick.load(); });
        state.phraseRuler->FollowPlayback(true, start, -1);
    }
    if (state.recordLooper && state.recordLooper() != nullptr) {
        if (state.followTimer == nullptr)
            state.followTimer = std::make_unique<CxTimerList>();
        // Starting again before the old timer is gone would leave two of them posting, so the id
        // is removed first. The 40000 microsecond period gives about 25 marker updates a second.
        state.followTimer->RemoveTimer(kFollowTimerId);
        state.followTimer->AddTimer(&FollowTick, &state, kFollowTimerId, kFollowInterval, kFollowInterval, 0);
    }
}

// Handles one posted follow message. The end is checked first, then whether a player is still
// running, and only then is the marker moved to the last reported tick.
bool FollowPreview(PhraseEditorPanelState& state) {
    // The ruler lays its element out again when the marker scrolls it: under the window's view lock.
    auto moveMarker = [&state](int32 tick, bool pause) {
        TimelineRuler* ruler = state.phraseRuler;
        if (ruler == nullptr)
            return;
        UIWindow* window = ruler->Window();
        // LockViews can fail, so the result is remembered and UnlockViews is called only for a
        // lock that was really taken.
        const bool held = window != nullptr && window->LockViews();
        // Following is switched off before the marker is set, since the ruler's follower reads
        // gStatus.tick, which still holds the last played position and could pull the marker away
        // from 0.
        if (pause)
            ruler->FollowPlayback(false);
        ruler->SetPosition(tick, false);
        if (held)
            window->UnlockViews();
    };
    // Reading and clearing in one step makes the end count once: a second follow message still in
    // the queue does not reset the marker and button again.
    if (gStatus.ended.exchange(false)) {
        moveMarker(0, true);
        PopUpPlay(state);
        if (state.followTimer != nullptr)
            state.followTimer->RemoveTimer(kFollowTimerId);
        return false;
    }
    if (!PreviewPlaying())
        return false;
    moveMarker(gStatus.tick.load(), false);
    return true;
}

std::unique_ptr<NoteAudition> MakeNoteAudition(PhraseEditorPanelState& state) {
    // The result refers to the state passed in, and the state may own it through its audition
    // field.
    return std::make_unique<PanelNoteAudition>(state);
}

} // namespace PhraseEditorPanel
