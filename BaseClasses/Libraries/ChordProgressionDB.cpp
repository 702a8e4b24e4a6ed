/*
 * The constructor ignores its folder argument and loads nothing itself.
 */
#include "BaseClasses/Libraries/ChordProgressionDB.h"

ChordProgressionDB::ChordProgressionDB(const char* /*folder*/) {}
