/*
 * Checks how an RTAudioEngine picks, opens, refuses and replaces its audio output. Each test
 * builds its own engine and asks it for a device by API and device name. It then reads back the
 * return code, the current names, the block size and the output's sample counter, which moves
 * while an output pulls audio. Messages to the user are caught through the process-wide
 * AudioNotifier handler, and refused opens come from a replaceable output factory. The last test
 * plays the same notes offline and through the "File" output and compares the samples.
 */
#include "BaseClasses/Audio/AudioNotifier.h"
#include "BaseClasses/Audio/RTAudioEngine.h"

#include "AudioTestSupport.h"
#include "BaseClasses/Core/SoundFile.h"
#include "Platform/AudioOutput.h"
#include "Platform/JackOutput.h"
#include "support/AlsaNullConfig.h"
#include "support/FailingAudioOutput.h"
#include "support/TempFolder.h"
#include "tools/render/NoteListPlayer.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds copies of the handler's strings, so the tests can read them after the notification has
// returned.
struct Alert {
    std::string title;
    std::string text;
};

// Collects notifications while it lives. The handler gets this object's address as its context, so
// the object must stay where it is. The tests declare it before the engine, so it outlives the
// engine and messages sent during the engine's destruction still find it.
class AlertRecorder {
public:
    AlertRecorder() {
        AudioNotifier::SetHandler(
            [](void* context, const char* title, const char* text) {
                static_cast<AlertRecorder*>(context)->alerts.push_back({title, text});
            },
            this);
    }
    // Takes the handler away, or the notifier would keep a pointer to a dead object.
    ~AlertRecorder() { AudioNotifier::SetHandler(nullptr, nullptr); }
    std::vector<Alert> alerts;
};

// Polls every 2 ms, for conditions that another thread makes true. The condition is tested before
// the deadline, so one that already holds returns at once without sleeping. After about 30 seconds
// the answer is false, so a stuck output fails the test instead of hanging it.
template <typename Condition> bool WaitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Returns copies, since the CxStrings that own the text end with this call. A null device leaves
// the second name out.
std::string CurrentApi(const RTAudioEngine& engine, std::string* device = nullptr) {
    CxString api, name;
    engine.GetCurrentDevice(&api, &name);
    if (device != nullptr)
        *device = name.Text();
    return api.Text();
}

TEST(OutputSelectionTest, ListsTheLinuxHostApisAndMapsOldSettings) {
    // Comes before the engine so that the configuration is in place when the engine is built and
    // goes away only after it.
    AlsaNullConfig config;
    RTAudioEngine engine;
    std::string device;
    EXPECT_EQ(CurrentApi(engine, &device), "Default API");
    EXPECT_EQ(device, "Default Device");
    // No JACK server answered (none was looked for): two APIs, "ALSA" first.
    EXPECT_FALSE(engine.IsJackAvailable());
    ASSERT_EQ(engine.CountHostApis(), 2);
    EXPECT_STREQ(engine.HostApiName(0), "ALSA");
    EXPECT_STREQ(engine.HostApiName(1), "ALSA Direct");
    // One past the last API and a negative index both give null, so a caller can walk the list
    // until null.
    EXPECT_EQ(engine.HostApiName(2), nullptr);
    EXPECT_EQ(engine.HostApiName(-1), nullptr);
    ASSERT_GE(engine.CountDevices(0), 1);
    EXPECT_STREQ(engine.DeviceName(0, 0), "Default");
    EXPECT_EQ(engine.DeviceName(5, 0), nullptr);
    EXPECT_TRUE(engine.IsOutputDevice(1, 0));
    EXPECT_FALSE(engine.IsOutputDevice(2, 0));

    // A null mapping means the stored name is not an old one. The JACK flag matters for "ASIO"
    // alone: "WASAPI Shared Mode" gives "ALSA" even with JACK present. Lower-case "asio" gives
    // null, so the comparison respects case.
    struct Case {
        const char* stored;
        bool jack;
        const char* mapped;
    };
    for (const Case& c : {Case{"Windows MME", false, "ALSA"}, Case{"WASAPI Shared Mode", true, "ALSA"},
                          Case{"WASAPI Exclusive Mode", false, "ALSA Direct"}, Case{"ASIO", true, "JACK"},
                          Case{"ASIO", false, "ALSA"}, Case{"ALSA", true, nullptr},
                          Case{"None", false, nullptr}, Case{"asio", true, nullptr}}) {
        const char* mapped = RTAudioEngine::MapLegacyHostApi(c.stored, c.jack);
        if (c.mapped == nullptr)
            EXPECT_EQ(mapped, nullptr) << c.stored;
        else
            EXPECT_STREQ(mapped, c.mapped) << c.stored;
    }
}

