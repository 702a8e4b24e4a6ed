/*
 * Lets an object describe its own fields as a list of member records, then saves, restores, dumps
 * and frees the fields by walking that list. Registration stores a field's address, name, type and
 * default; later calls read and write through the address, so fields have to be registered first
 * and stay where they are. Values travel in three ways: a flattened binary form in a CxBuffer, the
 * preferences of a Context, and a plain CxMessage. The flattened form and the dump are driven by
 * one table of rules per type, while the two message transfers branch on the type themselves. The
 * destructor uses the same list to release owned blocks and objects.
 */
#include "CORVEX/ApplicationKit/Object.h"
#include "CORVEX/UtilityKit/Allocate.h"

#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/ApplicationKit/DataItem.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Platform/DebugOutput.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// By reference the record holds the address of a pointer, which is read at each call: the result
// follows the pointer's present value and may be null. By value the address was stored from an
// Object*, so casting the void* straight back is valid.
Object* MemberObject(const ObjectMember& member) {
    if ((member.type & kMemberByReference) != 0)
        return *static_cast<Object**>(member.address);
    return static_cast<Object*>(member.address);
}

// The text at the read position, which must end in a terminator before the end of the data.
bool ReadTerminatedText(CxBuffer& source, const char** text, int32* length) {
    // The text is not copied: the result points into the buffer and must be used before the buffer
    // changes. Nothing is consumed on failure.
    const uint8* start = source.Current();
    if (start == nullptr)
        return false;
    const int32 remaining = source.Remaining();
    const void* end = std::memchr(start, 0, size_t(remaining));
    if (end == nullptr)
        return false;
    *text = reinterpret_cast<const char*>(start);
    *length = int32(static_cast<const uint8*>(end) - start);
    // Steps over the terminator as well: "abc" gives length 3 and moves the offset by 4.
    source.offset += *length + 1;
    return true;
}

std::string MemberText(const ObjectMember& member);

// Per-type writers and readers of the flattened form and of the debugger dump.

void WriteInt32Value(const ObjectMember& member, CxBuffer& target) {
    target.WriteInt32(*static_cast<const int32*>(member.address));
}

bool ReadInt32Value(const ObjectMember& member, CxBuffer& source) {
    int32 value = 0;
    if (!source.ReadInt32(value))
        return false;
    *static_cast<int32*>(member.address) = value;
    // Called after the store, so the function finds the new value in the field. Members whose
    // records come later still have their old values at this point.
    if (member.change)
        member.change(value);
    return true;
}

void WriteFloatValue(const ObjectMember& member, CxBuffer& target) {
    target.WriteFloat(*static_cast<const float*>(member.address));
}

bool ReadFloatValue(const ObjectMember& member, CxBuffer& source) {
    float value = 0.0f;
    if (!source.ReadFloat(value))
        return false;
    *static_cast<float*>(member.address) = value;
    return true;
}

void WriteTextValue(const ObjectMember& member, CxBuffer& target) {
    // MemberText bounds a char array by its size, so an array filled to its last byte is still
    // written as a proper terminated text.
    target.WriteString(MemberText(member).c_str());
}

bool ReadStringValue(const ObjectMember& member, CxBuffer& source) {
    const char* text = nullptr;
    int32 length = 0;
    if (!ReadTerminatedText(source, &text, &length))
        return false;
    static_cast<CxString*>(member.address)->SetTo(text, length);
    return true;
}

bool ReadCharArrayValue(const ObjectMember& member, CxBuffer& source) {
    const char* text = nullptr;
    int32 length = 0;
    if (!ReadTerminatedText(source, &text, &length))
        return false;
    // The offset is already past the whole text, so cutting it here does not disturb the next
    // record. With a size of 8 and a text of 10 characters, 7 are kept and the terminator goes to
    // index 7.
    if (member.size > 0) {
        const int32 kept = length < member.size - 1 ? length : member.size - 1;
        char* array = static_cast<char*>(member.address);
        std::memcpy(array, text, size_t(kept));
        array[kept] = '\0';
    }
    return true;
}

void WriteObjectValue(const ObjectMember& member, CxBuffer& target) {
    // An object that writes nothing would leave its reader taking our next bytes as its counts.
    const int32 start = target.offset;
    if (const Object* object = MemberObject(member))
        object->Flatten(target);
    if (target.offset == start) {
        // These three zeros are what Unflatten reads for an empty object: the item count, the
        // value count and the terminator.
        target.WriteInt32(0);
        target.WriteInt32(0);
        target.WriteInt32(0);
    }
}

bool ReadObjectValue(const ObjectMember& member, CxBuffer& source) {
    // Without an object nobody reads the value, and its length is unknown.
    Object* object = MemberObject(member);
    return object != nullptr && object->Unflatten(source) == kCxOk;
}

void WriteBufferValue(const ObjectMember& member, CxBuffer& target) {
    static_cast<const CxBuffer*>(member.address)->Flatten(target);
}

bool ReadBufferValue(const ObjectMember& member, CxBuffer& source) {
    return static_cast<CxBuffer*>(member.address)->Unflatten(source) == kCxOk;
}

// Starts a dump line: the indent and the member's declaration.
void DumpHead(int32 level, const char* format, const ObjectMember& member) {
    // The format must hold exactly one %s, which takes the member's name. Longer lines are cut to
    // 127 characters.
    char line[128];
    DebugOutputIndent(level);
    std::snprintf(line, sizeof line, format, member.name);
    DebugOutput(line);
}

