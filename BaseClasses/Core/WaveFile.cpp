/*
 * Reads and writes WAV files on top of the chunk tree of ChunkFile. Open finds the format, data
 * and info chunks, and ReadFrames then takes samples from the data chunk. For a new file SetFormat
 * has to come first, since it builds the chunks WriteFrames appends to. The sizes in the header
 * become right only when UpdateHeader runs, at the latest in the destructor.
 */
#include "BaseClasses/Core/WaveFile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

uint16 ReadLittleEndian16(const uint8* bytes) {
    return uint16(bytes[0] | (bytes[1] << 8));
}

void StoreLittleEndian16(uint16 value, uint8* bytes) {
    bytes[0] = uint8(value);
    bytes[1] = uint8(value >> 8);
}

// The tag arrives signed, so -1 and -2 stand for 0xFFFF and 0xFFFE; both count as PCM.
int32 EncodingOfTag(int16 tag) {
    switch (tag) {
    case 1:
    case -1:
    case -2:
        return kEncodingPcm;
    case 3:
        return kEncodingFloat;
    case 7:
        return kEncodingULaw;
    case 6:
        return kEncodingALaw;
    case 2:
        return kEncodingAdpcm;
    default:
        return kEncodingUnknown;
    }
}

// PCM is always written as 1, whichever tag it was read from. An encoding without a tag gives 0.
uint16 TagOfEncoding(int32 encoding) {
    switch (encoding) {
    case kEncodingPcm:
        return 1;
    case kEncodingFloat:
        return 3;
    case kEncodingULaw:
        return 7;
    case kEncodingALaw:
        return 6;
    case kEncodingAdpcm:
        return 2;
    default:
        return 0;
    }
}

// RIFF sizes are 32 bits: sample data stops short of overflowing the "RIFF" size.
constexpr int64 kMaxSampleBytes = 0xFFFFFFFFLL - 36;

} // namespace

WaveFile::WaveFile(const char* path, int32 openMode) : ChunkFile(false) {
    if (path != nullptr)
        Open(path, openMode);
}

// Completes the header of a created file even if the caller never did; in other modes UpdateHeader
// does nothing.
WaveFile::~WaveFile() {
    UpdateHeader();
}

void DeleteWaveFile(WaveFile* file) {
    delete file;
}

int32 WaveFile::Open(const char* path, int32 openMode) {
    ChunkNode* top = nullptr;
    if (!OpenTopLevel(path, openMode, &top))
        return status;
    if (top == nullptr || top->id != kRiffId || top->formType != kWaveType) {
        // riff and the other chunk pointers are not set on this path.
        status = kSoundFileWrongForm;
        return status;
    }
    riff = top;
    ReadChildren(riff);
    formatChunk = FindChild(riff, kFormatId, 0);
    dataChunk = FindChild(riff, kDataId, 0);
    info = FindChild(riff, kListId, kInfoType);
    // A file without a format chunk keeps its status here, but ReadFrames refuses it. Encodings
    // such as u-law are recognised by their tag and still end as unsupported.
    if (formatChunk != nullptr) {
        // A short "fmt " chunk or one that gives no frame size cannot be read.
        if (!DecodeWaveFormat(formatChunk, &format) ||
            (format.encoding != kEncodingPcm && format.encoding != kEncodingFloat))
            status = kSoundFileUnsupported;
    }
    return status;
}

bool WaveFile::DecodeWaveFormat(const ChunkNode* chunk, SoundFormat* out) {
    if (chunk == nullptr || chunk->data == nullptr || chunk->size < kFormatSize)
        return false;
    const auto* bytes = static_cast<const uint8*>(chunk->data);
    // The byte rate at offset 8 and the frame size at 12 are not read; FrameSize() comes from the
    // decoded fields. out is already overwritten when that size turns out to be 0 and the result
    // is false.
    out->encoding = EncodingOfTag(int16(ReadLittleEndian16(bytes)));
    out->channels = int16(ReadLittleEndian16(bytes + 2));
    out->sampleRate = int32(ReadLittleEndian32(bytes + 4));
    out->bitsPerSample = int16(ReadLittleEndian16(bytes + 14));
    return out->FrameSize() > 0;
}

