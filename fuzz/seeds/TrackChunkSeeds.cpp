/*
 * Writes tracks as chunks and adds the bytes of each: the fixture's own tracks, an audio track
 * created in the same song, and two new tracks that each carry one generated phrase.
 */
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "fuzz/FuzzSeeds.h"
#include "fuzz/SongFileFixtures.h"
#include "fuzz/TrackChunkFuzzSupport.h"

VELLATONE_FUZZ_SEEDS(TrackChunk) {
    const StandardHarmonyLibraries libraries;
    Song song;
    songfixture::BuildFixtureSong(song);
    for (int32 i = 0; i < song.CountTracks(); ++i) {
        CxBuffer out;
        song.TrackAt(i)->WriteChunk(out);
        // Index 0 gets the first name and later ones share the second, so the names suit a fixture
        // of two tracks.
        seeds.Add(i == 0 ? "chord-track" : "drum-track-own-envelope", out.buffer, size_t(out.offset));
    }
    Track* audio = song.CreateAudioTrack();
    CxBuffer out;
    audio->WriteChunk(out);
    seeds.Add("audio-track", out.buffer, size_t(out.offset));

    // A generated phrase, of a bar and of far more ticks than a composition holds.
    const trackfuzz::GeneratorLibrary& generators = trackfuzz::InstalledGenerators();
    // The long length still fits an int32, whose maximum is 2147483647.
    for (const int32 length : {1024, 1967000000}) {
        auto* generated = new Track(-1, nullptr, &song, false);
        song.AddTrack(generated);
        auto* phrase = new Phrase(nullptr);
        FUZZ_CHECK(generators.GetPhrase("Ostinato Generator", "Generators", &phrase->definition) == 0);
        phrase->SetLength(length);
        FUZZ_CHECK(generated->AddPhrase(phrase, 0));
        // Set again after the phrase has joined the track, so the chunk is written with this
        // length whatever adding it did.
        phrase->SetLength(length);
        CxBuffer track;
        generated->WriteChunk(track);
        seeds.Add(length == 1024 ? "ostinato-phrase" : "ostinato-phrase-longer-than-a-composition",
                  track.buffer, size_t(track.offset));
    }
}
