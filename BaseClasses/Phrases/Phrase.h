#pragma once
// Phrase: one placed piece of music on a track. Its notes are kept in several note containers (the stored
// notes with their generators, the processed notes, the plain editable notes and the notes before the
// variations), with everything that decides how they sound at that place: resize and transpose settings, an
// override chord and scale, the voicing, a magnet mode, Lock To Scale, an articulation, the phrase's own
// variations and a local history of generated versions. A ghost takes its notes from its source phrase.

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <memory>
#include <utility>
#include <vector>

class ChordLibrary;
class CxBuffer;
class CxList;
struct DrumMap;
class GeneratorDescriptor;
class MIDIEventList;
class PhraseTrack;
struct ChordSegment;
struct TokenTable;

class Phrase {
public:
    // `resizemode`
    static constexpr int32 kResizeDisable = 0;
    static constexpr int32 kResizeScale = 1;
    static constexpr int32 kResizeRepeat = 2;
    static constexpr int32 kResizeSustain = 3;
    static constexpr int32 kResizeRegenerate = 4;
    // `voicingsource`
    static constexpr int32 kOwnVoicing = 0;
    static constexpr int32 kMasterTrackVoicing = 1;
    static constexpr int32 kTrackVoicing = 2;
    // `magnet`
    static constexpr int32 kMagnetOff = 0;
    static constexpr int32 kMagnetMinimizeDistance = 1;
    static constexpr int32 kMagnetApproachAverage = 2;
    static constexpr int32 kMagnetHighestFollowsEnvelope = 128;
    static constexpr int32 kMagnetAverageFollowsEnvelope = 129;
    static constexpr int32 kMagnetEachNoteInKey = 130;

    static constexpr int32 kUnsetPitchRange = 255;
    // The shortest a resized phrase may be beyond its masked beginning.
    static constexpr int32 kMinimumResizedSpan = 256;

    // A phrase with every field at its default, holding copies of the definition when one is given.
    explicit Phrase(const PhraseDefinition* source);
    // The copy constructor of phrases: shares nothing with the source but its source link (unless the source
    // is detached) and the owner track. The copy's id is 0.
    Phrase(const Phrase& source, bool copyHistory);
    static std::unique_ptr<Phrase> PhraseCopy(const Phrase& source, bool copyHistory);
    Phrase(const Phrase&) = delete;
    Phrase& operator=(const Phrase&) = delete;
    ~Phrase();

    // Makes this phrase equal to the other (history and variations deep-copied); the plain editable notes
    // stay this phrase's own. Assigning a phrase to itself changes nothing.
    void Assign(const Phrase& other);

    PhraseDefinition* Definition() { return &definition; }
    void SetDefinition(const PhraseDefinition& newDefinition);
    int32 Start() const { return start; }
    void SetStart(int32 tick) { start = tick; }
    int32 Length();
    void SetLength(int32 ticks);
    void SetResizedLength(int32 ticks);
    int32 EffectiveLength() const;
    int32 SourceLength() const;
    int32 LeadInOffset() const { return leadin < 0 ? leadin : 0; }
    void SetMuted(bool on);
    void SetMagnet(int32 mode);
    // The name tokens of a phrase: "name" (the main definition's name) and "length" (its length in whole
    // beats).
    void SetTokens(TokenTable& tokens) const;
    // An amount of 128 or more keeps the amount, a negative mode the mode. A generated absolute-curve phrase
    // takes the change into its generator's curve instead. The track is marked dirty with regeneration.
    void SetTranspose(int32 amount, int32 mode);
    void SetArticulation(int32 hash, uint32 articulationWord);
    int32 Articulation() const { return int32(articulation); }
    int32 ArticulationHash() const { return int32(artihash); }
    void SetControllerSet(int32 set) { controllerset = set; }
    void SetArticulationSet(int32 set) { articulationset = set; }
    // Empties the articulation words of the notes of the main and rendered definitions (generated ones
    // keep theirs: their notes are made anew).
    void ClearNoteArticulations();

    // The phrase's transposition applied to chord pitches drawn or played under it
    // (PhraseChordTransposition.cpp). TransposeChordPitches re-voices as playback does, the track's guitar
    // guard included; TransposeChordWithBass moves notes by inversions until the lowest (highest) has moved
    // by the amount, then brings the bass (a pitch class, -1 for none) above (below) them.
    void TransposeChordPitches(int32 n, int16* pitches) const;
    void TransposeChordWithBass(int32 n, int16* pitches, int16* bass) const;

