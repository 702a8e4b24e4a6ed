#pragma once
// Song: the composition. Its tracks, the master-track tree of parts, lines and chord sections under one
// root fragment, the tempo map and the per-composition settings. Edits change the tree and set dirty
// flags; every lookup by position first brings the tree up to date (UpdateStructure).
//
// The song lock is recursive and waits. Its locked methods return at once with their neutral result only
// while the lock is restricted to another thread, and only the destructor restricts it (to itself), so
// that calls from other threads during the destruction touch nothing.
//
// Source files of this class: Song.cpp (object, lock, track list, chord override), SongStructure.cpp
// (structure upkeep, lookups, invalidation, change marks), SongTempoMap.cpp (tempo map, time
// conversion), SongQueries.cpp (position and range queries), SongNaming.cpp (naming with beat rounding,
// tree walks), SongRender.cpp (rendering the tracks for playback), SongChordEdits.cpp (master-track
// chord operations), SongTreeEdits.cpp (removing, placing and detaching fragments), SongTimeEdits.cpp
// (time edits, count-in), SongClipboard.cpp (the timeline clipboard), SongFile.cpp (the composition
// file), SongGenerationSettings.cpp (the generator's settings and their chunk), SongSharedRhythms.cpp
// (shared rhythms), SongHarmonization*.cpp (melody harmonisation), SongGeneration.cpp and
// SongGenerationProgression.cpp (the Generate command).

#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Song/SongFragmentList.h"
#include "BaseClasses/Song/SongTrackList.h"
#include "BaseClasses/Song/TempoSegment.h"
#include "BaseClasses/Tracks/EngineLinks.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class Chord;
class CxList;
class CxMessage;
class VSTiInstance;
struct GeneratorMenuItem;

// One plug-in instance that tracks of the song share, with the tracks that use it.
struct SharedInstrumentEntry {
    CxString name;
    CxString text;
    VSTiInstance* instance = nullptr;
    int32 count = 0;
};
class Instrument;
class Phrase;
class Scale;
class SongFragment;

// Calls the callable for each item of the list from the first, reading the count again after each call,
// so the callable may append.
template <typename TItem> void ForEachItem(const CxList& list, std::function<void(TItem*&)> callable) {
    list.ForEach([&callable](void* each) {
        TItem* item = static_cast<TItem*>(each);
        callable(item);
    });
}

// Inserts right after the fragment a copy of it (a deep one for parts and lines, a fresh bar for chord
// sections) under its parent's next free name, then brings the song up to date. The copy; null for a
// fragment without parent.
SongFragment* DuplicateFragmentAfter(SongFragment* fragment);

class Song {
public:
    static constexpr int32 kMicrosecondRate = 1000000;
    // The root's name when the composition's name cannot be it.
    static constexpr const char* kRootName = "Composition";
    static constexpr int32 kDefaultSampleRate = 48000;
    // Tempi enter the tempo map within these bounds.
    static constexpr float kMinTempo = 1.0f;
    static constexpr float kMaxTempo = 999.0f;
    static constexpr int32 kTicksPerBeat = 256;
    // The one section a composition emptied by a time deletion starts again with.
    static constexpr int32 kSkeletonSectionLength = 256;

    Song();
    // Restricts the lock to this thread, waits for a current holder, then frees everything.
    ~Song();
    Song(const Song&) = delete;
    Song& operator=(const Song&) = delete;

    // The song lock, for callers that work on the song from outside its methods.
    CxLock& GetLock() { return mLock; }
    SongFragment* GetRoot() const { return root.get(); }

    // Names. The root fragment takes the song's name, cut to its name field.
    const char* GetName() const { return name.Text(); }
    // The name of the composition, which its root takes too unless the name would make the root a
    // reference (a leading '.' or '/'): the root then keeps kRootName.
    void SetName(const char* text);
    const char* GetComposer() const { return composer.Text(); }
    void SetComposer(const char* text) { composer.SetTo(text); }

