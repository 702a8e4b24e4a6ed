#include "App/Shell/ChordPreviews.h"

#include "App/ChordSelector/PreviewCounter.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Song/PreviewSongs.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxLock.h"

#include <algorithm>
#include <mutex>

namespace ChordPreviews {

namespace {

// Called by the render thread at the player's end: it only marks the end for the counter.
void PreviewPlayerStopped(void*) {
    PreviewCounter::MarkPreviewEnded();
}

// The song's active track (the first that takes live MIDI input), else its first unmuted track; an
// active track that is muted gives way to the first unmuted one.
const Track* ActiveTrack(const Song& song) {
    const Track* active = song.MidiInputTrackAt(0);
    if (active != nullptr && !active->IsMuted())
        return active;
    for (int32 i = 0; i < song.CountTracks(); ++i) {
        const Track* track = song.TrackAt(i);
        if (track != nullptr && !track->IsMuted())
            return track;
    }
    return nullptr;
}

const Instrument* LibraryInstrument(const PreviewChannel& channel) {
    if (gInstrumentDB == nullptr || channel.instrument.Length() == 0)
        return nullptr;
    return gInstrumentDB->FindInstrument(channel.group.Text(), channel.instrument.Text());
}

Song* Build(VARNEditor* editor, uint32 options, const ChordProgression& progression, const Scale* scale) {
    if ((options & kPreviewOptionSources) == 0 || editor == nullptr)
        return nullptr;
    const EditorPreferences& p = editor->prefs;
    const PreviewChannel& chordChannel = p.previews[EditorPreferences::kChordPreview];
    const PreviewChannel& bassChannel = p.previews[EditorPreferences::kBassPreview];
    PreviewVoices voices;
    voices.octave = editor->settings.chord_preview_from_c4 != 0 ? 1 : 0;
    voices.bassLow = std::clamp(p.basslowestnote, 0, 115);
    voices.chordChannel = chordChannel.channel;
    voices.bassChannel = bassChannel.channel;

    Song* current = LockCurrentSong(editor);
    if (current != nullptr)
        voices.tempo = current->TempoAtTick(0);
    const Track* active = nullptr;
    if ((options & kPreviewOptionActiveTrack) != 0) {
        active = current != nullptr ? ActiveTrack(*current) : nullptr;
        if (active == nullptr)
            editor->ShowAlert(kNoUnmutedTrack);
    }
    Song* built = nullptr;
    bool missing = false;
    {
        // The library's lookups and the track copies run with its lock, when the library has one.
        CxAutoLock guard(gInstrumentDB != nullptr ? gInstrumentDB->lock.get() : nullptr);
        if (gInstrumentDB == nullptr || guard.IsLocked() || gInstrumentDB->lock == nullptr) {
            if (active != nullptr) {
                voices.chord = &active->GetInstrument();
                voices.chordChannel = active->GetMidiChannel();
            } else if (chordChannel.instrument.Length() == 0) {
                missing = true;
            } else {
                // A chosen instrument the library no longer has plays as its default one.
                voices.chord = LibraryInstrument(chordChannel);
            }
            voices.bass = LibraryInstrument(bassChannel);
            if (!missing)
                built = BuildProgressionPreviewSong(options, &progression, scale, voices);
        }
    }
    if (current != nullptr)
        UnlockSong(current);
    if (missing)
        editor->ShowAlert(kNoChordInstrument);
    return built;
}

} // namespace

void Install(VARNEditor* editor) {
    if (editor == nullptr) {
        PreviewCounter::SetPreviewFunctions(nullptr, nullptr, nullptr);
        return;
    }
    PreviewCounter::SetPreviewFunctions(
        [editor](uint32 flags, const Chord& chord, const Scale* scale) {
            return PreviewSelection(editor, flags, chord, scale);
        },
        [](uint32 flags) { StopChordPreview(flags); },
        [] { StopChordPreview(kPreviewOptionSources); });
}

bool PreviewSelection(VARNEditor* editor, uint32 options, const Chord& chord, const Scale* scale) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    if ((options & kPreviewOptionSources) == 0 || editor == nullptr || engine == nullptr)
        return false;
    // A preview replaces the one before; the composition's own playback keeps previews quiet.
    StopChordPreview(options);
    if (engine->IsAnyPlayerRunning())
        return false;
    if ((options & (kPreviewOptionChord | kPreviewOptionChordAndBass)) == 0)
        return true;
    ChordProgression one;
    Chord held = Chord::ChordCopy(&chord);
    held.length = kHeldChordTicks;
    one.AddChord(held);
    Song* song = Build(editor, options, one, scale);
    if (song == nullptr)
        return false;
    // The preview's MIDI tracks get their bank and program here.
    engine->PrepareSongPreview(song);
    auto* player = new SongPlayer(song, true, true, true);
    player->SetCallbacks(nullptr, &PreviewPlayerStopped, nullptr);
    engine->AddPlayer(player, kChordPreviewKey);
    player->Cue(0, 0, -1, false);
    return true;
}

void StopChordPreview(uint32 options) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    if ((options & kPreviewOptionSources) == 0 || engine == nullptr)
        return;
    PreviewCounter::previewEnd.store(0);
    // Under the engine lock no render pass can dispose of the player while it is stopped.
    std::lock_guard guard(engine->EngineLock());
    for (int32 i = 0; i < engine->CountPlayers(); ++i) {
        SongPlayer* player = engine->PlayerAt(i);
        if (player->key == kChordPreviewKey && player->running.load())
            player->Stop();
    }
}

Song* BuildProgressionPreview(VARNEditor* editor, uint32 options, const ChordProgression& progression,
                              const Scale& scale) {
    return Build(editor, options, progression, &scale);
}

} // namespace ChordPreviews
