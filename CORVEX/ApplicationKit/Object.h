#pragma once
// Object: the base of everything whose data members can be archived. A subclass registers its members
// once (name, type code, address, size, default); from that registry the framework stores and loads them
// through a context's preference message, flattens them into a CxBuffer and reads them back, dumps them
// to the debugger output and frees what was registered as owned.

#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxTypeCodes.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <memory>

class CxBuffer;
class CxList;
class CxMessage;
template <typename TItem> class CxOwningList;
class CxString;
class Context;
class DataItem;

// What one member record describes.
enum ObjectMemberKind : int32 {
    kMemberOwnedBlock = 0,  // target: address of a pointer field holding a malloc'ed block
    kMemberOwnedObject = 1, // target: address of a pointer field holding an Object
    kMemberValue = 2,       // a typed, named, archivable value
    kMemberValidated = 3,   // a name and a check callback
    kMemberDataItem = 6,    // target: a DataItem the object owns
};

// Type codes of value members (CxTypeCodes.h).
constexpr uint32 kMemberTypeInt8 = kCxTypeInt8;
constexpr uint32 kMemberTypeInt16 = kCxTypeInt16;
constexpr uint32 kMemberTypeInt32 = kCxTypeInt32;
constexpr uint32 kMemberTypeInt64 = kCxTypeInt64;
constexpr uint32 kMemberTypeFloat = kCxTypeFloat;
constexpr uint32 kMemberTypeDouble = kCxTypeDouble;
constexpr uint32 kMemberTypeCString = kCxTypeString;
constexpr uint32 kMemberTypeCharArray = kCxTypeCharArray;
constexpr uint32 kMemberTypeString = kCxTypeXString;
constexpr uint32 kMemberTypeRect = kCxTypeRect;
constexpr uint32 kMemberTypeObject = kCxTypeObject;
constexpr uint32 kMemberTypeBuffer = kCxTypeBuffer;
// With this bit the member's storage is a pointer to the value ('OBJC' only: an Object*).
constexpr uint32 kMemberByReference = 0x80000000u;

// The 24-bit name hash that member records and flattened tags carry.
uint32 MemberNameHash(const char* name);

// One registered member. Created and owned by the object's member list.
struct ObjectMember {
    static constexpr int32 kNameSize = 32;
    static constexpr int32 kDefaultSize = 128;

    ObjectMember();
    ~ObjectMember();
    ObjectMember(const ObjectMember&) = delete;
    ObjectMember& operator=(const ObjectMember&) = delete;

    int32 kind = kMemberValue;
    uint32 type = 0;        // kind 2
    void* target = nullptr; // kinds 0 and 1: the field; kind 6: the data item
    // Kind 6: the data item, owned by the member.
    std::unique_ptr<DataItem> dataItem;
    void* address = nullptr;
    int32 size = 0;
    uint32 nameHash = 0;
    char name[kNameSize] = {};
    // Text defaults as zero-terminated text; other defaults at the start in their own width.
    alignas(8) uint8 defaultValue[kDefaultSize] = {};
    // Declared in this order so that destruction runs change, print, check.
    std::function<bool()> check;
    std::function<void()> print;
    std::function<void(int32)> change;

    void SetName(const char* text);
    void SetDefaultText(const char* text);
    const char* DefaultText() const { return reinterpret_cast<const char*>(defaultValue); }
    int32 DefaultInt32() const;
    float DefaultFloat() const;
    CxRect DefaultRect() const;
    // The type code without kMemberByReference.
    uint32 BaseType() const { return type & ~kMemberByReference; }
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // The flattened form: data items, then the tagged value records. An object without a member list
    // writes nothing.
    virtual void Flatten(CxBuffer& target) const;
    // Reads a flattened form at the buffer's read position: 0, or -1 when the form is cut short, a data
    // item cannot be read, or a record for a member this object lacks cannot be skipped.
    virtual int32 Unflatten(CxBuffer& source);

    // Registration of value members: address of the storage, its byte size, the name (at most 31
    // characters kept) and the default.
    void AddMemberInt8(int8* address, int32 size, const char* name, int8 defaultValue);
    void AddMemberInt16(int16* address, int32 size, const char* name, int16 defaultValue);
    void AddMemberInt32(int32* address, int32 size, const char* name, int32 defaultValue);
    void AddMemberInt32WithCallback(int32* address, int32 size, const char* name, int32 defaultValue,
                                    std::function<void(int32)> change);
    void AddMemberInt64(int64* address, int32 size, const char* name, int64 defaultValue);
    void AddMemberFloat(float* address, int32 size, const char* name, float defaultValue);
    void AddMemberDouble(double* address, int32 size, const char* name, double defaultValue);
    // A heap text the member's pointer field holds; loading replaces the pointer by a new copy.
    void AddMemberCString(char** address, int32 size, const char* name, const char* defaultValue);
    void AddMemberCharArray(char* address, int32 size, const char* name, const char* defaultValue);
    void AddMemberString(CxString* address, int32 size, const char* name, const char* defaultValue);
    // One rectangle or size / 16 of them.
    void AddMemberRect(CxRect* address, int32 size, const char* name, CxRect defaultValue);
    void AddMemberObject(Object* address, int32 size, const char* name, int64 defaultValue = 0);
    // An object reached through a pointer field of this object; a null pointer is skipped.
    void AddMemberObjectPointer(Object** address, const char* name);
    void AddMemberBuffer(CxBuffer* address, int32 size, const char* name, int64 defaultValue = 0);

    // The block the field points to when this object dies is freed then.
    void AddOwnedBlock(void* address);
    // The object the field points to when this object dies is deleted then.
    void AddOwnedObject(Object** address);
    // A member that ValidateMembers checks.
    void AddValidatedMember(const char* name, std::function<bool()> check);
    // The object owns the data item from now on.
    void AddCollection(DataItem* item);
    // The first data item of that name (exact); a null name gives the first data item. Null when none.
    DataItem* FindMemberCollection(const char* name) const;
    // Removes and deletes the data item FindMemberCollection would return.
    void RemoveCollection(const char* name);
    void ValidateMembers() const;

    // Members and preference messages. The context holds the message; an object without a member list
    // does nothing.
    void LoadMembers(Context* source);
    void StoreMembers(Context* target);
    void LoadMembersFromMessage(const CxMessage* message);
    void StoreMembersInMessage(CxMessage* message) const;

    // The registry, in registration order; null until the first registration.
    const CxList* MemberList() const;
    int32 CountMembers() const;
    ObjectMember* MemberAt(int32 index) const;

private:
    // The two halves of Unflatten: the data items, then the tagged value records.
    int32 UnflattenDataItems(CxBuffer& source);
    int32 UnflattenValues(CxBuffer& source);
    ObjectMember* MemberForTag(uint32 tag, int32& lastMatched) const;
    // Creates a member of that kind and appends it to the list, which owns it.
    ObjectMember* NewMember(int32 kind);
    // Creates, names and appends a value member; the default bytes are copied when given.
    ObjectMember* AddValueMember(uint32 type, void* address, int32 size, const char* name,
                                 const void* defaultBytes = nullptr, size_t defaultSize = 0);

    std::unique_ptr<CxOwningList<ObjectMember>> mMembers;
};

// Prints an object's registered value members to the debugger output, two spaces per level.
void DumpObject(const Object* object, int32 level);
