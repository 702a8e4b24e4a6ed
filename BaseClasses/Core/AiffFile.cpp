/*
 * Reads and writes big-endian sound files by keeping their chunks as a node tree. Open parses the
 * tree and picks out the COMM, SSND and FVER nodes, after which ReadFrames streams samples from
 * SSND. For a new file, SetFormat builds the tree and has to run before WriteFrames, which appends
 * samples behind a zeroed header area. UpdateHeader then writes the real sizes and the frame
 * count; the destructor calls it too.
 */
#include "BaseClasses/Core/AiffFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Leaves room in the 32-bit SSND size field for the 8 bytes of offset and block size and for a pad
// byte.
constexpr int64 kMaxSampleBytes = 0xFFFFFFFFLL - 64;
constexpr char kNotCompressed[] = "not compressed";
constexpr uint32 kNone = FourCC("NONE");

struct TextKey {
    uint32 info;
    uint32 chunk;
};
constexpr TextKey kTextKeys[] = {
    {FourCC("INAM"), AiffFile::kNameId},
    {FourCC("IART"), AiffFile::kAuthorId},
    {FourCC("ICOP"), AiffFile::kCopyrightId},
    {FourCC("ICMT"), AiffFile::kAnnotationId},
};

uint32 ChunkForKey(uint32 key) {
    for (const TextKey& entry : kTextKeys) {
        if (entry.info == key)
            return entry.chunk;
    }
    return 0;
}

bool IsTextChunk(uint32 id) {
    return id == AiffFile::kNameId || id == AiffFile::kAuthorId || id == AiffFile::kCopyrightId ||
           id == AiffFile::kAnnotationId;
}

uint16 ReadBigEndian16(const uint8* bytes) {
    return uint16((bytes[0] << 8) | bytes[1]);
}

void StoreBigEndian16(uint16 value, uint8* bytes) {
    bytes[0] = uint8(value >> 8);
    bytes[1] = uint8(value);
}

int32 EncodingOfCompression(uint32 type) {
    if (type == kNone || type == FourCC("twos") || type == FourCC("sowt"))
        return kEncodingPcm;
    if (type == FourCC("fl32") || type == FourCC("FL32"))
        return kEncodingFloat;
    if (type == FourCC("ulaw"))
        return kEncodingULaw;
    if (type == FourCC("alaw"))
        return kEncodingALaw;
    if (type == FourCC("ima4"))
        return kEncodingAdpcm;
    return kEncodingUnknown;
}

} // namespace

// Splits the rate into sign, 15-bit exponent and 64-bit mantissa. For 44100, frexp gives exponent
// 16 and fraction 0.6729, so the stored exponent is 16398 (0x400E), the high word is 44100 * 65536
// = 0xAC440000 and the low word is 0.
void RateToExtended(double rate, uint8 bytes[10]) {
    std::memset(bytes, 0, 10);
    if (rate == 0.0)
        return;
    uint16 sign = 0;
    if (rate < 0) {
        sign = 0x8000;
        rate = -rate;
    }
    int exponent = 0;
    double fraction = std::isfinite(rate) ? std::frexp(rate, &exponent) : 0.0;
    uint32 high = 0, low = 0;
    int32 stored;
    if (!std::isfinite(rate) || exponent > 16384) {
        stored = 0x7FFF;
    } else {
        // The format's bias is 16383 for a mantissa in [1, 2); frexp returns a fraction in [0.5,
        // 1), so its exponent is one higher and 16382 is added.
        stored = exponent + 16382;
        if (stored < 0) {
            fraction = std::ldexp(fraction, stored);
            stored = 0;
        }
        const double scaledHigh = std::floor(std::ldexp(fraction, 32));
        high = uint32(scaledHigh);
        low = uint32(std::floor(std::ldexp(std::ldexp(fraction, 32) - scaledHigh, 32)));
    }
    StoreBigEndian16(uint16(stored | sign), bytes);
    StoreBigEndian32(high, bytes + 2);
    StoreBigEndian32(low, bytes + 6);
}

int32 ExtendedToRate(const uint8 bytes[10]) {
    const uint16 head = ReadBigEndian16(bytes);
    const int32 exponent = head & 0x7FFF;
    const uint32 high = ReadBigEndian32(bytes + 2);
    const uint32 low = ReadBigEndian32(bytes + 6);
    if (exponent == 0 && high == 0 && low == 0)
        return 0;
    if (exponent == 0x7FFF)
        return 0;
    // The mantissa's top bit counts as 1, so the high word is scaled by 2^(exponent - 16383 - 31)
    // and the low word by 2^32 less. Exponent 16398 with high word 0xAC440000 gives 0xAC440000 /
    // 65536 = 44100.
    double value = std::ldexp(double(high), exponent - 16414) + std::ldexp(double(low), exponent - 16446);
    if (head & 0x8000)
        value = -value;
    // Converting an out-of-range double to int32 is undefined in C++, so the range is tested
    // first; fractions just below -2147483648 still truncate to it.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return 0;
    return int32(value);
}

