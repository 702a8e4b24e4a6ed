/*
 * Parses and builds text whose lines are records of "key=value; " pairs, where a value is a
 * comma-separated list of numbers, quoted strings, hexadecimal bytes or blocks in braces. The
 * cursor marks the start of the current line or block, bound an optional earlier limit and mEnd
 * the end of the text; the getters search from the cursor, the setters append at mEnd or extend a
 * pair already on the line. The text is either a buffer of its own or a view into another's, which
 * has to outlive the view. Filling a writer means setting pairs, then calling EndLine for each
 * record; the destructor saves whatever WriteToFile has not yet handled.
 */
#include "BaseClasses/Libraries/PropertyList.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "BaseClasses/Libraries/ScrambleBuffer.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxFile.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Latin-1 letters folded to ASCII for elements that are added to an existing value.
char FoldHighByte(uint8 c) {
    // The ranges are Latin-1 codes with gaps, and what falls into a gap becomes '?': 0xE9 gives
    // 'e', while 0xC7 and 0xF1 give '?'.
    if (c >= 0xC0 && c <= 0xC6)
        return 'A';
    if (c >= 0xC8 && c <= 0xCB)
        return 'E';
    if (c >= 0xCC && c <= 0xCF)
        return 'I';
    if (c >= 0xD2 && c <= 0xD6)
        return 'O';
    if (c >= 0xD9 && c <= 0xDC)
        return 'U';
    if (c >= 0xE0 && c <= 0xE6)
        return 'a';
    if (c >= 0xE8 && c <= 0xEB)
        return 'e';
    if (c >= 0xEC && c <= 0xEF)
        return 'i';
    if (c >= 0xF2 && c <= 0xF6)
        return 'o';
    if ((c >= 0xF9 && c <= 0xFC) || c == 0xB5)
        return 'u';
    return '?';
}

// The element of an added string: quotes become apostrophes, high bytes ASCII letters.
CxString ConvertAdded(const CxString& value) {
    CxString result;
    for (const char* p = value.Text(); *p != 0; ++p) {
        // The cast matters: where char is signed, a byte such as 0xE9 would be negative and would
        // miss the test against 0x80 below.
        const uint8 c = uint8(*p);
        if (c == '"')
            result += '\'';
        else if (c >= 0x80)
            result += FoldHighByte(c);
        else
            result += char(c);
    }
    return result;
}

// A record line must not be broken by the value: line ends become spaces.
CxString WithoutLineEnds(const char* value, bool quotesToApostrophes) {
    CxString result;
    for (const char* p = value != nullptr ? value : ""; *p != 0; ++p) {
        if (*p == kCR || *p == kLF)
            result += ' ';
        else if (quotesToApostrophes && *p == '"')
            result += '\'';
        else
            result += *p;
    }
    return result;
}

// Whether a value can be written as a bare element and read back whole: nothing in it that a scanner
// stops at (",", ";"), opens or closes on ('"', "{", "}"), or steps over at its start (a blank).
bool StandsBare(const CxString& value) {
    if (value.Length() == 0 || IsBlank(char(value.FirstChar())))
        return false;
    for (const char* p = value.Text(); *p != 0; ++p) {
        if (*p == ',' || *p == ';' || *p == '"' || *p == '{' || *p == '}')
            return false;
    }
    return true;
}

// An element as the setters write it, in quotes. The readers take a backslash as protecting the character
// behind it, so one right before the closing quote would keep the string open to the next quote of the
// line and swallow the pairs behind it: a value ending in one is written bare instead, and only where a
// bare element cannot hold it either is that last backslash written as a slash, as the tag sets do.
CxString Quoted(const CxString& inside) {
    if (inside.LastChar() != '\\')
        return CxString("\"") + inside + "\"";
    if (StandsBare(inside))
        return inside;
    CxString text = inside;
    *text.CharAt(text.Length() - 1) = '/';
    return CxString("\"") + text + "\"";
}

// The file form has CR as the two characters \n and LF as \r; Unescape turns both into CR. A
// double quote gets a backslash, which keeps QuotedValueEnd and SkipQuoted from taking it for the
// closing one.
CxString EscapeText(const char* value) {
    CxString result;
    for (const char* p = value != nullptr ? value : ""; *p != 0; ++p) {
        if (*p == kCR)
            result += "\\n";
        else if (*p == kLF)
            result += "\\r";
        else if (*p == '"')
            result += "\\\"";
        else
            result += *p;
    }
    return result;
}

