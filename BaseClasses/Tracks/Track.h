#pragma once
// Track: one instrument lane of a composition. This is the part of the record that the composition's
// track list and its song-wide invalidation use: identity, owner, kind, MIDI input routing, the
// song editor's row heights, the dirty tick range and the phrase list with its queries.

#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class Instrument;
class Phrase;
class Song;

class Track {
public:
    // Kinds.
    static constexpr int32 kInstrumentTrack = 0;
    static constexpr int32 kDrumTrack = 1;
    static constexpr int32 kAudioTrack = 3;
    // The temporary track that starting playback adds; song-wide checks skip it.
    static constexpr int32 kPreviewTrackId = -100;
    // The end of the song as a tick: [0, kWholeSong] is the whole composition.
    static constexpr int32 kWholeSong = 0x7FFFFF;
    // Instrument kinds, as the instrument record numbers them.
    static constexpr int32 kMidiInstrument = 0;
    static constexpr int32 kDefaultRowHeight = 40;

    // The instrument is not read yet: instruments join the track with the instrument library.
    Track(int32 trackId, const Instrument* trackInstrument, Song* owner, bool shareInstrument);
    // Deletes the phrases.
    ~Track();
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    int32 GetId() const { return id; }
    void SetId(int32 trackId) { id = trackId; }
    Song* GetSong() const { return song; }
    void SetSong(Song* owner) { song = owner; }
    const CxString& GetName() const { return name; }
    void SetName(const char* text) { name.SetTo(text); }
    int32 GetKind() const { return kind; }
    void SetKind(int32 trackKind) { kind = trackKind; }
    // The kind of the track's instrument: 0 MIDI, 1 VST instrument, 2 SoundFont, 3 audio.
    int32 GetInstrumentKind() const { return instrumentKind; }
    void SetInstrumentKind(int32 value) { instrumentKind = value; }
    bool IsMidiInputEnabled() const { return midiInput != 0; }
    void SetMidiInputEnabled(bool enabled) { midiInput = enabled ? 1 : 0; }
    // False on drum tracks.
    bool GetNoteViewFlag() const { return noteView != 0 && kind != kDrumTrack; }
    void SetNoteViewFlag(bool shown) { noteView = shown ? 1 : 0; }

    // The phrase list. The track owns its phrases.
    int32 TrackPhraseCount() const { return phrases.CountItems(); }
    // Null outside 0..count-1.
    Phrase* TrackPhraseAt(int32 index) const { return phrases.ItemAt(index); }
    bool ContainsPhrase(const Phrase* phrase) const { return phrases.HasItem(phrase); }
    // The first phrase with the id; null when none.
    Phrase* PhraseById(int32 phraseId) const;
    // Clears every phrase's selected flag; returns how many had it set.
    int32 DeselectPhrases();

    // Marks the track dirty and widens its dirty range to hold [from, to]; nothing else changes.
    void WidenDirtyRange(int32 from, int32 to);
    // Widens this track's range (setting regenerate when asked) and marks every other track of the song
    // dirty over the whole song.
    void InvalidateRange(int32 from, int32 to, bool regenerateToo);
    // The whole track, and every other track of the song, over the whole song.
    void InvalidateAll(bool regenerateToo);

    int32 id;
    Song* song;
    int32 kind = kInstrumentTrack;
    uint8 sharesInstrument;
    CxString name;
    int32 height = kDefaultRowHeight;
    // The song editor's alternate row height and the height it replaced.
    int32 alternateHeight = kDefaultRowHeight;
    int32 rememberedHeight = kDefaultRowHeight;
    uint8 midiInput = 0;
    uint8 dirty = 0;
    uint8 regenerate = 0;
    int32 dirtyFrom = 0;
    int32 dirtyTo = kWholeSong;
    uint8 noteView = 0;
    // Set by the song's pass over changed tracks.
    bool updatedInPass = false;
    int32 instrumentKind = kMidiInstrument;
    // In start order; owned.
    CxOwningList<Phrase> phrases;
};
