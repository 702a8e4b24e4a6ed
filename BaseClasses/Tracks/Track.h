#pragma once
// Track: one instrument lane of a composition. It owns the phrases placed on it, its copy of the
// instrument that plays them, its MIDI routing, controller lanes and track variations, the display
// settings of the editors, the dirty tick range that drives its regeneration, and the two event lists
// it renders into (one per render slot of its song).
//
// Source files of this class: Track.cpp (record, accessors, mute and solo, dirty range, display name,
// note counters, variation and lane lists, controller sets), TrackPhraseList.cpp (phrase order,
// validation, adding, removing, line anchoring), TrackUpdate.cpp (generator context, update, chord and
// scale lookups), TrackRendering.cpp (events of a tick range, controller lanes, the velocity lane).
//
// Locks, outermost first: the song lock, the track's "tracklock", an event list's "MIDIEventList". The
// update and the editing operations wait for "tracklock" and return without work only while it is
// restricted to another thread (by the destructor).

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ScalePool.h"
#include "BaseClasses/Libraries/DrumMapDB.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/TokenTable.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Tracks/MIDIEventList.h"
#include "BaseClasses/Tracks/PhraseTrack.h"
#include "BaseClasses/Tracks/TrackIdeaSettings.h"
#include "BaseClasses/Variations/GeneratorDescriptor.h"
#include "BaseClasses/Variations/MidiControllerLane.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <memory>
#include <vector>

class CxBuffer;
class Phrase;
class Scale;
class Song;
class SongFragment;

// The chord or scale in force at a tick of a context list (the track's 'Clst' and 'Slst'): the last
// entry positioned at or before the tick, the first entry for a tick before it; for an empty list the
// plain major triad "tmp" or the chromatic scale "tmp".
const Chord* ChordAtPosition(const CxList& chords, int32 tick);
const Scale* ScaleAtPosition(const CxList& scales, int32 tick);

class Track;
// Told the range of an update that regenerates (from, to, track, cookie), on the updating thread.
using ProgressCallback = void (*)(int32 from, int32 to, Track* track, void* cookie);
// One process-wide callback; null removes it.
void SetProgressCallback(ProgressCallback callback, void* cookie);

class Track : public PhraseTrack {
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
    static constexpr int32 kVstInstrument = 1;
    static constexpr int32 kSoundFontInstrument = 2;
    static constexpr int32 kAudioInstrument = 3;
    static constexpr int32 kDefaultRowHeight = 40;
    static constexpr uint8 kNoChannel = 255;
    static constexpr uint32 kNoArticulation = 0xFFFFFFFFu;
    static constexpr int16 kUnsetPitch = 255;
    static constexpr int32 kContextSize = 64;
    // Note colouring codes.
    static constexpr int32 kColorByTrackAndVelocity = 139;

