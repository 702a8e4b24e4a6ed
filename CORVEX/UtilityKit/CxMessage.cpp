/*
 * Stores typed values under names in one ordered table of field records, where several records may
 * share a name and are told apart by index. Add and Replace calls end in AddField and
 * ReplaceField, which check the name, place the bytes and then edit the table; Find and Get calls
 * go through FindEntry and Match. A value lives in its record, in the message's own data area, in
 * a heap block or in an owned nested CxMessage, and copying and releasing must tell these apart.
 */
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/Allocate.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "CORVEX/UtilityKit/CxString.h"

namespace {

// Copies at most width bytes of a stored value into out, so that a shorter value fills only its own bytes.
void CopyOut(const CxMessageField& field, void* out, uint32 width) {
    std::memcpy(out, field.Bytes(), field.size < width ? field.size : width);
}

bool HasTerminator(const CxMessageField& field) {
    return field.size > 0 && static_cast<const char*>(field.Bytes())[field.size - 1] == '\0';
}

} // namespace

// Adds the name up as little-endian 32-bit words, with the last one to three bytes as a partial
// word: "abcde" gives 0x64636261 + 0x65 = 0x646362C6. Swapped words give the same sum, as in
// "abcdefgh" and "efghabcd", so lookups must also compare the text.
uint32 NameHash(const char* name) {
    if (name == nullptr)
        return 0;
    const auto* bytes = reinterpret_cast<const uint8*>(name);
    const size_t length = std::strlen(name);
    uint32 sum = 0;
    size_t i = 0;
    for (; i + 4 <= length; i += 4)
        sum += uint32(bytes[i]) | (uint32(bytes[i + 1]) << 8) | (uint32(bytes[i + 2]) << 16) |
               (uint32(bytes[i + 3]) << 24);
    for (size_t shift = 0; i < length; ++i, shift += 8)
        sum += uint32(bytes[i]) << shift;
    return sum;
}

uint32 NameHash(const CxString& name) {
    return NameHash(name.Text());
}

CxMessage::CxMessage() : CxMessage(0) {}

CxMessage::CxMessage(uint32 code)
    : what(code), callback(nullptr), cookie(nullptr), target(nullptr), mFields(mInlineFields), mCount(0),
      mCapacity(0), mDataUsed(0) {}

CxMessage::CxMessage(const CxMessage& other)
    : what(other.what), callback(other.callback), cookie(other.cookie), target(other.target),
      mFields(mInlineFields), mCount(0), mCapacity(0), mDataUsed(0) {
    CopyFieldsFrom(other);
}

CxMessage& CxMessage::operator=(const CxMessage& other) {
    if (this == &other)
        return *this;
    // Copy first: the source may be nested inside this message and die when it is emptied.
    CxMessage copy(other);
    // The copy owns storage of its own, so emptying this message cannot touch it; its fields are
    // then taken over without a second copy.
    MakeEmpty();
    what = copy.what;
    callback = copy.callback;
    cookie = copy.cookie;
    target = copy.target;
    AdoptFieldsFrom(copy, 0);
    return *this;
}

CxMessage::~CxMessage() {
    ReleaseAll();
}

// Drops the fields only: what, callback, cookie and target keep their values.
void CxMessage::MakeEmpty() {
    ReleaseAll();
    mFields = mInlineFields;
    mCapacity = 0;
    mCount = 0;
}

bool CxMessage::IsInDataArea(const void* pointer) const {
    const auto* p = static_cast<const uint8*>(pointer);
    return p >= mData && p < mData + kDataAreaSize;
}

// Frees by where the value lives: a nested message is deleted, a heap block freed, and a value in
// the data area merely forgotten. Null data means there is nothing outside the record to release.
void CxMessage::ReleaseValue(CxMessageField& field) {
    if (field.data == nullptr)
        return;
    if (field.type == kCxTypeMessage)
        delete static_cast<CxMessage*>(field.data);
    else if (!IsInDataArea(field.data))
        std::free(field.data);
    field.data = nullptr;
}

