/*
 * Keeps a chunked file as a flat list of nodes in file order, each parent directly ahead of its
 * subtree, with depth marking the nesting. Reading goes from OpenTopLevel to ReadChildren, which
 * fills the list and loads only selected contents. For writing, AddChunk inserts nodes, the layout
 * functions derive offsets and sizes and flag what changed, and WriteDirtyChunks stores the
 * flagged nodes. Sample data bypasses the nodes and is tracked by readPosition, bytesWritten and
 * framesWritten. The node at index 0 stands for the whole file and has no header on disk.
 */
#include "BaseClasses/Core/ChunkFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32 kOpenRead = 0x8020;
constexpr int32 kOpenCreate = 0x8322;
constexpr int32 kOpenUpdate = 0x8022;
constexpr int32 kPermissions = 0644;

// The 64-bit type matters: 0xFFFFFFFF becomes 0x100000000 instead of wrapping to 0.
int64 RoundUpToEven(int64 size) {
    return size + (size & 1);
}

} // namespace

uint32 ReadBigEndian32(const uint8* bytes) {
    return (uint32(bytes[0]) << 24) | (uint32(bytes[1]) << 16) | (uint32(bytes[2]) << 8) | uint32(bytes[3]);
}

void StoreBigEndian32(uint32 value, uint8* bytes) {
    bytes[0] = uint8(value >> 24);
    bytes[1] = uint8(value >> 16);
    bytes[2] = uint8(value >> 8);
    bytes[3] = uint8(value);
}

uint32 ReadLittleEndian32(const uint8* bytes) {
    return uint32(bytes[0]) | (uint32(bytes[1]) << 8) | (uint32(bytes[2]) << 16) | (uint32(bytes[3]) << 24);
}

void StoreLittleEndian32(uint32 value, uint8* bytes) {
    bytes[0] = uint8(value);
    bytes[1] = uint8(value >> 8);
    bytes[2] = uint8(value >> 16);
    bytes[3] = uint8(value >> 24);
}

// Only closes and frees: the derived part is already gone here, so pending headers have to be
// written by the derived destructor.
ChunkFile::~ChunkFile() {
    FileClose(handle);
    ReleaseTree();
}

// Contents are released with free, so data handed to AddChunk has to come from malloc or calloc.
// Node pointers kept elsewhere, such as root and dataChunk, are invalid afterwards.
void ChunkFile::ReleaseTree() {
    for (int32 i = 0; i < chunks.CountItems(); ++i) {
        ChunkNode* node = ChunkAt(i);
        std::free(node->data);
        delete node;
    }
    while (chunks.CountItems() > 0)
        chunks.RemoveItemAt(chunks.CountItems() - 1);
}

// Only sizes follow the file's byte order; ids and form types are read and written big-endian in
// both cases, which keeps their letters in order.
uint32 ChunkFile::ReadSize(const uint8* bytes) const {
    return bigEndian ? ReadBigEndian32(bytes) : ReadLittleEndian32(bytes);
}

void ChunkFile::StoreSize(uint32 size, uint8* bytes) const {
    if (bigEndian)
        StoreBigEndian32(size, bytes);
    else
        StoreLittleEndian32(size, bytes);
}

bool ChunkFile::OpenHandle(const char* path, int32 openMode) {
    mode = openMode;
    const int32 flags = openMode == kSoundFileCreate   ? kOpenCreate
                        : openMode == kSoundFileUpdate ? kOpenUpdate
                                                       : kOpenRead;
    handle = FileOpen(path, flags, kPermissions);
    if (handle == kInvalidFileHandle) {
        status = kSoundFileCannotOpen;
        return false;
    }
    status = kSoundFileOk;
    return true;
}

ChunkNode* ChunkFile::AppendNode(uint32 id, uint32 formType, uint32 size, ChunkNode* parent, int64 offset) {
    auto* node = new ChunkNode(id, formType, size, offset, parent, 0, nullptr);
    node->depth = parent != nullptr ? parent->depth + 1 : 0;
    chunks.AddItem(node);
    return node;
}