    // Resolves the notes whose nominal start lies in [from, from + rangeLength) (and notes that sound across
    // tick 0 of the song) against the chord and scale; every note's velocity becomes 1.0. With
    // transposeHarmony the phrase's transposition applies. Without a scale, or with a chord that renders no
    // pitch, nothing changes.
    static void RenderNotes(Phrase& phrase, int32 from, int32 rangeLength, const Chord* chord,
                            const Scale* scale, bool transposeHarmony, bool showMissingNotes,
                            bool useThirdDefinition);
    // Resolves the processed notes of the index span [first, end) as RenderNotes resolves the notes of a
    // range (missing notes stay hidden): the work of a track update that renders a long phrase chord section
    // by chord section.
    static void RenderNoteSpan(Phrase& phrase, int32 first, int32 end, const Chord* chord, const Scale* scale,
                               bool transposeHarmony);
    // Adds the chord's voicing doublings of each sounding chord note as derived notes, after RenderNotes
    // for the same chord section; the chord must be rendered (its voiced slots are read). The copies keep
    // the pitch of their note until they are resolved again.
    static void AddVoicingDoublings(Phrase& phrase, const Chord& chord);
    // The same for the processed notes of the index span [first, end) only (a section of a phrase whose
    // sections are rendered where their notes lie).
    static void AddVoicingDoublings(Phrase& phrase, const Chord& chord, int32 first, int32 end);
    // Every note of the processed notes (of `flattened` with rendered set) gets the velocity factor of its
    // level: 1.0, 0.8 and 0.6 for the strong, medium and weak accents, else level / 127, held to 0..1
    // (TrackControllers.cpp, beside the controllers that read the same levels).
    static void LevelsToVelocityFactors(Phrase& phrase, bool rendered);
    void ResetPitchRange();
    // Widens the caller's range by the phrase's (a caller's 255 means unset).
    void MergePitchRange(int16* low, int16* high) const;
    void ComputePitchRange(int16* low, int16* high);

    // The 'phrs' chunk (version 9; 1 to 9 are read): the phrase's settings, its chord and scale, for a phrase
    // without a source its main and editable definitions, its variations and, for a generated phrase, its
    // history. A read that fails returns -1 and leaves the phrase as it was; the buffer's offset moves past
    // the chunk only on success. The source link is kept as `sourceid` for the track to resolve.
    static constexpr int32 kChunkVersion = 9;
    static constexpr int32 kHistoryChunkVersion = 1;
    // The id of a phrase read without notes and without a source: the track drops it.
    static constexpr int32 kOrphanId = -1000;
    int32 WriteChunk(CxBuffer& buffer) const;
    int32 ReadChunk(CxBuffer& buffer);
    // The 'hist' chunk, written only for a generated phrase.
    int32 WriteHistoryChunk(CxBuffer& buffer) const;
    int32 ReadHistoryChunk(CxBuffer& buffer);

    // Runs the variations of the second pass (descriptor flag 0x200000), in list order.
    void RunSecondPassVariations(const uint32* codes, const int64* values);

    // Flattening and clean-up (PhraseFlattening.cpp).
    // Fills the rendered definition with plain notes: a ghost's from its source, an edited phrase's from its
    // main definition (open notes closed), a generated phrase's after running its generators when pending.
    // Without a context table the track fills its own.
    void Flatten(const uint32* codes, const int64* values);
    // Moves the processed notes by the content offset and cuts them to the span after the front cut.
    void ApplyMaskAndOffset();
    // Measures the processed notes: the sounding end, the lead-in and the longest sounding note.
    void UpdateExtent();
    // Imposes the rhythm on an edited phrase (tied notes merged first when asked); whether it changed.
    bool ApplyRhythm(const PhraseDefinition& rhythm, bool mergeTied);

    // Timing (PhraseTiming.cpp). The main-definition operations serve the inspector and recording, the
    // rendered-copy ones the editors; lengths set here are the phrase's and both definitions'.
    void AlignToBeats();
    void AlignRenderedToBeats(bool shiftByBeat, bool clampNegative);
    void DetectTempo();
    void DetectTempoRendered();
    void FitToNotes(bool keepStart);
    bool ClipNotesToLength();
    void MarkAnticipatedNotes();

