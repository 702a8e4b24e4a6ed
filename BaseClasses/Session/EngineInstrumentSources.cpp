#include "BaseClasses/Session/EngineInstrumentSources.h"

namespace {

EngineInstrumentSources gEngineSources;
// Linked into every program of the model (the session's objects are linked whole).
[[maybe_unused]] const bool gInstalled = (InstrumentSources::SetDefault(&gEngineSources), true);

} // namespace
