#pragma once
// Preview songs: small temporary compositions that let the user hear a library item before using it.
// Each holds one chord and scale context on its root fragment (tempo 120 unless given, 4 beats per bar),
// one preview track named after the kind of preview, and the phrase or phrases that play the item.
//
// Every constructor returns a new song that the caller owns, or null when the item to preview is missing
// or empty (no definition, phrase, scale intervals or progression chords). A missing instrument means
// the library's default instrument, a missing chord the plain major triad, a missing scale the
// chromatic scale "tmp". Callers mark the song's range dirty, send the program changes and hand the song
// to a song player.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>
#include <vector>

class Chord;
class ChordProgression;
struct DrumMap;
class Instrument;
class Phrase;
class PhraseDefinition;
class Scale;
class Song;

// Repetitions copies of the definition, each transposed by 12 x octaves semitones, one after another.
// A tempo of 0 or below plays at 120; a definition of length 0 is previewed as 1024 ticks.
Song* CreatePhrasePreviewSong(const PhraseDefinition* definition, float tempo, const Chord* chord,
                              const Scale* scale, const Instrument* instrument, int32 repetitions,
                              bool guitar, int32 octaves);
// The same with copies of the phrase (which keep its source link). With a drum map the track is a drum
// track with a copy of the map before the copies arrive, so their drum sounds move as on a drum track.
Song* CreatePhraseCopyPreviewSong(const Phrase* phrase, float tempo, const Chord* chord, const Scale* scale,
                                  const Instrument* instrument, int32 repetitions, bool guitar, int32 octaves,
                                  const DrumMap* drums = nullptr);
// The phrase itself placed in a chord section "chd" of the chord, under a line and a part. The song
// takes the phrase when its track accepts it (Song::ContainsPhrase tells); a phrase that is already on
// a track is refused (null), since it would then have two owners. One phrase object plays once: further
// repetitions only lengthen the song.
Song* CreatePhraseInLinePreviewSong(Phrase* phrase, float tempo, const Chord* chord, const Scale* scale,
                                    const Instrument* instrument, int32 repetitions, bool guitar);
// A phrase chosen by the instrument's function bits (Harmony, Percussion, Arpeggiated, Bass, Sound FX,
// else a short melody), over the chord. Without an instrument: the default one and no notes.
Song* CreateInstrumentPreviewSong(const Instrument* instrument, const Chord* chord);
// The chord's notes held for 896 ticks, in octave 5 unless the chord fixes its octave.
Song* CreateChordPreviewSong(const Chord* chord, const void* unused, const Instrument* instrument);
// The scale up, its octave, and down in eighths from middle C; the song's own context stays the
// chromatic scale and the major triad.
Song* CreateScalePreviewSong(const Scale* scale, const void* unused, const Instrument* instrument);

// Modes of the progression preview.
enum ProgressionPreviewMode : int32 {
    kProgressionChords = 1,
    kProgressionChordsAndBass = 2,
    kProgressionLiveTracks = 3,
    kProgressionLiveTracksWithBass = 4,
};
// One chord section of 512 ticks per chord of the progression. Modes 1 and 2 (0 and unknown modes count
// as 1): a chord track, and with mode 2 a bass track of the chords' bass notes at or above bassFloor.
// Modes 3 and 4: one chord track per track of the source song that receives live MIDI input, with its
// instrument (mode 3 falls back to 1 without such a track); mode 4 adds the bass notes to each. The
// chords sound chord-relative with chordRelative (and always in modes 3 and 4), else as absolute pitches
// in the root scale, an octave lower when above 67.
Song* CreateProgressionPreviewSong(const ChordProgression* progression, const Song* source,
                                   const Instrument* chordInstrument, const Instrument* bassInstrument,
                                   int32 mode, int32 bassFloor, bool guitar, bool chordRelative,
                                   const Scale* scale);

