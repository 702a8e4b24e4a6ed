#pragma once
// Arranging up to three phrases (A, B, C) on a track line by line after a repeating form such as A A B A,
// with numbered variations (A1, A2, ...). A pattern is a run of byte pairs (label 1..3, variation 1..9 or
// kUnvaried) ended by a pair whose label is 0; writers stop after kMaxPatternPairs pairs.

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <vector>

class GeneratorDescriptor;
class PhraseDefinition;
class SongFragment;
class Track;

constexpr uint8 kUnvaried = 255;
constexpr int32 kMaxPatternPairs = 511;
// Room for the pairs and the ending 0.
constexpr int32 kPatternBytes = 2 * kMaxPatternPairs + 2;

// Writes one form for a line of total ticks; each phrase advances by its length (lengths[label - 1]) minus
// the overlap, and is written while it ends inside the total (the first always). Returns the pairs written.
using PatternWriter = int32 (*)(uint8* out, int32 total, int32 overlap, int32 phraseCount,
                                int32 variationCount, const int32* lengths);

// The writers of a group (phrase count 1..3, variation count 0..3) in their fixed order; nothing for n < 1
// or a group outside the table.
void PatternWritersFor(std::vector<PatternWriter>& list, int32 n, int32 phraseCount, int32 variationCount);
// Every writer of every group, in group order; for tests and tools.
const std::vector<PatternWriter>& AllPatternWriters();

// Random labels whose advances add up to the total exactly; an empty pattern when no sequence of at most
// kMaxPatternPairs phrases does within the search's bound, or when a phrase would not advance.
int32 WriteRandomPattern(uint8* out, int32 total, int32 overlap, int32 phraseCount, int32 variationCount,
                         const int32* lengths);

// Mode other than 2: the labels are reordered by one of the six orderings of three labels; mode 2 with
// permutation 1 swaps A and B.
void RelabelPattern(uint8* pattern, int32 mode, int32 permutation);

// "A A1 B": the letter of each label, the digit of its variation, one blank between entries.
void PatternToText(CxString& out, const uint8* pattern);

struct PatternFill {
    int32 overlap = 0;
    bool link = false;
    int32 permutation = 0;
    int32 phraseCount = 0;
    PhraseDefinition* const* definitions = nullptr;
    const int32* lengths = nullptr;
    int32 variationCount = 0;
    GeneratorDescriptor* const* variations = nullptr;
    // 0 none, 1 a random transpose in -low .. high, above 1 the highest rendered pitch to aim at.
    int32 pitchRule = 0;
    int32 transposeLow = 0;
    int32 transposeHigh = 0;
    // -1: none.
    int32 lowestTarget = -1;
    int32 transposeMode = 1;
};

// Walks the fragment (composition, part or line; references skipped) and fills each line of the track with
// the writer's pattern.
void FillTrackWithPattern(SongFragment* fragment, Track* track, PatternWriter writer,
                          const PatternFill& fill);
// The same with a text pattern ("A A B A1") read cyclically until each line is full.
void FillTrackWithPatternText(SongFragment* fragment, Track* track, const char* text,
                              const PatternFill& fill);
// The pattern the text gives for one line (for the fill above; exposed for tests).
int32 PatternFromText(uint8* out, const char* text, int32 total, int32 overlap, int32 phraseCount,
                      int32 variationCount, const int32* lengths);

// Labels for n slots: (int)(n * min(variety, 0.999)) + 1 distinct ones, arranged as the distinct permutation
// at min(choice, 0.999) of all of them in order.
void AssignLabels(uint32* labels, int32 n, float variety, float choice);
// A repetition map: 0 for new material, a negative slot distance for a repeat of an earlier block.
void AssignLabelsByLevels(int32* slots, int32 n, int32 levels, const float* variety, const float* choice,
                          const uint32* sizes);
// The total as count parts made of powers of two; returns the number of parts.
int32 SplitIntoPowersOfTwo(uint32* parts, int32 count, uint32 total);
int32 FindFreeRun(const uint32* array, int32 n, int32 start, int32 minimum, int32 maximum, int32* outStart,
                  int32* outLength);
void FillRange(uint32* array, int32 start, int32 count, uint32 value);
int32 CountSetBits(uint32 value);
int32 CountEqual(const uint32* array, int32 n, uint32 value);
int32 FindNthIndex(const uint32* array, int32 n, uint32 value, int32 k);
