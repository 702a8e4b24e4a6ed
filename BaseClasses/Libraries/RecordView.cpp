/*
 * Holds the patterns and texts of one library view and works out from them which records it shows.
 * Refill filters the library's records, in the library's order, into shown_records, and Rebuild
 * then lets a subclass make rows of them, so sorting has to come before Refill and Refill before
 * Rebuild. The library's lock is taken first, and shown_lock only inside it for the short swap of
 * the list. Selection is a mark on the record itself; the Show hooks run after the marks are set,
 * so a subclass can read them.
 */
#include "BaseClasses/Libraries/RecordView.h"

#include <cstring>
#include <vector>

#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/TokenExpressions.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"

namespace {

void CopyPattern(char* target, const char* text, int32 size = RecordView::kPatternSize) {
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    // One byte is kept for the terminator: a text of 200 bytes in a 128-byte buffer keeps 127. The
    // cut counts bytes, not characters, and a null text gives an empty string.
    const size_t kept = length < size_t(size - 1) ? length : size_t(size - 1);
    if (kept > 0)
        std::memcpy(target, text, kept);
    target[kept] = 0;
}

// Folds ASCII only and ignores the locale, so the bytes of multi-byte characters pass through
// unchanged.
char FoldLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

RecordView::RecordView(Database2* library) : db(library) {
    CopyPattern(row_pattern, "{name}");
    CopyPattern(group_pattern, "{group}");
    CopyPattern(sort_pattern, "{group}/{name}");
    // An empty filter and an empty search text switch their tests off in Refill, so a new view
    // starts with both inactive.
    filter_expression[0] = 0;
    search_text[0] = 0;
}

void RecordView::SetRowPattern(const char* text) {
    CopyPattern(row_pattern, text);
}
void RecordView::SetGroupPattern(const char* text) {
    CopyPattern(group_pattern, text);
}
void RecordView::SetSortPattern(const char* text) {
    CopyPattern(sort_pattern, text);
}
void RecordView::SetFilterExpression(const char* text) {
    CopyPattern(filter_expression, text);
}
void RecordView::SetSearchText(const char* text) {
    CopyPattern(search_text, text);
}

void NormalizeSortKey(char* key) {
    // The separator after the prefix is required, so a group that merely begins with the same word
    // is not moved to the front.
    auto startsWithGroup = [&](const char* prefix) {
        const size_t length = std::strlen(prefix);
        return std::strncmp(key, prefix, length) == 0 && (key[length] == '\\' || key[length] == '/');
    };
    // The first four characters are overwritten in place and the length stays the same:
    // "Generators/A" becomes "0000rators/A", and digits sort before letters. This has to precede
    // the loop below that turns backslashes into spaces, since the prefix test looks for the
    // separator.
    if (startsWithGroup("Generators"))
        std::memcpy(key, "0000", 4);
    else if (startsWithGroup("Generator Presets"))
        std::memcpy(key, "0001", 4);
    for (size_t i = 1; key[i] != 0; ++i) {
        const char before = key[i - 1];
        if (key[i] == 't' && key[i + 1] == 'h' &&
            (before == '5' || before == '6' || before == '7' || before == '9')) {
            // "7th" becomes "07h", which sorts before "11th" because '0' is below '1'. The key
            // keeps its length, so no characters have to be moved.
            key[i] = before;
            key[i - 1] = '0';
        }
    }
    // A space (32) sorts below digits and letters, while a backslash (92) is above the digits. So
    // "Pop\A" comes before "Pop2\A", and a group stays ahead of its longer-named neighbour.
    for (char* p = key; *p != 0; ++p) {
        if (*p == '\\')
            *p = ' ';
    }
}

int CompareSortKeys(const RecordView& view, Record2* a, Record2* b) {
    char keyA[kExpandBufferSize];
    char keyB[kExpandBufferSize];
    // Both keys are expanded and normalised again on each call. Code that compares many records
    // can prepare each key once and call CompareNormalizedSortKeys directly.
    ExpandTokens(view.db, a, view.sort_pattern, keyA, false, 0);
    ExpandTokens(view.db, b, view.sort_pattern, keyB, false, 0);
    NormalizeSortKey(keyA);
    NormalizeSortKey(keyB);
    return CompareNormalizedSortKeys(keyA, keyB);
}

int CompareNormalizedSortKeys(const char* a, const char* b) {
    const char* p = a;
    const char* q = b;
    // Only a's terminator needs a test: if b ends first, its 0 differs from the character in a and
    // the loop stops.
    while (*p != 0 && FoldLower(*p) == FoldLower(*q)) {
        ++p;
        ++q;
    }
    // The bytes are compared unsigned, so non-ASCII characters sort after ASCII ones. A key that
    // is the start of the other comes first: "pop" against "pop a" gives 0 - 32 = -32.
    return int(uint8(FoldLower(*p))) - int(uint8(FoldLower(*q)));
}

namespace {

// The search rule: the text at some position of the name, the last possible one included, ASCII case
// ignored; a name shorter than the text never matches. The text comes folded to lower case, once for
// every record.
bool NameContains(const char* name, const char* folded, size_t partLength) {
    const size_t nameLength = std::strlen(name);
    const char first = folded[0];
    // For "Ballad" and "lad" the positions 0 to 3 are tried, and the match is found at 3.
    // partLength must be at least 1, because the first character is compared unconditionally.
    for (size_t i = 0; i + partLength <= nameLength; ++i) {
        if (FoldLower(name[i]) != first)
            continue;
        size_t k = 1;
        while (k < partLength && FoldLower(name[i + k]) == folded[k])
            ++k;
        if (k == partLength)
            return true;
    }
    return false;
}

} // namespace

bool IsInGroupOrBelow(const char* path, const char* group) {
    if (path == nullptr || group == nullptr)
        return false;
    // An empty group matches an empty path or one that starts with a backslash, not every path.
    const size_t length = std::strlen(group);
    return std::strncmp(path, group, length) == 0 && (path[length] == 0 || path[length] == '\\');
}

void RecordView::Refill() {
    // The tests run on local lists, so shown_lock is not held while expressions are expanded.
    std::vector<Record2*> shown;
    std::vector<Record2*> dropped;
    if (db != nullptr) {
        char verdict[kExpandBufferSize];
        char folded[kPatternSize];
        size_t partLength = 0;
        for (; search_text[partLength] != 0; ++partLength)
            folded[partLength] = FoldLower(search_text[partLength]);
        folded[partLength] = 0;
        for (int32 i = 0; i < db->record_list.CountItems(); ++i) {
            Record2* record = db->record_list.ItemAt(i);
            // An inhibited record goes into neither list, so it is not shown but keeps its
            // selection mark.
            if (record->inhibit_showing != 0)
                continue;
            if (partLength != 0 && !NameContains(record->name, folded, partLength)) {
                dropped.push_back(record);
                continue;
            }
            if (filter_expression[0] != 0) {
                ExpandTokens(db, record, filter_expression, verdict, true, 0);
                // Only a result that begins with '0' drops the record; any other result, an empty
                // one included, keeps it.
                if (verdict[0] == '0') {
                    dropped.push_back(record);
                    continue;
                }
            }
            shown.push_back(record);
        }
    }
    // Marks and list change under one lock, so SelectedRecordAt on another thread does not see a
    // half-filled list. Without a library the list just becomes empty.
    std::lock_guard guard(shown_lock);
    for (Record2* record : dropped)
        record->is_selected = 0;
    shown_records.MakeEmpty();
    for (Record2* record : shown)
        shown_records.AddItem(record);
}

void RecordView::SetRowPattern(const char* text, bool rebuild) {
    SetRowPattern(text);
    if (!rebuild)
        return;
    CxAutoLock guard(db != nullptr ? db->lock.get() : nullptr);
    Rebuild();
}

void RecordView::SetSortPattern(const char* text, bool refill) {
    // A caller may pass the view's own buffer to sort again with the same pattern; copying it onto
    // itself would give memcpy overlapping ranges.
    if (text != sort_pattern)
        SetSortPattern(text);
    // A store or a load on another thread appends to the records meanwhile.
    CxAutoLock guard(db != nullptr ? db->lock.get() : nullptr);
    if (db != nullptr)
        db->SortRecords(*this);
    if (!refill)
        return;
    // Refill copies the order that SortRecords has just made. Without refill the view keeps
    // showing its previous order.
    Refill();
    Rebuild();
}

void RecordView::SetFilter(const char* search, const char* filter, bool rebuild) {
    CxAutoLock guard(db != nullptr ? db->lock.get() : nullptr);
    if (filter != nullptr && filter != filter_expression)
        SetFilterExpression(filter);
    if (search != nullptr && search != search_text)
        SetSearchText(search);
    Refill();
    if (rebuild)
        Rebuild();
}

void RecordView::Regroup() {
    if (db != nullptr)
        db->ApplyViewPattern(this, nullptr, true);
}

void RecordView::SelectRecord(Record2* record, bool reveal) {
    if (db == nullptr || record == nullptr)
        return;
    db->SelectAll(false);
    record->is_selected = 1;
    ShowSelection(record, reveal);
}

Record2* RecordView::FindNamed(const char* name, const char* group) const {
    if (db == nullptr || name == nullptr)
        return nullptr;
    char wanted[kLibraryPathSize] = {};
    // "\Pop\Ballads" is looked up as "Pop\Ballads". A null group accepts a record of any group,
    // while an empty one accepts only records without a group.
    if (group != nullptr)
        CopyPattern(wanted, group[0] == '\\' ? group + 1 : group, kLibraryPathSize);
    for (int32 i = 0; i < db->record_list.CountItems(); ++i) {
        Record2* record = db->record_list.ItemAt(i);
        if (CompareNoCase(record->name, name) != 0)
            continue;
        const char* path = db->GroupOfRecord(record);
        if (group == nullptr || std::strcmp(path != nullptr ? path : "", wanted) == 0)
            return record;
    }
    return nullptr;
}

void RecordView::SelectGroupOrName(const char* name, const char* group) {
    if (db == nullptr)
        return;
    if (name != nullptr) {
        Record2* record = FindNamed(name, group);
        // An unknown name returns before anything is cleared, so the present selection survives.
        if (record == nullptr)
            return;
        db->SelectAll(false);
        record->is_selected = 1;
        ShowSelection(record, false);
        return;
    }
    for (int32 i = 0; i < shown_records.CountItems(); ++i) {
        auto* record = static_cast<Record2*>(shown_records.ItemAt(i));
        if (IsInGroupOrBelow(db->GroupOfRecord(record), group))
            record->is_selected = 1;
    }
    ShowAddedSelection();
}

Record2* RecordView::SelectedRecordAt(int32 n) const {
    std::lock_guard guard(shown_lock);
    for (int32 i = 0; i < shown_records.CountItems(); ++i) {
        auto* record = static_cast<Record2*>(shown_records.ItemAt(i));
        // n counts down only on selected records, because the mark is tested first. With B and C
        // selected and n = 1, B takes it to 0 and C is returned.
        if (record->is_selected != 0 && n-- == 0)
            return record;
    }
    return nullptr;
}

void RecordView::Forget(const Record2* record) {
    std::lock_guard guard(shown_lock);
    if (record == nullptr)
        shown_records.MakeEmpty();
    else
        shown_records.RemoveItem(record);
}

void RecordView::ClearSelection() {
    // Only shown records lose their mark, and no hook is called, so the rows are not told.
    for (int32 i = 0; i < shown_records.CountItems(); ++i)
        static_cast<Record2*>(shown_records.ItemAt(i))->is_selected = 0;
}

void RecordView::CollapseAll() {
    if (db != nullptr) {
        for (int32 i = 0; i < db->view_group_list.CountItems(); ++i)
            db->view_group_list.ItemAt(i)->expanded = 0;
        db->expanded_groups.MakeEmpty();
    }
    CollapseRows();
}

void RecordView::SetGroupsOpen(const CxMessage& message) {
    if (db == nullptr)
        return;
    CxAutoLock guard(db->lock.get());
    const char* path = nullptr;
    bool open = false;
    for (int32 i = 0;
         message.FindString("path", &path, i) == 0 && message.FindBool("expanded", &open, i) == 0; ++i) {
        if (ViewGroup* group = db->ViewGroupById(db->FindViewGroup(path, nullptr)))
            group->expanded = open ? 1 : 0;
    }
}

bool RecordView::HandleMessage(CxMessage* message) {
    if (message == nullptr)
        return false;
    if (message->what == kRegroupMessage) {
        Regroup();
        return true;
    }
    if (message->what == kGroupsOpenedMessage) {
        SetGroupsOpen(*message);
        return true;
    }
    if (message->what != kCollapseAllMessage)
        return false;
    CollapseAll();
    return true;
}
