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
class DrumMap;
class GeneratorDescriptor;
class PhraseTrack;
struct ChordSegment;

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
    // Adds the chord's voicing doublings of each sounding chord note as derived notes.
    static void AddVoicingDoublings(Phrase& phrase, const Chord& chord);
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
    // Measures the processed notes: the sounding end and the lead-in.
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
    // Sets the transposition within +-60 that brings the highest sounding pitch nearest to the target
    // (an equal distance goes to the greater height), rendering against the harmony at the phrase's start;
    // returns it. 0, with the transposition 0, when there are no notes, no track, song or harmony there, or
    // when a trial leaves nothing sounding.
    int32 TransposeToPitch(float target, int32 mode);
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
    // Everything the 'phrs' chunk stores, deep-copied.
    void CopyStoredFields(const Phrase& other);
    bool ReadHistoryBody(CxBuffer& in);
    void CopyCommonFields(const Phrase& other);
    void CopyVariations(const Phrase& other);
    void CopyHistory(const Phrase& other);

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
