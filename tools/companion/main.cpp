// A stand-in for the companion plug-in, for trying the bridge by hand: attaches to the running
// application's bridge, registers, fetches the composition, sends host blocks and prints every answer.
//
//     vellatone-companion [--prefix P] [--name HOST] [--blocks N] [--frames F] [--rate R] [--tempo T]
//                         [--playing] [--keep]
//
// Without --keep it unregisters at the end (the application then quits three seconds later unless
// another companion registers).
#include "BaseClasses/Audio/BridgeCompanion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
    std::string prefix;
    std::string name = "Companion";
    int blocks = 4;
    int frames = 512;
    int rate = 48000;
    double tempo = 120.0;
    bool playing = false;
    bool keep = false;
};

bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(arg, "--playing") == 0) {
            options.playing = true;
        } else if (std::strcmp(arg, "--keep") == 0) {
            options.keep = true;
        } else if (next == nullptr) {
            return false;
        } else if (std::strcmp(arg, "--prefix") == 0) {
            options.prefix = argv[++i];
        } else if (std::strcmp(arg, "--name") == 0) {
            options.name = argv[++i];
        } else if (std::strcmp(arg, "--blocks") == 0) {
            options.blocks = std::atoi(argv[++i]);
        } else if (std::strcmp(arg, "--frames") == 0) {
            options.frames = std::atoi(argv[++i]);
        } else if (std::strcmp(arg, "--rate") == 0) {
            options.rate = std::atoi(argv[++i]);
        } else if (std::strcmp(arg, "--tempo") == 0) {
            options.tempo = std::atof(argv[++i]);
        } else {
            return false;
        }
    }
    return options.blocks >= 0 && options.frames > 0;
}

void PrintEvents(const std::vector<VstMidiEvent>& events) {
    for (const VstMidiEvent& event : events)
        std::printf("    frame %5d  %02X %02X %02X\n", event.deltaFrames, unsigned(uint8(event.midiData[0])),
                    unsigned(uint8(event.midiData[1])), unsigned(uint8(event.midiData[2])));
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: %s [--prefix P] [--name HOST] [--blocks N] [--frames F] [--rate R] "
                     "[--tempo T] [--playing] [--keep]\n",
                     argv[0]);
        return 2;
    }
    BridgeCompanion companion(uint64(getpid()) << 16 | 1, options.prefix.c_str());
    if (!companion.Connect()) {
        std::fprintf(stderr, "no bridge: the application is not running (or runs without the bridge)\n");
        return 1;
    }
    int32 number = -1;
    if (!companion.Register(options.name.c_str(), &number)) {
        std::fprintf(stderr, "registration not answered\n");
        return 1;
    }
    std::printf("registered as number %d (\"Plug-in #%d in %s\")\n", number, number + 1,
                options.name.c_str());
    if (!companion.SetSampleRate(options.rate))
        std::fprintf(stderr, "sample rate not answered\n");

    std::vector<uint8> chunk;
    std::vector<uint32> pieces;
    if (companion.GetComposition(chunk, &pieces)) {
        std::printf("composition: %zu bytes in %zu piece(s):", chunk.size(), pieces.size());
        for (uint32 piece : pieces)
            std::printf(" %u", piece);
        std::printf("\n");
    } else {
        std::fprintf(stderr, "composition not answered\n");
    }

    const double samplesPerQuarter = options.rate * 60.0 / options.tempo;
    for (int block = 0; block < options.blocks; ++block) {
        VstTimeInfo time = {};
        time.samplePos = double(block) * options.frames;
        time.sampleRate = options.rate;
        time.ppqPos = time.samplePos / samplesPerQuarter;
        time.tempo = options.tempo;
        time.timeSigNumerator = 4;
        time.timeSigDenominator = 4;
        time.flags = options.playing ? 2 : 0;
        std::vector<VstMidiEvent> out;
        uint32 command = 0;
        if (!companion.Process(time, options.frames, {}, out, &command)) {
            std::fprintf(stderr, "block %d not answered\n", block);
            return 1;
        }
        std::printf("block %d at sample %.0f: %zu event(s)", block, time.samplePos, out.size());
        if (command >= 0xFF00)
            std::printf(", key code %u", command - 0xFF00);
        std::printf("\n");
        PrintEvents(out);
    }
    if (!options.keep && !companion.Unregister()) {
        std::fprintf(stderr, "unregistration not answered\n");
        return 1;
    }
    return 0;
}