// Opens a device from an old setting, lets it run, then replaces it with one that is started by
// hand.
TEST(OutputSelectionTest, TheAlsaDefaultDeviceRunsFiftyPeriodsOnTheNullPcm) {
    AlsaNullConfig config;
    RTAudioEngine engine;
    // An old setting: the API maps to "ALSA" and the stored device name goes, so "Default" opens.
    ASSERT_EQ(engine.SetDevice("Windows MME", "Speakers (High Definition Audio)", 48000, 10, 0, true), 0);
    EXPECT_EQ(engine.OutputKind(), RTAudioEngine::kOutputAlsa);
    EXPECT_TRUE(engine.IsOutputOpen());
    EXPECT_EQ(engine.SampleRate(), 48000);
    // 10 ms at 48000 Hz are 480 frames, rounded up to 512.
    EXPECT_EQ(engine.BlockFrames(), 512u);
    std::string device;
    EXPECT_EQ(CurrentApi(engine, &device), "ALSA");
    EXPECT_EQ(device, "Default");
    // 50 * 512 = 25600 frames, a little over half a second of audio. The counter moves outside
    // this thread, hence the wait.
    EXPECT_TRUE(WaitFor([&] { return engine.OutputSampleCounter() >= 50 * 512; }));
    // The counter advances by whole periods, so this holds even though the output is still running
    // between the two reads.
    EXPECT_EQ(engine.OutputSampleCounter() % 512, 0u);

    // 3 ms counts as 40 ms: 1920 frames, rounded up to 2048.
    ASSERT_EQ(engine.SetDevice("ALSA", "Default", 48000, 3, 0, false), 0);
    EXPECT_EQ(engine.BlockFrames(), 2048u);
    // The last argument of SetDevice was false this time, so the start is left to the caller. With
    // true, as above, the counter moved without this call.
    EXPECT_EQ(engine.StartOutput(), 0);
    engine.StopOutput();
}

