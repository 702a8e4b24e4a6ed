#include "AudioTestSupport.h"
#include "BaseClasses/Audio/AudioNotifier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using SF2SynthTest = SynthFixture;

TEST_F(SF2SynthTest, SharesLoadsByExactPathAndUnloadsWithTheLastRelease) {
    const int32 first = synth->LoadSoundFont(soundFontPath.c_str());
    const int32 second = synth->LoadSoundFont(soundFontPath.c_str());
    ASSERT_GT(first, 0);
    EXPECT_EQ(second, first);
    ASSERT_EQ(synth->loaded.CountItems(), 1);
    EXPECT_EQ(synth->loaded.ItemAt(0)->refCount, 2);

    // Another spelling of the name is another path (a second copy on a case-sensitive file system).
    const std::string other = temp / "test.SF2";
    ASSERT_EQ(::symlink(soundFontPath.c_str(), other.c_str()), 0);
    const int32 third = synth->LoadSoundFont(other.c_str());
    EXPECT_GT(third, first);
    EXPECT_EQ(synth->loaded.CountItems(), 2);

    synth->ReleaseSoundFont(first);
    EXPECT_EQ(synth->loaded.CountItems(), 2);
    synth->ReleaseSoundFont(first);
    synth->ReleaseSoundFont(third);
    EXPECT_EQ(synth->loaded.CountItems(), 0);
    synth->ReleaseSoundFont(12345); // unknown ids are ignored

    // Ids are never reused; files FluidSynth cannot load give -1 and leave no record.
    EXPECT_GT(synth->LoadSoundFont(soundFontPath.c_str()), third);
    const std::string junk = temp / "junk.sf2";
    ASSERT_EQ(WriteFileAtomically(junk.c_str(), "RIFF\4\0\0\0sfbk", 12), 12);
    EXPECT_EQ(synth->LoadSoundFont(junk.c_str()), -1);
    EXPECT_EQ(synth->LoadSoundFont((temp / "missing.sf2").c_str()), -1);
    EXPECT_EQ(synth->loaded.CountItems(), 1);
}

TEST_F(SF2SynthTest, FoldersAreMatchedWithoutCaseAndOnlyAppended) {
    EXPECT_EQ(synth->FolderIndex("/data/Soundfonts", false), 0);
    EXPECT_EQ(synth->FolderIndex("/music/sf2", false), 1);
    EXPECT_EQ(synth->FolderIndex("/DATA/soundfonts", false), 0);
    EXPECT_EQ(synth->FolderIndex("/data/Soundfonts", true), -1);
    EXPECT_EQ(synth->folders.CountItems(), 2);

    const int32 index = synth->FolderIndex(temp.Path().c_str(), false);
    const int32 font = synth->LoadSoundFontFromFolder(index, "Test.sf2");
    EXPECT_GT(font, 0);
    EXPECT_EQ(synth->LoadSoundFont(soundFontPath.c_str()), font);
    EXPECT_EQ(synth->LoadSoundFontFromFolder(99, "Test.sf2"), -1);
}

TEST_F(SF2SynthTest, TheSoundFontListTakesDefaultsForMissingNamesAndInfos) {
    delete SF2Synth::Get();
    CxMessage soundFonts(FourCC("sfnt"));
    soundFonts.AddString("path", "/a.sf2").AddString("path", "/b.sf2").AddString("name", "A");
    soundFonts.AddString("info", "first");
    SF2Synth* listed = SF2Synth::Get(0.3f, 1, 1, &soundFonts, 48000);
    ASSERT_EQ(listed->paths.CountItems(), 2);
    EXPECT_STREQ(listed->names.ItemAt(0)->Text(), "A");
    EXPECT_STREQ(listed->names.ItemAt(1)->Text(), "<unnamed>");
    EXPECT_STREQ(listed->infos.ItemAt(1)->Text(), "<no info>");
    // Later calls ignore their arguments.
    EXPECT_EQ(SF2Synth::Get(0.9f, 0, 0, nullptr, 22050), listed);
    EXPECT_EQ(listed->SampleRate(), 48000);
}