    // The instrument is copied and loaded for the track (with shareInstrument, an instrument that is
    // already loaded is borrowed as it is and never released by the track).
    Track(int32 trackId, const Instrument* trackInstrument, Song* owner, bool shareInstrument);
    // Deletes the phrases, variations and lanes; a borrowed instrument is detached first.
    ~Track() override;
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    // --- Record ---
    int32 GetId() const { return id; }
    void SetId(int32 trackId) { id = trackId; }
    Song* GetSong() const override { return song; }
    void SetSong(Song* owner) { song = owner; }
    const CxString& GetName() const { return name; }
    void SetName(const char* text) { name.SetTo(text); }
    Instrument& GetInstrument() { return instrument; }
    const Instrument& GetInstrument() const { return instrument; }
    int32 GetKind() const override { return kind; }
    void SetKind(int32 trackKind) { kind = trackKind; }
    // The kind of the track's instrument: 0 MIDI, 1 VST instrument, 2 SoundFont, 3 audio.
    int32 GetInstrumentKind() const { return instrumentKind; }
    void SetInstrumentKind(int32 value) { instrumentKind = value; }
    float GetActivityLevel() const { return activityLevel; }
    void SetActivityLevel(float level) { activityLevel = level; }
    int32 GetHeight() const { return height; }
    void SetHeight(int32 pixels) { height = pixels; }
    uint32 GetColor() const { return color; }
    void SetColor(uint32 argb) { color = argb; }
    uint8 GetMidiChannel() const { return midiChannel; }
    // A non-zero channel is stored and marked as chosen; 0 only clears the mark.
    void SetMidiChannel(uint8 channel);
    bool GetMuteFlag() const { return muted != 0; }
    void SetMuted(bool on) { muted = on ? 1 : 0; }
    bool IsSolo() const { return solo != 0; }
    int32 GetGroupEditState() const { return groupEditState; }
    void SetGroupEditState(int32 state) { groupEditState = state; }
    bool IsMidiInputEnabled() const { return midiInput != 0; }
    // Routes live MIDI input to this track or stops doing so.
    void SetMidiInputEnabled(bool enabled) { midiInput = enabled ? 1 : 0; }
    // False on drum tracks.
    bool GetNoteViewFlag() const { return noteView != 0 && kind != kDrumTrack; }
    void SetNoteViewFlag(bool shown) { noteView = shown ? 1 : 0; }
    int16 GetLowestPitch() const { return lowestPitch; }
    int16 GetHighestPitch() const { return highestPitch; }
    void SetOwnEnvelope(bool own) { ownEnvelope = own ? 1 : 0; }
    int32 GetRefreshMark() const { return refreshMark; }
    void SetRefreshMark(int32 mark) { refreshMark = mark; }
    const char* GetMidiPortName() const { return midiPortName.Text(); }
    void SetMidiPortName(const char* text) { midiPortName.SetTo(text); }
    // The list of the song's current render slot (the first without a song).
    MIDIEventList& GetEventList();
    MIDIEventList& EventListAt(int32 slot) { return eventLists[slot & 1]; }
    // "tracklock": waits; false at once only while the lock is restricted to another thread.
    bool TryLock() { return lock.LockIfPermitted(); }
    void Unlock() { lock.Unlock(); }
    CxLock& GetLock() { return lock; }

    // Effective mute: a soloed track never; with some track of the song soloed every other track but a
    // preview track; otherwise the own flag.
    bool IsMuted() const;
    bool IsMutedBySolo() const;
    // Stores the flag; the tracks now muted (preview and soloed tracks skipped) go to the list.
    void SetSolo(bool on, CxList* nowMuted);
    // The first "Transpose" track variation that is not bypassed: its semitones plus 12 x its octaves at
    // tick 0; 0 without one.
    int32 GetTranspose() const;
    // The scheme code of an older composition file's note colouring index.
    static int32 LegacyColoringCode(int32 stored);
    // The song's global phrase envelope, deep-copied into the track's own.
    void CopyGlobalEnvelope();
    // Every phrase's articulation selection back to none.
    void ClearPhraseArticulations();

    // --- Instrument ---
    // Binds a copy of the instrument; channel -1 keeps an explicitly chosen channel or chooses one. A
    // failed load is reported and the library's first instrument (when there is one) is used instead.
    void SetInstrument(const Instrument* source, int32 channel);
    // The expanded name: {plugin}, {id} and {preset} of this track in the process-wide token table.
    const CxString& GetDisplayName();
    static TokenTable& NameTokens();
    // Whether the program runs driven by the companion plug-in (the program change at tick 0).
    static void SetRunsHosted(bool hosted);
    static bool RunsHosted();

    // --- Dirty range ---
    // Marks the track dirty and widens its dirty range to hold [from, to]; nothing else changes.
    void WidenDirtyRange(int32 from, int32 to);
    // Widens this track's range (raising regenerate when asked) and marks every other track of the song
    // dirty over the whole song with regeneration. A range already inside the dirty range changes
    // nothing and propagates nothing.
    void InvalidateRange(int32 from, int32 to, bool regenerateToo) override;
    // The whole song, as InvalidateRange.
    void InvalidateAll(bool regenerateToo);
    bool IsDirty() const { return dirty != 0; }

