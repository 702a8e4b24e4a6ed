#pragma once
// The phrases a phrase-choosing generator picks from ("Possible Phrases:"): adding library phrases with
// the generated-length preference, removing selected ones (never the last), the rows' texts; and the
// rhythm grid's steps by index.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>
#include <vector>

class GeneratorDescriptor;
class PhraseDefinition;

namespace PossiblePhrases {

constexpr const char* kKeepOneNotice = "Please leave at least one phrase in the list";
constexpr int32 kDefaultLength = 1024;

// The "genlength" preference in ticks: 1..99 bars of four beats, 100 and above beats past 100; -1 below 1.
int32 GeneratedLength(int32 genlength);
// A copy of the library phrase joins the list (made on the first addition). A generated phrase takes the
// preferred length and its generators' current values as their defaults; a length of 0 becomes 1024.
void Add(GeneratorDescriptor& descriptor, const PhraseDefinition& source, int32 genlength);
// Removes the definitions in the order given; false (the notice is due) when one would empty the list,
// the ones before it staying removed.
bool Remove(GeneratorDescriptor& descriptor, const std::vector<const PhraseDefinition*>& selected);
// "%s (%d beats)".
std::string RowText(const PhraseDefinition& definition);

// The rhythm grid: 0 beat, 1 half, 2 quarter, 3 eighth of a beat, 4 triplets, 5 eighth triplets, 6 the
// sixteenth triplets; 0 for an index outside 0..6.
int32 GridStep(int32 index);
// The grid menu's item codes ('beat', '1/2 ', '1/4 ', '1/8 ', 'Trip', '8thN', '16th') by index; another
// code keeps the current index.
int32 GridIndexOfCode(uint32 code, int32 current);

} // namespace PossiblePhrases
