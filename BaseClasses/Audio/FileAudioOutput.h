#pragma once
// The "File" output (unlisted; for tests and diagnostics): paces like the "Null" output and writes every
// period the engine pulls to a 16-bit stereo WAVE file, named as the device. The file is written on the
// pacing thread, never on the render thread; it is complete once the output is closed.

#include "BaseClasses/Core/SoundFile.h"
#include "Platform/NullAudioOutput.h"

#include <atomic>
#include <memory>

class FileAudioOutput : public NullAudioOutput {
public:
    FileAudioOutput() = default;
    ~FileAudioOutput() override;

    // device is the path of the WAVE file to create (replacing an existing one). -1 when it cannot be
    // created.
    std::int32_t Open(const char* device, std::int32_t sampleRate, std::int32_t latencyMs) override;
    void Close() override;

    // A write failed; later periods are not written.
    bool WriteFailed() const { return mWriteFailed.load(); }

protected:
    // The file holds real time, silent periods too.
    bool MayRest() const override { return false; }
    void Deliver(const std::int16_t* frames, std::uint32_t count) override;

private:
    std::unique_ptr<SoundFile> mFile;
    std::atomic<bool> mWriteFailed{false};
};
