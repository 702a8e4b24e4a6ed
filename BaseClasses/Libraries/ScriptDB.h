#pragma once
// ScriptDB: the library of the scripts. It starts empty: no files of its kind are shipped yet, and its
// reader comes with its editor.

#include "BaseClasses/Libraries/Database2.h"

class ScriptDB : public Database2 {
public:
    explicit ScriptDB(const char* folder);
};
