#pragma once
// ChordVoicingDB: the library of the chord voicings. It starts empty: no files of its kind are shipped yet,
// and its reader comes with its editor.

#include "BaseClasses/Libraries/Database2.h"

class ChordVoicingDB : public Database2 {
public:
    explicit ChordVoicingDB(const char* folder);
};
