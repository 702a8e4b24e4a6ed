#pragma once
// What the accompaniment generator tests share: a phrase filled with onsets, a generation context holding
// chord and scale lists, and the notes read back as (start, length, flags, index, octave) rows.

#include "BaseClasses/Generators/GenerationHarmony.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/NoteResolution.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "tests/BaseClasses/Generators/GeneratorTestSupport.h"

#include <initializer_list>
#include <vector>

struct NoteRow {
    int32 start;
    int32 length;
    uint32 flags;
    int32 index;
    int32 octave;

    bool operator==(const NoteRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const NoteRow& row) {
    return out << "{" << row.start << ", " << row.length << ", 0x" << std::hex << row.flags << std::dec
               << ", " << row.index << ", " << row.octave << "}";
}

inline std::vector<NoteRow> RowsOf(const PhraseDefinition& definition) {
    std::vector<NoteRow> rows;
    for (const PhraseNote& note : definition.notes)
        rows.push_back({note.startbeat, note.notelength, note.noteflags, note.noteindex, note.octaveoffset});
    return rows;
}

// A phrase of the length holding one rhythm note per start (level -1 unless given).
inline std::unique_ptr<Phrase> PhraseWithOnsets(int32 ticks, std::initializer_list<int32> starts,
                                                int32 length, int8 level = -1) {
    auto phrase = PhraseOfLength(ticks);
    for (const int32 start : starts)
        phrase->definition.AddNote(RhythmEvent(start, length, level));
    return phrase;
}

inline std::unique_ptr<Phrase> PhraseWithEvenOnsets(int32 ticks, int32 count, int32 step) {
    auto phrase = PhraseOfLength(ticks);
    for (int32 i = 0; i < count; ++i)
        phrase->definition.AddNote(RhythmEvent(i * step, step, -1));
    return phrase;
}

// A generation context over chords (and their scales) starting at the given ticks: chords carry their start
// in `start`, scales in `poolMark`, as a track fills them.
class AccompanimentContext {
public:
    AccompanimentContext(std::initializer_list<std::pair<const char*, int32>> chords, const Scale& scale,
                         int32 beats = 4) {
        for (const auto& [text, start] : chords) {
            mChords.push_back(Chord::ChordFromText(text));
            mChords.back().start = start;
            mScales.push_back(scale);
            mScales.back().poolMark = start;
        }
        Fill(beats);
    }
    AccompanimentContext(std::vector<Chord> chords, std::vector<Scale> scales, int32 beats)
        : mChords(std::move(chords)), mScales(std::move(scales)) {
        Fill(beats);
    }
    AccompanimentContext(const AccompanimentContext&) = delete;
    AccompanimentContext& operator=(const AccompanimentContext&) = delete;

    // Adds the keys a track gives while the next phrase starts with the pitch.
    void AddNextPitch(int32 pitch) {
        mCodes.insert(mCodes.end() - 1, {kContextNextPitch, kContextNextFlags});
        mValues.insert(mValues.end() - 1, {pitch, 0x4000});
    }

    const uint32* codes() const { return mCodes.data(); }
    const int64* values() const { return mValues.data(); }
    const Chord& ChordAt(int32 tick) const { return GenerationHarmony(codes(), values(), 0).ChordAt(tick); }
    const Scale& ScaleAt(int32 tick) const { return GenerationHarmony(codes(), values(), 0).ScaleAt(tick); }

private:
    void Fill(int32 beats) {
        for (Chord& chord : mChords)
            mChordList.AddItem(&chord);
        for (Scale& scale : mScales)
            mScaleList.AddItem(&scale);
        mCodes = {kContextSignature, kContextChordList, kContextScaleList, 0};
        mValues = {beats, int64(reinterpret_cast<intptr_t>(&mChordList)),
                   int64(reinterpret_cast<intptr_t>(&mScaleList)), 0};
    }

    std::vector<Chord> mChords;
    std::vector<Scale> mScales;
    CxList mChordList;
    CxList mScaleList;
    std::vector<uint32> mCodes;
    std::vector<int64> mValues;
};

// The pitch the note sounds against the chord and scale, as playback resolves it (silent: -1000).
inline int32 SoundedPitch(PhraseNote note, const Chord& chord, const Scale& scale) {
    Chord copy = chord;
    return ResolveNotePitch(note, &copy, &scale, false, false, 0, 0, true);
}