// Takes ownership of data and lays the whole tree out again, so the new node's dataOffset is valid
// at once and a writer can derive the sample position from it.
ChunkNode* ChunkFile::AddChunk(uint32 id, uint32 formType, uint32 size, ChunkNode* parent, void* data) {
    auto* node = new ChunkNode(id, formType, size, 0, parent, 0, data);
    node->depth = parent != nullptr ? parent->depth + 1 : 0;
    if (parent == nullptr) {
        chunks.AddItem(node);
    } else {
        // Behind the parent's subtree: the first node after the parent that is no deeper than the
        // parent ends it.
        int32 index = chunks.IndexOf(parent);
        int32 insertAt = chunks.CountItems();
        for (int32 i = index + 1; i < chunks.CountItems(); ++i) {
            if (ChunkAt(i)->depth <= parent->depth) {
                insertAt = i;
                break;
            }
        }
        chunks.AddItemAt(node, insertAt);
    }
    LayoutChunks();
    return node;
}

// Assigns offsets to the subtree of the node at index, returns the index behind it and puts the
// children's bytes, headers included, in total. In plain AIFF, FORM content at 8 puts COMM content
// at 20; its 18 bytes plus the next 8-byte header put SSND content at 46.
int32 ChunkFile::LayoutContainer(int32 index, int64* total) {
    ChunkNode* container = ChunkAt(index);
    // Skips the 4-byte form type and the first child's 8-byte header, as dataOffset points to
    // content, behind a header.
    const int64 start = container->dataOffset + 12;
    int64 position = start;
    int32 next = index + 1;
    while (next < chunks.CountItems() && ChunkAt(next)->depth > container->depth) {
        ChunkNode* child = ChunkAt(next);
        if (child->dataOffset != position) {
            child->dataOffset = position;
            child->headerChanged = true;
        }
        if (child->formType != 0) {
            int64 childTotal = 0;
            next = LayoutContainer(next, &childTotal);
            // The form type belongs to the container's size: with COMM (26 bytes) and an SSND
            // without samples (16), FORM gets 4 + 42 = 46 in a file of 54.
            const auto size = uint32(std::min<int64>(4 + childTotal, 0xFFFFFFFFLL));
            if (child->size != size) {
                child->size = size;
                child->headerChanged = true;
            }
            position += 12 + childTotal;
        } else {
            // No rounding happens here, so leaf sizes must already be even.
            position += 8 + int64(child->size);
            ++next;
        }
    }
    *total = position - start;
    return next;
}

int64 ChunkFile::LayoutChunk(ChunkNode* node) {
    const int32 index = chunks.IndexOf(node);
    if (index < 0)
        return 0;
    int64 total = 0;
    LayoutContainer(index, &total);
    return total;
}

void ChunkFile::LayoutChunks() {
    ChunkNode* root = ChunkAt(0);
    if (root == nullptr)
        return;
    // The root's offset of -4 puts the first top-level chunk's content at position 8.
    root->dataOffset = -4;
    int64 total = 0;
    LayoutContainer(0, &total);
    root->size = uint32(std::min<int64>(total, 0xFFFFFFFFLL));
    root->dataOffset = 0;
}

int32 ChunkFile::WriteDirtyChunks() {
    int32 result = 0;
    for (int32 i = 1; i < chunks.CountItems(); ++i) {
        ChunkNode* node = ChunkAt(i);
        if (!node->headerChanged && !node->dataChanged)
            continue;
        uint8 header[12];
        StoreBigEndian32(node->id, header);
        StoreSize(node->size, header + 4);
        uint32 headerLength = 8;
        if (node->formType != 0) {
            StoreBigEndian32(node->formType, header + 8);
            headerLength = 12;
        }
        // The header sits 8 bytes before the content; a container's form type is its first 4
        // content bytes, so 12 bytes go out in one write.
        if (FileWriteAt(handle, node->dataOffset - 8, header, headerLength) != int64(headerLength))
            result = -1;
        node->headerChanged = false;
        if (node->dataChanged && node->data != nullptr) {
            if (FileWriteAt(handle, node->dataOffset, node->data, node->size) != int64(node->size))
                result = -1;
            node->dataChanged = false;
        }
    }
    return result;
}