void CxMessage::ReleaseAll() {
    for (uint32 i = 0; i < mCount; ++i)
        ReleaseValue(mFields[i]);
    if (mFields != mInlineFields)
        std::free(mFields);
    // Leaves the table pointer for the caller to reset; the destructor does not need it.
}

// Makes a deep copy into a message that has no fields yet. The records are copied whole first, so
// each data pointer still leads into other until the loop gives it a place of its own.
void CxMessage::CopyFieldsFrom(const CxMessage& other) {
    // Judged by the count, not by other's table: a heap table whose remaining fields fit inline is
    // copied into the inline one.
    if (other.mCount > kInlineFields) {
        mFields = static_cast<CxMessageField*>(
            AllocateOrAbort(ArrayBytesOrAbort(other.mCapacity, sizeof(CxMessageField))));
        mCapacity = other.mCapacity;
    }
    std::memcpy(mFields, other.mFields, size_t(other.mCount) * sizeof(CxMessageField));
    mDataUsed = other.mDataUsed;
    std::memcpy(mData, other.mData, mDataUsed);
    for (uint32 i = 0; i < other.mCount; ++i) {
        CxMessageField& field = mFields[i];
        if (field.data == nullptr)
            continue;
        if (other.IsInDataArea(field.data)) {
            // Keeps the offset: a value 40 bytes into other.mData goes 40 bytes into this mData,
            // where the memcpy above has already put its bytes.
            field.data = mData + (static_cast<uint8*>(field.data) - other.mData);
        } else if (field.type == kCxTypeMessage) {
            field.data = new CxMessage(*static_cast<const CxMessage*>(field.data));
        } else {
            void* block = AllocateOrAbort(field.size);
            std::memcpy(block, field.data, field.size);
            field.data = block;
        }
    }
    mCount = other.mCount;
}

// Bytes below firstDataByte are not copied, so the caller must have put them into this data area
// already; operator= passes 0 and takes all.
void CxMessage::AdoptFieldsFrom(CxMessage& other, uint32 firstDataByte) {
    // This message is empty and on its inline table; other gives up its values without copying them.
    if (other.mDataUsed > firstDataByte)
        std::memcpy(mData + firstDataByte, other.mData + firstDataByte, other.mDataUsed - firstDataByte);
    mDataUsed = other.mDataUsed;
    if (other.mFields != other.mInlineFields) {
        mFields = other.mFields;
        mCapacity = other.mCapacity;
        // With its table pointer and count reset, other's destructor neither frees the table nor
        // releases values that now belong here.
        other.mFields = other.mInlineFields;
        other.mCapacity = 0;
    } else {
        std::memcpy(mInlineFields, other.mInlineFields, size_t(other.mCount) * sizeof(CxMessageField));
    }
    mCount = other.mCount;
    other.mCount = 0;
    for (uint32 i = 0; i < mCount; ++i) {
        CxMessageField& field = mFields[i];
        if (field.data != nullptr && other.IsInDataArea(field.data))
            field.data = mData + (static_cast<uint8*>(field.data) - other.mData);
    }
}

// Returns the table position of the index-th field with this name and type, or -1. With int32
// fields a, b, a, index 1 for a gives position 2. Under kCxTypeAny the index counts across types.
// Index -1 means the first match only when minusOneIsFirst is set, as FindEntry does; the editing
// methods do not.
int32 CxMessage::Match(uint32 hash, const char* name, uint32 type, int32 index, bool minusOneIsFirst) const {
    if (index == -1 && minusOneIsFirst)
        index = 0;
    if (index < 0)
        return -1;
    int32 number = 0;
    for (uint32 i = 0; i < mCount; ++i) {
        const CxMessageField& field = mFields[i];
        if (field.hash == hash && (field.type == type || type == kCxTypeAny) &&
            std::strcmp(field.name, name) == 0) {
            if (number == index)
                return int32(i);
            ++number;
        }
    }
    return -1;
}

