/*
 * Picks the WAVE or AIFF object once, in the constructor, and hands each later call to the one
 * that exists. At most one of the two pointers is set, so the order of the tests does not matter.
 */
#include "BaseClasses/Core/SoundFile.h"

SoundFile::SoundFile(const char* path, int32 type, int32 mode) : fileType(type) {
    if (type == kWaveType)
        wave = std::make_unique<WaveFile>(path, mode);
    else if (type == kAiffType)
        aiff = std::make_unique<AiffFile>(path, mode);
    else
        status = kSoundFileUnknownType;
}

SoundFormat* SoundFile::GetFormat() {
    if (wave)
        return wave->GetFormat();
    if (aiff)
        return aiff->GetFormat();
    return nullptr;
}

int32 SoundFile::ReadFrames(void* buffer, int32* frames) {
    if (wave)
        return wave->ReadFrames(buffer, frames);
    if (aiff)
        return aiff->ReadFrames(buffer, frames);
    return kSoundFileUnknownType;
}

int32 SoundFile::WriteFrames(const void* buffer, int32 frames) {
    if (wave)
        return wave->WriteFrames(buffer, frames);
    if (aiff)
        return aiff->WriteFrames(buffer, frames);
    return kSoundFileUnknownType;
}

int32 SoundFile::SetFormat(const SoundFormat* format) {
    if (wave)
        return wave->SetFormat(format);
    if (aiff) {
        // A null format counts as plain AIFF here and is still passed on. kEncodingUncompressed is
        // neither PCM nor float, so it selects AIFC.
        const bool aifc =
            format != nullptr && format->encoding != kEncodingPcm && format->encoding != kEncodingFloat;
        return aiff->SetFormat(format, aifc);
    }
    return kSoundFileUnknownType;
}

int32 SoundFile::Status() const {
    if (wave)
        return wave->Status();
    if (aiff)
        return aiff->Status();
    // Reached only when the constructor created neither object.
    return status;
}
