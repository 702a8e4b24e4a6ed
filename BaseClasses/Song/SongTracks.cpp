// Track creation beyond CreateTrack: a track after another, an audio track, a copy, the track clipboard,
// and the MIDI channel a track whose channel is chosen automatically gets.

#include "BaseClasses/Core/PhraseLibraryLookup.h"
#include "BaseClasses/Core/VariationLibraryLookup.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/LibraryVariation.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/EngineLinks.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace {

// New tracks draw their id from nextTrackId and enter the track list while mLock is held, which
// keeps ids distinct. Duplicating and pasting share one path: a track is written to a byte image,
// read back as a new track and then given a plug-in instance of its own if it needs one. A cut
// track moves to detachedTracks instead of being deleted. The chord track is filled from the leaf
// fragments of the song's tree, while TakeContentFrom exchanges whole trees between two songs and
// moves the phrases across.
constexpr int32 kChannels = 16;
constexpr const char* kDefaultTrackName = "{preset}";
constexpr const char* kAudioTrackName = "Audio";
constexpr const char* kChordInstrumentGroup = "DERoviv.oz2";
constexpr const char* kChordInstrumentName = "Piano";
constexpr const char* kChordPhraseName = "Chord Generator";
constexpr const char* kChordPhraseGroup = "Generators";

} // namespace

// Works on a copy, so the library's prototype stays unchanged. Values go to parameters by
// position: {1.0f, 1.0f} sets parameters 0 and 1, and the rest keep what the prototype had. The
// result is null when there is no library or it lacks the name, so callers test it before
// inserting.
std::unique_ptr<GeneratorDescriptor> LibraryVariation(const char* name, std::initializer_list<float> values) {
    const VariationLibraryLookup* library = VariationLibraryLookup::Current();
    const GeneratorDescriptor* prototype = nullptr;
    if (library == nullptr || library->CreateScriptVariation(name, &prototype) != 0 || prototype == nullptr)
        return nullptr;
    auto variation = std::make_unique<GeneratorDescriptor>(*prototype);
    int32 parameter = 0;
    for (float value : values)
        variation->SetValueAt(parameter++, 0, value);
    return variation;
}

// Appends when after is null, not in this song's list, or already the last track. With three
// tracks and after at index 0, the track goes in at index 1 and the other two move back.
void Song::InsertTrackAfter(Track* track, const Track* after) {
    const int32 index = after != nullptr ? tracks.IndexOf(after) : -1;
    if (index >= 0 && index + 1 < tracks.CountItems())
        tracks.AddItem(track, index + 1);
    else
        tracks.AddItem(track);
}

Track* Song::InsertTrack(const Instrument* instrument, uint32 flag, const Track* after) {
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return nullptr;
    // The flag counts only together with an instrument; without one the constructor gets false and
    // the track takes the default name.
    auto* track = new Track(nextTrackId++, instrument, this, instrument != nullptr && flag != 0);
    if (instrument == nullptr)
        track->SetName(kDefaultTrackName);
    track->SetSong(this);
    InsertTrackAfter(track, after);
    return track;
}

// Takes no neighbour, unlike InsertTrack: the track goes to the end of the list. If the lock is
// refused, no id is used up.
Track* Song::CreateAudioTrack() {
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return nullptr;
    Instrument audio;
    audio.kind = Instrument::kAudio;
    audio.name.SetTo(kAudioTrackName);
    auto* track = new Track(nextTrackId++, &audio, this, false);
    track->SetName(kAudioTrackName);
    track->SetKind(Track::kAudioTrack);
    track->SetInstrumentKind(Track::kAudioInstrument);
    track->SetSong(this);
    tracks.AddItem(track);
    return track;
}

Track* Song::TrackFromImage(CxBuffer& image, const Track* after) {
    image.offset = 0;
    auto track = std::make_unique<Track>(0, nullptr, nullptr, false);
    // A rejected image ends here, before the other tracks lose their MIDI input, so the song stays
    // as it was.
    if (track->ReadChunk(image) != 0)
        return nullptr;
    // Replaces whatever id the image brought, so the copy cannot pass for its source; the real id
    // is drawn below, under the lock.
    track->SetId(-1);
    // MIDI input moves to the new track: it is switched off on every listed track first, and the
    // new one is not in the list yet.
    for (int32 i = 0; i < tracks.CountItems(); ++i)
        tracks.ItemAt(i)->SetMidiInputEnabled(false);
    track->SetMidiInputEnabled(true);
    {
        CxAutoLock guard(mLock);
        if (guard.IsLocked()) {
            track->SetId(nextTrackId++);
            track->SetSong(this);
            InsertTrackAfter(track.get(), after);
        }
    }
    Track* made = track.release();
    // Comes last, when the track already has its song and the lock block has ended.
    LoadOwnPluginInstance(*made);
    return made;
}