TEST_F(SF2SynthTest, WithoutASynthesiserEverythingIsRefusedOrSilent) {
    delete SF2Synth::Get();
    SF2Synth* bare = SF2Synth::Get();
    EXPECT_FALSE(bare->HasSynth());
    EXPECT_EQ(bare->LoadSoundFont(soundFontPath.c_str()), -1);
    EXPECT_EQ(bare->ProgramSelect(1, 0, 0, 0), -1);
    bare->NoteOn(1, 0, 60, 100);
    bare->QueueEvent(0, 0x90, 0, 60, 100);
    EXPECT_EQ(bare->Queue().Count(), 0);
    std::vector<float> buffer(128, 0.5f);
    bare->Render(buffer.data(), 64, true);
    EXPECT_EQ(FirstSoundingFrame(buffer), -1);
    EXPECT_EQ(bare->peakLeft.load(), 0.0f);
}

TEST_F(SF2SynthTest, ProgramSelectRefusesUnknownChannelsFontsAndPresets) {
    const int32 font = synth->LoadSoundFont(soundFontPath.c_str());
    EXPECT_EQ(synth->ProgramSelect(font, 2, 0, 31), 0);
    EXPECT_EQ(synth->ProgramSelect(font, 0, 128, 9), 0);
    EXPECT_EQ(synth->ProgramSelect(font, 0, 0, 32), -1);
    EXPECT_EQ(synth->ProgramSelect(font, 0, 0, -1), -1);
    EXPECT_EQ(synth->ProgramSelect(font + 7, 0, 0, 0), -1);
    EXPECT_EQ(synth->ProgramSelect(font, 77, 0, 0), -1);
}

// An event sounds from the first 64-sample block of the synthesiser that starts at or after its time.
// FluidSynth ramps a new voice up from 0 over its first block, so that block's first frame is still 0.
TEST_F(SF2SynthTest, QueuedEventsStartAtTheFirstBlockAtOrAfterTheirTime) {
    SelectPreset(0);
    struct Case {
        uint64 time;
        int64 block;
    };
    for (const Case& c : {Case{100, 128}, Case{128, 128}, Case{129, 192}, Case{0, 0}}) {
        synth = MakeSynth(48000);
        SelectPreset(0);
        synth->SetQueueTimeBase(1000);
        synth->QueueEvent(1000 + c.time, 0x90, 0, 60, 100);
        const std::vector<float> out = Render(480);
        const int64 first = FirstSoundingFrame(out);
        EXPECT_GE(first, c.block) << c.time;
        EXPECT_LT(first, c.block + 64) << c.time;
    }
}

// Device-driven blocks: once a note and its tail have died away the synthesiser rests, and the next
// queued note sounds at its own time in the block it falls in, as it would without the rest.
TEST_F(SF2SynthTest, AQuietSynthesiserRestsAndTheNextQueuedNoteSoundsOnTime) {
    SelectPreset(0);
    auto device = [&](int32 frames) {
        std::vector<float> buffer(size_t(frames) * 2, 7.0f);
        synth->Render(buffer.data(), frames, false);
        return buffer;
    };
    synth->SetQueueTimeBase(0);
    synth->QueueEvent(0, 0x90, 0, 60, 100);
    synth->QueueEvent(2400, 0x80, 0, 60, 0);
    EXPECT_GT(Peak(device(480), 0, 480), 0.0f);
    EXPECT_FALSE(synth->IsResting());
    // Ten seconds of blocks at most: the release and the effects' tails fade below the quiet level.
    for (int32 block = 0; block < 1000 && !synth->IsResting(); ++block)
        device(480);
    ASSERT_TRUE(synth->IsResting());
    const std::vector<float> rest = device(480);
    EXPECT_EQ(Peak(rest, 0, 480), 0.0f);
    EXPECT_EQ(FirstSoundingFrame(rest), -1) << "a resting block is written, not left as it was";
    // The counter went on: a note 200 frames into the next block starts in the synthesiser's block after it.
    const uint64 next = synth->SampleCounter();
    synth->SetQueueTimeBase(next);
    synth->QueueEvent(next + 200, 0x90, 0, 64, 100);
    const std::vector<float> woken = device(480);
    const int64 offset = int64(next % 64);
    const int64 block = (offset + 200 + 63) / 64 * 64 - offset;
    const int64 first = FirstSoundingFrame(woken);
    EXPECT_GE(first, block);
    EXPECT_LT(first, block + 64);
    EXPECT_FALSE(synth->IsResting());
}

