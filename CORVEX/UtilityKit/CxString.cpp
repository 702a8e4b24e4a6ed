/*
 * Keeps a zero-terminated text in the object's own buffer mInline or in a block at mHeapText,
 * which takes precedence while it is not null. No length is stored, so members measure the text
 * again as they need it. For narrow text mCapacity counts the characters the block holds without
 * the terminator; WideText replaces the block with 16-bit units and sets mWide. Assignment and
 * appending copy the source before the old block is freed, because the source may lie in it.
 * Slices and the const rewrites work on a new string and leave this one unchanged.
 */
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/Allocate.h"

#include "CORVEX/UtilityKit/CxStringList.h"
#include "CORVEX/UtilityKit/FormatScan.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

// Callers use the result without a null test, as a failed allocation does not return. The blocks
// are released with std::free, so they must not come from new.
char* AllocateBlock(size_t bytes) {
    return static_cast<char*>(AllocateOrAbort(bytes));
}

int32 MeasureLength(const char* text) {
    // Lengths are int32 throughout, so a text must stay below 2^31 bytes.
    return static_cast<int32>(std::strlen(text));
}

bool IsSpace(unsigned char c) {
    // The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage
    // return. Unlike isspace, the test does not depend on the locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// A string of the first count characters of text, stored as a length-limited assignment stores it.
CxString Slice(const char* text, int32 count) {
    CxString slice;
    slice.SetTo(text, count);
    return slice;
}

// Position of the last path separator of either kind, or -1.
int32 LastSeparator(const char* text) {
    int32 last = -1;
    for (int32 i = 0; text[i] != 0; ++i) {
        if (text[i] == '/' || text[i] == '\\') {
            last = i;
        }
    }
    return last;
}

// Number parsing must not depend on the process locale, which the user interface may change.
locale_t ClassicLocale() {
    // Created once, on first use, and kept for the life of the process. newlocale may return null,
    // which AsFloat checks for.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Construction

CxString::CxString() : mInline{}, mHeapText(nullptr), mWide(false), mCapacity(0) {}

CxString::CxString(const char* text) : CxString() {
    // The delegated constructor has already set up an empty string, which SetTo needs because it
    // compares with the current text and frees the current block. A null text leaves the string
    // empty.
    SetTo(text);
}

CxString::CxString(const CxString& other) : CxString() {
    const int32 length = other.Length();
    if (other.mHeapText == nullptr) {
        std::memcpy(mInline, other.mInline, size_t(length) + 1);
    } else {
        // A heap text stays on the heap in the copy, sized to the text.
        mHeapText = AllocateBlock(size_t(length) + 1);
        std::memcpy(mHeapText, other.mHeapText, size_t(length) + 1);
        mCapacity = length;
    }
}

CxString::CxString(CxString&& other) noexcept : CxString() {
    TakeFrom(other);
}

void CxString::TakeFrom(CxString& other) noexcept {
    // This string must own no block here, or the pointer to it would be lost: the move constructor
    // starts empty and move assignment calls ReleaseHeap first.
    if (other.mHeapText != nullptr) {
        mHeapText = other.mHeapText;
        mCapacity = other.mCapacity;
        mWide = other.mWide;
        // Ownership moves with the pointer; without this reset both destructors would free the
        // same block.
        other.mHeapText = nullptr;
        other.mCapacity = 0;
        other.mWide = false;
    } else {
        // The whole buffer, a fixed copy without measuring the text: every byte of it is initialised.
        std::memcpy(mInline, other.mInline, sizeof(mInline));
    }
    // Needed in the heap case too: mInline may still hold characters from before the text went to
    // the heap, and they would show again once the pointer is null.
    other.mInline[0] = 0;
}

namespace {

// The value as the argument type the conversion and its length modifier name, widened for "%ll".
long long IntegerArgument(int32 value, char conversion, const std::string& modifier) {
    const bool isSigned = conversion == 'd' || conversion == 'i';
    // Narrowing reproduces what printf would do with the shorter type: 200 with "hh" gives -56 for
    // 'd' and 200 for 'u'.
    if (modifier == "hh")
        return isSigned ? static_cast<signed char>(value) : static_cast<unsigned char>(value);
    if (modifier == "h")
        return isSigned ? static_cast<short>(value) : static_cast<unsigned short>(value);
    // Without this step the sign would spread into the upper half: -1 for "%x" must become
    // 4294967295 and print as ffffffff, not as sixteen f digits.
    if (modifier.empty() && !isSigned)
        return static_cast<uint32>(value);
    return value;
}

} // namespace

CxString::CxString(int32 value, const char* format) : CxString() {
    if (format == nullptr) {
        format = "%d";
    }
    // Only a format with exactly one integer conversion receives the value; any other is shown as written.
    const ScannedNumberFormat scanned = ScanNumberFormat(format, false);
    if (scanned.sequences != 1 || scanned.conversion == 0) {
        SetTo(format);
        return;
    }
    const long long argument = IntegerArgument(value, scanned.conversion, scanned.lengthModifier);
    // The pointer belongs to scanned.format, so scanned has to outlive both formatting calls.
    const char* safe = scanned.format.c_str();
    // snprintf returns the length the whole text needs even when it had to cut it, so one call
    // both fills the inline buffer and tells whether it was large enough.
    const int needed = std::snprintf(mInline, sizeof(mInline), safe, argument);
    // After a formatting error the buffer contents cannot be relied on, so the string is made
    // empty.
    if (needed < 0) {
        mInline[0] = 0;
    } else if (needed > kInlineLength) {
        // Longer than the inline buffer: format again into a block of the measured size.
        char* block = AllocateBlock(size_t(needed) + 1);
        std::snprintf(block, size_t(needed) + 1, safe, argument);
        mHeapText = block;
        mCapacity = MeasureLength(block);
    }
}

// Called on a new, empty string.
void CxString::SetToFormatted(const char* format, ...) {
    if (format == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    va_list measureArgs;
    // The measuring pass uses up its argument list, so it works on a copy and the second pass can
    // start from the first argument again.
    va_copy(measureArgs, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measureArgs);
    va_end(measureArgs);
    // An empty result or a formatting error leaves the string empty, and va_end below is still
    // reached.
    if (needed > 0) {
        char* block = AllocateBlock(size_t(needed) + 1);
        std::vsnprintf(block, size_t(needed) + 1, format, args);
        // A %c of 0 ends the text early, so the kept text is measured again.
        const int32 length = MeasureLength(block);
        // The kept text can be much shorter than the measured one: "a%cb" with 0 needs 3
        // characters but keeps 1, which then goes to the inline buffer.
        if (length <= kInlineLength) {
            std::memcpy(mInline, block, size_t(length) + 1);
            std::free(block);
        } else {
            // No earlier block is freed here, which is why the string has to be new.
            mHeapText = block;
            mCapacity = length;
        }
    }
    va_end(args);
}

CxString::~CxString() {
    std::free(mHeapText);
}

void CxString::ReleaseHeap() {
    // mInline is left alone, and its contents are the text once the pointer is null. Callers that
    // end with an inline text therefore store or clear it themselves.
    std::free(mHeapText);
    mHeapText = nullptr;
    mCapacity = 0;
    mWide = false;
}

// ---------------------------------------------------------------------------------------------------
// Assignment

CxString& CxString::SetTo(const char* text) {
    if (text == Text()) {
        return *this;
    }
    if (text == nullptr) {
        ReleaseHeap();
        mInline[0] = 0;
        return *this;
    }
    // The text may lie inside our own storage: it is copied before the old block goes.
    const int32 length = MeasureLength(text);
    if (length <= kInlineLength) {
        // memmove, because the source may overlap the target, as in s.SetTo(s.Text() + 2).
        std::memmove(mInline, text, size_t(length) + 1);
        ReleaseHeap();
    } else {
        char* block = AllocateBlock(size_t(length) + 1);
        std::memcpy(block, text, size_t(length) + 1);
        ReleaseHeap();
        mHeapText = block;
        mCapacity = length;
    }
    return *this;
}

void CxString::SetTo(const char* text, int32 count) {
    // A negative count means the whole text.
    if (count < 0) {
        SetTo(text);
        return;
    }
    if (text == nullptr) {
        ReleaseHeap();
        mInline[0] = 0;
        return;
    }
    // strnlen reads no further than count, so text needs no terminator within that range. For "ab"
    // with count 5, taken is 2 and zeros is 4: three for padding and one for the terminator.
    const size_t taken = strnlen(text, size_t(count));
    const size_t zeros = size_t(count) - taken + 1;
    // The count, not the length found, selects the storage, so a short text with a large count
    // still gets a block with room for count characters.
    if (count <= kInlineLength) {
        std::memmove(mInline, text, taken);
        std::memset(mInline + taken, 0, zeros);
        ReleaseHeap();
    } else {
        char* block = AllocateBlock(size_t(count) + 1);
        std::memcpy(block, text, taken);
        std::memset(block + taken, 0, zeros);
        ReleaseHeap();
        mHeapText = block;
        mCapacity = count;
    }
}

CxString& CxString::SetTo(const char16_t* wideText) {
    if (wideText == nullptr) {
        ReleaseHeap();
        mInline[0] = 0;
        return *this;
    }
    size_t units = 0;
    while (wideText[units] != 0) {
        ++units;
    }
    char* block = AllocateBlock(units + 1);
    for (size_t i = 0; i < units; ++i) {
        const char16_t unit = wideText[i];
        // Units up to 0xFF map to the byte of the same value, the reverse of WideText. A character
        // outside the 16-bit range takes two units and so becomes two question marks.
        block[i] = unit <= 0xFF ? static_cast<char>(unit) : '?';
    }
    block[units] = 0;
    // Released only after the loop, since wideText may be this string's own wide block. The result
    // stays on the heap even when it is short.
    ReleaseHeap();
    mHeapText = block;
    mCapacity = static_cast<int32>(units);
    return *this;
}

CxString& CxString::operator=(const CxString& other) {
    if (this != &other) {
        // Unlike the copy constructor, this puts a short text into the inline buffer even when the
        // other string keeps it on the heap.
        SetTo(other.Text());
    }
    return *this;
}

CxString& CxString::operator=(CxString&& other) noexcept {
    // Without this test a self-move would free the very text it is about to take.
    if (this == &other) {
        return *this;
    }
    ReleaseHeap();
    TakeFrom(other);
    return *this;
}

// ---------------------------------------------------------------------------------------------------
// Character access and cutting

int32 CxString::Length() const {
    return MeasureLength(Text());
}

char* CxString::CharAt(int32 index) {
    const int32 length = Length();
    if (index < 0) {
        index = 0;
    } else if (index > length) {
        // An index equal to the length is allowed and gives the terminator; one beyond it falls
        // back to the last character. For "abc", 3 gives the terminator, 7 gives 'c' and -1 gives
        // 'a'.
        index = length > 0 ? length - 1 : 0;
    }
    return Text() + index;
}

const char* CxString::CharAt(int32 index) const {
    return const_cast<CxString*>(this)->CharAt(index);
}

int32 CxString::FirstChar() const {
    // Bytes from 0x80 up come back negative, for example 0xE9 as -23. An empty text gives 0.
    return static_cast<int8>(Text()[0]);
}

int32 CxString::LastChar() const {
    const int32 length = Length();
    return length > 0 ? static_cast<int8>(Text()[length - 1]) : 0;
}

CxString& CxString::RemoveLast(int32 count) {
    if (count <= 0) {
        return *this;
    }
    const int32 length = Length();
    // Cutting only writes a terminator: the storage and its capacity stay for later appends. A
    // count of the length or more empties the text.
    Text()[count >= length ? 0 : length - count] = 0;
    return *this;
}

CxString CxString::WithoutLast(int32 count) const {
    CxString copy(*this);
    copy.RemoveLast(count);
    return copy;
}

// ---------------------------------------------------------------------------------------------------
// Appending, concatenation, comparison

// Appends count (1 or more) bytes; text may lie inside this string. Blocks grow to the exact size.
void CxString::AppendBytes(const char* text, int32 count) {
    const int32 length = Length();
    const int32 total = length + count;
    if (mHeapText == nullptr && total <= kInlineLength) {
        // Appending a string to itself overwrites its old terminator, so count must have been
        // measured beforehand and the new terminator is placed by position.
        std::memmove(mInline + length, text, size_t(count));
        mInline[total] = 0;
        return;
    }
    if (mHeapText != nullptr && total <= mCapacity) {
        std::memmove(mHeapText + length, text, size_t(count));
        mHeapText[total] = 0;
        return;
    }
    char* block = AllocateBlock(size_t(total) + 1);
    std::memcpy(block, Text(), size_t(length));
    std::memcpy(block + length, text, size_t(count));
    block[total] = 0;
    // Freed only after both copies, because text may point into the old block.
    std::free(mHeapText);
    mHeapText = block;
    mCapacity = total;
}

CxString& CxString::operator+=(const CxString& other) {
    const int32 count = other.Length();
    if (count > 0) {
        AppendBytes(other.Text(), count);
    }
    return *this;
}

CxString& CxString::operator+=(const char* text) {
    if (text != nullptr && text[0] != 0) {
        AppendBytes(text, MeasureLength(text));
    }
    return *this;
}

CxString& CxString::operator+=(char c) {
    // A zero would only end the text where it already ends.
    if (c == 0) {
        return *this;
    }
    const int32 length = Length();
    if (mHeapText == nullptr && length < kInlineLength) {
        mInline[length] = c;
        mInline[length + 1] = 0;
        return *this;
    }
    if (mHeapText != nullptr && length < mCapacity) {
        mHeapText[length] = c;
        mHeapText[length + 1] = 0;
        return *this;
    }
    // Texts built one character at a time reserve a step ahead instead of reallocating every time.
    const int32 capacity = length + kCharGrowth;
    char* block = AllocateBlock(size_t(capacity) + 1);
    std::memcpy(block, Text(), size_t(length));
    block[length] = c;
    block[length + 1] = 0;
    std::free(mHeapText);
    mHeapText = block;
    mCapacity = capacity;
    return *this;
}

CxString CxString::operator+(const CxString& other) const {
    CxString result(*this);
    result += other;
    return result;
}

CxString CxString::operator+(const char* text) const {
    CxString result(*this);
    result += text;
    return result;
}

bool CxString::operator==(const CxString& other) const {
    return std::strcmp(Text(), other.Text()) == 0;
}

bool CxString::operator==(const char* text) const {
    // A null pointer compares equal to the empty text.
    if (text == nullptr) {
        return Text()[0] == 0;
    }
    return std::strcmp(Text(), text) == 0;
}

// ---------------------------------------------------------------------------------------------------
// The wide form

const char16_t* CxString::WideText() {
    // Once converted, the same block is returned without another copy.
    if (mWide) {
        return reinterpret_cast<const char16_t*>(mHeapText);
    }
    const int32 length = Length();
    const unsigned char* narrow = reinterpret_cast<const unsigned char*>(Text());
    char16_t* wide = reinterpret_cast<char16_t*>(AllocateBlock(sizeof(char16_t) * (size_t(length) + 1)));
    for (int32 i = 0; i <= length; ++i) {
        // Reading through unsigned char keeps 0xE9 as U+00E9 instead of extending its sign. The
        // loop runs to length inclusive and so also writes the terminator.
        wide[i] = narrow[i];
    }
    // The wide block takes the place of the narrow one, so pointers into the old block end here.
    // The string owns the result; callers must not free it.
    std::free(mHeapText);
    mHeapText = reinterpret_cast<char*>(wide);
    mCapacity = length + 1;
    mWide = true;
    return wide;
}

// ---------------------------------------------------------------------------------------------------
// Search

bool CxString::Contains(const CxString& other) const {
    return Contains(other.Text());
}

bool CxString::Contains(const char* text) const {
    // A null or empty text counts as contained, whereas StartsWith and EndsWith answer false for
    // both.
    return text == nullptr || std::strstr(Text(), text) != nullptr;
}

bool CxString::ContainsChar(char c) const {
    return c == 0 || std::strchr(Text(), c) != nullptr;
}

int32 CxString::IndexOf(const CxString& other) const {
    const char* text = Text();
    const char* found = std::strstr(text, other.Text());
    // An empty search text is found at once and gives 0.
    return found != nullptr ? static_cast<int32>(found - text) : -1;
}

bool CxString::StartsWith(const char* prefix) const {
    if (prefix == nullptr || prefix[0] == 0) {
        return false;
    }
    return std::strncmp(Text(), prefix, std::strlen(prefix)) == 0;
}

bool CxString::StartsWith(const CxString& prefix) const {
    return StartsWith(prefix.Text());
}

bool CxString::EndsWith(const char* suffix) const {
    if (suffix == nullptr || suffix[0] == 0) {
        return false;
    }
    const size_t suffixLength = std::strlen(suffix);
    const size_t length = size_t(Length());
    // Must come before the subtraction below, which is unsigned and would wrap round for a suffix
    // longer than the text.
    if (suffixLength > length) {
        return false;
    }
    return std::memcmp(Text() + length - suffixLength, suffix, suffixLength) == 0;
}

bool CxString::EndsWith(const CxString& suffix) const {
    return EndsWith(suffix.Text());
}

int32 CxString::CountChar(char c) const {
    int32 count = 0;
    // The loop stops before the terminator, so counting the character 0 gives 0.
    for (const char* p = Text(); *p != 0; ++p) {
        if (*p == c) {
            ++count;
        }
    }
    return count;
}

// ---------------------------------------------------------------------------------------------------
// Slices

namespace {

CxString HeadUpTo(const char* text, const char* found, bool include, bool emptyIfAbsent) {
    if (found == nullptr) {
        return emptyIfAbsent ? CxString() : CxString(text);
    }
    const int32 position = static_cast<int32>(found - text);
    // For "a.b.c" and '.', Before gives "a", or "a." with include, and BeforeLast gives "a.b".
    // When c is 0, found is the terminator and the whole text comes back.
    return Slice(text, include ? position + 1 : position);
}

} // namespace

CxString CxString::Before(char c, bool include, bool emptyIfAbsent) const {
    return HeadUpTo(Text(), std::strchr(Text(), c), include, emptyIfAbsent);
}

CxString CxString::BeforeLast(char c, bool include, bool emptyIfAbsent) const {
    return HeadUpTo(Text(), std::strrchr(Text(), c), include, emptyIfAbsent);
}

CxString CxString::After(char c, bool include, bool emptyIfAbsent) const {
    const char* text = Text();
    const char* found = std::strchr(text, c);
    if (found == nullptr) {
        return emptyIfAbsent ? CxString() : CxString(text);
    }
    // The character 0 is found at the terminator, after which nothing may be read.
    if (include || *found == 0) {
        return CxString(found);
    }
    return CxString(found + 1);
}

CxString CxString::After(const CxString& separator, bool keep) const {
    const char* text = Text();
    const char* found = std::strstr(text, separator.Text());
    if (found == nullptr) {
        // The flag works the other way round from emptyIfAbsent in the overload above: true
        // returns the whole text when the separator is missing.
        return keep ? CxString(text) : CxString();
    }
    return CxString(found + separator.Length());
}

CxString CxString::DirectoryPart() const {
    const char* text = Text();
    const int32 separator = LastSeparator(text);
    if (separator < 0) {
        return CxString();
    }
    // The separator itself is left out and the remaining ones are unified, so "a\b/c" gives "a/b".
    return Slice(text, separator).ReplaceChar('\\', '/');
}

CxString CxString::FileNamePart() const {
    const char* text = Text();
    const int32 separator = LastSeparator(text);
    // A text that ends in a separator gives an empty name; one without any is returned whole.
    return CxString(separator < 0 ? text : text + separator + 1);
}

// ---------------------------------------------------------------------------------------------------
// Rewrites

CxString CxString::WithoutChar(char c) const {
    CxString copy(*this);
    if (c == 0) {
        return copy;
    }
    // Compacts the copy in place: write never gets ahead of read, so no character is overwritten
    // before it has been read. "a-b-c" without '-' becomes "abc".
    char* write = copy.Text();
    for (const char* read = write; *read != 0; ++read) {
        if (*read != c) {
            *write++ = *read;
        }
    }
    *write = 0;
    return copy;
}

CxString CxString::ReplaceChar(char from, char to) const {
    CxString copy(*this);
    if (from == to || from == 0) {
        return copy;
    }
    for (char* p = copy.Text(); *p != 0; ++p) {
        if (*p == from) {
            *p = to;
            // Replacing by 0 ends the text at the first match, so later matches no longer belong
            // to it.
            if (to == 0) {
                break;
            }
        }
    }
    return copy;
}

CxString CxString::SafeFileName() const {
    static const char kReserved[] = "\"*/:<>?\\`|";
    CxString copy(*this);
    for (char* p = copy.Text(); *p != 0; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // The loop condition rules out 0, which strchr would otherwise find at the end of
        // kReserved. Replacement is byte by byte, so a two-byte UTF-8 letter becomes two
        // underscores. Different names can end up the same: "a:b" and "a?b" both give "a_b".
        if (c < 0x20 || c >= 0x80 || std::strchr(kReserved, c) != nullptr) {
            *p = '_';
        }
    }
    // The result is joined to a folder: "." or ".." would name the folder itself or its parent.
    if (std::strcmp(copy.Text(), ".") == 0 || std::strcmp(copy.Text(), "..") == 0) {
        copy = copy.ReplaceChar('.', '_');
    }
    return copy;
}

void CxString::ToLower() {
    for (char* p = Text(); *p != 0; ++p) {
        // Only the ASCII letters change, whatever the locale, so the bytes of multi-byte
        // characters are left alone.
        if (*p >= 'A' && *p <= 'Z') {
            *p = static_cast<char>(*p - 'A' + 'a');
        }
    }
}

void CxString::ToUpper() {
    for (char* p = Text(); *p != 0; ++p) {
        if (*p >= 'a' && *p <= 'z') {
            *p = static_cast<char>(*p - 'a' + 'A');
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Splitting

void CxString::Split(CxOwningList<CxString>& list, char separator) const {
    // The pieces are created with new and handed over, so the list is marked as their owner. They
    // are added to whatever it already holds.
    list.ownsItems = true;
    const char* start = Text();
    // The character 0 occurs in no text (strchr would find the terminator), so it splits nothing.
    for (const char* found = separator != 0 ? std::strchr(start, separator) : nullptr; found != nullptr;
         found = std::strchr(start, separator)) {
        CxString* piece = new CxString();
        piece->SetTo(start, static_cast<int32>(found - start));
        list.AddItem(piece);
        // A run of separators counts as one, but a leading run still yields one empty piece:
        // ",a,,b," splits into "", "a" and "b".
        while (*found == separator) {
            ++found;
        }
        start = found;
    }
    // The rest after the last separator; an empty text or a trailing separator adds nothing here.
    if (*start != 0) {
        list.AddItem(new CxString(start));
    }
}

// ---------------------------------------------------------------------------------------------------
// Numbers

int32 CxString::AsInt32() const {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(Text());
    while (IsSpace(*p)) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // Accumulation stops once past the range, so long digit runs cannot overflow.
    constexpr int64 kBeyondRange = int64(1) << 31;
    int64 value = 0;
    for (; IsDigit(*p); ++p) {
        // The last step taken starts from at most 2^31, so value stays below about 2.2e10 and fits
        // easily in 64 bits. Further digits are skipped, since the result is clamped anyway.
        if (value <= kBeyondRange) {
            value = value * 10 + (*p - '0');
        }
    }
    // The sign is applied before clamping because 2147483648 fits only as a negative number.
    // Without digits the value is 0, and anything after them is ignored: "12px" gives 12.
    if (negative) {
        value = -value;
    }
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32>(value);
}

float CxString::AsFloat() const {
    const char* p = Text();
    while (IsSpace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    // Find the extent of the number first, so that forms outside the decimal grammar
    // (hexadecimal, inf, nan) are not read by the conversion.
    const char* start = p;
    if (*p == '+' || *p == '-') {
        ++p;
    }
    bool anyDigit = false;
    for (; IsDigit(static_cast<unsigned char>(*p)); ++p) {
        anyDigit = true;
    }
    if (*p == '.') {
        ++p;
        for (; IsDigit(static_cast<unsigned char>(*p)); ++p) {
            anyDigit = true;
        }
    }
    // Digits on either side of the point are enough, so ".5" and "5." are numbers while "." and
    // "-" give 0.
    if (!anyDigit) {
        return 0.0f;
    }
    if (*p == 'e' || *p == 'E') {
        // A separate pointer looks ahead, so p moves only when a digit follows: "2em" reads as 2
        // and "1e+" as 1.
        const char* exponent = p + 1;
        if (*exponent == '+' || *exponent == '-') {
            ++exponent;
        }
        if (IsDigit(static_cast<unsigned char>(*exponent))) {
            for (p = exponent; IsDigit(static_cast<unsigned char>(*p)); ++p) {
            }
        }
    }
    CxString number;
    // Only the accepted characters reach the conversion: "0x10" is cut to "0" and gives 0, where
    // strtod alone would read 16.
    number.SetTo(start, static_cast<int32>(p - start));
    const locale_t classic = ClassicLocale();
    const double value = classic != static_cast<locale_t>(nullptr) ? strtod_l(number.Text(), nullptr, classic)
                                                                   : std::strtod(number.Text(), nullptr);
    return static_cast<float>(value);
}
