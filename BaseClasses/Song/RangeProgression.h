#pragma once
// A chord progression generated for a time range of the master track and laid there: the generator of
// the "Master Track" page's actions and of the timeline region share it. The caller holds the song's
// lock for each call; alerts and history steps stay with the caller.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>
#include <vector>

class ChordProgression;
class ChordRulesDB;
class Song;
class SongFragment;

struct RangeGeneratorOptions {
    std::string ruleSet;
    int32 chords = 1;
    // 0 follows the rules' weights, 1 reverses them.
    float diversity = 0.0f;
    bool allowReturn = true;
    // Continue from the chord before the range and lead into the chord after it.
    bool connectPrevious = false;
    bool connectNext = false;
};

namespace RangeProgression {

// The rule set the options name is not in the library: nothing was generated.
inline constexpr int32 kNoRuleSet = 1;

// Whole beats from start to end; 0 for an empty or reversed range.
int32 BeatsIn(int32 start, int32 end);
// The beats per bar a range laid out at tick gets: 3 in a signature of 3 or 6, 5 in 5, else 4.
int32 LayoutBeatsPerBar(const Song& song, int32 tick);

// Generates into `out` (emptied first) with the named rule set, continuing from the chord in effect
// just before start and leading to the one just after end when asked. Returns 0, kNoRuleSet, or the
// generator's kGenerateNoPrevious / kGenerateNoStart / kGenerateNoNext (the chords it made are kept).
int32 Generate(Song& song, const ChordRulesDB* rules, const RangeGeneratorOptions& options, int32 start,
               int32 end, ChordProgression& out);

// The chords shared out over `beats` whole beats from start as new chord sections that replace the
// ones there, selected alone; letter chords resolved from degrees when the song names chords by
// letters. Returns the number of sections placed (0 changes nothing).
int32 LayOverRange(Song& song, const ChordProgression& progression, int32 start, int32 beats);

// The sections, still in the song, receive the chords in order, keeping their places and lengths;
// stops at the first section without a chord. Returns how many changed.
int32 GiveToSections(Song& song, const ChordProgression& progression,
                     const std::vector<SongFragment*>& sections);

} // namespace RangeProgression
