/*
 * Keeps a byte block with one position that writes advance and reads follow. Writes pass through
 * PrepareWrite, which refuses an impossible position, and EnsureCapacity, which makes or enlarges
 * an owned block; reads are checked against allocated first. The readonly field also marks
 * ownership: with 0 Release frees the block, otherwise the bytes are borrowed. Growth counts its
 * zeroed spare bytes in allocated, so the length of what was written is offset, and Append,
 * Flatten, SaveToFile and DumpAsArray go by that.
 */
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/Allocate.h"

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "Platform/DebugOutput.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sizes and positions are int32 fields, so no block may exceed 2147483647 bytes. The constant is
// 64 bits wide so that sums can be compared with it before they are narrowed.
constexpr int64 kMaxBlock = std::numeric_limits<int32>::max();

// Asks for one byte at least, so callers may store block[0] even for a size of 0.
uint8* AllocateBlock(int64 size) {
    return static_cast<uint8*>(AllocateOrAbort(size_t(std::max<int64>(size, 1))));
}

} // namespace

// The const is cast away only to fit the field. With readonly set HasRoom stays false, so every
// write reaches EnsureCapacity, which copies the bytes before changing them.
CxBuffer::CxBuffer(const void* bytes, int32 length)
    : buffer(static_cast<uint8*>(const_cast<void*>(bytes))),
      allocated(bytes != nullptr ? std::max<int32>(length, 0) : 0), readonly(1) {}

CxBuffer::~CxBuffer() {
    Release();
}

// The source ends up with a null buffer, so its destructor has nothing to free.
CxBuffer::CxBuffer(CxBuffer&& other) noexcept
    : buffer(std::exchange(other.buffer, nullptr)), allocated(std::exchange(other.allocated, 0)),
      offset(std::exchange(other.offset, 0)), readonly(std::exchange(other.readonly, 0)) {}

CxBuffer& CxBuffer::operator=(CxBuffer&& other) noexcept {
    // Without this test a self-move would free the block and then take over the null that Release
    // left.
    if (this != &other) {
        Release();
        buffer = std::exchange(other.buffer, nullptr);
        allocated = std::exchange(other.allocated, 0);
        offset = std::exchange(other.offset, 0);
        readonly = std::exchange(other.readonly, 0);
    }
    return *this;
}

void CxBuffer::Release() {
    // A block that was loaded with an empty file has allocated 0 but is still ours.
    if (buffer != nullptr && readonly == 0)
        std::free(buffer);
    // Cleared so that a second Release frees nothing. The offset and readonly fields keep their
    // values; callers set them afterwards.
    buffer = nullptr;
    allocated = 0;
}

void CxBuffer::ReplaceWithCopy(const uint8* bytes, int32 length) {
    uint8* block = AllocateBlock(length);
    if (length > 0)
        std::memcpy(block, bytes, size_t(length));
    else
        block[0] = 0;
    // Freed only after the copy, because the bytes may lie in the old block, as when a buffer is
    // unflattened from itself.
    Release();
    buffer = block;
    // The block has room for one byte at least, but only the copied bytes are readable.
    allocated = length;
    offset = length;
    readonly = 0;
}

