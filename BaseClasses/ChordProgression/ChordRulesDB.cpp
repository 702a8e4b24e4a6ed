/*
 * Keeps chord progression rule sets as records of a file library and converts each between its
 * text form and a ChordProgressionRule. ReadRecord passes line after line to ReadRuleLine, which
 * sorts the rules into the set's start, end and general lists, and WriteRecord puts those lists
 * back into the same this, next and nextw fields. Changed sets go through StoreRuleSet, which
 * marks the record dirty and saves it; RenameRuleSet ends there too. A record owns its set through
 * the object pointer, and DeleteObject frees it. The free functions build the library and look
 * sets up for scales and menus.
 */
#include "BaseClasses/ChordProgression/ChordRulesDB.h"

#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/TagSet.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr const char* kStartName = "start";
constexpr const char* kEndName = "end";
// A line names at most three chords in "this" (two contexts and `from`); more are ignored.
constexpr int32 kMaxThisValues = 3;

// The cast is not checked at run time: it holds because ReadRecord and StoreRuleSet put nothing
// but a ChordProgressionRule into a record's object.
ChordProgressionRule* SetOf(const Record2* record) {
    return record != nullptr ? static_cast<ChordProgressionRule*>(record->object) : nullptr;
}

// The set's name from the file path: after the last '\' (or '/'), less a trailing ".qvCPRL".
std::string SetNameFromPath(const char* path) {
    std::string name = path != nullptr ? path : "";
    // A slash counts only when the path has no backslash at all: "rules/jazz\Swing.qvCPRL" gives
    // "Swing". The suffix comparison below is case-sensitive.
    size_t cut = name.rfind('\\');
    if (cut == std::string::npos)
        cut = name.rfind('/');
    if (cut != std::string::npos)
        name.erase(0, cut + 1);
    static const std::string kSuffix = ".qvCPRL";
    if (name.size() >= kSuffix.size() &&
        name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
        name.resize(name.size() - kSuffix.size());
    return name;
}

// Turns one text line into one rule per next/nextw pair, all sharing the line's "this" chords. A
// line with this G7, next C, nextw 80 adds the rule G7 to C with weight 0.8 to set.rules.
void ReadRuleLine(ChordProgressionRule& set, PropertyList& line) {
    char values[kMaxThisValues][cprule::kNameSize] = {};
    int32 count = 0;
    while (count < kMaxThisValues && line.GetString("this", values[count], count) == 0)
        ++count;
    if (count == 0)
        return;
    // The last "this" is the chord the rule leaves and the ones before it are its contexts, the
    // oldest first. With Dm7, G7, C: context2 is Dm7, context1 is G7 and from is C; with two
    // values the first is context1.
    const char* context2 = count >= 3 ? values[0] : "";
    const char* context1 = count >= 3 ? values[1] : (count == 2 ? values[0] : "");
    const char* fromName = values[count - 1];
    for (int32 i = 0;; ++i) {
        char toName[cprule::kNameSize] = {};
        int32 hundredths = 0;
        // The i-th name belongs to the i-th weight, so the first index lacking either one ends the
        // line, and a name without a weight adds no rule.
        if (line.GetString("next", toName, i) != 0 || line.GetInt("nextw", &hundredths, i) != 0)
            break;
        // The unique_ptr frees a rule that no branch below hands to a list, such as one with both
        // names empty.
        auto rule = std::make_unique<cprule>(fromName, toName, float(hundredths) / 100.0f);
        CopyRuleName(rule->context2, context2);
        CopyRuleName(rule->context1, context1);
        // The start and end lists are written without contexts; a rule read into them has none, so that
        // the set reads back as it was read.
        auto wholeList = [&](RuleList& list) {
            rule->context1[0] = '\0';
            rule->context2[0] = '\0';
            list.AddItem(rule.release());
        };
        if (std::strcmp(fromName, kStartName) == 0) {
            rule->from[0] = '\0';
            if (rule->to[0] != '\0')
                wholeList(set.start_rules);
            continue;
        }
        // On an "end" line the "next" names are the chords a progression may end on, so the name
        // moves to from. The empty to then sends the rule to end_rules below.
        if (std::strcmp(fromName, kEndName) == 0) {
            CopyRuleName(rule->from, toName);
            rule->to[0] = '\0';
        }
        const bool hasFrom = rule->from[0] != '\0';
        const bool hasTo = rule->to[0] != '\0';
        if (hasFrom && hasTo)
            set.rules.AddItem(rule.release());
        else if (hasFrom)
            wholeList(set.end_rules);
        else if (hasTo)
            wholeList(set.start_rules);
    }
}

bool IsPlaceholder(const char* chordName) {
    return chordName[0] == '?';
}

// A weight read from a file can be out of the written range (or not a number): it is held to it.
int32 Hundredths(float weight) {
    const float scaled = weight * 100.0f;
    // Only NaN differs from itself. It has to be caught first, because both range tests are false
    // for it and converting it to an integer is undefined.
    if (scaled != scaled)
        return 0;
    // INT32_MAX has no exact float, so the bound is 2^31, the first value too large to convert.
    // The final cast cuts toward zero: 0.755 is written as 75.
    if (scaled >= 2147483648.0f)
        return INT32_MAX;
    if (scaled < -2147483648.0f)
        return INT32_MIN;
    return int32(scaled);
}

// Writes a start or end list as a single line. The chord comes from to for the start list and from
// from for the end list, the side that ReadRuleLine fills.
void WriteWholeList(const RuleList& list, const char* thisName, bool useTo, PropertyList& out) {
    bool first = true;
    for (int32 i = 0; i < list.CountItems(); ++i) {
        const cprule* rule = list.ItemAt(i);
        const char* chordName = useTo ? rule->to : rule->from;
        if (IsPlaceholder(chordName))
            continue;
        // The "this" field waits for the first chord that is not a placeholder, so a list with
        // nothing to write gets no "this" of its own.
        if (first)
            out.SetString("this", thisName);
        first = false;
        out.SetString("next", chordName);
        out.SetInt("nextw", Hundredths(rule->weight));
    }
    out.EndLine();
}

} // namespace