TEST_F(SF2SynthTest, AQueuedAllSoundOffReleasesEvenPedalHeldNotesWhileTheImmediateOneCuts) {
    SelectPreset(0);
    synth->SetQueueTimeBase(0);
    synth->QueueEvent(0, 0xB0, 0, 64, 127); // sustain pedal down
    synth->QueueEvent(0, 0x90, 0, 60, 100);
    synth->QueueEvent(4800, 0x80, 0, 60, 0); // held on by the pedal
    const std::vector<float> held = Render(48000);
    EXPECT_GT(Peak(held, 47000, 1000), 0.01f) << "the pedal keeps the note";

    synth->QueueEvent(48000, 0xB0, 0, 120, 0);
    const std::vector<float> released = Render(48000);
    // A release, not a cut: the next block still sounds, and the tail has died away a second later.
    EXPECT_GT(Peak(released, 64, 64), 0.01f);
    EXPECT_EQ(Peak(released, 47000, 1000), 0.0f);

    synth->NoteOn(0, 0, 64, 100);
    Render(4800);
    synth->AllNotesOff(0);
    const std::vector<float> cut = Render(512);
    EXPECT_EQ(Peak(cut, 128, 384), 0.0f);
}

TEST_F(SF2SynthTest, ARateChangeRebuildsWithTheSameFontsAndPresets) {
    const int32 font = SelectPreset(1);
    synth->SetSampleRate(44100);
    EXPECT_EQ(synth->SampleRate(), 44100);
    ASSERT_EQ(synth->loaded.CountItems(), 1);
    EXPECT_EQ(synth->loaded.ItemAt(0)->id, font);
    synth->NoteOn(font, 0, 60, 100);
    const std::vector<float> out = Render(4410);
    EXPECT_GT(Peak(out, 0, 4410), 0.01f);
    // The rebuilt synthesiser accepts the wrapper id as before.
    EXPECT_EQ(synth->ProgramSelect(font, 0, 0, 1), 0);
}

TEST_F(SF2SynthTest, AboveFluidSynthsHighestRateItIsSilentAndSaysSoOnce) {
    std::vector<std::string> alerts;
    AudioNotifier::SetHandler(
        [](void* context, const char* title, const char* text) {
            static_cast<std::vector<std::string>*>(context)->push_back(std::string(title) + ": " + text);
        },
        &alerts);
    synth = MakeSynth(192000);
    SelectPreset(0);
    synth->NoteOn(0, 0, 60, 100);
    EXPECT_EQ(FirstSoundingFrame(Render(4800)), -1);
    synth->SetSampleRate(176400);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].rfind("Audio Error: ", 0), 0u);
    // Back within the range it plays again.
    synth->SetSampleRate(48000);
    synth->NoteOn(0, 0, 60, 100);
    EXPECT_NE(FirstSoundingFrame(Render(4800)), -1);
    AudioNotifier::SetHandler(nullptr, nullptr);
}

