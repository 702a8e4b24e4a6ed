#pragma once
// A growable byte buffer with one position: the write position while the buffer is filled, the read
// position while it is read. Byte archives (flattened objects, chunk streams, composition files) are
// built in one. Values are stored in the machine's byte order (little-endian).
//
// The fields are public because chunk writers patch sizes at earlier offsets and readers rewind by
// setting `offset`. While a buffer is read, `allocated` is the end of the readable data. Every read is
// bounded by [0, allocated) whatever the fields hold, so a bad `offset` reads zeros, never memory.

#include "CORVEX/UtilityKit/CxTypes.h"

class CxString;

class CxBuffer {
public:
    // The first block a write makes reserves this much beyond what it needs; later growth doubles.
    static constexpr int32 kGrowthReserve = 16384;
    static constexpr uint32 kMagic = FourCC("XBuf");

    // Empty: no block, every field 0.
    CxBuffer() = default;
    // Wraps foreign bytes for reading in place. The bytes are never written or freed by this buffer; a
    // write first copies them into a block of its own.
    CxBuffer(const void* bytes, int32 length);
    virtual ~CxBuffer();

    CxBuffer(const CxBuffer&) = delete;
    CxBuffer& operator=(const CxBuffer&) = delete;
    CxBuffer(CxBuffer&& other) noexcept;
    CxBuffer& operator=(CxBuffer&& other) noexcept;

    // Appends this buffer's 'XBuf' record (magic, allocated, offset, readonly, the first offset bytes).
    virtual void Flatten(CxBuffer& target) const;
    // Replaces this buffer by the 'XBuf' record at the source's offset. -1 when no record is there, the
    // magic differs or the stored length runs past the source's data; the buffer is then unchanged and
    // the source's offset has moved past the magic word only. The restored buffer owns its bytes and its
    // offset stands at its end.
    virtual int32 Unflatten(CxBuffer& source);

    // Appending: each writes at `offset` and advances it. Where the block of its own has room the write
    // is made here, without a call: a composition's image takes millions of them.
    CxBuffer& WriteByte(uint8 value) {
        if (HasRoom(1)) {
            buffer[offset++] = value;
            return *this;
        }
        return WriteBytesGrowing(&value, 1);
    }
    CxBuffer& WriteInt32(int32 value) { return WriteBytes(&value, 4); }
    CxBuffer& WriteInt64(int64 value) { return WriteBytes(&value, 8); }
    CxBuffer& WriteFloat(float value) { return WriteBytes(&value, 4); }
    // The text and its terminator; a null text writes the terminator alone.
    CxBuffer& WriteString(const char* text);
    CxBuffer& WriteBytes(const void* bytes, int32 count) {
        // With room there is no growth, so a source inside the block stays where it is.
        if (count > 0 && HasRoom(count)) {
            __builtin_memmove(buffer + offset, bytes, size_t(count));
            offset += count;
            return *this;
        }
        return WriteBytesGrowing(bytes, count);
    }
    // Appends the other's first `offset` bytes; nothing when the other has no block.
    CxBuffer& Append(const CxBuffer& other);

    // Makes room for `needed` bytes from the start of the block. When the block is missing or too small
    // it is replaced: the first one by `needed` + `extra` bytes, a later one by at least twice the old
    // size. A buffer that had no block starts at offset 0. Bytes beyond the old content read as zeros.
    void EnsureCapacity(int32 needed, int32 extra = kGrowthReserve);
    void Reserve(int32 needed, int32 extra = kGrowthReserve) { EnsureCapacity(needed, extra); }

    // Reading: when the value lies wholly before the end it is stored and `offset` advances (true);
    // otherwise 0 is stored, `offset` stays and the result is false.
    bool ReadInt32(int32& out);
    bool ReadUInt32(uint32& out);
    bool ReadInt64(int64& out);
    bool ReadFloat(float& out);
    // Value form of ReadInt32: 0 at the end.
    int32 ReadInt32();
    // The text at `offset`, up to its terminator or the end of the data; `offset` moves past both. At the
    // end the string becomes empty and `offset` stays.
    CxBuffer& ReadString(CxString& out);
    // Copies `count` bytes when they all lie before the end (true), else copies nothing (false).
    bool ReadBytes(void* out, int32 count);

    // Bytes left between `offset` and the end of the data (0 when `offset` is outside the data).
    int32 Remaining() const;
    // The byte at `offset`, or null when no byte remains.
    const uint8* Current() const;

    // 0, or -1 when the file cannot be opened. Afterwards the readable end is the file's size, `offset` 0
    // and the buffer owns its block. A short read also gives -1 and leaves an empty readable range.
    int32 LoadFromFile(const char* path);
    // Writes the first `offset` bytes, replacing the file. 0, or -1 when the file cannot be created, is a
    // directory, or not every byte was written.
    int32 SaveToFile(const char* path) const;

    // Debugger dumps.
    void Dump(int32 level) const;
    void DumpAsArray(const char* name, int32 bytesPerLine) const;

    uint8* buffer = nullptr;
    int32 allocated = 0;
    int32 offset = 0;
    int32 readonly = 0;

private:
    bool HasRoom(int32 count) const {
        return buffer != nullptr && readonly == 0 && offset >= 0 && int64(allocated) - offset >= count;
    }
    // WriteBytes where the block must be made or grow first.
    CxBuffer& WriteBytesGrowing(const void* bytes, int32 count);
    void Release();
    // Replaces the block by an owned copy of the bytes (which may lie in it); `offset` at their end.
    void ReplaceWithCopy(const uint8* bytes, int32 length);
    // Guarantees a writable, owned block of at least offset + count bytes; false when impossible.
    bool PrepareWrite(int32 count, int32 extra);
    bool Readable(int32 count) const;
};
