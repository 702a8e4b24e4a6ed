#include "BaseClasses/Audio/SongPlayerSource.h"

#include "BaseClasses/Core/MIDIEventList.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongUpdater.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxThread.h"

#include <algorithm>

namespace {

constexpr float kDefaultTempo = 120.0f;
constexpr size_t kKeys = 128;

} // namespace

SongPlayerSource::SongPlayerSource(Song* playedSong, bool owns) : song(playedSong), ownsSong(owns) {
    held.reserve(kKeys);
}

SongPlayerSource::~SongPlayerSource() {
    if (ownsSong)
        delete song;
}

void SongPlayerSource::SetSampleRate(int32 rate) {
    // A rebuild of the map during playback (an edit) takes the engine's rate again.
    if (rate != Song::kMicrosecondRate)
        Song::SetEngineSampleRate(rate);
    song->UpdateStructure();
    song->SetTempoMapRate(nullptr, rate);
}

int64 SongPlayerSource::TickToSample(int32 tick) {
    return song->TickToSample(tick);
}

uint32 SongPlayerSource::TempoMapSerial() {
    return song->TempoMapSerial();
}

int32 SongPlayerSource::SampleToTick(int64 sample) {
    return song->SampleToTick(sample);
}

float SongPlayerSource::TempoAtTick(int32 tick) {
    return song->TempoAtTick(tick);
}

float SongPlayerSource::FragmentTempoAt(int32 tick) {
    const SongFragment* fragment = song->FragmentAt(tick, -1);
    return fragment != nullptr ? fragment->GetTempo() : kDefaultTempo;
}

int32 SongPlayerSource::LengthTicks() {
    // The render thread asks too: the published map knows the end without the fragment tree.
    if (const int32 end = song->TempoMapEndTick(); end >= 0)
        return end;
    const SongFragment* root = song->GetRoot();
    return root != nullptr ? root->length : 0;
}

void SongPlayerSource::RenderRange(int32 fromTick, int32 toTick) {
    song->RenderRange(fromTick, toTick, 0, true);
}

bool SongPlayerSource::TryRenderRange(int32 fromTick, int32 toTick) {
    return song->TryRenderRange(fromTick, toTick, 0, true) >= 0;
}

void SongPlayerSource::AskForEditedUpdate() {
    // Without an updater (the model's tests) the window's render brings the song up to date itself.
    if (song->IsEditedForPlayback() && SongUpdater::IsRunning())
        SongUpdater::Request(song);
}

void SongPlayerSource::SetRootChord(const Chord& chord) {
    if (SongFragment* root = song->GetRoot())
        root->chord = chord;
    if (Track* first = song->TrackAt(0))
        first->InvalidateRange(0, Track::kWholeSong, true);
}

bool SongPlayerSource::TryHoldTracks() {
    if (!song->tracks.TryHoldForRender())
        return false;
    if (holds++ == 0) {
        holder.store(CurrentThreadId(), std::memory_order_relaxed);
        // The fields change under the song lock: copied only while it is free, else the last copy stays.
        CxTryLock free(song->GetLock());
        if (free.IsLocked()) {
            bool anySolo = false;
            for (int32 i = 0; i < song->CountTracks() && !anySolo; ++i)
                anySolo = song->TrackAt(i)->IsSolo();
            bool clipsChanged = false;
            for (int32 i = 0; i < song->CountTracks(); ++i) {
                Track* track = song->TrackAt(i);
                track->CopyRenderImage(anySolo);
                clipsChanged =
                    clipsChanged || (track->GetKind() == Track::kAudioTrack && track->AudioImageStale());
            }
            // A new copy of the clips allocates: the song updater makes it, or without one (the model's
            // tests) this thread.
            if (clipsChanged && SongUpdater::IsRunning()) {
                SongUpdater::Request(song);
            } else if (clipsChanged) {
                for (int32 i = 0; i < song->CountTracks(); ++i) {
                    if (song->TrackAt(i)->GetKind() == Track::kAudioTrack)
                        song->TrackAt(i)->RefreshAudioImage();
                }
            }
        }
    }
    return true;
}

