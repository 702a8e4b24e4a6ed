#pragma once
// PhraseDefinition: the note container of a phrase. A length, a few texts, a flags word, the notes in start
// order, and for generated material the generator and rhythm generator that produce them; an audio clip for
// audio phrases; 19 settings words that shape a generated rhythm.
//
// Source files of this class: PhraseDefinition.cpp (record, copying, insertion, removal, sorting),
// PhraseNoteQueries.cpp (read-only questions about the notes), PhraseDefinitionChunk.cpp (the 'pdef' chunk).

#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Core/TArray.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <memory>

class CxBuffer;
class CxList;
class GeneratorDescriptor;
class Phrase;
template <typename TItem> class CxOwningList;
struct RandomState;

// What PhraseDefinition::CollectSelectedRefs records per selected note.
struct SelectedNoteRef {
    void* second = nullptr;
    void* first = nullptr;
    int32 index = 0;
};

class PhraseDefinition {
public:
    // `flags`
    static constexpr uint32 kHasRhythmGenerator = 0x40;
    static constexpr uint32 kGenerated = 0x100;
    static constexpr uint32 kNeedsRegeneration = 0x200;
    static constexpr uint32 kFreezeProcessed = 0x4000;
    static constexpr uint32 kForceRegenerate = 0x8000;
    static constexpr uint32 kAudio = 0x20000;
    static constexpr uint32 kAbsoluteCurve = 0x40000;
    static constexpr uint32 kAbsoluteCurve2 = 0x80000;

    static constexpr int32 kSettingsWordCount = 19;
    // Searches for extremes start from these.
    static constexpr int32 kFarAway = 10000000;

    PhraseDefinition();
    ~PhraseDefinition();
    // Copies go through CopyFrom, which decides about the generators.
    PhraseDefinition(const PhraseDefinition&) = delete;
    PhraseDefinition& operator=(const PhraseDefinition&) = delete;

    // Makes this definition a copy of the source; the explanation is never copied, and without
    // withGenerators the copy ends without generators. Copying a definition onto itself changes nothing.
    void CopyFrom(const PhraseDefinition& source, bool withGenerators);
    void Copy(const PhraseDefinition& source) { CopyFrom(source, true); }

    // Notes.
    int32 CountNotes() const { return notes.count; }
    // The clamped note; an empty definition answers its default slot.
    PhraseNote& NoteAt(int32 index) { return notes.At(index); }
    const PhraseNote& NoteAt(int32 index) const { return notes.At(index); }
    // Inserts a copy after every note that starts at or before it, reusing a run of deleted slots right
    // before that place. With monophonic a note at the same start is replaced and the note before is cut.
    int32 InsertNote(const PhraseNote& note, bool monophonic);
    void AddNote(const PhraseNote& note) { notes.Add(note); }
    void ClearNotes() { notes.Clear(); }
    // Room for at least n notes; the notes stay.
    void EnsureCapacity(int32 n) { notes.EnsureCapacity(n); }
    void RemoveNote(int32 index) { notes.RemoveAt(index); }
    // Stable sort by start, note index, offset (semitones when neither has a step offset) and octave; false
    // at once, changing nothing, when the starts are already in order.
    bool SortNotes();
    void ShiftNotesFrom(int32 from, int32 delta);
    void FindFirstLastNotes(int32& first, int32& last) const;
    int32 FindNoteAt(int32 tick) const;
    int32 HighestPitch() const;
    int32 LowestPitch() const;
    int32 HighestPitchInRange(int32 from, int32 rangeLength) const;

    // Two-step removal: marking keeps indexes valid while a loop walks the notes; one sweep removes.
    void RemoveMarkedNotes();
    void MarkNotesInRange(int32 from, int32 to);
    int32 MarkEmptyNotes();
    void MarkNoteRemoved(int32 index);
    void RemoveSilentNotes();