    // The local history of the main definition (PhraseHistory.cpp).
    void PushHistoryState();
    void UpdateHistoryState();
    void RemoveHistoryEntry();
    void RestoreHistoryEntry();
    void ClearHistory();

    // --- Processing (PhraseProcessing.cpp, RhythmSettings.cpp) ---
    // A track's update takes each phrase through: Process; RenderNotes per chord section it overlaps (or,
    // with `locktoscale` set, RenderNotes and then RenderLockedToScale per section); `prevariation` = a copy
    // of `processed`; ApplyVariations; ApplyResize; RunSecondPassVariations. Playback then asks
    // RenderMidiEvents for each block of ticks.
    // Brings `processed` up to date: a linked phrase takes its source's notes (or, when the source's track
    // has not been updated in this pass, asks its own track to defer it); a generated phrase whose
    // regeneration is due runs its rhythm generator, its rhythm settings and its generator through their
    // process functions; in the end `processed` is a copy of `definition` without generators. Without a
    // context table a phrase in a track has the track fill its own.
    void Process(const uint32* codes, const int64* values);
    // The span generators work over: the source's length for a link, else the resized length while a
    // resize mode is set, else the length.
    int32 GenerationLength() const;
    // Runs the rhythm generator alone (the rhythm editor's path); with a context table given its pattern
    // is cut and repeated over the phrase. The target (when given) receives a copy of the main definition;
    // the rhythm settings are applied to the target, or to the main definition without one.
    void RunRhythmGenerator(const uint32* codes, const int64* values, PhraseDefinition* target);
    // Fits `processed` to the resized length by the resize mode; a link never resizes.
    void ApplyResize();
    // Stores the mode, but Regenerate whenever the definition forces it.
    void SetResizeMode(int32 mode);
    int32 ResizeMode() const { return resizemode; }
    int32 Transpose() const { return transpose; }
    int32 TransposeMode() const { return transposemode; }
    // Searches the transpose (-60..60) whose highest rendered pitch comes nearest the target and sets it;
    // returns it. 0, with the phrase's transpose as it was, when nothing can be measured.
    int32 TransposeToPitch(float target, int32 mode);
    // The same search (-48..48) over the notes starting in [from, from + rangeLength); returns the best
    // transpose and leaves setting it to the caller.
    int32 TransposeRangeToPitch(int32 from, int32 rangeLength, float target, int32 mode);
    // A generated phrase becomes plain notes for good (its processed notes when the definition asks for
    // that); its history goes.
    void FreezeProcessed();
    // The variation list: inserted entries are copies the phrase owns; indexes outside the list do nothing.
    void ClearVariations();
    int32 CountVariations() const;
    GeneratorDescriptor* InsertVariation(const GeneratorDescriptor& variation, int32 index);
    // Takes the variation itself instead of a copy; the variation as placed, null for none.
    GeneratorDescriptor* AdoptVariation(std::unique_ptr<GeneratorDescriptor> variation, int32 index);
    GeneratorDescriptor* VariationAt(int32 index) const;
    void RemoveVariation(int32 index);
    void MoveVariationUp(int32 index);
    void MoveVariationDown(int32 index);
    // Runs the variations of the first pass in list order (second-pass ones are counted, not run); the
    // number of entries.
    int32 ApplyVariations(const uint32* codes, const int64* values);
    // The velocity of a level: 0..127 itself; an accent code from the track's "Expression" controller, or
    // 127, 101, 76 for -1, -2, -3 without one; 100 otherwise.
    static uint8 AccentVelocity(const Phrase& phrase, int8 level);

    // --- The editors' copies (PhraseEditBase.cpp) ---
    // `flattened` becomes what the editor edits: the main notes of a plain phrase, the processed notes of
    // a generated one (as plain notes).
    void PrepareEditBase();
    void EditBaseToProcessed();
    void ProcessedToEditBase();
    // Commits the edited notes into the main definition. A generated phrase whose edits differ from what it
    // plays becomes plain notes named "Edited"; a plain phrase is fitted to its notes (keepStart: without
    // moving them).
    void ConvertToEdited(bool keepStart);

