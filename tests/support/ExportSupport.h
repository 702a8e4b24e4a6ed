#pragma once
// The audio export as the program's window runs it, and what it wrote read back.

#include "App/Shell/Playback/AudioExport.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/UIDriver.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

// The largest sample of a 16-bit WAVE file's data, so a silent export is not taken for a good one (0 for
// no file).
inline int32 WavePeakSample(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return 0;
    std::fseek(file, 44, SEEK_SET);
    int32 peak = 0;
    int16 samples[4096];
    for (size_t read; (read = std::fread(samples, sizeof(int16), 4096, file)) > 0;)
        for (size_t i = 0; i < read; ++i)
            peak = std::max(peak, std::abs(int32(samples[i])));
    std::fclose(file);
    return peak;
}

// The root mean square of a 16-bit WAVE file's samples (0 for no file or no samples): a file with a click
// in silence has a peak but next to no RMS.
inline double WaveRms(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return 0;
    std::fseek(file, 44, SEEK_SET);
    double sum = 0;
    size_t count = 0;
    int16 samples[4096];
    for (size_t read; (read = std::fread(samples, sizeof(int16), 4096, file)) > 0; count += read)
        for (size_t i = 0; i < read; ++i)
            sum += double(samples[i]) * double(samples[i]);
    std::fclose(file);
    return count > 0 ? std::sqrt(sum / double(count)) : 0;
}

// Posts the menu's export code ('WaEx', 'WaEX', 'AiEx', 'AiEX') with the path to the window and waits
// until that export has ended; false when it did not within the time.
inline bool ExportThroughWindow(UIWindow* window, uint32 code, const std::string& path, int seconds = 60) {
    const int32 before = AudioExport::CompletedExports();
    CxMessage message(code);
    message.AddString("path", path.c_str());
    window->PostMessage(&message);
    return UIDriver::WaitUntil([&] { return AudioExport::CompletedExports() == before + 1; }, seconds) &&
           AudioExport::WaitEnded(seconds);
}

// Holds the next export at the first percentage above 0 its panel shows, until Release (or a minute),
// so a test sees the panel as the user does; records every percentage shown. Ends with the export.
class ExportProgressGate {
public:
    ExportProgressGate() { AudioExport::SetProgressHook(&Hook, this); }
    ~ExportProgressGate() {
        Release();
        AudioExport::WaitEnded(60);
        AudioExport::SetProgressHook(nullptr, nullptr);
    }
    ExportProgressGate(const ExportProgressGate&) = delete;
    ExportProgressGate& operator=(const ExportProgressGate&) = delete;

    // True once the export waits at the gate.
    bool WaitHeld(int seconds) {
        std::unique_lock lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(seconds), [this] { return mHeld; });
    }
    void Release() {
        std::lock_guard lock(mMutex);
        mReleased = true;
        mChanged.notify_all();
    }
    std::vector<int32> Percentages() {
        std::lock_guard lock(mMutex);
        return mSeen;
    }

private:
    static void Hook(int32 percent, void* cookie) {
        auto* gate = static_cast<ExportProgressGate*>(cookie);
        std::unique_lock lock(gate->mMutex);
        gate->mSeen.push_back(percent);
        if (gate->mHeld || percent <= 0)
            return;
        gate->mHeld = true;
        gate->mChanged.notify_all();
        gate->mChanged.wait_for(lock, std::chrono::seconds(60), [gate] { return gate->mReleased; });
    }

    std::mutex mMutex;
    std::condition_variable mChanged;
    bool mHeld = false;
    bool mReleased = false;
    std::vector<int32> mSeen;
};