    // Queries (PhraseNoteQueries.cpp). Collectors append note indexes in index order and never clear the
    // list.
    void CollectNotesStartingAt(IndexList& list, int32 tick) const;
    void CollectNotesEndingAt(IndexList& list, int32 tick) const;
    void CollectNotesEndingIn(IndexList& list, int32 from, int32 to) const;
    void CollectNotesWithin(IndexList& list, int32 from, int32 to) const;
    // The greatest end among the collected notes, 0 when none.
    int32 CollectNotesStartingIn(IndexList& list, int32 from, int32 to) const;
    void CollectShortestNotes(IndexList& list) const;
    void CollectLongestNotes(IndexList& list) const;
    // The k-th distinct nominal start in index order (from the end for negative k: -1 the last); nothing
    // when there is no such onset.
    void CollectNotesAtOnset(IndexList& list, int32 k) const;
    // The same onset, as pointers to its sounding notes (valid until the definition changes).
    void ListNotesAtOnset(CxList& list, int32 k) const;
    // The onsets that CollectNotesAtOnset numbers.
    int32 CountOnsets() const;
    int32 ShortestNote() const;
    int32 LongestNote() const;
    // The smallest (largest) distance between the starts of successive notes. With wrap the gap from the
    // phrase start to a first note above 0 (index -1) and from the last start to length count too. Indexes
    // of the gaps equal to the result are appended to gaps when given.
    int32 SmallestStartGap(int32 phraseLength, bool wrap, IndexList* gaps) const;
    int32 LargestStartGap(int32 phraseLength, bool wrap, IndexList* gaps) const;
    void CollectUsedPitches(IndexList& list) const;
    void DistinctPitchesDescending(TArray<int16>& list) const;
    bool HasOnsetIn(int32 from, int32 to) const;
    bool IsSoundingAt(int32 tick) const;
    int32 LastSoundingEnd() const;
    int32 EarliestStart() const;
    bool HasAbsoluteNotes() const;
    bool HasTransientMarks() const;
    void ClearTransientMarks();

    // The 'pdef' chunk: version 9 for a generated definition (flags, generators, settings words; no notes),
    // 3 for an audio clip (tempo and file path), 7 otherwise (every note). Versions 1 to 9 are read. A read
    // that fails returns -1 and leaves the definition as it was; the buffer's offset moves past the chunk
    // only on success.
    static constexpr int32 kChunkVersionGenerated = 9;
    static constexpr int32 kChunkVersionAudio = 3;
    static constexpr int32 kChunkVersionNotes = 7;
    static constexpr int32 kStoredNameSize = 512;
    int32 WriteChunk(CxBuffer& buffer) const;
    int32 ReadChunk(CxBuffer& buffer);
    // Loads the clip named by `audiofile` at the tempo (AudioPhrase.cpp).
    int32 LoadAudio(float tempo);
    // The audio engine's sample rate that stored clip tempos are computed with (48000 until the engine sets
    // its own).
    static int32 EngineSampleRate();
    static void SetEngineSampleRate(int32 rate);

    // The settings words as raw 32-bit images, word 1..19 (files store them so); 0 outside.
    uint32 SettingsWord(int32 word) const;
    void SetSettingsWord(int32 word, uint32 image);

