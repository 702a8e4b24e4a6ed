#include "BaseClasses/Audio/RenderRest.h"

#include "Platform/AudioOutput.h"

#include <atomic>

namespace {

constexpr uint64 kAwake = ~uint64(0);

// Counts every wake; a rest is the count its pass began with, so a wake during the pass ends it.
std::atomic<uint64> gActivity{0};
std::atomic<uint64> gRestMark{kAwake};
// Written and read by the render thread within one pass.
bool gSounding = false;
bool gSynthesiserResting = false;

} // namespace

void RenderRest::Wake() {
    gActivity.fetch_add(1, std::memory_order_acq_rel);
    // A self-paced output that stopped pulling pulls again now.
    AudioOutput::WakeResting();
}

uint64 RenderRest::BeginPass() {
    gSounding = false;
    gSynthesiserResting = false;
    return gActivity.load(std::memory_order_acquire);
}

void RenderRest::NoteSounding() {
    gSounding = true;
}

void RenderRest::NoteSynthesiserResting() {
    gSynthesiserResting = true;
}

void RenderRest::EndPass(uint64 seen, bool quiet, bool hasSynthesiser) {
    const bool rest = quiet && !gSounding && (!hasSynthesiser || gSynthesiserResting);
    gRestMark.store(rest ? seen : kAwake, std::memory_order_release);
}

bool RenderRest::IsResting() {
    return gRestMark.load(std::memory_order_acquire) == gActivity.load(std::memory_order_acquire);
}

void RenderRest::Reset() {
    gRestMark.store(kAwake, std::memory_order_release);
    Wake();
}
