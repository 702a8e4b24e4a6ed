#include "BaseClasses/Libraries/ChordVoicingDB.h"

ChordVoicingDB::ChordVoicingDB(const char* /*folder*/) {}
