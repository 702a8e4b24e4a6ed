#include "Platform/MidiPorts.h"

#include "Platform/MidiPortsAlsa.h"
#include "Platform/MidiPortsMemory.h"

#include <cstdlib>
#include <cstring>

std::unique_ptr<MidiPorts> MidiPorts::Create() {
    const char* platform = std::getenv("VELLATONE_PLATFORM");
    if (platform == nullptr || std::strcmp(platform, "headless") != 0) {
        if (std::unique_ptr<MidiPortsAlsa> alsa = MidiPortsAlsa::Open())
            return alsa;
    }
    return std::make_unique<MidiPortsMemory>();
}
