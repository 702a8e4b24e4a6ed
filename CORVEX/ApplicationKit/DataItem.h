#pragma once
// DataItem: a named, typed value that tells its watchers of every change. It holds the value itself or
// refers to a variable of its owner (kDataItemByReference); watchers are function objects, callbacks with
// a cookie, or contexts that receive a message with "dataitem" and "dataname".

#include "CORVEX/UtilityKit/CxTypeCodes.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>

class Context;
class CxBuffer;
class CxString;
template <typename TItem> class CxOwningList;

constexpr uint32 kDataItemBool = kCxTypeBool;
constexpr uint32 kDataItemInt32 = kCxTypeInt32;
constexpr uint32 kDataItemUInt32 = kCxTypeUInt32;
constexpr uint32 kDataItemInt64 = kCxTypeInt64;
constexpr uint32 kDataItemUInt64 = kCxTypeUInt64;
constexpr uint32 kDataItemFloat = kCxTypeFloat;
constexpr uint32 kDataItemString = kCxTypeXString;
constexpr uint32 kDataItemPointer = kCxTypePointer;
constexpr uint32 kDataItemFunction = FourCC("LAMB");
constexpr uint32 kDataItemBlock = FourCC("S^VW");
// The value lives in a variable of the owner; the value word holds its address.
constexpr uint32 kDataItemByReference = 0x80000000u;

class DataItem {
public:
    static constexpr int32 kNameSize = 32;

    // The function object of 'LAMB' items; what it receives is the business of the code that calls it.
    using Function = std::function<void(int32)>;
    using WatchFunction = std::function<void(DataItem*)>;
    using WatchCallback = void (*)(DataItem* item, void* cookie);

    DataItem();
    DataItem(int32 value, const char* name);
    DataItem(int32* variable, const char* name);
    DataItem(bool* variable, const char* name);
    DataItem(float value, const char* name);
    DataItem(void* pointer, const char* name);
    DataItem(void** variable, const char* name);
    DataItem(const CxString& text, const char* name);
    DataItem(Function function, const char* name);
    // Copies name, type and value (owned texts and blocks deeply) and the function; not the watchers.
    DataItem(const DataItem& other);
    DataItem& operator=(const DataItem&) = delete;
    ~DataItem();

    const char* Name() const { return mName; }
    uint32 Type() const { return mType; }
    uint32 BaseType() const { return mType & ~kDataItemByReference; }
    // False for the types whose flattened record carries no value ('PNTR', 'LAMB', 'S^VW'): such items
    // cannot be read back and are left out of flattened objects.
    bool IsArchivable() const { return IsArchivableType(BaseType()); }
    static bool IsArchivableType(uint32 type);
    // 'PNTR', 'LAMB' and 'S^VW': their records are a type and a name only.
    static bool IsValuelessType(uint32 type);

    bool Bool() const;
    int32 Int32() const;
    float Float() const;
    // The held string; the process-wide empty string for items that hold none.
    const CxString* String() const;
    void* Pointer() const;
    Function GetFunction() const { return mFunction; }

    // Each stores the value and, when it changed, notifies the watchers.
    void SetBool(bool value);
    void SetInt32(int32 value);
    void SetUInt32(uint32 value);
    void SetInt64(int64 value);
    void SetUInt64(uint64 value);
    void SetFloat(float value);
    // Only for 'XSTR' items; always notifies.
    void SetString(const char* text);
    void SetString(const CxString& text);
    // By reference any type; by value only 'PNTR'.
    void SetPointer(void* pointer);

    // Takes ownership of a block of size bytes and makes this an 'S^VW' item.
    void SetBlock(void* block, int32 size);
    const void* Block() const;
    int32 BlockSize() const { return mSize; }

    void AddWatcher(WatchFunction function);
    void AddWatcher(WatchCallback callback, void* cookie);
    // The context receives a message with the code, "dataitem" and "dataname" at every change.
    void AddWatcher(Context* context, uint32 code);
    void RemoveWatcher(WatchCallback callback, void* cookie);
    void RemoveWatcher(Context* context, uint32 code);
    void NotifyWatchers();
    int32 CountWatchers() const;

    // Appends type, name and value.
    void Flatten(CxBuffer& target) const;
    // Reads such a record: 0, or -1 for a type without a readable value (the type and name read are
    // kept) and for a record cut short.
    int32 Unflatten(CxBuffer& source);

private:
    struct Watcher;

    void SetName(const char* name);
    void ReleaseValue();
    // The storage the value lives in: the owner's variable by reference, else the value word.
    void* Storage();
    const void* Storage() const;
    void StoreScalar(const void* value, int32 width);

    char mName[kNameSize] = {};
    uint32 mType = kDataItemInt32;
    CxOwningList<Watcher>* mWatchers = nullptr;
    union {
        uint64 mWord = 0;
        void* mPointer;
        CxString* mString;
    };
    int32 mSize = 0;
    Function mFunction;
};
