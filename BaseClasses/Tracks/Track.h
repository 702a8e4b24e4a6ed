#pragma once
// Track: one instrument lane of a composition. This is the part of the record that the composition's
// track list and its song-wide invalidation use: identity, owner, kind, MIDI input routing, the
// song editor's row heights, the dirty tick range and the phrase list with its queries.

#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class CxList;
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

    // Time edits (TrackTimeEdits.cpp), under the track lock. Phrases starting at or after at move later
    // by length (InsertTime); phrases starting in [at, at + length) go and later ones move back
    // (DeleteTime). Lane and variation points follow.
    void InsertTime(int32 at, int32 length);
    void DeleteTime(int32 at, int32 length);

    // Range edits (TrackRangeEdits.cpp), under the track lock. The phrases starting in [at, at + length)
    // are repeated right after the range as ghosts of themselves (DuplicateRangeLinked) or as independent
    // copies (DuplicateRange); later phrases move later by length.
    void DuplicateRangeLinked(int32 at, int32 length);
    void DuplicateRange(int32 at, int32 length);
    // The phrases of two adjacent ranges trade places; the earlier range is taken as the first.
    void ExchangeRanges(int32 firstAt, int32 firstLength, int32 secondAt, int32 secondLength);

    // The phrase clipboard (TrackClipboard.cpp).
    // Copies of the phrases overlapping [at, at + length), cut to it and placed relative to at.
    void CopyRangeToClipboard(int32 at, int32 length);
    // Copies of the selected phrases relative to origin; an origin below -1000 stands for the start of the
    // first selected phrase.
    void CopySelectedToClipboard(int32 origin, bool withHistory = true);
    // Copies of the clipboard's phrases at at + their offsets, over what is there (PasteClipboard) or after
    // inserting the clipboard's length of time at at (PasteClipboardInserting).
    void PasteClipboard(int32 at);
    void PasteClipboardInserting(int32 at);
    // The smallest start and the largest end of the selected phrases; false when none is selected (the
    // outputs then receive -10001 and 0).
    bool GetSelectionRange(int32* start, int32* end) const;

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
    // The phrase clipboard: copies with starts relative to the copied range; owned once the first copy
    // sets the flag. clipboardLength is 0 after copying a selection.
    CxOwningList<Phrase> clipboard;
    int32 clipboardLength = 0;
};

// Independent copies (with history) of the phrases of source, repetition copies left out, in destination,
// which does not own them. A ghost whose source was copied before it becomes a ghost of that copy; one
// whose source was not copied stands alone with copies of that source's generators. Returns the index in
// destination of the copy of focus, -1 when there is none.
int32 CopyPhraseList(const CxList& source, CxList& destination, const Phrase* focus);
