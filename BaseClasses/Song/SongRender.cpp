// The song's side of playback: every changed track brought up to date, then a tick range of every
// selected track rendered into that track's event list of the other render slot. Two slots make a
// repeated request for an unchanged range cost only the pass over clean tracks.

#include "BaseClasses/Song/Song.h"

#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongUpdater.h"

#include <algorithm>
#include <climits>

namespace {

constexpr uint8 kTimingClock = 0xF8;
constexpr int32 kClocksPerBeat = 24;
constexpr int32 kTicksPerBeat = 256;
constexpr int32 kMaxDeferredRounds = 64;

// i x 256 / 24 to the nearest tick.
int32 ClockOffset(int32 i) {
    return (i * kTicksPerBeat + kClocksPerBeat / 2) / kClocksPerBeat;
}

// From the last clock position at or before from, every position below to.
void AddClocks(MIDIEventList& list, int32 from, int32 to) {
    const int32 r = ((from % kTicksPerBeat) + kTicksPerBeat) % kTicksPerBeat;
    const int32 f = r % 32;
    int32 index = 3 * (r / 32) + (f >= 11 && f <= 20 ? 1 : 0) + (f >= 21 ? 2 : 0);
    int64 beat = int64(from) - r;
    for (int64 at = beat + ClockOffset(index); at < to; at = beat + ClockOffset(index)) {
        list.AddEvent(int32(at), kTimingClock, 0, 0);
        if (++index == kClocksPerBeat) {
            index = 0;
            beat += kTicksPerBeat;
        }
    }
}

// Whether a render with the kind mask writes the track's lists.
bool RendersKind(const Track& track, uint32 kindMask) {
    const int32 kind = track.GetInstrumentKind();
    return kindMask == 0 || (kind >= 0 && kind <= 31 && (kindMask & (1u << kind)) != 0);
}

} // namespace

bool Song::TryTakeEventLists(int32 slot, uint32 kindMask) {
    for (int32 i = 0; i < tracks.CountItems(); ++i) {
        Track* track = tracks.ItemAt(i);
        if (!RendersKind(*track, kindMask) || track->EventListAt(slot).TryLock())
            continue;
        for (int32 k = i - 1; k >= 0; --k) {
            if (RendersKind(*tracks.ItemAt(k), kindMask))
                tracks.ItemAt(k)->EventListAt(slot).Unlock();
        }
        return false;
    }
    return true;
}

// Last taken, first released: the debug lock-order table keeps only the first few a thread holds.
void Song::ReleaseEventLists(int32 slot, uint32 kindMask) {
    for (int32 i = tracks.CountItems() - 1; i >= 0; --i) {
        if (RendersKind(*tracks.ItemAt(i), kindMask))
            tracks.ItemAt(i)->EventListAt(slot).Unlock();
    }
}

