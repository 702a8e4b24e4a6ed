// The variation browser in a headless window: an expression typed into the search is bracketed, a name
// stays a name search; a pick without a record reports nothing picked; clearing the selection's
// variations is one history step even with nothing selected.
#include "App/Browsers/VariationBrowser.h"

#include "App/Browsers/BrowserServices.h"
#include "App/Browsers/PanelLink.h"
#include "App/Browsers/RecordListView.h"
#include "App/Browsers/UIRhythmSelector.h"
#include "App/MusicControls/SliderControl.h"
#include "App/Shell/Hosting/VariationParameterEditor.h"
#include "BaseClasses/Libraries/ScriptDB.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Variations/VariationRegistry.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/BrowserDriving.h"
#include "support/BrowserHost.h"
#include "support/LooperState.h"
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

void AddParameter(GeneratorDescriptor& descriptor, const char* label, uint32 kind, uint32 flags,
                  float value) {
    ParameterDefinition definition;
    definition.key = label;
    definition.label = label;
    definition.kind = kind;
    definition.flags = flags;
    definition.maximum = 100;
    definition.scaleTexts[0] = "Rhythm";
    descriptor.AddParameter(definition, value);
}

struct Fixture : BrowserHost {
    explicit Fixture(bool parameterRows = false) : BrowserHost(700, 540, "variations") {
        for (const char* name : {"Swing", "Transpose", "Accents"}) {
            auto descriptor = Named(name);
            if (parameterRows && std::string(name) == "Swing") {
                descriptor->explanation.SetTo("Delays every second eighth.");
                AddParameter(*descriptor, "Mode|Off|Soft|Hard", ParameterDefinition::kKindChoice,
                             ParameterDefinition::kOneValue, 1);
                AddParameter(*descriptor, "Hidden", ParameterDefinition::kKindNumber,
                             ParameterDefinition::kHidden, 0);
                AddParameter(*descriptor, "Amount", ParameterDefinition::kKindNumber, 0, 40);
                AddParameter(*descriptor, "Pattern", 19, 0, 0);
            }
            registry.AddVariation(std::move(descriptor));
        }
        if (parameterRows)
            BrowserServices::Get().variationRows = &BuildVariationRowControls;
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
    // The browser's looper sets the view's search: it is read under that looper's lock.
    ASSERT_TRUE(looperstate::WaitUntil(
        f.browser->Looper(), [&] { return std::string(f.browser->View()->filter_expression) == "(a|b)"; }));
    EXPECT_TRUE(looperstate::Under(f.browser->Looper(),
                                   [&] { return std::string(f.browser->View()->search_text).empty(); }));

    // Erased and typed again: a plain name search with no expression.
    for (int32 i = 0; i < 3; ++i)
        ASSERT_TRUE(UIDriver::Key(f.window.window, 0xFF08));
    ASSERT_TRUE(UIDriver::TypeText(f.window.window, "Swing"));
    ASSERT_TRUE(looperstate::WaitUntil(
        f.browser->Looper(), [&] { return std::string(f.browser->View()->search_text) == "Swing"; }));
    EXPECT_TRUE(looperstate::Under(
        f.browser->Looper(), [&] { return std::string(f.browser->View()->filter_expression).empty(); }));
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

TEST(VariationBrowserTest, AVariationRowCarriesItsExplanationAndParameterControls) {
    Fixture f(true);
    ASSERT_TRUE(f.window.window->LockViews());
    UIListView* list = f.browser->View()->List();
    UIListItem* swing = nullptr;
    UIView* panel = nullptr;
    int32 panels = 0;
    for (int32 i = 0; i < list->CountItems(); ++i) {
        UIListItem* row = list->ItemAt(i);
        if (Record2* record = RecordListView::RecordOfRow(row);
            record != nullptr && std::string(record->name) == "Swing")
            swing = row;
        else if (row->Parent() != nullptr && RecordListView::RecordOfRow(row->Parent()) != nullptr) {
            ++panels;
            if (row->Parent() == swing)
                panel = row->ContentView();
        }
    }
    ASSERT_NE(swing, nullptr);
    EXPECT_STREQ(swing->HelpText(), "Delays every second eighth.");
    // Only the variation with parameters gets a panel; the hidden parameter leaves no control.
    EXPECT_EQ(panels, 1);
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->CountChildren(), 3);
    auto* mode = dynamic_cast<UIPopupField*>(panel->ChildAt(0));
    ASSERT_NE(mode, nullptr);
    EXPECT_STREQ(mode->Label(), "Soft");
    EXPECT_TRUE(mode->Menu()->ItemAt(1)->IsMarked());
    EXPECT_FALSE(mode->Menu()->ItemAt(0)->IsMarked());
    auto* amount = dynamic_cast<SliderControl*>(panel->ChildAt(1));
    ASSERT_NE(amount, nullptr);
    EXPECT_FLOAT_EQ(amount->GetValue(), 40);
    EXPECT_NE(dynamic_cast<UIRhythmSelector*>(panel->ChildAt(2)), nullptr);
    // A rebuild (a search) makes the rows and their panels again without keeping stale ones.
    f.window.window->UnlockViews();
    // Rebuilt as the looper rebuilds them, under its lock: its thread refills the shown records there.
    ASSERT_TRUE(looperstate::Under(f.browser->Looper(), [&] {
        f.browser->View()->Rebuild();
        return true;
    }));
    ASSERT_TRUE(f.window.window->LockViews());
    int32 after = 0;
    for (int32 i = 0; i < list->CountItems(); ++i)
        after += list->ItemAt(i)->ContentView() != nullptr ? 1 : 0;
    f.window.window->UnlockViews();
    EXPECT_EQ(after, 1);
}

// The list is at least as wide as its widest row: a variation's parameter row, with its indent, lies inside
// the list, left of the scroll bar, and the panel opens wide enough for it.
TEST(VariationBrowserTest, TheParameterRowsLieLeftOfTheScrollBar) {
    Fixture f(true);
    ASSERT_TRUE(f.window.window->LockViews());
    UIListView* list = f.browser->View()->List();
    const UIView* widest = nullptr;
    for (int32 i = 0; i < list->CountItems(); ++i)
        if (const UIView* content = list->ItemAt(i)->ContentView();
            content != nullptr && (widest == nullptr || content->Frame().Width() > widest->Frame().Width()))
            widest = content;
    ASSERT_NE(widest, nullptr);
    float minWidth = 0;
    list->GetSizeLimits(&minWidth, nullptr, nullptr, nullptr, nullptr, nullptr);
    float preferred = 0, height = 0;
    widest->GetPreferredSize(&preferred, &height);
    EXPECT_GE(minWidth, preferred);
    const CxRect row = widest->Frame();
    const CxRect shown = list->Frame();
    EXPECT_GE(row.left, shown.left);
    EXPECT_LE(row.right, shown.right);
    EXPECT_GE(row.Width(), preferred);
    f.window.window->UnlockViews();
}

// The variation browser has no record panel: a right click on a variation's row opens nothing, so no
// panel offers to remove library variations.
TEST(VariationBrowserTest, ARightClickOnAVariationOpensNoRecordPanel) {
    Fixture f;
    // The rows are looked at under the views the looper rebuilds them under.
    CxPoint at(-1, -1);
    ASSERT_TRUE(viewsearch::UnderViewLock(f.window.window, [&] {
        UIListItem* row = f.browser->View()->RowOfRecord(f.library->RecordAt(0));
        if (row != nullptr)
            at = viewsearch::Centre(row->RowView());
        return row != nullptr;
    }));
    ASSERT_TRUE(UIDriver::Click(f.window.window, at, UIDriver::kSecondary));
    ASSERT_TRUE(WaitUntil([&] { return f.browser->Looper()->IsIdle(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(f.window.window));
    EXPECT_EQ(f.browser->SelectionLayer(), nullptr);
    EXPECT_EQ(f.window.window->FindView("removeitems"), nullptr);
}

// The browser keeps its display, group, sort and filter expressions only for the run: the next start
// shows every variation again, as its empty search field says.
TEST(VariationBrowserTest, AnExpressionSearchIsNotKeptForTheNextStart) {
    Fixture f;
    ASSERT_TRUE(f.Search("a|b"));
    ASSERT_TRUE(looperstate::WaitUntil(
        f.browser->Looper(), [&] { return std::string(f.browser->View()->filter_expression) == "(a|b)"; }));
    delete f.browser;
    f.browser = new VariationBrowser(&f.app, "VariationDB", f.library.get());
    ASSERT_TRUE(f.Show(f.browser));
    EXPECT_TRUE(looperstate::Under(
        f.browser->Looper(), [&] { return std::string(f.browser->View()->filter_expression).empty(); }));
    EXPECT_EQ(RecordRows(f.window.window, f.browser).size(), 3u);
}