    // Track list. CreateTrack, AddTrack, ReplaceTrack, RemoveTrackById take the song lock.
    int32 CountTracks() const { return tracks.CountItems(); }
    // Null outside 0..count-1.
    Track* TrackAt(int32 index) const { return tracks.ItemAt(index); }
    Track* FindTrackById(int32 trackId) const;
    // A new track with the next id, appended; null while the lock is restricted to another thread.
    Track* CreateTrack(const Instrument* instrument, uint32 flag);
    // The song takes the track; a negative id is replaced by the next id.
    void AddTrack(Track* track);
    // The same, taking ownership: null once the song has the track, the track itself when refused (while
    // the lock is restricted to another thread).
    std::unique_ptr<Track> AdoptTrack(std::unique_ptr<Track> track);
    // The replacement takes the old track's place (appended when the old one is not listed); the old
    // track is neither deleted nor changed and becomes the caller's.
    void ReplaceTrack(Track* old, Track* replacement);
    // The first track with the id, taken out of the list and handed to the caller; null when none.
    Track* RemoveTrackById(int32 trackId);
    void EnsureUniqueTrackIds();
    // The n-th track with live MIDI input enabled, from 0; null when none.
    Track* MidiInputTrackAt(int32 n) const;
    void ClearMidiInputTrack();
    int32 CountNoteViewTracks() const;
    bool IsGroupTrackOpen() const { return groupTrackState != 0; }
    // True when no track but the preview track plays through an instrument other than MIDI.
    bool IsMidiOnly() const;
    void SetAlternateTrackHeights(bool alternate);
    // Whether a track holds the phrase. Takes the lock when permitted, and looks without it while the
    // song is being destroyed on another thread.
    bool ContainsPhrase(const Phrase* phrase);
    // The first phrase with the id over the tracks in order; null when none.
    Phrase* FindPhraseById(int32 phraseId) const;
    // Deselects the phrases of every track but keep (null: all); returns how many were selected.
    int32 DeselectPhrasesExcept(const Track* keep);
    // Track::ValidatePhrases, and Track::SyncLineInstances, on every track.
    void ValidateAllTracks();
    void SyncAllLineInstances();
    // The other song's content comes here: the two fragment trees change places and, when both songs
    // have as many tracks, each track's phrases give way to those of the other song's track at its
    // index, which is left without phrases. Phrases move with their ids and links.
    void TakeContentFrom(Song* other);
    // One loaded track's destination in MergeFrom: a new track (target -1) or the existing track whose
    // phrases it joins.
    struct MergeTarget {
        int32 loadedTrack = -1;
        int32 target = -1;
    };
    // Appends the other composition: its parts follow this one's, and each listed track, moved later by
    // this composition's length, is added or poured into its target (entries whose tracks are missing
    // are skipped). Moved phrases get ids of this composition; added tracks keep their ids unless taken.
    // False, changing nothing, when either song lock is held by another thread.
    bool MergeFrom(Song* loaded, const std::vector<MergeTarget>& mapping);

    // The chord formed by the keys held on the MIDI keyboard, or a chord without notes when none is held.
    void ChordOverride(Chord* chord) const;

    // Structure upkeep (SongStructure.cpp).
    void UpdateStructure();
    // The fragment's length as the sum of its subtree; empty children are taken out of the tree into the
    // detached list. Stores no length.
    int32 ComputeFragmentLength(SongFragment* fragment);
    // Colours, default names, positions, levels and lengths of a subtree (null: the root).
    void LayoutFragment(SongFragment* fragment);
    // Lookups. A level of -1 asks for the deepest fragment.
    SongFragment* FragmentAt(int32 tick, int32 wantedLevel);
    SongFragment* FragmentAtClamped(int32 tick, int32 wantedLevel);
    SongFragment* FragmentAtNoUpdate(int32 tick, int32 wantedLevel) const;
    void CollectFragmentInstances(SongFragment* fragment, CxList& out);
    // Every fragment without children below the fragment (null: the root), reference copies skipped.
    void CollectLeafFragments(CxList& out, bool flag, SongFragment* fragment);
    // Invalidation.
    void InvalidateAll();
    void InvalidateFragmentLayout();
    void InvalidateTempoMap() { tempoMapDirty = 1; }
    void InvalidateStructure() {
        structureDirty = 1;
        NoteEdited();
    }
    // Every invalidation: a player of the song asks the song updater at its next block, so that the edit
    // is brought up to date while the window before it plays, not when the next window is due.
    void NoteEdited() { editedForPlayback.store(true, std::memory_order_release); }
    bool IsEditedForPlayback() const { return editedForPlayback.load(std::memory_order_acquire); }
    // Recomputes the scale, tempo and beats-per-bar change marks of every chord section.
    void RefreshChangeMarks();
    // After a change of the fragment's chord: the chord is rendered against the scale in force, and the
    // phrases over the fragment whose generator depends on the chords are regenerated, every track from
    // the first one holding such a phrase on brought up to date. Whether there was one.
    bool InvalidateChordDependentPhrases(SongFragment* fragment);
    // After a change of the phrase: the phrases over its span whose rhythm generator follows its track or
    // the phrase itself are regenerated; with no phrase, those on the other tracks following the track or
    // one of its phrases. Tracks are brought up to date as above. Whether there was one.
    bool InvalidateFollowers(Phrase* phrase, Track* track);
    // Takes a fragment that left the tree; it is freed with the song or when the song is read anew, so
    // that its address is never reused while the song lives.
    void DetachFragment(SongFragment* fragment);
    int32 CountDetachedFragments() const { return detachedFragments.CountItems(); }