ChordRulesDB::ChordRulesDB(const char* folder) {
    SetDefaultPath(folder != nullptr ? folder : "", 0);
    SetExtension(kExtension);
}

ChordRulesDB::~ChordRulesDB() {
    // Saving has to come before the records go, since WriteRecord needs their sets. Both calls
    // belong in this destructor: once the base destructor runs, virtual calls no longer reach this
    // class's overrides.
    SaveModified();
    DeleteAllRecords();
}

int32 ChordRulesDB::ReadRecord(Record2* record, PropertyList* text) {
    if (record == nullptr)
        return -2;
    auto* set = new ChordProgressionRule();
    // The set is attached before the text is checked, so a record whose text is missing or failed
    // still holds an empty set with the file's name although -2 is returned.
    set->SetName(SetNameFromPath(RecordFilePath(record).Text()).c_str());
    record->object = set;
    if (text == nullptr || text->Status() != 0)
        return -2;
    PropertyList line(*text, false);
    while (text->CurrentLine() != nullptr && text->CurrentLine() < text->TextEnd() &&
           *text->CurrentLine() != 0) {
        const char first = *text->CurrentLine();
        // Comment lines and blank lines are stepped over. For the others, line is set anew from
        // the text's current position, so ReadRuleLine sees one line at a time.
        if (first != '#' && first != '\r' && first != '\n') {
            line.SetTo(*text, false);
            ReadRuleLine(*set, line);
        }
        if (text->NextLine() != 0)
            break;
    }
    // Gives the rules their lottery tickets once all lines are in, since the group sums span the
    // whole set. Diversity 0 leaves the weights as they were read.
    PrepareWeightedChoice(set, 0.0f);
    delete record->taglist;
    record->taglist = new TagSet();
    return 0;
}

void ChordRulesDB::WriteRecord(Record2* record, PropertyList* out) {
    const ChordProgressionRule* set = SetOf(record);
    if (set == nullptr || out == nullptr)
        return;
    out->AddComment(set->GetName());
    WriteWholeList(set->start_rules, kStartName, true, *out);
    WriteWholeList(set->end_rules, kEndName, false, *out);
    // Neighbouring rules with the same from and contexts share a line: G7 to C at 0.8 and G7 to Am
    // at 0.2 become this G7, next C, nextw 80, next Am, nextw 20. Rules of one group that are not
    // adjacent get separate lines. previous follows written rules only, so a skipped placeholder
    // does not split a line.
    const cprule* previous = nullptr;
    for (int32 i = 0; i < set->rules.CountItems(); ++i) {
        const cprule* rule = set->rules.ItemAt(i);
        if (IsPlaceholder(rule->from) || IsPlaceholder(rule->to))
            continue;
        const bool sameLine = previous != nullptr && std::strcmp(previous->from, rule->from) == 0 &&
                              std::strcmp(previous->context1, rule->context1) == 0 &&
                              std::strcmp(previous->context2, rule->context2) == 0;
        if (!sameLine) {
            if (previous != nullptr)
                out->EndLine();
            // The order context2, context1, from is the one ReadRuleLine expects, as it tells the
            // chords apart by position alone.
            if (rule->context2[0] != '\0')
                out->SetString("this", rule->context2);
            if (rule->context1[0] != '\0')
                out->SetString("this", rule->context1);
            out->SetString("this", rule->from);
        }
        out->SetString("next", rule->to);
        out->SetInt("nextw", Hundredths(rule->weight));
        previous = rule;
    }
    // The library base ends the last line.
}

void ChordRulesDB::WriteHeader(PropertyList* out) {
    if (out != nullptr)
        out->AddComment(kHeader);
}