    // --- Phrase list ---
    // The track owns its phrases.
    int32 TrackPhraseCount() const { return phrases.CountItems(); }
    // Null outside 0..count-1.
    Phrase* TrackPhraseAt(int32 index) const { return phrases.ItemAt(index); }
    bool ContainsPhrase(const Phrase* phrase) const { return phrases.HasItem(phrase); }
    // The first phrase with the id; null when none.
    Phrase* PhraseById(int32 phraseId) const;
    // Clears every phrase's selected flag; returns how many had it set.
    int32 DeselectPhrases();
    // The phrase order: by start; at equal starts independent phrases and repetition copies before
    // ghosts, then by source, then by identity.
    static bool ComesBefore(const Phrase* a, const Phrase* b);
    // Sorts when needed, hands ghost groups to their earliest phrase, removes morpher phrases without a
    // valid neighbour and phrases past the song's end, and posts the removal report.
    void ValidatePhrases() override;
    void SetNeedsSort(bool flag, bool validateNow);
    // Places the phrase at the tick (a copy in every further instance of its line), draws its id, and
    // leaves the list sorted, validated and dirty. False, leaving the phrase the caller's, when there is
    // no line at the tick or a morpher finds no gap to fill.
    bool AddPhrase(Phrase* phrase, int32 tick);
    // Takes the phrase out with its repetition copies (which are deleted); its first ghost takes over its
    // notes. With remove set the phrase is deleted and null returned; otherwise it is handed back. Every
    // phrase of the song that used it as its source is unlinked first. Null when the phrase is not on
    // the track or the song is being destroyed on another thread.
    Phrase* RemovePhrase(Phrase* phrase, bool remove, bool validate);
    // Splits every phrase straddling the tick; the second halves are added anew.
    void SplitPhraseAt(int32 tick);
    // The line each phrase starts in, and its offset there, before a structure edit.
    void AnchorPhrasesToLines();
    // Moves each phrase with its anchor line after the edit; phrases whose line is gone or too short go.
    void RelocatePhrasesToLines();
    // A repetition copy of each phrase in every instance of its line that lacks one.
    void FillLineRepetitions();
    // The text of the last removal report posted by ValidatePhrases (empty when none was needed).
    const CxString& LastRemovalReport() const { return lastRemovalReport; }

    // --- Update and rendering ---
    // Regenerates and resolves the phrases of the dirty range chord section by chord section, runs the
    // track variations and clears the dirty flag. Nothing for a clean or audio track.
    void Update();
    // Re-resolves, without regenerating, the phrases over [from, to] that touch the dirty range.
    void UpdateRange(int32 from, int32 to);
    // Updates when the range touches the dirty range, then empties the list and fills it with the
    // events of [from, to): lanes, the articulation at tick 0, and every phrase's notes. A null list only
    // updates. With applySelectionMode the song's selection playback mode filters the phrases.
    void RenderToEvents(int32 from, int32 to, MIDIEventList* list, bool applySelectionMode);
    // The same with only the selected phrases.
    void RenderSelectedToEvents(int32 from, int32 to, MIDIEventList* list);
    void RenderLanes(int32 from, int32 to, MIDIEventList& list);
    // The velocity lane from the rendered notes; edited velocities back into the notes.
    void RebuildVelocityLane();
    void ApplyVelocityLane(int32 from, int32 to);
    // The velocity of a note level: -1, -2, -3 from the "Expression" variation's accents (100, 80, 60
    // without one); anything else the level itself.
    int32 LevelVelocity(int8 level, int32 tick) const;

    // The chord and scale a phrase resolves against in one section.
    void ChordAndScaleForPhrase(Chord& chordOut, const Scale*& scaleOut, SongFragment* section,
                                const Phrase& phrase);
    // Writes the context keys up to 'Slst' (ended by 0) and fills the chord and scale lists over the
    // sections from first to last (or only first without last); returns the index of the end key.
    int32 CollectChordsForPhrase(uint32* keys, int64* values, SongFragment* first, SongFragment* last,
                                 const Phrase& phrase);
    // The chord or scale in force at a tick of the song; the shared defaults ("Major", "None") when
    // there is none, unless noDefault.
    const Chord* ChordAt(int32 tick, bool noDefault);
    const Scale* ScaleAt(int32 tick, bool noDefault);

    // --- Playback counters, refresh, drum map ---
    void CountNoteEvent(int16 note, bool noteOn);
    void CollectHeldNotes(std::vector<int16>& out) const;
    void ResetPlaybackState();
    void RefreshAllPhrases(bool fitToNotes);
    // Converts the drum notes (when the setting says so and the old map has notes), then takes a deep
    // copy of the map.
    void SetDrumMap(const DrumMap& map);

