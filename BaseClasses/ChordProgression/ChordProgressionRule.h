#pragma once
// ChordProgressionRule: a rule set for chord progressions in scale-degree names ("I", "IIm7", "bVII"):
// the weighted chords that may open a progression (start rules, empty `from`), the weighted transitions
// (rules), and the chords that may close one (end rules, empty `to`). Inside the rules list the rules with
// one `from` form a group headed by the first of them; the start list and the end list are one group
// each. The drawing fields of the rules are scratch that every generation run prepares afresh.
//
// Source files of this class: ChordProgressionRule.cpp (records, copying, weights, orderings),
// ChordProgressionRuleQueries.cpp (lookups and edits), ProgressionGeneration.cpp (drawing and
// GenerateProgression), BuiltInRuleSets.cpp (the eight shipped sets).

#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>

class ChordProgression;

// One weighted transition. Names hold at most 11 characters.
struct cprule {
    static constexpr int32 kNameSize = 12;

    cprule();
    // Contexts empty, drawing fields 0.
    cprule(const char* fromName, const char* toName, float ruleWeight);

    char context2[kNameSize];
    char context1[kNameSize];
    char from[kNameSize];
    char to[kNameSize];
    float weight;
    // Tickets the weight is worth (1..20); -1 while a preparation has not reached the rule.
    int32 baseTickets;
    // On a group's head only: the tickets left in the whole group.
    int32 groupRemaining;
    int32 remaining;
};

// Copies at most 11 bytes of source (null: "") into a rule name field, cut on a character boundary.
void CopyRuleName(char* target, const char* source);
// The suffix simplification: "maj7" dropped from names of 5 or more characters, then "m7" -> "m", then a
// final "7" dropped ("IIm7" -> "IIm", "Imaj7" -> "I", "V7" -> "V"; "VII9" stays).
std::string SimplifiedChordName(const char* name);

using RuleList = CxOwningList<cprule>;

class ChordProgressionRule {
public:
    // Diversity tickets: a rule is worth 1 to kMaxTickets.
    static constexpr int32 kMaxTickets = 20;

    ChordProgressionRule();
    ChordProgressionRule(const ChordProgressionRule& source);
    ChordProgressionRule& operator=(const ChordProgressionRule&) = delete;
    ~ChordProgressionRule() = default;

    // Replaces name and rules by copies of the source's (contexts, weights and remaining tickets copied).
    void CopyFrom(const ChordProgressionRule& source);
    const char* GetName() const { return name.Text(); }
    void SetName(const char* text) { name.SetTo(text); }
    // Each list, and each group of the rules list, divided by its largest weight when that is above 0.
    void NormalizeWeights();

    // Drawing (ProgressionGeneration.cpp).
    // The head of the group a draw for the name uses: the start list's first rule for null, else the first
    // rule from the name or from its simplified names; null when there is none.
    cprule* GroupHead(const char* fromName) const;
    // A rule drawn by lottery from the start list (null) or the named chord's group; null when none.
    cprule* DrawRule(const char* fromName, bool consume);
    // Takes the rule's remaining tickets out of its group.
    void ExcludeRule(cprule* rule);
    // The ticket a random value draws from a group of total tickets.
    static int32 TicketFromRandom(uint32 random, int32 total);

    // Queries and edits (ChordProgressionRuleQueries.cpp). Lists filled here hold the set's own rules.
    bool FindRuleTo(const char* fromName, const char* toName, cprule** out, bool allowSimplified) const;
    bool HasRulesFrom(const char* fromName, bool allowSimplified) const;
    bool HasRulesTo(const char* toName) const;
    bool FindStartRule(const char* toName, cprule** out) const;
    bool FindEndRule(const char* fromName, cprule** out) const;
    void FindRulesFrom(const char* fromName, CxList& target, bool sort) const;
    void CollectStartRules(CxList& target, bool sort) const;
    // The rules from the first chord to the second whose `to` has rules of its own.
    void FindRulesBetween(CxList& target, bool sort, const char* first, const char* second) const;
    // The rules from the first chord whose `to` has a rule leading to the second: a chord to place between.
    void FindBridgeRules(CxList& target, bool sort, const char* first, const char* second) const;
    // Every list by CompareRulesByDegree.
    void Sort();
    void DeleteRule(cprule* rule);
    // Answers the number of rules left in the rules list.
    int32 DeleteRulesFrom(const char* fromName);
    void RenameChord(const char* oldName, const char* newName);
    void DuplicateRulesFrom(const char* fromName);
    void LearnFromProgression(const ChordProgression& progression);
    bool IsGroupExhausted(const RuleList& list, const char* fromName) const;
    int32 SetRuleTickets(cprule* rule, int32 count);
    int32 ResetGroupTickets(RuleList& list, const char* fromName);
    // The list that holds the rule (rules, start, end); null when none does.
    RuleList* ListOf(const cprule* rule);

    CxString name;
    RuleList start_rules;
    RuleList rules;
    RuleList end_rules;
};

// Orderings for CxList::SortItems (each argument points at a list item, itself a pointer).
// Higher weight first, then the simpler chord type of `to`.
int CompareRulesByWeight(const void* a, const void* b);
// By the degree of `from`, then of `to` ("I" < "i" < "bII" < "II" < ... < "vii" < "?").
int CompareRulesByDegree(const void* a, const void* b);
// Library records (Record2) by the name of their rule set, bytes unsigned.
int CompareRuleSetRecords(const void* a, const void* b);
// The chord-type rank CompareRulesByWeight uses.
int32 ChordTypeRank(const char* chordName);

// Generation (ProgressionGeneration.cpp).
void PrepareWeightedChoice(ChordProgressionRule* set, float diversity);
constexpr int32 kGenerateNoPrevious = -100;
constexpr int32 kGenerateNoStart = -101;
constexpr int32 kGenerateNoNext = -102;
// A weighted random walk of count chords through the set; 0, or one of the codes above.
int32 GenerateProgression(ChordProgressionRule* set, ChordProgression& target, int32 count, bool consume,
                          float avoidReturn, float diversity, const char* previousChord,
                          const char* nextChord);
// The set as the source text of a builder.
void ExportRulesAsCode(const ChordProgressionRule& set, CxString& out);

// The shipped sets (BuiltInRuleSets.cpp); each a new set owned by the caller, weights normalized.
ChordProgressionRule* CreateDefaultMajorRules();
ChordProgressionRule* CreateDefaultMinorRules();
ChordProgressionRule* CreatePopMajorRules();
ChordProgressionRule* CreatePopMinorRules();
ChordProgressionRule* CreateDravinMajorRules();
ChordProgressionRule* CreateSelmothMajorRules();
ChordProgressionRule* CreateDravinHarmonicMinorRules();
ChordProgressionRule* CreateSelmothHarmonicMinorRules();
using RuleSetBuilder = ChordProgressionRule* (*)();
// The eight builders in installation order.
constexpr int32 kBuiltInRuleSetCount = 8;
extern const RuleSetBuilder kBuiltInRuleSets[kBuiltInRuleSetCount];