// Separates two kinds of refusal: bad arguments leave the current output playing, while a device
// that will not open leaves the engine with a closed output and the new choice recorded.
TEST(OutputSelectionTest, FailuresReportMinusOneWithTheOutputClosed) {
    AlsaNullConfig config;
    AlertRecorder recorder;
    RTAudioEngine engine;
    // Refusals without a reason of the system's: the texts are the outputs' own.
    FailingOutputPlan refusal;
    refusal.code = AudioOutput::kDeviceBusy;
    refusal.reason.clear();
    // The factory gets the plan's address, so the loop below can change the code between opens
    // without installing the factory again.
    engine.SetOutputFactory(&MakeFailingOutput, &refusal);

    // Refusals before anything is closed: the current output keeps playing.
    ASSERT_EQ(engine.SetDevice("Null", "", 48000, 10, 0, true), 0);
    EXPECT_EQ(engine.SetDevice(nullptr, "", 48000, 10, 0, true), -1);
    EXPECT_EQ(engine.SetDevice("ALSA", nullptr, 48000, 10, 0, true), -1);
    EXPECT_EQ(engine.SetDevice("Carrier Pigeon", "", 48000, 10, 0, true), -1);
    EXPECT_EQ(engine.SetDevice("JACK", "default", 48000, 10, 0, true), -1);
    EXPECT_TRUE(engine.IsOutputOpen());
    EXPECT_EQ(engine.OutputKind(), RTAudioEngine::kOutputNull);
    // Four calls were refused but only the two null arguments raised a message. The unknown API
    // and the unavailable JACK return -1 silently.
    ASSERT_EQ(recorder.alerts.size(), 2u);
    EXPECT_EQ(recorder.alerts[0].title, "Audio Error");
    EXPECT_EQ(recorder.alerts[0].text, "SetDevice: host api is NULL");
    EXPECT_EQ(recorder.alerts[1].text, "SetDevice: device name is NULL");

    // For kFailed the wording depends on the API: "ALSA Direct" gives a general text, while "ALSA"
    // names the device, with the empty device name shown as 'Default'.
    struct Case {
        const char* api;
        std::int32_t code;
        const char* title;
        const char* text;
    };
    for (const Case& c :
         {Case{"ALSA Direct", AudioOutput::kDeviceBusy, "ALSA Error", "Device is already in use."},
          Case{"ALSA", AudioOutput::kDeviceBusy, "ALSA Error", "Device is already in use."},
          Case{"ALSA Direct", AudioOutput::kFormatRefused, "ALSA Error",
               "The device refused the sample rate, sample format or period size."},
          Case{"ALSA Direct", AudioOutput::kFailed, "ALSA Error", "ALSA device initialization failed."},
          Case{"ALSA", AudioOutput::kFailed, "ALSA Error", "Failed to initialize 'Default'"}}) {
        // Each case starts from an open output, so finding it closed afterwards shows that the
        // refused call closed it.
        ASSERT_EQ(engine.SetDevice("Null", "", 48000, 10, 0, true), 0);
        // Cleared after the null output is set, so the single alert expected below can only come
        // from the refused open.
        recorder.alerts.clear();
        refusal.code = c.code;
        // 44100 differs from the 48000 just set, so the sample rate read back shows that the
        // failed choice was recorded.
        EXPECT_EQ(engine.SetDevice(c.api, "", 44100, 10, 0, true), -1) << c.api << " " << c.code;
        EXPECT_FALSE(engine.IsOutputOpen()) << c.api << " " << c.code;
        EXPECT_EQ(CurrentApi(engine), c.api);
        EXPECT_EQ(engine.SampleRate(), 44100);
        ASSERT_EQ(recorder.alerts.size(), 1u);
        EXPECT_EQ(recorder.alerts[0].title, c.title);
        EXPECT_EQ(recorder.alerts[0].text, c.text);
    }
    // Nothing pulls audio any more.
    const uint64 counter = engine.OutputSampleCounter();
    // 512 frames at 44100 Hz last about 12 ms, so an output still running would move the counter
    // within this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(engine.OutputSampleCounter(), counter);

    // Switching audio off counts as success, and the choice is reported as both API and device
    // name.
    EXPECT_EQ(engine.SetDevice("Audio Disabled", "", 44100, 20, 0, true), 0);
    std::string device;
    EXPECT_EQ(CurrentApi(engine, &device), "Audio Disabled");
    EXPECT_EQ(device, "Audio Disabled");
}