SoundFormat* WaveFile::GetFormat() {
    // Decodes the chunk anew on each call. The pointer leads to this object's own field, so it is
    // valid only as long as the object.
    return DecodeWaveFormat(formatChunk, &format) ? &format : nullptr;
}

int32 WaveFile::ReadFrames(void* buffer, int32* frames) {
    // Wrong arguments or a file being created leave *frames untouched, whereas an unreadable file
    // sets it to 0.
    if (frames == nullptr || *frames < 0 || buffer == nullptr || mode == kSoundFileCreate)
        return -1;
    const int32 frameSize = format.FrameSize();
    if (status != kSoundFileOk || readPosition < 0 || formatChunk == nullptr || dataChunk == nullptr ||
        frameSize <= 0) {
        *frames = 0;
        return -1;
    }
    return ReadSampleFrames(dataChunk->dataOffset, frameSize, buffer, frames) < 0 ? -1 : 0;
}

int32 WaveFile::WriteFrames(const void* buffer, int32 frames) {
    SoundFormat written;
    // The frame size comes from the chunk that goes into the file, not from the format field.
    // Before SetFormat there is no such chunk and the call gives -1.
    if (!DecodeWaveFormat(formatChunk, &written))
        return -1;
    const int64 bytes = BytesToWrite(buffer, frames, written.FrameSize(), kMaxSampleBytes);
    if (bytes < 0 || !ReserveHeader(dataChunk->dataOffset))
        return -1;
    return AppendSamples(dataChunk->dataOffset, buffer, bytes, frames);
}

int32 WaveFile::SetFormat(const SoundFormat* newFormat) {
    // Only the first call on an empty file takes effect; later ones change nothing and also return
    // 0.
    if (newFormat == nullptr || formatChunk != nullptr || CountChunks() > 0)
        return 0;
    root = AddChunk(kFileId, kFileId, 0, nullptr, nullptr);
    // The size of 4 covers the form type alone, as no child exists yet.
    riff = AddChunk(kRiffId, kWaveType, 4, root, nullptr);
    const int32 frameSize = newFormat->FrameSize();
    auto* bytes = static_cast<uint8*>(std::calloc(kFormatSize + 1, 1));
    StoreLittleEndian16(TagOfEncoding(newFormat->encoding), bytes);
    StoreLittleEndian16(uint16(newFormat->channels), bytes + 2);
    StoreLittleEndian32(uint32(newFormat->sampleRate), bytes + 4);
    // Bytes per second: 44100 Hz with 4-byte frames gives 176400. The product is formed in 64 bits
    // because it can exceed int32.
    StoreLittleEndian32(uint32(int64(newFormat->sampleRate) * frameSize), bytes + 8);
    StoreLittleEndian16(uint16(frameSize), bytes + 12);
    StoreLittleEndian16(uint16(newFormat->bitsPerSample), bytes + 14);
    formatChunk = AddChunk(kFormatId, 0, kFormatSize, riff, bytes);
    // Added last, so that no chunk created here lies behind the samples as they grow.
    dataChunk = AddChunk(kDataId, 0, 0, riff, nullptr);
    format = *newFormat;
    return 0;
}

int32 WaveFile::UpdateHeader() {
    if (mode != kSoundFileCreate || dataChunk == nullptr || formatChunk == nullptr)
        return 0;
    // bytesWritten is the running total, so the header can be updated repeatedly while writing
    // goes on. The size has to be set before LayoutChunks so that the layout works with it.
    dataChunk->size = uint32(bytesWritten);
    dataChunk->headerChanged = true;
    LayoutChunks();
    formatChunk->headerChanged = true;
    formatChunk->dataChanged = true;
    return WriteDirtyChunks();
}

const char* WaveFile::GetInfo(uint32 key) const {
    return TextOf(info, key);
}

const char* WaveFile::GetInfoAt(int32 index, uint32* key) const {
    return TextChildAt(info, index, nullptr, key);
}

int32 WaveFile::Describe(const char* path, char* text) {
    // text needs room for kDescribeSize bytes, as the caller passes no size of its own.
    return DescribeFile<WaveFile>("WAV", path, text, kDescribeSize);
}