    // Tempo map (SongTempoMap.cpp).
    void RebuildTempoMap();
    // Off the render thread (the song updater), without the song lock: spares made for RetimeTempoMap
    // and the maps it replaced freed once no reader holds them.
    void KeepTempoMapUpkeep();
    std::atomic<bool> tempoMapUpkeepWanted{false};
    // The render thread's rebuild for a new host tempo or engine rate: the current map timed again into
    // a spare image made beforehand, published at once; lock-free, allocates nothing, reads no fragment.
    // False when no spare was left: the song updater then rebuilds the map.
    bool RetimeTempoMap();
    // Recomputes the rates and sample times of the list (null: the song's own map) for the base rate.
    void SetTempoMapRate(CxOwningList<TempoSegment>* list, int32 baseRate);
    // Factors above 1 speed playback up, below -1 slow it down; 0 counts as 1.
    void SetSpeedFactor(int32 factor);
    int32 GetRate() const;
    int64 TickToSample(int32 tick) const;
    int64 BeatToSample(double beats) const;
    int32 SampleToTick(int64 sample) const;
    bool IsSampleInTickRange(int64 sample, int32 from, int32 to) const;
    float TempoAtTick(int32 tick) const;
    int32 BeatsPerBarAtTick(int32 tick) const;
    // The tick from which bars are counted at the tick.
    int32 BarOriginAtTick(int32 tick) const;
    int32 CountTempoSegments() const { return TempoMapPin(*this).CountItems(); }
    // Where the map ends: the song's end as the render thread plays it, read without the fragments; -1
    // before the first map.
    int32 TempoMapEndTick() const;
    // Counts up twice for each change of the tempo map: odd while a new map is swapped in, even once it is
    // done. A block that sees the same even serial before and after read one map throughout.
    uint32 TempoMapSerial() const { return tempoMapSerial.load(std::memory_order_acquire); }
    // A copy of the segment (a default one outside 0..count-1): the map it came from may be replaced.
    TempoSegment TempoSegmentAt(int32 index) const;
    // Maps replaced while a reader held them, not yet freed (read by tests).
    int32 CountRetiredTempoMaps() const;
    // The audio engine's current sample rate, which the engine sets.
    static void SetEngineSampleRate(int32 rate);
    static int32 EngineSampleRate();

    // Position and range queries (SongQueries.cpp).
    const Scale* ScaleAtTick(int32 tick);
    const Chord* ChordAtTick(int32 tick);
    SongFragment* NextFragment(const SongFragment* fragment, int32 n);
    SongFragment* PreviousFragment(const SongFragment* fragment, int32 n);
    void NextScaleChange(const SongFragment* fragment, Scale& out);
    void PreviousScaleChange(const SongFragment* fragment, Scale& out);
    void PreviousChords(const SongFragment* fragment, Chord* first, Chord* second, Chord& third);
    // Append new Chord copies; the list is made to own its items.
    void CollectChordsWithLengths(CxOwningList<Chord>& out);
    void CollectDistinctChords(CxOwningList<Chord>& out);
    void RenderAllChords();

    // Master-track chord operations (SongChordEdits.cpp). A null fragment means the root. The conversions
    // write their report into message (emptied first; left empty when no chord was met).
    int32 ConvertChordsFromScaleDegrees(CxString* message);
    int32 ConvertChordsFromScaleDegrees(SongFragment* fragment, CxString* message);
    int32 ConvertChordsToScaleDegrees(CxString* message, int32 notation);
    int32 ConvertChordsToScaleDegrees(SongFragment* fragment, CxString* message, int32 notation);
    void FitChordsToScale(SongFragment* fragment, const Scale* scale);
    void TransposeHarmony(SongFragment* fragment, int32 semitones, bool scalesToo);
    // New chord sections from tick on, one per chord of the list (Chord*), each as long as its chord (1024
    // ticks without a length), placed one after another with InsertFragment at their positions floored to
    // the 32-tick grid. A tick outside the composition or an empty list changes nothing.
    void InsertChordsAt(int32 tick, const CxList& chords);
    // The chords go into the existing sections from tick on, one each; lengths stay. Nothing is
    // invalidated.
    void ReplaceChordsAt(int32 tick, const CxList& chords);
    // One new section per chord appended to parent, as long as its chord; with maxLength >= 1 the sections
    // stop there, the last one cut.
    void AppendChordSections(SongFragment* parent, const CxList& chords, int32 maxLength);
    // Melody harmonisation (SongHarmonization.cpp). Cuts the melody into windows (bars, or beats with
    // chordPositions 3), chooses a chord per window by the algorithm (0 basic functional, 1 the rule set
    // named ruleSet) and writes the chords as chord sections: into the master track under the melody, or
    // as the children of target. Texts for the user are appended to message; the song is changed as far
    // as the operation got.
    void Harmonize(int32 algorithm, const Scale* scale, const char* ruleSet, Phrase* melody, uint32 startEnd,
                   int32 chordPositions, int32 inversion, int32 secondaryChords, int32 sevenths,
                   int32 expectedness, SongFragment* target, CxString* message);
    // One chord section per chord (Chord*, with its start and length) laid over the master track at its
    // start floored to the beat; the phrases move with their lines.
    void WriteHarmonyChords(const CxList& chords);
    // Mode 1 gives every track without an envelope of its own a copy of the global phrase envelope.
    void SetGlobalEnvelopeMode(int32 mode);
    // With "send_midiclk" on, timing clocks into the list at the clock positions of [from, to)
    // (SongRender.cpp).
    void AddMidiClockEvents(MIDIEventList* list, int32 from, int32 to);