void CxBuffer::EnsureCapacity(int32 needed, int32 extra) {
    if (buffer == nullptr)
        offset = 0;
    // A borrowed block never passes this test, however large it is, so a caller that goes on to
    // write always gets an owned one.
    if (buffer != nullptr && readonly == 0 && needed <= allocated)
        return;

    // With no block, needed 100 and extra 16384 give 16484 bytes. If 16485 are needed later,
    // needed plus extra is 32869, but doubling gives 32968 and wins.
    int64 size = int64(needed) + std::max<int32>(extra, 0);
    // Doubling after the first block keeps a stream of appends linear in the bytes written.
    if (buffer != nullptr && readonly == 0)
        size = std::max<int64>(size, int64(allocated) * 2);
    // A borrowed block is copied whole even if fewer bytes are needed, so its tail is not lost.
    if (buffer != nullptr && readonly != 0)
        size = std::max<int64>(size, allocated);
    // The upper limit trims only spare room, since needed is itself an int32.
    size = std::clamp<int64>(size, 1, kMaxBlock);

    const int64 keep = buffer != nullptr ? std::min<int64>(std::max<int32>(allocated, 0), size) : 0;
    uint8* block = nullptr;
    if (buffer != nullptr && readonly == 0) {
        // Large blocks are moved by remapping their pages rather than by copying them.
        block = static_cast<uint8*>(ReallocateOrAbort(buffer, size_t(size)));
    } else {
        // The borrowed bytes are left to their owner; only the pointer to them is dropped.
        block = AllocateBlock(size);
        if (keep > 0)
            std::memcpy(block, buffer, size_t(keep));
    }
    // Everything up to allocated counts as readable, so the new tail must be cleared or reads
    // would return leftover memory.
    std::memset(block + keep, 0, size_t(size - keep));
    buffer = block;
    allocated = int32(size);
    readonly = 0;
}

bool CxBuffer::PrepareWrite(int32 count, int32 extra) {
    if (buffer == nullptr)
        offset = 0;
    // Where NDEBUG removes the assert, the test below still refuses the write.
    assert(offset >= 0 && "CxBuffer: write at a negative offset");
    if (offset < 0 || count < 0)
        return false;
    // Summed in 64 bits: offset 2147483647 plus 1 would overflow an int32.
    const int64 needed = int64(offset) + count;
    if (needed > kMaxBlock)
        return false;
    EnsureCapacity(int32(needed), extra);
    return true;
}

CxBuffer& CxBuffer::WriteBytesGrowing(const void* bytes, int32 count) {
    if (count <= 0)
        return *this;
    // The source may lie inside this buffer's own block, which growth replaces.
    const bool inside = buffer != nullptr && static_cast<const uint8*>(bytes) >= buffer &&
                        static_cast<const uint8*>(bytes) < buffer + std::max<int32>(allocated, 0);
    // The distance from the block's start survives growth while the pointer does not: a source at
    // byte 8 is found again at byte 8 of the new block.
    const int64 sourceOffset = inside ? static_cast<const uint8*>(bytes) - buffer : 0;
    if (!PrepareWrite(count, kGrowthReserve))
        return *this;
    const uint8* source = inside ? buffer + sourceOffset : static_cast<const uint8*>(bytes);
    // Source and destination may overlap within one block, which memcpy does not allow.
    std::memmove(buffer + offset, source, size_t(count));
    offset += count;
    return *this;
}

CxBuffer& CxBuffer::WriteString(const char* text) {
    if (text == nullptr)
        return WriteByte(0);
    const size_t length = std::strlen(text);
    // The terminator must fit the int32 count too, so 2147483646 characters is the longest text
    // accepted.
    if (length >= size_t(kMaxBlock))
        return *this;
    return WriteBytes(text, int32(length + 1));
}

CxBuffer& CxBuffer::Append(const CxBuffer& other) {
    if (other.allocated <= 0 || other.buffer == nullptr)
        return *this;
    // Takes what was written, not the capacity: with allocated 16484 and offset 100, 100 bytes are
    // appended.
    const int32 count = std::clamp(other.offset, 0, other.allocated);
    // An empty destination gets a block of exactly count bytes, without the growth reserve, and
    // its old offset is discarded.
    if (buffer == nullptr || allocated <= 0) {
        ReplaceWithCopy(other.buffer, count);
        return *this;
    }
    if (count == 0 || !PrepareWrite(count, 0))
        return *this;
    // Appending a buffer to itself reads from the block that growth may just have replaced.
    const uint8* source = (&other == this) ? buffer : other.buffer;
    std::memmove(buffer + offset, source, size_t(count));
    offset += count;
    return *this;
}