void SongPlayerSource::ReleaseTracks() {
    if (--holds == 0)
        holder.store(0, std::memory_order_relaxed);
    song->tracks.ReleaseForRender();
}

bool SongPlayerSource::HoldSong() {
    // The render thread inside its block reads the copies it made: it never waits for the song.
    if (holder.load(std::memory_order_relaxed) == CurrentThreadId())
        return true;
    return song->GetLock().LockIfPermitted();
}

void SongPlayerSource::ReleaseSong() {
    if (holder.load(std::memory_order_relaxed) != CurrentThreadId())
        song->GetLock().Unlock();
}

int32 SongPlayerSource::CountTracks() {
    return song->CountTracks();
}

bool SongPlayerSource::GetTrack(int32 index, PlayerTrack& out) {
    Track* track = song->TrackAt(index);
    if (track == nullptr)
        return false;
    // The render thread reads what it copied while it held the song; other threads the fields.
    if (holder.load(std::memory_order_relaxed) == CurrentThreadId()) {
        const Track::RenderImage& image = track->GetRenderImage();
        if (image.kind < 0)
            return false;
        out.kind = image.kind;
        out.muted = image.muted;
        out.channel = image.channel;
        out.outputId = uint32(image.port);
        out.bridgePort = image.port;
        out.vsti = image.vsti;
        out.soundFontId = image.soundFontId;
        return true;
    }
    const Instrument& instrument = track->GetInstrument();
    // An audio track plays its clips whatever instrument it names.
    out.kind = track->GetKind() == Track::kAudioTrack ? PlayerTrack::kAudio : track->GetInstrumentKind();
    out.muted = track->IsMuted();
    out.channel = track->GetMidiChannel();
    out.outputId = uint32(track->midiPort);
    // While bridged a MIDI track's port is the number of the companion that plays it.
    out.bridgePort = track->midiPort;
    out.vsti = instrument.GetVSTi();
    out.soundFontId = instrument.sfont_id;
    return true;
}

MIDIEventList* SongPlayerSource::TrackEvents(int32 index) {
    Track* track = song->TrackAt(index);
    return track != nullptr ? &track->GetEventList() : nullptr;
}

MIDIEventList* SongPlayerSource::LockTrackEvents(int32 index, bool wait) {
    MIDIEventList* list = TrackEvents(index);
    if (list == nullptr)
        return nullptr;
    return (wait ? list->LockIfPermitted() : list->TryLock()) ? list : nullptr;
}

void SongPlayerSource::UnlockTrackEvents(int32, MIDIEventList* list) {
    // The list taken, not the current one: a render may have switched the track's lists since.
    if (list != nullptr)
        list->Unlock();
}

bool SongPlayerSource::TakeTrackNotesOff(int32 index) {
    Track* track = song->TrackAt(index);
    return track != nullptr && track->TakeNotesOffRequest();
}

void SongPlayerSource::ResetTrackPlayback(int32 index) {
    if (Track* track = song->TrackAt(index))
        track->ResetPlaybackState();
}

void SongPlayerSource::CountTrackNote(int32 index, uint8 key, bool on) {
    if (Track* track = song->TrackAt(index))
        track->CountNoteEvent(int16(key), on);
}

int32 SongPlayerSource::TrackHeldNotes(int32 index, int16* keys, int32 max) {
    Track* track = song->TrackAt(index);
    if (track == nullptr)
        return 0;
    held.clear();
    track->CollectHeldNotes(held);
    const int32 count = std::min(int32(held.size()), max);
    std::copy(held.begin(), held.begin() + count, keys);
    return count;
}

void SongPlayerSource::MixTrackAudio(int32 index, int64 songSample, float* mix, int32 frames) {
    // The render thread holds the track list and plays the image as it was published; another thread (an
    // export, which holds nothing) plays the clips as they are now, holding the song.
    if (holder.load(std::memory_order_relaxed) == CurrentThreadId()) {
        if (Track* track = song->TrackAt(index))
            track->RenderAudio(songSample, mix, frames);
        return;
    }
    CxAutoLock guard(song->GetLock());
    if (!guard.IsLocked())
        return;
    if (Track* track = song->TrackAt(index)) {
        track->RefreshAudioImage();
        track->RenderAudio(songSample, mix, frames);
    }
}
