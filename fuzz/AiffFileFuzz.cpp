// The AIFF and AIFC reader on any bytes: it refuses or reads within the file; a file it reads as 16-bit PCM
// is written again by the writer and reads back to the same frames and format.
#include "fuzz/SoundFileFuzzSupport.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 20)
        return 0;
    const std::string& input = soundfuzz::ScratchPath("a.aif");
    const std::string& copy = soundfuzz::ScratchPath("b.aif");
    soundfuzz::WriteFile(input, data, size);

    AiffFile file(input.c_str(), kSoundFileRead);
    uint32 key = 0;
    for (int32 i = 0; i < 4; ++i)
        if (const char* text = file.GetTextAt(i, &key))
            (void)std::strlen(text);
    char description[AiffFile::kDescribeSize];
    AiffFile::Describe(input.c_str(), description);
    if (std::strlen(description) >= sizeof(description))
        std::abort();
    const SoundFormat* found = file.GetFormat();
    if (file.Status() != kSoundFileOk || found == nullptr)
        return 0;
    const SoundFormat format = *found;
    std::vector<uint8_t> frames;
    if (!soundfuzz::ReadAll(file, format.FrameSize(), &frames, size))
        return 0;
    if (frames.size() > size)
        std::abort();
    if (format.encoding != kEncodingPcm || format.bitsPerSample != 16 || format.channels > 8)
        return 0;
    {
        AiffFile writer(copy.c_str(), kSoundFileCreate);
        writer.SetFormat(&format, false);
        if (writer.WriteFrames(frames.data(), int32(frames.size() / size_t(format.FrameSize()))) != 0)
            std::abort();
    }
    AiffFile again(copy.c_str(), kSoundFileRead);
    const SoundFormat* back = again.GetFormat();
    if (again.Status() != kSoundFileOk || back == nullptr || back->channels != format.channels ||
        back->sampleRate != format.sampleRate || back->bitsPerSample != 16)
        std::abort();
    std::vector<uint8_t> reread;
    soundfuzz::ReadAll(again, back->FrameSize(), &reread, frames.size() + 1);
    if (reread != frames)
        std::abort();
    return 0;
}
