#pragma once
// The library browsers as the tests see them: a browser opened docked and faded in, and the names of the
// record rows its list holds and its first record row, read under the window's view lock, and a search
// typed as a person types it.
#include "App/Browsers/BrowserPanel.h"
#include "App/Browsers/RecordListView.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/RecordView.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <string>
#include <vector>

// The browser's layer is set by its looper under the window's view lock: read under it too.
inline bool BrowserFadedIn(UIWindow* window, BrowserPanel* browser) {
    if (!viewsearch::LockWithin(window))
        return false;
    float alpha = 0;
    const bool shown = browser->Layer() != nullptr &&
                       window->GetLayerInfo(browser->Layer(), nullptr, &alpha, nullptr, nullptr) != nullptr &&
                       alpha >= 1.0f;
    window->UnlockViews();
    return shown;
}

inline bool BrowserClosed(UIWindow* window, BrowserPanel* browser) {
    if (!viewsearch::LockWithin(window))
        return false;
    const bool closed = browser->Layer() == nullptr;
    window->UnlockViews();
    return closed;
}

// The message the top bar's button sends, handled at once.
inline void OpenDocked(BrowserPanel* browser) {
    CxMessage open(BrowserPanel::kOpenClose);
    open.AddInt32("buttons", 1);
    browser->MessageReceived(&open);
}

// The top bar's button pressed in the running program: posted to the browser, which opens over the window;
// true once it has faded in.
inline bool OpenOver(UIWindow* window, BrowserPanel* browser) {
    CxMessage open(BrowserPanel::kOpenClose);
    open.AddPointer("window", window);
    open.AddInt32("buttons", 1);
    browser->PostMessage(&open, true, 0);
    return UIDriver::WaitUntil([&] { return BrowserFadedIn(window, browser); });
}

// The view's n-th selected record and its name: the browser's looper refills the shown records under the
// library's lock, so they are read under it.
struct SelectedRecord {
    Record2* record = nullptr;
    std::string name;
};
inline SelectedRecord SelectedUnderLibraryLock(RecordView* view, int32 n = 0) {
    SelectedRecord selected;
    CxAutoLock guard(view->db->lock.get());
    selected.record = view->SelectedRecordAt(n);
    if (selected.record != nullptr)
        selected.name = selected.record->name;
    return selected;
}

inline std::vector<std::string> RecordRows(UIWindow* window, BrowserPanel* browser) {
    std::vector<std::string> rows;
    if (!viewsearch::LockWithin(window))
        return rows;
    UIListView* list = browser->View()->List();
    for (int32 i = 0; i < list->CountItems(); ++i) {
        if (Record2* record = RecordListView::RecordOfRow(list->ItemAt(i)))
            rows.push_back(record->name);
    }
    window->UnlockViews();
    return rows;
}

// The list's first row that holds a record (not a group), or null.
inline UIListItem* FirstRecordRow(UIWindow* window, BrowserPanel* browser) {
    if (!viewsearch::LockWithin(window))
        return nullptr;
    UIListItem* row = nullptr;
    UIListView* list = browser->View()->List();
    for (int32 i = 0; i < list->CountItems() && row == nullptr; ++i)
        if (RecordListView::RecordOfRow(list->ItemAt(i)) != nullptr)
            row = list->ItemAt(i);
    window->UnlockViews();
    return row;
}

// The text typed into the browser's search field and Enter pressed on it; true once the browser's looper
// has done the search.
inline bool SearchFor(UIWindow* window, BrowserPanel* browser, const char* text) {
    return UIDriver::Click(window, viewsearch::Centre(browser->SearchField())) &&
           UIDriver::TypeText(window, text) && UIDriver::Key(window, 0xFF0D) &&
           UIDriver::WaitUntil([&] { return browser->Looper()->IsIdle(); });
}
