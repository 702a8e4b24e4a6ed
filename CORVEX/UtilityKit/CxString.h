#pragma once
// CxString: the framework's 8-bit text. Texts of up to 31 characters live inside the object,
// longer ones in a heap block of their own. Texts are bytes; comparisons compare bytes.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <type_traits>

// CxStringList is CxOwningList<CxString>; declared here so that Split needs no list header.
template <typename TItem> class CxOwningList;

class CxString {
public:
    // Longest text kept in the inline buffer (the buffer also holds the terminator).
    static constexpr int32 kInlineLength = 31;
    // Single-character appends that leave the current storage reserve this many more characters.
    static constexpr int32 kCharGrowth = 128;

    CxString();
    CxString(const char* text); // null gives the empty text
    CxString(const CxString& other);
    CxString(CxString&& other) noexcept;
    // Formats one integer; a null format means "%d".
    CxString(int32 value, const char* format);
    // printf-style formatting into storage of the measured size: CxString("%s:%d", name, n).
    // A template so that it does not compete with CxString(const char*) when called with one argument.
    template <typename... TArgs>
    requires(sizeof...(TArgs) > 0) CxString(const char* format, TArgs... args) : CxString() {
        static_assert(((std::is_arithmetic_v<TArgs> || std::is_pointer_v<TArgs> || std::is_enum_v<TArgs> ||
                        std::is_null_pointer_v<TArgs>)&&...),
                      "format arguments must be numbers or pointers (pass Text() for a CxString)");
        SetToFormatted(format, args...);
    }
    ~CxString();

    // Assignment. A null text gives the empty text. The new text may lie inside this string's own text.
    CxString& SetTo(const char* text);
    // Takes at most count characters of text; a negative count behaves as SetTo(text).
    void SetTo(const char* text, int32 count);
    // Narrows UTF-16 units 0x00-0xFF to bytes of the same value; other units become '?'.
    CxString& SetTo(const char16_t* wideText);
    CxString& operator=(const CxString& other);
    CxString& operator=(CxString&& other) noexcept;

    // Character access and cutting.
    const char* Text() const { return mHeapText != nullptr ? mHeapText : mInline; }
    char* Text() { return mHeapText != nullptr ? mHeapText : mInline; }
    int32 Length() const;
    // The index is clamped: below 0 gives the first position, past the terminator the last character.
    char* CharAt(int32 index);
    const char* CharAt(int32 index) const;
    int32 FirstChar() const; // signed 8-bit value, 0 for the empty text
    int32 LastChar() const;
    CxString& RemoveLast(int32 count);
    CxString WithoutLast(int32 count) const;

    // Appending and concatenation. A null text appends nothing.
    CxString& operator+=(const CxString& other);
    CxString& operator+=(const char* text);
    CxString& operator+=(char c);
    CxString operator+(const CxString& other) const;
    CxString operator+(const char* text) const;

    // Byte-wise equality; a null text equals the empty text only.
    bool operator==(const CxString& other) const;
    bool operator!=(const CxString& other) const { return !(*this == other); }
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }

    // Converts the text in place into UTF-16 (each byte becomes the unit of the same value).
    // Afterwards the string is only handed to a wide interface, assigned or destroyed.
    const char16_t* WideText();

    // Storage state, for code that cares about allocation (and for tests).
    int32 Capacity() const { return mCapacity; }
    bool UsesHeap() const { return mHeapText != nullptr; }
    bool IsWide() const { return mWide; }

    // Search. Comparisons are byte-wise and case-sensitive.
    bool Contains(const CxString& other) const;
    bool Contains(const char* text) const;
    bool ContainsChar(char c) const;            // the character 0 always counts as found
    int32 IndexOf(const CxString& other) const; // -1 when absent, 0 for the empty text
    bool StartsWith(const char* prefix) const;  // false for null and the empty prefix
    bool StartsWith(const CxString& prefix) const;
    bool EndsWith(const char* suffix) const; // false for null, the empty suffix and a longer suffix
    bool EndsWith(const CxString& suffix) const;
    int32 CountChar(char c) const;

    // Slices around a character: include keeps the character itself; when it is absent the result is
    // the empty text with emptyIfAbsent, else the whole text.
    CxString Before(char c, bool include = false, bool emptyIfAbsent = false) const;
    CxString BeforeLast(char c, bool include = false, bool emptyIfAbsent = false) const;
    CxString After(char c, bool include = false, bool emptyIfAbsent = false) const;
    // The tail after the first occurrence of separator; when absent, the whole text with keep, else empty.
    CxString After(const CxString& separator, bool keep = false) const;

    // Path parts. Both '/' and '\\' separate; the folder part is given with '/' separators.
    CxString DirectoryPart() const;
    CxString FileNamePart() const;

    // Rewrites.
    CxString WithoutChar(char c) const;
    CxString ReplaceChar(char from, char to) const;
    // Replaces control bytes, bytes 0x80-0xFF and " * / : < > ? \ ` | by '_';
    // "." and ".." become "_" and "__", so the name stays inside the folder it is joined to.
    CxString SafeFileName() const;
    void ToLower(); // ASCII letters only
    void ToUpper();

    // Appends the pieces between separators to list as new strings and makes the list own its items.
    // A run of separators separates once; a leading separator gives an empty first piece.
    void Split(CxOwningList<CxString>& list, char separator) const;

    // Numbers at the start of the text, read the same in every locale ('.' is the decimal point).
    int32 AsInt32() const; // saturates at the int32 range; 0 without digits
    float AsFloat() const; // 0 without a number

private:
    void SetToFormatted(const char* format, ...);
    void ReleaseHeap();
    // Takes over other's text (its heap block, or a copy of its inline text) and leaves it empty.
    void TakeFrom(CxString& other) noexcept;
    void AppendBytes(const char* text, int32 count);

    char mInline[kInlineLength + 1];
    char* mHeapText;
    bool mWide;
    // Narrow heap text: characters the block holds besides the terminator. Wide: units with the terminator.
    int32 mCapacity;
};
