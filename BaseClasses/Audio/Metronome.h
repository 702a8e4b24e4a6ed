#pragma once
// The metronome is an ordinary track: one short absolute note per beat, the bar's first beat on the strong
// key at a strong accent, the others on the weak key at a weak accent, played by the normal engine through
// the instrument the metronome settings choose. The track's "Expression" variation turns the accents into
// the strong and weak velocities.

#include "CORVEX/UtilityKit/CxTypes.h"

class Instrument;
class Song;
class Track;

namespace metronome {
inline constexpr int32 kClickLength = 64;
inline constexpr int32 kTrackId = -100;
// A SoundFont metronome plays on a channel of its own, beyond the sixteen of the song's tracks.
inline constexpr int32 kSoundFontChannel = 27;
inline constexpr uint32 kDefinitionFlags = 0x800;
} // namespace metronome

// Replaces the track's phrases by one click phrase per line of the song (lines that repeat another get
// the repetition's copy), names it "Metronome", sets its "Expression" variation (when it is the first) to
// the velocities, and gives it the instrument (null: the one it has).
void FillMetronomeTrack(Song* song, Track* track, const Instrument* instrument, uint8 strongKey,
                        uint8 weakKey, int32 strongVelocity, int32 weakVelocity);

// A composition "metronome" of beats beats at the tempo in C Major, one part and one "Metronome" track
// filled as above; the caller owns it. Null for no beats.
Song* CreateMetronomeSong(int32 beats, float tempo, int32 beatsPerBar, const Instrument* instrument,
                          uint8 strongKey, uint8 weakKey, int32 strongVelocity, int32 weakVelocity);
