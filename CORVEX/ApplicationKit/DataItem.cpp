/*
 * Keeps one named, typed value and tells registered watchers when it changes. The type word
 * decides how the value union is read: as the value itself, a string or block the item owns, or
 * the address of a variable of the owner. The scalar accessors reach the value through Storage(),
 * so they work alike for both forms. ReleaseValue picks what to free by the current type, so it
 * has to run before type or union is overwritten. Flatten and Unflatten move type, name and value
 * through a CxBuffer; reading a record does not notify watchers.
 */
#include "CORVEX/ApplicationKit/DataItem.h"
#include "CORVEX/UtilityKit/Allocate.h"

#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"

#include <cstdlib>
#include <cstring>

// One registration, filled in one of three ways by the AddWatcher overloads. NotifyWatchers tests
// context, then callback, then function, and uses the first that is set, so the unused fields must
// stay null or empty.
struct DataItem::Watcher {
    WatchFunction function;
    WatchCallback callback = nullptr;
    void* cookie = nullptr;
    Context* context = nullptr;
    uint32 code = 0;
};

namespace {

// Built at the first call and shared afterwards, so String() can return a pointer that is never
// null and that callers must not delete.
const CxString* EmptyString() {
    static const CxString empty;
    return &empty;
}

} // namespace

DataItem::DataItem() = default;

DataItem::DataItem(int32 value, const char* name) : mType(kDataItemInt32) {
    SetName(name);
    // Fills the first four bytes of the word, the same ones Int32() copies out; the rest keep the
    // zero of the initialiser.
    std::memcpy(&mWord, &value, sizeof value);
}

// The address is kept, not the value: getters see the variable's present content and setters write
// into it, so the variable must outlive the item.
DataItem::DataItem(int32* variable, const char* name) : mType(kDataItemInt32 | kDataItemByReference) {
    SetName(name);
    mPointer = variable;
}

DataItem::DataItem(bool* variable, const char* name) : mType(kDataItemBool | kDataItemByReference) {
    SetName(name);
    mPointer = variable;
}

DataItem::DataItem(float value, const char* name) : mType(kDataItemFloat) {
    SetName(name);
    std::memcpy(&mWord, &value, sizeof value);
}

DataItem::DataItem(void* pointer, const char* name) : mType(kDataItemPointer) {
    SetName(name);
    mPointer = pointer;
}

DataItem::DataItem(void** variable, const char* name) : mType(kDataItemPointer | kDataItemByReference) {
    SetName(name);
    mPointer = variable;
}

DataItem::DataItem(const CxString& text, const char* name) : mType(kDataItemString) {
    SetName(name);
    mString = new CxString(text);
}

DataItem::DataItem(Function function, const char* name)
    : mType(kDataItemFunction), mFunction(std::move(function)) {
    SetName(name);
}

// Copying the word is enough for scalars, plain pointers and references; a copied reference goes
// on naming the same variable. Owned strings and blocks then get storage of their own, since
// otherwise both destructors would free the same memory.
DataItem::DataItem(const DataItem& other)
    : mType(other.mType), mSize(other.mSize), mFunction(other.mFunction) {
    std::memcpy(mName, other.mName, sizeof mName);
    mWord = other.mWord;
    if (mType == kDataItemString) {
        mString = other.mString != nullptr ? new CxString(*other.mString) : nullptr;
    } else if (mType == kDataItemBlock && other.mPointer != nullptr) {
        // A held block of size 0 still gets one byte, so the copy's Block() is non-null like the
        // original's.
        mPointer = AllocateOrAbort(size_t(mSize > 0 ? mSize : 1));
        if (mSize > 0)
            std::memcpy(mPointer, other.mPointer, size_t(mSize));
    }
}

DataItem::~DataItem() {
    delete mWatchers;
    ReleaseValue();
}

