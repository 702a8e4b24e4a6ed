#pragma once
// PhraseDB: the library of the phrases. It starts empty: no files of its kind are shipped yet, and its
// reader comes with its editor.

#include "BaseClasses/Libraries/Database2.h"

class PhraseDB : public Database2 {
public:
    explicit PhraseDB(const char* folder, const char* fileName);
};