    // Every track's phrases remember the line they start in, before the tree changes; after the change
    // UpdateStructureAndTracks brings the tree up to date and moves each phrase with its line
    // (SongTreeEdits.cpp).
    void LinkPhrasesToLines();
    void UpdateStructureAndTracks();

    // Fragment removal and placement (SongTreeEdits.cpp). Each takes the song lock.
    // Takes a part, line or chord section out of the tree; a parent left empty goes too. The only section
    // of a part's only line stays. With keepPhrasesWithLines the phrases move with their lines.
    void RemoveFragment(SongFragment* fragment, bool keepPhrasesWithLines);
    // Lays the chord section over the line at the tick: sections under it are cut or go, a rest past the
    // line's end continues in the next line. The song always takes the fragment: one that cannot be placed
    // (outside the song, no line there) goes to the detached list. Marks nothing dirty.
    void InsertFragment(int32 at, SongFragment* fragment);
    // Moves the fragment out of its parent to the end of list (which then owns it); an emptied parent is
    // removed. Acts on the song of the fragment's parent.
    void DetachFragment(SongFragment* fragment, SongFragmentList* list, bool keepPhrasesWithLines);
    // Deletes every fragment of the list and empties it.
    static void DeleteFragments(SongFragmentList* list);

    // Time edits (SongTimeEdits.cpp). Ticks, no clamping unless said.
    // Opens time after at on every track and in the global envelope; the tree is left to the caller.
    void InsertTime(int32 at, int32 length);
    // Removes [at, at + length) from every track and from the global envelope; the tree is unchanged.
    void DeleteTracksTime(int32 at, int32 length);
    // Removes the range (clamped to the song) from the tracks, the envelope and the tree.
    void DeleteTime(int32 from, int32 length);
    // On every track: independent copies of the range after it (DuplicateTime), ghosts of it
    // (RepeatTime), or the content of two ranges exchanged (SwapRanges).
    void DuplicateTime(int32 at, int32 length);
    void RepeatTime(int32 at, int32 length);
    void SwapRanges(int32 startA, int32 lengthA, int32 startB, int32 lengthB);
    // With keepContentAtBars a "Count In" section at the start holds the count-in and the content moves
    // with it; without, only the stored value (and so the bar numbering) changes.
    static constexpr const char* kCountInName = "Count In";
    void SetCountIn(int32 ticks, bool keepContentAtBars);

    // The timeline clipboard (SongClipboard.cpp): chord sections in fragmentClipboard, phrases in each
    // track's clipboard.
    void CopyToClipboard(int32 from, int32 length);
    void CopyTime(int32 from, int32 length);
    void CutTime(int32 from, int32 length);
    // Both return clipboardLength.
    int32 PasteInsert(int32 at);
    int32 PasteOverwrite(int32 at);
    void CopySelectedSections(int32* start, int32* end);
    void PasteSectionsInsert(int32 at);
    // list null: the clipboard.
    void PasteSectionsOverwrite(int32 at, const SongFragmentList* list);
    // The selected phrases of every track, each track's clipboard relative to the earliest selected start.
    void CopySelectionToTracks(bool flag);
    // Every track's clipboard inserted at the tick, later content moved; returns clipboardLength.
    int32 PasteInsertAll(int32 tick);

