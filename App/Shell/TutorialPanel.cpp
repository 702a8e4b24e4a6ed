#include "App/Shell/TutorialPanel.h"

#include "App/Shell/VARNEditor.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

struct State {
    // Guards the window and layer: the tour records them from the thread that opens its panel.
    std::mutex mutex;
    UIWindow* window = nullptr;
    UILayer* layer = nullptr;
    // Read by the tour's delayed steps on their own threads.
    std::atomic<int32> page{-1};
};

State& TheState() {
    static State state;
    return state;
}

struct Shown {
    UIWindow* window = nullptr;
    UILayer* layer = nullptr;
};

// The panel as recorded; with forget, the record is cleared and the page set to -1 first, so the tour's
// delayed steps stop adding to a panel on its way out.
Shown Current(bool forget) {
    State& state = TheState();
    std::lock_guard<std::mutex> hold(state.mutex);
    const Shown shown{state.window, state.layer};
    if (forget) {
        state.page.store(-1);
        state.window = nullptr;
        state.layer = nullptr;
    }
    return shown;
}

// A panel left open when its window closed must not reach the window that has gone.
bool Alive(UIWindow* window) {
    const std::vector<UIWindow*> windows = UIWindow::Windows();
    return window != nullptr && std::find(windows.begin(), windows.end(), window) != windows.end();
}

} // namespace

namespace TutorialPanel {

void Opened(UIWindow* window, UILayer* layer) {
    State& state = TheState();
    std::lock_guard<std::mutex> hold(state.mutex);
    state.window = window;
    state.layer = layer;
    state.page.store(window != nullptr && layer != nullptr ? 0 : -1);
}

int32 Page() {
    return TheState().page.load();
}

void SetPage(int32 page) {
    State& state = TheState();
    std::lock_guard<std::mutex> hold(state.mutex);
    if (state.layer != nullptr)
        state.page.store(page);
}

bool IsShown() {
    const Shown shown = Current(false);
    if (shown.layer == nullptr || !Alive(shown.window) || !shown.window->LockViews())
        return false;
    const bool has = shown.window->HasLayer(shown.layer);
    shown.window->UnlockViews();
    return has;
}

bool Close() {
    const auto [window, layer] = Current(true);
    if (layer == nullptr || !Alive(window) || !window->LockViews())
        return false;
    // A layer the window already took away leaves nothing to close.
    const bool shown = window->HasLayer(layer);
    if (shown) {
        float alpha = 1.0f;
        UIView* view = window->GetLayerInfo(layer, nullptr, &alpha, nullptr, nullptr);
        const CxRect from = view != nullptr ? view->Frame() : CxRect();
        const CxRect to(from.left, from.top, from.left + kClosedSide, from.top + kClosedSide);
        if (view == nullptr || window->AnimateLayer(layer, uint64(kCloseMicros), false, alpha, alpha, true,
                                                    false, from, to, true, true, false) == nullptr)
            window->RemoveLayer(layer, true);
    }
    window->UnlockViews();
    return shown;
}

} // namespace TutorialPanel

bool VARNEditor::CloseTutorialPanel() {
    return TutorialPanel::Close();
}
