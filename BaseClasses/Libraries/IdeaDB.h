#pragma once
// IdeaDB: the library of the idea presets. It starts empty: no files of its kind are shipped yet, and its
// reader comes with its editor.

#include "BaseClasses/Libraries/Database2.h"

class IdeaDB : public Database2 {
public:
    explicit IdeaDB(const char* folder);
};