// What the process writes on its error output while the object lives (the descriptor itself, so that
// what a library prints is caught too).
class ErrorOutputCapture {
public:
    // The members are initialised before this body runs, so the path is ready to open. Flushing
    // first sends text already buffered to the old destination and not into the capture.
    ErrorOutputCapture() {
        std::fflush(stderr);
        // Keeps the real error output alive under another descriptor, so that Restore can put it
        // back.
        mSaved = ::dup(STDERR_FILENO);
        std::FILE* file = std::fopen(mPath.c_str(), "w");
        ::dup2(::fileno(file), STDERR_FILENO);
        // Descriptor 2 is now its own reference to the file, so closing the stream does not end
        // the capture.
        std::fclose(file);
    }
    ~ErrorOutputCapture() { Restore(); }
    // Ends the capture before reading, so that everything written is flushed into the file.
    // Nothing is captured afterwards, and a second call reads the same text again.
    std::string Text() {
        Restore();
        std::ifstream in(mPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    // Runs once: a negative mSaved marks the output as already restored, so the destructor does
    // nothing after Text.
    void Restore() {
        if (mSaved < 0)
            return;
        std::fflush(stderr);
        ::dup2(mSaved, STDERR_FILENO);
        ::close(mSaved);
        mSaved = -1;
    }
    // Must stay ahead of mPath, whose initialiser uses it.
    TempFolder mFolder;
    std::string mPath = mFolder / "stderr.txt";
    int mSaved = -1;
};

TEST(OutputSelectionTest, AnOutputThatFailsToOpenSaysSoOnceAndPlaybackRunsOnTheNullOutput) {
    AlsaNullConfig config;
    AlertRecorder recorder;
    RTAudioEngine engine;
    FailingOutputPlan plan;
    plan.code = AudioOutput::kDeviceBusy;
    plan.reason = "Device or resource busy";
    engine.SetOutputFactory(&MakeFailingOutput, &plan);

    // 1 means that playback goes on silently on the null output. 0, as further down, means that a
    // requested output opened.
    EXPECT_EQ(engine.OpenOutputOrSilence("ALSA", "USB Audio: Out [CODEC,0]", 48000, 10, 0), 1);
    // The stored device, then the API's first one, were tried; one message says what happened.
    EXPECT_EQ(plan.opens.load(), 2);
    ASSERT_EQ(recorder.alerts.size(), 1u);
    EXPECT_EQ(recorder.alerts[0].title, "Audio Error");
    // Refers into the recorder's vector, so it is valid only until another alert makes the vector
    // grow.
    const std::string& text = recorder.alerts[0].text;
    EXPECT_NE(text.find("USB Audio: Out [CODEC,0]"), std::string::npos) << text;
    EXPECT_NE(text.find("Device or resource busy"), std::string::npos) << text;
    EXPECT_NE(text.find("Settings > Audio"), std::string::npos) << text;
    EXPECT_EQ(engine.FallbackText(), text);
    EXPECT_TRUE(engine.IsSilentFallback());
    EXPECT_FALSE(engine.IsOutputAudible());
    EXPECT_EQ(engine.OutputKind(), RTAudioEngine::kOutputNull);
    EXPECT_EQ(CurrentApi(engine), "Null");

    // The transport runs on it: a player plays through to its end as the output's clock moves.
    auto* player = new NoteListPlayer({}, 4800);
    engine.AddPlayer(player, 0);
    player->Cue();
    EXPECT_TRUE(WaitFor([&] { return !player->running.load(); }));
    EXPECT_GE(engine.OutputSampleCounter(), 4800u);
    engine.DeleteAllPlayers();

    // A working choice afterwards clears the fallback and says nothing.
    engine.SetOutputFactory(nullptr, nullptr);
    EXPECT_EQ(engine.OpenOutputOrSilence("ALSA", "", 48000, 10, 0), 0);
    EXPECT_FALSE(engine.IsSilentFallback());
    EXPECT_TRUE(engine.IsOutputAudible());
    EXPECT_EQ(recorder.alerts.size(), 1u);
}

// Opens both ALSA APIs with nothing configured. The library's own complaint has to reach the user
// through the alert and not through the error output.
TEST(OutputSelectionTest, WithoutASoundCardAlsaPrintsNothingAndTheMessageGivesItsReason) {
    // An ALSA configuration that defines no PCM at all, as on a machine without a sound card.
    TempFolder folder;
    const std::string empty = folder / "asound.conf";
    std::ofstream(empty) << "\n";
    const char* previous = std::getenv("ALSA_CONFIG_PATH");
    // Copied because setenv may invalidate the pointer that getenv returned. The pointer itself is
    // later tested only for null, which tells an unset variable from an empty one.
    const std::string kept = previous != nullptr ? previous : "";
    ::setenv("ALSA_CONFIG_PATH", empty.c_str(), 1);
    AlertRecorder recorder;
    std::string printed;
    {
        // The engine lives in this inner block, so it is gone before the old configuration is put
        // back.
        RTAudioEngine engine;
        ErrorOutputCapture capture;
        EXPECT_EQ(engine.OpenOutputOrSilence("ALSA", "", 48000, 10, 0), 1);
        // The count does not matter here, only that listing devices prints nothing either.
        engine.CountDevices(0);
        EXPECT_EQ(engine.OpenOutputOrSilence("ALSA Direct", "", 48000, 10, 0), 1);
        printed = capture.Text();
    }
    // Restored before the assertions, because a failing ASSERT leaves the test at once and later
    // tests would inherit the empty configuration.
    if (previous != nullptr)
        ::setenv("ALSA_CONFIG_PATH", kept.c_str(), 1);
    else
        ::unsetenv("ALSA_CONFIG_PATH");
    EXPECT_EQ(printed, "");
    ASSERT_EQ(recorder.alerts.size(), 2u);
    EXPECT_NE(recorder.alerts[0].text.find("Failed to initialize 'Default': "), std::string::npos)
        << recorder.alerts[0].text;
    EXPECT_NE(recorder.alerts[0].text.find("Unknown PCM default"), std::string::npos)
        << recorder.alerts[0].text;
    EXPECT_NE(recorder.alerts[1].text.find("no sound card was found"), std::string::npos)
        << recorder.alerts[1].text;
}

// Passes on machines with and without a JACK server: the expected list follows from what InitJack
// found.
TEST(OutputSelectionTest, JackIsListedFirstOnlyWhenAServerAnswers) {
    RTAudioEngine engine;
    engine.InitJack();
    const bool jack = engine.IsJackAvailable();
    if (!JackOutput::IsBuilt()) {
        EXPECT_FALSE(jack);
    }
    ASSERT_EQ(engine.CountHostApis(), jack ? 3 : 2);
    EXPECT_STREQ(engine.HostApiName(0), jack ? "JACK" : "ALSA");
    EXPECT_STREQ(engine.HostApiName(engine.CountHostApis() - 1), "ALSA Direct");
    // Finding a server does not select it; the engine is on JACK only after a choice.
    EXPECT_TRUE(engine.IsNotJack());
    if (!jack) {
        // Without a server "JACK" opens nothing and the old "ASIO" setting plays through ALSA.
        EXPECT_EQ(engine.SetDevice("JACK", "", 48000, 10, 0, true), -1);
        EXPECT_STREQ(RTAudioEngine::MapLegacyHostApi("ASIO", engine.IsJackAvailable()), "ALSA");
    }
}

class FileOutputTest : public SynthFixture {};

// The song player is not part of the engine yet: the note-list player of the command-line renderer
// drives the engine in its place.
TEST_F(FileOutputTest, WritesTheOfflineRenderDelayedByWholePeriods) {
    // Two overlapping notes: 60 lasts from 300 to 6000 and 67 from 2000 to 9000.
    const std::vector<TimedMidiEvent> notes = {
        {300, 0x90, 0, 60, 100}, {2000, 0x90, 0, 67, 90}, {6000, 0x80, 0, 60, 0}, {9000, 0x80, 0, 67, 0}};
    constexpr uint32 kPeriod = 512;
    std::vector<int16> reference;
    {
        SelectPreset(0);
        RTAudioEngine engine;
        engine.SetFormat(48000, kPeriod);
        auto* player = new NoteListPlayer(notes, 4800);
        engine.AddPlayer(player, 0);
        player->Cue();
        const std::string path = temp / "offline.wav";
        {
            // The inner block ends this object's life before the file is read back.
            SoundFile file(path.c_str(), SoundFile::kWaveType, kSoundFileCreate);
            SoundFormat format{kEncodingPcm, 2, 16, 48000};
            ASSERT_EQ(file.SetFormat(&format), 0);
            ASSERT_GT(engine.RenderOffline(player, &file, 96000), 0);
        }
        engine.DeleteAllPlayers();
        void* block = nullptr;
        const int32 size = ReadFileToBuffer(path.c_str(), &block);
        ASSERT_GT(size, 44);
        // Skips the 44-byte WAV header, which is 22 16-bit values. What follows is interleaved
        // stereo, so a period takes 2 * 512 = 1024 values.
        reference.assign(static_cast<int16*>(block) + 22, static_cast<int16*>(block) + size / 2);
        std::free(block);
    }
    ASSERT_EQ(reference.size() % (2 * kPeriod), 0u);
    // A silent reference would prove nothing, and the search for its first non-zero sample below
    // has no end check.
    ASSERT_NE(FirstSoundingFrame(std::vector<float>(reference.begin(), reference.end())), -1);

    // The "File" output runs in real time like a device, so a machine busy with other work may preempt the
    // render thread and a period plays as silence: one run without an underrun is asked for within five
    // tries, and that run's file is compared.
    const std::string path = temp / "device.wav";
    bool clean = false;
    for (int32 attempt = 0; attempt < 5 && !clean; ++attempt) {
        // Every try gets a new synth, so no state left by the offline render or an earlier try can
        // alter the samples.
        synth = MakeSynth(48000);
        SelectPreset(0);
        RTAudioEngine engine;
        auto* player = new NoteListPlayer(notes, 4800);
        engine.AddPlayer(player, 0);
        player->Cue();
        ASSERT_EQ(engine.SetDevice("File", path.c_str(), 48000, 10, 0, true), 0);
        EXPECT_EQ(engine.OutputKind(), RTAudioEngine::kOutputFile);
        EXPECT_EQ(engine.BlockFrames(), kPeriod);
        ASSERT_TRUE(WaitFor([&] { return !player->running.load(); }));
        const uint64 end = engine.OutputSampleCounter();
        // Four more periods let the blocks still waiting in the ring buffer reach the file after
        // the player has ended.
        ASSERT_TRUE(WaitFor([&] { return engine.OutputSampleCounter() >= end + 4 * kPeriod; }));
        // Leaves the "File" output before the underruns are counted and the file is read.
        ASSERT_EQ(engine.SetDevice("None", "", 48000, 10, 0, true), 0);
        clean = engine.CountUnderruns() == 0;
        engine.DeleteAllPlayers();
    }
    ASSERT_TRUE(clean);
    void* block = nullptr;
    const int32 size = ReadFileToBuffer(path.c_str(), &block);
    ASSERT_GT(size, 44);
    const std::vector<int16> written(static_cast<int16*>(block) + 22, static_cast<int16*>(block) + size / 2);
    std::free(block);
    ASSERT_EQ(written.size() % (2 * kPeriod), 0u);

    // The device's first callback finds the ring buffer empty; from then on the blocks follow in order.
    size_t delay = 0;
    while (delay < written.size() && written[delay] == 0)
        ++delay;
    // Compares period starts, not first sounds. If the written file first sounds at value 1676,
    // this gives 1024. If the reference first sounds at 652, its period starts at 0 and nothing is
    // subtracted. The delay is then 1024 values, one period.
    delay -= delay % (2 * kPeriod);
    size_t firstReference = 0;
    while (reference[firstReference] == 0)
        ++firstReference;
    delay -= firstReference - firstReference % (2 * kPeriod);
    EXPECT_GE(delay, 2 * kPeriod);
    // std::equal below does not know where the written samples end, so the length is checked
    // first.
    ASSERT_GE(written.size(), delay + reference.size());
    for (size_t i = 0; i < delay; ++i)
        ASSERT_EQ(written[i], 0) << i;
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), written.begin() + std::ptrdiff_t(delay)));
}

} // namespace