// Closes the quote that the caller's head line opened, so it must follow one. A null text is shown
// as an empty one.
void DumpQuoted(const char* text) {
    if (text != nullptr)
        DebugOutput(text);
    DebugOutput("\"\n");
}

void DumpInt32(const ObjectMember& member, int32 level) {
    char line[128];
    DebugOutputIndent(level);
    std::snprintf(line, sizeof line, "int32 %s=%d;\n", member.name,
                  *static_cast<const int32*>(member.address));
    DebugOutput(line);
}

void DumpFloat(const ObjectMember& member, int32 level) {
    char line[128];
    DebugOutputIndent(level);
    std::snprintf(line, sizeof line, "float %s=%f;\n", member.name,
                  double(*static_cast<const float*>(member.address)));
    DebugOutput(line);
}

void DumpCString(const ObjectMember& member, int32 level) {
    DumpHead(level, "char *%s=\"", member);
    DumpQuoted(*static_cast<char* const*>(member.address));
}

void DumpCharArray(const ObjectMember& member, int32 level) {
    char line[128];
    DebugOutputIndent(level);
    std::snprintf(line, sizeof line, "char %s[%d]=\"", member.name, member.size);
    DebugOutput(line);
    DumpQuoted(MemberText(member).c_str());
}

void DumpString(const ObjectMember& member, int32 level) {
    DumpHead(level, "CxString %s=\"", member);
    DumpQuoted(static_cast<const CxString*>(member.address)->Text());
}

void DumpObjectMember(const ObjectMember& member, int32 level) {
    const bool byReference = (member.type & kMemberByReference) != 0;
    DumpHead(level, byReference ? "Object *%s:\n" : "Object %s:\n", member);
    // A null object adds nothing below the head line, as DumpObject returns at once for it.
    DumpObject(MemberObject(member), level + 1);
}

void DumpBuffer(const ObjectMember& member, int32 level) {
    DumpHead(level, "CxBuffer %s:\n", member);
    static_cast<const CxBuffer*>(member.address)->Dump(level + 1);
}

// Type indexes of the flattened form.
constexpr uint32 kIndexFloat = 0x03;
constexpr uint32 kIndexInt32 = 0x05;
// No row of the rules table has this index, so Flatten does not write it; SkipValue still passes
// over such a record as a text.
constexpr uint32 kIndexSkippedText = 0x12;
constexpr uint32 kIndexCharArray = 0x13;
constexpr uint32 kIndexObject = 0x18;
constexpr uint32 kIndexString = 0x19;
constexpr uint32 kIndexBuffer = 0x1A;
// Doubles as the mark for types without a flattened form, so no real type may be given index 0.
constexpr uint32 kNoIndex = 0;
// Compared with the whole tag before the tag is split. No ordinary tag can equal it, as none of
// the type indexes is 0xFF.
constexpr uint32 kEndOfRecords = 0xFFFFFFFFu;

// What the framework does with a value member of one type. Null functions: the type takes no part.
struct MemberTypeRules {
    uint32 type;
    // The flattened form's type index, kNoIndex when the type is not flattened.
    uint32 flatIndex;
    // Integers that preference messages hold as int32: the width of one element; 0 for other types.
    int32 integerWidth;
    // Text members are moved through MemberText and SetMemberText, whichever of the three storage
    // forms they use.
    bool isText;
    // Flatten and UnflattenValues call write and read without a null test once the type has an
    // index, so a row with a flatIndex needs both.
    void (*write)(const ObjectMember& member, CxBuffer& target);
    // False when the form is cut short or cannot be read.
    bool (*read)(const ObjectMember& member, CxBuffer& source);
    // Independent of the index: C strings are dumped but not flattened. DumpObject tests this one
    // for null.
    void (*dump)(const ObjectMember& member, int32 level);
};

// One row per member type; a type added here with an index also needs a case in SkipValue if older
// readers are to pass over it. Int64 and double have no index, no integer width and no functions,
// so members of these types can be registered but take no part in the transfers or the dump.
constexpr MemberTypeRules kMemberTypeRules[] = {
    {kMemberTypeInt8, kNoIndex, 1, false, nullptr, nullptr, nullptr},
    {kMemberTypeInt16, kNoIndex, 2, false, nullptr, nullptr, nullptr},
    {kMemberTypeInt32, kIndexInt32, 4, false, WriteInt32Value, ReadInt32Value, DumpInt32},
    {kMemberTypeInt64, kNoIndex, 0, false, nullptr, nullptr, nullptr},
    {kMemberTypeFloat, kIndexFloat, 0, false, WriteFloatValue, ReadFloatValue, DumpFloat},
    {kMemberTypeDouble, kNoIndex, 0, false, nullptr, nullptr, nullptr},
    {kMemberTypeCString, kNoIndex, 0, true, nullptr, nullptr, DumpCString},
    {kMemberTypeCharArray, kIndexCharArray, 0, true, WriteTextValue, ReadCharArrayValue, DumpCharArray},
    {kMemberTypeString, kIndexString, 0, true, WriteTextValue, ReadStringValue, DumpString},
    {kMemberTypeRect, kNoIndex, 0, false, nullptr, nullptr, nullptr},
    {kMemberTypeObject, kIndexObject, 0, false, WriteObjectValue, ReadObjectValue, DumpObjectMember},
    {kMemberTypeBuffer, kIndexBuffer, 0, false, WriteBufferValue, ReadBufferValue, DumpBuffer},
};