// Guarantees a free record past mCount, which the shift in AddField needs. mCapacity is 0 on the
// inline table, so that case is tested against kInlineFields instead.
void CxMessage::MakeRoom() {
    uint32 capacity;
    if (mFields == mInlineFields) {
        if (mCount < kInlineFields)
            return;
        capacity = kFieldGrowth;
    } else {
        if (mCount < mCapacity)
            return;
        capacity = mCapacity + kFieldGrowth;
    }
    MoveTable(capacity);
}

void CxMessage::ReserveFields(uint32 count) {
    if (count <= Capacity())
        return;
    // Rounds up to a multiple of kFieldGrowth: kFieldGrowth + 1 fields give 2 * kFieldGrowth. The
    // 64-bit sum keeps a huge count from wrapping to a small table; if the table would be too
    // large, the old one simply stays.
    const uint64 capacity = (uint64(count) + kFieldGrowth - 1) / kFieldGrowth * kFieldGrowth;
    if (capacity > 0xFFFFFFFFu / sizeof(CxMessageField))
        return;
    MoveTable(uint32(capacity));
}

// Records hold no pointers into themselves, so they move as plain bytes. Pointers to a record, or
// to a name or value inside one, are stale afterwards. capacity must be at least mCount.
void CxMessage::MoveTable(uint32 capacity) {
    auto* table =
        static_cast<CxMessageField*>(AllocateOrAbort(ArrayBytesOrAbort(capacity, sizeof(CxMessageField))));
    std::memcpy(table, mFields, size_t(mCount) * sizeof(CxMessageField));
    if (mFields != mInlineFields)
        std::free(mFields);
    mFields = table;
    mCapacity = capacity;
}

// Copies the value to its home and returns the pointer for field.data; null means it went into
// inRecord, where up to 16 bytes fit, such as a rect of four floats. A nested message is not
// copied: the field takes over the pointer.
void* CxMessage::PlaceValue(uint32 type, uint32 size, const void* data, uint8 (&inRecord)[16]) {
    std::memset(inRecord, 0, sizeof inRecord);
    if (type == kCxTypeMessage)
        return const_cast<void*>(data);
    if (size <= sizeof inRecord) {
        if (size > 0)
            std::memcpy(inRecord, data, size);
        return nullptr;
    }
    // The last byte of the data area is never handed out.
    if (size < kDataAreaSize - mDataUsed) {
        // With 20 bytes left, a value of 19 goes here and one of 20 goes to the heap.
        uint8* place = mData + mDataUsed;
        std::memcpy(place, data, size);
        mDataUsed += size;
        return place;
    }
    void* block = AllocateOrAbort(size);
    std::memcpy(block, data, size);
    return block;
}

namespace {

// The checks every stored field passes; fills the record's name (zero-padded) on success.
bool AcceptField(const char* name, uint32 type, uint32 size, const void* data, char (&recordName)[32]) {
    // Reads at most 32 bytes, so an overlong name is rejected without a search for its end. name
    // must not be null; both callers turn null into an empty name, which is accepted.
    const size_t length = strnlen(name, sizeof recordName);
    if (length > size_t(kCxMaxFieldName) || type == kCxTypeAny)
        return false;
    if (type == kCxTypeMessage ? data == nullptr : (data == nullptr && size > 0))
        return false;
    std::memset(recordName, 0, sizeof recordName);
    std::memcpy(recordName, name, length);
    return true;
}

} // namespace

// Inserts before the index-th field of the same name and type, or appends when index is negative
// or there is no such field. With two values of a, index 1 puts the new one between them. A nested
// message passed as data belongs to this call from the start and is deleted if the field is
// rejected.
CxMessageField* CxMessage::AddField(const char* name, uint32 type, int32 index, uint32 size,
                                    const void* data) {
    if (name == nullptr)
        name = "";
    // The name and the value may lie inside this message, so both are copied before the table moves.
    char recordName[32];
    if (!AcceptField(name, type, size, data, recordName)) {
        if (type == kCxTypeMessage)
            delete static_cast<const CxMessage*>(data);
        return nullptr;
    }
    const uint32 hash = NameHash(recordName);
    uint8 inRecord[16];
    void* placed = PlaceValue(type, size, data, inRecord);
    MakeRoom();

    uint32 position = mCount;
    if (index >= 0 && mCount > 0) {
        const int32 match = Match(hash, recordName, type, index, false);
        if (match >= 0)
            position = uint32(match);
    }
    std::memmove(&mFields[position + 1], &mFields[position],
                 size_t(mCount - position) * sizeof(CxMessageField));
    CxMessageField& field = mFields[position];
    field.type = type;
    field.hash = hash;
    field.size = size;
    field.data = placed;
    std::memcpy(field.value, inRecord, sizeof inRecord);
    std::memcpy(field.name, recordName, sizeof recordName);
    ++mCount;
    return &field;
}

