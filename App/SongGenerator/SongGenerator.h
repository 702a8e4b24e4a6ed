#pragma once
// Free operations of the song generator on a composition, its master-track tree and its tracks: filling a
// track along the chords, the structure panel's insertions, rebuilding the part and line layout, and a few
// fragment utilities. They keep no state; the caller holds the song lock where the track model asks for it.

#include "CORVEX/UtilityKit/CxTypes.h"

class Song;
class SongFragment;
class Track;

// Every phrase of the track goes; each chord section then gets a "Chord Generator" phrase sustained over it.
// With link, the later phrases are linked copies of the first.
void FillTrackWithMasterChords(Song* song, Track* track, bool link);
// As above but the phrases are not resized, and the track gets "Join Notes" (no joining across line or
// chord boundaries) and "Transpose" (0) once each. With magnet the range from the first chord to the end of
// the last is filled with one-beat phrases that minimise their distance from the phrase before.
void FillTrackWithJoinedChords(Song* song, Track* track, bool magnet);

// A copy of a part or line (an empty bar for a chord section) under the parent's next free name, placed
// after (before) the fragment; the structure is brought up to date. The new fragment, or null when the
// fragment has no parent.
SongFragment* InsertFragmentAfter(SongFragment* fragment);
SongFragment* InsertFragmentBefore(SongFragment* fragment);
// A repetition of the part or line placed after it; a repetition of a repetition repeats the same source.
SongFragment* InsertFragmentReferenceAfter(SongFragment* fragment);

// Rebuilds the composition's parts and lines (lines of barsPerLine bars, lines per part) around the old
// chords, which keep their ticks. False, changing nothing, for non-positive arguments or a song without
// a root.
bool RestructureComposition(Song* song, int32 barsPerLine, int32 linesPerPart);

// False for the root; true for a reference or while some ancestor keeps another real child.
bool CanRemoveFragment(const SongFragment* fragment);
// A reference becomes an independent copy under a free name at its place.
void MakeFragmentIndependent(SongFragment* fragment);
int32 CountRealChildren(const SongFragment* fragment);
void ClearFragmentLengths(SongFragment* fragment);
