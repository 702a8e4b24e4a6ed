#include "BaseClasses/Audio/RTAudioEngine.h"

#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Audio/SoundFile.h"
#include "BaseClasses/Plugins/VstAbi.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "Platform/NullAudioOutput.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

RTAudioEngine* gEngine = nullptr;

constexpr int32 kRenderThreadPriority = 120;

void PullInterleaved16(void* context, int16* buffer, uint32 frames) {
    static_cast<RTAudioEngine*>(context)->FillInterleaved16(buffer, frames);
}

void PullPlanarFloat(void* context, float* left, float* right, uint32 frames) {
    static_cast<RTAudioEngine*>(context)->FillPlanarFloat(left, right, frames);
}

} // namespace

void RTAudioEngine::RenderRequest::Signal() {
    {
        std::lock_guard<std::mutex> guard(mutex);
        ++count;
        signalled = true;
    }
    condition.notify_one();
}

void RTAudioEngine::RenderRequest::Wait() {
    std::unique_lock<std::mutex> guard(mutex);
    condition.wait(guard, [this] { return count > 0 && signalled; });
    --count;
}

RTAudioEngine::RTAudioEngine()
    : mixBuffer(new float[size_t(kMaxBlockFrames) * 2]()),
      ringBuffer(kRingInitialFrames, kRingMaximumFrames, int32(2 * sizeof(float))),
      scratchLeft(new float[kMaxBlockFrames]()), scratchRight(new float[kMaxBlockFrames]()),
      vstRecords(new VstMidiEvent[kMaxVstEvents + 1]()),
      vstEventBlock(new uint8[offsetof(VstEvents, events) + sizeof(VstEvent*) * (kMaxVstEvents + 1)]()),
      discard(new int16[size_t(kMaxBlockFrames) * 2]()) {
    gEngine = this;
    renderThread = std::make_unique<CxThread>("AudioRenderer", &RTAudioEngine::RenderThreadEntry,
                                              kRenderThreadPriority, this);
    renderThread->Resume();
}

RTAudioEngine::~RTAudioEngine() {
    quit = true;
    if (output)
        output->Stop();
    renderRequest.Signal();
    renderThread->WaitForExit();
    CloseOutput();
    if (gEngine == this)
        gEngine = nullptr;
}

RTAudioEngine* RTAudioEngine::Get() {
    return gEngine;
}

uint32 RTAudioEngine::RenderThreadEntry(void* engine) {
    static_cast<RTAudioEngine*>(engine)->RenderLoop();
    return 0;
}

void RTAudioEngine::RenderLoop() {
    uint64 previous = 0;
    while (!quit.load()) {
        renderRequest.Wait();
        if (quit.load())
            break;
        // The exporter renders synchronously; a woken render thread leaves the blocks to it.
        if (offline.load())
            continue;
        const uint32 n = blockFrames.load();
        const uint64 position = NextRenderPosition(previous, outputSampleCounter.load(), n);
        previous = position;
        RenderBlock(position, n, false);
    }
}

uint64 RTAudioEngine::NextRenderPosition(uint64 previous, uint64 counter, uint32 frames) {
    const uint64 n = frames;
    const bool catchUp =
        counter == previous + 2 * n || counter == previous + 3 * n || counter == previous + 4 * n;
    return catchUp ? previous + n : counter;
}

SongPlayer* RTAudioEngine::AddPlayer(SongPlayer* player, uint64 key) {
    if (player == nullptr)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(engineLock);
    player->key = key;
    players.AddItem(player);
    return player;
}

void RTAudioEngine::RemovePlayer(SongPlayer* player) {
    std::lock_guard<std::recursive_mutex> guard(engineLock);
    players.RemoveItem(player);
}

SongPlayer* RTAudioEngine::PlayerAt(int32 index) const {
    return static_cast<SongPlayer*>(players.ItemAt(index));
}

SongPlayer* RTAudioEngine::FindPlayer(uint64 key) {
    std::unique_lock<std::recursive_mutex> guard(engineLock, std::try_to_lock);
    if (!guard.owns_lock())
        return nullptr;
    for (int32 i = 0; i < players.CountItems(); ++i) {
        if (SongPlayer* player = PlayerAt(i); player->key == key)
            return player;
    }
    return nullptr;
}

void RTAudioEngine::DeleteAllPlayers() {
    std::lock_guard<std::recursive_mutex> guard(engineLock);
    for (int32 i = 0; i < players.CountItems(); ++i)
        delete PlayerAt(i);
    players.MakeEmpty();
}

