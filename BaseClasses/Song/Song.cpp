/*
 * Sets up and tears down a song, manages its tracks and answers questions about them and their
 * phrases. Calls that add, replace or remove a track hold the song's lock and give up when they
 * cannot get it, while the simple lookups take no lock of their own. Track ids come from one
 * rising counter shared by the calls that create, adopt and renumber. The constructor registers
 * with the updater as its last step and the destructor unregisters as its first, so the updater
 * deals with a fully built song.
 */
#include "BaseClasses/Song/Song.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongUpdater.h"
#include "CORVEX/UtilityKit/CxThread.h"

namespace {
// One entry per MIDI note number, 0 to 127; the array behind liveKeys is read over this whole
// span.
constexpr int32 kLiveKeyCount = 128;
constexpr const char* kDefaultTrackName = "{preset}";
constexpr float kEnvelopeStart = 72.0f;
} // namespace

Song::Song() : name("Composition"), composer("Composer Name"), path("") {
    tracks.ownsItems = true;
    progressionList.ownsItems = true;
    sharedRhythms.ownsItems = true;
    detachedTracks.ownsItems = true;
    root = std::make_unique<SongFragment>();
    root->SetName(kRootName);
    root->song = this;
    root->chordNotation = 0;
    root->voiceLeadingMode = SongFragment::kVoiceLeadingOff;

    // The parameter is added before the calls below address index 0; its default of 0 then gives
    // way to a start value of 72.
    ParameterDefinition segments;
    segments.label.SetTo("Envelope Segments");
    globalEnvelope.AddParameter(segments, 0.0f);
    globalEnvelope.name.SetTo("Global Phrase Envelope");
    globalEnvelope.ClearPoints(0);
    globalEnvelope.SetValueAt(0, 0, kEnvelopeStart);
    AddDefaultSharedRhythms();
    // Stays last, because the updater's thread may take up the song from here on.
    SongUpdater::Register(this);
}

Song::~Song() {
    // First: an update of this song in progress on the updater's thread ends before anything goes.
    SongUpdater::Unregister(this);
    // From here IsRestrictedToOtherThread answers true on other threads, which tells them to keep
    // off the song.
    mLock.SetExclusiveThread(CurrentThreadId());
    // Held to the end: threads already waiting get the lock only after the tree is gone.
    CxAutoLock guard(mLock);
    // Cleared ahead of the tree, so nothing that runs during the teardown can reach a freed
    // fragment through it.
    lastFragment = nullptr;
    root.reset();
    tracks.MakeEmpty();
    detachedTracks.MakeEmpty();
    delete tempoMap.exchange(nullptr);
    // The whole chain is detached in one exchange and then walked; the link is read before its
    // node is deleted.
    for (const TempoMapImage* map = renderRetiredTempoMaps.exchange(nullptr); map != nullptr;) {
        const TempoMapImage* next = map->nextRetired;
        delete map;
        map = next;
    }
    // The container holds plain pointers, so clearing it alone would not free the maps.
    for (const TempoMapImage* map : retiredTempoMaps)
        delete map;
    retiredTempoMaps.clear();
    for (std::atomic<TempoMapImage*>& spare : spareTempoMaps)
        delete spare.exchange(nullptr);
    fragmentClipboard.MakeEmpty();
    detachedFragments.MakeEmpty();
}

bool Song::IsRestrictedToOtherThread() const {
    // A thread id of 0 means that no thread has claimed the song, so nobody is restricted.
    const uint32 restricted = mLock.ExclusiveThread();
    return restricted != 0 && restricted != CurrentThreadId();
}

void Song::SetName(const char* text) {
    name.SetTo(text);
    // A root named as a reference would stand for another fragment: the structure update would drop the
    // whole tree, and the file would keep no part of it.
    const char first = name.Text()[0];
    // Only the root falls back: a song named "/Intro" keeps that name while its root gets
    // kRootName.
    root->SetName(first == '.' || first == '/' ? kRootName : name.Text());
}

// With repeated ids the first track in list order wins, which EnsureUniqueTrackIds relies on.
Track* Song::FindTrackById(int32 trackId) const {
    for (int32 i = 0; i < tracks.CountItems(); ++i) {
        if (tracks.ItemAt(i)->GetId() == trackId)
            return tracks.ItemAt(i);
    }
    return nullptr;
}

Track* Song::CreateTrack(const Instrument* instrument, uint32 flag) {
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return nullptr;
    // The release hands the track over to the song's list, so the pointer returned to the caller
    // is a borrowed one.
    Track* track = TrackConstruct(nextTrackId++, instrument, this, flag).release();
    if (instrument == nullptr)
        track->SetName(kDefaultTrackName);
    track->SetSong(this);
    tracks.AddItem(track);
    return track;
}

// On success AdoptTrack returns null and the release does nothing; on refusal it returns the
// track, and the release keeps it from being deleted here.
void Song::AddTrack(Track* track) {
    // Refused, the track stays the caller's.
    (void)AdoptTrack(std::unique_ptr<Track>(track)).release();
}