void DataItem::ReleaseValue() {
    // Only exact types own their value: by reference the value is the owner's variable.
    if (mType == kDataItemString)
        delete mString;
    else if (mType == kDataItemBlock)
        std::free(mPointer);
    // Clears the union, so a second release finds a null pointer. Unflatten counts on this: if it
    // fails after setting the string type, the destructor deletes null.
    mWord = 0;
}

// Keeps at most 31 bytes; the zero fill supplies the terminator that memcpy does not write. A
// 40-character name is cut to its first 31.
void DataItem::SetName(const char* name) {
    std::memset(mName, 0, sizeof mName);
    if (name != nullptr)
        std::memcpy(mName, name, strnlen(name, kNameSize - 1));
}

// Has to agree with the switches in Flatten and Unflatten, because Object::Flatten asks this which
// items to count and write.
bool DataItem::IsArchivableType(uint32 type) {
    switch (type & ~kDataItemByReference) {
    case kDataItemBool:
    case kDataItemInt32:
    case kDataItemUInt32:
    case kDataItemInt64:
    case kDataItemUInt64:
    case kDataItemFloat:
    case kDataItemString:
        return true;
    default:
        return false;
    }
}

// Not the opposite of IsArchivableType: an unknown type code is in neither set.
// Object::UnflattenDataItems passes over records of these three types but gives up on an unknown
// one.
bool DataItem::IsValuelessType(uint32 type) {
    const uint32 base = type & ~kDataItemByReference;
    return base == kDataItemPointer || base == kDataItemFunction || base == kDataItemBlock;
}

// By reference the result is null when the item was made with a null variable, so callers test it;
// by value it is the word's own address.
void* DataItem::Storage() {
    return (mType & kDataItemByReference) != 0 ? mPointer : static_cast<void*>(&mWord);
}

const void* DataItem::Storage() const {
    return (mType & kDataItemByReference) != 0 ? mPointer : static_cast<const void*>(&mWord);
}

bool DataItem::Bool() const {
    const void* storage = Storage();
    return storage != nullptr && *static_cast<const uint8*>(storage) != 0;
}

// Copies four raw bytes without looking at the type. Flatten uses that to write floats bit for
// bit: for 1.0f it gets 0x3F800000.
int32 DataItem::Int32() const {
    int32 value = 0;
    if (const void* storage = Storage())
        std::memcpy(&value, storage, sizeof value);
    return value;
}

float DataItem::Float() const {
    float value = 0.0f;
    if (const void* storage = Storage())
        std::memcpy(&value, storage, sizeof value);
    return value;
}

const CxString* DataItem::String() const {
    if (BaseType() == kDataItemString) {
        const CxString* text =
            (mType & kDataItemByReference) != 0 ? static_cast<const CxString*>(mPointer) : mString;
        if (text != nullptr)
            return text;
    }
    return EmptyString();
}

// A pointer item by reference needs one more step, from the variable's address to the pointer in
// it. For other types the word is returned as it stands.
void* DataItem::Pointer() const {
    if (mType == (kDataItemPointer | kDataItemByReference))
        return mPointer != nullptr ? *static_cast<void* const*>(mPointer) : nullptr;
    return mPointer;
}

// Compares bytes, so storing the present value again is silent: SetInt32(5) on an item holding 5
// returns before NotifyWatchers. The type is not checked; by reference the variable must be at
// least width bytes long.
void DataItem::StoreScalar(const void* value, int32 width) {
    void* storage = Storage();
    if (storage == nullptr || std::memcmp(storage, value, size_t(width)) == 0)
        return;
    std::memcpy(storage, value, size_t(width));
    NotifyWatchers();
}

void DataItem::SetBool(bool value) {
    const uint8 byte = value ? 1 : 0;
    StoreScalar(&byte, 1);
}

void DataItem::SetInt32(int32 value) {
    StoreScalar(&value, 4);
}

void DataItem::SetUInt32(uint32 value) {
    StoreScalar(&value, 4);
}

void DataItem::SetInt64(int64 value) {
    StoreScalar(&value, 8);
}

void DataItem::SetUInt64(uint64 value) {
    StoreScalar(&value, 8);
}