    // Selection and editing (NoteListEditing.cpp). The selection is bit 0x400 of each note's flags.
    // Clears the selection; true when some note was selected.
    bool TakeMarkFlags();
    void SelectAll();
    // Selects the note at index; an index outside the notes selects nothing.
    void SelectNote(int32 index);
    // The selected note when exactly one is selected, else -1.
    int32 SingleSelectedIndex() const;
    int32 CountSelected() const;
    // The number of selected notes; pointers to them (valid until the notes change) go to the list when
    // one is given.
    int32 ListSelected(CxList* list) const;
    // Appends (second, first, index) per selected note; the number appended.
    int32 CollectSelectedRefs(TArray<SelectedNoteRef>& refs, void* first, void* second) const;
    // The start of the first selected note, -1 when none is selected, 0 without notes.
    int32 FirstSelectedStart() const;
    void ClearSecondMarks();
    void ClearEditorMarks(int32 view);
    // Inserts copies of the source notes moved by offset, as the new selection, until a copy would start
    // at or after this definition's length.
    void PasteNotes(const PhraseDefinition& source, int32 offset);
    // Each selected note gets a copy right after it that takes over its selection.
    void DuplicateSelected();
    // Moves the unselected notes into the list (as new notes the list owns).
    void ExtractUnselected(CxOwningList<PhraseNote>& list);
    // Inserts the listed notes in start order and empties the list, deleting its notes.
    void TakeNotesFromList(CxOwningList<PhraseNote>& list);
    // Inserts copies of the listed notes; the list keeps them.
    void InsertNotesFromList(const CxList& list);
    // Inserts copies of the source notes named by the (clamped) indexes, moved by offset; empties the list.
    void InsertNotesByIndexes(IndexList& indexes, const PhraseDefinition& source, int32 offset);
    void RemoveNotesAt(int32 tick);
    // The indexes are ascending, as they were before any removal; entries outside the notes are ignored.
    void RemoveNotesByIndexes(const IndexList& indexes);
    void RemoveNotesFrom(int32 tick);
    // Removes the derived notes (voicing doublings, bit 0x200000).
    void RemoveDerivedNotes();
    // Joins the note with the nearest note of the same pitch after it (or, backward, ending at most a beat
    // before it); nothing when there is none.
    void JoinWithNeighbour(int32 index, bool backward);
    // Codes 2, 3, -2, -3 double, triple, halve or divide by three the starts (from tick 0, or from the first
    // selected note) and the lengths; other codes leave that quantity alone.
    void ScaleTiming(int32 startCode, int32 lengthCode, bool selectedOnly);
    // Relative notes move by octaves (multiples of 12) or semitone offsets, absolute notes by their pitch
    // unless they ignore transposition. Fields stay within their 8-bit range.
    void TransposeNotes(int32 semitones);
    void SetAbsolutePitch(int32 pitch);
    // A rhythm dropped at a key plays there: its absolute notes take the key (generated ones are left).
    void SetRhythmPitch(int32 key) { SetAbsolutePitch(key); }
    void ClearSemitoneOffsets();
    void ResetVelocities();
    void ResetArticulations();
    // Turns a generated definition into plain notes: the generator flags go (with the forced regeneration),
    // both generators are deleted and the notes lose bit 0x800. Nothing for a definition that is not
    // generated.
    void DetachGenerator();

    // Splitting (NoteSplitting.cpp). A tick strictly inside a note cuts it into two complete copies; the
    // second part follows the first. With clearFirstMark the first part loses the selection.
    void SplitNote(int32 index, int32 tick, bool clearFirstMark);
    // Splits the notes (the selected ones with selectedOnly) at every tick of the list, then sorts.
    void SplitNotesAt(const IndexList& ticks, bool selectedOnly);
    // One split step: every note before the first that starts after tick.
    void SplitNotesAtTick(int32 tick, bool selectedOnly);

