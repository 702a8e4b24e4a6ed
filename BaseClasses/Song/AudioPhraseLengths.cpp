/*
 * Finds the ticks an audio phrase covers by turning its start into a sample position, adding the
 * clip's frames and turning the sum back into a tick. A change of engine rate works out the clips'
 * tempos under the old rate, reads the clips again under the new one and then runs the length
 * update. That update is called with the song lock already held, so the lock must admit its own
 * thread a second time.
 */
#include "BaseClasses/Song/AudioPhraseLengths.h"

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxLock.h"

#include <algorithm>
#include <vector>

bool UpdateAudioPhraseLengths(Song& song) {
    CxAutoLock guard(song.GetLock());
    if (!guard.IsLocked())
        return false;
    song.RebuildTempoMap();
    bool any = false;
    for (int32 t = 0; t < song.CountTracks(); ++t) {
        Track* track = song.TrackAt(t);
        if (track == nullptr || track->GetKind() != Track::kAudioTrack)
            continue;
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
            Phrase* phrase = track->TrackPhraseAt(i);
            // The clip is held by the first phrase of a chain of copies, and plays in engine samples.
            const Phrase* root = phrase;
            // The bound of 65536 links ends the walk even if the sources formed a loop.
            for (int32 depth = 0; root->source != nullptr && depth < (1 << 16); ++depth)
                root = root->source;
            any = true;
            if (root->definition.frames <= 0)
                continue;
            const int64 end = song.TickToSample(phrase->start) + root->definition.frames;
            // A clip shorter than a tick still gives its phrase a length of 1.
            phrase->SetLength(std::max(1, song.SampleToTick(end) - phrase->start));
        }
    }
    return any;
}

bool ReloadAudioClipsAtRate(Song* song, int32 rate) {
    const int32 previous = Song::EngineSampleRate();
    if (rate <= 0 || rate == previous)
        return false;
    if (song == nullptr) {
        Song::SetEngineSampleRate(rate);
        return false;
    }
    CxAutoLock guard(song->GetLock());
    if (!guard.IsLocked())
        return false;
    // The tempo each clip was read at follows from its length at the rate it was read for.
    std::vector<std::pair<PhraseDefinition*, float>> clips;
    for (int32 t = 0; t < song->CountTracks(); ++t) {
        Track* track = song->TrackAt(t);
        if (track == nullptr || track->GetKind() != Track::kAudioTrack)
            continue;
        for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
            Phrase* phrase = track->TrackPhraseAt(i);
            PhraseDefinition& clip = phrase->definition;
            if (phrase->source != nullptr || clip.audiofile.Length() == 0 || clip.frames <= 0)
                continue;
            // 1024 ticks (4 beats of 256) over 88200 frames at 44100 Hz last 2 seconds, which is
            // 120 beats a minute; the 128 term adds 0.5.
            const double tempo =
                (double(previous) * 60.0 * double(clip.length) + 128.0 * double(clip.frames)) /
                (256.0 * double(clip.frames));
            clips.emplace_back(&clip, float(tempo));
        }
    }
    // The old rate is part of the tempo formula, so the new one is set only after the loop has
    // gathered the tempos.
    Song::SetEngineSampleRate(rate);
    for (const auto& [clip, tempo] : clips)
        clip->LoadAudio(tempo);
    song->InvalidateTempoMap();
    UpdateAudioPhraseLengths(*song);
    return !clips.empty();
}