bool CxBuffer::Readable(int32 count) const {
    // At offset == allocated only a count of 0 passes.
    return buffer != nullptr && offset >= 0 && offset <= allocated && int64(allocated) - offset >= count;
}

int32 CxBuffer::Remaining() const {
    if (buffer == nullptr || offset < 0 || offset >= allocated)
        return 0;
    return allocated - offset;
}

const uint8* CxBuffer::Current() const {
    return Remaining() > 0 ? buffer + offset : nullptr;
}

bool CxBuffer::ReadBytes(void* out, int32 count) {
    if (count < 0 || !Readable(count))
        return false;
    if (count > 0)
        std::memcpy(out, buffer + offset, size_t(count));
    offset += count;
    return true;
}

bool CxBuffer::ReadInt32(int32& out) {
    if (ReadBytes(&out, 4))
        return true;
    // The output is set on failure too, so a caller that ignores the result still gets a defined
    // value.
    out = 0;
    return false;
}

bool CxBuffer::ReadUInt32(uint32& out) {
    if (ReadBytes(&out, 4))
        return true;
    out = 0;
    return false;
}

bool CxBuffer::ReadInt64(int64& out) {
    if (ReadBytes(&out, 8))
        return true;
    out = 0;
    return false;
}

bool CxBuffer::ReadFloat(float& out) {
    if (ReadBytes(&out, 4))
        return true;
    out = 0.0f;
    return false;
}

int32 CxBuffer::ReadInt32() {
    int32 value = 0;
    // The result can be dropped because a failed read has already stored 0. With 3 bytes left this
    // returns 0 and offset stays.
    ReadInt32(value);
    return value;
}

CxBuffer& CxBuffer::ReadString(CxString& out) {
    const int32 remaining = Remaining();
    if (remaining <= 0) {
        out.SetTo("");
        return *this;
    }
    const uint8* start = buffer + offset;
    const void* end = std::memchr(start, 0, size_t(remaining));
    const int32 length = end != nullptr ? int32(static_cast<const uint8*>(end) - start) : remaining;
    out.SetTo(reinterpret_cast<const char*>(start), length);
    // Steps over the terminator only if there is one: "ab" plus its zero moves 3 bytes, while "ab"
    // ending the data moves min(3, 2) = 2.
    offset += std::min(length + 1, remaining);
    return *this;
}

void CxBuffer::Flatten(CxBuffer& target) const {
    const bool hasBlock = buffer != nullptr && allocated >= 1;
    const int32 length = hasBlock ? std::clamp(offset, 0, allocated) : 0;
    // Saved first, because when target is this buffer the header writes below change both fields.
    const int32 storedAllocated = allocated;
    const int32 storedReadonly = readonly;
    // Flattening into itself: the header writes would move the content before it is copied.
    std::vector<uint8> selfCopy;
    const uint8* content = buffer;
    if (&target == this && length > 0) {
        selfCopy.assign(buffer, buffer + length);
        content = selfCopy.data();
    }
    // Four words precede the content, in the order Unflatten expects, so 10 bytes of content make
    // a 26-byte record.
    target.WriteInt32(int32(kMagic));
    target.WriteInt32(storedAllocated);
    target.WriteInt32(length);
    target.WriteInt32(storedReadonly);
    if (length > 0 && target.PrepareWrite(length, 0)) {
        std::memcpy(target.buffer + target.offset, content, size_t(length));
        target.offset += length;
    }
}

int32 CxBuffer::Unflatten(CxBuffer& source) {
    uint32 magic = 0;
    if (!source.ReadUInt32(magic) || magic != kMagic)
        return kCxError;
    // The whole record must be present before anything of this buffer is touched.
    if (!source.Readable(12))
        return kCxError;
    int32 header[3];
    std::memcpy(header, source.buffer + source.offset, sizeof header);
    const int32 length = header[1];
    if (length < 0 || int64(source.allocated) - source.offset - 12 < length)
        return kCxError;
    source.offset += 12;
    const uint8* content = source.buffer + source.offset;
    // Moved before the copy: if source is this buffer, ReplaceWithCopy must be the last to set
    // offset.
    source.offset += length;
    // The stream's flag is not trusted: the copy is ours to free.
    ReplaceWithCopy(content, length);
    return kCxOk;
}