    // Rendering for playback (SongRender.cpp). The song lock is held across the whole pass.
    // Brings the structure and every track up to date; true when some track was dirty. False at once
    // while the song is being destroyed on another thread.
    bool RenderChangedTracks();
    // RenderChangedTracks for the song updater: false at once while another thread holds the song. A
    // change leaves neither render slot matching its range, so the next render renders anew.
    bool TryRenderChangedTracks();
    // Whether RenderChangedTracks has work: the structure, the tempo map or a track to bring up to date.
    bool NeedsRenderUpdate() const;
    // Brings everything up to date and renders [from, to) of the tracks whose instrument kind k has bit
    // 1 << k in kindMask (0: every track) into their lists of the other render slot, which becomes the
    // current one; with filterSelection the selection playback mode applies. Returns the number of
    // events rendered; 1 when a slot already holds the range and nothing changed (that slot becomes
    // current); 0 while the song is being destroyed on another thread.
    int32 RenderRange(int32 from, int32 to, uint32 kindMask, bool filterSelection);
    // RenderRange for a thread that must never wait (the audio render thread): -1 at once, with the
    // slots as they were, while another thread holds the song lock or is its exclusive thread.
    int32 TryRenderRange(int32 from, int32 to, uint32 kindMask, bool filterSelection);
    // Which phrases a render that filters plays (0 all, 1 the selected, 2 the others; other values are 0),
    // under the song lock; neither render slot holds a range afterwards, so the next render applies it.
    void SetSelectionPlaybackMode(int32 mode);
    // The distinct MIDI output ports of the MIDI tracks, in track order (-1 for the default port). Run for
    // the companion plug-in a track's port is the number of the companion its notes go to.
    void CollectOutputIds(std::vector<int32>& out) const;
    // [from, to] dirty on every track (with regeneration when asked), the render slots emptied and the
    // voice leading run again.
    void InvalidateRange(int32 from, int32 to, bool regenerate);
    // Every track's phrases become plain edited notes, and every track is dirty. Under the song lock.
    void RefreshAllTracks();
    // Every track deselected and re-resolved over the whole song.
    void ResolveAllTracks();
    void SetKeepInstrumentStates(bool keep) { keepInstrumentStates = keep ? 1 : 0; }
    // Opened without its plug-ins (set before Load): no plug-in is loaded, and the saved states are kept
    // as read and written back with the composition, so a save loses none of them.
    void HoldBackPlugins(bool hold) { pluginsHeldBack = hold; }
    bool PluginsHeldBack() const { return pluginsHeldBack; }
    const std::vector<PluginState>& HeldBackPluginStates() const { return heldBackPlugins; }
    // The mark that makes a read restore the editor's zoom and scroll positions; history versions go without.
    void ClearRestoreViewState() { restoreViewState = 0; }
    // One entry per plug-in instance of the VST tracks, naming at most three of its tracks.
    void DescribeSharedInstruments(CxOwningList<SharedInstrumentEntry>& out);

    // The composition file (SongFile.cpp). Write appends the image at the buffer's offset: 0, or -1
    // while the lock is restricted to another thread. Read replaces the song from the image at the
    // buffer's offset and never writes into the buffer: 0, or -1 for an image it refuses (what was read
    // before the failure stays). Load reads a file (null path: 0, nothing read); Save brings the
    // structure up to date and replaces the file atomically (null path: the song's file path), -1 when
    // there is no path or the file could not be written whole, and the old file is then unchanged (errno
    // then says why: the system's reason, ENOENT without a path, EBUSY when the song could not be written).
    static constexpr int32 kFileVersion = 6;
    // Files above this size are refused before anything is allocated.
    static constexpr int64 kMaxFileSize = int64(INT32_MAX) - 1;
    int32 Write(CxBuffer& buffer);
    int32 Read(CxBuffer& buffer);
    // Whether the last Read (or Load) that succeeded found chunks cut short and read them as far as their
    // bytes go: the song then holds only part of the file, which should not be saved over unasked.
    bool ReadRepaired() const { return readRepaired; }
    int32 Load(const char* filePath);
    int32 Save(const char* filePath);
    // Null when the path is empty.
    const char* GetFilePath() const { return path.Length() > 0 ? path.Text() : nullptr; }
    void SetFilePath(const char* filePath) { path.SetTo(filePath != nullptr ? filePath : ""); }

    // Track creation and the track clipboard (SongTracks.cpp). The locked ones return null while the
    // lock is restricted to another thread.
    // A new track with the next id right after `after` (appended without one).
    Track* InsertTrack(const Instrument* instrument, uint32 flag, const Track* after);
    Track* CreateAudioTrack();
    // A copy of the track through its chunk, right after it, with a new id and the live MIDI input.
    Track* DuplicateTrack(Track* track);
    // The clipboard holds one 'trak' image; a paste leaves it filled. A cut track is kept by the song.
    void CopyTrack(Track* track);
    void CutTrack(Track* track);
    Track* PasteTrack(const Track* after);
    int32 CountDetachedTracks() const { return detachedTracks.CountItems(); }
    // The track of that display name (a new one with "Join Notes" and "Transpose" by the semitones when
    // the variation library has them) gets a "Chord Generator" phrase over every leaf section touching
    // [from, to); its old phrases there go first. The track's id; -1 while the lock is restricted.
    int32 CreateChordTrack(const char* trackName, int32 transpose, int32 from, int32 to,
                           const Instrument* instrument);
    // The channel 1..16 for a new track of the instrument kind (0 MIDI, 1 plug-in, 2 SoundFont).
    uint8 FindFreeMidiChannel(int32 instrumentKind, const char* pluginName, const VSTiInstance* instance);

