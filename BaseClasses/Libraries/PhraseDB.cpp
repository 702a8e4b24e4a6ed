#include "BaseClasses/Libraries/PhraseDB.h"

PhraseDB::PhraseDB(const char* /*folder*/, const char* /*fileName*/) {}