// Returned for types missing from the table, so callers of RulesFor get a usable row and need no
// null test.
constexpr MemberTypeRules kUnknownType = {0, kNoIndex, 0, false, nullptr, nullptr, nullptr};

const MemberTypeRules& RulesFor(uint32 baseType) {
    for (const MemberTypeRules& rules : kMemberTypeRules)
        if (rules.type == baseType)
            return rules;
    return kUnknownType;
}

const MemberTypeRules& RulesFor(const ObjectMember& member) {
    return RulesFor(member.BaseType());
}

uint32 TypeIndex(uint32 baseType) {
    return RulesFor(baseType).flatIndex;
}

// A record of a member this object lacks, or whose type changed: passed over by its own type.
bool SkipValue(CxBuffer& source, uint32 index) {
    // The index comes from the record, not from a member. A false result ends the whole read,
    // because without the value's length the start of the next record cannot be found.
    switch (index) {
    // Both values take four bytes, so reading an int32 steps over a float too.
    case kIndexFloat:
    case kIndexInt32: {
        int32 ignored = 0;
        return source.ReadInt32(ignored);
    }
    case kIndexSkippedText:
    case kIndexCharArray:
    case kIndexString: {
        const char* text = nullptr;
        int32 length = 0;
        return ReadTerminatedText(source, &text, &length);
    }
    default:
        // Objects and buffers do not say how long they are.
        return false;
    }
}

// Integer members of more than one element are stored as one byte field.
bool IsIntegerArray(const ObjectMember& member) {
    // Sizes are in bytes: an int32 member of size 8 is an array (8 >= 2 * 4), one of size 4 a
    // single value. Types of width 0 are excluded first, as the size test alone would accept them.
    const int32 width = RulesFor(member).integerWidth;
    return width > 0 && member.size >= 2 * width;
}

bool IsMessageInteger(uint32 baseType) {
    return RulesFor(baseType).integerWidth > 0;
}

// An integer member's element, widened with its sign.
int32 ReadInteger(const ObjectMember& member) {
    // Meant for types that IsMessageInteger accepts: a type of width 0 would land in the default
    // case and be read as an int32.
    switch (RulesFor(member).integerWidth) {
    case 1:
        return *static_cast<const int8*>(member.address);
    case 2:
        return *static_cast<const int16*>(member.address);
    default:
        return *static_cast<const int32*>(member.address);
    }
}

void WriteInteger(const ObjectMember& member, int32 value) {
    // Narrow fields keep the low bits: 300 stored in an int8 member becomes 44.
    switch (RulesFor(member).integerWidth) {
    case 1:
        *static_cast<int8*>(member.address) = int8(value);
        break;
    case 2:
        *static_cast<int16*>(member.address) = int16(value);
        break;
    default:
        *static_cast<int32*>(member.address) = value;
        break;
    }
}

// The member's text as a message field holds it.
std::string MemberText(const ObjectMember& member) {
    switch (member.BaseType()) {
    case kMemberTypeCString: {
        const char* text = *static_cast<char* const*>(member.address);
        // A null pointer counts as an empty text, so callers do not have to tell the two apart.
        return text != nullptr ? text : "";
    }
    case kMemberTypeCharArray: {
        const char* array = static_cast<const char*>(member.address);
        // Stops at the terminator or at the array's end, whichever comes first; a negative size is
        // taken as 0.
        return std::string(array, strnlen(array, size_t(std::max<int32>(member.size, 0))));
    }
    default:
        // Reached by string members, but also by any type that is not text, so callers must check
        // IsTextType first.
        return static_cast<const CxString*>(member.address)->Text();
    }
}

void SetMemberText(const ObjectMember& member, const char* text) {
    switch (member.BaseType()) {
    case kMemberTypeCString: {
        // A new heap copy each time; registering the field with AddOwnedBlock frees the last one.
        const size_t length = std::strlen(text);
        char* copy = static_cast<char*>(AllocateOrAbort(length + 1));
        std::memcpy(copy, text, length + 1);
        *static_cast<char**>(member.address) = copy;
        break;
    }
    case kMemberTypeCharArray: {
        if (member.size <= 0)
            break;
        char* array = static_cast<char*>(member.address);
        std::memset(array, 0, size_t(member.size));
        // Copies at most size - 1 characters; the last byte keeps the zero from memset, so the
        // array stays terminated even when the text is cut.
        std::strncpy(array, text, size_t(member.size - 1));
        break;
    }
    default:
        static_cast<CxString*>(member.address)->SetTo(text);
        break;
    }
}

bool IsTextType(uint32 baseType) {
    return RulesFor(baseType).isText;
}

// Each rectangle of a member gets a preference field of its own: a member named "frame" uses
// "frame_0", "frame_1" and so on.
std::string RectFieldName(const ObjectMember& member, int32 index) {
    char fieldName[64];
    std::snprintf(fieldName, sizeof fieldName, "%s_%d", member.name, index);
    return fieldName;
}

// Calls fn(member) for every value member, in declaration order: the members the preference and message
// transfers carry.
template <typename Fn> void ForEachValueMember(const Object& object, Fn fn) {
    // The callback gets one member at a time, so a return inside it skips that member and not the
    // rest. The record is const, but the field behind its address may be written.
    for (int32 i = 0; i < object.CountMembers(); ++i) {
        const ObjectMember& member = *object.MemberAt(i);
        if (member.kind == kMemberValue)
            fn(member);
    }
}

