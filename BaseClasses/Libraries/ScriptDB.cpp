#include "BaseClasses/Libraries/ScriptDB.h"

ScriptDB::ScriptDB(const char* /*folder*/) {}