    // Whole-list transformations (NoteListTransforms.cpp).
    // Removes the longer of two equal notes at one start and cuts a note where its next repeat begins.
    void RemoveDuplicateNotes();
    void ToMonophonicRhythm();
    void MergeOnsetsToRhythm();
    // Mode 1 keeps the highest note of each onset, 0 the lowest, others a random one (from the state, or the
    // process-wide sequence without one). A cut tick of 0 or more ends everything there.
    void MakeMonophonic(int32 mode, int32 cutTick, RandomState* state);
    void JoinNotes();
    // As JoinNotes, but a note starting at a listed tick is never joined to the one before it.
    void JoinNotesExcept(const IndexList& ticks);
    // Re-cuts every note into the notes of the rhythm repeated along the time axis.
    void ApplyRhythm(const PhraseDefinition& rhythm, bool joinFirst, bool skipLeading);
    // The pieces of one note under the repeated rhythm, appended as new notes the list owns.
    static void SliceNoteByRhythm(const PhraseNote& note, const PhraseDefinition& rhythm,
                                  CxOwningList<PhraseNote>& pieces, bool skipLeading);
    // Of two same-pitch notes starting together the longer falls silent; an earlier overlapping one is cut.
    void ResolveSamePitchOverlaps();
    // Inserts the note, cutting the same note sounding at its start and itself at the next same note; -1
    // (nothing changed) when the sounding note would be left shorter than minLength.
    int32 AddNoteCuttingSame(const PhraseNote& note, int32 minLength);
    // Replaces target's notes by this definition's rhythm: one absolute note 60 per start, with the longest
    // length and strongest level found there.
    void ExtractRhythm(PhraseDefinition& target) const;
    // Makes the note an absolute note 60 counted in semitones: what rhythms and drum hits are made of.
    static void MakeRhythmNote(PhraseNote& note);
    // Every note becomes a middle-C hit (BaseClasses/Generators/GeneratorSupport.cpp).
    void SetDrumDummyNotes();

    // Timing (NoteListTiming.cpp).
    void CutAtLength(int32 cutLength);
    void CutBeforeStart();
    // Moves the notes by the amount rounded to the grid, wrapping them into [0, phraseLength); whether the
    // order changed. False when the amount rounds to 0 or the length is not positive.
    bool RotateNotes(int32 amount, int32 phraseLength, int32 grid);
    // Percentages of random change to starts, lengths and levels. Without a state every call draws the same
    // values, so the result is repeatable.
    void Humanize(float timingPercent, float lengthPercent, float levelPercent, RandomState* state);
    void MakeDottedPairs(int32 code);
    // Rhythm settings (RhythmSettings.cpp). Empties the section [start, start + length): notes inside go,
    // notes running into it are cut at its start (removeWhole: removed) and, with restart, sound again from
    // its end; notes starting in it and running past it restart at its end only with restart and without
    // removeWhole. Nothing for length 0.
    void ClearSection(int32 start, int32 length, bool restart, bool removeWhole);
    // Moves the notes so the first starts in the first beat and sets the length to whole beats; the shift.
    int32 AlignToBeats();
    // The same without rounding to beats.
    int32 TrimToNotes();
    // Notes within threshold ticks before a beat (counted from origin) belong to that beat: their start
    // offset becomes the distance to it. Assigned, so a second call changes nothing.
    void MarkAnticipations(int32 threshold, int32 origin = 0);

    // --- Rhythm settings and pattern fitting (RhythmSettings.cpp, PhraseProcessing.cpp) ---
    // Applies the rhythm settings of the target (the phrase's main definition when null) to its notes, in
    // order: dotted pairs, note lengths, rotation, rests, accents, humanizing. The phrase's track gives the
    // accent velocities. Applied to a fresh rhythm every time, so nothing accumulates.
    static void ApplyRhythmSettings(Phrase& phrase, PhraseDefinition* target);
    // With total at least period, the notes present on entry again at period, 2 x period, ... below total
    // (copies end at total at the latest); with a shorter total, the notes cut to it.
    void RepeatNotes(int32 period, int32 total);
    // Fits the notes into [0, fitLength) (the definition's length for a fitLength below 1): notes whose
    // nominal start lies before 0 lose the part before it (dropEarly: are removed), notes reaching past the
    // end are cut there, notes starting at or after it are removed. Whether any note changed.
    bool FitNotesToLength(int32 fitLength, bool dropEarly);

