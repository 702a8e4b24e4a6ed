/*
 * Writes chord rule sets as database text: two built-in sets, a small one with contexts, and one
 * without rules. RuleFile lends a set to a temporary record for the length of the write, and one
 * library serves the four seeds.
 */
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "fuzz/FuzzSeeds.h"

#include <memory>
#include <string>

namespace {

// A file as the library writes it: the header and the set's lines.
std::string RuleFile(ChordRulesDB& library, ChordProgressionRule* set) {
    PropertyList out;
    library.WriteHeader(&out);
    Record2 record;
    record.object = set;
    library.WriteRecord(&record, &out);
    out.EndLine();
    // The set stays with the caller, in a unique_ptr or on the stack, so the record lets go of it
    // before it is destroyed.
    record.object = nullptr;
    return std::string(out.Text(), size_t(out.TextLength()));
}

} // namespace

VELLATONE_FUZZ_SEEDS(ChordRulesDB) {
    ChordRulesDB library(nullptr);
    std::unique_ptr<ChordProgressionRule> major(CreateDefaultMajorRules());
    std::unique_ptr<ChordProgressionRule> dravin(CreateDravinHarmonicMinorRules());
    seeds.Add("default-major", RuleFile(library, major.get()));
    seeds.Add("dravin-harmonic-minor", RuleFile(library, dravin.get()));

    ChordProgressionRule small;
    small.SetName("Contexts");
    // A start rule leaves the first name empty and an end rule the second.
    small.start_rules.AddItem(new cprule("", "I", 1.0f));
    small.end_rules.AddItem(new cprule("V", "", 0.5f));
    auto* withContext = new cprule("IV", "V", 0.75f);
    CopyRuleName(withContext->context1, "I");
    CopyRuleName(withContext->context2, "VIm");
    small.rules.AddItem(withContext);
    small.rules.AddItem(new cprule("V", "I", 1.0f));
    small.rules.AddItem(new cprule("V?", "IV", 1.0f));
    seeds.Add("contexts", RuleFile(library, &small));

    ChordProgressionRule empty;
    empty.SetName("Empty");
    seeds.Add("empty", RuleFile(library, &empty));
}
