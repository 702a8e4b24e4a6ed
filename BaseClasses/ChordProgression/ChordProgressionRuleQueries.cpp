// Lookups over one rule set, and the edits of the rules editor.

#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Harmony/Scale.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Both texts must be non-null; the public methods test their name arguments before they get here.
bool Same(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// Appends without emptying the target, which is left to the caller. The target receives the set's
// own rule pointers, not copies.
void FillFrom(const RuleList& list, const char* fromName, CxList& target) {
    for (int32 i = 0; i < list.CountItems(); ++i) {
        cprule* rule = list.ItemAt(i);
        if (Same(rule->from, fromName))
            target.AddItem(rule);
    }
}

// The first match is by definition the head of its group, the rule whose groupRemaining counts for
// all of them; null means the name has no group.
cprule* FirstFrom(const RuleList& list, const char* fromName) {
    for (int32 i = 0; i < list.CountItems(); ++i) {
        if (Same(list.ItemAt(i)->from, fromName))
            return list.ItemAt(i);
    }
    return nullptr;
}

// byFrom is true for the rules list, where each `from` has its own head. The start and end lists
// are one group each, so their first item is the head whatever the rule says.
cprule* HeadOf(RuleList& list, const cprule* rule, bool byFrom) {
    if (!byFrom)
        return list.ItemAt(0);
    return FirstFrom(list, rule->from);
}

// The rules from the first chord that the test keeps, sorted by weight when asked.
template <typename Keep>
void CollectFrom(const RuleList& list, CxList& target, bool sort, const char* first, const char* second,
                 Keep keep) {
    // Emptied before the null test, so a call without both names yields an empty result rather
    // than the previous one.
    target.MakeEmpty();
    if (first == nullptr || second == nullptr)
        return;
    for (int32 i = 0; i < list.CountItems(); ++i) {
        cprule* rule = list.ItemAt(i);
        if (Same(rule->from, first) && keep(rule))
            target.AddItem(rule);
    }
    if (sort)
        target.SortItems(CompareRulesByWeight);
}

} // namespace

// An exact match ends the search at once. Otherwise the best simplified match is used: for "IIm7"
// to "V7" that is "IIm" to "V7", then "IIm7" to "V", then "IIm" to "V". Within one of these kinds
// the last rule in the list wins, while for exact matches it is the first.
bool ChordProgressionRule::FindRuleTo(const char* fromName, const char* toName, cprule** out,
                                      bool allowSimplified) const {
    // Cleared up front, so a caller's pointer is null after every failed search, null names
    // included.
    if (out != nullptr)
        *out = nullptr;
    if (fromName == nullptr || toName == nullptr)
        return false;
    const std::string fromSimple = SimplifiedChordName(fromName);
    const std::string toSimple = SimplifiedChordName(toName);
    cprule* kindA = nullptr;
    cprule* kindB = nullptr;
    cprule* kindC = nullptr;
    for (int32 i = 0; i < rules.CountItems(); ++i) {
        cprule* rule = rules.ItemAt(i);
        if (Same(rule->from, fromName) && Same(rule->to, toName)) {
            if (out != nullptr)
                *out = rule;
            return true;
        }
        // Simplified candidates are only remembered, not returned, because an exact match may
        // still follow further down the list.
        if (!allowSimplified)
            continue;
        if (rule->from == fromSimple && Same(rule->to, toName))
            kindA = rule;
        if (Same(rule->from, fromName) && rule->to == toSimple)
            kindB = rule;
        if (rule->from == fromSimple && rule->to == toSimple)
            kindC = rule;
    }
    cprule* found = kindA != nullptr ? kindA : (kindB != nullptr ? kindB : kindC);
    if (out != nullptr)
        *out = found;
    return found != nullptr;
}

bool ChordProgressionRule::HasRulesFrom(const char* fromName, bool allowSimplified) const {
    if (fromName == nullptr)
        return false;
    if (FirstFrom(rules, fromName) != nullptr)
        return true;
    // The simplified name is tried only after the full one fails: "IIm7" finds the group of "IIm"
    // when it has none of its own.
    return allowSimplified && FirstFrom(rules, SimplifiedChordName(fromName).c_str()) != nullptr;
}

bool ChordProgressionRule::HasRulesTo(const char* toName) const {
    if (toName == nullptr)
        return false;
    // Only the name asked for is simplified, not the rule's: "V7" is satisfied by a rule to "V",
    // but "V" is not satisfied by a rule to "V7".
    const std::string simple = SimplifiedChordName(toName);
    for (int32 i = 0; i < rules.CountItems(); ++i) {
        const cprule* rule = rules.ItemAt(i);
        if (Same(rule->to, toName) || rule->to == simple)
            return true;
    }
    return false;
}

