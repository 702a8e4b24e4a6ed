// vellatone-render: plays notes of a SoundFont through the audio engine's offline render into a sound
// file, without any device. Two runs with the same arguments give the same file.
//
//     vellatone-render --sf2 FILE [--note KEY] [--at FRAME] [--length FRAMES] [--velocity V]
//                      [--program P] [--bank B] [--rate HZ] [--block FRAMES] [--tail FRAMES] OUT.wav|OUT.aif
//
// The note starts FRAME frames into the file (sounding from the first 64-frame boundary at or after it).
//
//     vellatone-render --sf2 FILE --play API [--device NAME] [--latency MS] [note options]
//
// plays the note through an output device instead ("ALSA" and "Default" as the settings page offers them;
// an empty device name opens the API's first device) and lists the host APIs and devices first.
#include "BaseClasses/Audio/AudioNotifier.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Core/SoundFile.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"
#include "tools/render/NoteListPlayer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: vellatone-render --sf2 FILE [--note KEY] [--at FRAME] [--length FRAMES]\n"
                         "       [--velocity V] [--program P] [--bank B] [--rate HZ] [--block FRAMES]\n"
                         "       [--tail FRAMES] OUT.wav|OUT.aif\n");
    return 2;
}

void PrintAlert(void*, const char* title, const char* text) {
    std::fprintf(stderr, "%s: %s\n", title, text);
}

// Plays the cued player through the output until it ends; the process's exit status.
int Play(RTAudioEngine& engine, NoteListPlayer* player, const char* api, const char* device, long rate,
         long latency) {
    AudioNotifier::SetHandler(&PrintAlert, nullptr);
    engine.InitJack();
    for (int32 i = 0; i < engine.CountHostApis(); ++i) {
        std::printf("%s\n", engine.HostApiName(i));
        const int32 devices = engine.CountDevices(i);
        for (int32 d = 0; d < devices; ++d)
            std::printf("    %s\n", engine.DeviceName(i, d));
    }
    if (engine.SetDevice(api, device, int32(rate), int32(latency), 0, true) != 0)
        return 1;
    CxString openApi, openDevice;
    engine.GetCurrentDevice(&openApi, &openDevice);
    std::printf("playing on %s / %s at %d Hz, %u frames a block\n", openApi.Text(), openDevice.Text(),
                engine.SampleRate(), engine.BlockFrames());
    while (player->running.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The last blocks leave the ring buffer and the device.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::printf("%llu frames played, %llu underruns\n",
                static_cast<unsigned long long>(engine.OutputSampleCounter()),
                static_cast<unsigned long long>(engine.CountUnderruns()));
    engine.SetDevice("None", "", 0, 0, 0, false);
    return 0;
}

bool EndsWithNoCase(const std::string& text, const char* ending) {
    const size_t length = std::strlen(ending);
    return text.size() >= length && CompareNoCase(text.c_str() + text.size() - length, ending) == 0;
}

} // namespace

int main(int argc, char** argv) {
    const char* soundFont = nullptr;
    const char* out = nullptr;
    const char* playApi = nullptr;
    const char* playDevice = "";
    long note = 60, at = 0, length = 24000, velocity = 100, program = 0, bank = 0, rate = 48000, block = 480,
         tail = 12000, latency = 10;
    struct Option {
        const char* name;
        long* value;
    };
    const Option options[] = {{"--note", &note},         {"--at", &at},           {"--length", &length},
                              {"--velocity", &velocity}, {"--program", &program}, {"--bank", &bank},
                              {"--rate", &rate},         {"--block", &block},     {"--tail", &tail},
                              {"--latency", &latency}};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sf2") == 0 && i + 1 < argc) {
            soundFont = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--play") == 0 && i + 1 < argc) {
            playApi = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--device") == 0 && i + 1 < argc) {
            playDevice = argv[++i];
            continue;
        }
        bool matched = false;
        for (const Option& option : options) {
            if (std::strcmp(argv[i], option.name) == 0 && i + 1 < argc) {
                char* end = nullptr;
                *option.value = std::strtol(argv[++i], &end, 10);
                if (end == argv[i] || *end != '\0' || *option.value < 0)
                    return Usage();
                matched = true;
            }
        }
        if (matched)
            continue;
        if (argv[i][0] == '-' || out != nullptr)
            return Usage();
        out = argv[i];
    }
    if (soundFont == nullptr || (out == nullptr) == (playApi == nullptr) || note > 127 || velocity > 127 ||
        velocity == 0 || program > 127 || bank > 16383 || rate < 8000 || rate > 192000 || block < 1 ||
        block > long(RTAudioEngine::kMaxBlockFrames))
        return Usage();

    CxMessage soundFonts(FourCC("sfnt"));
    SF2Synth* synth = SF2Synth::Get(SF2Synth::kDefaultGain, 0, 0, &soundFonts, int(rate));
    const int32 font = synth->LoadSoundFont(soundFont);
    if (font < 0) {
        std::fprintf(stderr, "vellatone-render: cannot load the SoundFont %s\n", soundFont);
        return 1;
    }
    if (synth->ProgramSelect(font, int32(program), int32(bank), 0) != 0) {
        std::fprintf(stderr, "vellatone-render: the SoundFont has no preset %ld:%ld\n", bank, program);
        return 1;
    }

    if (playApi != nullptr) {
        int status = 0;
        {
            RTAudioEngine engine;
            auto* player = new NoteListPlayer({{uint64(at), 0x90, 0, uint8(note), uint8(velocity)},
                                               {uint64(at + length), 0x80, 0, uint8(note), 0}},
                                              uint64(tail));
            engine.AddPlayer(player, 0);
            player->Cue();
            status = Play(engine, player, playApi, playDevice, rate, latency);
            engine.DeleteAllPlayers();
        }
        delete synth;
        return status;
    }

    const std::string outPath = out;
    const bool aiff = EndsWithNoCase(outPath, ".aif") || EndsWithNoCase(outPath, ".aiff");
    int64 written = 0;
    {
        SoundFile file(out, aiff ? SoundFile::kAiffType : SoundFile::kWaveType, kSoundFileCreate);
        if (file.Status() != kSoundFileOk) {
            std::fprintf(stderr, "vellatone-render: could not create %s\n", out);
            return 1;
        }
        SoundFormat format;
        format.encoding = kEncodingPcm;
        format.channels = 2;
        format.bitsPerSample = 16;
        format.sampleRate = int32(rate);
        file.SetFormat(&format);

        RTAudioEngine engine;
        engine.SetFormat(int32(rate), uint32(block));
        auto* player = new NoteListPlayer({{uint64(at), 0x90, 0, uint8(note), uint8(velocity)},
                                           {uint64(at + length), 0x80, 0, uint8(note), 0}},
                                          uint64(tail));
        engine.AddPlayer(player, 0);
        player->Cue();
        written = engine.RenderOffline(player, &file, int64(at + length + tail) + block);
        engine.DeleteAllPlayers();
    }
    delete synth;
    if (written < 0) {
        std::fprintf(stderr, "vellatone-render: writing %s failed\n", out);
        return 1;
    }
    std::printf("%s: %lld frames at %ld Hz\n", out, static_cast<long long>(written), rate);
    return 0;
}