// An int32 member with a change function hears of the value it was given.
void ReportInt32Change(const ObjectMember& member) {
    // Takes the value from the field, so it must be called after the store. For an array the first
    // element is reported.
    if (member.BaseType() == kMemberTypeInt32 && member.change)
        member.change(*static_cast<const int32*>(member.address));
}

// A preference holds one field per name: storing a value first removes whatever the name held, of any type.
void SetPreference(CxMessage& message, const char* name, const char* text) {
    message.RemoveName(name);
    message.AddString(name, text);
}

void SetPreference(CxMessage& message, const char* name, int32 value) {
    message.RemoveName(name);
    message.AddInt32(name, value);
}

void SetPreference(CxMessage& message, const char* name, float value) {
    message.RemoveName(name);
    message.AddFloat(name, value);
}

void SetPreference(CxMessage& message, const char* name, CxRect rect) {
    message.RemoveName(name);
    message.AddRect(name, rect);
}

void SetPreferenceBuffer(CxMessage& message, const char* name, const void* data, uint32 size) {
    message.RemoveName(name);
    message.AddData(name, kPreferenceBufferType, data, size);
}

} // namespace

// Adds up the characters, shifted by 0, 8 and 16 bits in turn. For "abcd": 0x61 + 0x6200 +
// 0x630000 + 0x64 = 0x6362C5. Characters three places apart can trade places without changing the
// sum, so "dbca" has the same hash. Flattened records identify members by this value, so a change
// here would make stored forms miss their members.
uint32 MemberNameHash(const char* name) {
    static constexpr uint32 kShifts[3] = {0, 8, 16};
    uint32 hash = 0;
    if (name == nullptr)
        return 0;
    for (int32 i = 0; name[i] != '\0'; ++i)
        hash += uint32(uint8(name[i])) << kShifts[i % 3];
    // Only 24 bits are kept, leaving the low byte of a record's tag free for the type index.
    return hash & 0x00FFFFFFu;
}

void ObjectMember::SetName(const char* text) {
    std::memset(name, 0, sizeof name);
    if (text != nullptr)
        std::strncpy(name, text, kNameSize - 1);
    // Hashed from the stored name, not from the argument, so a name that was cut hashes as its cut
    // form.
    nameHash = MemberNameHash(name);
}

// Shares its bytes with the numeric defaults, so a member has either a text default or a binary
// one. Longer texts are cut to leave room for the terminator.
void ObjectMember::SetDefaultText(const char* text) {
    std::memset(defaultValue, 0, sizeof defaultValue);
    if (text != nullptr)
        std::strncpy(reinterpret_cast<char*>(defaultValue), text, kDefaultSize - 1);
}

int32 ObjectMember::DefaultInt32() const {
    // Defaults of narrower types are widened with their sign, as they are stored.
    switch (BaseType()) {
    case kMemberTypeInt8:
        // AddMemberInt8 stored a single byte. A default of -1 is the byte 0xFF, which the cast
        // turns back into -1 and not 255.
        return int8(defaultValue[0]);
    case kMemberTypeInt16: {
        int16 value = 0;
        std::memcpy(&value, defaultValue, sizeof value);
        return value;
    }
    default: {
        int32 value = 0;
        std::memcpy(&value, defaultValue, sizeof value);
        return value;
    }
    }
}

float ObjectMember::DefaultFloat() const {
    float value = 0.0f;
    std::memcpy(&value, defaultValue, sizeof value);
    return value;
}

CxRect ObjectMember::DefaultRect() const {
    CxRect rect;
    std::memcpy(static_cast<void*>(&rect), defaultValue, sizeof rect);
    return rect;
}

ObjectMember::ObjectMember() = default;
ObjectMember::~ObjectMember() = default;

Object::Object() = default;

// Blocks first, then objects; the members, and with them the data items, go with the list.
Object::~Object() {
    if (mMembers == nullptr)
        return;
    const int32 count = mMembers->CountItems();
    for (int32 i = 0; i < count; ++i) {
        // The target is the address of a pointer field, so what gets freed is whatever that field
        // points to now, not what it held at registration. A null field is harmless to both free
        // and delete.
        ObjectMember* member = MemberAt(i);
        if (member->kind == kMemberOwnedBlock && member->target != nullptr)
            std::free(*static_cast<void**>(member->target));
    }
    for (int32 i = 0; i < count; ++i) {
        ObjectMember* member = MemberAt(i);
        if (member->kind == kMemberOwnedObject && member->target != nullptr)
            delete *static_cast<Object**>(member->target);
    }
}

const CxList* Object::MemberList() const {
    return mMembers.get();
}

int32 Object::CountMembers() const {
    return mMembers != nullptr ? mMembers->CountItems() : 0;
}

ObjectMember* Object::MemberAt(int32 index) const {
    return mMembers != nullptr ? mMembers->ItemAt(index) : nullptr;
}

ObjectMember* Object::NewMember(int32 kind) {
    // The list is made at the first registration. Until then mMembers is null, which the other
    // methods take to mean an object without members.
    if (mMembers == nullptr) {
        mMembers = std::make_unique<CxOwningList<ObjectMember>>();
        mMembers->ownsItems = true;
    }
    // The unique_ptr holds the record until the list has it; release then leaves the list as
    // owner, and the caller gets a plain pointer for filling in the rest.
    auto member = std::make_unique<ObjectMember>();
    member->kind = kind;
    mMembers->AddItem(member.get());
    return member.release();
}

