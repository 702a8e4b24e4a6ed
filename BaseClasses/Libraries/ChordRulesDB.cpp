/*
 * The constructor ignores its folder argument and loads nothing itself.
 */
#include "BaseClasses/Libraries/ChordRulesDB.h"

ChordRulesDB::ChordRulesDB(const char* /*folder*/) {}
