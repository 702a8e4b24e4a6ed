// A keystroke into the search field of the chord and of the instrument browser, on the headless window
// system, timed as the phrase browser's: from the injected key to the present that shows the new rows.
// Each iteration is one key of the word typed and then taken back with BackSpace.
#include "App/Browsers/InstrumentBrowser.h"
#include "App/Browsers/NoteSetBrowser.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/ChordDB.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "support/BrowserHost.h"
#include "support/TempFolder.h"
#include "support/UIDriver.h"

#include "HeadlessDrawing.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr uint32_t kBackSpace = 0xFF08;

// Names take their word by i % 8, so the list must keep eight entries. "Bass" falls on 0, 8, 16
// and so on: 125 of 1 000 chords and 1 250 of 10 000 presets.
const char* const kWords[] = {"Bass", "Piano", "Strings", "Pad", "Lead", "Arp", "Drum", "Guitar"};

// Runs the timed loop for both browsers. The browser must already be shown in the host's window,
// as the click position comes from the frame of its search field.
void TypeAndTakeBack(benchmark::State& state, BrowserHost& host, BrowserPanel* browser,
                     const std::string& word) {
    const CxRect field = browser->SearchField()->Frame();
    if (!UIDriver::Click(host.window.window,
                         CxPoint(field.left + field.Width() / 2, field.top + field.Height() / 2)))
        state.SkipWithError("the search field took no click");
    int32 step = 0;
    int64 rows = 0;
    for (auto _ : state) {
        // The count is taken before the key is sent; read afterwards, it could already include the
        // present being waited for, and the wait would miss it.
        const int32 presents = host.window.native->PresentCount();
        const bool typing = step < int32(word.size());
        const bool sent = typing ? UIDriver::TypeText(host.window.window, word.substr(size_t(step), 1))
                                 : UIDriver::Key(host.window.window, kBackSpace);
        // A cycle is twice the word's length: for "bass", steps 0 to 3 type a letter each, steps 4
        // to 7 send BackSpace, and step 8 wraps to 0 with the typed letters taken back.
        step = (step + 1) % int32(word.size() * 2);
        // A new present alone is not enough, since it may come before the rows are ready: the
        // browser's looper and the window must be idle as well. If the key was not sent, the wait
        // is skipped.
        const bool shown = sent && UIDriver::WaitUntil([&] {
                               return host.window.native->PresentCount() > presents &&
                                      browser->Looper()->IsIdle() && UIDriver::WaitIdle(host.window.window);
                           });
        if (!shown) {
            state.SkipWithError("the keystroke was not presented");
            break;
        }
        // Counting the rows is kept out of the keystroke's time.
        state.PauseTiming();
        rows += int64(RecordRows(host.window.window, browser).size());
        state.ResumeTiming();
    }
    // kAvgIterations divides the sum by the iterations, giving the mean number of rows after a
    // key.
    state.counters["rows_shown"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
}

void BM_ChordSearchKeystroke(benchmark::State& state) {
    // Declared first so that it is destroyed last: the inner block ends the browser, host, library
    // and folder while the headless platform and the colours are still in place.
    HeadlessDrawing drawing;
    ModelSettings::ResetAll();
    {
        TempFolder folder;
        ChordDB library(folder.Path().c_str());
        for (int32 i = 0; i < int32(state.range(0)); ++i) {
            auto* chord = new Chord();
            std::snprintf(chord->name, sizeof chord->name, "%s %d", kWords[i % 8], i);
            std::snprintf(chord->shortname, sizeof chord->shortname, "c%d", i);
            chord->notecount = 3;
            chord->notes[0] = 0;
            // The second note is 3 or 4 and the third 7, 8 or 9, which gives six different chords;
            // i = 5 gives 0, 4, 9.
            chord->notes[1] = int16(3 + i % 2);
            chord->notes[2] = int16(7 + i % 3);
            library.AddRecord(chord, ("Set " + std::to_string(i % 20)).c_str());
        }
        BrowserHost host(1280, 800, "chordbench");
        auto* browser = new ChordBrowser(&host.app, "ChordDB", &library);
        host.Show(browser);
        TypeAndTakeBack(state, host, browser, "bass");
        // The browser was given pointers to the host's app and the library, so it goes before
        // either of them.
        delete browser;
    }
    ModelSettings::ResetAll();
}

void BM_InstrumentSearchKeystroke(benchmark::State& state) {
    HeadlessDrawing drawing;
    ModelSettings::ResetAll();
    {
        TempFolder folder;
        // One file of presets for each of 40 SoundFonts.
        for (int32 set = 0; set < 40; ++set) {
            std::ofstream file(folder.Path() + "/Custom Set " + std::to_string(set) + ".qvINST",
                               std::ios::binary);
            // Stepping by 40 spreads the presets evenly: with 10 000 of them, file 3 gets 3, 43,
            // 83 and so on, 250 in total. As 40 is a multiple of 8, a file's presets share one
            // word, and the "Bass" ones fill files 0, 8, 16, 24 and 32.
            for (int32 i = set; i < int32(state.range(0)); i += 40)
                file << "name=\"" << kWords[i % 8] << " " << i << "\"; kind=SF2; _file=\"Set " << set
                     << ".sf2\"; _program=" << i % 128 << "; function=" << (1 << (i % 5)) << "; \r\n";
        }
        // Made only after the loop, when each preset file has been written and closed by its
        // stream's destructor.
        InstrumentDB library(folder.Path().c_str());
        BrowserHost host(1280, 800, "instrumentbench");
        auto* browser = new InstrumentBrowser(&host.app, "InstrumentDB", &library);
        host.Show(browser);
        TypeAndTakeBack(state, host, browser, "bass");
        delete browser;
    }
    ModelSettings::ResetAll();
}

// A large chord library holds about a thousand chords; an instrument library of many SoundFonts ten
// thousand presets.
BENCHMARK(BM_ChordSearchKeystroke)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(64)
    ->Repetitions(3);
// Real time is reported because the benchmark thread waits for the present, and its processor time
// would leave that out. The 64 iterations are eight full cycles of typing "bass" and taking it
// back.
BENCHMARK(BM_InstrumentSearchKeystroke)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(64)
    ->Repetitions(3);

} // namespace
