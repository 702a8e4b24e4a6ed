// The audio export from the running program: a three-minute composition of eight tracks, each of
// eight fixed-pitch notes a bar on the default SoundFont instrument, opened as the program opens a file
// named on its command line, then exported as one WAVE mix by the menu's message under the progress
// panel. Reports the wall time from the message to the written file and the real-time factor.
// Goal: >= 15x real time. Beside it, the program's "mixer" and "timeline" threads and two phrase-editor
// ruler followers while that composition plays.
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/Shell/Pages/SoundFontSettingsPage.h"
#include "App/Shell/Playback/AudioExport.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/SongEditor/TimelineRulerStrip.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Platform/ModalScript.h"
#include "support/ExportSupport.h"
#include "support/ProgramHarness.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32 kTicksPerBar = 1024;
constexpr int32 kBars = 90; // 180 s at 120 beats a minute in 4/4
constexpr int32 kTracks = 8;
constexpr double kAudioSeconds = kBars * 2.0;

bool WriteComposition(const std::string& path) {
    Song song;
    song.GetRoot()->tempo = 120.0f;
    auto* part = new SongFragment();
    part->SetName("Part 1");
    for (int32 line = 0; line < kBars / 6; ++line) {
        auto* fragment = new SongFragment();
        for (int32 bar = 0; bar < 6; ++bar) {
            auto* section = new SongFragment();
            section->length = kTicksPerBar;
            fragment->AddChild(section);
        }
        part->AddChild(fragment);
    }
    song.GetRoot()->AddChild(part);
    song.InvalidateAll();
    song.UpdateStructure();
    for (int32 t = 0; t < kTracks; ++t) {
        Track* track = song.CreateTrack(nullptr, 0);
        for (int32 bar = 0; bar < kBars; ++bar) {
            auto* phrase = new Phrase(nullptr);
            phrase->SetLength(kTicksPerBar);
            for (int32 i = 0; i < 8; ++i) {
                PhraseNote note(i * 128, 120, 36 + (i * 7 + t * 5 + bar) % 48, 100);
                note.noteflags = PhraseNote::kFixedPitch;
                phrase->definition.AddNote(note);
            }
            if (!track->AddPhrase(phrase, bar * kTicksPerBar))
                delete phrase;
        }
    }
    return song.Save(path.c_str()) == 0;
}

int32 TrackCount(VARNEditor* editor) {
    Song* song = LockCurrentSong(editor);
    if (song == nullptr)
        return 0;
    const int32 count = song->CountTracks();
    UnlockSong(song);
    return count;
}

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";

// The first instrument of the SoundFont the program was given, or null before it has it.
const Instrument* SoundFontInstrument() {
    if (gInstrumentDB == nullptr)
        return nullptr;
    const std::string group = std::filesystem::path(kSoundFont).filename().string();
    const Instrument* instrument = gInstrumentDB->InstrumentInGroup(group.c_str(), 0);
    return instrument != nullptr && instrument->kind == Instrument::kSoundFont ? instrument : nullptr;
}

// The written tracks name no instrument: each gets the SoundFont's first, as a musician picks one, on
// its own MIDI channel.
void UseInstrument(VARNEditor* editor, const Instrument* instrument) {
    Song* song = LockCurrentSong(editor);
    if (song == nullptr)
        return;
    for (int32 t = 0; t < song->CountTracks(); ++t)
        song->TrackAt(t)->SetInstrument(instrument, t % 9 + 1);
    UnlockSong(song);
}

void BM_ExportFromTheProgram(benchmark::State& state) {
    ProgramHarness program;
    // The first start imports the installed General MIDI SoundFont, as on a musician's machine.
    ::setenv("VELLATONE_DEFAULT_SOUNDFONT", kSoundFont, 1);
    const std::string composition = program.Documents() + "/export-bench.vtn";
    if (!WriteComposition(composition)) {
        state.SkipWithError("the composition could not be written");
        return;
    }
    UIWindow* window = program.Start({composition});
    if (window == nullptr ||
        !program.WaitStarted([] { return TrackCount(VARNEditor::Instance()) >= kTracks; })) {
        state.SkipWithError("the program did not open the composition");
        return;
    }
    // The SoundFont is added as the Soundfonts page adds one, its file chosen in the file panel.
    ModalScript::Reset();
    ModalScript::PushPath(kSoundFont);
    window->PostWhat(kSoundFontAddCode);
    if (!UIDriver::WaitUntil([] { return SoundFontInstrument() != nullptr; }, 60)) {
        state.SkipWithError("the SoundFont was not added");
        program.Quit();
        return;
    }
    UIDriver::WaitIdle(window);
    UseInstrument(VARNEditor::Instance(), SoundFontInstrument());
    const std::string mix = program.Documents() + "/export-bench.wav";
    double seconds = 0;
    for (auto _ : state) {
        const int32 before = AudioExport::CompletedExports();
        const auto start = std::chrono::steady_clock::now();
        CxMessage exportMix(FourCC("WaEx"));
        exportMix.AddString("path", mix.c_str());
        window->PostMessage(&exportMix);
        if (!UIDriver::WaitUntil([&] { return AudioExport::CompletedExports() == before + 1; }, 120) ||
            !AudioExport::WaitEnded(120) || AudioExport::LastFailures() != 0) {
            state.SkipWithError("the export did not end");
            break;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    const double bytes = std::filesystem::exists(mix) ? double(std::filesystem::file_size(mix)) : 0;
    const int32 peak = WavePeakSample(mix);
    state.counters["realtime_x"] = seconds > 0 ? kAudioSeconds / seconds : 0;
    state.counters["peak"] = peak;
    std::printf("export of %d tracks, %.0f s of audio: %.3f s, %.1fx real time (goal >= 15x), %.1f MB, "
                "peak sample %d\n",
                kTracks, kAudioSeconds, seconds, seconds > 0 ? kAudioSeconds / seconds : 0.0, bytes / 1e6,
                peak);
    if (peak == 0)
        state.SkipWithError("the export is silent");
    ModalScript::Reset();
    program.Quit();
}

// The processor time (user and system, in seconds) of this process's threads of the name.
double ThreadSeconds(const std::string& name) {
    double total = 0;
    const double tick = double(::sysconf(_SC_CLK_TCK));
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::FILE* comm = std::fopen((task.path() / "comm").c_str(), "r");
        if (comm == nullptr)
            continue;
        char text[32] = {};
        const bool read = std::fgets(text, sizeof text, comm) != nullptr;
        std::fclose(comm);
        if (!read || name + "\n" != text)
            continue;
        std::FILE* stat = std::fopen((task.path() / "stat").c_str(), "r");
        if (stat == nullptr)
            continue;
        char line[1024] = {};
        const bool got = std::fgets(line, sizeof line, stat) != nullptr;
        std::fclose(stat);
        // The fields after the name's closing parenthesis: state is the first, utime the twelfth.
        const char* after = got ? std::strrchr(line, ')') : nullptr;
        unsigned long user = 0, system = 0;
        if (after != nullptr && std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
                                            &user, &system) == 2)
            total += double(user + system) / tick;
    }
    return total;
}