// The common path of the AddMember functions. It records the address and the default but does not
// touch the field: a default reaches it when LoadMembers or LoadMembersFromMessage finds no stored
// value. The size is that of the whole field in bytes, so an array of four int32 has size 16.
ObjectMember* Object::AddValueMember(uint32 type, void* address, int32 size, const char* name,
                                     const void* defaultBytes, size_t defaultSize) {
    ObjectMember* member = NewMember(kMemberValue);
    member->type = type;
    member->address = address;
    member->size = size;
    member->SetName(name);
#ifndef NDEBUG
    // Flattened records name their member by this hash alone, so two names sharing it would swap values.
    for (int32 i = 0; i < mMembers->CountItems(); ++i) {
        const ObjectMember* other = MemberAt(i);
        // Registering one name twice passes this test. MemberForTag searches on from its last
        // match, so records of such a pair can go to the two members in turn.
        if (other != member && other->kind == kMemberValue && other->nameHash == member->nameHash &&
            std::strcmp(other->name, member->name) != 0) {
            std::fprintf(stderr, "Object: members \"%s\" and \"%s\" have the same name hash 0x%06X\n",
                         other->name, member->name, unsigned(member->nameHash));
            assert(!"two members of one object have the same name hash");
        }
    }
#endif
    if (defaultBytes != nullptr)
        std::memcpy(member->defaultValue, defaultBytes, std::min(defaultSize, sizeof member->defaultValue));
    return member;
}

void Object::AddMemberInt8(int8* address, int32 size, const char* name, int8 defaultValue) {
    AddValueMember(kMemberTypeInt8, address, size, name, &defaultValue, sizeof defaultValue);
}

void Object::AddMemberInt16(int16* address, int32 size, const char* name, int16 defaultValue) {
    AddValueMember(kMemberTypeInt16, address, size, name, &defaultValue, sizeof defaultValue);
}

void Object::AddMemberInt32(int32* address, int32 size, const char* name, int32 defaultValue) {
    AddValueMember(kMemberTypeInt32, address, size, name, &defaultValue, sizeof defaultValue);
}

void Object::AddMemberInt32WithCallback(int32* address, int32 size, const char* name, int32 defaultValue,
                                        std::function<void(int32)> change) {
    ObjectMember* member =
        AddValueMember(kMemberTypeInt32, address, size, name, &defaultValue, sizeof defaultValue);
    // Attached after registration, so the function is not called with the default here; it first
    // runs when a value is loaded.
    member->change = std::move(change);
}

void Object::AddMemberInt64(int64* address, int32 size, const char* name, int64 defaultValue) {
    AddValueMember(kMemberTypeInt64, address, size, name, &defaultValue, sizeof defaultValue);
}

void Object::AddMemberFloat(float* address, int32 size, const char* name, float defaultValue) {
    AddValueMember(kMemberTypeFloat, address, size, name, &defaultValue, sizeof defaultValue);
}

void Object::AddMemberDouble(double* address, int32 size, const char* name, double defaultValue) {
    AddValueMember(kMemberTypeDouble, address, size, name, &defaultValue, sizeof defaultValue);
}

void Object::AddMemberCString(char** address, int32 size, const char* name, const char* defaultValue) {
    // Passes no default bytes, as the text is copied into the same space by SetDefaultText.
    AddValueMember(kMemberTypeCString, address, size, name)->SetDefaultText(defaultValue);
}

void Object::AddMemberCharArray(char* address, int32 size, const char* name, const char* defaultValue) {
    AddValueMember(kMemberTypeCharArray, address, size, name)->SetDefaultText(defaultValue);
}

void Object::AddMemberString(CxString* address, int32 size, const char* name, const char* defaultValue) {
    AddValueMember(kMemberTypeString, address, size, name)->SetDefaultText(defaultValue);
}

void Object::AddMemberRect(CxRect* address, int32 size, const char* name, CxRect defaultValue) {
    // One default serves all the rectangles of the member.
    AddValueMember(kMemberTypeRect, address, size, name, &defaultValue, sizeof defaultValue);
}

void Object::AddMemberObject(Object* address, int32 size, const char* name, int64 defaultValue) {
    AddValueMember(kMemberTypeObject, address, size, name, &defaultValue, sizeof defaultValue);
}

// Takes the address of the pointer, so the object may be created or replaced after registration.
// This does not make it owned; AddOwnedObject does that for the same pointer field.
void Object::AddMemberObjectPointer(Object** address, const char* name) {
    AddValueMember(kMemberTypeObject | kMemberByReference, address, int32(sizeof(Object*)), name);
}

void Object::AddMemberBuffer(CxBuffer* address, int32 size, const char* name, int64 defaultValue) {
    AddValueMember(kMemberTypeBuffer, address, size, name, &defaultValue, sizeof defaultValue);
}

// Expects the address of the pointer field, not the block: the destructor reads a pointer from
// there and frees it with std::free. A field must be registered once, or its block would be freed
// twice.
void Object::AddOwnedBlock(void* address) {
    NewMember(kMemberOwnedBlock)->target = address;
}

void Object::AddOwnedObject(Object** address) {
    NewMember(kMemberOwnedObject)->target = address;
}

// The record has no address, and its kind keeps it out of the transfers and the dump;
// ValidateMembers is what runs the check.
void Object::AddValidatedMember(const char* name, std::function<bool()> check) {
    ObjectMember* member = NewMember(kMemberValidated);
    member->SetName(name);
    member->check = std::move(check);
}