    // --- Variations and controller lanes ---
    int32 VariationCount() const { return variations.CountItems(); }
    GeneratorDescriptor* VariationAt(int32 index) const { return variations.ItemAt(index); }
    GeneratorDescriptor* FindVariation(const char* variationName) const;
    // The track takes the descriptor; an index outside the list appends.
    void InsertVariation(GeneratorDescriptor* descriptor, int32 index);
    // Taken out, not deleted: the caller owns it.
    void RemoveVariation(GeneratorDescriptor* descriptor);
    void MoveVariationUp(GeneratorDescriptor* descriptor);
    void MoveVariationDown(GeneratorDescriptor* descriptor);
    bool IsLastVariation(const GeneratorDescriptor* descriptor) const;
    int32 ControllerLaneCount() const { return controllerLanes.CountItems(); }
    MidiControllerLane* ControllerLaneAt(int32 index) const { return controllerLanes.ItemAt(index); }
    MidiControllerLane* AddControllerLane(MidiControllerLane* lane);
    MidiControllerLane* CreateControllerLane(int32 controller, int32 initialValue, const char* label,
                                             int32 status, int32 dataBytes);
    MidiControllerLane* RemoveControllerLaneFor(int32 controller, int32 status);
    void RemoveControllerLane(MidiControllerLane* lane);
    void MoveControllerLaneUp(MidiControllerLane* lane);
    void MoveControllerLaneDown(MidiControllerLane* lane);
    bool IsLastControllerLane(const MidiControllerLane* lane) const;
    int32 GetControllerSet() const { return controllerSet; }
    int32 GetArticulationSet() const { return articulationSet; }
    int32 GetArticulationIndex() const { return articulationIndex; }
    void SetControllerSet(int32 index);
    void SetArticulationSet(int32 index);
    void SetArticulation(int32 index, uint32 word);
    void SetLanesShown(bool shown);
    bool RefreshLanesShown();
    bool HasLanesToShow() const;

    // --- Chunks (TrackChunk.cpp) ---
    // The 'trak' chunk: the settings, the instrument reference, the phrases, variations, controller
    // lanes, idea settings, drum map and own phrase envelope. ReadChunk reads versions 1 to 8 at the
    // buffer's offset within the chunk's bounds and never writes the buffer: 0, or -1 for no 'trak'
    // chunk there, another version or a phrase that cannot be read (the track keeps what was read).
    static constexpr int32 kChunkVersion = 8;
    int32 WriteChunk(CxBuffer& buffer);
    int32 ReadChunk(CxBuffer& buffer);
    // The 'trki' chunk alone (idea files, the idea clipboard): 0, or -1 for no 'trki' chunk of version 1
    // or an item that cannot be read (the items before it stay).
    int32 WriteIdeaChunk(CxBuffer& buffer) const;
    int32 ReadIdeaChunk(CxBuffer& buffer);
    void ResetIdeaSettings();
    // A template: the 'trak' chunk, and for a plug-in track with a live instance a 'Tvst' chunk with
    // the plug-in's name, gain and state. Reading takes the 'Tvst' chunk only with a song and then gives
    // the track id -1.
    int32 WriteTemplateChunks(CxBuffer& buffer);
    int32 ReadTemplateChunks(CxBuffer& buffer, Song* owner);

    // A new track from a template file's bytes: the marker "QVBN" (or "NBVQ") and the template chunks,
    // read for the song and attached to it; null for bytes too short for the marker and a chunk header
    // or with another marker.
    static Track* FromTemplateBytes(const uint8* bytes, int32 size, Song* owner);

    // --- What a phrase asks of its track ---
    bool IsGuitarTrack() const override;
    void InvalidateAll(Phrase* phrase, bool regenerateToo) override;
    void SelectedPhrases(CxList& out) override;
    bool CollectChordsForPhrase(Phrase& phrase, const uint32*& codes, const int64*& values) override;
    void ResetScaleCache() override;
    GeneratorDescriptor* FindSharedRhythm(int32 rhythmId) override;
    bool IsUpdated() const override { return updatedInPass; }
    void DeferPhrase(Phrase* phrase) override;
    const GeneratorDescriptor* FindController(const char* controllerName) const override;

