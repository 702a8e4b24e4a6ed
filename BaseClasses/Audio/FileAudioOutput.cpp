/*
 * Creates the WAVE file, lets the base class do the pacing, and appends each delivered period
 * until a write fails or the output closes. Open closes any earlier file first, so an output can
 * be opened again.
 */
#include "BaseClasses/Audio/FileAudioOutput.h"

#include "BaseClasses/Core/SoundFormat.h"

FileAudioOutput::~FileAudioOutput() {
    Close();
}

std::int32_t FileAudioOutput::Open(const char* device, std::int32_t sampleRate, std::int32_t latencyMs) {
    Close();
    if (device == nullptr || device[0] == '\0')
        return kFailed;
    auto file = std::make_unique<SoundFile>(device, SoundFile::kWaveType, kSoundFileCreate);
    if (file->Status() != kSoundFileOk)
        return kFailed;
    if (NullAudioOutput::Open(device, sampleRate, latencyMs) != 0)
        return kFailed;
    SoundFormat format;
    format.encoding = kEncodingPcm;
    format.channels = 2;
    format.bitsPerSample = 16;
    format.sampleRate = SampleRate();
    // The format carries the rate from SampleRate(), so the base is opened before this. On failure
    // it is closed again and the local file goes with the scope.
    if (file->SetFormat(&format) != 0) {
        NullAudioOutput::Close();
        return kFailed;
    }
    mWriteFailed = false;
    mFile = std::move(file);
    return 0;
}

void FileAudioOutput::Close() {
    // The pacing thread ends before the file goes.
    NullAudioOutput::Close();
    mFile.reset();
}

void FileAudioOutput::Deliver(const std::int16_t* frames, std::uint32_t count) {
    if (mFile == nullptr || mWriteFailed.load())
        return;
    if (mFile->WriteFrames(frames, int32(count)) != 0)
        mWriteFailed = true;
}
