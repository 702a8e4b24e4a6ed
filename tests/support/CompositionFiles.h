#pragma once
// Composition files the program tests open or merge, written by the composition's own writer.

#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "fuzz/SongFileFixtures.h"

#include <string>

inline constexpr int32 kCompositionBar = 1024;

// "EightBars.qvCOMP" in the folder: one part "Chorus" of eight bars, the tracks "Loaded One" (phrases at
// bars 1 and 3) and "Loaded Two" (a phrase at bar 8). The path, or empty when it could not be written.
inline std::string WriteEightBarComposition(const std::string& folder) {
    Song song;
    SongFragment* line = songfixture::Fragment("Line 1");
    for (int32 i = 0; i < 8; ++i)
        line->AddChild(songfixture::Fragment("", kCompositionBar, i % 2 == 0 ? "Am" : "F"));
    song.GetRoot()->AddChild(songfixture::With(songfixture::Fragment("Chorus"), {line}));
    song.InvalidateAll();
    song.UpdateStructure();
    Track* first = song.CreateTrack(nullptr, 0);
    Track* second = song.CreateTrack(nullptr, 0);
    first->SetName("Loaded One");
    second->SetName("Loaded Two");
    first->AddPhrase(songfixture::ChordPhrase(1), 0);
    first->AddPhrase(songfixture::ChordPhrase(1), 2 * kCompositionBar);
    second->AddPhrase(songfixture::DrumPhrase(1), 7 * kCompositionBar);
    const std::string path = folder + "/EightBars.qvCOMP";
    return song.Save(path.c_str()) == 0 ? path : std::string();
}

// "Clip.qvCOMP" in the folder: one bar of C and an audio track whose clip names the audio file "Gone.wav"
// of the folder, which is not there. The path, or empty when it could not be written.
inline std::string WriteCompositionWithMissingAudio(const std::string& folder) {
    Song song;
    SongFragment* line = songfixture::Fragment("Line 1");
    line->AddChild(songfixture::Fragment("", kCompositionBar, "C"));
    song.GetRoot()->AddChild(songfixture::With(songfixture::Fragment("Verse"), {line}));
    song.UpdateStructure();
    Track* audio = song.CreateAudioTrack();
    if (audio == nullptr)
        return std::string();
    auto* clip = new Phrase(nullptr);
    clip->definition.flags = PhraseDefinition::kAudio;
    clip->definition.audiofile.SetTo((folder + "/Gone.wav").c_str());
    clip->SetLength(512);
    clip->track = audio;
    audio->phrases.AddItem(clip);
    const std::string path = folder + "/Clip.qvCOMP";
    return song.Save(path.c_str()) == 0 ? path : std::string();
}
