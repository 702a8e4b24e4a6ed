// The instances of compositions: connecting a loaded composition's tracks to them, handing them to
// another composition, releasing those no instrument refers to, and asking whether a state changed.
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"

#include <algorithm>

namespace {

// The track's instrument kind of a VST instrument.
constexpr int32 kVstInstrumentKind = 1;

} // namespace

int32 TrackVSTiInstrument::SavedInstanceId() const {
    return mTrack->pluginInstanceId;
}

VSTiInstance* TrackVSTiInstrument::Instance() const {
    return mTrack->GetInstrument().vsti;
}

void TrackVSTiInstrument::SetInstance(VSTiInstance* instance) {
    mTrack->ForgetRenderImage();
    mTrack->GetInstrument().vsti = instance;
}

bool TrackVSTiInstrument::SendsProgram() const {
    return mTrack->GetInstrument().send_bank_select == 1;
}

int32 TrackVSTiInstrument::Program() const {
    return mTrack->GetInstrument().program;
}

int32 TrackVSTiInstrument::BankMsb() const {
    return mTrack->GetInstrument().bank_msb;
}

int32 TrackVSTiInstrument::BankLsb() const {
    return mTrack->GetInstrument().bank_lsb;
}

int32 TrackVSTiInstrument::MidiChannel() const {
    return mTrack->GetInstrument().Channel();
}

bool VSTiRoster::HasChangedState(Song* song) {
    std::lock_guard<std::recursive_mutex> guard(mInstanceLock);
    return std::any_of(mRecords.begin(), mRecords.end(), [&](const VSTiInstanceRecord& record) {
        return record.song == song && record.instance && record.instance->stateChanged.load() != 0;
    });
}

void VSTiRoster::MoveSongInstances(Song* oldSong, Song* newSong) {
    {
        std::lock_guard<std::recursive_mutex> guard(mInstanceLock);
        for (VSTiInstanceRecord& record : mRecords)
            if (record.song == oldSong) {
                record.song = newSong;
                record.referenceCount = 0;
            }
    }
    if (!oldSong)
        return;
    for (int32 i = 0; i < oldSong->CountTracks(); ++i) {
        Track* track = oldSong->TrackAt(i);
        if (!track || track->GetInstrumentKind() != kVstInstrumentKind)
            continue;
        TrackVSTiInstrument own(track);
        VSTiTrackInstrument* instrument = mTrackInstrument ? mTrackInstrument(track) : &own;
        if (instrument && instrument->Instance())
            instrument->SetInstance(nullptr);
    }
}

void VSTiRoster::PassSongInstances(Song* from, Song* to) {
    if (from == nullptr || to == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> guard(mInstanceLock);
    for (VSTiInstanceRecord& record : mRecords)
        if (record.song == from)
            record.song = to;
}

void VSTiRoster::RelinkSong(Song* song) {
    if (!song)
        return;
    // The song's track list before the roster, in the order a track deleted under the list's lock
    // releases its instance: linking a track changes what the render copied of it, under the list's lock.
    const auto tracksGuard = song->tracks.LockForChange();
    std::lock_guard<std::recursive_mutex> guard(mInstanceLock);
    for (VSTiInstanceRecord& record : mRecords) {
        if (!record.instance)
            break;
        const bool shared = CreateNewInstanceOption(record.instance->fileName.Text()) == 0;
        for (int32 i = 0; i < song->CountTracks(); ++i) {
            Track* track = song->TrackAt(i);
            if (!track || track->GetInstrumentKind() != kVstInstrumentKind)
                continue;
            TrackVSTiInstrument own(track);
            VSTiTrackInstrument* instrument = mTrackInstrument ? mTrackInstrument(track) : &own;
            if (!instrument || instrument->SavedInstanceId() != record.id)
                continue;
            instrument->SetInstance(record.instance);
            ++record.referenceCount;
            if (!shared)
                record.ownerTrack = track->GetId();
            if (instrument->SendsProgram()) {
                const int32 channel = std::clamp(instrument->MidiChannel() - 1, 0, 15);
                record.instance->SendProgramChange(instrument->Program(), instrument->BankMsb(),
                                                   instrument->BankLsb(), uint8(channel));
            }
        }
    }
}

void VSTiRoster::ReleaseUnused(Song* song) {
    // The records go under the lock; the deletions wait for the main thread without it, since a call the
    // main thread is running may itself need the lock.
    std::vector<VSTiInstance*> unused;
    {
        std::lock_guard<std::recursive_mutex> guard(mInstanceLock);
        for (auto record = mRecords.begin(); record != mRecords.end();) {
            if (record->song == song && record->referenceCount <= 0) {
                unused.push_back(record->instance);
                record = mRecords.erase(record);
            } else {
                ++record;
            }
        }
    }
    for (VSTiInstance* instance : unused)
        DeleteInstance(instance);
}