// Overwrites the index-th field of exactly this name and type and keeps its place in the table.
// With a negative index or no match the value is appended instead. A nested message is owned from
// the start, as in AddField.
CxMessageField* CxMessage::ReplaceField(const char* name, uint32 type, int32 index, uint32 size,
                                        const void* data) {
    if (name == nullptr)
        name = "";
    char recordName[32];
    if (!AcceptField(name, type, size, data, recordName)) {
        if (type == kCxTypeMessage)
            delete static_cast<const CxMessage*>(data);
        return nullptr;
    }
    const uint32 hash = NameHash(recordName);
    const int32 match = (index < 0 || mCount == 0) ? -1 : Match(hash, recordName, type, index, false);
    if (match < 0)
        return AddField(recordName, type, -1, size, data);

    // The new value is placed before the old one is released: it may be a part of it.
    uint8 inRecord[16];
    void* placed = PlaceValue(type, size, data, inRecord);
    CxMessageField& field = mFields[match];
    ReleaseValue(field);
    field.type = type;
    field.hash = hash;
    field.size = size;
    field.data = placed;
    std::memcpy(field.value, inRecord, sizeof inRecord);
    std::memcpy(field.name, recordName, sizeof recordName);
    return &field;
}

// Unlike the lookups, this does not take -1 for the first field: a negative index fails. Later
// values of the same name and type move down one index.
int32 CxMessage::RemoveData(const char* name, uint32 type, int32 index) {
    if (name == nullptr)
        name = "";
    const int32 match = Match(NameHash(name), name, type, index, false);
    if (match < 0)
        return kCxError;
    ReleaseValue(mFields[match]);
    std::memmove(&mFields[match], &mFields[match + 1],
                 size_t(mCount - uint32(match) - 1) * sizeof(CxMessageField));
    --mCount;
    return kCxOk;
}

void CxMessage::RemoveName(const char* name) {
    if (name == nullptr)
        name = "";
    // The name may be a record's own (from GetInfo), which moves as fields are removed.
    char ownName[kCxMaxFieldName + 1] = {};
    const size_t length = strnlen(name, sizeof ownName);
    if (length > size_t(kCxMaxFieldName))
        return;
    std::memcpy(ownName, name, length);
    name = ownName;
    const uint32 hash = NameHash(name);
    uint32 i = 0;
    while (i < mCount) {
        CxMessageField& field = mFields[i];
        if (field.hash == hash && std::strcmp(field.name, name) == 0) {
            ReleaseValue(field);
            std::memmove(&mFields[i], &mFields[i + 1], size_t(mCount - i - 1) * sizeof(CxMessageField));
            // The next field has slid into slot i, so i stays put; advancing would skip the second
            // of two neighbours with the same name.
            --mCount;
        } else {
            ++i;
        }
    }
}

const CxMessageField* CxMessage::FindEntry(const char* name, uint32 type, int32 index) const {
    if (name == nullptr)
        name = "";
    const int32 match = Match(NameHash(name), name, type, index, true);
    return match < 0 ? nullptr : &mFields[match];
}

CxMessageField* CxMessage::FindEntry(const char* name, uint32 type, int32 index) {
    return const_cast<CxMessageField*>(static_cast<const CxMessage*>(this)->FindEntry(name, type, index));
}