void DataItem::SetFloat(float value) {
    void* storage = Storage();
    if (storage == nullptr)
        return;
    float current = 0.0f;
    std::memcpy(&current, storage, sizeof current);
    // Compared as floats: 0.0 equals -0.0, and a NaN differs from everything.
    if (current == value)
        return;
    std::memcpy(storage, &value, sizeof value);
    NotifyWatchers();
}

void DataItem::SetString(const char* text) {
    if (BaseType() != kDataItemString)
        return;
    CxString* target = (mType & kDataItemByReference) != 0 ? static_cast<CxString*>(mPointer) : mString;
    if (target == nullptr) {
        // With no variable there is nothing to write to, and a string made here would not be
        // freed, as ReleaseValue leaves references alone.
        if ((mType & kDataItemByReference) != 0)
            return;
        mString = target = new CxString();
    }
    target->SetTo(text);
    NotifyWatchers();
}

void DataItem::SetString(const CxString& text) {
    SetString(text.Text());
}

void DataItem::SetPointer(void* pointer) {
    // By reference mPointer keeps the variable's address and the new pointer goes into the
    // variable; further down mPointer is the value itself. In neither case does the item own what
    // is pointed to.
    if ((mType & kDataItemByReference) != 0) {
        auto* variable = static_cast<void**>(mPointer);
        if (variable == nullptr || *variable == pointer)
            return;
        *variable = pointer;
        NotifyWatchers();
        return;
    }
    if (mType != kDataItemPointer || mPointer == pointer)
        return;
    mPointer = pointer;
    NotifyWatchers();
}

void DataItem::SetBlock(void* block, int32 size) {
    // Has to come first, as it frees by the old type. The new block is later released with
    // std::free, so it must come from the malloc family and must not be the block already held.
    ReleaseValue();
    mType = kDataItemBlock;
    mPointer = block;
    mSize = size;
}

const void* DataItem::Block() const {
    return mType == kDataItemBlock ? mPointer : nullptr;
}

void DataItem::AddWatcher(WatchFunction function) {
    if (mWatchers == nullptr) {
        mWatchers = new CxOwningList<Watcher>();
        mWatchers->ownsItems = true;
    }
    auto* watcher = new Watcher();
    watcher->function = std::move(function);
    mWatchers->AddItem(watcher);
}

void DataItem::AddWatcher(WatchCallback callback, void* cookie) {
    // Appends an empty watcher through the function overload, then fills in the last entry, which
    // is the one just added.
    AddWatcher(WatchFunction());
    Watcher* watcher = mWatchers->ItemAt(mWatchers->CountItems() - 1);
    watcher->callback = callback;
    watcher->cookie = cookie;
}

void DataItem::AddWatcher(Context* context, uint32 code) {
    AddWatcher(WatchFunction());
    Watcher* watcher = mWatchers->ItemAt(mWatchers->CountItems() - 1);
    watcher->context = context;
    watcher->code = code;
}

// Removes the first registration that matches; a pair added twice needs two calls.
void DataItem::RemoveWatcher(WatchCallback callback, void* cookie) {
    for (int32 i = 0; mWatchers != nullptr && i < mWatchers->CountItems(); ++i) {
        Watcher* watcher = mWatchers->ItemAt(i);
        if (watcher->callback == callback && watcher->cookie == cookie) {
            mWatchers->RemoveItem(i);
            delete watcher;
            return;
        }
    }
}

void DataItem::RemoveWatcher(Context* context, uint32 code) {
    for (int32 i = 0; mWatchers != nullptr && i < mWatchers->CountItems(); ++i) {
        Watcher* watcher = mWatchers->ItemAt(i);
        if (watcher->context == context && watcher->code == code) {
            mWatchers->RemoveItem(i);
            delete watcher;
            return;
        }
    }
}

int32 DataItem::CountWatchers() const {
    return mWatchers != nullptr ? mWatchers->CountItems() : 0;
}