    // MIDI file export (SongMidiExport.cpp): format 1, 96 ticks per quarter, track 0 the song's name,
    // time signature, tempo and optionally the chords as markers. 0, or -1 when the file cannot be
    // written. The whole song over [from, to) (everything when from >= to), one track by id, or the
    // selected phrases of a track.
    int32 ExportMidiFile(const char* filePath, int32 from, int32 to);
    int32 ExportTrackMidiFile(const char* filePath, int32 trackId, int32 from, int32 to);
    int32 ExportSelectedPhrasesMidiFile(const char* filePath, Track* track);
    // The writer's track callback: track 0 the tempo track, n the song track n - 1 (or the export track).
    int32 WriteMidiTrack(int32 index);
    // Text exports. The chord list: one line per chord section, "bar.beat.tick  chord", preceded by a line
    // naming the scale, tempo and signature where one of them changes; lines end in "\r\n". The event
    // dump: every track's rendered events, one line each. 0, or -1 when the file cannot be written.
    int32 ExportChordText(const char* filePath);
    int32 DumpEventsText(const char* filePath);
    // The position as bar.beat.tick ("%d.%d.%03d"), bars and beats from 1, counted from the end of the
    // count-in; the bar count restarts its bar length where the signature changes.
    CxString FormatBarBeatTick(int32 tick) const;

    // Generation settings (SongGenerationSettings.cpp). Reads the 'sngi' chunk at the buffer's offset:
    // 0, or -1 for no 'sngi' chunk there (nothing read, the offset stays) or a version other than 1
    // (nothing changes, the offset moves past the chunk). Fields past the chunk's end read as 0.
    static constexpr int32 kGenerationVersion = 1;
    int32 ReadGenerationSettings(CxBuffer& buffer);
    int32 WriteGenerationChunk(CxBuffer& buffer) const;

    // Song generation (SongGeneration.cpp, SongGenerationProgression.cpp). Problems are appended to the
    // error text, which the caller shows when it is not empty.
    // The Generate command: a new part by the workflow, its tracks filled, its first line repeated, the
    // other parts removed ("Replace Composition") and the song editor's "active_view" set to it. Returns the
    // messages; startTick (when given) receives the new part's start, 0 without one. Without a song editor
    // the editing position is the composition's start.
    CxString GenerateComposition(int32* startTick);
    // A fresh part of the generated length with one line and one chord section (and a progression in the
    // workflow that generates the master track), or a copy of current's part; null when nothing could be
    // duplicated.
    SongFragment* GeneratePart(SongFragment* current, CxString& errors);
    // The part's scale, tempo and first line's chords by the progression method.
    void GenerateProgressionForPart(SongFragment* part, CxString& errors);
    // The progression goes onto the line's existing chord sections, which are then laid anew with the
    // phrases kept on their lines. Nothing while the lock is restricted to another thread.
    void AssignProgressionKeepingRhythm(const ChordProgression* progression, SongFragment* line);

    // The song editor's idea view: on, every track keeps its row height aside and shows its idea view
    // height; off, every track gets the kept height back.
    void SetIdeaViewRowHeights(bool on);

    // Shared rhythms (SongSharedRhythms.cpp).
    GeneratorDescriptor* FindSharedRhythm(int32 id) const;
    // A new Manual Editing shared rhythm: with a phrase, the onsets of its rhythm (or of its notes when it
    // has no rhythm generator) and their length in whole beats; without, one onset per beat. Its id.
    int32 AddSharedRhythm(int32 lengthBeats, const char* displayName, Phrase* from);
    void RenameSharedRhythm(int32 id, const char* displayName);
    bool HasSharedRhythmNamed(const char* displayName) const;
    // Every phrase that uses the shared rhythm gets its own copy of it; the rhythm itself stays.
    void UnlinkSharedRhythm(int32 id);
    // Replaces the menu's items: one per shared rhythm (its message is a copy of message with "groupid" set
    // to its id; the current one marked), then, with either flag, a separator, and the actions "New Shared
    // Rhythm...", "Delete Shared Rhythm..." (withNewDelete) and "Rename '...'..." (withRename), each with
    // "groupid" = currentId and exactly one of the fields "new", "delete" and "rename"; the last two only
    // for a shared rhythm of currentId.
    void BuildSharedRhythmMenu(std::vector<GeneratorMenuItem>& menu, int32 currentId,
                               const CxMessage& message, bool withRename, bool withNewDelete) const;

    // Naming and walks (SongNaming.cpp).
    void AutoNameFragments(SongFragment* fragment);
    void CollectTreeLeaves(CxList& out, bool includeReferences);
    SongFragment* FindFragmentByName(const char* text);

