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
// update and the editing operations take the song lock and then "tracklock" (EditLock), since they reach
// the song while holding the track (the song's layout brought up to date, a phrase removed); they
// return without work only while one of the two is restricted to another thread (by a destructor).

#include "BaseClasses/Core/MIDIEventList.h"
#include "BaseClasses/Core/TokenTable.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ScalePool.h"
#include "BaseClasses/Libraries/DrumMapDB.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Phrases/PhraseTrack.h"
#include "BaseClasses/Tracks/TrackIdeaSettings.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class CxBuffer;
class ArticulationDB;
class GenerationSnapshot;
class MidiLiveSink;

// One item of a track's controller menu: the inspector shows it and adds a lane for the chosen one.
struct ControllerMenuItem {
    CxString label;
    bool enabled = true;
    // The track already has a lane of that name.
    bool checked = false;
    // Fields "name", "ctrl", "status", "numbytes", "default".
    CxMessage message{0};
};
class Phrase;
class Scale;
class Song;
class SongFragment;
class VSTiInstance;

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
    Song* GetSong() const { return song; }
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
    // Routes live MIDI input to this track's instrument, channel and port, or stops doing so (releasing
    // the notes held on the old target).
    void SetMidiInputEnabled(bool enabled);
    // Where live input for a plug-in or SoundFont track goes; the engines that own the sound sources
    // install it (null: such tracks get no live sink).
    using LiveSinkFinder = MidiLiveSink* (*)(Track* track);
    static void SetLiveSinkFinder(LiveSinkFinder finder);
    // False on drum tracks.
    bool GetNoteViewFlag() const { return noteView != 0 && kind != kDrumTrack; }
    // Hidden from the song editor's rows; a preview track is always hidden.
    bool IsHiddenInEditor() const { return hidden != 0; }
    void SetHiddenInEditor(bool on) { hidden = on || id == kPreviewTrackId ? 1 : 0; }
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
    // "tracklock": waits; false at once only while the lock is restricted to another thread. A caller
    // that edits phrases through it holds the song lock first.
    bool TryLock() { return lock.LockIfPermitted(); }
    void Unlock() { lock.Unlock(); }
    CxLock& GetLock() { return lock; }
    // The song's lock (none for a track outside a song), then "tracklock", for one scope.
    class EditLock {
    public:
        explicit EditLock(Track& track);
        EditLock(const EditLock&) = delete;
        EditLock& operator=(const EditLock&) = delete;
        bool IsLocked() const { return own.IsLocked(); }

    private:
        CxAutoLock songLock;
        CxAutoLock own;
    };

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
    void AssignGlobalEnvelope();
    // Every phrase's articulation selection back to none.
    void ClearPhraseArticulations();

    // --- Instrument ---
    // Binds a copy of the instrument; channel -1 keeps an explicitly chosen channel or chooses one. A
    // failed load is reported and the library's first instrument (when there is one) is used instead.
    void SetInstrument(const Instrument* source, int32 channel);
    // The expanded name: {plugin}, {id} and {preset} of this track in the process-wide token table.
    // Expanded afresh on each call into the caller's copy: windows, exports and the player ask from
    // their own threads.
    CxString GetDisplayName();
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
    // The notes this track holds are to stop at the player's next block (its regenerated phrases may no
    // longer end them). Lock-free: set on any thread, taken by the render thread.
    void RequestNotesOff() { notesOffRequested.store(true, std::memory_order_release); }
    bool TakeNotesOffRequest() { return notesOffRequested.exchange(false, std::memory_order_acq_rel); }

    // How the render thread plays the track: copied from the fields the interface changes under the song
    // lock by the render thread itself while it holds that lock (CopyRenderImage), and read by it alone
    // between copies, so a block never reads a field being changed. kind -1: not copied yet.
    struct RenderImage {
        int32 kind = -1;
        bool muted = false;
        uint8 channel = 1;
        int32 port = -1;
        VSTiInstance* vsti = nullptr;
        int32 soundFontId = -1;
    };
    // The song lock is held; anySolo: some track of the song is soloed.
    void CopyRenderImage(bool anySolo);
    const RenderImage& GetRenderImage() const { return renderImage; }
    // Before the instrument changes: the render stops playing the copy (its plug-in instance may go) once
    // the block under way has ended, until it copies the track again.
    void ForgetRenderImage();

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
    // ghosts, then by the source's id, then by their own ids (which the file keeps, unlike addresses).
    static bool ComesBefore(const Phrase* a, const Phrase* b);
    // Whether linking the phrase to the source would close a loop of source links (the phrase itself,
    // or a chain that comes back to it or never ends).
    static bool LinkClosesCycle(const Phrase* phrase, const Phrase* source);
    // Sorts when needed, hands ghost groups to their earliest phrase, removes morpher phrases without a
    // valid neighbour and phrases past the song's end, and posts the removal report.
    void ValidatePhrases() override;
    void SetNeedsSort(bool flag, bool validateNow);
    // Places the phrase at the tick (a copy in every further instance of its line), draws its id, and
    // leaves the list sorted, validated and dirty. False, leaving the phrase the caller's, when there is
    // no line at the tick or a morpher finds no gap to fill. A phrase already on the track stays as it is.
    bool AddPhrase(Phrase* phrase, int32 tick);
    // The same, taking ownership: null once the track has the phrase, the phrase itself when refused.
    std::unique_ptr<Phrase> AdoptPhrase(std::unique_ptr<Phrase> phrase, int32 tick);
    // Takes the phrases in the order given, sorting and validating the list once after the last rather
    // than after each (checking the whole list per phrase made a long track's import quadratic). Those
    // refused are left in the vector; the others' places become null.
    void AdoptPhrases(std::vector<std::unique_ptr<Phrase>>& adopted);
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
    // A repetition copy of each phrase in every instance of its line that lacks one, then the list
    // validated.
    void SyncLineInstances();
    // A container phrase gives way to the phrases it holds, each added at its own start.
    void ExpandPhraseContainer(Phrase* phrase);
    // After a recorded phrase was added: its tempo detected (normalise) and its notes aligned to beats.
    static void ApplyTimingOptions(Phrase* phrase, bool normalise, bool align);
    // The text of the last removal report posted by ValidatePhrases (empty when none was needed).
    const CxString& LastRemovalReport() const { return lastRemovalReport; }

    // --- Phrase list queries (TrackPhraseQueries.cpp); none takes a lock or changes the order ---
    // The first phrase with start <= tick < start + source length; null when none.
    Phrase* PhraseAtTick(int32 tick) const;
    // Empties the list, then appends the selected phrases in list order.
    void CollectSelectedPhrases(CxList& out) const;
    // Appends (without emptying) the repetition group of the phrase: its root (the phrase, or its source
    // for a repetition copy) and every repetition copy of that root. Returns the root; null when the
    // phrase is not on the track. Ghosts are no members.
    Phrase* CollectLinkedPhrases(Phrase* phrase, CxList& out) const;
    // The same members in a new list that owns nothing.
    CxOwningList<Phrase> LinkedPhrases(Phrase* phrase) const;
    // The phrases for which the predicate holds, in list order; an empty predicate throws
    // std::bad_function_call.
    CxOwningList<Phrase> PhrasesWhere(const std::function<bool(const Phrase*)>& predicate) const;
    void CollectPhrasesIf(CxList& out, const std::function<bool(const Phrase*)>& predicate) const;
    // Empties the list and collects the phrases wholly inside [from, to], or with touching those that
    // start in [from, to) or reach into it from the left (a phrase covering the whole range is not one).
    void CollectPhrasesInRange(CxList& out, int32 from, int32 to, bool touching) const;

    // --- Time edits (TrackTimeEdits.cpp), under "tracklock" ---
    // Phrases starting at or after at move later by length; lane and variation points after at follow.
    void InsertTime(int32 at, int32 length);
    // Phrases starting in [at, at + length) are removed, later ones move back; lane and variation points
    // of (at, at + length] go, later ones move back.
    void DeleteTime(int32 at, int32 length);
    // Under the song lock: deletes the phrases touching [from, to) (start in [from, to) or end in
    // (from, to]), with the repetition copies whose chain ends in such a phrase and the ghosts of such
    // phrases. ClearPhrasesInRange then widens only this track's dirty range; RemovePhrasesInRange marks
    // every track dirty with regeneration.
    void ClearPhrasesInRange(int32 from, int32 to);
    void RemovePhrasesInRange(int32 from, int32 to);

    // --- Placing, repeating, splitting, redefining, gluing (TrackPhraseEdits.cpp) ---
    // Fills [from, to) with phrases of the definition laid end to end (a phrase of the same name already
    // at a position is kept); with useGhosts the new ones ghost the first new one. The last one is
    // sustained to end at to.
    void InsertNewPhrase(const PhraseDefinition& definition, int32 from, int32 to, uint8 selected,
                         bool useGhosts);
    // Copies of the phrase laid after it up to until; with useGhosts they ghost it.
    void RepeatPhraseUntil(Phrase* phrase, int32 until, uint8 selected, bool useGhosts);
    // The second part of the phrase cut at the tick, added to the track; null when nothing was cut. A
    // phrase left without notes is removed.
    Phrase* SplitPhrase(Phrase* phrase, int32 tick);
    // The definition for the phrase and every phrase whose links end at the same root.
    void SetPhraseDefinition(Phrase* phrase, const PhraseDefinition& definition, bool clearHistory);
    // Processes and renders one phrase of this track at once.
    void RerenderPhrase(Phrase* phrase);
    // The generation context of the sections the phrase covers, copied into out with its chord list cut
    // to chordLimit chords (all below 1); false, out untouched, without a section there. Under the song
    // lock: it fills the track's own context lists for a moment.
    bool SnapshotContextForPhrase(const Phrase& phrase, int32 chordLimit, GenerationSnapshot& out);
    // The phrases linked to the phrase take its source length as their resized length.
    void ResizeLinkedCopies(Phrase* phrase);
    // Joins the listed phrases of this track into one phrase named "Glued" over their whole span.
    void GluePhrases(const CxList& list);
    // Re-expresses the phrase's notes relative to the chords in force where they sound.
    void ConvertPhraseToRelative(int32 mode, Phrase* phrase);
    // Writes the chords detected in the phrase into the master track as chord sections, then re-expresses
    // the phrase relative to them.
    void CreateChordSectionsFromPhrase(int32 mode, Phrase* phrase, bool mergeEqual, int16 bassLimit);

    // --- Filling a part from the idea settings (TrackIdeaGeneration.cpp) ---
    // New phrases from the possible phrases (or, with phrases to use 0, new rhythms, variations and magnet
    // settings for the phrases already there) over the part's first line; problems are appended to errors.
    void GenerateInPart(SongFragment* part, CxString& errors);
    // Lays phrases of the definitions end to end over the line (every non-reference line of a part or the
    // composition; a chord section's line) in the arrangement's order, the ones made from one definition
    // ghosting the first; fewer than one phrase revises the line's phrases instead.
    void FillLineFromIdea(SongFragment* fragment, int32 stepAdjust, bool linkRepeats, int32 arrangement,
                          int32 phraseCount, PhraseDefinition* const* definitions, const int32* lengths,
                          int32 variationCount, GeneratorDescriptor* const* variations, int32 magnet,
                          int32 lockToScale);

    // --- Range edits (TrackRangeEdits.cpp), under "tracklock"; each ends sorted, validated and dirty ---
    // The phrases starting in [at, at + length) are repeated right after the range as ghosts of
    // themselves (DuplicateRangeLinked) or as independent copies (DuplicateRange); later phrases move
    // later by length; lane and variation points of the range are repeated.
    void DuplicateRangeLinked(int32 at, int32 length);
    void DuplicateRange(int32 at, int32 length);
    // The phrases of two adjacent ranges trade places; the earlier range is taken as the first.
    void ExchangeRanges(int32 firstAt, int32 firstLength, int32 secondAt, int32 secondLength);
    // Copies of the phrases starting in [from, from + length), and of the lane and variation points
    // there, at the same offsets from to; nothing moves.
    void CopyRange(int32 from, int32 length, int32 to);
    // A copy's generators become deep copies of the source's, as far as its definition uses them.
    static void GiveSourceGenerators(Phrase& copy, const Phrase& source);

    // --- The phrase clipboard (TrackClipboard.cpp), under "tracklock" ---
    static constexpr int32 kFirstSelectedOrigin = -1000;
    static constexpr int32 kNoSelectionStart = -10001;
    // Copies of the phrases overlapping [at, at + length), cut to it and placed relative to at.
    void CopyRangeToClipboard(int32 at, int32 length);
    // The copy, then the range deleted as DeleteTime does.
    void CutRangeToClipboard(int32 at, int32 length);
    // Copies of the selected phrases relative to origin; an origin below kFirstSelectedOrigin stands for
    // the start of the first selected phrase.
    void CopySelectedToClipboard(int32 origin, bool withHistory = true);
    // Copies of the clipboard's phrases at at + their offsets, over what is there (PasteClipboard) or after
    // inserting the clipboard's length of time at at (PasteClipboardInserting).
    void PasteClipboard(int32 at);
    void PasteClipboardInserting(int32 at);
    // The smallest start and the largest end of the selected phrases; false when none is selected (the
    // outputs then receive kNoSelectionStart and 0).
    bool GetSelectionRange(int32* start, int32* end) const;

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
    // Mixes the clips of an audio track's published image (RefreshAudioImage) into the interleaved stereo
    // block starting at the sample, with the gain of its first variation ramped over the block. Allocates
    // nothing and reads neither the phrases nor the variations: the render thread calls it holding the
    // song's track list for the block, not the song.
    void RenderAudio(int64 startSample, float* buffer, int32 frames);

    // What RenderAudio plays: a copy of the clips and the gain, made under the song lock and swapped in
    // under the track list's render lock, so a block reads one image whole while the interface edits the
    // clips. An image holds its clips' samples: a clip removed or reloaded plays on in the image until it
    // is replaced, and the thread that replaces it frees the old one.
    struct AudioClipImage {
        int32 start = 0;
        int32 channels = 0;
        int64 frames = 0;
        std::shared_ptr<const float[]> samples;
    };
    struct AudioImage {
        // In phrase order.
        std::vector<AudioClipImage> clips;
        // A copy of the first variation; null without one.
        std::unique_ptr<GeneratorDescriptor> gain;
    };
    // The song lock is held. Whether the clips or the gain differ from the image; allocates nothing.
    bool AudioImageStale() const;
    // The song lock is held, not the track list's render lock by another thread: a new image when it is
    // stale. Whether one was swapped in.
    bool RefreshAudioImage();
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
    // The track takes the descriptor; an index outside the list appends. (Phrase::InsertVariation copies.)
    void InsertVariation(GeneratorDescriptor* descriptor, int32 index);
    // The same, taking ownership; the descriptor as placed, null for none.
    GeneratorDescriptor* AdoptVariation(std::unique_ptr<GeneratorDescriptor> descriptor, int32 index);
    // Taken out, not deleted: the caller owns it.
    void RemoveVariation(GeneratorDescriptor* descriptor);
    void MoveVariationUp(GeneratorDescriptor* descriptor);
    void MoveVariationDown(GeneratorDescriptor* descriptor);
    bool IsLastVariation(const GeneratorDescriptor* descriptor) const;
    int32 ControllerLaneCount() const { return controllerLanes.CountItems(); }
    MidiControllerLane* ControllerLaneAt(int32 index) const { return controllerLanes.ItemAt(index); }
    MidiControllerLane* AddControllerLane(MidiControllerLane* lane);
    // The same, taking ownership; the lane as placed, null for none.
    MidiControllerLane* AdoptControllerLane(std::unique_ptr<MidiControllerLane> lane);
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
    // The controllers of the track's controller set (as the library lists them) for the menu, each with
    // a message of the code; a single disabled item without a set or without controllers.
    std::vector<ControllerMenuItem> BuildControllerSetMenu(uint32 code, const ArticulationDB* library) const;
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
    // The MIDI output named midiPortName, opened through the MIDI engine when one runs (-1: the default
    // output); the output held before is closed.
    void OpenMidiPortByName();
    void ReleaseMidiPort();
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

    // --- Harmonisation (TrackHarmonize.cpp) ---
    // Chords for the target fragment from this track's melody inside the source fragment's span, by the
    // track's harmonisation settings: the phrases found there are merged into one melody, the target's
    // children are replaced by one new fragment that receives the chord sections, and the song is brought
    // up to date. Every outcome is reported by appending to message.
    void Harmonize(SongFragment* source, SongFragment* target, CxString* message);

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
    bool CollectKeyswitches(KeyswitchTable& table) const override;
    // The harmony of the track's song, as its phrases read it.
    bool HasHarmony() const override { return song != nullptr; }
    const HarmonySection* HarmonyAt(int32 tick, int32 level) override;
    const HarmonySection* HarmonyAtClamped(int32 tick, int32 level) override;
    std::optional<int32> SongLength() const override;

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
    int32 height = kDefaultRowHeight;
    // The song editor's alternate row height and the height it replaced.
    int32 alternateHeight = kDefaultRowHeight;
    int32 rememberedHeight = kDefaultRowHeight;
    uint32 color = 0;
    uint8 muted = 0;
    uint8 solo = 0;
    RenderImage renderImage;
    int32 groupEditState = 0;
    uint8 lanesShown = 0;
    // Switched by the interface while the transport panel's timer reads it.
    std::atomic<uint8> midiInput{0};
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
    // Set while AdoptPhrases adds: AddPhrase then leaves the check to its end.
    bool adoptingPhrases = false;
    uint8 dirty = 0;
    uint8 regenerate = 0;
    std::atomic<bool> notesOffRequested{false};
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
    // The phrase clipboard: copies with starts relative to the copied range; owned once the first copy
    // sets the flag. clipboardLength is 0 after copying a selection.
    CxOwningList<Phrase> clipboard;
    int32 clipboardLength = 0;
    // Not owned: the update's work list.
    CxList deferredPhrases;
    uint32 articulation = kNoArticulation;
    int32 controllerSet = 0;
    int32 articulationSet = 0;
    int32 articulationIndex = 0;
    int32 midiPort = -1;
    CxString midiPortName;
    // Set while midiPort is an output this track opened by name; the track closes it again.
    uint8 ownsMidiPort = 0;
    CxLock lock{"tracklock", CxLockRank::kTrack};
    PhraseDefinition workDefinition;
    GeneratorDescriptor phraseEnvelope;
    uint8 ownEnvelope = 0;
    ScalePool scaleCache;
    // Not owned: the chords (the sections' own, or copies from chordPool) and scales (from scaleCache) over
    // the phrase being processed.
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
    // Notes the updates have resolved chord section by chord section, counted from the track's creation.
    int64 sectionNotesRendered = 0;
    // Chords the context lists have copied, counted from the track's creation: only sections without a
    // chord of their own take a copy.
    int64 contextChordCopies = 0;
    // Notes stepped over while finding each section's notes in a long phrase, counted the same way.
    int64 sectionNoteSteps = 0;
    // Phrases looked at while the phrase check placed the roots of linked copies, counted the same way.
    int64 validateRootSteps = 0;
    int32 instrumentKind = kMidiInstrument;

