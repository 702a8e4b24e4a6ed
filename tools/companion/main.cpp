// A stand-in for the companion plug-in, for trying the bridge by hand: attaches to the running
// application's bridge, registers, fetches the composition, sends host blocks and prints every answer.
//
//     vellatone-companion [--prefix P] [--name HOST] [--blocks N] [--frames F] [--rate R] [--tempo T]
//                         [--playing] [--keep]
//
// Without --keep it unregisters at the end (the application then quits three seconds later unless
// another companion registers).
//
//     vellatone-companion --serve [--prefix P] [--chunk BYTES]
//
// plays the application's side instead, with a demo composition of BYTES bytes and a player that sends
// a note on every quarter (120 bpm): the bridge, the host sync and the bridged block work as the
// application runs them, so that the companion side can be tried without the application. It ends when
// the last companion has left.
#include "BaseClasses/Audio/BridgeBlockProcessor.h"
#include "BaseClasses/Audio/BridgeCompanion.h"
#include "BaseClasses/Audio/BridgeSync.h"
#include "BaseClasses/Audio/PluginBridge.h"
#include "tools/ToolArguments.h"

#include <condition_variable>
#include <mutex>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The defaults are what a run without options uses: four blocks of 512 frames at 48000 Hz and 120
// bpm, with the transport stopped.
struct Options {
    std::string prefix;
    std::string name = "Companion";
    int blocks = 4;
    int frames = 512;
    int rate = 48000;
    double tempo = 120.0;
    bool playing = false;
    bool keep = false;
    bool serve = false;
    int chunk = 500000;
};

constexpr const char* kUsage =
    "usage: vellatone-companion [--prefix P] [--name HOST] [--blocks N] [--frames F] [--rate R] [--tempo T]\n"
    "                           [--playing] [--keep]\n"
    "       vellatone-companion --serve [--prefix P] [--chunk BYTES]\n";

// Reads the options into options; false when they are not all valid (the error is in arguments).
bool Parse(ToolArguments& arguments, Options& options) {
    // Number writes 64-bit values, so these copies stand in for the int fields. They start from
    // the defaults, which therefore survive when an option is not given. The upper limits below
    // all fit an int, so the casts back lose nothing.
    int64_t blocks = options.blocks, frames = options.frames, rate = options.rate, chunk = options.chunk;
    const char* prefix = nullptr;
    const char* name = nullptr;
    while (!arguments.AtEnd()) {
        if (arguments.Flag("--playing")) {
            options.playing = true;
        } else if (arguments.Flag("--keep")) {
            options.keep = true;
        } else if (arguments.Flag("--serve")) {
            options.serve = true;
        } else if (!arguments.Text("--prefix", &prefix) && !arguments.Text("--name", &name) &&
                   !arguments.Number("--blocks", 0, 1000000, &blocks) &&
                   !arguments.Number("--frames", 1, 65536, &frames) &&
                   !arguments.Number("--rate", 8000, 384000, &rate) &&
                   !arguments.Number("--chunk", 0, 256 * 1024 * 1024, &chunk) &&
                   !arguments.Real("--tempo", 1.0, 999.0, &options.tempo)) {
            // Reached when none of the readers knew the word. A plain word ends here too, since
            // this program takes no operands, and the recorded error then ends the loop.
            arguments.Unknown();
        }
    }
    if (prefix != nullptr)
        options.prefix = prefix;
    if (name != nullptr)
        options.name = name;
    options.blocks = int(blocks);
    options.frames = int(frames);
    options.rate = int(rate);
    options.chunk = int(chunk);
    return !arguments.HasError();
}

constexpr int64 kSamplesPerQuarter = 24000; // 120 bpm at 48000 Hz

// A note on every quarter of the song, off half a quarter later, on channel 1.
class DemoPlayer : public BridgeBlockPlayer {
public:
    // Tests each sample of the block for a multiple of half a quarter (12000); even multiples
    // start the note and odd ones end it. A block of 512 frames at position 23800 meets sample
    // 24000 and gives a note-on at offset + 200. Events are appended after those already counted
    // in eventCount.
    void RenderBridgeBlock(bool transportStarted, bool tempoChanged, bool mainPlayer, int64 position,
                           int32 frames, int32* eventCount, VstMidiEvent* events, int32 capacity, int32 port,
                           int32 offset) override {
        (void)transportStarted, (void)tempoChanged, (void)port;
        if (!mainPlayer)
            return;
        const int64 half = kSamplesPerQuarter / 2;
        for (int64 sample = int64(position); sample < int64(position) + frames; ++sample) {
            // Once the buffer is full the remaining notes of the block are dropped.
            if (sample % half != 0 || *eventCount >= capacity)
                continue;
            const bool on = sample % kSamplesPerQuarter == 0;
            events[(*eventCount)++] = BridgeBlock::MakeMidiEvent(offset + int32(sample - int64(position)),
                                                                 on ? 0x90 : 0x80, 60, on ? 100 : 0);
        }
    }
    bool IsRunning() override { return true; }
    bool DisposeRequested() override { return false; }
    bool PortStopPending(int32) override { return false; }
    bool IsFresh() override { return false; }
    void SetStartTime(int64) override {}
};