void Object::AddCollection(DataItem* item) {
    ObjectMember* member = NewMember(kMemberDataItem);
    // The object now owns the item, so it must come from new and must not be deleted by the
    // caller. The target is a second, non-owning pointer to it, which the lookups use. Names are
    // not compared: of two items with one name, FindMemberCollection returns the one added first.
    member->dataItem.reset(item);
    member->target = item;
}

// A null name matches the first data item. The result still belongs to this object and is valid
// until it is removed or the object dies.
DataItem* Object::FindMemberCollection(const char* name) const {
    for (int32 i = 0; i < CountMembers(); ++i) {
        const ObjectMember* member = MemberAt(i);
        if (member->kind != kMemberDataItem || member->target == nullptr)
            continue;
        auto* item = static_cast<DataItem*>(member->target);
        if (name == nullptr || std::strcmp(item->Name(), name) == 0)
            return item;
    }
    return nullptr;
}

void Object::RemoveCollection(const char* name) {
    for (int32 i = 0; i < CountMembers(); ++i) {
        ObjectMember* member = MemberAt(i);
        if (member->kind != kMemberDataItem || member->target == nullptr)
            continue;
        auto* item = static_cast<DataItem*>(member->target);
        if (name == nullptr || std::strcmp(item->Name(), name) == 0) {
            // Taken out of the list, the member is ours; it goes with its data item.
            std::unique_ptr<ObjectMember> removed(member);
            // Has to happen before the return, where the record and its data item are deleted.
            // Pointers handed out by FindMemberCollection for this item are invalid after that.
            mMembers->RemoveItem(i);
            return;
        }
    }
}

// Writes an item count, the data items, a value count, one tagged record per value and a closing
// zero. The counts come before their records, so a first pass counts and the later loops must
// select by the same conditions, or a reader would lose its place. Without a member list nothing
// at all is written.
void Object::Flatten(CxBuffer& target) const {
    if (mMembers == nullptr)
        return;
    const int32 count = mMembers->CountItems();
    int32 itemCount = 0;
    int32 valueCount = 0;
    for (int32 i = 0; i < count; ++i) {
        const ObjectMember* member = MemberAt(i);
        // Items without a value could not be read back, and would end the reader before any value.
        if (member->kind == kMemberDataItem && member->target != nullptr &&
            static_cast<const DataItem*>(member->target)->IsArchivable())
            ++itemCount;
        else if (member->kind == kMemberValue && TypeIndex(member->BaseType()) != kNoIndex)
            ++valueCount;
    }

    target.WriteInt32(itemCount);
    for (int32 i = 0; i < count; ++i) {
        const ObjectMember* member = MemberAt(i);
        if (member->kind == kMemberDataItem && member->target != nullptr &&
            static_cast<const DataItem*>(member->target)->IsArchivable())
            static_cast<const DataItem*>(member->target)->Flatten(target);
    }

    target.WriteInt32(valueCount);
    for (int32 i = 0; i < count; ++i) {
        const ObjectMember* member = MemberAt(i);
        if (member->kind != kMemberValue)
            continue;
        const uint32 index = TypeIndex(member->BaseType());
        if (index == kNoIndex)
            continue;
        // The upper 24 bits name the member and the low byte its type. An int32 member called "ab"
        // has the hash 0x6261 and gets the tag 0x00626105.
        target.WriteInt32(int32((member->nameHash << 8) | index));
        RulesFor(*member).write(*member, target);
    }
    // UnflattenValues reads this word back, after which a nested object's reader stands at the
    // next record of its parent.
    target.WriteInt32(0);
}

// Reads in the order Flatten writes. A failure is not rolled back: data items already added and
// fields already set keep their new values.
int32 Object::Unflatten(CxBuffer& source) {
    // The form of an object without members is empty.
    if (source.Remaining() == 0)
        return kCxOk;
    if (UnflattenDataItems(source) != kCxOk)
        return kCxError;
    return UnflattenValues(source);
}

int32 Object::UnflattenDataItems(CxBuffer& source) {
    int32 itemCount = 0;
    if (!source.ReadInt32(itemCount) || itemCount < 0)
        return kCxError;
    // A data item record takes at least a type and a name terminator.
    if (itemCount > source.Remaining() / 5)
        return kCxError;
    // The test above rejects counts the data cannot hold: with 20 bytes left, at most 4 records
    // are accepted.
    for (int32 i = 0; i < itemCount; ++i) {
        // A rejected or skipped record takes its item with it, as ownership passes to the object
        // only at AddCollection.
        auto item = std::make_unique<DataItem>();
        const int32 recordStart = source.offset;
        if (item->Unflatten(source) != kCxOk) {
            // A whole record without a value (older forms wrote pointer items so) is passed over; a
            // record cut short leaves the read position where it began.
            if (source.offset != recordStart && DataItem::IsValuelessType(item->BaseType()))
                continue;
            return kCxError;
        }
        AddCollection(item.release());
    }
    return kCxOk;
}

