/*
 * The constructor leaves everything to Database2 and does not use the folder.
 */
#include "BaseClasses/Libraries/CompositionDB.h"

CompositionDB::CompositionDB(const char* /*folder*/) {}