int32 ChunkFile::IndexOfChunk(uint32 id) const {
    for (int32 i = 0; i < chunks.CountItems(); ++i) {
        if (ChunkAt(i)->id == id)
            return i;
    }
    return -1;
}

// Matches direct children only, by parent pointer; among duplicates the first in file order wins,
// and formType 0 accepts every type.
ChunkNode* ChunkFile::FindChild(const ChunkNode* parent, uint32 id, uint32 formType) const {
    for (int32 i = 0; i < chunks.CountItems(); ++i) {
        ChunkNode* node = ChunkAt(i);
        if (node->parent == parent && node->id == id && (formType == 0 || node->formType == formType))
            return node;
    }
    return nullptr;
}

// index counts accepted children alone: with COMM, NAME, SSND and ANNO under FORM and a filter for
// texts, index 1 is ANNO. Null also comes back for a match whose content was not loaded.
const char* ChunkFile::TextChildAt(const ChunkNode* parent, int32 index, bool (*accept)(uint32 id),
                                   uint32* key) const {
    if (parent == nullptr || index < 0)
        return nullptr;
    int32 seen = 0;
    for (int32 i = 0; i < CountChunks(); ++i) {
        const ChunkNode* node = ChunkAt(i);
        if (node->parent != parent || (accept != nullptr && !accept(node->id)))
            continue;
        if (seen++ == index) {
            if (key != nullptr)
                *key = node->id;
            return static_cast<const char*>(node->data);
        }
    }
    return nullptr;
}

const char* ChunkFile::TextOf(const ChunkNode* parent, uint32 id) const {
    const ChunkNode* node = parent != nullptr ? FindChild(parent, id, 0) : nullptr;
    return node != nullptr ? static_cast<const char*>(node->data) : nullptr;
}

int32 DescribeFormat(const char* word, const SoundFormat* found, char* text, int32 size) {
    if (found == nullptr) {
        std::snprintf(text, size_t(size), "%s [open error]", word);
        return 0;
    }
    std::snprintf(text, size_t(size), "%s %s %d-bit %s @ %d Hz", word, ChannelWord(found->channels),
                  int(found->bitsPerSample), EncodingWord(found->encoding), int(found->sampleRate));
    return 1;
}

ChunkNode* ChunkFile::ParseTopLevel() {
    fileSize = std::max<int64>(FileSeek(handle, 0, 2), 0);
    AppendNode(kFileId, kFileId, 0, nullptr, 0);
    uint8 header[12];
    // A file under 12 bytes keeps just the root; OpenTopLevel still returns true and leaves top
    // null for the caller to test.
    if (FileReadAt(handle, 0, header, sizeof(header)) != int64(sizeof(header)))
        return nullptr;
    // Ends at the declared size or the file's end, whichever comes first: 46 declared in a file
    // cut to 40 bytes gives end 40 and size 32.
    const int64 end = std::min<int64>(8 + RoundUpToEven(ReadSize(header + 4)), fileSize);
    return AppendNode(ReadBigEndian32(header), ReadBigEndian32(header + 8),
                      uint32(std::max<int64>(end - 8, 4)), ChunkAt(0), 8);
}

bool ChunkFile::OpenTopLevel(const char* path, int32 openMode, ChunkNode** top) {
    if (path == nullptr || !OpenHandle(path, openMode) || openMode == kSoundFileCreate)
        return false;
    *top = ParseTopLevel();
    root = ChunkAt(0);
    return true;
}

int64 ChunkFile::ReadSampleFrames(int64 samplesStart, int32 frameSize, void* buffer, int32* frames) {
    const int64 position = samplesStart + readPosition * frameSize;
    const int64 end = dataChunk->dataOffset + int64(dataChunk->size);
    // Takes the smallest of request, remaining chunk and 31-bit limit, then drops a partial frame:
    // 100 frames of 4 bytes with 30 bytes left read 28, which is 7 frames. Past the end the count
    // is not positive and nothing is read.
    int64 bytes = std::min<int64>({int64(*frames) * frameSize, end - position, 0x7FFFFFFFLL});
    bytes -= bytes % frameSize;
    const int64 read = bytes > 0 ? FileReadAt(handle, position, buffer, uint32(bytes)) : 0;
    if (read < frameSize) {
        *frames = 0;
        return -1;
    }
    *frames = int32(read / frameSize);
    readPosition += *frames;
    return read;
}

