#pragma once
// InstrumentDB: the library of the instruments: General MIDI programs, drum notes and sound-source presets.
// For now its records are the tag sets of the "*.qvINST" files in and below its folder; the kind's own
// objects come with its editor.

#include "BaseClasses/Libraries/Database2.h"

class InstrumentDB : public Database2 {
public:
    explicit InstrumentDB(const char* folder);
    // Keeps the line's tags; the record is named by its "name" key and dropped without one.
    int32 ReadRecord(Record2* record, PropertyList* line) override;

    // The first record of that kind ("SF2", "MIDI") with the bank and program, or null.
    Record2* FindProgram(const char* kind, int32 bank, int32 program) const;
    // The instrument a new composition gets: the SoundFont piano (bank 0, program 0), else the first
    // General MIDI program on the first MIDI output; null when the library holds neither.
    Record2* DefaultInstrument() const;
};