void DataItem::NotifyWatchers() {
    // Runs in registration order on the calling thread. List and count are read anew on each
    // round, so a watcher added from a callback is reached in the same pass. A callback must not
    // destroy this item.
    for (int32 i = 0; mWatchers != nullptr && i < mWatchers->CountItems(); ++i) {
        Watcher* watcher = mWatchers->ItemAt(i);
        if (watcher->context != nullptr) {
            CxMessage message(watcher->code);
            // The message carries the bare address, so the item must still be alive when the
            // receiver uses it.
            message.AddPointer("dataitem", this);
            message.AddString("dataname", mName);
            // To its own looper when it has one, else at once on this thread.
            watcher->context->PostMessage(&message, false, 0);
        } else if (watcher->callback != nullptr) {
            watcher->callback(this, watcher->cookie);
        } else if (watcher->function) {
            watcher->function(this);
        }
    }
}

void DataItem::Flatten(CxBuffer& target) const {
    const uint32 base = BaseType();
    // The reference flag is left out: the record holds the variable's present value and reads back
    // as a by-value item. An int32 item named "n" takes 10 bytes: 4 for the type, 2 for the name
    // and its terminator, 4 for the value.
    target.WriteInt32(int32(base));
    target.WriteString(mName);
    const void* storage = Storage();
    switch (base) {
    case kDataItemBool:
        target.WriteInt32(Bool() ? 1 : 0);
        break;
    case kDataItemInt32:
    case kDataItemUInt32:
    case kDataItemFloat:
        target.WriteInt32(Int32());
        break;
    case kDataItemInt64:
    case kDataItemUInt64: {
        int64 value = 0;
        if (storage != nullptr)
            std::memcpy(&value, storage, sizeof value);
        target.WriteInt64(value);
        break;
    }
    case kDataItemString:
        target.WriteString(String()->Text());
        break;
    default:
        break;
    }
}

int32 DataItem::Unflatten(CxBuffer& source) {
    // A record cut short after its type puts the offset back here, while the default case at the
    // end leaves it after the name. Object::UnflattenDataItems tells the two apart by this.
    const int32 start = source.offset;
    uint32 type = 0;
    if (!source.ReadUInt32(type))
        return kCxError;
    // The name must end inside the data.
    const uint8* nameStart = source.Current();
    if (nameStart == nullptr || std::memchr(nameStart, 0, size_t(source.Remaining())) == nullptr) {
        source.offset = start;
        return kCxError;
    }
    // Up to here the item is unchanged. From now on its old value is gone and its type and name
    // are the record's, even if the value cannot be read.
    ReleaseValue();
    // Dropping the flag keeps a record from having its own bytes used as the address of a
    // variable.
    mType = type & ~kDataItemByReference;
    mSize = 0;
    CxString name;
    source.ReadString(name);
    SetName(name.Text());

    switch (mType) {
    case kDataItemBool: {
        int32 value = 0;
        if (!source.ReadInt32(value)) {
            source.offset = start;
            return kCxError;
        }
        mWord = value != 0 ? 1 : 0;
        return kCxOk;
    }
    case kDataItemInt32:
    case kDataItemUInt32:
    case kDataItemFloat: {
        uint32 value = 0;
        if (!source.ReadUInt32(value)) {
            source.offset = start;
            return kCxError;
        }
        mWord = value;
        return kCxOk;
    }
    case kDataItemInt64:
    case kDataItemUInt64: {
        int64 value = 0;
        if (!source.ReadInt64(value)) {
            source.offset = start;
            return kCxError;
        }
        std::memcpy(&mWord, &value, sizeof value);
        return kCxOk;
    }
    case kDataItemString: {
        const uint8* text = source.Current();
        if (text == nullptr || std::memchr(text, 0, size_t(source.Remaining())) == nullptr) {
            source.offset = start;
            return kCxError;
        }
        // Allocated once the terminator is known to be there, so a cut text leaves mString null.
        mString = new CxString();
        source.ReadString(*mString);
        return kCxOk;
    }
    default:
        return kCxError;
    }
}