bool Song::RenderChangedTracks() {
    if (IsRestrictedToOtherThread())
        return false;
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return false;
    // Edits made from here on are asked for again; a track that stays dirty (its lock was busy) below.
    editedForPlayback.store(false, std::memory_order_release);
    UpdateStructure();
    bool changed = false;
    for (int32 i = 0; i < tracks.CountItems(); ++i) {
        Track* track = tracks.ItemAt(i);
        track->updatedInPass = false;
        track->deferredPhrases.MakeEmpty();
        changed = changed || track->IsDirty();
    }
    bool deferred = false;
    for (int32 i = 0; i < tracks.CountItems(); ++i) {
        Track* track = tracks.ItemAt(i);
        // The clips the render thread mixes are a copy it never makes itself while the updater runs.
        if (track->GetKind() == Track::kAudioTrack)
            track->RefreshAudioImage();
        track->Update();
        track->updatedInPass = true;
        deferred = deferred || !track->deferredPhrases.IsEmpty();
    }
    // Phrases linked to phrases of later tracks, now that every track has been updated once.
    for (int32 round = 0; deferred && round < kMaxDeferredRounds; ++round) {
        deferred = false;
        for (int32 i = 0; i < tracks.CountItems(); ++i) {
            Track* track = tracks.ItemAt(i);
            if (track->deferredPhrases.IsEmpty())
                continue;
            CxList pending(track->deferredPhrases);
            track->deferredPhrases.MakeEmpty();
            int64 first = INT64_MAX;
            int64 last = INT64_MIN;
            for (int32 k = 0; k < pending.CountItems(); ++k) {
                const auto* phrase = static_cast<const Phrase*>(pending.ItemAt(k));
                first = std::min<int64>(first, phrase->start);
                last = std::max<int64>(last, int64(phrase->start) + phrase->SourceLength());
            }
            track->WidenDirtyRange(int32(std::clamp<int64>(first, INT32_MIN, INT32_MAX)),
                                   int32(std::clamp<int64>(last, INT32_MIN, INT32_MAX)));
            track->Update();
            deferred = deferred || !track->deferredPhrases.IsEmpty();
        }
    }
    for (int32 i = 0; i < tracks.CountItems(); ++i) {
        const Track* track = tracks.ItemAt(i);
        if (track->GetKind() != Track::kAudioTrack && track->IsDirty())
            NoteEdited();
    }
    return changed;
}

bool Song::TryRenderChangedTracks() {
    if (IsRestrictedToOtherThread())
        return false;
    CxTryLock guard(mLock);
    if (!guard.IsLocked())
        return false;
    if (RenderChangedTracks()) {
        renderFrom[0] = renderFrom[1] = 0;
        renderTo[0] = renderTo[1] = 0;
    }
    return true;
}

bool Song::NeedsRenderUpdate() const {
    if (structureDirty != 0 || layoutDirty != 0 || tempoMapDirty != 0 || tempoMapRebuildWanted.load())
        return true;
    for (int32 i = 0; i < tracks.CountItems(); ++i) {
        const Track* track = tracks.ItemAt(i);
        // An audio track renders no phrases (Update leaves it as it is); its clips are copied instead.
        if (track->GetKind() == Track::kAudioTrack ? track->AudioImageStale() : track->IsDirty())
            return true;
    }
    return false;
}

int32 Song::RenderRange(int32 from, int32 to, uint32 kindMask, bool filterSelection) {
    if (IsRestrictedToOtherThread())
        return 0;
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return 0;
    return RenderRangeHeld(from, to, kindMask, filterSelection, true);
}

int32 Song::TryRenderRange(int32 from, int32 to, uint32 kindMask, bool filterSelection) {
    CxTryLock guard(mLock);
    if (!guard.IsLocked())
        return -1;
    return RenderRangeHeld(from, to, kindMask, filterSelection, false);
}

int32 Song::RenderRangeHeld(int32 from, int32 to, uint32 kindMask, bool filterSelection, bool mayWait) {
    // Regenerating allocates and waits for the tracks: the render thread leaves it to the song updater,
    // keeping the lists it has meanwhile.
    if (!mayWait && SongUpdater::IsRunning() && NeedsRenderUpdate()) {
        SongUpdater::Request(this);
        return -1;
    }
    const bool changed = RenderChangedTracks();
    const int32 current = CurrentRenderSlot() & 1;
    const int32 other = 1 - current;
    if (from == renderFrom[current] && to == renderTo[current]) {
        if (!changed)
            return 1;
    } else if (from == renderFrom[other] && to == renderTo[other] && !changed) {
        SetRenderSlot(other);
        return 1;
    }
    // The render thread waits for no list (another thread may be reading one): every list the range goes
    // into is taken at once, or none is and the range is refused, the lists kept as they are. Tracks just
    // brought up to date no longer match either slot's range.
    if (!mayWait && !TryTakeEventLists(other, kindMask)) {
        if (changed)
            renderFrom[0] = renderFrom[1] = renderTo[0] = renderTo[1] = 0;
        return -1;
    }
    SetRenderSlot(other);
    renderFrom[other] = from;
    renderTo[other] = to;
    int32 count = 0;
    bool clockTrackSeen = false;
    const bool sendClock = ModelSettings::Get(ModelSetting::kSendMidiClock) != 0;
    for (int32 i = 0; i < tracks.CountItems(); ++i) {
        Track* track = tracks.ItemAt(i);
        if (!RendersKind(*track, kindMask))
            continue;
        const int32 kind = track->GetInstrumentKind();
        MIDIEventList& list = track->EventListAt(other);
        track->RenderToEvents(from, to, &list, filterSelection);
        count += list.CountEvents();
        if (kind == Track::kMidiInstrument && !clockTrackSeen) {
            clockTrackSeen = true;
            if (sendClock)
                AddClocks(list, from, to);
        }
    }
    if (!mayWait)
        ReleaseEventLists(other, kindMask);
    return count;
}