// Two rulers over piano rolls, as the phrase editors hold them, placed in the program's window and
// following the main playhead.
struct FollowingRulers {
    explicit FollowingRulers(UIWindow* window) : window(window) {
        if (!window->LockViews())
            return;
        for (int32 i = 0; i < 2; ++i) {
            auto* ruler = new TimelineRuler(0, 0);
            auto* element = new PhraseEditorElement(PhraseEditorElement::kPositionMarker,
                                                    PhraseEditorElement::kModePhraseEditor);
            element->SetVisibleRange(0, kBars * kTicksPerBar);
            element->SetZoom(16);
            ruler->AttachElement(element);
            ruler->SetPositionCallback(
                [] { return PlaybackControl::Get() != nullptr ? PlaybackControl::Get()->Playhead() : 0; });
            window->RootView()->AddChild(ruler);
            ruler->MoveTo(CxPoint(0, float(i) * 60), false);
            ruler->LayoutTo(400, 60);
            rulers.push_back(ruler);
        }
        window->UnlockViews();
    }
    ~FollowingRulers() {
        if (!window->LockViews())
            return;
        for (TimelineRuler* ruler : rulers) {
            window->RootView()->RemoveChild(ruler);
            delete ruler;
        }
        window->UnlockViews();
    }
    void Follow(bool on) {
        for (TimelineRuler* ruler : rulers)
            ruler->FollowPlayback(on, 0, -1);
    }
    UIWindow* window;
    std::vector<TimelineRuler*> rulers;
};

// The same composition playing for ten seconds on the "Null" output: the processor time of the
// "mixer" and "timeline" threads and two ruler followers together. Goal: <= 2 % of one core.
void BM_PlayingThreadsProcessorTime(benchmark::State& state) {
    ProgramHarness program;
    const std::string composition = program.Documents() + "/play-bench.vtn";
    if (!WriteComposition(composition)) {
        state.SkipWithError("the composition could not be written");
        return;
    }
    UIWindow* window = program.Start({composition});
    if (window == nullptr ||
        !program.WaitStarted([] { return TrackCount(VARNEditor::Instance()) >= kTracks; })) {
        state.SkipWithError("the program did not open the composition");
        return;
    }
    constexpr double kSeconds = 10.0;
    double share = 0;
    double mixer = 0;
    double timeline = 0;
    double followers = 0;
    auto rulers = std::make_unique<FollowingRulers>(window);
    for (auto _ : state) {
        CxMessage play(FourCC("PLAY"));
        window->PostMessage(&play);
        if (!UIDriver::WaitUntil(
                [] { return PlaybackControl::Get() != nullptr && PlaybackControl::Get()->IsPlaying(); },
                20)) {
            state.SkipWithError("playback did not start");
            break;
        }
        rulers->Follow(true);
        const double mixerBefore = ThreadSeconds("mixer");
        const double timelineBefore = ThreadSeconds("timeline");
        const double followersBefore = ThreadSeconds("rulerfollow");
        const auto start = std::chrono::steady_clock::now();
        // Measured over a stretch of wall time: nothing to wait for but the clock.
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        mixer = ThreadSeconds("mixer") - mixerBefore;
        timeline = ThreadSeconds("timeline") - timelineBefore;
        followers = ThreadSeconds("rulerfollow") - followersBefore;
        rulers->Follow(false);
        const double used = mixer + timeline + followers;
        const bool playing = PlaybackControl::Get() != nullptr && PlaybackControl::Get()->IsPlaying();
        CxMessage stop(FourCC("STOP"));
        window->PostMessage(&stop);
        if (!playing) {
            state.SkipWithError("playback ended before the measure did");
            break;
        }
        share = 100.0 * used / wall;
        state.SetIterationTime(wall);
    }
    state.counters["cpu_percent"] = share;
    std::printf("\"mixer\", \"timeline\" and two ruler followers while playing %.0f s: %.2f %% of one core "
                "(goal <= 2 %%); mixer %.3f s, timeline %.3f s, followers %.3f s\n",
                kSeconds, share, mixer, timeline, followers);
    rulers.reset();
    program.Quit();
}

} // namespace

BENCHMARK(BM_PlayingThreadsProcessorTime)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportFromTheProgram)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
