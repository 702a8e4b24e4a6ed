#include "App/Shell/ChordPreviews.h"

#include "App/ChordSelector/ChordMessages.h"
#include "App/ChordSelector/PreviewCounter.h"
#include "App/MusicControls/UIChordController.h"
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
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>

namespace ChordPreviews {

namespace {

// Called by the render thread at the player's end: it only marks the end for the counter.
void PreviewPlayerStopped(void*) {
    PreviewCounter::MarkPreviewEnded();
}

constexpr const char* kNoActiveTrack =
    "There is no active track. The first non-muted track is used for preview.";
constexpr const char* kMutedActiveTrack =
    "The active track is muted. The first non-muted track is used for preview.";
// Each of the two notices at most once in two minutes.
constexpr int64 kNoticeInterval = 120LL * 1000000LL;
std::atomic<int64> gNoActiveShown{0};
std::atomic<int64> gMutedShown{0};

bool NoticeDue(std::atomic<int64>& shown) {
    const int64 now = SystemTime();
    const int64 last = shown.load();
    if (last != 0 && now - last <= kNoticeInterval)
        return false;
    shown.store(now);
    return true;
}

// The song's active track (the first that takes live MIDI input), else its first unmuted track; an
// active track that is muted gives way to the first unmuted one. The notice of the fallback, if any.
const Track* ActiveTrack(const Song& song, const char** notice) {
    const Track* active = song.MidiInputTrackAt(0);
    if (active != nullptr && !active->IsMuted())
        return active;
    if (NoticeDue(active == nullptr ? gNoActiveShown : gMutedShown))
        *notice = active == nullptr ? kNoActiveTrack : kMutedActiveTrack;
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

// The preview's song as the maker builds it for the voices the options choose.
Song* Build(VARNEditor* editor, uint32 options, const std::function<Song*(const PreviewVoices&)>& make) {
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
        const char* notice = nullptr;
        active = current != nullptr ? ActiveTrack(*current, &notice) : nullptr;
        if (current == nullptr && NoticeDue(gNoActiveShown))
            notice = kNoActiveTrack;
        if (notice != nullptr)
            editor->ShowInfoAlert(notice);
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
                built = make(voices);
        }
    }
    if (current != nullptr)
        UnlockSong(current);
    if (missing)
        editor->ShowAlert(kNoChordInstrument);
    return built;
}

// Plays the song under the key through a temporary player whose end only marks the counter.
void PlayPreview(RTAudioEngine& engine, Song* song, uint64 key) {
    engine.PrepareSongPreview(song);
    auto* player = new SongPlayer(song, true, true, true);
    player->SetCallbacks(nullptr, &PreviewPlayerStopped, nullptr);
    engine.AddPlayer(player, key);
    player->Cue(0, 0, -1, false);
}

// Stops what plays under the key; true when something did.
bool StopUnder(RTAudioEngine& engine, uint64 key) {
    bool stopped = false;
    // Under the engine lock no render pass can dispose of the player while it is stopped.
    std::lock_guard guard(engine.EngineLock());
    for (int32 i = 0; i < engine.CountPlayers(); ++i) {
        SongPlayer* player = engine.PlayerAt(i);
        if (player->key == key && player->running.load()) {
            player->Stop();
            stopped = true;
        }
    }
    return stopped;
}

// A controller's (or a given chord's) preview through the chord or scale preview instrument.
void PreviewThroughInstrument(VARNEditor* editor, int32 which, const Chord* chord, const Scale* scale,
                              uint64 key) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    const PreviewChannel& channel = editor->prefs.previews[which];
    if (channel.instrument.Length() == 0) {
        editor->ShowAlert(which == EditorPreferences::kScalePreview ? kNoScaleInstrument
                                                                    : kNoChordInstrument);
        return;
    }
    if (engine == nullptr)
        return;
    Song* song = nullptr;
    {
        CxAutoLock guard(gInstrumentDB != nullptr ? gInstrumentDB->lock.get() : nullptr);
        if (gInstrumentDB != nullptr && !guard.IsLocked() && gInstrumentDB->lock != nullptr)
            return;
        const Instrument* instrument = LibraryInstrument(channel);
        song = chord != nullptr ? CreateChordPreviewSong(chord, nullptr, instrument)
                                : CreateScalePreviewSong(scale, nullptr, instrument);
    }
    if (song == nullptr)
        return;
    if (Track* track = song->CountTracks() > 0 ? song->TrackAt(0) : nullptr)
        track->SetMidiChannel(uint8(std::clamp(channel.channel, 1, 16)));
    PlayPreview(*engine, song, key);
}

} // namespace

bool HandlePreviewCommand(VARNEditor* editor, CxMessage* message) {
    const uint32 what = message->what;
    const bool chordCommand = what == FourCC("prCh") || what == FourCC("PECp");
    const bool scaleCommand = what == FourCC("prSc") || what == FourCC("CASp") || what == FourCC("PESp");
    if (what == FourCC("ChPV")) {
        Chord chord;
        if (FindChord(*message, "chord", chord))
            PreviewThroughInstrument(editor, EditorPreferences::kChordPreview, &chord, nullptr,
                                     kGivenChordKey);
        return true;
    }
    if (!chordCommand && !scaleCommand)
        return false;
    void* pointer = nullptr;
    if (message->FindPointer(chordCommand ? "chordcontroller" : "scalecontroller", &pointer) != kCxOk ||
        pointer == nullptr)
        return true;
    const uint64 key = uint64(reinterpret_cast<uintptr_t>(pointer));
    // A second command for the same controller while its preview plays stops it.
    if (RTAudioEngine* engine = RTAudioEngine::Get(); engine != nullptr && StopUnder(*engine, key))
        return true;
    if (chordCommand) {
        const auto* controller = static_cast<UIChordController*>(pointer);
        PreviewThroughInstrument(editor, EditorPreferences::kChordPreview, &controller->chord, nullptr, key);
    } else {
        const auto* controller = static_cast<ScaleController*>(pointer);
        PreviewThroughInstrument(editor, EditorPreferences::kScalePreview, nullptr, &controller->scale, key);
    }
    return true;
}

void Install(VARNEditor* editor) {
    if (editor == nullptr) {
        PreviewCounter::SetPreviewFunctions(nullptr, nullptr, nullptr);
        return;
    }
    PreviewCounter::SetPreviewFunctions(
        [editor](uint32 flags, const Chord& chord, const Scale* scale) {
            return PreviewSelection(editor, flags, chord, scale);
        },
        [](uint32 flags) { StopChordPreview(flags); }, [] { StopChordPreview(kPreviewOptionSources); });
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
    Song* song = Build(editor, options, [&](const PreviewVoices& voices) {
        return BuildChordPreviewSong(options, chord, scale, voices, kHeldChordTicks);
    });
    if (song == nullptr)
        return false;
    PlayPreview(*engine, song, kChordPreviewKey);
    return true;
}

void StopChordPreview(uint32 options) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    if ((options & kPreviewOptionSources) == 0 || engine == nullptr)
        return;
    PreviewCounter::previewEnd.store(0);
    StopUnder(*engine, kChordPreviewKey);
}

Song* BuildProgressionPreview(VARNEditor* editor, uint32 options, const ChordProgression& progression,
                              const Scale& scale) {
    return Build(editor, options, [&](const PreviewVoices& voices) {
        return BuildProgressionPreviewSong(options, &progression, &scale, voices);
    });
}

} // namespace ChordPreviews
