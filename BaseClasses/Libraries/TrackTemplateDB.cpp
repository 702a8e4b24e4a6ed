#include "BaseClasses/Libraries/TrackTemplateDB.h"

TrackTemplateDB::TrackTemplateDB(const char* /*folder*/, const char* /*fileName*/) {}