// The process's resident memory in MiB.
double ResidentMiB() {
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    long size = 0, resident = 0;
    if (file != nullptr) {
        if (std::fscanf(file, "%ld %ld", &size, &resident) != 2)
            resident = 0;
        std::fclose(file);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// What a page of samples read adds to the resident size: under the thread sanitizer its shadow too.
#if defined(__SANITIZE_THREAD__)
constexpr double kResidentPerPageRead = 5.0;
#else
constexpr double kResidentPerPageRead = 1.0;
#endif

// A large SoundFont costs only the presets selected: loading reads its headers, a selection reads the
// samples that preset plays, and a note sounds at once.
TEST_F(SF2SynthTest, ASoundFontsSamplesAreReadOnlyForTheSelectedPresets) {
    constexpr size_t kPoints = size_t(6) << 20; // 12 MiB of 16-bit points a preset
    const std::string path = temp / "Large.sf2";
    {
        SoundFontBuilder builder;
        for (uint16 program = 0; program < 2; ++program) {
            SoundFontPreset preset = SoundFontBuilder::MakePreset(TestWaveform::kSine, "Long", 0, program);
            const std::vector<int16> cycle = preset.samples;
            preset.samples.resize(kPoints);
            for (size_t i = cycle.size(); i < kPoints; ++i)
                preset.samples[i] = cycle[i % cycle.size()];
            builder.AddPreset(std::move(preset));
        }
        const std::vector<uint8> bytes = builder.Build("Large");
        ASSERT_EQ(WriteFileAtomically(path.c_str(), bytes.data(), bytes.size()), int64(bytes.size()));
    }
    const double before = ResidentMiB();
    const int32 font = synth->LoadSoundFont(path.c_str());
    ASSERT_GT(font, 0);
    const double loaded = ResidentMiB();
    EXPECT_LT(loaded - before, 6.0) << "the whole sample data was read at load";
    ASSERT_EQ(synth->ProgramSelect(font, 1, 0, 0), 0);
    EXPECT_GT(ResidentMiB() - loaded, 9.0) << "the selected preset's samples were not read";
    EXPECT_LT(ResidentMiB() - loaded, 20.0 * kResidentPerPageRead)
        << "more than the selected preset was read";
    synth->NoteOn(font, 0, 60, 100);
    EXPECT_GT(Peak(Render(4800), 0, 4800), 0.01f);
}

// A preset change during playback: the device-driven blocks rendered while the selection runs (on
// another thread, as the render thread does) go on with the notes of the other channels.
TEST_F(SF2SynthTest, APresetChangeDuringPlaybackLeavesTheOtherChannelsSounding) {
    const int32 font = SelectPreset(0, 0, 1);
    SelectPreset(1, 0, 0);
    auto device = [this](int32 frames) {
        std::vector<float> buffer(size_t(frames) * 2, 7.0f);
        synth->Render(buffer.data(), frames, false);
        return buffer;
    };
    synth->NoteOn(font, 1, 60, 100);
    ASSERT_GT(Peak(device(480), 0, 480), 0.01f);

    struct During {
        SF2Synth* synth;
        std::vector<float> peaks;
    } during{synth, {}};
    synth->SetPresetLoadHook(
        [](void* context) {
            auto* state = static_cast<During*>(context);
            std::thread render([state] {
                for (int32 block = 0; block < 4; ++block) {
                    std::vector<float> buffer(480 * 2, 7.0f);
                    state->synth->Render(buffer.data(), 480, false);
                    state->peaks.push_back(Peak(buffer, 0, 480));
                }
            });
            render.join();
        },
        &during);
    const uint64 before = synth->SampleCounter();
    ASSERT_EQ(synth->ProgramSelect(font, 2, 0, 0), 0);
    synth->SetPresetLoadHook(nullptr, nullptr);
    ASSERT_EQ(during.peaks.size(), 4u);
    for (size_t block = 0; block < during.peaks.size(); ++block)
        EXPECT_GT(during.peaks[block], 0.01f) << "block " << block << " during the load";
    // The synthesiser's clock went on with them, and it plays on after the load.
    EXPECT_EQ(synth->SampleCounter(), before + 4 * 480);
    EXPECT_GT(Peak(device(480), 0, 480), 0.01f);
}

// Overwrites the sample data of a SoundFont file in place with silence, keeping its time stamps.
void SilenceSamplesKeepingTheTime(const std::string& path) {
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::vector<char> bytes(size_t(before.st_size));
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
    const std::string text(bytes.begin(), bytes.end());
    const size_t chunk = text.find("smpl");
    ASSERT_NE(chunk, std::string::npos);
    uint32 size = 0;
    std::memcpy(&size, bytes.data() + chunk + 4, 4);
    ASSERT_LE(chunk + 8 + size, bytes.size());
    const std::vector<char> zeros(size, 0);
    ASSERT_EQ(std::fseek(file, long(chunk + 8), SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(zeros.data(), 1, zeros.size(), file), zeros.size());
    ASSERT_EQ(std::fclose(file), 0);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The selection takes the synthesiser lock only to switch the channel to samples read before it: a
// file whose sample data changes in between (its time stamp kept) changes nothing of what plays.
TEST_F(SF2SynthTest, ASelectionPlaysTheSamplesReadBeforeItTookTheLock) {
    const int32 font = synth->LoadSoundFont(soundFontPath.c_str());
    ASSERT_GT(font, 0);
    synth->SetPresetLoadHook(
        [](void* context) { SilenceSamplesKeepingTheTime(*static_cast<const std::string*>(context)); },
        &soundFontPath);
    ASSERT_EQ(synth->ProgramSelect(font, 2, 0, 0), 0);
    synth->SetPresetLoadHook(nullptr, nullptr);
    synth->NoteOn(font, 0, 60, 100);
    EXPECT_GT(Peak(Render(4800), 0, 4800), 0.01f) << "the samples were read again under the lock";
}

// Notes falling due while a channel's next preset loads: on the other channels they start in their own
// device block; on the loading channel they wait, and start with the new preset once it is selected.
TEST_F(SF2SynthTest, NotesDueDuringAPresetLoadStartOnTimeExceptOnTheLoadingChannel) {
    const int32 font = SelectPreset(0, 0, 0); // the sine, to be replaced by the square
    SelectPreset(0, 0, 1);
    struct During {
        SF2Synth* synth;
        int32 font;
        std::vector<int64> firstSounding;
    } during{synth, font, {}};
    synth->SetPresetLoadHook(
        [](void* context) {
            auto* state = static_cast<During*>(context);
            std::thread render([state] {
                for (int32 block = 0; block < 4; ++block) {
                    if (block == 1)
                        state->synth->NoteOn(state->font, 0, 60, 100);
                    if (block == 2)
                        state->synth->NoteOn(state->font, 1, 72, 100);
                    std::vector<float> buffer(480 * 2, 7.0f);
                    state->synth->Render(buffer.data(), 480, false);
                    state->firstSounding.push_back(FirstSoundingFrame(buffer));
                }
            });
            render.join();
        },
        &during);
    ASSERT_EQ(synth->ProgramSelect(font, 2, 0, 0), 0);
    synth->SetPresetLoadHook(nullptr, nullptr);
    ASSERT_EQ(during.firstSounding.size(), 4u);
    EXPECT_EQ(during.firstSounding[0], -1);
    EXPECT_EQ(during.firstSounding[1], -1) << "the loading channel's note started before its preset";
    EXPECT_GE(during.firstSounding[2], 0) << "another channel's note was held back by the load";
    EXPECT_LT(during.firstSounding[2], 64);
    EXPECT_NE(during.firstSounding[3], -1);

    // With the other channel cut, what sounds is the held note, played by the square: its edges bend
    // the wave far more sharply than a sine's curve does.
    synth->AllNotesOff(1);
    std::vector<float> after(4800 * 2, 7.0f);
    synth->Render(after.data(), 4800, false);
    ASSERT_GT(Peak(after, 2400, 2400), 0.01f) << "the held note was lost";
    double bend = 0.0;
    double slope = 0.0;
    for (size_t i = 2400 * 2; i + 2 < after.size(); i += 2) {
        slope += std::fabs(double(after[i]) - double(after[i - 2]));
        bend += std::fabs(double(after[i + 2]) - 2.0 * double(after[i]) + double(after[i - 2]));
    }
    EXPECT_GT(bend / slope, 0.2) << "the held note played the old preset (a sine)";
}

TEST_F(SF2SynthTest, PeaksAreSignedMaxima) {
    SelectPreset(0);
    synth->NoteOn(0, 0, 60, 127);
    const std::vector<float> out = Render(4800);
    float maxLeft = -1.0f;
    for (size_t i = 0; i < out.size(); i += 2)
        maxLeft = std::max(maxLeft, out[i]);
    EXPECT_EQ(synth->peakLeft.load(), maxLeft);
    EXPECT_GT(maxLeft, 0.0f);
}

} // namespace