void ChordRulesDB::DeleteObject(Record2* record) {
    if (record == nullptr)
        return;
    delete SetOf(record);
    // Cleared so that the record does not keep a pointer to the freed set; a second call then
    // deletes null, which does nothing.
    record->object = nullptr;
}

void ChordRulesDB::StoreRuleSet(ChordProgressionRule* set) {
    if (set == nullptr)
        return;
    Record2* existing = FindByName(set->GetName(), "");
    if (existing == nullptr) {
        auto* record = new Record2();
        record->write_protected = 0;
        record->is_dirty = 1;
        record->object = set;
        record->SetName(set->GetName());
        record->taglist = new TagSet();
        Save(record, "", nullptr, true);
        return;
    }
    // Passing in the library's own set, edited in place, is allowed: there is nothing to copy
    // then, and the record is only marked and saved.
    if (ChordProgressionRule* own = SetOf(existing); own != nullptr && own != set)
        own->CopyFrom(*set);
    existing->SetName(set->GetName());
    existing->is_dirty = 1;
    RecordChanged(existing);
    SaveModified();
}

void ChordRulesDB::RenameRuleSet(ChordProgressionRule* set, const char* oldName) {
    if (set == nullptr)
        return;
    if (Record2* old = oldName != nullptr ? FindByName(oldName, "") : nullptr; old != nullptr) {
        // Detaches the set when it is the old record's own, because deleting the record would
        // otherwise free it before StoreRuleSet uses it below.
        if (old->object == set)
            old->object = nullptr;
        DeleteRecord(old);
    }
    StoreRuleSet(set);
}

void ChordRulesDB::DeleteRuleSet(const char* setName) {
    if (Record2* record = setName != nullptr ? FindByName(setName, "") : nullptr; record != nullptr)
        DeleteRecord(record);
}

ChordProgressionRule* ChordRulesDB::RuleSetByName(const char* setName) const {
    return setName != nullptr ? SetOf(FindByName(setName, "")) : nullptr;
}

ChordProgressionRule* ChordRulesDB::RuleSetAt(int32 index) const {
    return SetOf(RecordAt(index));
}

ChordRulesDB* CreateRulesLibrary(const char* folder) {
    auto* library = new ChordRulesDB(folder);
    if (folder != nullptr && folder[0] != '\0')
        library->LoadAll(folder, "*.qvCPRL", kLoadOneRecordFiles);
    // Runs after the files are loaded, so a set from the folder takes precedence over a built-in
    // one of the same name. The name is known to be absent when StoreRuleSet is called, so the
    // library takes the set over; otherwise it is deleted here.
    for (RuleSetBuilder build : kBuiltInRuleSets) {
        ChordProgressionRule* set = build();
        if (library->FindByName(set->GetName(), "") != nullptr)
            delete set;
        else
            library->StoreRuleSet(set);
    }
    for (int32 i = 0; i < library->CountRecords(); ++i) {
        if (ChordProgressionRule* set = library->RuleSetAt(i))
            set->Sort();
    }
    library->record_list.SortItems(CompareRuleSetRecords);
    return library;
}

int32 LoadRuleSetByName(const ChordRulesDB* library, const char* setName, ChordProgressionRule* target) {
    const ChordProgressionRule* set = library != nullptr ? library->RuleSetByName(setName) : nullptr;
    if (set == nullptr)
        return -1;
    if (target != nullptr)
        target->CopyFrom(*set);
    return 0;
}

// The comparison is exact, case included: "minor" gets the major rules, as does a null scale.
const char* RuleSetNameForScale(const Scale* scale) {
    const char* scaleName = scale != nullptr ? scale->name : "";
    if (std::strcmp(scaleName, "Minor") == 0)
        return "Default Minor Scale Rules";
    if (std::strcmp(scaleName, "Harmonic Minor") == 0)
        return "Dravin Harmonic Minor Scale Rules";
    return "Default Major Scale Rules";
}

int32 LoadRuleSetForScale(const ChordRulesDB* library, const Scale* scale, ChordProgressionRule* target) {
    return LoadRuleSetByName(library, RuleSetNameForScale(scale), target);
}

bool FillRuleSetMenu(const ChordRulesDB* library, std::vector<RuleSetMenuItem>& menu,
                     const char* currentName) {
    menu.clear();
    bool marked = false;
    for (int32 i = 0; library != nullptr && i < library->CountRecords(); ++i) {
        const ChordProgressionRule* set = library->RuleSetAt(i);
        if (set == nullptr)
            continue;
        RuleSetMenuItem item;
        // The record index, not the menu position, so that it fits RuleSetAt. The two differ once
        // a record without a set is skipped: with record 1 empty, the second item carries 2.
        item.ruleix = i;
        item.rulename = set->GetName();
        // The count covers the general rules only, not the start and end lists.
        item.label = CxString("%s (%d Rules)", set->GetName(), set->rules.CountItems()).Text();
        item.marked = currentName != nullptr && set->name == currentName;
        marked = marked || item.marked;
        menu.push_back(std::move(item));
    }
    return marked;
}
