// Rule-set files: any bytes read as a rule file give a set whose writing reads back to the same rules,
// as far as the writer keeps them (placeholders beginning with '?' are not written).
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <memory>

namespace {

// The limit is 65536 bytes; an input of exactly that size still runs.
constexpr size_t kMaxInput = 1 << 16;

// Names the writer writes and the reader reads back unchanged.
bool Plain(const char* name) {
    // An empty name passes, since the loop body never runs for it.
    for (const char* p = name; *p != 0; ++p) {
        // For example "C#7" passes, while "C/E" fails at the slash and "C m" at the space.
        if (!((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '#'))
            return false;
    }
    return true;
}

bool AllPlain(const RuleList& list) {
    for (int32 i = 0; i < list.CountItems(); ++i) {
        const cprule* rule = list.ItemAt(i);
        if (!Plain(rule->from) || !Plain(rule->to) || !Plain(rule->context1) || !Plain(rule->context2))
            return false;
    }
    return true;
}

// Order counts: the same rules in another sequence are not the same list.
bool SameRules(const RuleList& a, const RuleList& b) {
    if (a.CountItems() != b.CountItems())
        return false;
    // The counts are equal by now, so i is in range for both lists.
    for (int32 i = 0; i < a.CountItems(); ++i) {
        const cprule* x = a.ItemAt(i);
        const cprule* y = b.ItemAt(i);
        if (std::strcmp(x->from, y->from) != 0 || std::strcmp(x->to, y->to) != 0 ||
            std::strcmp(x->context1, y->context1) != 0 || std::strcmp(x->context2, y->context2) != 0)
            return false;
    }
    return true;
}

// Placeholder rules are dropped on writing; the comparison leaves them out.
void DropPlaceholders(RuleList& list) {
    // Goes from the last index down, so removing item i leaves the indexes still to be visited
    // valid.
    for (int32 i = list.CountItems() - 1; i >= 0; --i) {
        const cprule* rule = list.ItemAt(i);
        if (rule->from[0] == '?' || rule->to[0] == '?')
            delete static_cast<cprule*>(list.RemoveItem(i));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (data == nullptr || size > kMaxInput)
        return 0;
    // Built on the first input that gets this far and kept for later ones, so no state of one
    // input may be left in it.
    static ChordRulesDB* library = new ChordRulesDB(nullptr);
    PropertyList text;
    if (text.SetToFileBytes(data, size) != 0)
        return 0;
    Record2 record;
    // A refused read still passes its record to DeleteObject before leaving.
    if (library->ReadRecord(&record, &text) != 0) {
        library->DeleteObject(&record);
        return 0;
    }
    // The set stays owned by record; it must not be used after DeleteObject(&record).
    auto* set = static_cast<ChordProgressionRule*>(record.object);
    FUZZ_CHECK(set != nullptr);
    PropertyList out;
    library->WriteHeader(&out);
    library->WriteRecord(&record, &out);
    // Ends the record's line before the text is taken as file bytes.
    out.EndLine();
    PropertyList again;
    Record2 reread;
    // The written text goes in through the same two calls as the raw input, and ReadRecord runs
    // only if the bytes were accepted.
    const bool readable = again.SetToFileBytes(out.Text(), size_t(out.TextLength())) == 0 &&
                          library->ReadRecord(&reread, &again) == 0;
    FUZZ_CHECK(readable);
    const auto* copy = static_cast<const ChordProgressionRule*>(reread.object);
    // A name outside Plain's characters in any of the three lists skips the comparison for the
    // whole set; that the text reads back was already checked.
    if (AllPlain(set->start_rules) && AllPlain(set->end_rules) && AllPlain(set->rules)) {
        DropPlaceholders(set->start_rules);
        DropPlaceholders(set->end_rules);
        DropPlaceholders(set->rules);
        FUZZ_CHECK(SameRules(set->start_rules, copy->start_rules) &&
                   SameRules(set->end_rules, copy->end_rules) && SameRules(set->rules, copy->rules));
    }
    // Drawing from whatever was read stays bounded.
    ChordProgression progression;
    // Runs whether or not the lists were compared, and before the deletes below because it draws
    // from set.
    GenerateProgression(set, progression, 6, true, 1.0f, 0.3f, nullptr, nullptr);
    library->DeleteObject(&reread);
    library->DeleteObject(&record);
    return 0;
}