    // --- Record fields ---
    uint8 heldNotes[128] = {};
    uint32 contextKeys[kContextSize + 1] = {};
    int64 contextValues[kContextSize] = {};
    MIDIEventList eventLists[2];
    uint8 midiChannel = kNoChannel;
    uint8 channelAssigned = 0;
    int32 id;
    int32 refreshMark = 0;
    Song* song;
    Instrument instrument;
    int32 kind = kInstrumentTrack;
    uint8 sharesInstrument;
    CxString name;
    CxString displayName;
    int32 height = kDefaultRowHeight;
    // The song editor's alternate row height and the height it replaced.
    int32 alternateHeight = kDefaultRowHeight;
    int32 rememberedHeight = kDefaultRowHeight;
    uint32 color = 0;
    uint8 muted = 0;
    uint8 solo = 0;
    int32 groupEditState = 0;
    uint8 lanesShown = 0;
    uint8 midiInput = 0;
    int32 noteColoring = kColorByTrackAndVelocity;
    int32 phraseNameDisplay = 1;
    uint8 hidden = 0;
    uint8 chordNotesShown = 1;
    uint8 chordNotesEditable = 0;
    int32 noteShading = 2;
    int32 phraseShading = 2;
    uint8 noteParametersShown = 0;
    uint8 cpeShown = 0;
    uint8 allNoteNamesShown = 0;
    uint8 needsSort = 0;
    uint8 dirty = 0;
    uint8 regenerate = 0;
    int32 dirtyFrom = 0;
    int32 dirtyTo = kWholeSong;
    uint8 noteView = 0;
    int16 lowestPitch = 64;
    int16 highestPitch = 64;
    float activityLevel = 0.0f;
    // "Note On Velocity"; null exactly for a track built for an audio instrument.
    std::unique_ptr<MidiControllerLane> velocityLane;
    // Track variations in application order; owned.
    CxOwningList<GeneratorDescriptor> variations;
    CxOwningList<MidiControllerLane> controllerLanes;
    // In phrase order unless needsSort; owned.
    CxOwningList<Phrase> phrases;
    // Not owned: the update's work list.
    CxList deferredPhrases;
    uint32 articulation = kNoArticulation;
    int32 controllerSet = 0;
    int32 articulationSet = 0;
    int32 articulationIndex = 0;
    int32 midiPort = -1;
    CxString midiPortName;
    CxLock lock{"tracklock"};
    PhraseDefinition workDefinition;
    GeneratorDescriptor phraseEnvelope;
    uint8 ownEnvelope = 0;
    ScalePool scaleCache;
    // Not owned: the chords (from chordPool) and scales (from scaleCache) over the phrase being processed.
    CxList chordList;
    CxList scaleList;
    int32 hostProgram = 0;
    DrumMap drumMap;
    int32 voicingMode = 0;
    int32 useMasterVoicing = 1;
    CxString voicingName;
    TrackIdeaSettings idea;
    // The library path and the plug-in instance id the instrument came with, kept as a file gave them
    // while no library or roster resolves them.
    CxString instrumentPath;
    int32 pluginInstanceId = 0;
    // Set by the song's pass over changed tracks.
    bool updatedInPass = true;
    int32 instrumentKind = kMidiInstrument;

private:
    void Propagate();
    // The update's per-phrase steps.
    void ProcessPhrase(Phrase& phrase, int32 index, int32& from, int32& to);
    void ProcessDeferredPhrase(Phrase& phrase, int32& from, int32& to);
    void RenderSections(Phrase& phrase, SongFragment* first, Chord& chord, const Scale* scale);
    void RunEnvelopeVariations(Phrase& phrase);
    SongFragment* SectionAt(int32 tick) const;
    void SortPhrases();
    void PostRemovalReport(int32 count, bool noSource, bool twoMorphers);
    void RenderPhrases(int32 from, int32 to, MIDIEventList& list, int32 mode);
    void UnlinkFromSong(Phrase* removed);

    // Reused chord copies for the context lists.
    std::vector<std::unique_ptr<Chord>> chordPool;
    int32 chordsInUse = 0;
    // The anchor line of each phrase between anchoring and relocation.
    struct LineAnchor {
        Phrase* phrase;
        SongFragment* line;
        int32 offset;
    };
    std::vector<LineAnchor> anchors;
    // The update's phrases that are processed after all others.
    CxList lastPhrases;
    // Scratch copy of the processed notes during the update.
    PhraseDefinition scratchDefinition;
    CxString lastRemovalReport;
};
