#pragma once
// The compositions the benches measure: four chords (C Am F G) a bar in lines of sections, and per
// track one phrase of evenly spaced chord notes over all of it.
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"

#include <string>

// The sections alone: one bar each, C Am F G, in lines of sectionsPerLine, the song's structure updated.
inline void BuildChordSections(Song& song, int32 bars, int32 sectionsPerLine) {
    constexpr int32 kBar = 1024;
    const char* chords[4] = {"C", "Am", "F", "G"};
    auto* part = new SongFragment();
    part->SetName("Part");
    for (int32 first = 0, l = 0; first < bars; first += sectionsPerLine, ++l) {
        auto* line = new SongFragment();
        std::string name = "Line ";
        name += std::to_string(l + 1);
        line->SetName(name.c_str());
        for (int32 s = first; s < bars && s < first + sectionsPerLine; ++s) {
            auto* section = new SongFragment();
            section->length = kBar;
            section->chord = Chord::ChordFromText(chords[s % 4]);
            line->AddChild(section);
        }
        part->AddChild(line);
    }
    song.GetRoot()->AddChild(part);
    song.GetRoot()->scale.SetByName("Major", 0);
    song.InvalidateAll();
    song.UpdateStructure();
}

inline void BuildChordComposition(Song& song, int32 tracks, int32 bars, int32 sectionsPerLine,
                                  int32 notesPerBar, int32 trackHeight = 0) {
    constexpr int32 kBar = 1024;
    BuildChordSections(song, bars, sectionsPerLine);
    const int32 step = kBar / notesPerBar;
    for (int32 t = 0; t < tracks; ++t) {
        Track* track = song.CreateTrack(nullptr, 0);
        if (trackHeight > 0)
            track->SetHeight(trackHeight);
        auto* phrase = new Phrase(nullptr);
        phrase->SetLength(bars * kBar);
        for (int32 bar = 0; bar < bars; ++bar) {
            for (int32 index = 0; index < notesPerBar; ++index) {
                PhraseNote note;
                note.startbeat = bar * kBar + index * step;
                note.notelength = step;
                note.velocity = 100;
                note.noteflags = PhraseNote::kChordNote;
                note.noteindex = int8(index % 3);
                phrase->definition.AddNote(note);
            }
        }
        track->AddPhrase(phrase, 0);
    }
}