void Song::SetSelectionPlaybackMode(int32 mode) {
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return;
    selectionPlaybackMode = mode >= 0 && mode <= 2 ? mode : 0;
    renderFrom[0] = renderFrom[1] = 0;
    renderTo[0] = renderTo[1] = 0;
    NoteEdited();
}

void Song::InvalidateRange(int32 from, int32 to, bool regenerate) {
    NoteEdited();
    for (int32 i = 0; i < tracks.CountItems(); ++i)
        tracks.ItemAt(i)->InvalidateRange(from, to, regenerate);
    SetRenderSlot(0);
    renderFrom[0] = renderFrom[1] = 0;
    renderTo[0] = renderTo[1] = 0;
    root->ApplyVoiceLeading(root->voiceLeadingMode);
}

void Song::RefreshAllTracks() {
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return;
    for (int32 i = 0; i < tracks.CountItems(); ++i)
        tracks.ItemAt(i)->RefreshAllPhrases(false);
}

void Song::CollectOutputIds(std::vector<int32>& out) const {
    out.clear();
    for (int32 i = 0; i < tracks.CountItems(); ++i) {
        const Track* track = tracks.ItemAt(i);
        if (track->GetInstrumentKind() != Track::kMidiInstrument)
            continue;
        // The port the player sends the track's notes to, companion or device, so that silencing reaches
        // them there (an output instrument's program is no port).
        const int32 port = track->midiPort;
        if (std::find(out.begin(), out.end(), port) == out.end())
            out.push_back(port);
    }
}

void Song::ResolveAllTracks() {
    for (int32 i = 0; i < tracks.CountItems(); ++i) {
        Track* track = tracks.ItemAt(i);
        track->DeselectPhrases();
        track->UpdateRange(0, Track::kWholeSong);
    }
}

void Song::DescribeSharedInstruments(CxOwningList<SharedInstrumentEntry>& out) {
    out.ownsItems = true;
    out.MakeEmpty();
    for (int32 i = 0; i < tracks.CountItems(); ++i) {
        Track* track = tracks.ItemAt(i);
        VSTiInstance* instance = track->GetInstrument().GetVSTi();
        if (track->GetInstrumentKind() != Track::kVstInstrument || instance == nullptr)
            continue;
        SharedInstrumentEntry* entry = nullptr;
        for (int32 k = 0; k < out.CountItems() && entry == nullptr; ++k) {
            if (out.ItemAt(k)->instance == instance)
                entry = out.ItemAt(k);
        }
        const CxString shown = track->GetDisplayName();
        if (entry != nullptr) {
            if (entry->count < 3)
                entry->text += CxString(", '%s'", shown.Text());
            ++entry->count;
            continue;
        }
        entry = new SharedInstrumentEntry();
        entry->name = track->GetInstrument().file;
        entry->text = CxString("%s (existing instance used in '%s'", entry->name.Text(), shown.Text());
        entry->instance = instance;
        entry->count = 1;
        out.AddItem(entry);
    }
}

void Song::AddMidiClockEvents(MIDIEventList* list, int32 from, int32 to) {
    if (list != nullptr && ModelSettings::Get(ModelSetting::kSendMidiClock) != 0)
        AddClocks(*list, from, to);
}
