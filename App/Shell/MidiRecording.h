#pragma once
// Turning a MIDI take recorded while the composition played into a phrase on the record track. The take's
// times are milliseconds since the pass began; they are placed on the composition's tempo map from the
// tick the pass started at. Runs on the window's thread with the take already moved out of the engine,
// so the engine goes on recording the next loop pass meanwhile.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <string>

class PhraseDefinition;
class Song;
class Track;
struct RecordedMidiEvent;

namespace MidiRecording {

// A recorded note without its note-off keeps this length.
constexpr int32 kUnreleasedLength = 128;
// The "Add 'Quantize' Controller:" choices: 0 none, 1 quarter ... 5 sixty-fourth.
constexpr int32 kQuantizeChoices = 6;
constexpr const char* kHistoryText = "MIDI phrases recorded";

struct Options {
    int32 quantize = 0;
    bool removeExisting = false;
    // "Start recording to new track when loop ends", taken only while the recording is still armed.
    bool newTrackPerPass = false;
    bool stillArmed = false;
};

// The take's note events as absolute notes (velocity in level, unreleased ones kUnreleasedLength long),
// at most maxNotes of them; tickOf places an event's time. A note-off ends the pitch's latest note;
// with closeOnOff a second note-off of the pitch ends nothing. The last note end, -1 when none ended.
int64 AddRecordedNotes(const RecordedMidiEvent* events, int32 count,
                       const std::function<int32(uint32)>& tickOf, int32 maxNotes, bool closeOnOff,
                       PhraseDefinition& out);

// The take's notes relative to startTick; the length in whole beats past the last note-off (0 when none
// ended). Times are placed with 64-bit arithmetic, so long takes never wrap.
int32 TakeToDefinition(const Song& song, int32 startTick, const RecordedMidiEvent* events, int32 count,
                       PhraseDefinition& out);

// The name of the next pass's track: a trailing decimal number raised as text (Take 9 -> Take 10), else
// " 2" appended.
std::string NextTrackName(const char* name);

// Places the take on *track as one phrase (nothing for an empty take, a missing track or a take without
// notes); with a new track per pass, *track becomes the new track and the old one is muted. True when a
// phrase was added. The caller holds the composition's lock and records the history step.
bool PlaceTake(Song& song, Track** track, int32 startTick, const RecordedMidiEvent* events, int32 count,
               const Options& options);

} // namespace MidiRecording
