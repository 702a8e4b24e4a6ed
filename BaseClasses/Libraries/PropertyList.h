#pragma once
// PropertyList: the line-oriented "key=value; " text of library files and records. One object serves as
// a whole-file reader (a cursor walks the lines), a view on another list's line or on one of its {...}
// blocks (no copy), an owned copy of one line, or a writer that appends pairs and stores the text in its
// file. Nothing is parsed in advance: each getter looks its key up in the current line when called; only
// integer lists are cached, per key, until the list is re-pointed.
//
// The text is bytes and ends at its first NUL or at the end the reader was given, whichever comes first;
// no scan passes either. Files are untrusted: a file reader refuses files above kMaxFileSize and text
// that fails the text check, blocks nest at most kMaxBlockNesting deep (deeper text reads as an unclosed
// block), and every copy into a caller's array stops at the array's size.
//
// A list has no lock; one thread uses it at a time. A view must not outlive the list it shows.

#include <cstddef>
#include <vector>

#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

// One parsed integer list of the current line.
class CxFile;

class PropertyIntList {
public:
    explicit PropertyIntList(const char* name) : key(name) {}
    int32 Count() const { return int32(values.size()); }
    int32 ValueAt(int32 index) const { return index >= 0 && index < Count() ? values[size_t(index)] : 0; }

    CxString key;
    std::vector<int32> values;
};

class PropertyList {
public:
    // Buffer sizes: a file writer and an in-memory list start with these; growth adds kGrowth plus the
    // margin beyond what an append needs.
    static constexpr int32 kWriterCapacity = 200000;
    static constexpr int32 kMemoryCapacity = 20000;
    static constexpr int32 kGrowth = 65536;
    static constexpr int32 kAppendMargin = 32;
    static constexpr int32 kLineCopySlack = 128;
    // Files larger than this are refused by the file reader (status -1).
    static constexpr int64 kMaxFileSize = 64 * 1024 * 1024;
    // Blocks nested deeper than this read as never closed.
    static constexpr int32 kMaxBlockNesting = 64;
    // The number of leading bytes the text check looks at.
    static constexpr int32 kTextCheckLength = 32;

    // Read mode: reads the whole file (unscrambled when its first byte has bit 7 set) and skips leading
    // empty and comment lines. Write mode: an empty text that WriteToFile or the destructor stores in the
    // file, scrambled when asked. Status tells the outcome.
    PropertyList(const char* path, bool write, bool scrambled);
    // An empty in-memory text, for building blocks.
    PropertyList();
    // Reads the caller's text in place up to end (null: its NUL), skipping leading empty and comment
    // lines. The text is neither owned nor copied.
    PropertyList(const char* text, const char* end);
    // copyLine false: a view on other's current line; true: an owned copy of it.
    PropertyList(const PropertyList& other, bool copyLine);
    ~PropertyList();

    PropertyList(const PropertyList&) = delete;
    PropertyList& operator=(const PropertyList&) = delete;

    // Re-points this list as the two-argument constructor does; empties the integer cache and frees an
    // owned text first.
    void SetTo(const PropertyList& other, bool copyLine);
    // Treats the bytes as the contents of a library file (the file reader's steps after reading): an owned
    // copy, unscrambled when marked, text-checked and positioned past leading lines. Returns the status.
    int32 SetToFileBytes(const void* data, size_t size);
    // The text becomes empty and owned, write mode and path are dropped, status 0.
    void MakeEmpty();

    // Navigation and raw text.
    int32 NextLine();
    const char* CurrentLine() const { return cursor; }
    const char* CurrentLineEnd() const;
    int32 Status() const { return status; }
    // Reads a whole regular file of at most kMaxFileSize bytes; false when it cannot be read.
    static bool ReadFileBytes(const char* filePath, std::vector<uint8>& bytes);
    // The whole text and its end (the terminating NUL of an owned text).
    const char* Text() const { return text; }
    const char* TextEnd() const { return mEnd; }
    int32 TextLength() const { return text != nullptr ? int32(mEnd - text) : 0; }

    // Writing. Each returns 0, or -1 on a list that does not own its text (a view or a text reader).
    int32 AddText(const char* value);
    int32 EndLine();
    int32 AddComment(const char* comment);
    void Scramble();
    // Stores the text in the file now (write mode only, atomically). 0, or -1 when the file could not be
    // written; either way the destructor does not write again.
    int32 WriteToFile();