// What the chord buttons' previews play through: the chord preview instrument and its channel, the bass
// preview instrument (null: the chord's) and its channel, the composition's tempo, "Chord Preview Octave"
// (0 "C3 - C4" puts chords without an octave of their own an octave lower, 1 "C4 - C5") and the lowest
// note of the one-octave bass window.
struct PreviewVoices {
    const Instrument* chord = nullptr;
    int32 chordChannel = 1;
    const Instrument* bass = nullptr;
    int32 bassChannel = 1;
    float tempo = 120.0f;
    int32 octave = 1;
    int32 bassLow = 36;
    // The active track strums its chords (an "Acoustic Guitar" voicing of its own): the chord notes start
    // 10 ticks apart and the preview tracks voice as guitars.
    bool strum = false;
    // The MIDI outputs of the chord and bass tracks by name; empty: the default output.
    std::string chordPort;
    std::string bassPort;
    // "Preview 'Note On' Velocity" (0 to 127) for a chord's notes and its bass; -1 the strong accent.
    int32 velocity = -1;
};

// The chord buttons' preview options word: the source in bits 0-1 (0 off, 1 the chord preview instrument,
// 2 the active track's), what sounds in bits 2-6 (chord, chord and bass, three phrase kinds).
constexpr uint32 kPreviewOptionSources = 0x3;
constexpr uint32 kPreviewOptionActiveTrack = 0x2;
constexpr uint32 kPreviewOptionChord = 0x4;
constexpr uint32 kPreviewOptionChordAndBass = 0x8;
// A phrase played over the chord: the phrase editor's, the first selected in the composition, the phrase
// browser's selection.
constexpr uint32 kPreviewOptionEditorPhrase = 0x10;
constexpr uint32 kPreviewOptionSelectedPhrase = 0x20;
constexpr uint32 kPreviewOptionBrowserPhrase = 0x40;
constexpr uint32 kPreviewOptionPhraseKinds = 0x70;
// "Preview: Play Root Position": the chord's pitches as they render, an octave down with "C3 - C4".
constexpr uint32 kPreviewOptionRootPosition = 0x8000;

// What a chord button's preview of one chord sounds: the chord rendered with its own voicing (a chord
// without an octave of its own from C4 = 60); an unvoiced chord out of root position keeps every pitch at
// or below 67 (G 67, 59, 62), a voiced or root-position one goes an octave down with "C3 - C4". For chord
// and bass an unvoiced chord adds its bass in the bass window; -1 for no bass.
struct ChordPreviewNotes {
    std::vector<int32> pitches;
    int32 bass = -1;
};
ChordPreviewNotes ChordPreviewPitches(uint32 options, const Chord& chord, const Scale* scale,
                                      const PreviewVoices& voices);
// Those notes held for the length: "PrPreviewTrack1" with the chord, "BassPreview" with the bass. Null
// when the options are off or name no chord kind.
Song* BuildChordPreviewSong(uint32 options, const Chord& chord, const Scale* scale,
                            const PreviewVoices& voices, int32 length);

// The phrase once over the chord and scale: "PrPreviewTrack2" plays a copy of the definition from 0 for
// its length (1024 ticks when it has none), transposed as given. Null when the options are off or there
// is no definition.
Song* BuildPhraseOverChordSong(uint32 options, const PhraseDefinition* phrase, int32 transpose,
                               int32 transposeMode, const Chord& chord, const Scale* scale,
                               const PreviewVoices& voices);

// The pitch of the same pitch class at or above low and below low + 12.
int32 PlaceInBassRange(int32 pitch, int32 low);
// The progression as the previews play it: one chord section per chord, each as long as its chord when
// the first chord has a length (a later chord without one takes 512 ticks), else the phrase's length
// (phrase kinds) or 512 ticks each. Chord kinds: the track "PrPreviewTrack1" sounds every note of each
// chord (up to seven) for its length less a tick, strummed 10 ticks a note with voices.strum, and for
// chord and bass the track "BassPreview" its bass note in the bass window. Phrase kinds: the track
// "PrPreviewTrack2" repeats the phrase from 0 while the progression lasts. Null when the options are
// off, name no kind, name a phrase kind without a phrase, or the progression is empty.
Song* BuildProgressionPreviewSong(uint32 options, const ChordProgression* progression, const Scale* scale,
                                  const PreviewVoices& voices, const PhraseDefinition* phrase = nullptr);
