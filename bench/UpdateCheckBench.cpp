// The support page's update check against a server that accepts the connection and never answers, on a
// headless window: while the check runs, clicks are injected on the page's forum and wiki buttons in
// turn, and the longest time from an injected press to the button's answer is reported (the goal: the
// window is never blocked), with when the check ended ("Error connecting to server.") against its deadline.
#include "App/Settings/SupportPage.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"
#include "net/LoopbackServer.h"
#include "support/UIDriver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32 kCheckDeadline = 2000;

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

std::string StatusText(UIWindow* window, SupportPage* page) {
    if (!window->LockViews())
        return {};
    std::string text = page->StatusLabel()->Text();
    window->UnlockViews();
    return text;
}

CxPoint Middle(UIWindow* window, UIView* view) {
    window->LockViews();
    const CxRect frame = view->Frame();
    window->UnlockViews();
    return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
}

void BM_UpdateCheckAgainstAStallingServer(benchmark::State& state) {
    setenv("VELLATONE_PLATFORM", "headless", 1);
    CxFontEngine* engine = CxFontEngine::Instance();
    if (engine->CountFaces() == 0) {
        engine->LoadBuiltinFaces();
        engine->RegisterFunction("system", "Roboto");
    }
    double longestClick = 0;
    double checkEnded = 0;
    int64 clicks = 0;
    for (auto _ : state) {
        LoopbackServer server({LoopbackScript().Hold(kCheckDeadline * 3)});
        UpdateSettings settings;
        settings.host = "127.0.0.1";
        settings.port = server.Port();
        settings.checkTimeout = kCheckDeadline;
        settings.forumUrl = "https://forum.example/vellatone";
        settings.wikiUrl = "https://wiki.example/vellatone";
        int32 interval = 0;
        std::atomic<int64> answered{0};
        SupportPageHost host;
        host.interval = &interval;
        // The forum and wiki buttons answer through the page's whole path: the press, its message to the
        // window's looper and the page's handler there.
        host.openUrl = [&](const std::string&) {
            answered.store(Clock::now().time_since_epoch().count());
            return true;
        };
        auto* page = new SupportPage(settings, host);
        auto* window = new UIWindow(CxRect(0, 0, 600, 800), "supportbench", "Support", 1, 0, 0);
        window->SetRootView(page);
        window->ResizeTo(600, 800);
        window->Show();
        window->UpdateNow();
        UIDriver::WaitIdle(window);
        NativeWindowHeadless* native = UIDriver::Headless(window);
        // Two buttons in turn, so that no two presses make a double click.
        const CxPoint targets[2] = {Middle(window, page->FindChild("forum")),
                                    Middle(window, page->FindChild("wiki"))};

        UIDriver::Click(window, Middle(window, page->CheckButton()));
        const Clock::time_point started = Clock::now();
        while (StatusText(window, page) == " " && Clock::now() - started < std::chrono::seconds(30)) {
            answered.store(0);
            const CxPoint at = targets[clicks % 2];
            const Clock::time_point pressed = Clock::now();
            native->InjectMotion(int32(at.x), int32(at.y), 0);
            native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, true, 0);
            native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, false, 0);
            // A button acts on its release.
            UIDriver::WaitUntil([&] { return answered.load() != 0; });
            const int64 when = answered.load();
            if (when == 0) {
                state.SkipWithError("a click was not answered");
                break;
            }
            longestClick =
                std::max(longestClick, Milliseconds(Clock::time_point(Clock::duration(when)) - pressed));
            UIDriver::WaitIdle(window);
            ++clicks;
        }
        checkEnded = Milliseconds(Clock::now() - started);
        if (StatusText(window, page) != "Error connecting to server.")
            state.SkipWithError("the check did not end with its error");
        window->Quit();
    }
    state.counters["longest_click_ms"] = longestClick;
    state.counters["clicks"] = double(clicks);
    state.counters["check_ended_ms"] = checkEnded;
    state.counters["deadline_ms"] = kCheckDeadline;
    std::printf("update check: longest click answer %.2f ms over %lld clicks; check ended after %.0f ms, "
                "deadline %d ms\n",
                longestClick, static_cast<long long>(clicks), checkEnded, kCheckDeadline);
}
BENCHMARK(BM_UpdateCheckAgainstAStallingServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
