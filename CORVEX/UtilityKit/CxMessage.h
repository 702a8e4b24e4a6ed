#pragma once
// CxMessage: the framework's unit of communication and of archived data. A four-character code (what) and
// any number of named, typed fields; several fields of one name and type form a multi-valued field whose
// values are numbered 0, 1, 2 in table order. Small messages (12 fields, small values) need no allocation.
//
// Results: finds return 0 or -1 and leave the caller's variable alone when they fail, gets return a zero
// default, adds and replaces return the message so that calls chain. Index -1 means "the first value" in
// finds and gets and "append" in adds and replaces.
//
// Pointers into a message (records, names, values) stay valid only until the message is next changed.

#include <functional>
#include <vector>

#include "CORVEX/UtilityKit/CxColor.h"
#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxTypeCodes.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class Context;
class CxMessage;
class CxString;

// Longest field name; the record holds it with its terminator.
constexpr int32 kCxMaxFieldName = 31;

// The record of one field; plain data, copied bytewise when the table moves.
struct CxMessageField {
    uint32 type;
    uint32 hash; // NameHash of the name
    uint32 size; // value bytes; nominal (1000 or 0) for a nested message
    // Null while the value sits in `value`; else the message's data area, a heap block the message owns,
    // or, for a nested message, the CxMessage it owns.
    void* data;
    alignas(8) uint8 value[16];
    char name[kCxMaxFieldName + 1];

    const void* Bytes() const { return data != nullptr ? data : value; }
    void* Bytes() { return data != nullptr ? data : value; }
    CxMessage* Nested() const { return type == kCxTypeMessage ? static_cast<CxMessage*>(data) : nullptr; }
};

// Sum (mod 2^32) of the name's little-endian 4-byte groups plus its 1 to 3 trailing bytes read as one
// little-endian number. Also used as a general string hash. A null name hashes as the empty one, to 0.
uint32 NameHash(const char* name);
uint32 NameHash(const CxString& name);

// One distinct name of a message: its first field's name and type, and the number of fields of that name
// and type. The name points into the message (valid until it next changes).
struct CxMessageNameInfo {
    const char* name;
    uint32 type;
    int32 count;
};

class CxMessage {
public:
    using HandlerFunction = std::function<bool(CxMessage*)>;
    using CookieHandlerFunction = std::function<bool(CxMessage*, void*)>;
    using Callback = bool (*)(void* cookie, CxMessage* message);

    static constexpr uint32 kInlineFields = 12;
    static constexpr uint32 kFieldGrowth = 24;
    static constexpr uint32 kDataAreaSize = 128;
    // Size word of a nested message added by AddMessage (ReplaceMessage leaves 0); only FindData shows it.
    static constexpr uint32 kNominalNestedSize = 1000;
    // Deepest chain of nested messages that Flatten writes and Unflatten accepts.
    static constexpr int32 kMaxNesting = 64;
    static constexpr uint32 kImageMagic = FourCC("XMSG");

    CxMessage();
    explicit CxMessage(uint32 code);
    // Deep copy: nothing is shared with the source. The copy keeps what, callback, cookie and target but
    // not the two handler functions.
    CxMessage(const CxMessage& other);
    // Replaces the fields, what, callback, cookie and target; keeps this message's handler functions.
    CxMessage& operator=(const CxMessage& other);
    virtual ~CxMessage();

    // Removes every field; what, handlers, callback, cookie, target and the used data area stay.
    void MakeEmpty();
    bool IsEmpty() const { return mCount == 0; }

    // Core field operations. For kCxTypeMessage, data is a heap CxMessage that this message takes over
    // (deleted at once when the field is refused). A field is refused (null result, nothing changed) for a
    // name of more than kCxMaxFieldName characters, the type kCxTypeAny, or null data with a size.
    CxMessageField* AddField(const char* name, uint32 type, int32 index, uint32 size, const void* data);
    // Replaces the value numbered index of this name and type; appends when there is none or index < 0.
    CxMessageField* ReplaceField(const char* name, uint32 type, int32 index, uint32 size, const void* data);
    // Removes the value numbered exactly index (-1 removes nothing); type may be kCxTypeAny. 0 or -1.
    int32 RemoveData(const char* name, uint32 type, int32 index);
    void RemoveName(const char* name);
    CxMessageField* FindEntry(const char* name, uint32 type, int32 index);
    const CxMessageField* FindEntry(const char* name, uint32 type, int32 index) const;
    // FindEntry that first reports where the field is or would be: this message and the name.
    CxMessageField* LocateField(const char* name, uint32 type, int32 index, CxMessage** owner,
                                const char** outName);