int32 CxBuffer::LoadFromFile(const char* path) {
    if (path == nullptr)
        return kCxError;
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0)
        return kCxError;
    struct stat info {};
    // The size limit keeps the cast to int32 exact. Up to here a failure leaves the buffer as it
    // was.
    if (::fstat(fd, &info) != 0 || info.st_size >= kMaxBlock) {
        ::close(fd);
        return kCxError;
    }
    const int32 size = int32(info.st_size);
    // An owned block that is large enough is reused, so repeated loads need not allocate.
    if (buffer == nullptr || readonly != 0 || size > allocated) {
        uint8* block = AllocateBlock(size);
        block[0] = 0;
        Release();
        buffer = block;
    }
    readonly = 0;
    offset = 0;

    const int64 done = FileRead(fd, buffer, uint32(size));
    ::close(fd);
    if (done != size) {
        allocated = 0;
        return kCxError;
    }
    // Also shrinks a reused block's range: a 10-byte file in a 16484-byte block leaves allocated
    // at 10, hiding the older bytes behind it.
    allocated = size;
    return kCxOk;
}

int32 CxBuffer::SaveToFile(const char* path) const {
    if (path == nullptr)
        return kCxError;
    // Written beside the file and renamed over it, so that a failed save leaves the old file whole.
    const int32 count = buffer != nullptr ? std::clamp(offset, 0, std::max<int32>(allocated, 0)) : 0;
    return WriteFileAtomically(path, buffer, size_t(count)) == int64(count) ? kCxOk : kCxError;
}

void CxBuffer::Dump(int32 level) const {
    char line[128];
    DebugOutputIndent(level);
    std::snprintf(line, sizeof line, "CxBuffer @ 0x%016llX:\n",
                  static_cast<unsigned long long>(uintptr_t(this)));
    DebugOutput(line);
    DebugOutputIndent(level + 1);
    std::snprintf(line, sizeof line, "allocated=%d  offset=%d  readonly=%d\n", allocated, offset, readonly);
    DebugOutput(line);
    DebugOutputIndent(level + 1);
    std::snprintf(line, sizeof line, "buffer=0x%016llX", static_cast<unsigned long long>(uintptr_t(buffer)));
    DebugOutput(line);
    DebugOutputIndent(level + 1);
    DebugOutput("\n");
}

void CxBuffer::DumpAsArray(const char* name, int32 bytesPerLine) const {
    const int32 count = buffer != nullptr ? std::clamp(offset, 0, std::max<int32>(allocated, 0)) : 0;
    // A step of 0 or less would keep the loop below from ending.
    const int32 perLine = std::max<int32>(bytesPerLine, 1);
    char header[96];
    // The name is cut to 31 characters so that the line fits its array.
    std::snprintf(header, sizeof header, "uint8 %.31s[%d]={\n", name != nullptr ? name : "", count);
    DebugOutput(header);
    std::string line;
    for (int32 start = 0; start < count; start += perLine) {
        DebugOutput("\t");
        line.clear();
        const int32 end = std::min(start + perLine, count);
        for (int32 i = start; i < end; ++i) {
            char byte[8];
            // The last byte gets no comma: three bytes at two per line print as two with commas,
            // then one without.
            std::snprintf(byte, sizeof byte, i + 1 < count ? "0x%02X," : "0x%02X", unsigned(buffer[i]));
            line += byte;
        }
        line += "\n";
        DebugOutput(line.c_str());
    }
    DebugOutput("};\n");
}
