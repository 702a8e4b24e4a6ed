/*
 * Helpers for building settings pages and reading their lists, and a worker that runs one
 * background job at a time and posts a code to a window when it is done.
 */
#include "App/Shell/SettingsPageParts.h"

#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Windows/UIWindow.h"

#include <utility>

float SettingsTextWidth(const char* text) {
    int32 width = 0;
    int32 height = 0;
    if (CxFontEngine* fonts = CxFontEngine::Instance())
        fonts->StringWidth(text, &width, &height, nullptr);
    return float(width);
}

UIControl* SettingsButton(const char* name, const char* label, uint32 code, const char* help) {
    auto* button = new UIControl(name, label, code, nullptr);
    // A label 50 wide gives a button of 80. Without a font engine the text measures 0 and the
    // button is 30.
    const float width = SettingsTextWidth(label) + 30;
    button->SetSizeLimits(width, width, 10, 60, UIView::kWeightFixed, 0);
    if (help != nullptr)
        button->SetHelpText(help);
    return button;
}

std::vector<std::string> SelectedListPaths(UIWindow* window, const char* listName) {
    std::vector<std::string> chosen;
    if (window == nullptr || !window->LockViews())
        return chosen;
    // The texts are copied while the views are locked, so the result does not depend on the items
    // after the unlock. Item data must be zero-terminated text.
    if (auto* list = dynamic_cast<UIListView*>(window->FindView(listName)))
        for (int32 i = 0; i < list->CountItems(); ++i)
            if (UIListItem* item = list->ItemAt(i); item != nullptr && item->IsSelected() && item->Data())
                chosen.emplace_back(static_cast<const char*>(item->Data()));
    window->UnlockViews();
    return chosen;
}

bool PageWorker::Start(std::function<void()> work, UIWindow* window, uint32 doneCode) {
    std::lock_guard guard(mLock);
    if (mRunning.load())
        return false;
    // The previous job is over, but its thread may still be joinable, and assigning to a joinable
    // std::thread ends the program.
    if (mWorker.joinable())
        mWorker.join();
    mRunning = true;
    mWorker = std::thread([this, work = std::move(work), window, doneCode] {
        work();
        // Cleared before the post, so that the window's handler can start the next job at once.
        // The window must outlive this thread.
        mRunning = false;
        if (window != nullptr)
            window->PostWhat(doneCode);
    });
    return true;
}

void PageWorker::Join() {
    std::lock_guard guard(mLock);
    if (mWorker.joinable())
        mWorker.join();
}
