#pragma once
// RhythmDB: the library of the rhythm patterns. It starts empty: no files of its kind are shipped yet, and
// its reader comes with its editor.

#include "BaseClasses/Libraries/Database2.h"

class RhythmDB : public Database2 {
public:
    explicit RhythmDB(const char* folder, const char* fileName);
};