    // Record.
    // Generation settings, in the order of their chunk.
    int32 workflow = 0;
    int32 melodyTrackId = 0;
    int32 generateBars = 4;
    int32 generateBeatsPerBar = 4;
    int32 addNewPart = 0;
    int32 masterTrackIncluded = 1;
    int32 progressionMethod = 0;
    uint32 progressionOptions = 0;
    float generationTempo = 120.0f;
    char ruleSetName[SongFragment::kNameSize] = {};
    int32 chordCount = 4;
    float diversity = 50.0f;
    int32 keepHarmonicRhythm = 0;
    int32 allowReturnToPrevious = 1;
    uint32 markerA = 0;
    uint32 markerB = 0;
    int32 repeatLineCount = 0;
    Scale generationScale;
    // Owned.
    ProgressionList progressionList;
    // Owned; in creation order.
    CxOwningList<GeneratorDescriptor> sharedRhythms;

    // View settings of the file header.
    int32 noteShading = 2;
    int32 chordNotes = 2;
    int32 phraseShading = 2;
    int32 phraseNames = 1;
    int32 noteColoring = 139;
    int32 groupOverwrite = 0;
    int32 untransposedParameters = 0;
    // The group track's note names on its keys; a view setting the file header does not keep.
    int32 allNoteNamesShown = 0;
    // The song editor's group track: non-zero while it is open (every track then shows in its one row).
    int32 groupTrackState = 0;
    int32 rowHeight = 320;
    uint8 loopOn = 0;
    uint8 rangePlayback = 0;
    uint8 restoreViewState = 0;
    int32 rangeStart = 0;
    int32 rangeEnd = 0;
    int32 playhead = 0;
    int32 primaryTimeFormat = 2;
    int32 secondaryTimeFormat = 5;
    int32 speedSetting = 0;
    float zoom = 32.0f;
    float scrollX = 0.0f;
    float scrollY = 0.0f;
    float dataRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    char activeViewPath[256] = {};
    // The bridge's six preview instruments: group path, name and a value each.
    static constexpr int32 kPreviewSlots = 6;
    CxString previewGroup[kPreviewSlots];
    CxString previewName[kPreviewSlots];
    int32 previewValue[kPreviewSlots] = {};
    // One 'trak' image of the track clipboard, trackClipboardLength bytes (0: empty).
    CxBuffer trackClipboard;
    int32 trackClipboardLength = 0;

    // The chord sections the timeline clipboard holds, owned.
    SongFragmentList fragmentClipboard{true};
    int32 clipboardLength = 0;
    // Owned; in display order.
    SongTrackList tracks;
    // MIDI export state, set by the export driver.
    int32 exportState = 1;
    int32 exportTrackId = -1;
    int32 exportFrom = 0;
    int32 exportTo = 0;
    uint8 exportMode = 0;
    std::unique_ptr<SongFragment> root;
    // The result of the last FragmentAt; cleared by every invalidation. The render thread looks fragments
    // up while the window's edits clear it, so it is atomic.
    std::atomic<SongFragment*> lastFragment{nullptr};
    // The children FragmentAt and FragmentAtNoUpdate have looked at, all lookups together (read by tests).
    // The render thread looks fragments up too, so the count is atomic.
    mutable std::atomic<int64> fragmentLookupSteps{0};
    CxString name;
    CxString composer;
    CxString path;
    int32 nextTrackId = 1;
    int32 nextPhraseId = 1;
    // The envelope of the phrases of every track without one of its own.
    GeneratorDescriptor globalEnvelope;
    uint8 structureDirty = 1;
    uint8 layoutDirty = 1;
    uint8 tempoMapDirty = 1;
    uint8 writePluginStates = 1;
    uint8 secondFileFlag = 1;
    // Which of each track's two event lists holds which rendered range. Written under the song lock, read
    // by the render thread without it: through CurrentRenderSlot and SetRenderSlot.
    int32 renderSlot = 0;
    int32 CurrentRenderSlot() const {
        return std::atomic_ref<int32>(const_cast<int32&>(renderSlot)).load(std::memory_order_acquire);
    }
    void SetRenderSlot(int32 slot) {
        std::atomic_ref<int32>(renderSlot).store(slot, std::memory_order_release);
    }
    int32 renderFrom[2] = {0, 0};
    int32 renderTo[2] = {0, 0};
    int32 speedFactor = 1;
    std::atomic<uint32> tempoMapSerial{0};
    // A starting guess for SampleToTick, written by it from any thread.
    mutable std::atomic<int32> lastTempoSegment{-1};
    uint8 keepInstrumentStates = 0;
    bool pluginsHeldBack = false;
    std::vector<PluginState> heldBackPlugins;
    bool readRepaired = false;
    // 0 all phrases, 1 only selected, 2 only unselected.
    int32 selectionPlaybackMode = 0;
    int32 countIn = 0;
    int32 globalEnvelopeMode = 0;
    // 128 key states of the MIDI keyboard, non-zero while held; null when none is attached. Not owned.
    const uint8* liveKeys = nullptr;
    // The chord last held on the keyboard while the chord override is on, written under the song lock by
    // the main window; liveKeys points here then.
    uint8 heldKeys[128] = {};
    // The song editor's chord override: the harmony comes from the keyboard. Read by the MIDI input
    // thread, which passes the keyboard's chords on only while it is on.
    std::atomic<uint8> chordOverrideEnabled{0};
    // Set by a render that left the song's update to the song updater, until the updater takes it.
    std::atomic<bool> renderUpdateWanted{false};
    // Set by NoteEdited, cleared once the tracks are brought up to date.
    std::atomic<bool> editedForPlayback{false};

private:
    // Marks the phrases the test wants for regeneration, then brings their tracks and every later one
    // up to date; whether there was one.
    bool RegenerateWhere(const std::function<bool(const Track&, const Phrase&)>& wanted);
    // The steps of DeleteTime on the tree, with the range already clamped.
    void DeleteTreeTime(int32 from, int32 length);

