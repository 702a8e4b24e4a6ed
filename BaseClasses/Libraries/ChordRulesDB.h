#pragma once
// ChordRulesDB: the library of the chord rule sets. It starts empty: no files of its kind are shipped yet,
// and its reader comes with its editor.

#include "BaseClasses/Libraries/Database2.h"

class ChordRulesDB : public Database2 {
public:
    explicit ChordRulesDB(const char* folder);
};