    // --- Rendering (PhraseRendering.cpp, LockToScale.cpp) ---
    // The track's per-phrase render step for the half-open tick range [from, to) of the track's time line:
    // note-on, note-off, keyswitch and controller events of the processed notes (already resolved) go into
    // the list. A note yields its note-on in the range holding its start and its note-off in the range
    // holding its end, so consecutive ranges that tile the time line give every note-on its note-off once.
    // Muted phrases and notes of length 0 or less yield nothing; velocities are held to 1..127 (note-on) and
    // 0..127 (note-off). Allocates nothing but the list's growth; stops at the first note starting at or
    // after to.
    static void RenderMidiEvents(const Phrase& phrase, int32 from, int32 to, MIDIEventList& events);
    // Resolves the notes of [from, from + rangeLength) (relative to the phrase start) for Lock To Scale:
    // chord and bass notes against the inversion and octave of the chord nearest the previous chord (when
    // given), other notes moved onto the scale as `locktoscale` says. The chord is rendered. chosen, when
    // given, receives the voicing the chord notes followed, for the next section to lead on from.
    static void RenderLockedToScale(Phrase& phrase, int32 from, int32 rangeLength, Chord* chord,
                                    const Scale* scale, const Chord* previous, Chord* chosen = nullptr);
    // The main definition becomes the processed one (generator and variations baked in, the front cut
    // applied), named "Rendered", without variations.
    void RenderWithVariations();
    // Every note of the main definition becomes the absolute pitch it sounds at its place in the song, as
    // playback resolves it; notes that cannot sound are removed. The transpose amount becomes 0. False,
    // changing nothing, when a relative note finds no harmony (no track, song, chord or scale) to resolve.
    bool ConvertToAbsolute();
    // Takes the keyswitch notes of the track's articulations out of the main definition and records each
    // keyswitch's articulation in the notes that start while it is held (two slots per note). Nothing
    // without a track, for a generated phrase, or when the track has no articulations.
    void ConvertArticulations();

    // ---- Phrase-level operations of the editors and the track (PhraseMergeSplit.cpp, PhraseMagnet.cpp,
    // PhraseEnvelope.cpp, PhraseDrumSounds.cpp, PhraseChordDetection.cpp) ----

    // Cuts the phrase at the song tick: this phrase keeps what starts before it (notes sounding across it
    // end there), the new second part what starts at or after it. Null, with nothing changed, when the tick
    // is not inside the phrase or the second part would hold no note. A generated phrase becomes plain
    // notes and loses its history.
    std::unique_ptr<Phrase> SplitAt(int32 tick);

    // The magnet: automatic transpositions run by the track update after processing. Modes 1 and 2 follow
    // the previous phrase of the track; the envelope modes follow the envelope (null: those modes do
    // nothing). The chord and scale are the harmony the track renders this phrase with.
    void RunMagnet(const Phrase* previous, const Chord* renderChord, const Scale* renderScale,
                   const GeneratorDescriptor* envelope);
    // Transposes so that the first notes land as near as possible to the last notes of the previous phrase.
    void MagnetMinimizeNoteDistance(const Phrase& previous, const Chord* renderChord,
                                    const Scale* renderScale);
    // Transposes toward the average sounding pitch of the previous phrase; nothing when it has none.
    void MagnetApproachPreviousAverage(const Phrase& previous, const Chord* renderChord,
                                       const Scale* renderScale);
    // Sets the transposition within +-47 that brings the average sounding pitch nearest to the target.
    void TransposeToAverage(float target, const Chord* renderChord, const Scale* renderScale);
    // Replaces the processed notes by their rhythm, each onset sounding the envelope's value at its tick
    // snapped to the scale in force there.
    void FollowEnvelopeInKey(const GeneratorDescriptor& envelope);
    // The transposition's search window renders over this length: the source's for a ghost, else the
    // resized length when a resize mode is set, else the length.
    int32 DisplayedLength() const;

    // Drum sounds: before a move to another drum map the phrase records the names of the sounds it plays;
    // after the move the notes go to the pitches of the best-matching names of the new map.
    void RecordDrumSounds(const DrumMap* map);
    void RemapDrumSounds(const DrumMap& map);
    // "name=pitch;" per drum sound used, in ascending pitch order; empty when nothing is recorded.
    CxString drumsounds;