    // Enumeration of distinct names, in the order of their first field, among the fields of type (all for
    // kCxTypeAny). Names lists them all in one linear pass; CountNames and the indexed GetInfo each make
    // such a pass, so a caller that walks every name asks Names once.
    std::vector<CxMessageNameInfo> Names(uint32 type) const;
    uint32 CountNames(uint32 type) const;
    // The index-th name among the fields of type (any for kCxTypeAny), its type and its number of values.
    int32 GetInfo(uint32 type, int32 index, const char** name, uint32* foundType, int32* count) const;
    // The type of the name's first field and the number of fields of that name and type.
    int32 GetInfo(const char* name, uint32* foundType = nullptr, int32* count = nullptr) const;

    // Add family: appends (index -1) or inserts before the value numbered index.
    CxMessage& AddRect(const char* name, CxRect rect, int32 index = -1);
    CxMessage& AddPoint(const char* name, CxPoint point, int32 index = -1);
    CxMessage& AddString(const char* name, const char* text, int32 index = -1); // null adds ""
    CxMessage& AddString(const char* name, const CxString& text, int32 index = -1);
    CxMessage& AddInt8(const char* name, int8 value, int32 index = -1);
    CxMessage& AddInt16(const char* name, int16 value, int32 index = -1);
    CxMessage& AddInt32(const char* name, int32 value, int32 index = -1);
    CxMessage& AddInt64(const char* name, int64 value, int32 index = -1);
    CxMessage& AddBool(const char* name, bool value, int32 index = -1);
    CxMessage& AddFloat(const char* name, float value, int32 index = -1);
    CxMessage& AddPointer(const char* name, const void* pointer, int32 index = -1);
    // Adds a deep copy; the caller keeps its message.
    CxMessage& AddMessage(const char* name, const CxMessage& message, int32 index = -1);
    // Any type but kCxTypeMessage and kCxTypeAny (those are refused).
    CxMessage& AddData(const char* name, uint32 type, const void* data, uint32 size, int32 index = -1);

    // Find family: 0 and the value in *out, or -1 and *out untouched. A null out only tests presence.
    // A stored value shorter than the type fills only its own bytes of *out.
    int32 FindRect(const char* name, CxRect* rect, int32 index = -1) const;
    int32 FindPoint(const char* name, CxPoint* point, int32 index = -1) const;
    // A pointer into the message; a stored text without its terminator counts as absent.
    int32 FindString(const char* name, const char** text, int32 index = -1) const;
    int32 FindInt8(const char* name, int8* value, int32 index = -1) const;
    int32 FindInt16(const char* name, int16* value, int32 index = -1) const;
    int32 FindInt32(const char* name, int32* value, int32 index = -1) const;
    int32 FindInt64(const char* name, int64* value, int32 index = -1) const;
    int32 FindBool(const char* name, bool* value, int32 index = -1) const;
    int32 FindFloat(const char* name, float* value, int32 index = -1) const;
    int32 FindDouble(const char* name, double* value, int32 index = -1) const;
    int32 FindPointer(const char* name, void** pointer, int32 index = -1) const;
    // Assigns the nested message into *message (its handler functions stay).
    int32 FindMessage(const char* name, CxMessage* message, int32 index = -1) const;
    // Writes at most three stored bytes into the colour from its second byte on (its blue byte stays).
    int32 FindColor(const char* name, CxColor* color, int32 index = -1) const;
    // type may be kCxTypeAny. For a nested message, *data is the CxMessage and *size the nominal size.
    int32 FindData(const char* name, uint32 type, const void** data, uint32* size, int32 index = -1) const;

