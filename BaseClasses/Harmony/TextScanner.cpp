#include "BaseClasses/Harmony/TextScanner.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Decimal integer as the C library reads one: leading white space, a sign, digits; 0 without digits.
// Values beyond 32 bits saturate instead of wrapping.
int32 ParseInt(const char* text) {
    while (IsSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    int64 value = 0;
    while (IsDigit(*text)) {
        if (value <= int64(std::numeric_limits<int32>::max()) + 1)
            value = value * 10 + (*text - '0');
        ++text;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32>::max())
        return std::numeric_limits<int32>::max();
    if (value < std::numeric_limits<int32>::min())
        return std::numeric_limits<int32>::min();
    return int32(value);
}

// Decimal floating-point number in double precision, narrowed to float; the same in every locale.
float ParseFloat(const char* text) {
    while (IsSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    if (*text == '+' || *text == '-')
        return 0.0f;
    double value = 0.0;
    const auto result = std::from_chars(text, text + std::strlen(text), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value = std::numeric_limits<double>::infinity();
    else if (result.ec != std::errc())
        value = 0.0;
    return float(negative ? -value : value);
}

void SkipBlanksAndQuotes(const char*& cursor) {
    while (IsBlank(*cursor) || *cursor == '"')
        ++cursor;
}

// The line end as the field readers see it: the first CR of the rest of the text; only when there is
// none, the first LF; else the end of the text.
const char* LineEnd(const char* cursor) {
    const char* cr = std::strchr(cursor, '\r');
    if (cr != nullptr)
        return cr;
    const char* lf = std::strchr(cursor, '\n');
    if (lf != nullptr)
        return lf;
    return cursor + std::strlen(cursor);
}

// Where a field that starts at the cursor ends: at the line end or the next ';', whichever comes first.
const char* FieldEnd(const char* cursor) {
    const char* lineEnd = LineEnd(cursor);
    const char* separator = std::strchr(cursor, ';');
    return separator == nullptr || lineEnd < separator ? lineEnd : separator;
}

// Copies [from, to) cut to the buffer's capacity; no buffer, no copy.
void CopyText(const char* from, const char* to, char* buffer, int32 capacity) {
    if (buffer == nullptr || capacity <= 0)
        return;
    size_t length = size_t(to - from);
    if (length > size_t(capacity - 1))
        length = size_t(capacity - 1);
    std::memcpy(buffer, from, length);
    buffer[length] = '\0';
}

// A field's text without its closing quote.
void CopyField(const char* from, const char* to, char* buffer, int32 capacity) {
    if (to > from && to[-1] == '"')
        --to;
    CopyText(from, to, buffer, capacity);
}

template <typename TValue, typename TParse>
int32 ReadNumberField(const char*& cursor, TValue* out, TParse parse) {
    SkipBlanksAndQuotes(cursor);
    if (*cursor == '\0')
        return -1;
    if (out != nullptr)
        *out = parse(cursor);
    // A line that ends before the next ';' keeps the cursor at its end.
    const char* end = FieldEnd(cursor);
    cursor = *end == ';' ? end + 1 : end;
    return 0;
}

} // namespace

int32 SkipToNextLine(const char*& cursor) {
    while (*cursor != '\0' && *cursor != '\r' && *cursor != '\n')
        ++cursor;
    if (*cursor == '\0')
        return -1;
    while (*cursor == '\r' || *cursor == '\n')
        ++cursor;
    return *cursor == '\0' ? -1 : 0;
}

int32 ReadIntField(const char*& cursor, int32* out) {
    return ReadNumberField(cursor, out, ParseInt);
}

int32 ReadFloatField(const char*& cursor, float* out) {
    return ReadNumberField(cursor, out, ParseFloat);
}

int32 ReadStringField(const char*& cursor, char* buffer, int32 capacity) {
    SkipBlanksAndQuotes(cursor);
    if (*cursor == '\0')
        return -1;
    const char* end = FieldEnd(cursor);
    if (end > cursor) {
        CopyField(cursor, end, buffer, capacity);
        cursor = end;
    } else {
        if (buffer != nullptr && capacity > 0)
            buffer[0] = '\0';
        if (*cursor == '"')
            ++cursor;
    }
    if (*cursor == ';')
        ++cursor;
    return 0;
}

int32 PeekStringField(const char*& cursor, char* buffer, int32 capacity) {
    SkipBlanksAndQuotes(cursor);
    if (*cursor == '\0')
        return -1;
    const char* end = FieldEnd(cursor);
    if (end > cursor)
        CopyField(cursor, end, buffer, capacity);
    return 0;
}

bool AtLineEnd(const char*& cursor) {
    SkipBlanks(cursor);
    return *cursor == '\0' || *cursor == '\n' || *cursor == '\r' || *cursor == ';';
}

void ReadQuoted(const char*& cursor, char* buffer, int32 capacity) {
    const char* at = cursor;
    while (IsBlank(*at))
        ++at;
    if (*at != '"')
        return;
    const char* from = at + 1;
    const char* closing = std::strchr(from, '"');
    const char* to = closing != nullptr ? closing : from + std::strlen(from);
    CopyText(from, to, buffer, capacity);
    cursor = closing != nullptr ? closing + 1 : to;
}

namespace {

void SkipNumberRun(const char*& cursor, bool withPoint) {
    while (IsDigit(*cursor) || *cursor == '-' || *cursor == '+' || (withPoint && *cursor == '.'))
        ++cursor;
}

} // namespace

int32 ReadInt(const char*& cursor) {
    SkipBlanks(cursor);
    const int32 value = ParseInt(cursor);
    SkipNumberRun(cursor, false);
    return value;
}

int32 ReadLong(const char*& cursor) {
    return ReadInt(cursor);
}

float ReadFloat(const char*& cursor) {
    SkipBlanks(cursor);
    const float value = ParseFloat(cursor);
    SkipNumberRun(cursor, true);
    return value;
}

void SkipBlanks(const char*& cursor) {
    while (IsBlank(*cursor))
        ++cursor;
}

void SkipLineBreak(const char*& cursor) {
    while (*cursor != '\0' && *cursor != '\r' && *cursor != '\n')
        ++cursor;
    if (*cursor == '\0')
        return;
    const char next = cursor[1];
    if ((*cursor == '\r' && next == '\n') || (*cursor == '\n' && next == '\r'))
        cursor += 2;
    else if (next != *cursor)
        ++cursor;
}