int64 ChunkFile::BytesToWrite(const void* buffer, int32 frames, int32 frameSize, int64 maxSampleBytes) const {
    if (buffer == nullptr || frames < 1 || mode != kSoundFileCreate || dataChunk == nullptr)
        return -1;
    const int64 bytes = int64(frames) * frameSize;
    if (bytesWritten + bytes > maxSampleBytes || bytes > 0x7FFFFFFFLL)
        return -1;
    return bytes;
}

// Fills the space before the first sample with zeros once; the real headers are written there
// later. The flag is set after success, so a failed attempt is repeated by the next write.
bool ChunkFile::ReserveHeader(int64 samplesStart) {
    if (headerReserved)
        return true;
    const std::vector<uint8> zeros(size_t(samplesStart), 0);
    if (FileWriteAt(handle, 0, zeros.data(), uint32(zeros.size())) != int64(zeros.size()))
        return false;
    headerReserved = true;
    return true;
}

int32 ChunkFile::AppendSamples(int64 samplesStart, const void* bytes, int64 count, int32 frames) {
    const int64 done = FileWriteAt(handle, samplesStart + bytesWritten, bytes, uint32(count));
    if (done != count) {
        if (done > 0)
            bytesWritten += done;
        return -1;
    }
    bytesWritten += count;
    framesWritten += frames;
    return 0;
}

void ChunkFile::ReadChildren(ChunkNode* parent) {
    const int64 end = std::min<int64>(parent->dataOffset + int64(parent->size), fileSize);
    ReadRange(parent, parent->dataOffset + 4, end, parent->formType == kInfoType, parent->depth);
}

// Inside an INFO list load is true and passes down to nested lists, so LoadsChunk is not asked
// there; junk and oversized chunks stay unloaded either way.
void ChunkFile::ReadRange(ChunkNode* parent, int64 position, int64 end, bool load, int32 depth) {
    // Each round advances by at least the 8 header bytes, so chunks of size 0 cannot stall the
    // loop, and kMaxChunks bounds the node count.
    while (position + 8 <= end && chunks.CountItems() < kMaxChunks) {
        uint8 header[8];
        if (FileReadAt(handle, position, header, sizeof(header)) != int64(sizeof(header)))
            return;
        const uint32 id = ReadBigEndian32(header);
        const int64 declared = RoundUpToEven(ReadSize(header + 4));
        const int64 contentStart = position + 8;
        // Every chunk is bounded by its container, which is bounded by the file.
        const int64 contentEnd = std::min(contentStart + declared, end);
        const int64 length = contentEnd - contentStart;
        uint8 formType[4];
        // A list too short for a form type or nested too deeply is kept as a plain leaf.
        if (id == kListId && length >= 4 && depth < kMaxDepth &&
            FileReadAt(handle, contentStart, formType, sizeof(formType)) == int64(sizeof(formType))) {
            const uint32 type = ReadBigEndian32(formType);
            ChunkNode* list = AppendNode(id, type, uint32(length), parent, contentStart);
            ReadRange(list, contentStart + 4, contentEnd, load || type == kInfoType, depth + 1);
        } else {
            ChunkNode* leaf = AppendNode(id, 0, uint32(length), parent, contentStart);
            if ((load || LoadsChunk(id)) && id != kJunkId && length <= int64(kMaxLoadedChunk)) {
                // One byte more than the chunk, zeroed, so loaded texts always end.
                auto* data = static_cast<uint8*>(std::calloc(size_t(length) + 1, 1));
                if (data != nullptr && FileReadAt(handle, contentStart, data, uint32(length)) == length)
                    leaf->data = data;
                else
                    std::free(data);
            }
        }
        // Uses the declared size, not the clipped one; if it reaches past end, the loop stops. An
        // odd size of 5 was rounded to 6, which skips its pad byte.
        position = contentStart + declared;
    }
}