bool RTAudioEngine::IsAnyPlayerRunning() {
    // Another thread's hold only means the list is read without the lock.
    std::unique_lock<std::recursive_mutex> guard(engineLock, std::try_to_lock);
    for (int32 i = 0; i < players.CountItems(); ++i) {
        if (PlayerAt(i)->running.load())
            return true;
    }
    return false;
}

void RTAudioEngine::SetOffline(bool value) {
    offline = value;
}

void RTAudioEngine::SetMasterGain(float gain) {
    masterGain = std::clamp(gain, 0.0001f, 2.0f);
}

void RTAudioEngine::SetFormat(int32 rate, uint32 frames) {
    if (rate > 0)
        sampleRate = rate;
    if (frames > 0)
        blockFrames = std::min(frames, kMaxBlockFrames);
}

int32 RTAudioEngine::SetDevice(const char* api, const char* device, int32 rate, int32 bufferMs, int32,
                               bool start) {
    CloseOutput();
    const std::string name = api != nullptr ? api : "";
    if (name == "None" || name == "Audio Disabled") {
        sampleRate = 48000;
        blockFrames = 480;
        outputKind = kOutputNone;
        return 0;
    }
    if (name != "Null")
        return -1;
    auto null = std::make_unique<NullAudioOutput>();
    if (null->Open(device, rate, bufferMs) != 0)
        return -1;
    sampleRate = null->SampleRate();
    blockFrames = std::min(null->PeriodFrames(), kMaxBlockFrames);
    null->SetInterleaved16Callback(&PullInterleaved16, this);
    null->SetPlanarFloatCallback(&PullPlanarFloat, this);
    output = std::move(null);
    outputOpen = true;
    outputKind = kOutputNull;
    if (start && StartOutput() != 0) {
        CloseOutput();
        return -1;
    }
    return 0;
}

int32 RTAudioEngine::StartOutput() {
    if (!outputOpen || !output)
        return -1;
    return output->Start() == 0 ? 0 : -1;
}

void RTAudioEngine::StopOutput() {
    if (outputOpen && output)
        output->Stop();
}

void RTAudioEngine::CloseOutput() {
    if (output) {
        output->Stop();
        output->Close();
        output.reset();
    }
    outputOpen = false;
}

void RTAudioEngine::ThrowAwayBlock(uint32 frames, uint32 thresholdFactor) {
    const uint64 available = uint64(ringBuffer.FramesAvailable());
    if (available >= 10 * uint64(frames)) {
        if (++overfillStreak >= 3) {
            int32 delivered = 0;
            ringBuffer.ReadInt16(discard.get(), int32(frames), &delivered);
            overfillStreak = 0;
        }
    } else if (available >= uint64(thresholdFactor) * frames) {
        if (++overfillStreak >= 21) {
            int32 delivered = 0;
            ringBuffer.ReadInt16(discard.get(), int32(frames), &delivered);
            overfillStreak = 0;
        }
    }
}

void RTAudioEngine::ConsumeBlock(uint32 frames) {
    if (frames != blockFrames.load())
        blockFrames = frames;
    outputSampleCounter.fetch_add(frames);
    renderRequest.Signal();
}

void RTAudioEngine::FillInterleaved16(int16* buffer, uint32 frames) {
    // A device block longer than the buffers is served in slices the buffers hold.
    while (frames > 0) {
        const uint32 slice = std::min(frames, kMaxBlockFrames);
        if (offline.load()) {
            std::memset(buffer, 0, size_t(slice) * 4);
        } else {
            ConsumeBlock(slice);
            ThrowAwayBlock(slice, 3);
            int32 delivered = 0;
            ringBuffer.ReadInt16(buffer, int32(slice), &delivered);
            std::fill(buffer + size_t(delivered) * 2, buffer + size_t(slice) * 2, int16(0));
        }
        buffer += size_t(slice) * 2;
        frames -= slice;
    }
}

void RTAudioEngine::FillPlanarFloat(float* left, float* right, uint32 frames) {
    while (frames > 0) {
        const uint32 slice = std::min(frames, kMaxBlockFrames);
        if (offline.load()) {
            std::fill(left, left + slice, 0.0f);
            std::fill(right, right + slice, 0.0f);
        } else {
            ConsumeBlock(slice);
            ThrowAwayBlock(slice, 5);
            int32 delivered = 0;
            ringBuffer.ReadFloatPlanar(left, right, int32(slice), &delivered);
            std::fill(left + delivered, left + slice, 0.0f);
            std::fill(right + delivered, right + slice, 0.0f);
        }
        left += slice;
        right += slice;
        frames -= slice;
    }
}