    // ---- Audio clips (AudioPhrase.cpp) ----
    // An audio phrase's main definition holds samples instead of notes: flags exactly kAudio, no notes, the
    // length of the clip at its tempo, and a peak table for drawing the waveform (the largest absolute
    // first-channel sample per block of rate / 128 frames).
    //
    // Sets `audiofile` (null: none) and loads it.
    int32 SetAudioFile(const char* path, float tempo);
    // Reads the WAVE or AIFF file `audiofile` names (AIFF by the ending "aif" or "aiff", any case) as 16-,
    // 24- or 32-bit integer PCM of one or two channels, resampled to the engine's rate, and makes this an
    // audio phrase of the length the clip has at the tempo (beats per minute). 0 on success and for an
    // empty `audiofile`; -1, without samples, when the file is missing, unreadable or of another format
    // (with a line in LoadErrorText for the first two kinds).
    // LoadAudio(float) is declared with the 'pdef' chunk above.
    // Makes this an audio phrase named "audio" holding a copy of the interleaved stereo frames; its length
    // is the clip's at 120 beats per minute. 0.
    int32 SetAudioSamples(const float* stereo, int32 frameCount);
    // Rebuilds the peak table from the samples (interleaved by `channels`, the first channel measured) at
    // the rate; the notes are emptied.
    void BuildPeaks(const float* samples, int32 frameCount, int32 sampleRate);
    // Adds frameCount frames of the clip from firstFrame (may be negative: the output starts later) into
    // the interleaved stereo output, with a gain going linearly from startGain toward endGain. Allocates
    // nothing: the render thread calls it.
    void MixAudio(int64 firstFrame, float* output, int32 frameCount, float startGain, float endGain) const;
    // The same over samples held elsewhere (interleaved by channels, 1 or 2, frames per channel).
    static void MixSamples(const float* clip, int32 channels, int64 frames, int64 firstFrame, float* output,
                           int32 frameCount, float startGain, float endGain);
    // The messages of the failed loads since the last clear, one or two lines each.
    static CxString LoadErrorText();
    static void ClearLoadErrorText();
    // The longest clip a load makes, in frames per channel.
    static constexpr int32 kMaxAudioFrames = 1 << 28;
    // ---- end of audio clips ----

    int32 length = 0;
    CxString name;
    CxString group;
    CxString explanation;
    // Always empty; carried by copies, never stored.
    CxString spare;
    uint32 flags = 0;
    PhraseNoteArray notes;
    std::unique_ptr<GeneratorDescriptor> generator;
    std::unique_ptr<GeneratorDescriptor> rgenerator;
    CxString audiofile;
    // Shared: a render image of the track may still play the samples after the clip is reloaded or gone.
    std::shared_ptr<float[]> samples;
    int32 channels = 0;
    int32 frames = 0;
    std::unique_ptr<float[]> peaks;
    int32 peakcount = 0;

    // Settings words 1..19 in stored order.
    int32 reserved1 = 0;
    int32 notelengthmode = 0;
    int32 allowoverlap = 0;
    float notelengthamount = 0.5f;
    int32 restsmode = 0;
    int32 restsrestart = 1;
    float restsstart = 0.0f;
    float restslength = 0.0f;
    float restsrepeat = 0.0f;
    int32 reserved10 = 0;
    int32 rotatesnap = 128;
    float rotate = 0.0f;
    float accent4 = 0.0f;
    float accent8 = 0.0f;
    float accent16 = 0.0f;
    float humanizepositions = 0.0f;
    float humanizelengths = 0.0f;
    float humanizevelocities = 0.0f;
    int32 dottednotes = 0;

private:
    // Exchanges every field with the other definition (a reader's scratch copy).
    void SwapContents(PhraseDefinition& other);
    int32 StartGap(int32 phraseLength, bool wrap, IndexList* gaps, bool smallest) const;
    // The nominal start of the k-th onset, or false when there is none.
    bool FindOnset(int32 k, int32& onset) const;
    template <typename Test> void RemoveWhere(Test test);
};

template <typename Test> inline void PhraseDefinition::RemoveWhere(Test test) {
    // One compaction pass: the order of the remaining notes is what removing them one by one would leave.
    int32 kept = 0;
    for (int32 i = 0; i < notes.count; ++i) {
        if (test(notes[i]))
            continue;
        if (kept != i)
            notes[kept] = notes[i];
        ++kept;
    }
    notes.count = kept;
}
