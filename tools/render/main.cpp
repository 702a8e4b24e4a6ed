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
#include "tools/ToolArguments.h"
#include "tools/render/NoteListPlayer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr const char* kUsage =
    "usage: vellatone-render --sf2 FILE [--note KEY] [--at FRAME] [--length FRAMES]\n"
    "       [--velocity V] [--program P] [--bank B] [--rate HZ] [--block FRAMES]\n"
    "       [--tail FRAMES] OUT.wav|OUT.aif|OUT.aiff\n"
    "       vellatone-render --sf2 FILE --play API [--device NAME] [--latency MS] [note options]\n";
// Each of the three spans of the note is held to this many frames, so that a file stays well below the
// four gigabytes its formats can hold (about 35 minutes at 48 kHz).
constexpr int64 kMaxFrames = 100000000;

void PrintAlert(void*, const char* title, const char* text) {
    std::fprintf(stderr, "%s: %s\n", title, text);
}

// Plays the cued player through the output until it ends; the process's exit status.
int Play(RTAudioEngine& engine, NoteListPlayer* player, const char* api, const char* device, int64 rate,
         int64 latency, int64 frames) {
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
    if (openApi.Length() == 0 || CompareNoCase(openApi.Text(), "None") == 0 ||
        CompareNoCase(openApi.Text(), "Audio Disabled") == 0) {
        std::fprintf(stderr, "vellatone-render: no output device was opened for \"%s\"\n", api);
        return 1;
    }
    std::printf("playing on %s / %s at %d Hz, %u frames a block\n", openApi.Text(), openDevice.Text(),
                engine.SampleRate(), engine.BlockFrames());
    // A device that stops taking blocks must not keep the program waiting: the note's own time and a few
    // seconds more.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(frames / rate + 5);
    while (player->running.load() && std::chrono::steady_clock::now() < deadline)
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
    ToolArguments arguments("vellatone-render", kUsage, argc, argv);
    if (arguments.WantsHelp())
        return arguments.Help();
    const char* soundFont = nullptr;
    const char* out = nullptr;
    const char* playApi = nullptr;
    const char* playDevice = "";
    int64 note = 60, at = 0, length = 24000, velocity = 100, program = 0, bank = 0, rate = 48000, block = 480,
          tail = 12000, latency = 10;
    struct Option {
        const char* name;
        int64 low;
        int64 high;
        int64* value;
    };
    const Option options[] = {{"--note", 0, 127, &note},
                              {"--at", 0, kMaxFrames, &at},
                              {"--length", 0, kMaxFrames, &length},
                              {"--velocity", 1, 127, &velocity},
                              {"--program", 0, 127, &program},
                              {"--bank", 0, 16383, &bank},
                              {"--rate", 8000, 192000, &rate},
                              {"--block", 1, int64(RTAudioEngine::kMaxBlockFrames), &block},
                              {"--tail", 0, kMaxFrames, &tail},
                              {"--latency", 0, 10000, &latency}};
    while (!arguments.AtEnd()) {
        if (arguments.Text("--sf2", &soundFont) || arguments.Text("--play", &playApi) ||
            arguments.Text("--device", &playDevice))
            continue;
        bool matched = false;
        for (const Option& option : options)
            matched = matched || arguments.Number(option.name, option.low, option.high, option.value);
        if (matched)
            continue;
        const char* word = out == nullptr ? arguments.Operand() : nullptr;
        if (word == nullptr) {
            arguments.Unknown();
            break;
        }
        out = word;
    }
    if (!arguments.HasError()) {
        if (soundFont == nullptr)
            arguments.Bad("--sf2 FILE is needed");
        else if ((out == nullptr) == (playApi == nullptr))
            arguments.Bad("name either an output file or --play API");
        else if (out != nullptr && !EndsWithNoCase(out, ".wav") && !EndsWithNoCase(out, ".aif") &&
                 !EndsWithNoCase(out, ".aiff"))
            arguments.Bad("the output %s names no format written here (.wav, .aif or .aiff)", out);
    }
    if (arguments.HasError())
        return arguments.ErrorStatus();
    // The output never replaces what it is made from.
    if (out != nullptr && (std::string(out) == soundFont || ToolArguments::SameFile(out, soundFont)))
        return arguments.Fail("the output %s is the SoundFont it is made from", out);

    CxMessage soundFonts(FourCC("sfnt"));
    SF2Synth* synth = SF2Synth::Get(SF2Synth::kDefaultGain, 0, 0, &soundFonts, int(rate));
    const int32 font = synth->LoadSoundFont(soundFont);
    if (font < 0) {
        return arguments.Fail("cannot load the SoundFont %s", soundFont);
    }
    if (synth->ProgramSelect(font, int32(program), int32(bank), 0) != 0) {
        return arguments.Fail("the SoundFont has no preset %lld:%lld", static_cast<long long>(bank),
                              static_cast<long long>(program));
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
            status = Play(engine, player, playApi, playDevice, rate, latency, at + length + tail);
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
    std::printf("%s: %lld frames at %lld Hz\n", out, static_cast<long long>(written),
                static_cast<long long>(rate));
    return 0;
}
