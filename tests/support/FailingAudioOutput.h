#pragma once
// An output device that cannot be opened, with the system's reason, as a machine without a sound card
// or with a device another program holds answers; the "Null" output stays the built-in one, so an
// engine that falls back to it still plays. Give MakeFailingOutput to RTAudioEngine::SetOutputFactory
// or SetOutputFactoryForNewEngines with a FailingOutputPlan as the context.

#include "BaseClasses/Audio/RTAudioEngine.h"
#include "Platform/AudioOutput.h"

#include <atomic>
#include <memory>
#include <string>

struct FailingOutputPlan {
    std::int32_t code = AudioOutput::kFailed;
    std::string reason = "No such file or directory";
    std::atomic<int> opens{0};
};

class FailingAudioOutput : public AudioOutput {
public:
    explicit FailingAudioOutput(FailingOutputPlan& plan) : mPlan(plan) {}
    std::int32_t Open(const char*, std::int32_t, std::int32_t) override {
        ++mPlan.opens;
        SetFailureReason(mPlan.reason);
        return mPlan.code;
    }
    std::int32_t Start() override { return kFailed; }
    void Stop() override {}
    void Close() override {}
    std::int32_t SampleRate() const override { return 0; }
    std::uint32_t PeriodFrames() const override { return 0; }

private:
    FailingOutputPlan& mPlan;
};

inline std::unique_ptr<AudioOutput> MakeFailingOutput(void* context, int32 kind) {
    if (kind == RTAudioEngine::kOutputNull)
        return nullptr;
    return std::make_unique<FailingAudioOutput>(*static_cast<FailingOutputPlan*>(context));
}
