#pragma once
// PhraseDefinition: the note container of a phrase. A length, a few texts, a flags word, the notes in start
// order, and for generated material the generator and rhythm generator that produce them; an audio clip for
// audio phrases; 19 settings words that shape a generated rhythm.
//
// Source files of this class: PhraseDefinition.cpp (record, copying, insertion, removal, sorting),
// PhraseNoteQueries.cpp (read-only questions about the notes).

#include "BaseClasses/Phrases/PhraseNote.h"
#include "BaseClasses/Phrases/TArray.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <memory>

class CxList;
class GeneratorDescriptor;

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

    // The settings words as raw 32-bit images, word 1..19 (files store them so); 0 outside.
    uint32 SettingsWord(int32 word) const;
    void SetSettingsWord(int32 word, uint32 image);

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
    std::unique_ptr<float[]> samples;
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
    int32 StartGap(int32 phraseLength, bool wrap, IndexList* gaps, bool smallest) const;
    // The nominal start of the k-th onset, or false when there is none.
    bool FindOnset(int32 k, int32& onset) const;
    template <typename Test> void RemoveWhere(Test test);
};