// Both outputs are optional and are set even when no field is found: the owner is this message,
// and the name comes back as passed in, null included.
CxMessageField* CxMessage::LocateField(const char* name, uint32 type, int32 index, CxMessage** owner,
                                       const char** outName) {
    if (owner != nullptr)
        *owner = this;
    if (outName != nullptr)
        *outName = name;
    return FindEntry(name, type, index);
}

namespace {

bool SameName(const CxMessageField& a, const CxMessageField& b) {
    return a.hash == b.hash && std::strcmp(a.name, b.name) == 0;
}

// The fields from `from` on with the name and type of fields[from].
int32 CountValues(const CxMessageField* fields, uint32 from, uint32 count) {
    int32 values = 0;
    for (uint32 j = from; j < count; ++j)
        values += (fields[j].type == fields[from].type && SameName(fields[j], fields[from])) ? 1 : 0;
    return values;
}

} // namespace

// One pass over the table: each name's entry is found by a hash of the whole name, so the listing stays
// linear however many fields share one name or one NameHash.
std::vector<CxMessageNameInfo> CxMessage::Names(uint32 type) const {
    std::vector<CxMessageNameInfo> names;
    std::unordered_map<std::string_view, size_t> entries;
    entries.reserve(mCount);
    for (uint32 i = 0; i < mCount; ++i) {
        const CxMessageField& field = mFields[i];
        if (type != kCxTypeAny && field.type != type)
            continue;
        // A name is listed with the type of its first accepted field, and only fields of that type
        // add to the count: a stored as int32, float, int32 gives one entry, int32 with count 2.
        const auto [entry, added] = entries.try_emplace(std::string_view(field.name), names.size());
        if (added)
            names.push_back({field.name, field.type, 1});
        else if (names[entry->second].type == field.type)
            ++names[entry->second].count;
    }
    return names;
}

uint32 CxMessage::CountNames(uint32 type) const {
    return uint32(Names(type).size());
}

// index counts distinct names, not fields. The whole list is built on each call, so a loop over
// index makes a full pass per name, where Names needs one.
int32 CxMessage::GetInfo(uint32 type, int32 index, const char** name, uint32* foundType, int32* count) const {
    if (index < 0)
        return kCxError;
    const std::vector<CxMessageNameInfo> names = Names(type);
    if (size_t(index) >= names.size())
        return kCxError;
    const CxMessageNameInfo& info = names[size_t(index)];
    if (name != nullptr)
        *name = info.name;
    if (foundType != nullptr)
        *foundType = info.type;
    if (count != nullptr)
        *count = info.count;
    return kCxOk;
}

int32 CxMessage::GetInfo(const char* name, uint32* foundType, int32* count) const {
    // Cleared first, so a missing name reads as count 0; foundType keeps its old value in that
    // case.
    if (count != nullptr)
        *count = 0;
    const CxMessageField* first = FindEntry(name, kCxTypeAny, 0);
    if (first == nullptr)
        return kCxError;
    if (foundType != nullptr)
        *foundType = first->type;
    if (count != nullptr)
        *count = CountValues(mFields, uint32(first - mFields), mCount);
    return kCxOk;
}

// Add family.

namespace {

// The Add and Replace families store values alike and differ only in the field operation they hand on:
// AddField or ReplaceField.
using FieldOperation = CxMessageField* (CxMessage::*)(const char* name, uint32 type, int32 index, uint32 size,
                                                      const void* data);

// The address of the local value is enough, as the field operation copies the bytes before it
// returns. T sets the stored width, so it must fit the type code.
template <typename T>
CxMessage& StoreScalar(CxMessage& message, FieldOperation store, const char* name, uint32 type, int32 index,
                       T value) {
    (message.*store)(name, type, index, sizeof value, &value);
    return message;
}

CxMessage& StoreRect(CxMessage& message, FieldOperation store, const char* name, CxRect rect, int32 index) {
    const float edges[4] = {rect.left, rect.top, rect.right, rect.bottom};
    (message.*store)(name, kCxTypeRect, index, sizeof edges, edges);
    return message;
}

CxMessage& StoreString(CxMessage& message, FieldOperation store, const char* name, const char* text,
                       int32 index) {
    // Null is stored as an empty string of one byte. The terminator is stored too, so "abc" takes
    // 4 bytes; FindString refuses a value without it.
    if (text == nullptr)
        text = "";
    (message.*store)(name, kCxTypeString, index, uint32(std::strlen(text) + 1), text);
    return message;
}

// A bool is stored as one byte, 1 or 0.
CxMessage& StoreBool(CxMessage& message, FieldOperation store, const char* name, bool value, int32 index) {
    return StoreScalar(message, store, name, kCxTypeBool, index, uint8(value ? 1 : 0));
}

// A call with kCxTypeMessage changes nothing and still returns the message: the field operation
// would otherwise treat data as a CxMessage it owns and delete it later.
CxMessage& StoreData(CxMessage& message, FieldOperation store, const char* name, uint32 type,
                     const void* data, uint32 size, int32 index) {
    // Raw bytes are never taken for a nested message.
    if (type != kCxTypeMessage)
        (message.*store)(name, type, index, size, data);
    return message;
}

} // namespace

