#pragma once
// Turning a MIDI take recorded while the composition played into a phrase on the record track. The take's
// times are milliseconds since the pass began; they are placed on the composition's tempo map from the
// tick the pass started at. Runs on the window's thread with the take already moved out of the engine,
// so the engine goes on recording the next loop pass meanwhile.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <ctime>
#include <functional>
#include <set>
#include <string>

class ArticulationDB;
class Phrase;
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
    // Controller and other channel messages into the track's lanes; the library lists the controllers of
    // the track's controller set, for lanes the track lacks.
    bool recordControllers = false;
    const ArticulationDB* controllers = nullptr;
    // "Convert Notes To Relative Form" with its mapping (0 scale, 1 chord, 2 chord+scale/semitones, 3
    // chord+scale steps); replacing the master track's chords detects them in the take first.
    bool convertToRelative = false;
    int32 mapping = 3;
    bool replaceChords = false;
    bool mergeEqualChords = false;
    int16 bassLimit = 48;
    // Only with the conversion: every note onto its nearest scale or chord note.
    bool nearestNotes = false;
    bool adjustBeatIntervals = false;
    bool alignToBeats = false;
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

// What placing a take did besides the phrase.
struct Outcome {
    // The phrase as placed (null when the take had no notes); valid while the caller holds the lock.
    Phrase* phrase = nullptr;
    bool lanesChanged = false;
    // The names of the lanes the take added, ", " between them.
    std::string addedLanes;
    std::set<int32> unlistedControllers;
    std::set<int32> unlistedStatuses;
};

// The warning for controllers and statuses the track's controller set lacks; empty when none.
std::string UnlistedAlert(const Outcome& outcome);

// The take's controller and other channel messages into the track's lanes at their ticks: a lane the
// track has (shown again when hidden), else one made from the controller set's definition, else the
// number or status is noted as unlisted. Each lane's points between two recorded events go.
void RecordControllers(Track& track, const RecordedMidiEvent* events, int32 count,
                       const std::function<int32(uint32)>& tickOf, const ArticulationDB* controllers,
                       Outcome& outcome);

// The copy of a recorded definition the library keeps: named "Recorded in {title} by {composer}",
// explained "Recorded at {datetime}" (local time).
void LibraryCopy(const PhraseDefinition& recorded, const char* title, const char* composer, std::time_t now,
                 PhraseDefinition& out);
constexpr const char* kLibraryGroup = "Recorded";

// The name of the next pass's track: a trailing decimal number raised as text (Take 9 -> Take 10), else
// " 2" appended.
std::string NextTrackName(const char* name);

// Places the take on *track as one phrase (nothing for an empty take, a missing track or a take without
// notes, unless controller recording changed a lane); with a new track per pass, *track becomes the new track
// and the old one is muted. True when a phrase was added. The caller holds the composition's lock and records
// the history step.
bool PlaceTake(Song& song, Track** track, int32 startTick, const RecordedMidiEvent* events, int32 count,
               const Options& options, Outcome* outcome = nullptr);

} // namespace MidiRecording
