#pragma once
// An ALSA configuration of the test's own, so that the real ALSA backend runs without a sound card: the
// `default` PCM is the plug plugin over the null PCM, and `vtnull` is the null PCM itself. It is in
// force while the object lives (ALSA reads ALSA_CONFIG_PATH again at each open).

#include "support/TempFolder.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

class AlsaNullConfig {
public:
    AlsaNullConfig() {
        const std::string path = mFolder / "asound.conf";
        std::ofstream(path) << "pcm.vtnull { type null }\n"
                               "pcm.!default { type plug slave.pcm \"vtnull\" }\n";
        if (const char* previous = std::getenv("ALSA_CONFIG_PATH"))
            mPrevious = previous;
        ::setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    }
    ~AlsaNullConfig() {
        if (mPrevious)
            ::setenv("ALSA_CONFIG_PATH", mPrevious->c_str(), 1);
        else
            ::unsetenv("ALSA_CONFIG_PATH");
    }
    AlsaNullConfig(const AlsaNullConfig&) = delete;
    AlsaNullConfig& operator=(const AlsaNullConfig&) = delete;

private:
    TempFolder mFolder;
    std::optional<std::string> mPrevious;
};