// The member a record's tag names, looked for from the one after the last match on, so that records
// written in registration order are found in one step each. Null when none has the tag's name hash.
ObjectMember* Object::MemberForTag(uint32 tag, int32& lastMatched) const {
    // Needs a member list, which UnflattenValues makes sure of. A list emptied by RemoveCollection
    // is fine: the loop does not run, so there is no remainder by zero.
    const int32 count = mMembers->CountItems();
    const int32 start = lastMatched + 1;
    for (int32 step = 0; step < count; ++step) {
        // Wraps around, so the search covers the list once. With 4 members and a last match at 2,
        // the order is 3, 0, 1, 2.
        const int32 i = (start + step) % count;
        ObjectMember* candidate = MemberAt(i);
        // The low byte is left out of the comparison, so a member whose type has changed is still
        // found and the caller can see the difference.
        if (candidate->kind == kMemberValue && (candidate->nameHash << 8) == (tag & 0xFFFFFF00u)) {
            lastMatched = i;
            return candidate;
        }
    }
    // After a miss the next search starts at index 0 again.
    lastMatched = -1;
    return nullptr;
}

int32 Object::UnflattenValues(CxBuffer& source) {
    int32 valueCount = 0;
    if (!source.ReadInt32(valueCount))
        return kCxError;
    if (valueCount <= 0) {
        // The terminator is consumed even when there are no values; otherwise a parent object
        // would take it for the tag of its next record.
        int32 terminator = 0;
        return source.ReadInt32(terminator) ? kCxOk : kCxError;
    }
    // MemberForTag uses the list without a test, so records for an object that has none end the
    // read here.
    if (mMembers == nullptr)
        return kCxError;
    // A record takes at least the four bytes of its tag, so a larger count cannot be true and is
    // refused before the loop.
    if (valueCount > source.Remaining() / 4)
        return kCxError;

    int32 lastMatched = -1;
    for (int32 record = 0; record < valueCount; ++record) {
        uint32 tag = 0;
        if (!source.ReadUInt32(tag))
            return kCxError;
        // Ends the records before the count is used up; one more word must follow and is dropped.
        if (tag == kEndOfRecords) {
            int32 ignored = 0;
            return source.ReadInt32(ignored) ? kCxOk : kCxError;
        }
        const ObjectMember* member = MemberForTag(tag, lastMatched);
        const uint32 index = tag & 0xFFu;
        // A member whose type changed since the form was written is passed over by the record's own type,
        // so the records after it stay in step. A member of a type that is never flattened has no reader:
        // a record naming it with the "not flattened" index is only damage.
        if (member == nullptr || index == kNoIndex || TypeIndex(member->BaseType()) != index) {
            if (!SkipValue(source, index))
                return kCxError;
            continue;
        }
        // The table has a reader here, because the member's index is known to equal the record's
        // nonzero one. Its failure ends the read, as the offset can no longer be relied on to mark
        // a record.
        if (!RulesFor(*member).read(*member, source))
            return kCxError;
    }
    // Only its presence matters; the value is not compared with zero.
    int32 terminator = 0;
    return source.ReadInt32(terminator) ? kCxOk : kCxError;
}

// Reports members whose check returns false to the debug output and changes nothing. Records
// without a check function are passed over.
void Object::ValidateMembers() const {
    for (int32 i = 0; i < CountMembers(); ++i) {
        const ObjectMember* member = MemberAt(i);
        if (member->kind == kMemberValidated && member->check && !member->check()) {
            char line[80];
            std::snprintf(line, sizeof line, "Bad value for data %s:\n", member->name);
            DebugOutput(line);
        }
    }
}

// Prints nothing for a null object or one without members. Object members come back here one level
// deeper through DumpObjectMember, so a chain of them must not lead back to an object already
// being dumped.
void DumpObject(const Object* object, int32 level) {
    if (object == nullptr || object->MemberList() == nullptr)
        return;
    char line[128];
    DebugOutputIndent(level);
    std::snprintf(line, sizeof line, "Dump of object 0x%016llX:\n",
                  static_cast<unsigned long long>(uintptr_t(object)));
    DebugOutput(line);
    for (int32 i = 0; i < object->CountMembers(); ++i) {
        const ObjectMember* member = object->MemberAt(i);
        if (member->kind != kMemberValue)
            continue;
        // The table knows an object reached through a pointer; other types are dumped only as declared.
        if ((member->type & kMemberByReference) != 0 && member->BaseType() != kMemberTypeObject)
            continue;
        if (const auto dump = RulesFor(*member).dump)
            dump(*member, level);
    }
}

