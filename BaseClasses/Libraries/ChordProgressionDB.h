#pragma once
// ChordProgressionDB: the library of the chord progressions. It starts empty: no files of its kind are
// shipped yet, and its reader comes with its editor.

#include "BaseClasses/Libraries/Database2.h"

class ChordProgressionDB : public Database2 {
public:
    explicit ChordProgressionDB(const char* folder);
};
