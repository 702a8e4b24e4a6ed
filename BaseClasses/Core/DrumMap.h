#pragma once
// A drum map: a named, ordered list of drum notes (MIDI note, display name, shown-as-a-row flag) through
// which a drum track shows and plays its notes, and the 'drm0' block in which a track stores its copy.
// The library of maps is DrumMapDB.
//
// A track's copy shares the library's note entries by pointer, so a note stays valid while any map
// refers to it: the library's maps own their notes, copies do not, and a map read from a 'drm0' block
// owns the notes it made. The 'drm0' reader is bounded by its buffer: a count larger than the
// remaining bytes can hold (nine per note at least) is cut to that.

#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class CxBuffer;

constexpr uint32 kDrumMapBlockCode = FourCC("drm0");
constexpr int32 kDrumNameSize = 64;
constexpr int32 kMaxShownNotes = 128;
constexpr int32 kDrumPitches = 128;

struct DrumNote {
    char name[kDrumNameSize] = {};
    int16 note = 0;
    int16 show = 0;
};

// The notes of a drum map. When either ownership flag is set, emptying or destroying the list deletes
// every note first; otherwise only the pointers go.
class DrumNoteList : public CxList {
public:
    ~DrumNoteList() override;
    void MakeEmpty() override;
    DrumNote* NoteAt(int32 index) const { return static_cast<DrumNote*>(ItemAt(index)); }

    uint8 owns_notes = 0;
    uint8 owns_notes_too = 0;
};

struct DrumMap {
    DrumMap() = default;
    DrumMap(const DrumMap&) = delete;
    DrumMap& operator=(const DrumMap&) = delete;

    // Appends the 'drm0' block: code, name and NUL, count, then per note its number and show flag (32
    // bits each, little-endian) and name and NUL.
    void Write(CxBuffer* out) const;
    // Reads a 'drm0' block at the buffer's offset: 0, or -1 at the end or before another block (the map
    // then unchanged). A block cut short gives notes with empty trailing fields.
    int32 Read(CxBuffer* in);
    // Makes the tables of shown notes and of pitches again from the notes.
    void RebuildShownNotes();
    // The index in notes of the first shown note with that number, -1 when none.
    int32 ShownNoteIndex(uint8 note);
    // The index in notes of the first note, shown or not, on that pitch (0 to 127); -1 when none. It reads
    // the pitch table once the tables are made, else the notes themselves: a look-up never writes, so
    // window threads may look names up in one map at once.
    int32 IndexOfPitch(int32 pitch) const;
    // Makes this map refer to the other's notes (not owning them), with the other's name; the tables
    // must be rebuilt before use.
    void ShareNotesOf(const DrumMap& other);
    static void Delete(DrumMap* map) { delete map; }
    // Copies a name into a field, longer names cut to it.
    static void CopyName(char (&to)[kDrumNameSize], const char* from);

    char name[kDrumNameSize] = {};
    DrumNoteList notes;
    int32 shown_count = -1;
    uint8 shown_notes[kMaxShownNotes] = {};
    uint8 shown_index[kMaxShownNotes] = {};
    // Per pitch, the index of its first note, -1 when none; valid while shown_count is not negative.
    int32 pitch_index[kDrumPitches] = {};
};