// Like the rest of the family, this returns the message for chaining even when the field was
// rejected, so the result does not show whether the value was stored.
CxMessage& CxMessage::AddRect(const char* name, CxRect rect, int32 index) {
    return StoreRect(*this, &CxMessage::AddField, name, rect, index);
}

CxMessage& CxMessage::AddPoint(const char* name, CxPoint point, int32 index) {
    const float xy[2] = {point.x, point.y};
    AddField(name, kCxTypePoint, index, sizeof xy, xy);
    return *this;
}

CxMessage& CxMessage::AddString(const char* name, const char* text, int32 index) {
    return StoreString(*this, &CxMessage::AddField, name, text, index);
}

CxMessage& CxMessage::AddString(const char* name, const CxString& text, int32 index) {
    return AddString(name, text.Text(), index);
}

CxMessage& CxMessage::AddInt8(const char* name, int8 value, int32 index) {
    return StoreScalar(*this, &CxMessage::AddField, name, kCxTypeInt8, index, value);
}

CxMessage& CxMessage::AddInt16(const char* name, int16 value, int32 index) {
    return StoreScalar(*this, &CxMessage::AddField, name, kCxTypeInt16, index, value);
}

CxMessage& CxMessage::AddInt32(const char* name, int32 value, int32 index) {
    return StoreScalar(*this, &CxMessage::AddField, name, kCxTypeInt32, index, value);
}

CxMessage& CxMessage::AddInt64(const char* name, int64 value, int32 index) {
    return StoreScalar(*this, &CxMessage::AddField, name, kCxTypeInt64, index, value);
}

CxMessage& CxMessage::AddBool(const char* name, bool value, int32 index) {
    return StoreBool(*this, &CxMessage::AddField, name, value, index);
}

CxMessage& CxMessage::AddFloat(const char* name, float value, int32 index) {
    return StoreScalar(*this, &CxMessage::AddField, name, kCxTypeFloat, index, value);
}

// Stores the address alone; the message neither copies nor frees what it points to.
CxMessage& CxMessage::AddPointer(const char* name, const void* pointer, int32 index) {
    return StoreScalar(*this, &CxMessage::AddField, name, kCxTypePointer, index, pointer);
}

CxMessage& CxMessage::AddMessage(const char* name, const CxMessage& message, int32 index) {
    // The copy is made before AddField runs, so a message can be added to itself; AddField then
    // owns the copy.
    AddField(name, kCxTypeMessage, index, kNominalNestedSize, new CxMessage(message));
    return *this;
}

CxMessage& CxMessage::AddData(const char* name, uint32 type, const void* data, uint32 size, int32 index) {
    return StoreData(*this, &CxMessage::AddField, name, type, data, size, index);
}

// Find family.

int32 CxMessage::FindRect(const char* name, CxRect* rect, int32 index) const {
    const CxMessageField* field = FindEntry(name, kCxTypeRect, index);
    if (field == nullptr)
        return kCxError;
    if (rect != nullptr) {
        // Starts from the caller's edges, so a stored value of only 8 bytes changes left and top
        // and leaves right and bottom as they were.
        float edges[4] = {rect->left, rect->top, rect->right, rect->bottom};
        CopyOut(*field, edges, sizeof edges);
        *rect = CxRect(edges[0], edges[1], edges[2], edges[3]);
    }
    return kCxOk;
}