void RTAudioEngine::PurgeLocked() {
    const int64 now = SystemTime();
    int32 kept = 0;
    for (int32 i = 0; i < disposedCount; ++i) {
        if (now - disposed[i].time > kDisposalDelay)
            delete disposed[i].player;
        else
            disposed[kept++] = disposed[i];
    }
    disposedCount = kept;
}

void RTAudioEngine::PurgeDisposedPlayers() {
    std::unique_lock<std::recursive_mutex> guard(engineLock, std::try_to_lock);
    if (guard.owns_lock())
        PurgeLocked();
}

void RTAudioEngine::RenderBlock(uint64 position, uint32 frames, bool offlinePass) {
    std::unique_lock<std::recursive_mutex> guard(engineLock, std::defer_lock);
    if (offlinePass)
        guard.lock();
    else if (!guard.try_lock())
        return; // the block is skipped: the output finds less in the ring buffer
    PurgeLocked();
    RenderPass(position, std::min(frames, kMaxBlockFrames), offlinePass);
}

void RTAudioEngine::RenderPass(uint64 position, uint32 n, bool offlinePass) {
    if (n == 0)
        return;
    renderPosition = position;
    float* mix = mixBuffer.get();
    std::fill(mix, mix + size_t(n) * 2, 0.0f);
    std::fill(scratchLeft.get(), scratchLeft.get() + n, 0.0f);
    std::fill(scratchRight.get(), scratchRight.get() + n, 0.0f);

    for (int32 i = 0; i < players.CountItems();) {
        SongPlayer* player = PlayerAt(i);
        if (player->disposeRequested.load()) {
            // With every disposal slot taken the player waits in the list for a later block.
            if (disposedCount < kMaxDisposedPlayers) {
                players.RemoveItem(i);
                disposed[disposedCount++] = DisposedPlayer{SystemTime(), player};
                continue;
            }
        } else if (!player->clockDriven.load()) {
            player->RenderBlock(position, n, mix, scratchLeft.get(), scratchRight.get());
        }
        ++i;
    }

    // The synthesiser writes the block; everything after it adds.
    if (SF2Synth* synth = SF2Synth::Existing(); synth != nullptr)
        synth->Render(mix, int32(n), offlinePass);

    RenderVSTiInstances(position, n, mix, offlinePass);

    for (int32 i = 0; i < players.CountItems(); ++i)
        PlayerAt(i)->MixAudioTracks(position, n, mix);

    const float gain = masterGain.load();
    float peakLeft = masterPeakLeft.load(std::memory_order_relaxed);
    float peakRight = masterPeakRight.load(std::memory_order_relaxed);
    for (uint32 i = 0; i < n; ++i) {
        float left = mix[2 * i];
        float right = mix[2 * i + 1];
        if (gain != 1.0f) {
            left *= gain;
            right *= gain;
        }
        peakLeft = std::max(peakLeft, left);
        peakRight = std::max(peakRight, right);
        mix[2 * i] = std::clamp(left, -1.0f, 1.0f);
        mix[2 * i + 1] = std::clamp(right, -1.0f, 1.0f);
    }
    masterPeakLeft.store(peakLeft, std::memory_order_relaxed);
    masterPeakRight.store(peakRight, std::memory_order_relaxed);

    // A block that does not fit is lost; the ring buffer's refusal is all that happens.
    ringBuffer.Write(mix, int32(n));
}

int64 RTAudioEngine::RenderOffline(SongPlayer* player, SoundFile* file, int64 maxFrames) {
    if (player == nullptr || file == nullptr)
        return -1;
    const uint32 n = blockFrames.load();
    std::vector<int16> samples(size_t(n) * 2);
    std::vector<float> frames(size_t(n) * 2);
    SetOffline(true);
    // Whatever a device left in the ring buffer is not part of the export.
    for (int32 left = ringBuffer.FramesAvailable(); left > 0; left = ringBuffer.FramesAvailable()) {
        int32 delivered = 0;
        ringBuffer.Read(frames.data(), std::min<int32>(left, int32(n)), &delivered);
    }
    int64 written = 0;
    int64 result = 0;
    while (player->running.load() && written < maxFrames) {
        const uint64 position = outputSampleCounter.fetch_add(n) + n;
        RenderBlock(position, n, true);
        int32 delivered = 0;
        ringBuffer.Read(frames.data(), int32(n), &delivered);
        if (delivered <= 0)
            break;
        for (int32 i = 0; i < delivered * 2; ++i)
            samples[size_t(i)] = int16(frames[size_t(i)] * 32767.0f);
        if (file->WriteFrames(samples.data(), delivered) != 0) {
            result = -1;
            break;
        }
        written += delivered;
    }
    SetOffline(false);
    return result < 0 ? -1 : written;
}