// An engine with one fixed player. The player is a member and not a heap object, so disposing is
// refused and purging has nothing to do.
class DemoEngine : public BridgeBlockEngine {
public:
    uint64 OutputSampleCounter() override { return counter; }
    void SetOutputSampleCounter(uint64 value) override { counter = value; }
    int32 CountPlayers() override { return 1; }
    BridgeBlockPlayer* PlayerAt(int32) override { return &player; }
    bool DisposePlayerAt(int32) override { return false; }
    void PurgeDisposedPlayers() override {}
    bool IsBridged() override { return true; }
    bool ApplicationTransportLeads() override { return false; }
    uint64 counter = 0;
    DemoPlayer player;
};

// Stands on both sides of the host sync. A block comes in through ProcessBlock and goes to sync,
// which was given this object as its host; Render, the host's rendering call, passes on to blocks,
// and blocks plays the engine's player. The remaining overrides answer with fixed values, keep the
// sample rate or print what they were told.
class DemoServer : public PluginBridgeHost, public BridgeSyncHost {
public:
    // Members are built in the order they are declared, so engine exists before blocks takes its
    // address. Keep engine declared ahead of blocks.
    explicit DemoServer(int chunkBytes) : sync(this), blocks(&engine, nullptr) {
        composition.resize(size_t(chunkBytes));
        // 131 is odd, so the bytes run through all 256 values (0, 131, 6, 137 and so on) before
        // the pattern repeats.
        for (size_t i = 0; i < composition.size(); ++i)
            composition[i] = uint8(i * 131);
    }

    // The bridge's side.
    void ProcessBlock(VstTimeInfo& time, int32 frames, int32 incomingCount, VstMidiEvent* events,
                      int32* eventCount, int32 capacity, int32 client) override {
        // The count may not start at zero, so the number printed as "out" is the difference.
        const int32 before = *eventCount;
        sync.Process(time, frames, incomingCount, events, eventCount, capacity, client);
        std::printf(
            "client %d: block of %d frames at host sample %.0f, song sample %lld: %d event(s) in, %d out\n",
            client, frames, time.samplePos, static_cast<long long>(sync.BlockSongPosition()), incomingCount,
            *eventCount - before);
    }
    bool BuildCompositionChunk(CxBuffer& chunk) override {
        std::printf("composition asked for: %zu bytes\n", composition.size());
        chunk.WriteBytes(composition.data(), int32(composition.size()));
        return true;
    }
    void ApplyBridgeConnection() override {
        for (const auto& client : bridge->Clients())
            std::printf("  connected: Plug-in #%d in %s\n", client.number + 1, client.name.c_str());
    }
    void SetSampleRate(int32 rate) override { std::printf("sample rate %d\n", rate); }
    void BringMainWindowToFront() override { std::printf("window to the front\n"); }
    void PostQuit() override {
        // The flag is set under the mutex, so the waiter cannot miss it between testing it and
        // going to sleep.
        std::lock_guard<std::mutex> guard(mutex);
        quit = true;
        changed.notify_all();
    }
    void WaitForQuit() {
        std::unique_lock<std::mutex> guard(mutex);
        // The condition is tested before sleeping and after each wake-up. A quit posted before
        // this call returns at once, and a spurious wake-up goes back to waiting.
        changed.wait(guard, [&] { return quit; });
    }

    // The host sync's side: a song at a steady 120 bpm.
    bool IsReady() override { return true; }
    int64 QuarterToSample(double quarter) override { return int64(quarter * double(kSamplesPerQuarter)); }
    // There are 256 ticks to the quarter, or 93.75 samples a tick, so the product is taken first
    // in 64 bits: tick 64 gives 64 * 24000 / 256 = 6000.
    int64 TickToSample(int32 tick) override { return int64(tick) * kSamplesPerQuarter / 256; }
    void RebuildTempoMap() override {}
    int32 PlayheadTick() override { return 0; }
    int32 EngineSampleRate() override { return rate; }
    void SetEngineSampleRate(int32 value) override { rate = value; }
    void RaiseTempoChanged() override { blocks.RaiseTempoChanged(); }
    void Render(bool playing, int64 songPosition, int32 offset, int32 count, int32* eventCount,
                VstMidiEvent* events, int32 capacity, int32 client) override {
        blocks.Process(playing, songPosition, offset, count, eventCount, events, capacity, client);
    }
    void MidiInput(uint32 message) override { std::printf("  MIDI in: %06X\n", message); }
    void PostHostChange(const char* field, int32 value) override {
        std::printf("  host %s = %d\n", field, value);
    }