bool ChordProgressionRule::FindStartRule(const char* toName, cprule** out) const {
    cprule* found = nullptr;
    // Names are compared exactly here. The loop stops at the first match, and a null name skips
    // it, leaving null as the answer.
    for (int32 i = 0; i < start_rules.CountItems() && found == nullptr && toName != nullptr; ++i) {
        if (Same(start_rules.ItemAt(i)->to, toName))
            found = start_rules.ItemAt(i);
    }
    if (out != nullptr)
        *out = found;
    return found != nullptr;
}

bool ChordProgressionRule::FindEndRule(const char* fromName, cprule** out) const {
    cprule* found = fromName != nullptr ? FirstFrom(end_rules, fromName) : nullptr;
    if (out != nullptr)
        *out = found;
    return found != nullptr;
}

// A null name gives an empty list. The entries still belong to the set, so they must not be
// deleted through the target and do not outlive their rules.
void ChordProgressionRule::FindRulesFrom(const char* fromName, CxList& target, bool sort) const {
    target.MakeEmpty();
    if (fromName != nullptr)
        FillFrom(rules, fromName, target);
    if (sort)
        target.SortItems(CompareRulesByWeight);
}

void ChordProgressionRule::CollectStartRules(CxList& target, bool sort) const {
    target.MakeEmpty();
    for (int32 i = 0; i < start_rules.CountItems(); ++i)
        target.AddItem(start_rules.ItemAt(i));
    if (sort)
        target.SortItems(CompareRulesByWeight);
}

void ChordProgressionRule::FindBridgeRules(CxList& target, bool sort, const char* first,
                                           const char* second) const {
    // With the rules "I" to "IIm" and "IIm" to "V", asking for "I" and "V" collects the first
    // rule, whose `to` is the chord to insert. Simplified names do not count for the second step.
    // The test scans the rules list again for each candidate.
    CollectFrom(rules, target, sort, first, second,
                [&](const cprule* rule) { return FindRuleTo(rule->to, second, nullptr, false); });
}

void ChordProgressionRule::FindRulesBetween(CxList& target, bool sort, const char* first,
                                            const char* second) const {
    // The rules from the first chord to the second, added once each when their `to` has rules of its own:
    // the caller takes the first entry's `to` as the chord to place, so one entry per rule is enough.
    CollectFrom(rules, target, sort, first, second, [&](const cprule* rule) {
        return Same(rule->to, second) && FirstFrom(rules, rule->to) != nullptr;
    });
}

// Sorting can bring another rule to the front of a group, while groupRemaining stays with the rule
// that held it. Ticket counts have to be prepared again before they are used.
void ChordProgressionRule::Sort() {
    start_rules.SortItems(CompareRulesByDegree);
    end_rules.SortItems(CompareRulesByDegree);
    rules.SortItems(CompareRulesByDegree);
}

RuleList* ChordProgressionRule::ListOf(const cprule* rule) {
    if (rule == nullptr)
        return nullptr;
    if (rules.HasItem(rule))
        return &rules;
    if (start_rules.HasItem(rule))
        return &start_rules;
    if (end_rules.HasItem(rule))
        return &end_rules;
    return nullptr;
}

// A rule found in none of the three lists is left alone and not deleted. After a deletion, lists
// filled earlier by the lookups may still hold the dead pointer and need to be collected again.
void ChordProgressionRule::DeleteRule(cprule* rule) {
    RuleList* list = ListOf(rule);
    if (list == nullptr)
        return;
    list->RemoveItem(rule);
    delete rule;
}

int32 ChordProgressionRule::DeleteRulesFrom(const char* fromName) {
    // Runs backwards because removing an item moves the later ones down; going forwards would skip
    // the neighbour of each removed rule.
    for (int32 i = rules.CountItems() - 1; i >= 0 && fromName != nullptr; --i) {
        if (Same(rules.ItemAt(i)->from, fromName))
            delete static_cast<cprule*>(rules.RemoveItem(i));
    }
    return rules.CountItems();
}

void ChordProgressionRule::RenameChord(const char* oldName, const char* newName) {
    if (oldName == nullptr || newName == nullptr)
        return;
    // oldName may point into the `from` field of one of these rules. The copy keeps the comparison
    // stable once that field has been overwritten.
    const std::string old = oldName;
    for (int32 i = 0; i < rules.CountItems(); ++i) {
        cprule* rule = rules.ItemAt(i);
        if (rule->from == old)
            CopyRuleName(rule->from, newName);
    }
}

void ChordProgressionRule::DuplicateRulesFrom(const char* fromName) {
    if (fromName == nullptr)
        return;
    const std::string copyName = std::string(fromName) + "?";
    // The count is taken before anything is added, so the loop covers the rules present at the
    // start and not the appended copies. A group "IIm" gains a twin "IIm?" with the same targets
    // and weights.
    const int32 count = rules.CountItems();
    for (int32 i = 0; i < count; ++i) {
        const cprule* rule = rules.ItemAt(i);
        if (!Same(rule->from, fromName))
            continue;
        auto* copy = new cprule(*rule);
        CopyRuleName(copy->from, copyName.c_str());
        rules.AddItem(copy);
    }
}

