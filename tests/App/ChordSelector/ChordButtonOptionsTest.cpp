// The chord buttons' Options field: its help text by the sections it offers, and the colour legend a
// colour choice opens, which the window's clock closes five seconds later unless a click closed it first.
#include "App/ChordSelector/ChordButtonOptions.h"

#include "App/ChordSelector/ChordButtonSettings.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "support/ContextEvents.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// With all six sections set, the help names only display, preview and MIDI input. Common notes and
// name entry add no word of their own, as the table in the help test shows.
constexpr uint32 kAll = ChordButtonOptions::kColors | ChordButtonOptions::kCommonNotes |
                        ChordButtonOptions::kSuggestion | ChordButtonOptions::kPreview |
                        ChordButtonOptions::kMidiIn | ChordButtonOptions::kNameEntry;

// Puts one options field with all sections into a 400 by 300 window whose time moves only when a
// test advances the manual clock. The field works on the fixture's settings through a pointer, so
// TearDown drops the window while the settings member still exists.
struct ChordButtonLegend : ::testing::Test {
    // The clock first: the window's animation thread sleeps on it.
    std::unique_ptr<CxManualClock> clock = std::make_unique<CxManualClock>();
    std::unique_ptr<TestWindow> window = std::make_unique<TestWindow>(400, 300);
    ChordButtonSettings settings;
    ChordButtonOptions* options = nullptr;

    void SetUp() override {
        options = new ChordButtonOptions(kAll);
        options->SetSettings(&settings);
        // Choose presses 4 units inside the top left corner, so the field needs a real size before
        // the first press.
        options->ResizeTo(90, 20, false);
        window->Add(options);
    }
    void TearDown() override {
        // The window goes before the clock. In the other order its animation thread could still be
        // sleeping on a destroyed clock.
        window.reset();
        clock.reset();
    }

    // Holds the primary button down on the field while the menu item is chosen, then releases it.
    // The release is sent even when the item was not found, so the button does not stay down for
    // later input. False means that the item was missing or the window did not settle.
    bool Choose(const char* label) {
        UIWindow* w = window->window;
        const CxRect f = options->Frame();
        const CxPoint at(f.left + 4, f.top + 4);
        NativeWindowHeadless* native = UIDriver::Headless(w);
        native->InjectMotion(int32_t(at.x), int32_t(at.y), 0);
        native->InjectButton(int32_t(at.x), int32_t(at.y), UIDriver::kPrimary, true, 0);
        const bool chosen = UIDriver::ChooseMenuItem(label);
        native->InjectButton(int32_t(at.x), int32_t(at.y), UIDriver::kPrimary, false, 0);
        return chosen && window->Settle();
    }
    // Advances the clock by this many microseconds and gives the number of layers then open.
    // Successive calls add up. The leading :: is needed because the plain name would find this
    // member instead of the helper.
    int32 LayersAfter(int64 microseconds) { return ::LayersAfter(*clock, window->window, microseconds); }
    // Searches only layer 0 and matches the whole text, including the leading colon of a row. The
    // static_cast holds because the predicate accepts a view only after a dynamic_cast to the same
    // type.
    UITextView* LegendText(const char* text) {
        UIWindow* w = window->window;
        UILayer* layer = w->LayerAt(0);
        return static_cast<UITextView*>(
            viewsearch::FindIn(w, layer != nullptr ? layer->view : nullptr, [text](UIView* view) {
                auto* t = dynamic_cast<UITextView*>(view);
                return t != nullptr && t->Text() != nullptr && std::string(t->Text()) == text;
            }));
    }
};

} // namespace