    // Get family: the value, or the zero default when absent.
    CxRect GetRect(const char* name, int32 index = -1) const; // (0, 0, 0, 0) when absent
    CxPoint GetPoint(const char* name, int32 index = -1) const;
    const char* GetString(const char* name, int32 index = -1) const;
    int16 GetInt16(const char* name, int32 index = -1) const;
    int32 GetInt32(const char* name, int32 index = -1) const;
    bool GetBool(const char* name, int32 index = -1) const;
    float GetFloat(const char* name, int32 index = -1) const;
    double GetDouble(const char* name, int32 index = -1) const;
    void* GetPointer(const char* name, int32 index = -1) const;

    // Replace family: replaces the value numbered index (>= 0) or appends a new field.
    CxMessage& ReplaceRect(const char* name, CxRect rect, int32 index = 0);
    CxMessage& ReplaceString(const char* name, const char* text, int32 index = 0);
    CxMessage& ReplaceInt32(const char* name, int32 value, int32 index = 0);
    CxMessage& ReplaceBool(const char* name, bool value, int32 index = 0);
    CxMessage& ReplaceFloat(const char* name, float value, int32 index = 0);
    CxMessage& ReplacePointer(const char* name, const void* pointer, int32 index = 0);
    // Stores a deep copy; the nested message it replaces is deleted.
    CxMessage& ReplaceMessage(const char* name, const CxMessage& message, int32 index = 0);
    CxMessage& ReplaceData(const char* name, uint32 type, const void* data, uint32 size, int32 index = 0);

    // Flattened image: 'XMSG', total size, what, the field records, a zero terminator; little-endian.
    // Fields whose value has no bytes cannot be carried by the format and are left out.
    uint32 FlattenedSize() const;
    // 0 when the image fitted into size bytes (size is written as the total size), -1 otherwise.
    int32 Flatten(void* buffer, uint32 size) const;
    // Reads an image of either byte order that lies within length bytes. -1, with the message unchanged,
    // for a damaged image: unknown magic, anything running past its bounds, a name of more than
    // kCxMaxFieldName characters, a text without its terminator, nesting deeper than kMaxNesting.
    // A nested image with an unknown magic is skipped. On success the fields and what are replaced.
    int32 Unflatten(const void* image, uint32 length);

    // Storage state, for code that cares about allocation (and for tests).
    uint32 CountFields() const { return mCount; }
    const CxMessageField* FieldAt(uint32 position) const {
        return position < mCount ? &mFields[position] : nullptr;
    }
    bool UsesInlineTable() const { return mFields == mInlineFields; }
    uint32 Capacity() const { return UsesInlineTable() ? kInlineFields : mCapacity; }
    uint32 DataUsed() const { return mDataUsed; }
    bool IsInDataArea(const void* pointer) const;

    uint32 what;
    // Handlers carried by the message itself; a looper tries them first, in this order. Not copied.
    HandlerFunction handlerFunction;
    CookieHandlerFunction cookieHandlerFunction;
    Callback callback;
    void* cookie;
    // Receives the message when none of the above consumed it; not owned.
    Context* target;

private:
    class Image;

    int32 Match(uint32 hash, const char* name, uint32 type, int32 index, bool minusOneIsFirst) const;
    void MakeRoom();
    // Gives the table at once the capacity that adding up to count fields one by one would reach.
    void ReserveFields(uint32 count);
    // Moves the records into a new heap table of capacity records.
    void MoveTable(uint32 capacity);
    // Copies a value to where the placement rule puts it; returns the record's data pointer.
    void* PlaceValue(uint32 type, uint32 size, const void* data, uint8 (&inRecord)[16]);
    void ReleaseValue(CxMessageField& field);
    void ReleaseAll();
    void CopyFieldsFrom(const CxMessage& other);
    void AdoptFieldsFrom(CxMessage& other, uint32 firstDataByte);

    CxMessageField* mFields;
    CxMessageField mInlineFields[kInlineFields];
    uint32 mCount;
    uint32 mCapacity; // records of the heap table
    alignas(8) uint8 mData[kDataAreaSize];
    uint32 mDataUsed;
};
