#pragma once
// The chunk tree both sound-file formats are built on: one node per chunk of the file (or of the file
// being built), the layout pass that turns the tree into offsets and container sizes, and the write-out
// of changed headers. Item 0 is the root, a pseudo chunk "FILE" standing for the file; the array lists
// the tree depth first. Sample data never passes through the tree: both formats move whole frames between
// the caller and the data chunk's place in the file with the sample helpers below.
//
// Files are untrusted: every chunk is bounded by its container and by the file's length, loaded chunks
// are capped, and the number of chunks and the nesting are limited.

#include "BaseClasses/Core/PointerArray.h"
#include "BaseClasses/Core/SoundFormat.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "CORVEX/UtilityKit/SoundChunk.h"

#include <cstdio>

// The tree's node is the foundation's chunk record; its data offset is the position of the content
// (for a container, of its form type).
using ChunkNode = SoundChunk;

class ChunkFile {
public:
    static constexpr uint32 kFileId = FourCC("FILE");
    static constexpr uint32 kListId = FourCC("LIST");
    static constexpr uint32 kInfoType = FourCC("INFO");
    static constexpr uint32 kJunkId = FourCC("JUNK");
    // Larger chunks are not loaded (their nodes stay, without content).
    static constexpr uint32 kMaxLoadedChunk = 1u << 20;
    static constexpr int32 kMaxChunks = 4096;
    static constexpr int32 kMaxDepth = 8;

    virtual ~ChunkFile();
    ChunkFile(const ChunkFile&) = delete;
    ChunkFile& operator=(const ChunkFile&) = delete;

    int32 Status() const { return status; }
    int32 Mode() const { return mode; }

    // Creates a node behind the parent's other children, runs the layout pass and returns the node. The
    // file object owns the node and data (a malloc'ed block, or null).
    ChunkNode* AddChunk(uint32 id, uint32 formType, uint32 size, ChunkNode* parent, void* data);
    void LayoutChunks();
    // Lays out one container's children; their total length.
    int64 LayoutChunk(ChunkNode* node);
    // Writes every changed header and changed loaded content; -1 on a failed or short write.
    int32 WriteDirtyChunks();
    int32 IndexOfChunk(uint32 id) const;
    ChunkNode* ChunkAt(int32 index) const { return static_cast<ChunkNode*>(chunks.ItemAt(index)); }
    int32 CountChunks() const { return chunks.CountItems(); }

    int64 BytesWritten() const { return bytesWritten; }
    int64 FramesWritten() const { return framesWritten; }

    // The format's chunk ("fmt " or "COMM") and the sample data's chunk ("data" or "SSND").
    ChunkNode* formatChunk = nullptr;
    ChunkNode* dataChunk = nullptr;

protected:
    explicit ChunkFile(bool bigEndianSizes) : bigEndian(bigEndianSizes) {}

    // Opens or creates the handle for the mode; status -1 when that fails.
    bool OpenHandle(const char* path, int32 openMode);
    // Adds the root and the top-level chunk (returned; null when the file holds no chunk header). The
    // caller checks its id and form type, then calls ReadChildren.
    ChunkNode* ParseTopLevel();
    // The opening both formats share: the handle and, for a file that is read, the root and the top-level
    // chunk (top null when the file holds no chunk header). False when there is nothing to parse: the
    // handle could not be opened, or the file is being created.
    bool OpenTopLevel(const char* path, int32 openMode, ChunkNode** top);
    void ReadChildren(ChunkNode* parent);
    // Chunks whose content the format loads while parsing (every chunk inside "LIST"/"INFO" is loaded
    // too, except "JUNK").
    virtual bool LoadsChunk(uint32 id) const = 0;

    uint32 ReadSize(const uint8* bytes) const;
    void StoreSize(uint32 size, uint8* bytes) const;
    // The first child of parent with the id and form type (0 matches any form type).
    ChunkNode* FindChild(const ChunkNode* parent, uint32 id, uint32 formType) const;
    // The loaded content of the index-th child of parent whose id accept takes (null: every id), with
    // the child's id in key; null past the last one.
    const char* TextChildAt(const ChunkNode* parent, int32 index, bool (*accept)(uint32 id),
                            uint32* key) const;
    // The loaded content of parent's first child with the id; null when there is none (or no parent). Only
    // the list's own children count: a chunk of the same id elsewhere in the file is no entry of it.
    const char* TextOf(const ChunkNode* parent, uint32 id) const;
    // Describe for both formats: "<word> stereo 16-bit PCM @ 44100 Hz" into text (size bytes); 1, or 0
    // with an error text.
    template <typename File>
    static int32 DescribeFile(const char* word, const char* path, char* text, int32 size);
    void ReleaseTree();

    // Sample frames: they lie in the file from samplesStart to the end of the data chunk's content.
    // Reads up to *frames whole frames at the read position, which advances (a partial frame at the end of
    // the chunk is not delivered); *frames becomes the frames delivered. The bytes read, or -1 with *frames
    // 0 when not one frame could be read.
    int64 ReadSampleFrames(int64 samplesStart, int32 frameSize, void* buffer, int32* frames);
    // The bytes of frames new frames of frameSize bytes, or -1 when writing them is refused: no buffer, no
    // frame, not a created file, no data chunk, or more than one write of 2 GiB or than the format's size
    // fields hold in all (maxSampleBytes).
    int64 BytesToWrite(const void* buffer, int32 frames, int32 frameSize, int64 maxSampleBytes) const;
    // Before the first samples: zeros where the header goes, which UpdateHeader writes once the sizes are
    // known. False when that write fails.
    bool ReserveHeader(int64 samplesStart);
    // Appends count bytes holding frames frames behind the samples written so far. -1 for a short write,
    // whose bytes still count as written.
    int32 AppendSamples(int64 samplesStart, const void* bytes, int64 count, int32 frames);

    FileHandle handle = kInvalidFileHandle;
    int32 mode = kSoundFileRead;
    PointerArray chunks;
    int32 status = kSoundFileOk;
    int64 fileSize = 0;
    ChunkNode* root = nullptr;
    SoundFormat format;
    bool headerReserved = false;
    int64 readPosition = 0;
    int64 framesWritten = 0;
    int64 bytesWritten = 0;

private:
    ChunkNode* AppendNode(uint32 id, uint32 formType, uint32 size, ChunkNode* parent, int64 offset);
    int32 LayoutContainer(int32 index, int64* total);
    void ReadRange(ChunkNode* parent, int64 position, int64 end, bool load, int32 depth);

    bool bigEndian;
};

// The description of a format read from a file (null: it could not be opened or read).
int32 DescribeFormat(const char* word, const SoundFormat* found, char* text, int32 size);

template <typename File>
int32 ChunkFile::DescribeFile(const char* word, const char* path, char* text, int32 size) {
    if (path == nullptr) {
        if (text != nullptr)
            std::snprintf(text, size_t(size), "%s [prg error]", word);
        return 0;
    }
    if (text == nullptr)
        return 0;
    File file(path, kSoundFileRead);
    return DescribeFormat(word, file.Status() == kSoundFileOk ? file.GetFormat() : nullptr, text, size);
}

// Reads a 32-bit number in big-endian order (chunk ids are kept as FourCC, first character highest).
uint32 ReadBigEndian32(const uint8* bytes);
void StoreBigEndian32(uint32 value, uint8* bytes);
uint32 ReadLittleEndian32(const uint8* bytes);
void StoreLittleEndian32(uint32 value, uint8* bytes);
