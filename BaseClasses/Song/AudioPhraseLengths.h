#pragma once
// The tick lengths of audio clips follow the tempo map: a clip plays a fixed number of engine samples from
// its phrase's start, so when the tempo changes its phrase must cover a different stretch of ticks.

#include "CORVEX/UtilityKit/CxTypes.h"

class Song;

// Rebuilds the song's tempo map, then gives every phrase of the audio tracks the tick length its clip
// lasts from the phrase's start (a copy measures its source's clip). Takes the song lock. Whether any
// audio-track phrase exists.
bool UpdateAudioPhraseLengths(Song& song);

// Clips are held at the engine's sample rate: at another rate every clip read from a file is read again,
// at the tempo its phrase was given, and the lengths follow. Sets the rate for clips read from now on.
// Takes the song lock (a null song only sets the rate). Whether any clip was read again.
bool ReloadAudioClipsAtRate(Song* song, int32 rate);