void Song::LoadOwnPluginInstance(Track& track) {
    // A plug-in track read from an image has no instance yet: assigning a copy of its instrument asks for
    // one of its own and chooses its channel. The track cannot load from its own instrument.
    const Instrument& own = track.GetInstrument();
    // Other instrument kinds need no instance, and a track that already has one keeps it.
    if (own.kind != Instrument::kVSTi || own.GetVSTi() != nullptr)
        return;
    Instrument copy;
    copy.CopyFields(own);
    track.SetInstrument(&copy, -1);
}

Track* Song::DuplicateTrack(Track* track) {
    if (track == nullptr)
        return nullptr;
    CxBuffer image;
    track->WriteChunk(image);
    // After WriteChunk the offset is the number of bytes written, so it serves as the length to
    // read. The image has to outlive this second buffer, which is built on its memory.
    CxBuffer reading(image.buffer, image.offset);
    return TrackFromImage(reading, track);
}

void Song::CopyTrack(Track* track) {
    if (track == nullptr)
        return;
    // Rewinding makes each copy overwrite the one before. The length is stored separately so that
    // PasteTrack reads just the bytes of the latest write: 900 after a copy of 900, even if the
    // one before took 1200.
    trackClipboard.offset = 0;
    track->WriteChunk(trackClipboard);
    trackClipboardLength = trackClipboard.offset;
}

void Song::CutTrack(Track* track) {
    if (track == nullptr)
        return;
    // The image is taken first, while the track is still in the song. If the lock is then refused,
    // the clipboard is filled but the track stays.
    CopyTrack(track);
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return;
    // Kept until the song goes, so nothing that still points at it is left dangling.
    if (Track* removed = FindTrackById(track->GetId()); removed != nullptr && tracks.RemoveItem(removed))
        detachedTracks.AddItem(removed);
}

Track* Song::PasteTrack(const Track* after) {
    if (trackClipboardLength <= 0)
        return nullptr;
    // Reads through a buffer of its own and leaves the clipboard's offset and length alone, so the
    // same track can be pasted repeatedly, each time with a new id.
    CxBuffer reading(trackClipboard.buffer, trackClipboardLength);
    return TrackFromImage(reading, after);
}

uint8 Song::FindFreeMidiChannel(int32 instrumentKind, const char* pluginName, const VSTiInstance* instance) {
    (void)pluginName;
    // Indexed by channel number from 1 to 16; entry 0 is never set.
    bool used[kChannels + 1] = {};
    if (instrumentKind == Track::kMidiInstrument || instrumentKind == Track::kSoundFontInstrument) {
        // Channels are counted per instrument kind, so a MIDI track and a SoundFont track may both
        // have channel 1. With MIDI tracks on 1, 2 and 4, the next gets 3. The range test keeps a
        // channel outside 1 to 16 from indexing past the array.
        for (int32 i = 0; i < tracks.CountItems(); ++i) {
            const Track* track = tracks.ItemAt(i);
            if (track->GetInstrumentKind() == instrumentKind && track->GetMidiChannel() >= 1 &&
                track->GetMidiChannel() <= kChannels)
                used[track->GetMidiChannel()] = true;
        }
        for (int32 channel = 1; channel <= kChannels; ++channel) {
            if (!used[channel])
                return uint8(channel);
        }
        // With all 16 taken, further tracks share the last channel.
        return kChannels;
    }
    if (instrumentKind != Track::kVstInstrument)
        return kChannels;
    // An instance bound to one track always plays on channel 1; a shared one takes the lowest channel
    // its other tracks leave free.
    if (instance == nullptr)
        return 1;
    // An empty answer is treated like an unshared instance.
    const std::optional<bool> shared = EngineLinks::Current().InstanceShared(instance, this);
    if (!shared || !*shared)
        return 1;
    for (int32 i = 0; i < tracks.CountItems(); ++i) {
        const Track* track = tracks.ItemAt(i);
        if (track->GetInstrumentKind() == Track::kVstInstrument && track->GetInstrument().vsti == instance &&
            track->GetMidiChannel() >= 1 && track->GetMidiChannel() <= kChannels)
            used[track->GetMidiChannel()] = true;
    }
    for (int32 channel = 1; channel <= kChannels; ++channel) {
        if (!used[channel])
            return uint8(channel);
    }
    // A full shared instance falls back to channel 1, not to 16 as above.
    return 1;
}