AiffFile::AiffFile(const char* path, int32 openMode) : ChunkFile(true) {
    if (path != nullptr)
        Open(path, openMode);
}

AiffFile::~AiffFile() {
    // Has to come before the base destructor closes the handle. It does nothing for files opened
    // in another mode than create.
    UpdateHeader();
    std::free(extra);
}

void DeleteAiffFile(AiffFile* file) {
    delete file;
}

bool AiffFile::LoadsChunk(uint32 id) const {
    return id == kCommonId || id == kCommentsId || IsTextChunk(id);
}

int32 AiffFile::Open(const char* path, int32 openMode) {
    ChunkNode* top = nullptr;
    // In create mode this is false although the status is kSoundFileOk: there is nothing to parse,
    // and SetFormat builds the tree.
    if (!OpenTopLevel(path, openMode, &top))
        return status;
    if (top == nullptr || top->id != kFormId || (top->formType != kAiffType && top->formType != kAifcType)) {
        status = kSoundFileWrongForm;
        return status;
    }
    form = top;
    flags = top->formType == kAifcType ? kAifcFlag : 0;
    ReadChildren(form);
    formatChunk = FindChild(form, kCommonId, 0);
    dataChunk = FindChild(form, kSoundId, 0);
    version = FindChild(form, kVersionId, 0);
    if (formatChunk != nullptr && (!DecodeCommon(formatChunk, &format) || format.encoding != kEncodingPcm))
        status = kSoundFileUnsupported;
    return status;
}

bool AiffFile::DecodeCommon(const ChunkNode* chunk, SoundFormat* out) {
    // Channels, frames, bits and the 10-byte rate: anything shorter cannot be read.
    if (chunk == nullptr || chunk->data == nullptr || chunk->size < kPlainCommonSize)
        return false;
    const auto* bytes = static_cast<const uint8*>(chunk->data);
    out->channels = int16(ReadBigEndian16(bytes));
    out->bitsPerSample = int16(ReadBigEndian16(bytes + 6));
    out->sampleRate = ExtendedToRate(bytes + 8);
    // The compression type occupies bytes 18 to 21, so a COMM chunk under 22 bytes is plain AIFF
    // and counts as PCM.
    out->encoding = chunk->size >= 22 ? EncodingOfCompression(ReadBigEndian32(bytes + 18)) : kEncodingPcm;
    return out->FrameSize() > 0;
}

SoundFormat* AiffFile::GetFormat() {
    return DecodeCommon(formatChunk, &format) ? &format : nullptr;
}

int32 AiffFile::ReadFrames(void* buffer, int32* frames) {
    if (frames == nullptr || *frames < 0 || buffer == nullptr || mode == kSoundFileCreate)
        return -1;
    const int32 frameSize = format.FrameSize();
    if (status != kSoundFileOk || readPosition < 0 || formatChunk == nullptr || dataChunk == nullptr ||
        frameSize <= 0 || dataChunk->size < 8) {
        *frames = 0;
        return -1;
    }
    // Behind the offset and block-size fields; the offset field is not applied.
    const int64 read = ReadSampleFrames(dataChunk->dataOffset + 8, frameSize, buffer, frames);
    if (read < 0)
        return -1;
    SwapInt16Words(buffer, buffer, int32(read / 2));
    return 0;
}

// Converts a copy in extra, so the caller's buffer stays unchanged. Before SetFormat there is no
// COMM chunk and the call returns -1.
int32 AiffFile::WriteFrames(const void* buffer, int32 frames) {
    SoundFormat written;
    if (!DecodeCommon(formatChunk, &written))
        return -1;
    const int64 bytes = BytesToWrite(buffer, frames, written.FrameSize(), kMaxSampleBytes);
    if (bytes < 0)
        return -1;
    // In plain AIFF the COMM content lies at 20 and takes 18 bytes, the 8-byte SSND header follows
    // at 38, and its content at 46 puts the first sample at 54.
    const int64 samplesStart = dataChunk->dataOffset + 8;
    if (!ReserveHeader(samplesStart))
        return -1;
    if (extraCapacity < bytes) {
        void* grown = std::malloc(size_t(bytes));
        if (grown == nullptr)
            return -1;
        std::free(extra);
        extra = grown;
        extraCapacity = int32(bytes);
    }
    std::memcpy(extra, buffer, size_t(bytes));
    SwapInt16Words(extra, extra, int32(bytes / 2));
    return AppendSamples(samplesStart, extra, bytes, frames);
}