// Decimal integer at p (blanks, sign, digits), saturated; never reads at or past end.
int32 ReadInt(const char* p, const char* end) {
    while (p < end && IsBlank(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    int64 value = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        // Clamping at 2^31 after each digit keeps the 64-bit value from overflowing however long
        // the number is. The limit is one above the largest int32 so that -2147483648 comes out
        // exactly; a positive 2147483648 is cut to 2147483647 below. Without any digit the result
        // is 0.
        if (value > 0x80000000LL)
            value = 0x80000000LL;
        ++p;
    }
    if (negative)
        value = -value;
    if (value > 0x7FFFFFFFLL)
        value = 0x7FFFFFFFLL;
    return int32(value);
}

// The comma that ends the element of a plain (unquoted) value starting at element, or the value's end.
const char* PlainElementEnd(const char* element, const char* valueEnd) {
    while (element < valueEnd && *element != ',')
        ++element;
    return element;
}

// The start of the index-th element of a plain value (a negative index counts as 0); null past the last.
const char* PlainElement(const char* value, const char* valueEnd, int32 index) {
    // Steps over one comma per index. In "1,2,3" index 2 passes two commas and lands on 3; index 3
    // finds no third comma and gives null. An empty value still has an element 0, which is empty.
    const char* element = value;
    for (int32 n = index < 0 ? 0 : index; n > 0; --n) {
        const char* comma = PlainElementEnd(element, valueEnd);
        if (comma >= valueEnd)
            return nullptr;
        element = comma + 1;
    }
    return element;
}

// The sign is read by hand because std::from_chars takes no leading '+'. The test for a digit or a
// point then refuses a second sign as well as "inf" and "nan", which from_chars would accept.
// Whatever cannot be read gives 0, and the decimal point does not depend on the locale.
float ReadFloat(const char* p, const char* end) {
    while (p < end && IsBlank(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    if (p >= end || !((*p >= '0' && *p <= '9') || *p == '.'))
        return 0.0f;
    double value = 0.0;
    const auto result = std::from_chars(p, end, value, std::chars_format::general);
    if (result.ec != std::errc())
        return 0.0f;
    return float(negative ? -value : value);
}

// Letters of both cases share one formula: 'A' is 65 - 55 = 10, and 'a' is 97 - 55 = 42, whose low
// four bits are 10 too. No character is refused; those up to code 64 that are not digits count as
// 0.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (uint8(c) > 64)
        return (uint8(c) - 55) & 0x0F;
    return 0;
}

// Three decimals are kept, so 0.0004 is written as 0.000. The largest float has 39 digits before
// the point, which with sign, point and decimals makes 44 characters, so the conversion cannot run
// out of the 64 bytes and the closing NUL has its place.
CxString FormatFloat(float value) {
    char digits[64];
    const auto result =
        std::to_chars(digits, digits + sizeof(digits) - 1, double(value), std::chars_format::fixed, 3);
    *result.ptr = 0;
    return CxString(digits);
}

} // namespace

// ---- construction and release ----

PropertyList::PropertyList(const char* filePath, bool writeMode, bool scrambleOnWrite) {
    // ParseIntList fills the cache with lists made by new, and no code here deletes them one by
    // one, so the cache has to be their owner. The other constructors set this for the same
    // reason.
    int_cache.ownsItems = true;
    path.SetTo(filePath);
    write = writeMode ? 1 : 0;
    scrambled = scrambleOnWrite ? 1 : 0;
    // A writer starts with an empty buffer and does not read the file that may already be at the
    // path; the path is used again in WriteToFile.
    if (write != 0) {
        AllocateOwned(kWriterCapacity);
        return;
    }
    // One read straight into the text buffer.
    CxFile file(filePath, kCxFileReadOnly);
    const int64 size = ReadableSize(file);
    if (size < 0) {
        status = -1;
        return;
    }
    // The extra byte is for the NUL that PrepareFileText puts behind the last byte read.
    AllocateOwned(int32(size) + 1);
    // A short read counts as a failure, so that half a file is not taken for a whole one. An empty
    // file is valid and skips the read.
    if (text == nullptr || (size > 0 && file.Read(text, uint32(size)) != int32(size))) {
        ReleaseText();
        status = -1;
        return;
    }
    PrepareFileText(size_t(size));
}

// One test for "cannot be read": a file that did not open, something that is not a file and a file
// above kMaxFileSize all give -1. Callers therefore check for a negative size before they
// allocate.
int64 PropertyList::ReadableSize(CxFile& file) {
    const int64 size = file.InitCheck() == 0 && file.IsFile() ? file.GetSize() : -1;
    return size <= kMaxFileSize ? size : -1;
}

// Delivers the raw bytes, still scrambled if the file is; SetToFileBytes can take them later. An
// empty file succeeds with no bytes. After a short read the vector already has its full size, so
// its contents count only when the result is true.
bool PropertyList::ReadFileBytes(const char* filePath, std::vector<uint8>& bytes) {
    bytes.clear();
    if (filePath == nullptr)
        return false;
    CxFile file(filePath, kCxFileReadOnly);
    const int64 size = ReadableSize(file);
    if (size < 0)
        return false;
    bytes.resize(size_t(size));
    return size == 0 || file.Read(bytes.data(), uint32(size)) == int32(size);
}

PropertyList::PropertyList() {
    int_cache.ownsItems = true;
    AllocateOwned(kMemoryCapacity);
}

// Makes a view: the pointer is kept and nothing is copied, so the caller's text has to stay in
// place while this object is used. Without a usable end the text must be closed by a NUL; with
// one, an earlier NUL still cuts it short.
PropertyList::PropertyList(const char* callerText, const char* end) {
    int_cache.ownsItems = true;
    if (callerText == nullptr)
        return;
    const size_t length =
        end != nullptr && end >= callerText ? size_t(end - callerText) : std::strlen(callerText);
    const void* nul = std::memchr(callerText, 0, length);
    text = const_cast<char*>(callerText);
    mEnd = nul != nullptr ? static_cast<char*>(const_cast<void*>(nul)) : text + length;
    cursor = text;
    bound = mEnd;
    SkipLeadingLines();
}

PropertyList::PropertyList(const PropertyList& other, bool copyLine) {
    int_cache.ownsItems = true;
    SetTo(other, copyLine);
}

PropertyList::~PropertyList() {
    // Saving comes first because ReleaseText drops the text. The result is lost here, so a caller
    // who needs to know whether the file was written calls WriteToFile itself; that clears the
    // write mark and this step is then passed over.
    if (write != 0)
        WriteToFile();
    ReleaseText();
}

// Frees the buffer only when it is owned, and nulls the pointers either way, so a second call does
// nothing and a view leaves the other's text alone. Path, status and cache are left as they are.
void PropertyList::ReleaseText() {
    if (owns_text != 0)
        std::free(text);
    text = cursor = bound = mEnd = nullptr;
    owns_text = 0;
    capacity = 0;
}

void PropertyList::ClearCache() {
    int_cache.MakeEmpty();
}

// Replaces the present text by an empty one of the given size, which includes the NUL. When memory
// is short, text stays null after the release, and that is what callers test for.
void PropertyList::AllocateOwned(int32 size) {
    ReleaseText();
    text = static_cast<char*>(std::malloc(size_t(size)));
    if (text == nullptr)
        return;
    text[0] = 0;
    capacity = size;
    owns_text = 1;
    cursor = mEnd = text;
    bound = nullptr;
}

void PropertyList::SetTo(const PropertyList& other, bool copyLine) {
    ClearCache();
    if (&other == this) {
        if (!copyLine)
            return;
    }
    // The pointers are taken into locals first because other may be this object, whose fields
    // ReleaseText sets to null before they are needed again.
    char* lineStart = other.cursor;
    char* otherEnd = other.mEnd;
    char* otherBound = other.bound;
    char* otherText = other.text;
    // Without copyLine this becomes a view at the same position in the same text. It is valid
    // until other frees its buffer or a setter on other makes it grow, since growing may move it.
    // Path and write mark are cleared, so a view does not save a file.
    if (!copyLine) {
        if (&other != this)
            ReleaseText();
        text = otherText;
        cursor = lineStart;
        bound = otherBound;
        mEnd = otherEnd;
        capacity = 0;
        owns_text = 0;
        write = 0;
        path.SetTo("");
        status = 0;
        return;
    }
    const char* lineEnd = lineStart;
    // A bounded source, such as a block from GetBlock, is copied up to its bound even across line
    // ends; an unbounded one up to the end of the current line. A null cursor leaves the length 0
    // and gives an empty copy.
    if (lineStart != nullptr) {
        if (otherBound != nullptr)
            lineEnd = otherBound < otherEnd ? otherBound : otherEnd;
        else
            lineEnd = other.LineEndFrom(lineStart);
        if (lineEnd < lineStart)
            lineEnd = lineStart;
    }
    const int32 length = int32(lineEnd - lineStart);
    // The copy is made before the old text is released, since the line may lie in this very
    // buffer. If there is no memory, the old text stays.
    char* copy = static_cast<char*>(std::malloc(size_t(length) + kLineCopySlack));
    if (copy == nullptr)
        return;
    if (length > 0)
        std::memcpy(copy, lineStart, size_t(length));
    copy[length] = 0;
    ReleaseText();
    text = cursor = copy;
    mEnd = bound = copy + length;
    capacity = length + kLineCopySlack;
    owns_text = 1;
    write = 0;
    path.SetTo("");
    status = 0;
}

// Takes bytes of a file that is already in memory. They are copied because PrepareFileText
// unscrambles in place and writes a NUL behind them. The data must not lie in this object's own
// buffer, which is freed before the copy.
int32 PropertyList::SetToFileBytes(const void* data, size_t size) {
    ClearCache();
    status = 0;
    if (int64(size) > kMaxFileSize) {
        ReleaseText();
        status = -1;
        return status;
    }
    AllocateOwned(int32(size) + 1);
    if (text == nullptr) {
        status = -1;
        return status;
    }
    if (size > 0)
        std::memcpy(text, data, size);
    return PrepareFileText(size);
}

int32 PropertyList::PrepareFileText(size_t size) {
    text[size] = 0;
    // The top bit of the first byte is the mark of scrambled text, so plain text has to begin with
    // a byte below 0x80. The same ScrambleBuffer call serves for writing and reading. This has to
    // come before the search for a NUL, which means something only in plain text.
    if (size > 0 && (uint8(text[0]) & 0x80) != 0)
        ScrambleBuffer(reinterpret_cast<uint8*>(text), uint32(size));
    // The text ends at its first NUL.
    const void* nul = std::memchr(text, 0, size + 1);
    mEnd = static_cast<char*>(const_cast<void*>(nul));
    // Control bytes outside a quoted value tell a file that is no text. A first record's name lies inside
    // the bytes checked, and the writers keep a name as it is: bytes of 0x80 and up (UTF-8 letters, or a
    // byte such as 0xFF) and control bytes inside its quotes are a name's, not a sign of binary data.
    bool quoted = false;
    for (int32 i = 0; i < kTextCheckLength && text + i < mEnd; ++i) {
        const uint8 c = uint8(text[i]);
        if (c == '"' && (i == 0 || text[i - 1] != '\\'))
            quoted = !quoted;
        // The scan stops before the first NUL, so this refuses the bytes 1 to 8. Tab, LF and CR,
        // which are 9, 10 and 13, belong to ordinary text and pass.
        if (c < 9 && !quoted) {
            status = -1;
            return status;
        }
    }
    cursor = text;
    bound = nullptr;
    SkipLeadingLines();
    return status;
}

// An owned buffer is kept with its capacity for the next use. A view gets a fresh buffer instead,
// because writing into the present one would change the text of its owner. A writer stops being
// one here: its pending text is dropped without being saved.
void PropertyList::MakeEmpty() {
    ClearCache();
    if (owns_text == 0 || text == nullptr)
        AllocateOwned(kMemoryCapacity);
    if (text != nullptr) {
        text[0] = 0;
        cursor = mEnd = text;
    }
    bound = nullptr;
    write = 0;
    path.SetTo("");
    status = 0;
}

int32 PropertyList::WriteToFile() {
    if (write == 0)
        return -1;
    // The mark is cleared before anything can fail, so one object tries to save once at most; a
    // second call, or the destructor, does not repeat a failed attempt.
    write = 0;
    if (path.Length() == 0 || text == nullptr)
        return -1;
    const int32 length = Length();
    // Scrambling works on a copy, so the text of this object can still be read after the save.
    std::vector<uint8> bytes(text, text + length);
    if (scrambled != 0 && length > 0)
        ScrambleBuffer(bytes.data(), uint32(length));
    return WriteFileAtomically(path.Text(), bytes.data(), bytes.size()) == int64(length) ? 0 : -1;
}

// ---- lines ----

bool PropertyList::AtLineStop(const char* p) const {
    return p >= mEnd || *p == 0 || *p == kCR || *p == kLF || (bound != nullptr && p >= bound);
}

// When p already lies behind the bound, the result is the bound and so lies before p. SetTo
// therefore checks for an end before its start.
const char* PropertyList::LineEndFrom(const char* p) const {
    if (p == nullptr)
        return nullptr;
    const char* limit = bound != nullptr && bound < mEnd ? bound : mEnd;
    while (p < limit && *p != kCR && *p != kLF && *p != 0)
        ++p;
    return p < limit ? p : limit;
}

const char* PropertyList::CurrentLineEnd() const {
    return LineEndFrom(cursor);
}

// Behind the first line end at or after p (CR LF and LF CR count as one), or the end of the text.
const char* PropertyList::PassLineEnd(const char* p) const {
    while (p < mEnd && *p != kCR && *p != kLF)
        ++p;
    if (p >= mEnd)
        return mEnd;
    // Two equal characters are two line ends: CR LF CR LF is passed in two steps, and LF LF also
    // in two, so an empty line is not swallowed with the line before it.
    const char first = *p++;
    if (p < mEnd && (*p == kCR || *p == kLF) && *p != first)
        ++p;
    return p;
}

void PropertyList::SkipLeadingLines() {
    while (cursor != nullptr && cursor < mEnd && (*cursor == kCR || *cursor == kLF || *cursor == '#'))
        cursor = const_cast<char*>(PassLineEnd(cursor));
}

// Lines that start with '#' are passed over, empty ones are not, so a caller has to cope with a
// line without pairs. If the text closes with a line end, the step behind it still returns 0 with
// the cursor at the end, and the next call gives -1. Bound, quotes and braces play no part here.
int32 PropertyList::NextLine() {
    if (cursor == nullptr)
        return -1;
    for (;;) {
        const char* p = cursor;
        while (p < mEnd && *p != kCR && *p != kLF)
            ++p;
        if (p >= mEnd) {
            cursor = mEnd;
            return -1;
        }
        cursor = const_cast<char*>(PassLineEnd(cursor));
        if (cursor >= mEnd || *cursor != '#')
            return 0;
    }
}

// ---- scanning ----

const char* PropertyList::SkipWord(const char* p) const {
    while (p < mEnd && IsWordChar(*p))
        ++p;
    return p;
}

const char* PropertyList::SkipBlanks(const char* p) const {
    while (p < mEnd && IsBlank(*p))
        ++p;
    return p;
}

// From an opening quote to behind its closing quote (a backslash protects the next character), or the
// end of the text.
const char* PropertyList::SkipQuoted(const char* p) const {
    ++p;
    while (p < mEnd && *p != 0) {
        if (*p == '\\' && p + 1 < mEnd && p[1] != 0)
            p += 2;
        else if (*p == '"')
            return p + 1;
        else
            ++p;
    }
    return p < mEnd ? p : mEnd;
}

// Returns the position of the closing brace itself, not the one behind it, so callers step over
// it. The scan may start on the opening brace or just inside, as the depth begins at 1. For
// {a={b=1; }; } the depth goes 1, 2, 1, 0 and the last brace is returned. Braces inside quoted
// strings do not count.
const char* PropertyList::SkipBlock(const char* at) const {
    if (at == nullptr)
        return nullptr;
    const char* p = at;
    if (p < mEnd && *p == '{')
        ++p;
    int32 depth = 1;
    while (p < mEnd && *p != 0) {
        if (*p == '"') {
            p = SkipQuoted(p);
            continue;
        }
        if (*p == '{') {
            // Nesting beyond the limit is treated like a block that is not closed: the scan runs
            // to the end of the text.
            if (++depth > kMaxBlockNesting) {
                while (p < mEnd && *p != 0)
                    ++p;
                return p;
            }
        } else if (*p == '}') {
            if (--depth == 0)
                return p;
        }
        ++p;
    }
    return p;
}

// Finds the ';' or the line end that closes a pair, which is also where SetElement inserts. In
// a="x;y",{b=1; },5; the string and the block are passed as units, so their semicolons do not
// count, and the result is the ';' behind 5. Null means that the word is followed by neither '='
// nor an end.
const char* PropertyList::SkipPair(const char* at) const {
    if (at == nullptr)
        return nullptr;
    const char* p = SkipBlanks(SkipWord(at));
    if (p >= mEnd || *p == 0 || *p == ';')
        return p;
    if (*p != '=')
        return nullptr;
    ++p;
    if (p < mEnd && *p == ';')
        return p;
    for (;;) {
        p = SkipBlanks(p);
        if (p >= mEnd || *p == 0)
            return p;
        if (*p == '"' || *p == '{') {
            if (*p == '"') {
                p = SkipQuoted(p);
            } else {
                p = SkipBlock(p);
                if (p < mEnd && *p == '}')
                    ++p;
            }
            p = SkipBlanks(p);
            // A line end also ends the pair, so that a scan never runs into the next line.
            if (p >= mEnd || *p == 0 || *p == ';' || *p == kCR || *p == kLF)
                return p;
            ++p;
            if (p < mEnd && *p == ';')
                return p;
            continue;
        }
        // A bare element runs straight to the ';' or line end, and the commas of a number list are
        // passed on the way.
        while (p < mEnd && *p != 0 && *p != kCR && *p != kLF && *p != ';')
            ++p;
        return p;
    }
}

// Unlike SkipPair this passes the first element alone: for a=1,2; it stops at the comma. A word
// without '=' gives the position behind the word and its blanks.
const char* PropertyList::SkipValue(const char* at) const {
    if (at == nullptr)
        return nullptr;
    const char* p = SkipBlanks(SkipWord(at));
    if (p >= mEnd || *p != '=')
        return p;
    p = SkipBlanks(p + 1);
    if (p < mEnd && *p == '"')
        return SkipBlanks(SkipQuoted(p));
    if (p < mEnd && *p == '{') {
        p = SkipBlock(p);
        if (p < mEnd && *p == '}')
            ++p;
        return SkipBlanks(p);
    }
    while (p < mEnd && *p != 0 && *p != kCR && *p != kLF && *p != ';' && *p != ',')
        ++p;
    return p;
}

// A stored key may carry a leading underscore that the asked one lacks: "level" finds _level=3 in
// the second pass. The reverse does not hold, so "_level" does not find level=3. The '=' must
// follow directly, which keeps "lev" from matching level=3.
bool PropertyList::KeyMatchesAt(const char* p, const char* key, const char** valueStart) const {
    const char* q = p;
    if (q < mEnd && *q == '_' && key[0] != '_')
        ++q;
    for (int32 pass = 0; pass < 2; ++pass) {
        const char* s = pass == 0 ? p : q;
        if (pass == 1 && q == p)
            break;
        const char* k = key;
        while (*k != 0 && s < mEnd && *s == *k) {
            ++s;
            ++k;
        }
        if (*k == 0 && s < mEnd && *s == '=') {
            // At the cursor the byte before belongs to something else or, at the start of the
            // buffer, does not exist, so it is looked at only further on.
            if (p != cursor) {
                const uint8 before = uint8(p[-1]);
                if (!(before == ';' || before == '_' || before < 33 || before > 127))
                    return false;
            }
            if (valueStart != nullptr)
                *valueStart = s + 1;
            return true;
        }
    }
    return false;
}

// Walks pair by pair instead of searching for the characters, so a name inside a string or block
// is not taken for a key: in note="level=3"; _level=5 the key "level" is found at the second pair.
// A word without a value is passed over; a pair that cannot be parsed ends the search with null.
const char* PropertyList::FindKeyFrom(const char* key, const char* from, const char** valueStart) const {
    if (key == nullptr || from == nullptr || text == nullptr)
        return nullptr;
    const char* p = from;
    for (;;) {
        if (AtLineStop(p))
            return nullptr;
        p = SkipBlanks(p);
        if (AtLineStop(p))
            return nullptr;
        if (KeyMatchesAt(p, key, valueStart))
            return p;
        const char* q = SkipWord(p);
        if (!(q >= mEnd || *q == 0 || *q == ';')) {
            q = SkipBlanks(q);
            if (!(q >= mEnd || *q == 0 || *q == ';')) {
                if (*q != '=')
                    return nullptr;
                q = SkipPair(p);
                if (q == nullptr)
                    return nullptr;
            }
        }
        if (q < mEnd && *q == ';')
            ++q;
        if (q >= mEnd || *q == 0)
            return nullptr;
        // Each round has to move forward, or the loop would not end.
        if (q <= p)
            return nullptr;
        p = q;
    }
}

const char* PropertyList::FindKey(const char* key, int32 offset) const {
    if (cursor == nullptr || offset < 0 || offset > int32(mEnd - cursor))
        return nullptr;
    return FindKeyFrom(key, cursor + offset, nullptr);
}

// The value's end for the integer, real and binary getters: the line end or the first ';' after the key.
const char* PropertyList::PlainValueEnd(const char* keyPosition) const {
    // Quotes are not regarded, which suits numbers and hexadecimal digits; strings need
    // QuotedValueEnd.
    const char* lineEnd = CurrentLineEnd();
    const char* p = keyPosition;
    while (p < lineEnd && *p != ';')
        ++p;
    return p;
}

// The same with the ';' sought outside quoted strings.
const char* PropertyList::QuotedValueEnd(const char* keyPosition) const {
    const char* lineEnd = CurrentLineEnd();
    const char* p = keyPosition;
    while (p < lineEnd && *p != ';') {
        if (*p == '"') {
            ++p;
            // A quote behind a backslash does not close the string, and a string left open takes
            // the rest of the line as its value.
            while (p < lineEnd && !(*p == '"' && p[-1] != '\\'))
                ++p;
            if (p >= lineEnd)
                return lineEnd;
        }
        ++p;
    }
    return p < lineEnd ? p : lineEnd;
}

// ---- getters ----

PropertyIntList* PropertyList::ParseIntList(const char* key) {
    const char* value = nullptr;
    const char* at = FindKeyFrom(key, cursor, &value);
    if (at == nullptr)
        return nullptr;
    auto* entry = new PropertyIntList(key);
    const char* valueEnd = PlainValueEnd(at);
    const char* element = value;
    for (;;) {
        // An empty element is stored as 0, so the positions of those behind it stay right:
        // 3,,9999999999 becomes 3, 0 and 2147483647. A key with nothing behind '=' gives a list of
        // one 0.
        entry->values.push_back(ReadInt(element, valueEnd));
        const char* comma = PlainElementEnd(element, valueEnd);
        if (comma >= valueEnd)
            break;
        element = comma + 1;
    }
    int_cache.AddItem(entry);
    return entry;
}

// The first request for a key parses its whole list into the cache; later indexes are taken from
// there, so reading a long list does not scan the line for each element. A key that is not found
// is not remembered. A negative index counts as 0, and on failure out keeps its value.
int32 PropertyList::GetInt(const char* key, int32* out, int32 index) {
    if (key == nullptr)
        return -1;
    PropertyIntList* entry = nullptr;
    for (int32 i = 0; i < int_cache.CountItems(); ++i) {
        PropertyIntList* candidate = int_cache.ItemAt(i);
        if (candidate->key == key) {
            entry = candidate;
            break;
        }
    }
    if (entry == nullptr)
        entry = ParseIntList(key);
    if (entry == nullptr)
        return -1;
    if (index < 0)
        index = 0;
    if (index >= entry->Count())
        return -1;
    if (out != nullptr)
        *out = entry->values[size_t(index)];
    return 0;
}

int32 PropertyList::GetFloat(const char* key, float* out, int32 index) const {
    const char* value = nullptr;
    const char* at = FindKeyFrom(key, cursor, &value);
    if (at == nullptr)
        return -1;
    const char* valueEnd = PlainValueEnd(at);
    const char* element = PlainElement(value, valueEnd, index);
    if (element == nullptr)
        return -1;
    if (out != nullptr)
        *out = ReadFloat(element, PlainElementEnd(element, valueEnd));
    return 0;
}

// The start of the index-th string element of the key, counting on into later pairs of the same key.
const char* PropertyList::StringElement(const char* key, int32 index, const char** elementEnd) const {
    // Each comma outside quotes takes one off n, and moving to the next pair of the key takes off
    // one more for the last element. For name="a","b"; name="c"; index 2 passes the comma, finds
    // no other, goes on to the second pair with n at 0 and returns "c". The end handed out is that
    // of the whole value, not of the element.
    const char* value = nullptr;
    const char* at = FindKeyFrom(key, cursor, &value);
    int32 n = index < 0 ? 0 : index;
    while (at != nullptr) {
        const char* valueEnd = QuotedValueEnd(at);
        const char* p = value;
        bool found = true;
        while (n > 0) {
            const char* q = p;
            while (q < valueEnd && *q != ',') {
                if (*q == '"') {
                    ++q;
                    while (q < valueEnd && !(*q == '"' && q[-1] != '\\'))
                        ++q;
                    if (q >= valueEnd)
                        break;
                }
                ++q;
            }
            if (q < valueEnd) {
                p = q + 1;
                --n;
                continue;
            }
            found = false;
            break;
        }
        if (found) {
            *elementEnd = valueEnd;
            return p;
        }
        --n;
        const char* next = valueEnd;
        if (next < mEnd && *next == ';')
            ++next;
        at = FindKeyFrom(key, next, &value);
        if (n < 0)
            n = 0;
    }
    return nullptr;
}

// Copies an element: a quoted one up to its next quote (no escape rule here) or the line end; a bare one
// up to ",", ";", a line end or the value's end.
int32 PropertyList::CopyElement(const char* element, bool stopQuotedAtSemicolon, bool escapedQuotes,
                                CxString& out) const {
    const char* lineEnd = CurrentLineEnd();
    const char* start = element;
    const char* p = element;
    // The element counts as quoted when its very first character is a quote. With escapedQuotes a
    // backslash and the character behind it are passed together, so \" does not end the copy.
    if (p < lineEnd && *p == '"') {
        start = ++p;
        while (p < lineEnd && *p != '"' && !(stopQuotedAtSemicolon && *p == ';'))
            p += escapedQuotes && *p == '\\' && p + 1 < lineEnd ? 2 : 1;
        if (p > lineEnd)
            p = lineEnd;
    } else {
        while (p < lineEnd && *p != 0 && *p != ',' && *p != ';' && *p != kCR && *p != kLF)
            ++p;
    }
    out.SetTo(start, int32(p - start));
    return 0;
}

namespace {

// A value reads as the setters would write it, so that a read, save and read gives the same: in a string
// (not a text, which escapes them) a double quote, which a bare value may hold, as an apostrophe; a
// backslash at its end as a slash where the setter cannot keep it (see Quoted).
void AsWritable(CxString& value, bool quotes) {
    for (int32 i = 0; quotes && i < value.Length(); ++i) {
        if (*value.CharAt(i) == '"')
            *value.CharAt(i) = '\'';
    }
    // For a text the test uses the escaped form, because that is what SetText hands to Quoted: a
    // quote inside is written as \" and so rules out the bare form.
    if (value.LastChar() == '\\' && !StandsBare(quotes ? value : EscapeText(value.Text())))
        *value.CharAt(value.Length() - 1) = '/';
}

} // namespace

int32 PropertyList::GetString(const char* key, CxString& out, int32 index) const {
    const char* elementEnd = nullptr;
    const char* element = StringElement(key, index, &elementEnd);
    if (element == nullptr) {
        out.SetTo("");
        return -1;
    }
    // The two string getters differ here: this one also ends a quoted string at a ';', so "a;b"
    // reads as a, while the array form below reads a;b. A missing key empties out here but leaves
    // the array untouched.
    CopyElement(element, true, false, out);
    AsWritable(out, true);
    return 0;
}

namespace {

// Cuts without reporting it: with outSize 4 the value abcdef becomes abc and the result is still
// 0. outSize must be at least 1, which both callers check.
int32 CopyToArray(const CxString& value, char* out, int32 outSize) {
    const int32 length = value.Length() < outSize - 1 ? value.Length() : outSize - 1;
    std::memcpy(out, value.Text(), size_t(length));
    out[length] = 0;
    return 0;
}

void Unescape(CxString& value) {
    CxString result;
    const char* p = value.Text();
    while (*p != 0) {
        if (p[0] == '\\' && (p[1] == 'n' || p[1] == 'r')) {
            result += '\r';
            p += 2;
        } else if (p[0] == '\\' && p[1] == '"') {
            result += '"';
            p += 2;
        } else {
            result += *p++;
        }
    }
    value = result;
}

} // namespace

int32 PropertyList::GetString(const char* key, char* out, int32 outSize, int32 index) const {
    if (out == nullptr || outSize <= 0)
        return -1;
    const char* elementEnd = nullptr;
    const char* element = StringElement(key, index, &elementEnd);
    if (element == nullptr)
        return -1;
    CxString copy;
    CopyElement(element, false, false, copy);
    AsWritable(copy, true);
    return CopyToArray(copy, out, outSize);
}

int32 PropertyList::GetText(const char* key, CxString& out, int32 index) const {
    const char* elementEnd = nullptr;
    const char* element = StringElement(key, index, &elementEnd);
    if (element == nullptr) {
        out.SetTo("");
        return -1;
    }
    // Unlike the string getters, text honours the escaped quotes that SetText writes.
    CopyElement(element, false, true, out);
    // The element has to be cut out before this step; once \" has become a plain quote, the end of
    // the string could no longer be told.
    Unescape(out);
    AsWritable(out, false);
    return 0;
}

int32 PropertyList::GetText(const char* key, char* out, int32 outSize, int32 index) const {
    if (out == nullptr || outSize <= 0)
        return -1;
    CxString value;
    if (GetText(key, value, index) != 0)
        return -1;
    return CopyToArray(value, out, outSize);
}

// Makes block a view of the braces' inside: the cursor goes behind '{' and the bound onto '}', so
// the same getters work on it, deeper blocks included. For p={a=1; },{a=2; } index 1 passes one
// block and its comma, then gives a=2. The view is valid while this text is neither freed nor
// moved by growing.
int32 PropertyList::GetBlock(const char* key, PropertyList& block, int32 index) const {
    const char* value = nullptr;
    if (FindKeyFrom(key, cursor, &value) == nullptr)
        return -1;
    const char* limit = CurrentLineEnd();
    const char* p = value;
    for (int32 n = index < 0 ? 0 : index; n > 0; --n) {
        p = SkipBlanks(p);
        if (p >= limit || *p != '{')
            return -1;
        p = SkipBlock(p);
        if (p >= limit)
            return -1;
        p = SkipBlanks(p + 1);
        if (p >= limit || *p != ',')
            return -1;
        ++p;
    }
    p = SkipBlanks(p);
    if (p >= limit || *p != '{')
        return -1;
    const char* close = SkipBlock(p);
    // Kept in locals because block may be this object, whose fields are overwritten below.
    char* inside = const_cast<char*>(p + 1);
    char* closing = const_cast<char*>(close);
    char* end = mEnd;
    char* whole = text;
    if (&block != this)
        block.ReleaseText();
    block.ClearCache();
    block.text = whole;
    block.cursor = inside;
    block.bound = closing;
    block.mEnd = end;
    block.capacity = 0;
    block.owns_text = 0;
    block.write = 0;
    block.path.SetTo("");
    block.status = 0;
    return 0;
}

int32 PropertyList::GetBinary(const char* key, const uint8** data, int32* length, int32 index) {
    const char* value = nullptr;
    const char* at = FindKeyFrom(key, cursor, &value);
    if (at == nullptr)
        return -1;
    const char* valueEnd = PlainValueEnd(at);
    const char* element = PlainElement(value, valueEnd, index);
    if (element == nullptr)
        return -1;
    // Two digits make one byte, so a buffer as long as the text holds any value in it, and the
    // loop needs no check of its own. The pointer handed out leads into this buffer: the next
    // GetBinary on the same object overwrites it.
    if (binary_scratch.size() < size_t(TextLength()) + 1)
        binary_scratch.resize(size_t(TextLength()) + 1);
    const char* p = element;
    const bool quoted = p < valueEnd && *p == '"';
    if (quoted)
        ++p;
    int32 count = 0;
    while (p + 1 < valueEnd) {
        if (*p == ';' || (quoted ? *p == '"' : *p == ','))
            break;
        // The first digit is the high half: 4F gives 4 * 16 + 15 = 79.
        binary_scratch[size_t(count++)] = uint8((HexDigitValue(p[0]) << 4) | HexDigitValue(p[1]));
        p += 2;
    }
    if (data != nullptr)
        *data = binary_scratch.data();
    if (length != nullptr)
        *length = count;
    return 0;
}

// ---- writing ----

void PropertyList::EnsureRoom(int32 appendLength, int32 margin) {
    const int32 length = Length();
    if (length + appendLength + margin <= capacity)
        return;
    const int32 newCapacity = length + appendLength + kGrowth + margin;
    // realloc may move the text, so positions are carried over as offsets. Pointers held outside,
    // such as those of views, are not adjusted.
    const int32 cursorOffset = int32(cursor - text);
    const int32 boundOffset = bound != nullptr ? int32(bound - text) : -1;
    char* grown = static_cast<char*>(std::realloc(text, size_t(newCapacity)));
    if (grown == nullptr)
        std::abort();
    text = grown;
    capacity = newCapacity;
    mEnd = text + length;
    cursor = text + cursorOffset;
    bound = boundOffset >= 0 ? text + boundOffset : nullptr;
}

// The bytes must not lie in this object's own text, since EnsureRoom may move it before they are
// copied.
void PropertyList::Append(const char* bytes, int32 count) {
    EnsureRoom(count, kAppendMargin);
    std::memcpy(mEnd, bytes, size_t(count));
    mEnd += count;
    *mEnd = 0;
}

void PropertyList::InsertAt(int32 position, const char* bytes, int32 count) {
    EnsureRoom(count, kAppendMargin);
    // Formed after EnsureRoom, which is why the position comes in as an offset. The tail is moved
    // with its NUL, and by memmove because the two ranges overlap. The cursor stays put, so the
    // position must not lie before it.
    char* at = text + position;
    std::memmove(at + count, at, size_t(mEnd - at) + 1);
    std::memcpy(at, bytes, size_t(count));
    mEnd += count;
}

// The text goes in as it stands, without escaping or a closing "; ", so it has to bring both
// itself. Null adds nothing and counts as success.
int32 PropertyList::AddText(const char* value) {
    if (!CanWrite())
        return -1;
    if (value != nullptr)
        Append(value, int32(std::strlen(value)));
    return 0;
}

int32 PropertyList::EndLine() {
    if (!CanWrite())
        return -1;
    Append("\r\n", 2);
    // From here on the setters see an empty line, so a key used in the last record starts a new
    // pair instead of being added to the old one.
    cursor = mEnd;
    return 0;
}

int32 PropertyList::AddComment(const char* comment) {
    if (!CanWrite())
        return -1;
    // Cuts the text back to the start of the current line: pairs set since the last EndLine are
    // dropped, so a comment belongs between finished lines.
    mEnd = cursor;
    *mEnd = 0;
    const CxString line = CxString("#") + WithoutLineEnds(comment, false) + "\r\n";
    Append(line.Text(), line.Length());
    cursor = mEnd;
    return 0;
}

// Works on the buffer itself, unlike WriteToFile, so the getters cannot read the text afterwards.
void PropertyList::Scramble() {
    if (text != nullptr && Length() > 0)
        ScrambleBuffer(reinterpret_cast<uint8*>(text), uint32(Length()));
}

// A key already on the line is extended, not replaced: setting _level to 5 and then to 7 turns
// "_level=5; " into "_level=5,7; ". As the search ignores a stored leading underscore, "level"
// would be added to that pair too. New pairs go to the end of the text, so the cursor has to be on
// its last line. The cache is cleared because a list read earlier would lack the new element.
int32 PropertyList::SetElement(const char* key, const CxString& first, const CxString& added) {
    if (!CanWrite() || key == nullptr)
        return -1;
    const char* at = FindKeyFrom(key, cursor, nullptr);
    if (at != nullptr) {
        const char* pairEnd = SkipPair(at);
        if (pairEnd != nullptr) {
            const CxString element = CxString(",") + added;
            InsertAt(int32(pairEnd - text), element.Text(), element.Length());
            ClearCache();
            return 0;
        }
    }
    const CxString pair = CxString(key) + "=" + first + "; ";
    Append(pair.Text(), pair.Length());
    ClearCache();
    return 0;
}

int32 PropertyList::SetInt(const char* key, int32 value) {
    const CxString number("%d", value);
    return SetElement(key, number, number);
}

int32 PropertyList::SetFloat(const char* key, float value) {
    const CxString number = FormatFloat(value);
    return SetElement(key, number, number);
}

int32 PropertyList::SetString(const char* key, const char* value) {
    const CxString plain = WithoutLineEnds(value, false);
    // The first element keeps its high bytes, while elements added later are folded to ASCII by
    // ConvertAdded: the Latin-1 byte 0xE9 stays when it opens the value and becomes 'e' when it is
    // added.
    const CxString first = Quoted(WithoutLineEnds(value, true));
    const CxString added = Quoted(ConvertAdded(plain));
    return SetElement(key, first, added);
}

int32 PropertyList::SetText(const char* key, const char* value) {
    const CxString escaped = EscapeText(value);
    const CxString first = Quoted(escaped);
    const CxString added = Quoted(ConvertAdded(escaped));
    return SetElement(key, first, added);
}

int32 PropertyList::SetDateTime(const char* key, int32 form) {
    // SystemTime counts microseconds from 1601; time_t counts seconds from 1970.
    constexpr int64 kSecondsFrom1601To1970 = 11644473600LL;
    // The division comes first, to whole seconds, and then the epochs are aligned: a clock at
    // 11644473600 seconds gives time_t 0, the start of 1970.
    const time_t seconds = time_t(SystemTime() / 1000000 - kSecondsFrom1601To1970);
    struct tm local = {};
    localtime_r(&seconds, &local);
    // struct tm counts years from 1900 and months from 0, so 125 and 0 mean January 2025.
    const int32 year = local.tm_year + 1900;
    const int32 month = local.tm_mon + 1;
    CxString value;
    switch (form) {
    case 0:
        value = CxString("%04d-%02d-%02d", year, month, local.tm_mday);
        break;
    case 1:
        value = CxString("%04d-%02d-%02d %02d:%02d", year, month, local.tm_mday, local.tm_hour, local.tm_min);
        break;
    case 3:
        value = CxString("%02d:%02d", local.tm_hour, local.tm_min);
        break;
    case 4:
        value = CxString("%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
        break;
    default:
        value = CxString("%04d-%02d-%02d %02d:%02d:%02d", year, month, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec);
        break;
    }
    return SetString(key, value.Text());
}

// Writes two digits per byte without quotes or separators, as GetBinary reads them: the bytes 0x0A
// and 0xFF become 0AFF. Null data or a length of 0 gives an empty value, which reads back as 0
// bytes.
int32 PropertyList::SetBinary(const char* key, const void* data, int32 length) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (!CanWrite())
        return -1;
    CxString hex;
    const auto* bytes = static_cast<const uint8*>(data);
    for (int32 i = 0; bytes != nullptr && i < length; ++i) {
        hex += kHex[bytes[i] >> 4];
        hex += kHex[bytes[i] & 0x0F];
    }
    return SetElement(key, hex, hex);
}

// Takes the text from the block's cursor to its mEnd and does not regard its bound, so block
// should be a list of its own built with the setters. One that holds a=1 is stored as {a=1; }.
// Line ends inside become spaces, because the outer record has to stay on one line. A failure to
// write is not reported.
void PropertyList::SetBlock(const char* key, const PropertyList& block) {
    CxString inside;
    if (block.cursor != nullptr && block.mEnd > block.cursor)
        inside.SetTo(block.cursor, int32(block.mEnd - block.cursor));
    const CxString body = CxString("{") + WithoutLineEnds(inside.Text(), false) + "}";
    SetElement(key, body, body);
}