// Reuses the first track whose display name matches, or makes one; transpose and instrument matter
// only for a new track. Returns the track's id, or -1 when the lock is refused while creating.
int32 Song::CreateChordTrack(const char* trackName, int32 transpose, int32 from, int32 to,
                             const Instrument* instrument) {
    Track* track = nullptr;
    for (int32 i = 0; i < tracks.CountItems() && track == nullptr; ++i) {
        if (tracks.ItemAt(i)->GetDisplayName() == trackName)
            track = tracks.ItemAt(i);
    }
    if (track != nullptr) {
        // Runs backwards because a removal shifts the later indices. A phrase goes if it overlaps
        // from up to but not including to: with from 960, one at 480 of length 480 ends exactly at
        // 960 and stays, one of length 481 goes. The sum is 64-bit so a late, long phrase cannot
        // overflow.
        for (int32 i = track->TrackPhraseCount() - 1; i >= 0; --i) {
            Phrase* phrase = track->TrackPhraseAt(i);
            if (phrase->Start() < to && int64(phrase->Start()) + phrase->EffectiveLength() > from)
                track->RemovePhrase(phrase, true, false);
        }
        track->ValidatePhrases();
    } else {
        if (instrument == nullptr && gInstrumentDB != nullptr)
            instrument = gInstrumentDB->FindInstrument(kChordInstrumentGroup, kChordInstrumentName);
        auto created = std::make_unique<Track>(0, instrument, this, false);
        created->SetName(trackName);
        // A variation the library lacks is left out, and the track is still made.
        if (std::unique_ptr<GeneratorDescriptor> join = LibraryVariation("Join Notes", {1.0f, 1.0f})) {
            created->InsertVariation(join.release(), -1);
            created->InvalidateRange(0, Track::kWholeSong, true);
        }
        if (std::unique_ptr<GeneratorDescriptor> shift = LibraryVariation("Transpose", {float(transpose)})) {
            created->InsertVariation(shift.release(), -1);
            created->InvalidateRange(0, Track::kWholeSong, true);
        }
        // Until release() below, the unique_ptr owns the track, so a refused lock deletes it and
        // uses up no id.
        CxAutoLock guard(mLock);
        if (!guard.IsLocked())
            return -1;
        // A track of its own id, like every other new track.
        created->SetId(nextTrackId++);
        created->SetSong(this);
        track = created.release();
        tracks.AddItem(track);
    }

    CxList leaves;
    CollectLeafFragments(leaves, false, nullptr);
    const PhraseLibraryLookup* phrases = PhraseLibraryLookup::Current();
    // Each leaf that overlaps the range gets one phrase over its full length, even where it sticks
    // out: with from 960, a leaf from 480 to 1440 gets a phrase at 480 of length 960. The break
    // relies on leaves coming in order of position.
    for (int32 i = 0; i < leaves.CountItems() && phrases != nullptr; ++i) {
        const auto* leaf = static_cast<const SongFragment*>(leaves.ItemAt(i));
        if (int64(leaf->position) + leaf->length <= from)
            continue;
        if (leaf->position >= to)
            break;
        PhraseDefinition definition;
        if (phrases->GetPhrase(kChordPhraseName, kChordPhraseGroup, &definition) != 0)
            break;
        auto phrase = std::make_unique<Phrase>(&definition);
        phrase->SetLength(leaf->length);
        // AddPhrase takes over the phrase only when it returns true; otherwise the unique_ptr
        // deletes it.
        if (track->AddPhrase(phrase.get(), leaf->position))
            phrase.release();
    }
    return track->GetId();
}

void Song::ValidateAllTracks() {
    for (int32 i = 0; i < tracks.CountItems(); ++i)
        tracks.ItemAt(i)->ValidatePhrases();
}

void Song::SyncAllLineInstances() {
    for (int32 i = 0; i < tracks.CountItems(); ++i)
        tracks.ItemAt(i)->SyncLineInstances();
}

void Song::TakeContentFrom(Song* other) {
    if (other == nullptr || other == this)
        return;
    // The other song receives this song's former tree. Phrases move one way only, and only when
    // both songs have the same number of tracks, since tracks are paired by index.
    root.swap(other->root);
    for (Song* owner : {this, other}) {
        // Every node knows its song, and nothing cached points into the tree that left.
        owner->root->ForEach([owner](SongFragment* node) { node->song = owner; });
        owner->lastFragment = nullptr;
        owner->structureDirty = 1;
        owner->layoutDirty = 1;
        owner->tempoMapDirty = 1;
    }
    if (CountTracks() == other->CountTracks()) {
        for (int32 i = 0; i < CountTracks(); ++i) {
            Track* mine = TrackAt(i);
            Track* theirs = other->TrackAt(i);
            mine->RemovePhrasesInRange(0, Track::kWholeSong);
            // Moved as they are, not placed anew: the content already holds every line's phrases, and
            // the phrases keep their ids, links and the rhythms that follow them.
            for (int32 k = 0; k < theirs->TrackPhraseCount(); ++k) {
                Phrase* phrase = theirs->TrackPhraseAt(k);
                phrase->track = mine;
                mine->phrases.AddItem(phrase);
            }
            // The qualified call runs the plain list's version, so no override that releases items
            // can delete phrases that now belong to mine.
            theirs->phrases.CxList::MakeEmpty();
            // The phrases were appended without regard to order.
            mine->SetNeedsSort(true, false);
        }
        // The moved phrases keep their ids, so the counter must pass those of both songs: 40 here
        // and 75 there gives 75.
        nextPhraseId = std::max(nextPhraseId, other->nextPhraseId);
        ValidateAllTracks();
    }
    // The lines each phrase lies in are those of the tree its song now has.
    LinkPhrasesToLines();
    other->LinkPhrasesToLines();
    InvalidateAll();
    other->InvalidateAll();
}
