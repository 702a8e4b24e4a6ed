#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "fuzz/FuzzSeeds.h"
#include "fuzz/SongFileFixtures.h"

VELLATONE_FUZZ_SEEDS(TrackChunk) {
    const StandardHarmonyLibraries libraries;
    Song song;
    songfixture::BuildFixtureSong(song);
    for (int32 i = 0; i < song.CountTracks(); ++i) {
        CxBuffer out;
        song.TrackAt(i)->WriteChunk(out);
        seeds.Add(i == 0 ? "chord-track" : "drum-track-own-envelope", out.buffer, size_t(out.offset));
    }
    Track* audio = song.CreateAudioTrack();
    CxBuffer out;
    audio->WriteChunk(out);
    seeds.Add("audio-track", out.buffer, size_t(out.offset));
}