    // Chord detection (PhraseChordDetection.cpp): the chords of the main notes, bar by bar, for melody
    // harmonisation. Appends new Chord records (the caller owns them) with `start` and `length` in ticks
    // from the beat holding the phrase's start. Notes within the setting's imprecision before a beat are
    // marked as anticipations of it (their start offset is written). Bars with four or more pitch classes
    // are split at note onsets where that explains them with fewer unheard chord tones; neighbours that one
    // chord explains are joined, and equal neighbours merged with mergeEqual.
    void DetectChords(int32 beatsPerBar, int32 beatInBar, const ChordLibrary& library, CxList& out,
                      bool mergeEqual, int16 bassLimit);
    // Analyses the ticks [from, to) (from the phrase's start) into the record; true when a library chord
    // holds every pitch class heard there (the first such goes to outChord when given).
    bool FindChordsInRange(int32 from, int32 to, int16 bassLimit, const ChordLibrary& library,
                           Chord* outChord, ChordSegment& record);
    // Explores every split of the beats [first, first + beats) at beats with onsets, keeping the best split
    // whose segments all have a chord (fewest unheard chord tones) and the best other one (fewest empty
    // segments, then fewest unheard tones). An empty result means none was found.
    void SearchSegmentSplits(int32 first, int32 beats, int16 bassLimit, const ChordLibrary& library,
                             std::vector<ChordSegment>& bestComplete,
                             std::vector<ChordSegment>& bestIncomplete,
                             std::vector<std::pair<int32, int32>>& path, int32 lowByte);

    // ---- end of the phrase-level operations ----

    int32 maskbeginning = 0;
    int32 timeoffset = 0;
    int32 conversionmode = 3;
    int32 locktoscale = 0;
    PhraseDefinition definition;
    PhraseDefinition processed;
    PhraseDefinition flattened;
    // Not owned.
    Phrase* source = nullptr;
    bool sourcedetached = false;
    int32 inhibitvariations = 0;
    PhraseDefinition prevariation;
    int32 id = 0;
    int32 sourceid = 0;
    int32 start = 0;
    int32 length = 0;
    int32 resizedlength = 0;
    int32 renderedend = 0;
    int32 leadin = 0;
    // The longest note the renderer sends among the processed notes as UpdateExtent last measured them, and
    // their count then; -1 when not measured. A window starting later than a note's start plus this length
    // cannot hold that note's note-off, so rendering a window searches instead of walking from the first
    // note.
    int32 longestnote = -1;
    int32 longestnotecount = -1;
    int32 resizemode = kResizeDisable;
    int32 transpose = 0;
    int32 transposemode = 2;
    int32 variationtranspose = 0;
    CxOwningList<GeneratorDescriptor> variations;
    bool selected = false;
    // Not owned.
    PhraseTrack* track = nullptr;
    int16 highestpitch = 0;
    int16 lowestpitch = 256;
    uint32 articulation = 0xFFFFFFFFu;
    int32 controllerset = 0;
    int32 articulationset = 0;
    uint32 artihash = 0;
    int32 magnet = kMagnetOff;
    int32 magnetsavedtranspose = 0;
    CxOwningList<PhraseDefinition> history;
    int32 historyindex = 0;
    int32 voicingkind = 0;
    int32 voicingsource = kTrackVoicing;
    CxString voicingname;
    int32 muted = 0;
    int32 usechord = 0;
    int32 usescale = 0;
    Chord chord;
    Scale scale;

private:
    bool ReadHistoryBody(CxBuffer& in);
    void CopyCommonFields(const Phrase& other);
    void CopyVariations(const Phrase& other);
    void CopyHistory(const Phrase& other);

    // --- Processing helpers (PhraseProcessing.cpp) ---
    // Sets a trial transpose as the transpose searches do: a generated absolute-curve phrase moves its
    // generator's curve instead.
    void SetTrialTranspose(int32 trial, int32 mode);

    // View and drag state of the editors; never copied.
    int32 mViewData = 0;
    Phrase* mDragSource = nullptr;
    int32 mDragValue = 0;
    int32 mViewValue = 0;
    CxString mViewText;
};

// Melts the sounding notes of the phrases (in track order, at least one; null for an empty list) into a new
// phrase: a copy of the first whose processed notes take the later phrases' notes at their places, up to
// the last sounding end. The notes taken from the last further phrase carry the selection bit.
std::unique_ptr<Phrase> MergePhrases(const CxList& phrases);