int32 CxMessage::FindPoint(const char* name, CxPoint* point, int32 index) const {
    const CxMessageField* field = FindEntry(name, kCxTypePoint, index);
    if (field == nullptr)
        return kCxError;
    if (point != nullptr) {
        float xy[2] = {point->x, point->y};
        CopyOut(*field, xy, sizeof xy);
        *point = CxPoint(xy[0], xy[1]);
    }
    return kCxOk;
}

// Hands out a pointer into the message, not a copy. A value whose last byte is not zero is
// reported as missing, since a reader could run past its end.
int32 CxMessage::FindString(const char* name, const char** text, int32 index) const {
    const CxMessageField* field = FindEntry(name, kCxTypeString, index);
    if (field == nullptr || !HasTerminator(*field))
        return kCxError;
    if (text != nullptr)
        *text = static_cast<const char*>(field->Bytes());
    return kCxOk;
}

namespace {

// A null value asks only whether the field exists. A stored value shorter than T overwrites just
// the leading bytes, so the caller should set the variable first, as the Get family does.
template <typename T> int32 FindScalar(const CxMessageField* field, T* value) {
    if (field == nullptr)
        return kCxError;
    if (value != nullptr)
        CopyOut(*field, value, sizeof(T));
    return kCxOk;
}

} // namespace

int32 CxMessage::FindInt8(const char* name, int8* value, int32 index) const {
    return FindScalar(FindEntry(name, kCxTypeInt8, index), value);
}

int32 CxMessage::FindInt16(const char* name, int16* value, int32 index) const {
    return FindScalar(FindEntry(name, kCxTypeInt16, index), value);
}

// The type must match exactly: a value added as int16 is not found here, and nothing is converted.
int32 CxMessage::FindInt32(const char* name, int32* value, int32 index) const {
    return FindScalar(FindEntry(name, kCxTypeInt32, index), value);
}

int32 CxMessage::FindInt64(const char* name, int64* value, int32 index) const {
    return FindScalar(FindEntry(name, kCxTypeInt64, index), value);
}

int32 CxMessage::FindBool(const char* name, bool* value, int32 index) const {
    const CxMessageField* field = FindEntry(name, kCxTypeBool, index);
    if (field == nullptr)
        return kCxError;
    // Read as a byte: an image may hold any byte value, and only 0 and 1 are valid bools.
    if (value != nullptr && field->size > 0)
        *value = static_cast<const uint8*>(field->Bytes())[0] != 0;
    return kCxOk;
}

int32 CxMessage::FindFloat(const char* name, float* value, int32 index) const {
    return FindScalar(FindEntry(name, kCxTypeFloat, index), value);
}

int32 CxMessage::FindDouble(const char* name, double* value, int32 index) const {
    return FindScalar(FindEntry(name, kCxTypeDouble, index), value);
}

int32 CxMessage::FindPointer(const char* name, void** pointer, int32 index) const {
    return FindScalar(FindEntry(name, kCxTypePointer, index), pointer);
}

// Assigns a copy and leaves the nested original with this message. Assignment copies its source
// first, so message may even be the one that contains the field.
int32 CxMessage::FindMessage(const char* name, CxMessage* message, int32 index) const {
    const CxMessageField* field = FindEntry(name, kCxTypeMessage, index);
    if (field == nullptr)
        return kCxError;
    if (message != nullptr)
        *message = *field->Nested();
    return kCxOk;
}

int32 CxMessage::FindColor(const char* name, CxColor* color, int32 index) const {
    const CxMessageField* field = FindEntry(name, kCxTypeColor, index);
    if (field == nullptr)
        return kCxError;
    if (color != nullptr) {
        uint8 bytes[sizeof(CxColor)];
        // Loads the caller's colour first because its first byte must survive: the stored bytes go
        // in from the second byte on.
        std::memcpy(bytes, color, sizeof bytes);
        CopyOut(*field, bytes + 1, sizeof bytes - 1);
        std::memcpy(color, bytes, sizeof bytes);
    }
    return kCxOk;
}

