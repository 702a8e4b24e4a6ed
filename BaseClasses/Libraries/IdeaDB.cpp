#include "BaseClasses/Libraries/IdeaDB.h"

IdeaDB::IdeaDB(const char* /*folder*/) {}
