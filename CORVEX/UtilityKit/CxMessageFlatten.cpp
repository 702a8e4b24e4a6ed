// The flattened byte image of a CxMessage. Every number is a 32-bit word in the writer's byte order:
//   header: magic 'XMSG', total size, what
//   record: S (value bytes; a nested message's image size), type, N (name room: length + 1 rounded up
//           to 4), the name with its terminator and zero padding, the value with zero padding to 4
//   terminator: a zero word where the next S would be.
// The reader takes images of either byte order and trusts nothing in them.

#include <cstring>

#include "CORVEX/UtilityKit/CxMessage.h"

namespace {

constexpr uint32 kHeaderSize = 12;
constexpr uint32 kRecordHeaderSize = 12;
constexpr uint32 kTerminatorSize = 4;

uint64 RoundUp4(uint64 value) {
    return (value + 3) & ~uint64(3);
}

uint32 NameRoom(const char* name) {
    return uint32(RoundUp4(std::strlen(name) + 1));
}

void Store32(uint8* at, uint32 value) {
    std::memcpy(at, &value, sizeof value);
}

uint32 Load32(const uint8* at, bool swapped) {
    uint32 value;
    std::memcpy(&value, at, sizeof value);
    return swapped ? __builtin_bswap32(value) : value;
}

// How a value of the type is reversed when the image has the other byte order: `count` words of
// `width` bytes from its start. Types not listed (bytes, texts, pointers, raw data) stay as they are.
struct Reversal {
    uint32 width;
    uint32 count;
};

Reversal ReversalOf(uint32 type) {
    switch (type) {
    case kCxTypeDouble:
    case kCxTypeInt64:
    case kCxTypeUInt64:
    case kCxTypeOffset:
        return {8, 1};
    case kCxTypeFloat:
    case kCxTypeInt32:
    case kCxTypeUInt32:
        return {4, 1};
    case kCxTypeInt16:
    case kCxTypeUInt16:
        return {2, 1};
    case kCxTypePoint:
        return {4, 2};
    case kCxTypeRect:
        return {4, 4};
    default:
        return {0, 0};
    }
}

void ReverseValue(uint8* value, uint32 size, uint32 type) {
    const Reversal reversal = ReversalOf(type);
    // A value shorter than its type (stored through AddData) is left as it is.
    if (reversal.count == 0 || size < reversal.width * reversal.count)
        return;
    for (uint32 i = 0; i < reversal.count; ++i) {
        uint8* word = value + i * reversal.width;
        for (uint32 a = 0, b = reversal.width - 1; a < b; ++a, --b) {
            const uint8 t = word[a];
            word[a] = word[b];
            word[b] = t;
        }
    }
}

bool Carried(const CxMessageField& field) {
    // S = 0 would read as the terminator, so a value without bytes cannot travel.
    return field.type == kCxTypeMessage || field.size > 0;
}

} // namespace

class CxMessage::Image {
public:
    enum class Result { kRead, kUnknownMagic, kDamaged };

    static uint64 Size(const CxMessage& message) {
        uint64 total = kHeaderSize + kTerminatorSize;
        for (uint32 i = 0; i < message.mCount; ++i) {
            const CxMessageField& field = message.mFields[i];
            if (!Carried(field))
                continue;
            total += kRecordHeaderSize + NameRoom(field.name);
            total += field.type == kCxTypeMessage ? Size(*field.Nested()) : RoundUp4(field.size);
        }
        return total;
    }

    static bool Write(const CxMessage& message, uint8* buffer, uint32 size, int32 depth) {
        if (depth > kMaxNesting)
            return false;
        const uint64 end = size & ~uint32(3);
        if (end < kHeaderSize)
            return false;
        Store32(buffer, kImageMagic);
        Store32(buffer + 4, size);
        Store32(buffer + 8, message.what);
        uint64 at = kHeaderSize;
        for (uint32 i = 0; i < message.mCount; ++i) {
            const CxMessageField& field = message.mFields[i];
            if (!Carried(field))
                continue;
            const CxMessage* nested = field.Nested();
            const uint32 nameRoom = NameRoom(field.name);
            const uint64 valueRoom = nested != nullptr ? Size(*nested) : RoundUp4(field.size);
            if (kRecordHeaderSize + nameRoom + valueRoom > end - at)
                return false;
            uint8* record = buffer + at;
            Store32(record, nested != nullptr ? uint32(valueRoom) : field.size);
            Store32(record + 4, field.type);
            Store32(record + 8, nameRoom);
            // Record names are zero-padded to their 32 bytes, so the padding comes with them.
            std::memcpy(record + kRecordHeaderSize, field.name, nameRoom);
            uint8* value = record + kRecordHeaderSize + nameRoom;
            if (nested != nullptr) {
                if (!Write(*nested, value, uint32(valueRoom), depth + 1))
                    return false;
            } else {
                std::memcpy(value, field.Bytes(), field.size);
                std::memset(value + field.size, 0, size_t(valueRoom - field.size));
            }
            at += kRecordHeaderSize + nameRoom + valueRoom;
        }
        if (end - at < kTerminatorSize)
            return false;
        Store32(buffer + at, 0);
        return true;
    }