    // Scanning (see the file's format): positions inside the text, or null.
    const char* FindKey(const char* key, int32 offset) const;
    const char* SkipPair(const char* at) const;
    const char* SkipValue(const char* at) const;
    const char* SkipBlock(const char* at) const;

    // Typed getters: 0 for a delivered value, -1 when the key or the element is absent (output untouched,
    // except that the CxString forms empty their string). A negative index counts as 0.
    int32 GetInt(const char* key, int32* out, int32 index);
    PropertyIntList* ParseIntList(const char* key);
    int32 GetFloat(const char* key, float* out, int32 index) const;
    // The char forms copy at most outSize - 1 characters and terminate. A value reads as its setter
    // writes it: a backslash at its end as a slash, a string's double quotes as apostrophes.
    int32 GetString(const char* key, char* out, int32 outSize, int32 index) const;
    template <size_t N> int32 GetString(const char* key, char (&out)[N], int32 index) const {
        return GetString(key, out, int32(N), index);
    }
    int32 GetString(const char* key, CxString& out, int32 index) const;
    int32 GetText(const char* key, char* out, int32 outSize, int32 index) const;
    template <size_t N> int32 GetText(const char* key, char (&out)[N], int32 index) const {
        return GetText(key, out, int32(N), index);
    }
    int32 GetText(const char* key, CxString& out, int32 index) const;
    int32 GetBlock(const char* key, PropertyList& block, int32 index) const;
    int32 GetBinary(const char* key, const uint8** data, int32* length, int32 index);

    // Typed setters: a new pair at the end of the text, or one more element behind the existing value of
    // the key in the record line being built.
    int32 SetInt(const char* key, int32 value);
    int32 SetFloat(const char* key, float value);
    int32 SetString(const char* key, const char* value);
    int32 SetText(const char* key, const char* value);
    // Forms: 0 date, 1 date and minutes, 2 date and seconds, 3 hours and minutes, 4 hours to seconds;
    // other forms write form 2.
    int32 SetDateTime(const char* key, int32 form);
    int32 SetBinary(const char* key, const void* data, int32 length);
    void SetBlock(const char* key, const PropertyList& block);

    // The fields of the format's object.
    uint8 write = 0;
    uint8 scrambled = 0;
    char* text = nullptr;
    int32 capacity = 0;
    uint8 owns_text = 0;
    char* cursor = nullptr;
    char* bound = nullptr;
    CxString path;
    int32 status = 0;
    std::vector<uint8> binary_scratch;
    CxOwningList<PropertyIntList> int_cache;

private:
    void ReleaseText();
    void ClearCache();
    void AllocateOwned(int32 size);
    bool AtLineStop(const char* p) const;
    const char* LineEndFrom(const char* p) const;
    const char* PassLineEnd(const char* p) const;
    void SkipLeadingLines();
    // The file reader's steps over the size bytes in the owned text: unscramble, check, position.
    int32 PrepareFileText(size_t size);
    // The size of an open plain file that the reader accepts, or -1.
    static int64 ReadableSize(CxFile& file);
    const char* SkipWord(const char* p) const;
    const char* SkipBlanks(const char* p) const;
    const char* SkipQuoted(const char* p) const;
    bool KeyMatchesAt(const char* p, const char* key, const char** valueStart) const;
    const char* FindKeyFrom(const char* key, const char* from, const char** valueStart) const;
    const char* PlainValueEnd(const char* keyPosition) const;
    const char* QuotedValueEnd(const char* keyPosition) const;
    const char* StringElement(const char* key, int32 index, const char** elementEnd) const;
    int32 CopyElement(const char* element, bool stopQuotedAtSemicolon, bool escapedQuotes,
                      CxString& out) const;
    bool CanWrite() const { return owns_text != 0 && text != nullptr; }
    void EnsureRoom(int32 appendLength, int32 margin);
    void Append(const char* bytes, int32 count);
    void InsertAt(int32 position, const char* bytes, int32 count);
    // Adds the element text: behind the key's value in the current record line, else as a new pair
    // key=<first>; where first is the element's form for a new pair.
    int32 SetElement(const char* key, const CxString& first, const CxString& added);
    int32 Length() const { return int32(mEnd - text); }

    // The end of the readable text: the terminating NUL of an owned text, the caller's end of a text
    // reader, the viewed list's end for a view.
    char* mEnd = nullptr;
};
