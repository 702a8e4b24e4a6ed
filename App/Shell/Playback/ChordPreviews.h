#pragma once
// The sound behind the chord previews: a chord button's chord, or the chord selector's progression, as a
// small composition through the chord (and bass) preview instrument or the active track's, played by a
// temporary song player of the audio engine. The preview counter ends a chord preview at its deadline;
// the player's end reaches the counter through MarkPreviewEnded only, since the render thread calls it.

#include "CORVEX/UtilityKit/CxTypes.h"

class Chord;
class CxMessage;
class ChordProgression;
class Scale;
class Song;
class Track;
class UIWindow;
class ShellServices;

namespace ChordPreviews {

// The key of the chord preview's player in the audio engine.
inline constexpr uint64 kChordPreviewKey = 0x43687250'72657669ull;

inline constexpr const char* kNoChordInstrument =
    "Chord Preview Instrument not found!\nCheck the Settings/Preview tab.";
inline constexpr const char* kNoScaleInstrument =
    "Scale Preview Instrument not found!\nCheck the Settings/Preview tab.";
inline constexpr const char* kNoUnmutedTrack = "No un-muted track found for chord preview.";
inline constexpr const char* kNoActiveTrack =
    "There is no active track. The first non-muted track is used for preview.";
inline constexpr const char* kMutedActiveTrack =
    "The active track is muted. The first non-muted track is used for preview.";

// The track whose instrument an active-track preview plays: the first taking live MIDI input, else (and
// instead of a muted one) the first unmuted track; null when there is none. The notice of the fallback
// when it is due: each at most once in two minutes of the current clock, the chord preview and the
// progression preview keeping their own times. The song is locked by the caller.
const Track* ChooseActiveTrack(const Song* song, bool chordPreview, const char** notice);
// Whether a preview of several selected phrases says that the first is used: when it never did or more
// than an hour of the current clock has passed since the last such preview, said or not (each such preview
// renews the time; the chord preview and the progression preview keep their own).
bool MultipleSelectionNoticeDue(bool chordPreview);
// Every notice due again.
void ForgetNotices();

// Gives the preview counter the editor's previews (and takes them back with null).
void Install(ShellServices* editor);

// Sounds the chord, or a phrase over it (the phrase editor's, the composition's first selected phrase, the
// phrase browser's selection), until StopChordPreview or the end of its composition. False when nothing
// started: previews off, playback running, no instrument, or no phrase selected in the browser. What it
// tells goes to the window it was asked in as a notice (the main window's panel for the main window), in
// the words for a window; without a window to the main window's panel, the full stops left off.
bool PreviewSelection(ShellServices* editor, uint32 options, const Chord& chord, const Scale* scale,
                      UIWindow* window = nullptr);
// Ends the sounding chord preview.
void StopChordPreview(uint32 options);
// The chord selector's progression preview for the options, chords or a phrase repeated over the
// progression; null when there is nothing to play (the user is told why, in the window when one is given;
// an unexpected error always in the main window).
Song* BuildProgressionPreview(ShellServices* editor, uint32 options, const ChordProgression& progression,
                              const Scale& scale, UIWindow* window = nullptr);

// The main window's preview commands: 'prCh' and 'PECp' ("chordcontroller"), 'prSc', 'CASp' and 'PESp'
// ("scalecontroller") start the controller's preview, or stop it while it plays (the controller is its
// key); 'ChPV' ("chord") sounds a chord without stopping anything. False for other messages.
bool HandlePreviewCommand(ShellServices* editor, CxMessage* message);
// The key of 'ChPV' previews.
inline constexpr uint64 kGivenChordKey = 0x43685056'00000001ull;

// How long a chord preview holds its chord when no deadline ends it sooner, in ticks.
inline constexpr int32 kHeldChordTicks = 2048;

} // namespace ChordPreviews