// Each observation is worth 0.1: a known rule gains that much and a new one starts with it. The
// chords I, V, I, V give "I" to "V" 0.2 and "V" to "I" 0.1, plus a start rule for "I" and an end
// rule for "V". The weights are not normalized here.
void ChordProgressionRule::LearnFromProgression(const ChordProgression& progression) {
    const int32 n = progression.CountChords();
    if (n < 1)
        return;
    static constexpr float kStep = 0.1f;
    const Scale chromatic("tmp", 0, nullptr);
    std::vector<std::string> names;
    for (int32 i = 0; i < n; ++i) {
        Chord chord = Chord::ChordCopy(progression.ChordAt(i));
        names.emplace_back(
            chord.FormatName(kNotationUniversal, &chromatic, false, false, nullptr, false, false, nullptr));
    }
    cprule* found = nullptr;
    if (FindStartRule(names.front().c_str(), &found))
        found->weight += kStep;
    else
        start_rules.AddItem(new cprule("", names.front().c_str(), kStep));
    if (FindEndRule(names.back().c_str(), &found))
        found->weight += kStep;
    else
        end_rules.AddItem(new cprule(names.back().c_str(), "", kStep));
    // Pairs each chord with its successor; a single chord adds a start and an end rule but no
    // transition. Simplified matches are refused, so "V7" and "V" are learned separately.
    for (int32 i = 0; i + 1 < n; ++i) {
        if (FindRuleTo(names[size_t(i)].c_str(), names[size_t(i) + 1].c_str(), &found, false))
            found->weight += kStep;
        else
            rules.AddItem(new cprule(names[size_t(i)].c_str(), names[size_t(i) + 1].c_str(), kStep));
    }
}

bool ChordProgressionRule::IsGroupExhausted(const RuleList& list, const char* fromName) const {
    // Null selects the first rule of the list, which suits the start and end lists. A group that
    // does not exist is reported as not exhausted.
    const cprule* head = fromName == nullptr ? list.ItemAt(0) : FirstFrom(list, fromName);
    return head != nullptr && head->groupRemaining == 0;
}

int32 ChordProgressionRule::SetRuleTickets(cprule* rule, int32 count) {
    RuleList* list = ListOf(rule);
    // 0 means that no list holds the rule; otherwise the answer is at least 1, since the rule
    // itself is counted.
    if (list == nullptr)
        return 0;
    cprule* head = HeadOf(*list, rule, list == &rules);
    if (head != nullptr)
        head->groupRemaining += count;
    rule->remaining = count;
    return list->CountItems();
}

// Gives every rule of the group its full baseTickets back and stores the sum on the head: tickets
// of 20, 10 and 5 leave 35 there. A null name changes nothing and just answers the item count.
int32 ChordProgressionRule::ResetGroupTickets(RuleList& list, const char* fromName) {
    cprule* head = nullptr;
    int32 sum = 0;
    for (int32 i = 0; i < list.CountItems() && fromName != nullptr; ++i) {
        cprule* rule = list.ItemAt(i);
        if (!Same(rule->from, fromName))
            continue;
        if (head == nullptr)
            head = rule;
        rule->remaining = rule->baseTickets;
        sum += rule->baseTickets;
    }
    if (head != nullptr)
        head->groupRemaining = sum;
    return list.CountItems();
}

namespace {

void ExportList(const RuleList& list, const char* listName, CxString& out) {
    for (int32 i = 0; i < list.CountItems(); ++i) {
        const cprule* rule = list.ItemAt(i);
        // Only the two names and the weight are written, the weight rounded to three decimals: one
        // third becomes 0.333. Contexts and ticket counts are left out.
        out += CxString("\trules->%s.AddItem(new cprule(\"%s\", \"%s\", %.3f));\r\n", listName, rule->from,
                        rule->to, double(rule->weight));
    }
}

} // namespace

void ExportRulesAsCode(const ChordProgressionRule& set, CxString& out) {
    // This assignment discards whatever out held; everything after it appends.
    out = CxString("ChordProgressionRule *CreateRules(void)\r\n{\r\n\tChordProgressionRule *rules=new "
                   "ChordProgressionRule();\r\n\tstrcpy(rules->name, \"%s\");\r\n\r\n\t//start rules:\r\n",
                   set.GetName());
    ExportList(set.start_rules, "start_rules", out);
    out += "\r\n\r\n\t//end rules:\r\n";
    ExportList(set.end_rules, "end_rules", out);
    out += "\r\n\r\n\t//rules:\r\n";
    ExportList(set.rules, "rules", out);
    out += "\r\n\treturn rules;\r\n}\r\n";
}
