#pragma once
// A composition that exercises every part of the composition file: a repeated part ("./Part 1") and a
// repeated line ("/Part 1/Line 2"), chords, a scale and a tempo of its own, generation settings with two
// progressions and a shared rhythm added to the three default ones.

#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace songfixture {

inline SongFragment* Fragment(const char* name, int32 length = 0, const char* chordText = "") {
    auto* fragment = new SongFragment();
    fragment->SetName(name);
    fragment->length = length;
    if (chordText[0] != '\0')
        fragment->chord = Chord::ChordFromText(chordText);
    return fragment;
}

inline SongFragment* With(SongFragment* parent, std::initializer_list<SongFragment*> children) {
    for (SongFragment* child : children)
        parent->AddChild(child);
    return parent;
}

inline std::unique_ptr<ChordProgression> Progression(const char* name,
                                                     std::initializer_list<const char*> chords) {
    auto progression = std::make_unique<ChordProgression>();
    progression->SetName(name);
    for (const char* text : chords) {
        Chord chord = Chord::ChordFromText(text);
        chord.length = 512;
        progression->AddChord(chord);
    }
    return progression;
}

// A phrase of chord notes, one per beat, over the bars.
inline Phrase* ChordPhrase(int32 bars) {
    auto* phrase = new Phrase(nullptr);
    phrase->SetLength(bars * 1024);
    for (int32 beat = 0; beat < bars * 4; ++beat) {
        PhraseNote note;
        note.startbeat = beat * 256;
        note.notelength = 192;
        note.noteflags = PhraseNote::kChordNote;
        note.noteindex = int8(beat % 3);
        phrase->definition.AddNote(note);
    }
    return phrase;
}

// A phrase of fixed drum notes: kick on the beats, snare on the off-beats.
inline Phrase* DrumPhrase(int32 bars) {
    auto* phrase = new Phrase(nullptr);
    phrase->SetLength(bars * 1024);
    for (int32 step = 0; step < bars * 8; ++step) {
        PhraseNote note(step * 128, 64, step % 2 == 0 ? 36 : 38, -1);
        note.noteflags = PhraseNote::kFixedPitch;
        phrase->definition.AddNote(note);
    }
    return phrase;
}

// The master track, the song-wide settings and two tracks: chords on the first, and a drum track with an
// envelope of its own.
inline void BuildFixtureSong(Song& song) {
    song.SetName("Fixture Song");
    song.SetComposer("Fixture Composer");
    SongFragment* root = song.GetRoot();
    root->tempo = 96.0f;
    const int16 dorian[] = {0, 2, 3, 5, 7, 9, 10};
    root->scale = Scale("Dorian", 7, dorian);
    With(root, {With(Fragment("Part 1"),
                     {With(Fragment("Line 1"), {Fragment("", 1024, "Dm7"), Fragment("", 1024, "G7")}),
                      With(Fragment("Line 2"), {Fragment("", 512, "C"), Fragment("", 1536, "Am")})}),
                Fragment("./Part 1"),
                With(Fragment("Part 2"),
                     {With(Fragment("Line 1"), {Fragment("", 2048, "F")}), Fragment("/Part 1/Line 2")})});
    root->PrepareTree(nullptr, &song, SongFragment::kRootLevel);
    song.InvalidateAll();
    song.InvalidateFragmentLayout();
    song.UpdateStructure();

    song.workflow = 1;
    song.melodyTrackId = 2;
    song.progressionMethod = 1;
    std::strcpy(song.ruleSetName, "Fixture Rules");
    song.progressionList.AddItem(Progression("First", {"C", "G", "Am", "F"}).release());
    song.progressionList.AddItem(Progression("Second", {"Dm", "G7", "C"}).release());
    song.AddSharedRhythm(6, "Fixture Rhythm", nullptr);
    song.rangeStart = 1024;
    song.rangeEnd = 4096;
    song.loopOn = 1;
    std::strcpy(song.activeViewPath, "/Part 1");

    Track* chords = song.CreateTrack(nullptr, 0);
    chords->SetName("Chords");
    Phrase* first = ChordPhrase(2);
    if (!chords->AddPhrase(first, 0))
        delete first;
    Phrase* second = ChordPhrase(1);
    if (!chords->AddPhrase(second, 8192))
        delete second;
    Track* drums = song.CreateTrack(nullptr, 0);
    drums->SetName("Drums");
    drums->SetKind(Track::kDrumTrack);
    drums->SetOwnEnvelope(true);
    drums->phraseEnvelope.SetValueAt(0, 512, 90.0f);
    Phrase* beat = DrumPhrase(4);
    if (!drums->AddPhrase(beat, 0))
        delete beat;
}

inline std::vector<uint8> Image(Song& song) {
    CxBuffer out;
    song.Write(out);
    return std::vector<uint8>(out.buffer, out.buffer + out.offset);
}

} // namespace songfixture