private:
    // Helpers of the arrangement edits.
    // The lanes and the variation parameters that hold a time line (not one value).
    void ForEachTimedLane(const std::function<void(MidiControllerLane&)>& edit);
    void ForEachTimedParameter(const std::function<void(GeneratorDescriptor&, int32)>& edit);
    void RemovePhrasesTouching(int32 from, int32 to);
    int32 NextPhraseId();
    // The copies appended to the list, moved by shift, with new ids.
    void AppendCopies(const CxList& copies, int32 shift);
    // Sorted, validated, and every track dirty with regeneration.
    void FinishRangeEdit();
    // The length of a new generated phrase at the tick, from "genlength".
    int32 GeneratedLength(int32 tick) const;
    void ConvertNotesToRelative(int32 mode, Phrase& phrase);
    void PrepareClipboard(int32 length);
    void TakeIntoClipboard(Phrase* copy, const Phrase& original);
    void RelinkClipboard();
    void PasteClipboardCopies(int32 at);
    // While a copy runs: the phrase each clipboard phrase was made from, index for index.
    std::vector<const Phrase*> clipboardSources;

    // The existing phrases of the line get new rhythm patterns, variations, magnet and lock settings.
    void ReviseLinePhrases(SongFragment* line, int32 variationCount, GeneratorDescriptor* const* variations,
                           int32 magnet, int32 lockToScale);
    void Propagate();
    // The update's per-phrase steps.
    // Each true when the phrase was made anew (false: skipped, or deferred to a later round).
    bool ProcessPhrase(Phrase& phrase, int32 index, int32& from, int32& to);
    bool ProcessDeferredPhrase(Phrase& phrase, int32& from, int32& to);
    // deferred: the second pass, where a transition phrase takes its morph transposition section by section.
    void RenderSections(Phrase& phrase, SongFragment* first, Chord& chord, const Scale* scale, bool deferred);
    // UpdateRange's work on one phrase (at index in the list): its notes resolved again, section by section,
    // against the harmony as it is now, without regenerating it.
    void ResolvePhraseAgain(Phrase& phrase, int32 index);
    // The source and target a transition phrase is transposed between; false when it takes no such step.
    bool MorphSourceAndTarget(const Phrase& phrase, const Phrase*& source, const Phrase*& target) const;
    // Runs render with the phrase transposed for the section [sectionFrom, sectionFrom + sectionLength)
    // (ticks from the phrase start), then gives the phrase its transpose back.
    void RenderWithMorphTransposition(Phrase& phrase, const Phrase* source, const Phrase* target,
                                      int64 sectionFrom, int64 sectionLength,
                                      const std::function<void()>& render);
    // Whether each section's notes can be rendered where they lie instead of rendering the whole phrase
    // against every section's harmony and keeping that section's part.
    bool SectionsRenderInPlace(const Phrase& phrase, bool deferred) const;
    // Whether the track's envelope-mode variations run on the phrase, section by section.
    bool TakesEnvelopeVariations(const Phrase& phrase, bool deferred) const;
    void RunEnvelopeVariations(Phrase& phrase);
    // The first phrase after the one at the index that starts at or after its end; null for none.
    Phrase* NextPhraseAfter(int32 index, const Phrase& phrase) const;
    // The four keys of the next phrase's first note after the context's end (the 0 key's index); nothing
    // for a pitch of 0 or less or a full table.
    void AppendConnectionKeys(int32 end, const int64 connection[4]);
    // The chord as this track sounds it: a guitar track's guitar shape.
    void VoiceForTrack(Chord& chord, const Scale* scale) const;
    SongFragment* SectionAt(int32 tick) const;
    void SortPhrases();
    void PostRemovalReport(int32 count, bool noSource, bool twoMorphers);
    void RenderPhrases(int32 from, int32 to, MIDIEventList& list, int32 mode);
    void RebuildPhraseReach();
    void UnlinkFromSong(Phrase* removed);

    // The chord a phrase resolves against in the section, where it is kept: the section's (or the one it
    // inherits), the song's override chord (held in live) or the phrase's own; scaleOut as in
    // ChordAndScaleForPhrase.
    // section's chord and scale given as the song answers them (sectionChord, sectionScale) when the
    // collection already asked; null: asked here.
    const Chord* ChordInForce(Chord& live, const Scale*& scaleOut, SongFragment* section,
                              const Phrase& phrase, const Chord* sectionChord = nullptr,
                              const Scale* sectionScale = nullptr);
    // The sections the last context collection walked, with the chord and scale the song answered for
    // each, so that rendering the phrase section by section does not ask every section again (each section
    // of a long song is a cache miss for every track). An "Auto" scale is not kept: it is derived anew.
    struct CollectedSection {
        SongFragment* section;
        const Chord* chord;
        const Scale* scale;
        int32 position;
        int32 length;
    };
    std::vector<CollectedSection> collectedSections;
    // The chord list's entry for a section whose chord in force is chord.
    Chord* ContextChordFor(SongFragment& section, const Chord* chord);
    // Reused chord copies for the context lists, for sections without a chord of their own.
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
    // The phrases the update made anew, in track order: what the whole-track variations work on.
    CxList rangePhrases;
    // Scratch copy of the processed notes during the update.
    PhraseDefinition scratchDefinition;
    CxString lastRemovalReport;
    // Per phrase in list order, the furthest tick it or any phrase before it sounds at: a playback
    // window finds its first phrase by halving. Rebuilt after an update, a sort or an invalidation.
    std::vector<int64> phraseReach;
    bool phraseReachValid = false;
    // Read by RenderAudio; null before the first refresh.
    std::unique_ptr<AudioImage> audioImage;
};

// A new track: the id, a copy of the instrument (with flag set, an instrument already loaded is borrowed
// as it is), the song. The caller owns it until a song takes it.
std::unique_ptr<Track> TrackConstruct(int32 trackId, const Instrument* instrument, Song* owner, uint32 flag);

// The arrangement patterns for a phrase count, each a text of letters (A the first chosen phrase); the
// count of patterns goes to patternCount. One pattern "A" below 2 phrases; null above 8 (the count is then
// left as it was).
const char* const* NoteOrderPatterns(int32 phraseCount, int32* patternCount);

// Independent copies (with history) of the phrases of source, repetition copies left out, in destination,
// which does not own them. A ghost whose source was copied before it becomes a ghost of that copy; one
// whose source was not copied stands alone with copies of that source's generators. Returns the index in
// destination of the copy of focus, -1 when there is none.
int32 CopyPhraseList(const CxList& source, CxList& destination, const Phrase* focus);