    // The number of records before the terminator, or before the first one that does not fit; only a hint
    // for the table's size, so that a large image does not regrow it thousands of times.
    static uint32 CountRecords(const uint8* image, uint32 length, bool swapped) {
        uint32 count = 0;
        uint64 at = kHeaderSize;
        while (length - at >= kRecordHeaderSize) {
            const uint32 valueSize = Load32(image + at, swapped);
            if (valueSize == 0)
                break;
            at += kRecordHeaderSize + (Load32(image + at + 8, swapped) & ~uint32(3)) + RoundUp4(valueSize);
            if (at > length)
                break;
            ++count;
        }
        return count;
    }

    // Reads the fields of the image into `into`, which is empty; on failure `into` may hold a part.
    static Result Read(CxMessage& into, const uint8* image, uint32 length, int32 depth) {
        if (length < sizeof(uint32))
            return Result::kDamaged;
        bool swapped;
        const uint32 magic = Load32(image, false);
        if (magic == kImageMagic)
            swapped = false;
        else if (magic == __builtin_bswap32(kImageMagic))
            swapped = true;
        else
            return Result::kUnknownMagic;
        if (length < kHeaderSize + kTerminatorSize)
            return Result::kDamaged;
        into.what = Load32(image + 8, swapped);
        into.ReserveFields(CountRecords(image, length, swapped));

        uint64 at = kHeaderSize;
        for (;;) {
            if (length - at < sizeof(uint32))
                return Result::kDamaged;
            const uint32 valueSize = Load32(image + at, swapped);
            if (valueSize == 0)
                return Result::kRead;
            if (length - at < kRecordHeaderSize)
                return Result::kDamaged;
            const uint32 type = Load32(image + at + 4, swapped);
            const uint32 nameRoom = Load32(image + at + 8, swapped) & ~uint32(3);
            const uint64 nameAt = at + kRecordHeaderSize;
            if (nameRoom > length - nameAt)
                return Result::kDamaged;
            const char* name = reinterpret_cast<const char*>(image + nameAt);
            const uint32 nameLimit = nameRoom < kCxMaxFieldName + 1 ? nameRoom : kCxMaxFieldName + 1;
            if (std::memchr(name, 0, nameLimit) == nullptr)
                return Result::kDamaged; // no room, no terminator, or a name too long for a record
            const uint64 valueAt = nameAt + nameRoom;
            const uint64 next = valueAt + RoundUp4(valueSize);
            if (next > length)
                return Result::kDamaged;
            const uint8* value = image + valueAt;

            if (type == kCxTypeMessage) {
                if (depth >= kMaxNesting)
                    return Result::kDamaged;
                auto* nested = new CxMessage;
                const Result result = Read(*nested, value, valueSize, depth + 1);
                if (result == Result::kRead) {
                    into.AddField(name, kCxTypeMessage, -1, swapped ? 0 : kNominalNestedSize, nested);
                } else {
                    delete nested;
                    if (result == Result::kDamaged)
                        return result;
                    // A nested image of unknown kind is left out; the rest is read.
                }
            } else {
                if (type == kCxTypeString && value[valueSize - 1] != 0)
                    return Result::kDamaged;
                CxMessageField* field = into.AddField(name, type, -1, valueSize, value);
                if (field == nullptr)
                    return Result::kDamaged; // 'ANYT' is never a stored type
                if (swapped)
                    ReverseValue(static_cast<uint8*>(field->Bytes()), valueSize, type);
            }
            at = next;
        }
    }
};

uint32 CxMessage::FlattenedSize() const {
    const uint64 size = Image::Size(*this);
    return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32(size);
}

int32 CxMessage::Flatten(void* buffer, uint32 size) const {
    if (buffer == nullptr)
        return kCxError;
    return Image::Write(*this, static_cast<uint8*>(buffer), size, 0) ? kCxOk : kCxError;
}

int32 CxMessage::Unflatten(const void* image, uint32 length) {
    if (image == nullptr)
        return kCxError;
    // Read aside and take the fields over only when the whole image is sound. The copy starts where this
    // message's data area stands, so that values land where adding them here would have put them.
    CxMessage read(what);
    read.mDataUsed = mDataUsed;
    if (Image::Read(read, static_cast<const uint8*>(image), length, 0) != Image::Result::kRead)
        return kCxError;
    const uint32 firstDataByte = mDataUsed;
    MakeEmpty();
    what = read.what;
    AdoptFieldsFrom(read, firstDataByte);
    return kCxOk;
}