// For a nested message *data is the CxMessage itself, otherwise the stored bytes. Both stay owned
// by this message, so the caller must not free them.
int32 CxMessage::FindData(const char* name, uint32 type, const void** data, uint32* size, int32 index) const {
    const CxMessageField* field = FindEntry(name, type, index);
    if (field == nullptr)
        return kCxError;
    if (data != nullptr)
        *data = field->type == kCxTypeMessage ? field->data : field->Bytes();
    if (size != nullptr)
        *size = field->size;
    return kCxOk;
}

// Get family.

CxRect CxMessage::GetRect(const char* name, int32 index) const {
    // The Get family starts from a zero value and ignores the Find result, so a missing field and
    // a stored zero look the same; use Find where the difference matters.
    CxRect rect(0, 0, 0, 0);
    FindRect(name, &rect, index);
    return rect;
}

CxPoint CxMessage::GetPoint(const char* name, int32 index) const {
    CxPoint point(0, 0);
    FindPoint(name, &point, index);
    return point;
}

// Null means no such string, or one without a terminator; a stored empty string comes back as "".
// The pointer must not be used once the field is gone.
const char* CxMessage::GetString(const char* name, int32 index) const {
    const char* text = nullptr;
    FindString(name, &text, index);
    return text;
}

int16 CxMessage::GetInt16(const char* name, int32 index) const {
    int16 value = 0;
    FindInt16(name, &value, index);
    return value;
}

int32 CxMessage::GetInt32(const char* name, int32 index) const {
    int32 value = 0;
    FindInt32(name, &value, index);
    return value;
}

bool CxMessage::GetBool(const char* name, int32 index) const {
    bool value = false;
    FindBool(name, &value, index);
    return value;
}

float CxMessage::GetFloat(const char* name, int32 index) const {
    float value = 0.0f;
    FindFloat(name, &value, index);
    return value;
}

double CxMessage::GetDouble(const char* name, int32 index) const {
    double value = 0.0;
    FindDouble(name, &value, index);
    return value;
}

void* CxMessage::GetPointer(const char* name, int32 index) const {
    void* pointer = nullptr;
    FindPointer(name, &pointer, index);
    return pointer;
}

// Replace family.

CxMessage& CxMessage::ReplaceRect(const char* name, CxRect rect, int32 index) {
    return StoreRect(*this, &CxMessage::ReplaceField, name, rect, index);
}

CxMessage& CxMessage::ReplaceString(const char* name, const char* text, int32 index) {
    return StoreString(*this, &CxMessage::ReplaceField, name, text, index);
}

CxMessage& CxMessage::ReplaceInt32(const char* name, int32 value, int32 index) {
    return StoreScalar(*this, &CxMessage::ReplaceField, name, kCxTypeInt32, index, value);
}

CxMessage& CxMessage::ReplaceBool(const char* name, bool value, int32 index) {
    return StoreBool(*this, &CxMessage::ReplaceField, name, value, index);
}

CxMessage& CxMessage::ReplaceFloat(const char* name, float value, int32 index) {
    return StoreScalar(*this, &CxMessage::ReplaceField, name, kCxTypeFloat, index, value);
}

CxMessage& CxMessage::ReplacePointer(const char* name, const void* pointer, int32 index) {
    return StoreScalar(*this, &CxMessage::ReplaceField, name, kCxTypePointer, index, pointer);
}

// The copy is taken first, so message may be the nested one being replaced, or this message
// itself.
CxMessage& CxMessage::ReplaceMessage(const char* name, const CxMessage& message, int32 index) {
    ReplaceField(name, kCxTypeMessage, index, 0, new CxMessage(message));
    return *this;
}

CxMessage& CxMessage::ReplaceData(const char* name, uint32 type, const void* data, uint32 size, int32 index) {
    return StoreData(*this, &CxMessage::ReplaceField, name, type, data, size, index);
}
