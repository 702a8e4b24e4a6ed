#pragma once
// The chord builder's toggles: twenty intervals above the root in ten columns, the toggles of one column
// alternatives of each other. The song editor fills a body view with them (SongEditor::BuildChordBuilder).

#include "CORVEX/UtilityKit/CxTypes.h"

class Chord;

namespace ChordBuilder {

struct Entry {
    const char* label;
    int32 offset;
    int32 column;
};
inline constexpr int32 kEntryCount = 20;
extern const Entry kEntries[kEntryCount];

inline constexpr uint32 kInScaleColor = 0xFF00FF00;
inline constexpr uint32 kOutOfScaleColor = 0xFFFF0000;
inline constexpr const char* kRootRequired =
    "The root note must always be turned on.\nUsing rootless chords will be possible shortly...";

// The chord with the offset switched on (the other offsets of its column taken out) or off (never the
// root).
Chord Toggled(const Chord& chord, int32 offset, bool on);
// The note set named through the chord library (a new user-defined chord when it has none), keeping the
// root, the bass and the degree flag (0 or 1).
Chord Named(const Chord& chord);

} // namespace ChordBuilder