int32 AiffFile::SetFormat(const SoundFormat* newFormat, bool aifc) {
    if (newFormat == nullptr)
        return 0;
    switch (newFormat->encoding) {
    case kEncodingUnknown:
    case kEncodingFloat:
    case kEncodingULaw:
    case kEncodingALaw:
    case kEncodingAdpcm:
        return kSoundFileUnsupported;
    default:
        break;
    }
    // The format can be set once; with an accepted encoding, later calls and calls on a parsed
    // file return 0 without a change.
    if (formatChunk != nullptr || CountChunks() > 0)
        return 0;
    flags = aifc ? kAifcFlag : 0;
    // The root must be the first node, since the layout starts at index 0. The calls below follow
    // the file order, with SSND last so that texts added later fall behind the samples and do not
    // move them.
    root = AddChunk(kFileId, kFileId, 0, nullptr, nullptr);
    form = AddChunk(kFormId, aifc ? kAifcType : kAiffType, 4, root, nullptr);
    if (aifc) {
        auto* stamp = static_cast<uint8*>(std::calloc(5, 1));
        StoreBigEndian32(kAifcVersion1, stamp);
        version = AddChunk(kVersionId, 0, 4, form, stamp);
    }
    const uint32 commonSize = aifc ? kAifcCommonSize : kPlainCommonSize;
    auto* common = static_cast<uint8*>(std::calloc(commonSize + 1, 1));
    StoreBigEndian16(uint16(newFormat->channels), common);
    StoreBigEndian16(uint16(newFormat->bitsPerSample), common + 6);
    RateToExtended(newFormat->sampleRate, common + 8);
    if (aifc) {
        StoreBigEndian32(kNone, common + 18);
        // A counted string: 1 length byte, 14 characters and a pad byte fill bytes 22 to 37 of the
        // 38.
        common[22] = uint8(sizeof(kNotCompressed) - 1);
        std::memcpy(common + 23, kNotCompressed, sizeof(kNotCompressed) - 1);
    }
    formatChunk = AddChunk(kCommonId, 0, commonSize, form, common);
    dataChunk = AddChunk(kSoundId, 0, 8, form, nullptr);
    format = *newFormat;
    return 0;
}

int32 AiffFile::UpdateHeader() {
    if (mode != kSoundFileCreate || dataChunk == nullptr || formatChunk == nullptr)
        return 0;
    const int64 soundSize = bytesWritten + 8;
    // The size includes the pad byte, as the layout adds up sizes without rounding: 101 sample
    // bytes give 109, stored as 110.
    dataChunk->size = uint32(soundSize + (soundSize & 1));
    dataChunk->headerChanged = true;
    LayoutChunks();
    StoreBigEndian32(uint32(framesWritten), static_cast<uint8*>(formatChunk->data) + 2);
    formatChunk->headerChanged = true;
    formatChunk->dataChanged = true;
    if (version != nullptr)
        version->dataChanged = true;
    int32 result = WriteDirtyChunks();
    // The offset and block-size fields, and the pad byte of an odd sample count.
    const uint8 zeros[8] = {};
    if (FileWriteAt(handle, dataChunk->dataOffset, zeros, sizeof(zeros)) != int64(sizeof(zeros)))
        result = -1;
    if ((bytesWritten & 1) != 0 &&
        FileWriteAt(handle, dataChunk->dataOffset + 8 + bytesWritten, zeros, 1) != 1)
        result = -1;
    return result;
}

int32 AiffFile::AddText(uint32 key, const char* text) {
    const uint32 id = ChunkForKey(key);
    if (id == 0 || text == nullptr || form == nullptr)
        return -1;
    const size_t length = std::strlen(text);
    if (length >= kMaxLoadedChunk)
        return -1;
    // Counts the terminator and rounds up to even: "abc" takes 4 bytes, "abcd" takes 6.
    const auto size = uint32(length + 1 + ((length + 1) & 1));
    auto* data = static_cast<char*>(std::calloc(size + 1, 1));
    if (data == nullptr)
        return -1;
    std::memcpy(data, text, length);
    // The tree now owns data and frees it in ReleaseTree. A key added twice gives two chunks, of
    // which GetText returns the first.
    ChunkNode* node = AddChunk(id, 0, size, form, data);
    node->headerChanged = true;
    node->dataChanged = true;
    return 0;
}

const char* AiffFile::GetText(uint32 key) const {
    const uint32 id = ChunkForKey(key);
    return id != 0 ? TextOf(form, id) : nullptr;
}

// key receives the chunk id, such as "NAME", rather than the INFO key that GetText takes.
const char* AiffFile::GetTextAt(int32 index, uint32* key) const {
    return TextChildAt(form, index, IsTextChunk, key);
}

int32 AiffFile::Describe(const char* path, char* text) {
    return DescribeFile<AiffFile>("AIFF", path, text, kDescribeSize);
}
