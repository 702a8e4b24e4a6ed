#pragma once
// ImportedMidiFile: a Standard MIDI File as the importer sees it before anything of a composition is
// built. One record per MIDI channel and track name holds the raw notes, control changes and pitch bends
// in the file's own ticks; the file keeps its tempo, beats per bar and division. A statistics pass then
// describes every record (monophonic, polyphonic, percussive, pitch range, first and last beat).
//
// Files are untrusted: a read is bounded by its input, a division below 1 (none, or SMPTE frames) is
// refused, and events past the composition's tick range are dropped; each case leaves a warning.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class Track;

struct ImportedMidiEvent {
    static constexpr uint8 kNote = 0x90;
    static constexpr uint8 kController = 0xB0;
    static constexpr uint8 kPitchBend = 0xE0;
    // The builders mark a note they have taken with status 0 and give it kNote again afterwards.
    static constexpr uint8 kTaken = 0;

    int64 tick = 0;   // file ticks from the start of its track chunk
    int32 length = 0; // file ticks; 0 while the note sounds
    uint8 status = 0; // kNote, kController or kPitchBend
    uint8 data1 = 0;  // pitch, controller number, or bend low 7 bits
    uint8 data2 = 0;  // velocity, controller value, or bend high 7 bits
};

struct ImportedMidiTrack {
    // `flags`
    static constexpr uint32 kMonophonic = 0x1;
    static constexpr uint32 kPolyphonic = 0x2;
    static constexpr uint32 kNoLength = 0x4;
    // `convert`
    static constexpr uint32 kKeepAbsolute = 0;
    static constexpr uint32 kChordRelative = 1;
    static constexpr uint32 kScaleRelative = 2;
    static constexpr int32 kPercussionChannel = 9;
    static constexpr size_t kMaxNameLength = 1023;

    uint32 import = 1;
    uint32 analyse = 1;
    uint32 convert = kChordRelative;
    uint32 flags = 0;
    int32 distinctPitches = 0;
    int32 lowestPitch = 0;
    int32 highestPitch = 0;
    float onsetDensity = 0.0f; // onsets per quarter note
    float meanLength = 0.0f;   // quarter notes
    std::string description;
    int32 firstBeat = 0; // program ticks, floored to a beat
    int32 lastBeat = 0;  // program ticks, raised to a beat
    int32 channel = 0;   // 0-based; 9 is the percussion channel
    int32 program = -1;
    int32 programWarned = 0;
    std::string name;
    Track* track = nullptr; // not owned: what the last build made of this record
    std::vector<ImportedMidiEvent> notes;
    int32 lastNote[128];
    std::vector<ImportedMidiEvent> controllers;

    ImportedMidiTrack();
    void ComputeStatistics(int32 division);
    bool IsPercussion() const { return channel == kPercussionChannel; }
};

class ImportedMidiFile {
public:
    static constexpr int32 kTicksPerBeat = 256;
    // Program ticks a composition holds; notes starting later are dropped, longer ones cut there.
    static constexpr int64 kMaxProgramTick = 0x7FFFFF;
    // Inputs larger than this are refused before they are parsed.
    static constexpr int64 kMaxFileSize = int64(64) << 20;
    static constexpr size_t kNameSize = 128;

    ImportedMidiFile();

    // Back to the values before reading: no records, tempo 120, 4 beats per bar, division 96.
    void Reset();
    // Parses the bytes (held under the process-wide MIDI file lock for the whole read). Reader errors and
    // the model's own warnings are appended to `warnings`, each line ended by a line break. False when
    // the file could not be used at all (no header, or a division below 1); the records then are empty.
    bool Read(const uint8* data, size_t size);
    // Reads the whole file at path; false with "The requested MIDI file could not be opened." when it
    // cannot be opened, is empty or is larger than kMaxFileSize.
    bool ReadFile(const char* path);

    // The statistics pass: every record's statistics, the end tick, the first and last tick.
    void ComputeTrackStatistics();

    // File ticks to program ticks, in 64 bits, truncating toward zero.
    int64 ToProgramTicks(int64 fileTicks) const {
        return division > 0 ? fileTicks * kTicksPerBeat / division : 0;
    }
    int32 CountTracks() const { return int32(tracks.size()); }
    ImportedMidiTrack* TrackAt(int32 index) const {
        return index >= 0 && index < CountTracks() ? tracks[size_t(index)].get() : nullptr;
    }
    int32 CountImported() const;

    // Reader events (the hooks call these; tests may too). `now` is the running tick of the chunk.
    ImportedMidiTrack* FindOrCreateTrack(int32 channel);
    void TrackStart();
    void NoteOn(int32 channel, int32 pitch, int32 velocity, int64 now);
    void NoteOff(int32 channel, int32 pitch, int64 now);
    void AddController(int32 channel, int32 controller, int32 value, int64 now);
    void AddPitchBend(int32 channel, int32 low, int32 high, int64 now);
    void Program(int32 channel, int32 program);
    void Text(int32 type, int32 length, const uint8* bytes);
    void Header(int32 fileFormat, int32 chunks, int32 fileDivision);
    void Tempo(int32 microsecondsPerQuarter);
    void TimeSignature(int32 numerator);
    void Warn(const std::string& line);

    float tempo = 120.0f;
    int32 beatsPerBar = 4;
    int32 format = 0;
    int32 trackCount = 0;
    int32 division = 96;
    int64 endTick = 0; // file ticks
    char sequenceName[kNameSize] = {};
    char instrumentName[kNameSize] = {};
    int32 currentRecord = 0;
    int32 firstTick = 0; // program ticks
    int32 lastTick = 0;
    bool headerSeen = false;
    std::vector<std::unique_ptr<ImportedMidiTrack>> tracks;
    std::string warnings;

private:
    bool DropBeyondRange(int64 now);
    bool droppedWarned = false;
};
