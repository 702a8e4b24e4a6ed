#pragma once
// RecordView: how one library browser list shows a library: the expressions that give each record's view
// path, sort key and row text, the search text and filter, and the records that pass them. The library's
// ApplyViewPattern computes groups, order and shown records; the browser's list subclasses this view and
// refills its rows in Rebuild (and keeps its rows' selection in step in the selection hooks).
//
// Regroup and the operations that refill or rebuild take the library's lock, as a store or a load on
// another thread appends records meanwhile; all of them run on the browser's thread. Other threads ask for
// the selected records (a page rebuilt for a selection elsewhere): the shown records change, and the
// marks of those dropped are cleared, under the view's own shown_lock, a lock taken last and alone.

#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <mutex>

class Context;
class CxMessage;
class Database2;
struct Record2;

class RecordView {
public:
    static constexpr int32 kPatternSize = 128;
    static constexpr uint32 kCollapseAllMessage = FourCC("ColA");
    // Asks the browser's thread to regroup the view ('RgpL'); HandleMessage regroups.
    static constexpr uint32 kRegroupMessage = FourCC("RgpL");
    // The open state of groups pressed on another thread ('GxpL': "path" and "expanded", one value per
    // group), set by HandleMessage on the browser's thread, so a regroup never frees a group meanwhile.
    static constexpr uint32 kGroupsOpenedMessage = FourCC("GxpL");

    explicit RecordView(Database2* library);
    virtual ~RecordView() = default;
    RecordView(const RecordView&) = delete;
    RecordView& operator=(const RecordView&) = delete;

    // Called under the library's lock once the shown records are recomputed; the base does nothing.
    virtual void Rebuild() {}
    // The list half: the record's row alone selected (with reveal its ancestors expanded and the row
    // centred), the rows of the records now marked selected added, every row collapsed. The base keeps
    // only the records' marks.
    virtual void ShowSelection(Record2* record, bool reveal) {
        (void)record;
        (void)reveal;
    }
    virtual void ShowAddedSelection() {}
    virtual void CollapseRows() {}
    // For a thread other than the browser's (a loader, a settings page) that changed the library, under
    // the library's lock: a view with a browser of its own is regrouped on the browser's thread, the one
    // thread that refills its shown records and rebuilds its rows. The base, with no browser, regroups at
    // once.
    virtual void RegroupOnOwnThread() { Regroup(); }
    // The view's browser messages ('ColA', 'RgpL', 'GxpL'); true when handled.
    virtual bool HandleMessage(CxMessage* message);
    // Each group named in the message ("path", "expanded") opened or closed, under the library's lock.
    void SetGroupsOpen(const CxMessage& message);

    // Copy at most 127 characters of the text.
    void SetRowPattern(const char* text);
    void SetGroupPattern(const char* text);
    void SetSortPattern(const char* text);
    void SetFilterExpression(const char* text);
    void SetSearchText(const char* text);
    // The same, then Rebuild (SetRowPattern), or sorting the library and with refill the shown records
    // and Rebuild (SetSortPattern).
    void SetRowPattern(const char* text, bool rebuild);
    void SetSortPattern(const char* text, bool refill);
    // Null (or the view's own buffer) keeps that text; refills the shown records.
    void SetFilter(const char* search, const char* filter, bool rebuild);
    // Under the library's lock: view groups recomputed, sorted, refilled and rebuilt. Nothing while another
    // thread holds the lock exclusively.
    void Regroup();
    // shown_records again from the library's order under the search text and the filter; records dropped
    // by them lose their selection mark.
    void Refill();

    // Only this record marked selected, then ShowSelection.
    void SelectRecord(Record2* record, bool reveal);
    // The first record of that name (case ignored) and, when group is given (one leading backslash
    // dropped), of that group exactly.
    Record2* FindNamed(const char* name, const char* group) const;
    // Without a name: every shown record of the group or below it marked, nothing cleared first. With a
    // name: that record alone.
    void SelectGroupOrName(const char* name, const char* group);
    // The n-th shown record marked selected, or null.
    Record2* SelectedRecordAt(int32 n) const;
    // The record (every record for null) leaves the shown records at once: the library is about to free
    // it, and the regroup that would drop it runs later on the browser's thread.
    void Forget(const Record2* record);
    void ClearSelection();
    // Every view group closed and forgotten, then CollapseRows.
    void CollapseAll();
    Database2* db;
    CxList shown_records; // not owned; changed under shown_lock
    // Nothing else is taken while it is held.
    mutable std::mutex shown_lock;
    int32 view_options = 0;
    int32 message_code = 0;
    Context* target = nullptr; // not owned
    // Set by the browser once it has placed the view's list.
    int32 placed = 0;
    char row_pattern[kPatternSize];
    char group_pattern[kPatternSize];
    char sort_pattern[kPatternSize];
    char filter_expression[kPatternSize];
    char search_text[kPatternSize];
};

// True when the record's group path is the group or lies below it ("Pop" holds "Pop\Ballads", not
// "Popular").
bool IsInGroupOrBelow(const char* path, const char* group);

// The order of two records under the view's sort pattern (negative, 0 or positive).
int CompareSortKeys(const RecordView& view, Record2* a, Record2* b);
// Rewrites an expanded sort key so that the generator groups come first, "7th" sorts before "11th" and
// group levels compare as words.
void NormalizeSortKey(char* key);
// Two normalised keys compared with ASCII letters folded to lower case.
int CompareNormalizedSortKeys(const char* a, const char* b);
