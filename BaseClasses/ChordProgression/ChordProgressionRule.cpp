/*
 * Keeps rule names within their fixed fields, deep-copies rule sets, scales weights and supplies
 * the sort orders for rules and library records. CopyFrom rebuilds the three owning lists in
 * source order, so the same rule stays at the head of each group. NormalizeWeights then works
 * group by group, while the comparison functions leave the rules untouched. CompareRulesByWeight
 * settles equal weights with ChordTypeRank; CompareRulesByDegree turns accidental and numeral into
 * a number and compares the remaining text only when those numbers match.
 */
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"

#include "BaseClasses/Libraries/Database2.h"

#include <cstring>
#include <strings.h>

cprule::cprule() : cprule(nullptr, nullptr, 0.0f) {}

cprule::cprule(const char* fromName, const char* toName, float ruleWeight)
    : context2{}, context1{}, from{}, to{}, weight(ruleWeight), baseTickets(0), groupRemaining(0),
      remaining(0) {
    CopyRuleName(from, fromName);
    CopyRuleName(to, toName);
}

void CopyRuleName(char* target, const char* source) {
    const char* text = source != nullptr ? source : "";
    size_t length = std::strlen(text);
    if (length > size_t(cprule::kNameSize - 1)) {
        // Cut before a character that would not fit whole (a byte 10xxxxxx continues a UTF-8 character).
        length = size_t(cprule::kNameSize - 1);
        // text[length] is the first byte dropped; if it continues a character, that character
        // began inside the kept part. With 10 ASCII bytes and then a two-byte character, the
        // length goes from 11 back to 10.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(target, text, length);
    target[length] = '\0';
}

namespace {

bool EndsWith(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    // The size test comes first because size() - n is unsigned and would wrap for a text shorter
    // than the tail.
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Copies of the rules, in order, into an owning list that was emptied.
void CopyRules(const RuleList& source, RuleList& target) {
    target.MakeEmpty();
    for (int32 i = 0; i < source.CountItems(); ++i) {
        auto* copy = new cprule(*source.ItemAt(i));
        // The member-wise copy also brings over remaining and groupRemaining; baseTickets alone
        // starts again at 0.
        copy->baseTickets = 0;
        target.AddItem(copy);
    }
}

// A null fromName treats the whole list as one group. Weights 0.5 and 0.25 become 1 and 0.5; a
// group whose largest weight is not above 0 stays as it is, which avoids dividing by zero.
void NormalizeRange(RuleList& list, const char* fromName) {
    float largest = 0.0f;
    for (int32 i = 0; i < list.CountItems(); ++i) {
        const cprule* rule = list.ItemAt(i);
        if ((fromName == nullptr || std::strcmp(rule->from, fromName) == 0) && rule->weight > largest)
            largest = rule->weight;
    }
    if (largest <= 0.0f)
        return;
    for (int32 i = 0; i < list.CountItems(); ++i) {
        cprule* rule = list.ItemAt(i);
        if (fromName == nullptr || std::strcmp(rule->from, fromName) == 0)
            rule->weight /= largest;
    }
}

// SortItems hands over the address of a list slot, so one more dereference is needed to reach the
// rule.
const cprule* RuleOf(const void* item) {
    return *static_cast<const cprule* const*>(item);
}

// The degree value of a rule name and the rest after the numeral.
int32 DegreeValue(const char* text, const char** rest) {
    int32 sign = 0;
    const char* p = text;
    if (*p == 'b') {
        sign = -1;
        ++p;
    } else if (*p == '#') {
        sign = 1;
        ++p;
    }
    int32 value = 0;
    // strchr also finds the terminating zero, so the end of the text needs its own test.
    if (std::strchr("IiVvXx?", *p) != nullptr && *p != '\0') {
        // Longer numerals stand before their own prefixes, as the first match wins: with "i"
        // first, "iii" would read as 15 and leave "ii" as the rest.
        static const struct {
            const char* numeral;
            int32 value;
        } kNumerals[] = {{"iii", 35}, {"III", 30}, {"vii", 75}, {"VII", 70}, {"vi", 65},
                         {"VI", 60},  {"iv", 45},  {"IV", 40},  {"ii", 25},  {"II", 20},
                         {"i", 15},   {"I", 10},   {"v", 55},   {"V", 50},   {"?", 500}};
        value = 1;
        for (const auto& numeral : kNumerals) {
            const size_t n = std::strlen(numeral.numeral);
            if (std::strncmp(p, numeral.numeral, n) == 0) {
                value = numeral.value;
                p += n;
                break;
            }
        }
    }
    *rest = p;
    // Numerals lie at least 5 apart, so an accidental moves a degree without reaching its
    // neighbour: "bII" gives 19, between "i" (15) and "II" (20).
    return value + sign;
}

int CompareDegreeTexts(const char* a, const char* b) {
    const char* restA = nullptr;
    const char* restB = nullptr;
    const int32 valueA = DegreeValue(a, &restA);
    const int32 valueB = DegreeValue(b, &restB);
    if (valueA != valueB)
        return valueA - valueB;
    return std::strcmp(restA, restB);
}

} // namespace

std::string SimplifiedChordName(const char* name) {
    std::string text = name != nullptr ? name : "";
    // This has to run before the final "7" is dropped, or "Imaj7" would end as "Imaj" instead of
    // "I".
    if (text.size() >= 5 && EndsWith(text, "maj7"))
        text.resize(text.size() - 4);
    if (text.size() >= 3 && EndsWith(text, "m7"))
        text.pop_back();
    if (text.size() >= 2 && EndsWith(text, "7"))
        text.pop_back();
    return text;
}

ChordProgressionRule::ChordProgressionRule() {
    start_rules.ownsItems = true;
    rules.ownsItems = true;
    end_rules.ownsItems = true;
}

// Delegating first makes the lists owning before any copies go in; CopyFrom does not carry that
// flag over.
ChordProgressionRule::ChordProgressionRule(const ChordProgressionRule& source) : ChordProgressionRule() {
    CopyFrom(source);
}

void ChordProgressionRule::CopyFrom(const ChordProgressionRule& source) {
    // Copying a set onto itself would empty each list before reading it.
    if (&source == this)
        return;
    name = source.name;
    CopyRules(source.start_rules, start_rules);
    CopyRules(source.rules, rules);
    CopyRules(source.end_rules, end_rules);
}

void ChordProgressionRule::NormalizeWeights() {
    NormalizeRange(start_rules, nullptr);
    NormalizeRange(end_rules, nullptr);
    // Each group once, at its head; the weights of a normalized group are at most 1 and stay so.
    for (int32 i = 0; i < rules.CountItems(); ++i) {
        const cprule* rule = rules.ItemAt(i);
        bool seen = false;
        for (int32 j = 0; j < i && !seen; ++j)
            seen = std::strcmp(rules.ItemAt(j)->from, rule->from) == 0;
        if (!seen) {
            const std::string fromName = rule->from;
            NormalizeRange(rules, fromName.c_str());
        }
    }
}

int32 ChordTypeRank(const char* chordName) {
    const char* p = chordName != nullptr ? chordName : "";
    // Longest first again, so that "VII" is not taken for "V" followed by "II"; case is ignored
    // here.
    static const char* const kNumerals[] = {"VIII", "III", "VII", "XII", "VI", "IV",
                                            "IX",   "XI",  "II",  "X",   "V",  "I"};
    for (const char* numeral : kNumerals) {
        const size_t n = std::strlen(numeral);
        if (strncasecmp(p, numeral, n) == 0) {
            p += n;
            break;
        }
    }
    if (*p == '\0')
        return 6;
    if (std::strcmp(p, "m") == 0)
        return 7;
    if (std::strncmp(p, "sus", 3) == 0)
        return 8;
    if (std::strcmp(p, "dim") == 0 || std::strcmp(p, "aug") == 0)
        return 9;
    // A leading "m" adds 1 to the rank, placing a minor chord right behind its major counterpart:
    // "V7" gives 14, "IIm7" gives 15.
    const int32 minor = p[0] == 'm' ? 1 : 0;
    static const struct {
        const char* part;
        int32 rank;
    } kParts[] = {{"6", 12}, {"7", 14}, {"9", 16}, {"11", 18}, {"13", 20}};
    for (const auto& part : kParts) {
        if (std::strstr(p, part.part) != nullptr)
            return part.rank + minor;
    }
    return 10 + minor;
}

int CompareRulesByWeight(const void* a, const void* b) {
    const cprule* ruleA = RuleOf(a);
    const cprule* ruleB = RuleOf(b);
    if (ruleA->weight > ruleB->weight)
        return -1;
    if (ruleA->weight < ruleB->weight)
        return 1;
    // With equal weights the lower rank comes first, so a rule to "V" (6) precedes one to "V7"
    // (14).
    return ChordTypeRank(ruleA->to) - ChordTypeRank(ruleB->to);
}

int CompareRulesByDegree(const void* a, const void* b) {
    const cprule* ruleA = RuleOf(a);
    const cprule* ruleB = RuleOf(b);
    if (std::strcmp(ruleA->from, ruleB->from) != 0)
        return CompareDegreeTexts(ruleA->from, ruleB->from);
    return CompareDegreeTexts(ruleA->to, ruleB->to);
}

int CompareRuleSetRecords(const void* a, const void* b) {
    const auto* recordA = *static_cast<const Record2* const*>(a);
    const auto* recordB = *static_cast<const Record2* const*>(b);
    // A missing record or object counts as an empty name and so sorts ahead of every named set.
    const auto* setA =
        recordA != nullptr ? static_cast<const ChordProgressionRule*>(recordA->object) : nullptr;
    const auto* setB =
        recordB != nullptr ? static_cast<const ChordProgressionRule*>(recordB->object) : nullptr;
    const char* nameA = setA != nullptr ? setA->GetName() : "";
    const char* nameB = setB != nullptr ? setB->GetName() : "";
    // strcmp compares as unsigned bytes.
    return std::strcmp(nameA, nameB);
}