    // Not owned. Serve points it at its own bridge.
    PluginBridge* bridge = nullptr;
    std::vector<uint8> composition;
    int32 rate = 48000;
    DemoEngine engine;
    BridgeSync sync;
    BridgeBlockProcessor blocks;
    std::mutex mutex;
    std::condition_variable changed;
    bool quit = false;
};

int Serve(const Options& options) {
    DemoServer server(options.chunk);
    // Declared after server, so it is destroyed first and its host pointer stays valid for its
    // whole life.
    PluginBridge bridge(&server, options.prefix.c_str());
    // Set before Start, because ApplyBridgeConnection follows this pointer when a connection is
    // reported.
    server.bridge = &bridge;
    const int32 status = bridge.Start();
    if (status != PluginBridge::kStatusRunning) {
        std::fprintf(stderr, "%s\n", PluginBridge::StartFailureText(status).c_str());
        return 1;
    }
    std::printf("serving the bridge; it ends three seconds after the last companion has left\n");
    // Output into a pipe or file is held in a buffer; without the flush this line could stay
    // unseen during the long wait below.
    std::fflush(stdout);
    server.WaitForQuit();
    bridge.Stop();
    return 0;
}

// The cast to uint8 comes first because a signed status byte such as 0x90 would otherwise widen
// and print as FFFFFF90.
void PrintEvents(const std::vector<VstMidiEvent>& events) {
    for (const VstMidiEvent& event : events)
        std::printf("    frame %5d  %02X %02X %02X\n", event.deltaFrames, unsigned(uint8(event.midiData[0])),
                    unsigned(uint8(event.midiData[1])), unsigned(uint8(event.midiData[2])));
}

} // namespace

int main(int argc, char** argv) {
    ToolArguments arguments("vellatone-companion", kUsage, argc, argv);
    if (arguments.WantsHelp())
        return arguments.Help();
    Options options;
    if (!Parse(arguments, options))
        return arguments.ErrorStatus();
    if (options.serve)
        return Serve(options);
    // The process id fills the bits above the lowest 16, and the low part is 1: process 1234 gives
    // 1234 * 65536 + 1 = 80871425. The id is widened before the shift, so its high bits are not
    // lost.
    BridgeCompanion companion(uint64(getpid()) << 16 | 1, options.prefix.c_str());
    if (!companion.Connect()) {
        std::fprintf(stderr, "no bridge: the application is not running (or runs without the bridge)\n");
        return 1;
    }
    // Numbers count from zero; the display name adds one, so number 0 is shown as "Plug-in #1".
    int32 number = -1;
    if (!companion.Register(options.name.c_str(), &number)) {
        std::fprintf(stderr, "registration not answered\n");
        return 1;
    }
    std::printf("registered as number %d (\"Plug-in #%d in %s\")\n", number, number + 1,
                options.name.c_str());
    // A missing answer here, or for the composition below, is reported and the run goes on.
    // Without a registration or a block's answer it ends with 1.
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

    // At 48000 Hz and 120 bpm this is 24000, so the default block 3, at sample 1536, lies at
    // quarter 0.064.
    const double samplesPerQuarter = options.rate * 60.0 / options.tempo;
    for (int block = 0; block < options.blocks; ++block) {
        VstTimeInfo time = {};
        // Blocks follow one another without gaps from sample 0, whether or not the transport
        // plays. The product is taken as a double because the largest options, 1000000 blocks of
        // 65536 frames, would overflow an int.
        time.samplePos = double(block) * options.frames;
        time.sampleRate = options.rate;
        time.ppqPos = time.samplePos / samplesPerQuarter;
        time.tempo = options.tempo;
        time.timeSigNumerator = 4;
        time.timeSigDenominator = 4;
        // 2 is the VST time-info flag for a playing transport.
        time.flags = options.playing ? 2 : 0;
        std::vector<VstMidiEvent> out;
        uint32 command = 0;
        if (!companion.Process(time, options.frames, {}, out, &command)) {
            std::fprintf(stderr, "block %d not answered\n", block);
            return 1;
        }
        std::printf("block %d at sample %.0f: %zu event(s)", block, time.samplePos, out.size());
        // Values from 0xFF00 up carry a key code in what is left over: 0xFF41 prints 65. Lower
        // values are not printed.
        if (command >= 0xFF00)
            std::printf(", key code %u", command - 0xFF00);
        std::printf("\n");
        PrintEvents(out);
    }
    // With --keep the test stops at its first half, so Unregister is not called and the
    // registration is left standing.
    if (!options.keep && !companion.Unregister()) {
        std::fprintf(stderr, "unregistration not answered\n");
        return 1;
    }
    return 0;
}
