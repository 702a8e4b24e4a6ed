// The chord selector in the real program, headless on the "Null" output: F10 until its window has
// presented, the first time in a run and again after it was closed; a Chord List click until the
// section has its chord, the step is recorded and the main window has presented again; and the preview
// counter's processor time over 10 s while nothing is previewed (its thread's CPU time).
#include "App/ChordSelector/ChordPalette.h"
#include "App/ChordSelector/PreviewCounter.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Session/History.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "support/ChordSelectorDriving.h"
#include "support/ProgramHarness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// F10 on the main window until the selector's window has presented (after the presents it had).
double OpenSelector(UIWindow* main, int32_t presentsBefore) {
    const auto start = Clock::now();
    if (!UIDriver::Key(main, kKeySymF10))
        return -1;
    UIWindow* selector = nullptr;
    const bool shown = UIDriver::WaitUntil([&] {
        selector = UIWindow::FindByName("chordpalette");
        NativeWindowHeadless* native = UIDriver::Headless(selector);
        return native != nullptr && !selector->IsHidden() && native->PresentCount() > presentsBefore;
    });
    return shown ? Since(start) : -1;
}

int32_t Presents(const char* name) {
    NativeWindowHeadless* native = UIDriver::Headless(UIWindow::FindByName(name));
    return native != nullptr ? native->PresentCount() : 0;
}

void BM_ChordSelectorOpen(benchmark::State& state) {
    const bool again = state.range(0) != 0;
    // The first opening in the process is the only cold one: later programs in the same process find
    // process-wide caches (fonts, glyphs) filled, so it is reported apart, with the slowest.
    double first = -1, slowest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ProgramHarness program;
        UIWindow* main = program.Start();
        if (main == nullptr || !program.WaitStarted()) {
            state.SkipWithError("the program did not start");
            break;
        }
        if (again) {
            if (OpenSelector(main, Presents("chordpalette")) < 0) {
                state.SkipWithError("the selector did not open");
                break;
            }
            // Closed as a person closes it: the window hides.
            UIWindow* selector = UIWindow::FindByName("chordpalette");
            UIDriver::Headless(selector)->InjectCloseRequest();
            UIDriver::WaitUntil([&] { return selector->IsHidden(); });
        }
        state.ResumeTiming();
        const double seconds = OpenSelector(main, Presents("chordpalette"));
        state.PauseTiming();
        if (seconds < 0) {
            state.SkipWithError("the selector did not open");
            break;
        }
        state.SetIterationTime(seconds);
        if (first < 0)
            first = seconds;
        slowest = std::max(slowest, seconds);
        program.Quit();
        state.ResumeTiming();
    }
    state.counters["first_ms"] = first * 1000.0;
    state.counters["slowest_ms"] = slowest * 1000.0;
}
BENCHMARK(BM_ChordSelectorOpen)
    ->ArgName("again")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// Processor time of the process's thread of that name, in seconds (the scheduler's nanoseconds, not
// the 10 ms ticks of its stat file); -1 when there is none.
double ThreadSeconds(const std::string& name) {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return -1;
    double seconds = -1;
    while (const dirent* entry = readdir(tasks)) {
        const std::string folder = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream comm(folder + "/comm");
        std::string threadName;
        if (!std::getline(comm, threadName) || threadName != name)
            continue;
        std::ifstream schedstat(folder + "/schedstat");
        long long onCpu = 0;
        if (schedstat >> onCpu)
            seconds = double(onCpu) / 1e9;
    }
    closedir(tasks);
    return seconds;
}

void BM_ChordListClickToRepaint(benchmark::State& state) {
    ProgramHarness program;
    UIWindow* main = program.Start();
    if (main == nullptr || !program.WaitStarted()) {
        state.SkipWithError("the program did not start");
        return;
    }
    VARNEditor* editor = VARNEditor::Instance();
    const std::string path = SecondSectionPath(editor);
    editor->ApplicationContext()->RaiseEvent("FragmentSelectionChanged", nullptr, nullptr, 0, nullptr, false);
    if (path.empty() || OpenSelector(main, Presents("chordpalette")) < 0) {
        state.SkipWithError("the selector did not open for a section");
        return;
    }
    UIWindow* selector = UIWindow::FindByName("chordpalette");
    ChordPalette* palette = editor->GetChordSelector();
    UIDriver::WaitUntil([&] { return palette->EditedFragment() != nullptr; });
    UIDriver::WaitIdle(selector);
    // Two chord types taken in turn, so that every click changes the section.
    std::vector<std::string> types;
    for (UIChordButton* button : FindButtons(selector, "listchord"))
        if (types.size() < 2 && (types.empty() || types[0] != button->LabelText()))
            types.emplace_back(button->LabelText());
    if (types.size() < 2) {
        state.SkipWithError("fewer than two chord types listed");
        return;
    }
    int32 round = 0;
    double slowest = 0;
    for (auto _ : state) {
        const char* type = types[size_t(round++ % 2)].c_str();
        const int32 versions = TheHistory().CountVersions();
        const std::string before = ChordAt(editor, path);
        const int32_t presents = Presents("editorwindow");
        UIChordButton* button = FindButton(selector, "listchord", type);
        if (button == nullptr) {
            state.SkipWithError("no such chord button");
            break;
        }
        const CxRect frame = button->Label()->Frame();
        const CxPoint centre((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
        NativeWindowHeadless* native = UIDriver::Headless(selector);
        const auto start = Clock::now();
        native->InjectMotion(int32_t(centre.x), int32_t(centre.y), 0);
        native->InjectButton(int32_t(centre.x), int32_t(centre.y), UIDriver::kPrimary, true, 0);
        const bool done = UIDriver::WaitUntil([&] {
            return TheHistory().CountVersions() > versions && Presents("editorwindow") > presents &&
                   ChordAt(editor, path) != before;
        });
        const double seconds = Since(start);
        native->InjectButton(int32_t(centre.x), int32_t(centre.y), UIDriver::kPrimary, false, 0);
        UIDriver::WaitIdle(selector);
        UIDriver::WaitIdle(main);
        if (!done) {
            state.SkipWithError("the click did not reach the section");
            break;
        }
        state.SetIterationTime(seconds);
        slowest = std::max(slowest, seconds);
    }
    state.counters["slowest_click_ms"] = slowest * 1000.0;
    // With the selector open and nothing previewed, the counter sleeps: the clicks' previews (each
    // click sounds its chord) are over and their silencing done before the 10 s start.
    const bool quiet = UIDriver::WaitUntil(
        [] { return PreviewCounter::previewEnd.load() == 0 && PreviewCounter::silenceAt.load() == 0; });
    // The counter clears a deadline before it serves it: a moment for the last one to be done.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int32 served = PreviewCounter::ServedCount();
    const double before = ThreadSeconds("PreviewCounter");
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double after = ThreadSeconds("PreviewCounter");
    state.counters["counter_cpu_ms_per_10s"] =
        !quiet || before < 0 || after < 0 ? -1 : (after - before) * 1000.0;
    state.counters["counter_deadlines_served_in_10s"] = PreviewCounter::ServedCount() - served;
    program.Quit();
}
BENCHMARK(BM_ChordListClickToRepaint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