TEST(ChordButtonOptionsHelp, NamesTheOfferedParts) {
    const struct {
        uint32 sections;
        const char* help;
    } cases[] = {
        {kAll, "Chord display/preview/MIDI input options."},
        {ChordButtonOptions::kPreview, "Chord preview options."},
        {ChordButtonOptions::kColors | ChordButtonOptions::kMidiIn, "Chord display/MIDI input options."},
        {ChordButtonOptions::kCommonNotes | ChordButtonOptions::kNameEntry, "Chord options."},
        {0, "Chord options."},
    };
    // Each case is checked twice, through the static function and on a field built with those
    // sections, so the two cannot drift apart.
    for (const auto& c : cases) {
        EXPECT_STREQ(ChordButtonOptions::HelpFor(c.sections).Text(), c.help) << c.sections;
        ChordButtonOptions field(c.sections);
        EXPECT_STREQ(field.HelpText(), c.help) << c.sections;
    }
    // Every legend ends in a line without a swatch; "None" has none.
    EXPECT_TRUE(ChordButtonOptions::LegendRows(ChordButtonSettings::kColorNone).empty());
    // Mode 9 lies outside the 1 to 5 that have legends and gives no rows, just like "None".
    EXPECT_TRUE(ChordButtonOptions::LegendRows(9).empty());
    for (int32 mode = 1; mode <= 5; ++mode) {
        const auto rows = ChordButtonOptions::LegendRows(mode);
        // Stops the test on a short list, since back() and front() are undefined on an empty
        // vector.
        ASSERT_GE(rows.size(), 4u) << mode;
        EXPECT_EQ(rows.back().swatch, 0u) << mode;
        EXPECT_NE(rows.front().swatch, 0u) << mode;
    }
}

TEST_F(ChordButtonLegend, AColourChoiceShowsItsLegendForFiveSecondsOfTheWindowsClock) {
    ASSERT_TRUE(Choose("Color: By Common Notes"));
    EXPECT_EQ(settings.ColorMode(), ChordButtonSettings::kColorCommonNotes);
    ASSERT_EQ(window->window->CountLayers(), 1);
    UITextView* first = LegendText(": Includes current chord notes");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(LegendText("(Continuous color gradient)"), nullptr);
    // Its swatch stands beside it in the row's colour.
    UIView* row = first->Parent();
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->CountChildren(), 2);
    // Child 0 is the swatch, itself a text view, so its colour is read as a text colour.
    EXPECT_EQ(static_cast<UITextView*>(row->ChildAt(0))->TextColor(), 0xFF64E400u);
    // Below the field, pointing at the middle of its bottom edge.
    CxPoint position;
    window->window->GetLayerInfo(window->window->LayerAt(0), &position, nullptr, nullptr, nullptr);
    EXPECT_GE(position.y, options->Frame().bottom);

    // The two steps bracket the deadline: with a hold of 5,000,000 the legend is still up at
    // 4,900,000 and gone at 5,100,000.
    EXPECT_EQ(LayersAfter(ChordButtonOptions::kLegendHold - 100000), 1);
    EXPECT_EQ(LayersAfter(200000), 0);

    // "Color: None" recolours but opens no legend.
    ASSERT_TRUE(Choose("Color: None"));
    EXPECT_EQ(settings.ColorMode(), ChordButtonSettings::kColorNone);
    EXPECT_EQ(window->window->CountLayers(), 0);
}

TEST_F(ChordButtonLegend, ALegendAClickClosedLeavesTheNextOneItsOwnTime) {
    ASSERT_TRUE(Choose("Color: By Consonance"));
    ASSERT_EQ(window->window->CountLayers(), 1);
    EXPECT_EQ(LayersAfter(3000000), 1);
    // A press beside it closes it.
    ASSERT_TRUE(UIDriver::Click(window->window, CxPoint(380, 280)));
    ASSERT_TRUE(window->Settle());
    ASSERT_EQ(window->window->CountLayers(), 0);
    // The next legend outlives the first one's deadline and ends at its own.
    ASSERT_TRUE(Choose("Color: By Distance From Tonal Center"));
    ASSERT_EQ(window->window->CountLayers(), 1);
    ASSERT_NE(LegendText(": Close to tonal center"), nullptr);
    // The first legend had used 3 s when it was closed, so its deadline falls 2 s into the second
    // one. At 2.5 s that moment has passed, at 4.5 s the second legend is still up, and at 5.1 s
    // its own time has run out.
    EXPECT_EQ(LayersAfter(2500000), 1);
    EXPECT_EQ(LayersAfter(2000000), 1);
    EXPECT_EQ(LayersAfter(600000), 0);
}
