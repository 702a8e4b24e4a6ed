#include "BaseClasses/Libraries/RhythmDB.h"

RhythmDB::RhythmDB(const char* /*folder*/, const char* /*fileName*/) {}
