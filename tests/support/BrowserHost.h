#pragma once
// Where a test's library browser lives: an app context whose panels open and close at once, a window
// of its own that the browser takes for the main window, the record list views, and the alerts the
// browser shows kept for the test. The test deletes its browser first; the services are put back after.
#include "App/Browsers/BrowserPanel.h"
#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/PanelLink.h"
#include "App/Browsers/RecordListView.h"
#include "BaseClasses/Libraries/Database2.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/BrowserDriving.h"
#include "support/TestWindow.h"

#include <mutex>
#include <string>
#include <vector>

struct BrowserHost {
    BrowserHost(float width, float height, const char* name) : window(width, height, name) {
        app.SetPreferenceInt("panelinanimation", 0);
        app.SetPreferenceInt("paneloutanimation", 0);
        Database2::SetViewFactory(&MakeRecordListView);
        window.window->SetLayerMask(1);
        BrowserServices& services = BrowserServices::Get();
        services = BrowserServices();
        services.mainWindow = [this] { return window.window; };
        services.setting = [this](const char* key, int32 value) { return app.GetPreferenceInt(key, value); };
        services.alert = [this](const char* text) {
            std::lock_guard guard(lock);
            alerts.push_back(text);
        };
    }
    ~BrowserHost() {
        PanelLink::DeleteFinished();
        BrowserServices::Get() = BrowserServices();
        Database2::SetViewFactory(nullptr);
    }
    BrowserHost(const BrowserHost&) = delete;
    BrowserHost& operator=(const BrowserHost&) = delete;

    // Opens the browser docked, as the top bar's button does, once it has faded in.
    bool Show(BrowserPanel* browser) {
        OpenDocked(browser);
        const bool shown = WaitUntil([&] { return BrowserFadedIn(window.window, browser); });
        window.window->UpdateNow();
        return shown;
    }
    std::vector<std::string> Alerts() {
        std::lock_guard guard(lock);
        return alerts;
    }

    Context app{"app"};
    TestWindow window;
    std::mutex lock;
    std::vector<std::string> alerts;
};
