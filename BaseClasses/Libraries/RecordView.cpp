#include "BaseClasses/Libraries/RecordView.h"

#include <cstring>

#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/TokenExpressions.h"

namespace {

void CopyPattern(char* target, const char* text) {
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    const size_t kept =
        length < size_t(RecordView::kPatternSize - 1) ? length : size_t(RecordView::kPatternSize - 1);
    if (kept > 0)
        std::memcpy(target, text, kept);
    target[kept] = 0;
}

char FoldLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

RecordView::RecordView(Database2* library) : db(library) {
    CopyPattern(row_pattern, "{name}");
    CopyPattern(group_pattern, "{group}");
    CopyPattern(sort_pattern, "{group}/{name}");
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
    auto startsWithGroup = [&](const char* prefix) {
        const size_t length = std::strlen(prefix);
        return std::strncmp(key, prefix, length) == 0 && (key[length] == '\\' || key[length] == '/');
    };
    if (startsWithGroup("Generators"))
        std::memcpy(key, "0000", 4);
    else if (startsWithGroup("Generator Presets"))
        std::memcpy(key, "0001", 4);
    for (size_t i = 1; key[i] != 0; ++i) {
        const char before = key[i - 1];
        if (key[i] == 't' && key[i + 1] == 'h' &&
            (before == '5' || before == '6' || before == '7' || before == '9')) {
            key[i] = before;
            key[i - 1] = '0';
        }
    }
    for (char* p = key; *p != 0; ++p) {
        if (*p == '\\')
            *p = ' ';
    }
}

int CompareSortKeys(const RecordView& view, Record2* a, Record2* b) {
    char keyA[kExpandBufferSize];
    char keyB[kExpandBufferSize];
    ExpandTokens(view.db, a, view.sort_pattern, keyA, false, 0);
    ExpandTokens(view.db, b, view.sort_pattern, keyB, false, 0);
    NormalizeSortKey(keyA);
    NormalizeSortKey(keyB);
    return CompareNormalizedSortKeys(keyA, keyB);
}

int CompareNormalizedSortKeys(const char* a, const char* b) {
    const char* p = a;
    const char* q = b;
    while (*p != 0 && FoldLower(*p) == FoldLower(*q)) {
        ++p;
        ++q;
    }
    return int(uint8(FoldLower(*p))) - int(uint8(FoldLower(*q)));
}
