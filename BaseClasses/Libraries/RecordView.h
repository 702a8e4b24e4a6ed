#pragma once
// RecordView: how one library browser list shows a library: the expressions that give each record's view
// path, sort key and row text, the search text and filter, and the records that pass them. The library's
// ApplyViewPattern computes groups, order and shown records; the browser's list subclasses this view and
// refills its rows in Rebuild.

#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class Database2;
struct Record2;

class RecordView {
public:
    static constexpr int32 kPatternSize = 128;

    explicit RecordView(Database2* library);
    virtual ~RecordView() = default;
    RecordView(const RecordView&) = delete;
    RecordView& operator=(const RecordView&) = delete;

    // Called under the library's lock once the shown records are recomputed; the base does nothing.
    virtual void Rebuild() {}

    // Copy at most 127 characters of the text.
    void SetRowPattern(const char* text);
    void SetGroupPattern(const char* text);
    void SetSortPattern(const char* text);
    void SetFilterExpression(const char* text);
    void SetSearchText(const char* text);

    Database2* db;
    CxList shown_records; // not owned
    int32 view_options = 0;
    int32 message_code = 0;
    char row_pattern[kPatternSize];
    char group_pattern[kPatternSize];
    char sort_pattern[kPatternSize];
    char filter_expression[kPatternSize];
    char search_text[kPatternSize];
};

// The order of two records under the view's sort pattern (negative, 0 or positive).
int CompareSortKeys(const RecordView& view, Record2* a, Record2* b);
// Rewrites an expanded sort key so that the generator groups come first, "7th" sorts before "11th" and
// group levels compare as words.
void NormalizeSortKey(char* key);
// Two normalised keys compared with ASCII letters folded to lower case.
int CompareNormalizedSortKeys(const char* a, const char* b);
