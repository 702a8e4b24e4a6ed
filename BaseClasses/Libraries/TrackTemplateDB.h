#pragma once
// TrackTemplateDB: the library of the track templates. It starts empty: no files of its kind are shipped yet,
// and its reader comes with its editor.

#include "BaseClasses/Libraries/Database2.h"

class TrackTemplateDB : public Database2 {
public:
    explicit TrackTemplateDB(const char* folder, const char* fileName);
};
