// The variation browser in a headless window: an expression typed into the search is bracketed, a name
// stays a name search; a pick without a record reports nothing picked; clearing the selection's
// variations is one history step even with nothing selected.
#include "App/Browsers/VariationBrowser.h"

#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/PanelLink.h"
#include "App/Browsers/RecordListView.h"
#include "BaseClasses/Libraries/ScriptDB.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Variations/VariationRegistry.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/BrowserDriving.h"
#include "support/BrowserHost.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::unique_ptr<GeneratorDescriptor> Named(const char* name) {
    auto descriptor = std::make_unique<GeneratorDescriptor>();
    descriptor->name.SetTo(name);
    return descriptor;
}

struct Fixture : BrowserHost {
    Fixture() : BrowserHost(700, 540, "variations") {
        for (const char* name : {"Swing", "Transpose", "Accents"})
            registry.AddVariation(Named(name));
        library = std::make_unique<ScriptDB>("/nonexistent", registry);
        BrowserServices& services = BrowserServices::Get();
        services.clearSelectedVariations = [this] { clears.fetch_add(1); };
        services.recordHistory = [this](const char* text) {
            std::lock_guard guard(lock);
            steps.push_back(text);
        };
        browser = new VariationBrowser(&app, "VariationDB", library.get());
        Show(browser);
        listener.Subscribe(
            "VariationSelected",
            [](void* cookie, Context*, void* object, int32 state, CxMessage*) {
                auto* self = static_cast<Fixture*>(cookie);
                self->picked.store(object);
                self->pickState.store(state);
                self->picks.fetch_add(1);
            },
            this);
        listener.Subscribe(
            "TrackContentsChanged",
            [](void* cookie, Context*, void*, int32, CxMessage*) {
                static_cast<Fixture*>(cookie)->changes.fetch_add(1);
            },
            this);
    }
    ~Fixture() { delete browser; }
    bool Search(const std::string& text) {
        return UIDriver::Click(window.window, viewsearch::Centre(browser->SearchField())) &&
               UIDriver::TypeText(window.window, text);
    }

    VariationRegistry registry;
    std::unique_ptr<ScriptDB> library;
    VariationBrowser* browser = nullptr;
    Context listener{"listener", &app};
    std::vector<std::string> steps;
    std::atomic<int32> clears{0};
    std::atomic<int32> changes{0};
    std::atomic<int32> picks{0};
    std::atomic<int32> pickState{-1};
    std::atomic<void*> picked{nullptr};
};

} // namespace

TEST(VariationBrowserTest, AnExpressionIsBracketedAndANameStaysANameSearch) {
    Fixture f;
    EXPECT_EQ(f.window.window->FindView("options"), nullptr);
    EXPECT_EQ(RecordRows(f.window.window, f.browser).size(), 3u);
    ASSERT_TRUE(f.Search("a|b"));
    ASSERT_TRUE(WaitUntil([&] { return std::string(f.browser->View()->filter_expression) == "(a|b)"; }));
    EXPECT_STREQ(f.browser->View()->search_text, "");

    // Erased and typed again: a plain name search with no expression.
    for (int32 i = 0; i < 3; ++i)
        ASSERT_TRUE(UIDriver::Key(f.window.window, 0xFF08));
    ASSERT_TRUE(UIDriver::TypeText(f.window.window, "Swing"));
    ASSERT_TRUE(WaitUntil([&] { return std::string(f.browser->View()->search_text) == "Swing"; }));
    EXPECT_STREQ(f.browser->View()->filter_expression, "");
    EXPECT_EQ(RecordRows(f.window.window, f.browser), (std::vector<std::string>{"Swing"}));
}

TEST(VariationBrowserTest, PicksAndClearingTheSelectionsVariations) {
    Fixture f;
    CxMessage none(VariationBrowser::kNotify);
    f.browser->PostMessage(&none, true, 0);
    ASSERT_TRUE(WaitUntil([&] { return f.picks.load() == 1; }));
    EXPECT_EQ(f.pickState.load(), 0);
    EXPECT_EQ(f.picked.load(), nullptr);
    CxMessage one(VariationBrowser::kNotify);
    one.AddPointer("record", f.library->RecordAt(0));
    f.browser->PostMessage(&one, true, 0);
    ASSERT_TRUE(WaitUntil([&] { return f.picks.load() == 2; }));
    EXPECT_EQ(f.pickState.load(), 1);
    EXPECT_EQ(f.picked.load(), f.library->RecordAt(0)->object);

    // The button, with nothing selected in the composition: still one step and one change event.
    UIView* clear = f.window.window->FindView("clearvariations");
    ASSERT_NE(clear, nullptr);
    ASSERT_TRUE(UIDriver::Click(f.window.window, viewsearch::Centre(clear)));
    ASSERT_TRUE(WaitUntil([&] { return f.changes.load() == 1; }));
    EXPECT_EQ(f.clears.load(), 1);
    std::lock_guard guard(f.lock);
    EXPECT_EQ(f.steps, (std::vector<std::string>{"Variations removed from selected phrases"}));
}