    // Parts of the composition file (SongFile.cpp).
    // Everything up to the plug-in states; the image's start.
    int32 WriteImage(CxBuffer& buffer);
    void WriteTracks(CxBuffer& buffer);
    void WritePluginStates(CxBuffer& buffer);
    int32 ReadImage(CxBuffer& in, int32 version);
    int32 ReadTracks(CxBuffer& in);
    int32 ReadPluginStates(CxBuffer& in);
    void InsertTrackAfter(Track* track, const Track* after);
    // A track read from the image, added after `after` with a new id.
    Track* TrackFromImage(CxBuffer& image, const Track* after);
    // A plug-in track without an instance gets one of its own.
    void LoadOwnPluginInstance(Track& track);
    int32 WriteMidiTempoTrack();
    int32 WriteMidiFile(const char* filePath, int32 songTracks);
    // Prepares the tree just read, brings it up to date and gives a tree without parts a placeholder.
    void RepairTree();
    // The three shared rhythms of a new composition.
    void AddDefaultSharedRhythms();
    // The lock entry rule of the locked methods.
    bool IsRestrictedToOtherThread() const;
    // RenderRange's work, the song lock held; without mayWait (the render thread) -1 when a list is busy.
    int32 RenderRangeHeld(int32 from, int32 to, uint32 kindMask, bool filterSelection, bool mayWait);
    // Every list of the slot a render with the mask writes, taken without waiting; all or none.
    bool TryTakeEventLists(int32 slot, uint32 kindMask);
    void ReleaseEventLists(int32 slot, uint32 kindMask);
    // The base rate the map uses: the engine's sample rate when audio is used, else microseconds.
    int32 BaseRate() const;
    // ComputeFragmentLength, optionally keeping references of length 0.
    int32 PruneEmptyChildren(SongFragment* fragment, bool keepReferences);
    // Names an unnamed child by its parent's level and its index: Part 1, Part 2 ... under the root,
    // Line 1 ... under a part, the parent's name with A, B ... deeper. The last character counts up by the
    // index; where it would leave printable ASCII the index is written as a number instead.
    static void NameUnnamedChild(SongFragment& child, const SongFragment& parent, int32 index);
    // Names the unnamed children of the fragment, links and places them behind each other, runs visit on
    // each in turn and returns the sum of their lengths (taken after visit).
    int64 PlaceChildren(SongFragment* fragment, void (Song::*visit)(SongFragment*));

    friend class TempoMapPin;
    // Makes the map current; the one it replaces is freed at once when no reader holds a map, else
    // with a later publication or the song. The song lock is held.
    void PublishTempoMap(TempoMapImage* map);
    void FreeRetiredTempoMaps();
    // Spares made for RetimeTempoMap; under tempoMapUpkeepLock.
    void KeepTempoMapSpares();

    CxLock mLock{"song", CxLockRank::kSong};
    // The current tempo map (owned; null before the first build) and the readers holding one.
    std::atomic<const TempoMapImage*> tempoMap{nullptr};
    mutable std::atomic<int32> tempoMapReaders{0};
    // Replaced maps a reader may still hold, and the spares' slots refilled; never taken by the render
    // thread.
    mutable std::mutex tempoMapUpkeepLock;
    std::vector<const TempoMapImage*> retiredTempoMaps;
    // Images the render thread fills when it times the map again, and the maps it replaced (a chain
    // through nextRetired); a rebuild it could not make.
    static constexpr int32 kTempoMapSpares = 4;
    std::atomic<TempoMapImage*> spareTempoMaps[kTempoMapSpares] = {};
    std::atomic<const TempoMapImage*> renderRetiredTempoMaps{nullptr};
    std::atomic<bool> tempoMapRebuildWanted{false};
    // Held while a map is swapped in: the render thread only tries it, so two publishers never interleave.
    std::atomic_flag tempoMapPublishing;
    // Tracks cut from the list, owned.
    CxOwningList<Track> detachedTracks;
    // Fragments that left the tree, owned.
    SongFragmentList detachedFragments{true};
};