// Null back means the song took the track; a track that comes back was refused for want of the
// lock and still belongs to the caller.
std::unique_ptr<Track> Song::AdoptTrack(std::unique_ptr<Track> track) {
    if (track == nullptr)
        return nullptr;
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return track;
    // A negative id marks a track not yet numbered. An id of 0 or more is kept, even when another
    // track already has it.
    if (track->GetId() < 0)
        track->SetId(nextTrackId++);
    track->SetSong(this);
    tracks.AddItem(track.release());
    return nullptr;
}

void Song::ReplaceTrack(Track* old, Track* replacement) {
    if (replacement == nullptr)
        return;
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return;
    if (replacement->GetId() < 0)
        replacement->SetId(nextTrackId++);
    replacement->SetSong(this);
    // The replacement takes the old track's place in the order; if old is null or not in this
    // song, it goes to the end.
    const int32 index = old != nullptr ? tracks.IndexOf(old) : -1;
    if (index >= 0)
        tracks.ReplaceItem(index, replacement);
    else
        tracks.AddItem(replacement);
}

Track* Song::RemoveTrackById(int32 trackId) {
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return nullptr;
    // Looked up under the lock, so the track is still listed when it is removed. Null means an
    // unknown id or a lock not obtained.
    Track* track = FindTrackById(trackId);
    if (track != nullptr)
        tracks.RemoveItem(track);
    return track;
}

void Song::EnsureUniqueTrackIds() {
    for (int32 i = 0; i < tracks.CountItems(); ++i) {
        Track* track = tracks.ItemAt(i);
        // A lookup that finds a different track means an earlier one holds this id. Ids 3, 5, 3
        // with the counter at 9 become 3, 5, 9.
        if (FindTrackById(track->GetId()) != track)
            track->SetId(nextTrackId++);
    }
}

Track* Song::MidiInputTrackAt(int32 n) const {
    for (int32 i = 0; i < tracks.CountItems(); ++i) {
        Track* track = tracks.ItemAt(i);
        // The count drops only on enabled tracks: with inputs on at indexes 0, 2 and 5, n = 1
        // gives the track at 2. A negative n finds none.
        if (track->IsMidiInputEnabled() && n-- == 0)
            return track;
    }
    return nullptr;
}

void Song::ClearMidiInputTrack() {
    for (int32 i = 0; i < tracks.CountItems(); ++i)
        tracks.ItemAt(i)->SetMidiInputEnabled(false);
}

int32 Song::CountNoteViewTracks() const {
    int32 count = 0;
    for (int32 i = 0; i < tracks.CountItems(); ++i) {
        if (tracks.ItemAt(i)->GetNoteViewFlag())
            ++count;
    }
    return count;
}

bool Song::IsMidiOnly() const {
    for (int32 i = 0; i < tracks.CountItems(); ++i) {
        const Track* track = tracks.ItemAt(i);
        // The preview track is left out of the test, and a song without tracks counts as MIDI
        // only.
        if (track->GetId() != Track::kPreviewTrackId && track->GetInstrumentKind() != Track::kMidiInstrument)
            return false;
    }
    return true;
}

void Song::SetAlternateTrackHeights(bool alternate) {
    for (int32 i = 0; i < tracks.CountItems(); ++i) {
        Track* track = tracks.ItemAt(i);
        if (alternate) {
            // Switching on saves the height that switching off restores: 40 with an alternate of
            // 20 goes to 20 and back to 40. The calls must alternate, since a second true in a row
            // would save 20.
            track->rememberedHeight = track->height;
            track->height = track->alternateHeight;
        } else {
            track->height = track->rememberedHeight;
        }
    }
}

bool Song::ContainsPhrase(const Phrase* phrase) {
    CxAutoLock guard(mLock);
    for (int32 i = 0; i < tracks.CountItems(); ++i) {
        if (tracks.ItemAt(i)->ContainsPhrase(phrase))
            return true;
    }
    return false;
}

Phrase* Song::FindPhraseById(int32 phraseId) const {
    for (int32 i = 0; i < tracks.CountItems(); ++i) {
        if (Phrase* phrase = tracks.ItemAt(i)->PhraseById(phraseId))
            return phrase;
    }
    return nullptr;
}

// With a null keep, the phrases of all tracks are deselected.
int32 Song::DeselectPhrasesExcept(const Track* keep) {
    int32 count = 0;
    for (int32 i = 0; i < tracks.CountItems(); ++i) {
        if (tracks.ItemAt(i) != keep)
            count += tracks.ItemAt(i)->DeselectPhrases();
    }
    return count;
}

void Song::ChordOverride(Chord* chord) const {
    if (chord == nullptr)
        return;
    // Set before the early returns, so a count of 0 tells the caller that no chord is being
    // played.
    chord->notecount = 0;
    if (liveKeys == nullptr)
        return;
    int16 held[Chord::kMaxNotes];
    int32 count = 0;
    // Scans upward, so the pitches come out ascending, and when too many keys are held the highest
    // are left out.
    for (int32 pitch = 0; pitch < kLiveKeyCount && count < Chord::kMaxNotes; ++pitch) {
        if (liveKeys[pitch] != 0)
            held[count++] = int16(pitch);
    }
    const ChordLibrary* library = ChordLibrary::Current();
    if (count == 0 || library == nullptr)
        return;
    const Chord played = Chord::ChordFromNotes("", count, held, Chord::kKeyboardChord, Chord::kNoBass, true);
    library->AddUserDefinedChord(played, *chord);
}
