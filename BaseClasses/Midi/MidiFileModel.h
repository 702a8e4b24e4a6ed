#pragma once
// The parsed form of a Standard MIDI File that the conversion of MIDI files into phrases works from:
// notes per channel and track name, the tempo, the time signature's numerator, one program per record
// and the reader's messages. A smaller sibling of ImportedMidiFile that shares its reader.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <memory>
#include <string>
#include <vector>

class Song;
class Track;

struct MidiNoteEvent {
    int64 start = 0;  // file ticks
    int32 length = 0; // file ticks; 0 until the note-off
    uint8 status = 0x90;
    uint8 pitch = 0;
    uint8 velocity = 0;
    uint8 unused = 0;
};
static_assert(sizeof(MidiNoteEvent) == 16);

struct MidiFileTrack {
    static constexpr int32 kNoteBlock = 1024;

    int32 channel = 0;
    int32 program = -1;
    int32 programWarned = 0;
    std::string name = "Track";
    Track* track = nullptr; // set by BuildSongFromMidiModel; owned by the composition
    std::vector<MidiNoteEvent> notes;
    // Index of the note last started per pitch; -1 before any.
    int32 lastNote[128];

    MidiFileTrack();
};

class MidiFileModel {
public:
    static constexpr int32 kNameSize = 128;
    static constexpr int64 kMaxFileSize = int64(64) << 20;
    // Notes kept over all records; later note-ons are dropped with one message.
    static constexpr int64 kMaxNotes = int64(4) << 20;

    explicit MidiFileModel(const char* path = nullptr);
    ~MidiFileModel() = default;
    MidiFileModel(const MidiFileModel&) = delete;
    MidiFileModel& operator=(const MidiFileModel&) = delete;

    // False when the file cannot be opened, is empty or too large; nothing is parsed then.
    bool Load(const char* path);
    // Parses an in-memory file into this model (records are added to those present).
    void Read(const uint8* data, size_t size);
    void Clear();

    // The record for note and program events on the channel; always yields one.
    MidiFileTrack* TrackForChannel(int32 channel);
    void AddNoteOn(int32 channel, int32 pitch, int32 velocity, int64 time);
    void AddNoteOff(int32 channel, int32 pitch, int64 time);
    void SetProgram(int32 channel, int32 program);
    void SetTempo(int32 microsecondsPerQuarter);
    void SetText(int32 type, int32 length, const uint8* bytes);
    void StartTrackChunk();
    void AddMessage(const char* text);

    int32 CountTracks() const { return int32(records.size()); }
    MidiFileTrack* TrackAt(int32 index) const {
        return index >= 0 && index < CountTracks() ? records[size_t(index)].get() : nullptr;
    }

    int32 tempo = 120;
    int32 numerator = 4;
    int32 format = 0;
    int32 trackCount = 0;
    int32 division = 0;
    int32 endTick = 0;
    char trackName[kNameSize] = {};
    char instrumentName[kNameSize] = {};
    int32 currentRecord = -1;
    std::string messages;
    std::vector<std::unique_ptr<MidiFileTrack>> records;

private:
    int64 mNoteCount = 0;
    bool mNotesCapped = false;
};

// A new composition of the model's harmony and one absolute phrase per record, melodic ones made
// chord-relative when asked; null when the division is below 1 or the file is longer than a composition
// holds. Sets the model's end tick and every record's track.
Song* BuildSongFromMidiModel(MidiFileModel& model, bool convertToRelative);
