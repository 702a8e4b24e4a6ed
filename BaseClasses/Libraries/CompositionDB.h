#pragma once
// CompositionDB: the library of the song templates. It starts empty: no files of its kind are shipped yet,
// and its reader comes with its editor.

#include "BaseClasses/Libraries/Database2.h"

class CompositionDB : public Database2 {
public:
    explicit CompositionDB(const char* folder);
};
