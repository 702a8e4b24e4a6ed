#pragma once
// Melody phrases with rendered pitches, and readers of harmony windows, for the harmonisation tests.

#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/PitchWindows.h"

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace harmonytest {

struct MelodyNote {
    int32 start;
    int32 length;
    int16 pitch;
};

// A phrase at the tick whose main and processed notes are the absolute notes, already rendered.
inline std::unique_ptr<Phrase> Melody(int32 start, int32 length, std::initializer_list<MelodyNote> notes) {
    auto phrase = std::make_unique<Phrase>(nullptr);
    phrase->SetStart(start);
    phrase->SetLength(length);
    for (const MelodyNote& n : notes) {
        PhraseNote note(n.start, n.length, n.pitch, 100);
        note.pitch = n.pitch;
        phrase->definition.AddNote(note);
        phrase->processed.AddNote(note);
    }
    phrase->processed.length = length;
    return phrase;
}

// One note per beat from the tick, each a beat long.
inline std::unique_ptr<Phrase> BeatMelody(int32 start, const std::vector<int16>& pitches) {
    auto phrase = Melody(start, int32(pitches.size()) * 256, {});
    for (size_t i = 0; i < pitches.size(); ++i) {
        PhraseNote note(int32(i) * 256, 256, pitches[i], 100);
        note.pitch = pitches[i];
        phrase->definition.AddNote(note);
        phrase->processed.AddNote(note);
    }
    return phrase;
}

// (start, length) of each window.
inline std::vector<std::pair<int32, int32>> Spans(const PitchWindowList& windows) {
    std::vector<std::pair<int32, int32>> spans;
    for (int32 i = 0; i < windows.CountItems(); ++i)
        spans.emplace_back(windows.ItemAt(i)->start, windows.ItemAt(i)->length);
    return spans;
}

// (overlap start, overlap length) of each entry of a list.
inline std::vector<std::pair<int32, int32>> Overlaps(const NoteOverlapList& list) {
    std::vector<std::pair<int32, int32>> overlaps;
    for (int32 i = 0; i < list.CountItems(); ++i)
        overlaps.emplace_back(list.ItemAt(i)->overlapStart, list.ItemAt(i)->overlapLength);
    return overlaps;
}

inline std::vector<int16> Pitches(const NoteOverlapList& list) {
    std::vector<int16> pitches;
    for (int32 i = 0; i < list.CountItems(); ++i)
        pitches.push_back(list.ItemAt(i)->pitch);
    return pitches;
}

} // namespace harmonytest
