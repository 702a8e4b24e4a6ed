#pragma once
// The one entry to the sound files: file type 3 is WAVE, 4 is AIFF/AIFC; the front creates the format
// object and forwards to it. Any other type answers -10 everywhere.

#include "BaseClasses/Core/AiffFile.h"
#include "BaseClasses/Core/WaveFile.h"

#include <memory>

class SoundFile {
public:
    static constexpr int32 kWaveType = 3;
    static constexpr int32 kAiffType = 4;

    SoundFile(const char* path, int32 fileType, int32 mode);
    // Finishes a created file and closes it.
    ~SoundFile() = default;
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    SoundFormat* GetFormat();
    int32 ReadFrames(void* buffer, int32* frames);
    int32 WriteFrames(const void* buffer, int32 frames);
    // AIFF: an AIFC file for encodings other than PCM and float.
    int32 SetFormat(const SoundFormat* format);
    int32 Status() const;
    int32 FileType() const { return fileType; }

private:
    std::unique_ptr<WaveFile> wave;
    std::unique_ptr<AiffFile> aiff;
    int32 fileType;
    int32 status = kSoundFileOk;
};
