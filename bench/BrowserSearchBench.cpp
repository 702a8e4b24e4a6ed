// A keystroke into the phrase browser's search field over a library of 10,000 phrases in 100 groups, on
// the headless window system: the key is injected into the window, the field posts the search to the
// browser, which filters and regroups the records, rebuilds its list and has the window paint and present
// it. Each iteration is one key of "bass" typed and then taken back with BackSpace, so the list narrows
// and widens again; the figure runs from the injection to the present that shows the new rows. The
// counters split it: narrow_ms for the typed keys, widen_ms for the BackSpaces.
#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/PanelLink.h"
#include "App/Browsers/PhraseBrowser.h"
#include "App/Browsers/RecordListView.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "support/BrowserDriving.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"

#include "HeadlessDrawing.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

constexpr int32 kGroups = 100;
constexpr uint32_t kBackSpace = 0xFF08;

const char* const kWords[] = {"Bass", "Piano", "Strings", "Pad", "Lead", "Arp", "Drum", "Guitar"};

void BM_BrowserSearchKeystroke(benchmark::State& state) {
    HeadlessDrawing drawing;
    ModelSettings::ResetAll();
    {
        TempFolder folder;
        auto library = std::make_unique<PhraseDB>(folder.Path().c_str(), PhraseDB::kFactoryFile, nullptr);
        const auto records = int32(state.range(0));
        for (int32 i = 0; i < records; ++i) {
            PhraseDefinition definition;
            definition.name = (std::string(kWords[i % 8]) + " " + std::to_string(i)).c_str();
            definition.length = 1024;
            for (int32 n = 0; n < 4; ++n)
                definition.AddNote(PhraseNote(n * 256, 200, 48 + (i + n) % 24, -1));
            const std::string group =
                "Style " + std::to_string(i % kGroups) + "\\Part " + std::to_string(i % 3);
            library->StorePhrase(definition, group.c_str());
        }
        Database2::SetViewFactory(&MakeRecordListView);
        Context app("app");
        app.SetPreferenceInt("panelinanimation", 0);
        app.SetPreferenceInt("paneloutanimation", 0);
        TestWindow window(1280, 800, "browserbench");
        window.window->SetLayerMask(1);
        BrowserServices& services = BrowserServices::Get();
        services = BrowserServices();
        services.mainWindow = [&window] { return window.window; };
        services.setting = [&app](const char* key, int32 value) { return app.GetPreferenceInt(key, value); };
        auto* browser = new PhraseBrowser(&app, "PhraseDB", library.get());
        OpenDocked(browser);
        UIDriver::WaitUntil([&] { return BrowserFadedIn(window.window, browser); });
        window.window->UpdateNow();
        const CxRect field = browser->SearchField()->Frame();
        const bool focused = UIDriver::Click(
            window.window, CxPoint(field.left + field.Width() / 2, field.top + field.Height() / 2));
        if (!focused)
            state.SkipWithError("the search field took no click");

        const std::string word = "bass";
        int32 step = 0;
        int64 rows = 0;
        double seconds[2] = {0, 0};
        int64 keys[2] = {0, 0};
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            const int32 presents = window.native->PresentCount();
            const bool typing = step < int32(word.size());
            const bool sent = typing ? UIDriver::TypeText(window.window, word.substr(size_t(step), 1))
                                     : UIDriver::Key(window.window, kBackSpace);
            step = (step + 1) % int32(word.size() * 2);
            // Presented once the browser has rebuilt its rows and the window has painted them.
            const bool shown = sent && UIDriver::WaitUntil([&] {
                                   return window.native->PresentCount() > presents &&
                                          browser->Looper()->IsIdle() && UIDriver::WaitIdle(window.window);
                               });
            if (!shown) {
                state.SkipWithError("the keystroke was not presented");
                break;
            }
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            seconds[typing ? 0 : 1] += took.count();
            keys[typing ? 0 : 1] += 1;
            state.PauseTiming();
            rows += int64(RecordRows(window.window, browser).size());
            state.ResumeTiming();
        }
        state.counters["rows_shown"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
        for (int32 kind = 0; kind < 2; ++kind) {
            if (keys[kind] > 0)
                state.counters[kind == 0 ? "narrow_ms" : "widen_ms"] =
                    1000.0 * seconds[kind] / double(keys[kind]);
        }
        delete browser;
        PanelLink::DeleteFinished();
        BrowserServices::Get() = BrowserServices();
        Database2::SetViewFactory(nullptr);
    }
    ModelSettings::ResetAll();
}
// 10,000 records is the figure that counts; 100 shows what the key's way through the window costs alone.
BENCHMARK(BM_BrowserSearchKeystroke)
    ->Arg(100)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(64)
    ->Repetitions(3);

} // namespace