// For texts, single integers, floats and rectangles a missing preference is replaced by the
// default, which is also written back, so the preferences hold a value afterwards. Integer arrays
// and objects are left as they are when nothing is stored for them.
void Object::LoadMembers(Context* source) {
    if (mMembers == nullptr || source == nullptr)
        return;
    CxMessage* message = source->EnsurePreferences();
    ForEachValueMember(*this, [&](const ObjectMember& member) {
        const uint32 type = member.BaseType();
        const char* name = member.name;
        if (IsTextType(type)) {
            const char* found = nullptr;
            std::string text;
            if (message->FindString(name, &found, 0) == kCxOk) {
                text = found;
            } else {
                text = member.DefaultText();
                SetPreference(*message, name, text.c_str());
            }
            SetMemberText(member, text.c_str());
        } else if (IsIntegerArray(member)) {
            CxBuffer bytes;
            if (source->FindPreferenceBuffer(name, bytes) == kCxOk) {
                // The shorter of the two lengths counts. Eight stored bytes for an int32 member of
                // size 16 set the first two elements and leave the other two alone.
                const int32 count = std::min(bytes.offset, member.size);
                if (count > 0)
                    std::memcpy(member.address, bytes.buffer, size_t(count));
                ReportInt32Change(member);
            }
        } else if (IsMessageInteger(type)) {
            int32 value = 0;
            if (message->FindInt32(name, &value, 0) != kCxOk) {
                value = member.DefaultInt32();
                SetPreference(*message, name, value);
            }
            WriteInteger(member, value);
            // Runs in the middle of the walk, so a change function must not count on members
            // registered after this one being loaded.
            ReportInt32Change(member);
        } else if (type == kMemberTypeFloat) {
            float value = 0.0f;
            if (message->FindFloat(name, &value, 0) != kCxOk) {
                value = member.DefaultFloat();
                SetPreference(*message, name, value);
            }
            *static_cast<float*>(member.address) = value;
        } else if (type == kMemberTypeRect) {
            auto* rects = static_cast<CxRect*>(member.address);
            // A member of size 32 holds two rectangles, each looked up, and given its default, on
            // its own.
            for (int32 r = 0; r < member.size / 16; ++r) {
                const std::string fieldName = RectFieldName(member, r);
                CxRect rect;
                if (message->FindRect(fieldName.c_str(), &rect, 0) != kCxOk) {
                    rect = member.DefaultRect();
                    SetPreference(*message, fieldName.c_str(), rect);
                }
                rects[r] = rect;
            }
        } else if (type == kMemberTypeObject) {
            Object* object = MemberObject(member);
            const void* data = nullptr;
            uint32 size = 0;
            if (object == nullptr || message->FindData(name, kPreferenceBufferType, &data, &size, 0) != kCxOk)
                return;
            // A private copy: the object's reader must not depend on the message staying unchanged.
            std::vector<uint8> copy;
            if (data != nullptr && size > 0 && size <= uint32(INT32_MAX))
                copy.assign(static_cast<const uint8*>(data), static_cast<const uint8*>(data) + size);
            // Data too large for an int32 length was not copied, so the buffer is empty then and
            // Unflatten returns without touching the object.
            CxBuffer bytes(copy.data(), int32(copy.size()));
            object->Unflatten(bytes);
        }
    });
}

// The counterpart of LoadMembers: field names, the order of the tests and the form chosen for each
// type must match there, or stored values would not be found again.
void Object::StoreMembers(Context* target) {
    if (mMembers == nullptr || target == nullptr)
        return;
    CxMessage* message = target->EnsurePreferences();
    ForEachValueMember(*this, [&](const ObjectMember& member) {
        const uint32 type = member.BaseType();
        const char* name = member.name;
        if (IsTextType(type)) {
            SetPreference(*message, name, MemberText(member).c_str());
        } else if (IsIntegerArray(member)) {
            // The field's bytes are stored as they lie in memory, not element by element.
            SetPreferenceBuffer(*message, name, member.address, uint32(member.size));
        } else if (IsMessageInteger(type)) {
            SetPreference(*message, name, ReadInteger(member));
        } else if (type == kMemberTypeFloat) {
            SetPreference(*message, name, *static_cast<const float*>(member.address));
        } else if (type == kMemberTypeRect) {
            const auto* rects = static_cast<const CxRect*>(member.address);
            for (int32 r = 0; r < member.size / 16; ++r)
                SetPreference(*message, RectFieldName(member, r).c_str(), rects[r]);
        } else if (type == kMemberTypeObject) {
            // A null object, or one without members, leaves this empty. The field is then stored
            // with size 0, replacing an earlier value, and loading it changes nothing.
            CxBuffer bytes;
            if (const Object* object = MemberObject(member))
                object->Flatten(bytes);
            SetPreferenceBuffer(*message, name, bytes.buffer,
                                uint32(bytes.buffer != nullptr ? bytes.offset : 0));
        }
    });
}

// Carries texts, int32 and float members; other types are left alone. A null message gives those
// members their defaults. Unlike LoadMembers it does not write missing values back.
void Object::LoadMembersFromMessage(const CxMessage* message) {
    if (mMembers == nullptr)
        return;
    ForEachValueMember(*this, [&](const ObjectMember& member) {
        const uint32 type = member.BaseType();
        const char* name = member.name;
        if (IsTextType(type)) {
            const char* found = nullptr;
            if (message == nullptr || message->FindString(name, &found, 0) != kCxOk)
                found = member.DefaultText();
            SetMemberText(member, std::string(found).c_str());
        } else if (type == kMemberTypeInt32) {
            int32 value = 0;
            if (message != nullptr && message->FindInt32(name, &value, 0) == kCxOk) {
                *static_cast<int32*>(member.address) = value;
            } else {
                *static_cast<int32*>(member.address) = member.DefaultInt32();
                ReportInt32Change(member);
            }
        } else if (type == kMemberTypeFloat) {
            float value = 0.0f;
            if (message == nullptr || message->FindFloat(name, &value, 0) != kCxOk)
                value = member.DefaultFloat();
            *static_cast<float*>(member.address) = value;
        }
    });
}

void Object::StoreMembersInMessage(CxMessage* message) const {
    if (mMembers == nullptr || message == nullptr)
        return;
    // Adds fields without removing earlier ones of the same name, while LoadMembersFromMessage
    // asks for index 0. The message should therefore not hold these names yet.
    ForEachValueMember(*this, [&](const ObjectMember& member) {
        const uint32 type = member.BaseType();
        if (IsTextType(type))
            message->AddString(member.name, MemberText(member).c_str());
        else if (type == kMemberTypeInt32)
            message->AddInt32(member.name, *static_cast<const int32*>(member.address));
        else if (type == kMemberTypeFloat)
            message->AddFloat(member.name, *static_cast<const float*>(member.address));
    });
}
