/*
 * Runs a UITabView inside a WidgetWindow and checks page switching, callbacks, label geometry,
 * label bitmaps, removal, locking and size limits. The TabWindow fixture builds the view and its
 * pages, while two callbacks write into file-level globals that the tests compare with expected
 * sequences. Those globals outlive a single test, so they are cleared in SetUp and again after
 * OpenTabs has opened the window. Tests that change tabs in an open window do so under its view
 * lock, then settle the window before they read repainted pixels or bitmaps.
 */
#include "Duolith/Widgets/UITabView.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "WidgetWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// One per-tab notification. The equality operator lets whole vectors be compared, so a test fails
// on a wrong order as well as on a missing or extra call.
struct Call {
    int32 index;
    uint32 code;
    bool operator==(const Call& other) const { return index == other.index && code == other.code; }
};
std::vector<Call> gCalls;
int32 gSelectionCalls = 0;

void RecordTab(UITabView*, int32 index, uint32 code) {
    gCalls.push_back({index, code});
}

// Only the count is kept; tests that care which tab is selected ask Selection() instead.
void RecordSelection(UITabView*, int32) {
    ++gSelectionCalls;
}

constexpr uint32 kSele = UITabView::kCodeSelected;
constexpr uint32 kDese = UITabView::kCodeDeselected;

// The fixture never deletes `tabs`. A test that opens a second view overwrites the pointer, so it
// refers to the latest view only.
class TabWindow : public WidgetWindow {
protected:
    void SetUp() override {
        WidgetWindow::SetUp();
        gCalls.clear();
        gSelectionCalls = 0;
    }

    // Each name serves as both the tab's label and its page's name. Pages start at 1 x 1 because
    // the layout gives them their real frame. All tabs are added before Open, so the first layout
    // sees the complete strip.
    UITabView* OpenTabs(uint32 style, std::vector<const char*> names, float width = 400) {
        tabs = new UITabView(CxRect(0, 0, width, 200), "tabs", style);
        for (const char* name : names)
            tabs->AddTab(name, new UIPanelView(CxRect(0, 0, 1, 1), name, 0xFF336699, 0), -1, &RecordTab);
        tabs->SetSelectionCallback(&RecordSelection);
        Open(tabs, width, 200);
        // Anything recorded while opening is dropped here, so a test's expectations start with its
        // own first action.
        gCalls.clear();
        gSelectionCalls = 0;
        return tabs;
    }

    // The text size of a label in the label font.
    CxPoint TextSize(const char* text) {
        CxFont* font = CxFontEngine::Instance()->GetFont("system", 0x100, 0, 0);
        CxTextLayout layout(text, font);
        // The font reference is given back once the layout is built; the measuring below goes
        // through the layout alone.
        font->Release();
        int32 w = 0, h = 0;
        layout.GetSize(&w, &h);
        return CxPoint(float(w), float(h));
    }

    // The offsets count from the label's top-left corner. Label rectangles are relative to the tab
    // view, so the view's own origin is added to reach window coordinates.
    void ClickLabel(int32 index, float dx, float dy) {
        const CxRect label = tabs->TabLabelRect(index);
        Click(int32(tabs->Frame().left + label.left + dx), int32(tabs->Frame().top + label.top + dy));
    }

    UITabView* tabs = nullptr;
};

TEST_F(TabWindow, TheFirstLayoutShowsOnlyTheSelectedPageWithoutCallbacks) {
    // Built by hand rather than through OpenTabs, because the pages must be examined before the
    // window opens and the recorded calls must not be cleared afterwards.
    tabs = new UITabView(CxRect(0, 0, 300, 200), "tabs", 0);
    for (const char* name : {"One", "Two", "Three"})
        tabs->AddTab(name, new UIPanelView(CxRect(0, 0, 1, 1), name, 0xFF336699, 0), -1, &RecordTab);
    EXPECT_FALSE(tabs->PageAt(1)->IsHidden()) << "detached: nothing laid out yet";
    Open(tabs, 300, 200);
    EXPECT_FALSE(tabs->PageAt(0)->IsHidden());
    EXPECT_TRUE(tabs->PageAt(1)->IsHidden());
    EXPECT_TRUE(tabs->PageAt(2)->IsHidden());
    EXPECT_TRUE(gCalls.empty());
    // The page fills the view below the strip.
    const float strip = tabs->RowHeight();
    EXPECT_EQ(tabs->PageAt(0)->Frame(), CxRect(0, strip, 300, 200));
    // All three pages share this colour, so the pixel proves that a page was painted below the
    // strip, not which one.
    EXPECT_EQ(native->PresentedPixel(150, 150), 0xFF336699u);
}

TEST_F(TabWindow, SeleAndDeseRunInTabOrder) {
    OpenTabs(0, {"One", "Two", "Three"});
    std::lock_guard guard(window->ViewLock());
    tabs->Select(2, false);
    // Tab 1 is hidden before and after the change, so it gets no call. Only tabs whose page
    // changes between shown and hidden are told.
    EXPECT_EQ(gCalls, (std::vector<Call>{{0, kDese}, {2, kSele}}));
    gCalls.clear();
    // Back to the first: its 'Sele' comes before the third's 'Dese'.
    tabs->Select(0, false);
    EXPECT_EQ(gCalls, (std::vector<Call>{{0, kSele}, {2, kDese}}));
    EXPECT_EQ(gSelectionCalls, 2);
    gCalls.clear();
    // Already selected: no callback, but forced both notifications run.
    tabs->Select(0, false);
    EXPECT_EQ(gSelectionCalls, 2);
    // Forcing repeats the selection callback, taking the count from 2 to 3, but no page changes
    // its visibility, so the per-tab callbacks stay silent.
    tabs->Select(0, true);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(gSelectionCalls, 3);
    // Past the tabs: every page hides and the index is kept; negative does nothing.
    tabs->Select(7, false);
    EXPECT_EQ(gCalls, (std::vector<Call>{{0, kDese}}));
    EXPECT_EQ(tabs->Selection(), 7);
    // Selection() can therefore lie past the last tab, and code that looks up the selected page
    // must be ready for null.
    EXPECT_EQ(tabs->PageAt(tabs->Selection()), nullptr);
    tabs->Select(-1, true);
    EXPECT_EQ(tabs->Selection(), 7);
}

TEST_F(TabWindow, ClickingALabelSelectsItButItsTransparentCornersTakeNoClick) {
    OpenTabs(0, {"One", "Two", "Three"});
    {
        std::lock_guard guard(window->ViewLock());
        tabs->Select(1, false);
    }
    gCalls.clear();
    Settle();
    const CxBufferWindow* first = tabs->TabBitmap(0);
    ASSERT_NE(first, nullptr);
    // The top byte of a pixel is its alpha, so the shift leaves 0 for a fully transparent one.
    EXPECT_EQ(first->PixelAt(first->Origin()) >> 24, 0u) << "the top-left corner pixel is transparent";
    ClickLabel(0, 0, 0);
    EXPECT_EQ(tabs->Selection(), 1);
    const CxRect last = tabs->TabLabelRect(2);
    // The right edge is exclusive, so the last pixel column is at the width minus 1.
    ClickLabel(2, last.Width() - 1, 0);
    EXPECT_EQ(tabs->Selection(), 1);
    EXPECT_TRUE(gCalls.empty());

    ClickLabel(0, 8, 8);
    EXPECT_EQ(tabs->Selection(), 0);
    EXPECT_EQ(gCalls, (std::vector<Call>{{0, kSele}, {1, kDese}}));
    gCalls.clear();
    // Where the selected label overlaps its neighbour, the selected one takes the click.
    const CxRect second = tabs->TabLabelRect(1);
    // Label 1 starts 4 pixels before label 0 ends, so 1 pixel in still belongs to both. Half the
    // height keeps the click away from the transparent corners.
    ClickLabel(1, 1, second.Height() / 2);
    EXPECT_EQ(tabs->Selection(), 0);
    ClickLabel(1, second.Width() / 2, second.Height() / 2);
    EXPECT_EQ(tabs->Selection(), 1);
}

TEST_F(TabWindow, LabelsAreTheirTextPlus24By6AndOverlapBy4) {
    if (faces == 0)
        GTEST_SKIP() << "no font faces installed";
    // The extra sizes are what a label adds to its measured text: a text of 80 x 14 gives 104 x 20
    // in the plain style and 96 x 16 in the compact one.
    struct Case {
        uint32 style;
        float extraWidth, extraHeight;
    };
    for (const Case& c : {Case{0, 24, 6}, Case{UITabView::kStyleCompact, 16, 2}}) {
        OpenTabs(c.style, {"Composition"});
        const CxPoint text = TextSize("Composition");
        const CxRect label = tabs->TabLabelRect(0);
        EXPECT_EQ(label.Width(), text.x + c.extraWidth) << c.style;
        EXPECT_EQ(label.Height(), text.y + c.extraHeight) << c.style;
        EXPECT_EQ(tabs->TabBitmap(0)->Width(), int32(label.Width()));
        EXPECT_EQ(tabs->RowHeight(), label.Height());
        // The window is closed and its pointer cleared so that the next OpenTabs starts with a new
        // one.
        window->Quit();
        window = nullptr;
    }
    OpenTabs(0, {"A", "Longer name"});
    EXPECT_EQ(tabs->TabLabelRect(1).left, tabs->TabLabelRect(0).Width() - 4);
}

TEST_F(TabWindow, LabelsShareTheTallestHeightAndWithStyle0x10TheWidestWidth) {
    // With names this different in length, equal widths can only come from the style bit.
    OpenTabs(UITabView::kStyleUniformWidth, {"A", "Much longer"});
    const CxRect a = tabs->TabLabelRect(0), b = tabs->TabLabelRect(1);
    EXPECT_EQ(a.Width(), b.Width());
    EXPECT_EQ(a.Height(), b.Height());
    EXPECT_GT(a.Width(), 24 + 6);
}

TEST_F(TabWindow, WrappingStartsANewRowEvenForTheFirstLabelOfARow) {
    OpenTabs(UITabView::kStyleWrap, {"First tab", "Second tab", "Third tab"}, 150);
    EXPECT_GE(tabs->Rows(), 2);
    const float row = tabs->RowHeight();
    // Rows stack downwards and the last label sits in the last one. With 3 rows of 20 pixels its
    // top is 40, and the pages begin at 60.
    EXPECT_EQ(tabs->TabLabelRect(2).top, float(tabs->Rows() - 1) * row);
    EXPECT_EQ(tabs->PageAt(0)->Frame().top, float(tabs->Rows()) * row);
    // Without wrapping every label stays in the first row.
    window->Quit();
    window = nullptr;
    OpenTabs(0, {"First tab", "Second tab", "Third tab"}, 150);
    EXPECT_EQ(tabs->Rows(), 1);
    EXPECT_EQ(tabs->TabLabelRect(2).top, 0);
}

TEST_F(TabWindow, TheSelectedLabelCoversTheSeparatorInItsOwnColour) {
    OpenTabs(0, {"One", "Two"});
    const float strip = tabs->RowHeight();
    const CxRect selected = tabs->TabLabelRect(0);
    // Samples the strip's bottom pixel row, where the separator would run if the selected label
    // did not cover it.
    const uint32 fill = native->PresentedPixel(int32(selected.left + selected.Width() / 2), int32(strip) - 1);
    const uint32 tabSelected = ColorManager::Resolve(0xE10000);
    // The gradient's last row lies one step short of the background.
    for (int32 shift : {16, 8, 0})
        EXPECT_NEAR(int32((fill >> shift) & 0xFF), int32((tabSelected >> shift) & 0xFF), 8);
    // Past the labels the separator line lies over the strip colour.
    const uint32 line = native->PresentedPixel(390, int32(strip) - 1);
    // Two short labels end well before x = 390, so this column holds only strip and separator.
    const uint32 above = native->PresentedPixel(390, int32(strip) - 2);
    EXPECT_NE(line, above);
}

// The colour near the bottom of a tab's label bitmap, where its gradient nears the background.
uint32 LabelBottom(const UITabView* tabs, int32 index) {
    // Without a bitmap the result is 0, which Near treats as black and so tells apart from the
    // bright colours expected here.
    const CxBufferWindow* bitmap = tabs->TabBitmap(index);
    if (bitmap == nullptr)
        return 0;
    // PixelAt takes coordinates that include the bitmap's origin, so it is added to the offsets
    // inside the label.
    const CxPoint origin = bitmap->Origin();
    return bitmap->PixelAt(
        CxPoint(origin.x + float(bitmap->Width() / 2), origin.y + float(bitmap->Height() - 1)));
}

// Compares red, green and blue and ignores alpha. The casts to signed come before the subtraction,
// so 0x10 against 0x18 gives -8, which passes, while a difference of 9 fails.
bool Near(uint32 a, uint32 b) {
    for (int32 shift : {16, 8, 0}) {
        if (std::abs(int32((a >> shift) & 0xFF) - int32((b >> shift) & 0xFF)) > 8)
            return false;
    }
    return true;
}

TEST_F(TabWindow, OwnColoursShowWhileSelectedAndASchemeChangeRebuildsTheLabels) {
    OpenTabs(0, {"One", "Two"});
    {
        std::lock_guard guard(window->ViewLock());
        tabs->SetTabColors(1, 0xFFC00000, 0xFFFFFFFF);
        tabs->Select(1, false);
    }
    Settle();
    EXPECT_TRUE(Near(LabelBottom(tabs, 1), 0xFFC00000)) << std::hex << LabelBottom(tabs, 1);
    {
        std::lock_guard guard(window->ViewLock());
        tabs->Select(0, false);
    }
    Settle();
    // Once deselected, the tab drops its own colour and takes the shared unselected one.
    const uint32 unselected = ColorManager::Resolve(0xE00000);
    EXPECT_TRUE(Near(LabelBottom(tabs, 1), unselected)) << std::hex << LabelBottom(tabs, 1);

    // "Tab Selected" alone is not noticed; "Tab Unselected" rebuilds every label at the next paint.
    const uint32 selectedBefore = LabelBottom(tabs, 0);
    colors.SetRoleValue(0xE10000, 0xFF00A000);
    window->InvalidateAll();
    Settle();
    // The window was repainted, yet the label bitmap is reused, so the new selected colour does
    // not show yet.
    EXPECT_EQ(LabelBottom(tabs, 0), selectedBefore);
    colors.SetRoleValue(0xE00000, 0xFF0000C0);
    window->InvalidateAll();
    Settle();
    EXPECT_TRUE(Near(LabelBottom(tabs, 1), 0xFF0000C0)) << std::hex << LabelBottom(tabs, 1);
    // The rebuild set off by the other role also picks up the green set earlier for the selected
    // label.
    EXPECT_TRUE(Near(LabelBottom(tabs, 0), 0xFF00A000)) << std::hex << LabelBottom(tabs, 0);
}

TEST_F(TabWindow, RemovingTabsMovesTheSelectionAsItsIndexDemands) {
    OpenTabs(0, {"One", "Two", "Three", "Four"});
    std::lock_guard guard(window->ViewLock());
    tabs->Select(2, false);
    gCalls.clear();
    gSelectionCalls = 0;
    tabs->RemoveTab(3);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(gSelectionCalls, 0);
    // "Three" stays selected but moves from index 2 to 1. The selection callback reports the new
    // index, while no page is shown or hidden.
    tabs->RemoveTab(0);
    EXPECT_EQ(tabs->Selection(), 1);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_EQ(gSelectionCalls, 1);
    // The selected tab goes: the one taking its index is shown.
    tabs->RemoveTab(1);
    // Only "Two" remains, at index 0, so the kept index 1 now points past the end and no page is
    // selected.
    EXPECT_EQ(tabs->Selection(), 1);
    EXPECT_EQ(tabs->CountTabs(), 1);
    EXPECT_TRUE(gCalls.empty()) << "the only tab left lies before the removed one";
    EXPECT_EQ(tabs->PageAt(1), nullptr);
    EXPECT_EQ(tabs->IndexOf("Two"), 0);
    tabs->PageAt(0)->Tag = FourCC("side");
    EXPECT_EQ(tabs->IndexOfPageTag(FourCC("side")), 0);
    EXPECT_EQ(tabs->IndexOfPageTag(0), -1);
    EXPECT_EQ(tabs->IndexOfPageName("Two"), 0);
}

TEST_F(TabWindow, SelectGivesBackOnlyALockItTook) {
    OpenTabs(0, {"One", "Two"});
    // This thread holds the lock and then keeps it to another thread: Select cannot take it.
    ASSERT_TRUE(window->LockViews());
    // The recorded owner is now a different thread, so Select fails to get the lock although this
    // thread really holds it. The selection must change all the same.
    window->SetLockThread(0x7FFFFFF0);
    tabs->Select(1, false);
    EXPECT_EQ(tabs->Selection(), 1);
    std::atomic<bool> taken{false};
    // The attempt has to come from another thread, since the holder's own attempt would not show
    // whether the lock is still held. It succeeds only if Select gave away a hold it had not
    // taken.
    std::thread other([&] {
        taken = window->ViewLock().try_lock();
        if (taken)
            window->ViewLock().unlock();
    });
    other.join();
    EXPECT_FALSE(taken.load()) << "this thread's hold must still be there";
    // The recorded owner is reset before this thread releases its own hold.
    window->SetLockThread(0);
    window->UnlockViews();
}

} // namespace

namespace {

TEST_F(TabWindow, SizesAddTheStripAndTheCornerViewSitsTopRight) {
    tabs = new UITabView(CxRect(0, 0, 300, 200), "tabs", 0);
    auto* small = new UIPanelView(CxRect(0, 0, 1, 1), "small", 0xFF336699, 0);
    small->SetSizeLimits(50, 400, 40, 300, 0, 0);
    auto* large = new UIPanelView(CxRect(0, 0, 1, 1), "large", 0xFF336699, 0);
    large->SetSizeLimits(120, 500, 90, 250, 0, 0);
    tabs->AddTab(nullptr, small, -1, nullptr);
    tabs->AddTab("Large", large, -1, nullptr);
    auto* corner = new UIPanelView(CxRect(0, 0, 1, 1), "corner", 0xFFCC0000, 0);
    // Equal minimum and maximum pin the corner view to 30 x 12, which puts its left edge at 300 -
    // 30 = 270 below.
    corner->SetSizeLimits(30, 30, 12, 12, UIView::kWeightFixed, 0);
    tabs->AddChild(corner);
    // The corner view has to be added as a child as well; this pointer only marks which child
    // takes the corner.
    tabs->cornerView = corner;
    tabs->CalcSizes();
    const float strip = tabs->RowHeight();
    ASSERT_GT(strip, 0);
    // Each limit takes the largest among the pages: width 120 from 50 and 120, minimum height 90
    // from 40 and 90, maximum height 300 from 300 and 250. The strip is added to heights only.
    EXPECT_EQ(tabs->minWidth, 120);
    EXPECT_EQ(tabs->minHeight, 90 + strip);
    EXPECT_EQ(tabs->maxHeight, 300 + strip);
    EXPECT_STREQ(tabs->TabName(0), "small") << "a null name takes the page's";

    Open(tabs, 300, 200);
    EXPECT_EQ(corner->Frame(), CxRect(270, 0, 300, 12));
    EXPECT_EQ(native->PresentedPixel(285, 5), 0xFFCC0000u);
}

TEST_F(TabWindow, AHiddenStripPaintsNothingButStillTakesItsRoom) {
    OpenTabs(UITabView::kStyleHiddenStrip, {"One", "Two"});
    const float strip = tabs->RowHeight();
    ASSERT_GT(strip, 0);
    EXPECT_EQ(tabs->PageAt(0)->Frame().top, strip);
    // The root's own colour shows through where the strip would be.
    EXPECT_EQ(native->PresentedPixel(5, 2), 0xFF202020u);
    EXPECT_EQ(native->PresentedPixel(390, int32(strip) - 1), 0xFF202020u);
}

TEST_F(TabWindow, RenamingAndReplacingAPageRebuildTheTab) {
    OpenTabs(0, {"One", "Two"});
    const float before = tabs->TabLabelRect(1).left;
    {
        std::lock_guard guard(window->ViewLock());
        tabs->SetTabName(0, "A much longer first name");
    }
    EXPECT_STREQ(tabs->TabName(0), "A much longer first name");
    // Nothing settles the window in between, so the label positions must already reflect the new
    // name when asked. Label 1 moves right because label 0 grew.
    EXPECT_GT(tabs->TabLabelRect(1).left, before);
    // The new page's colour differs from the one OpenTabs uses, so the pixel check below can tell
    // the replacement from the old page.
    auto* page = new UIPanelView(CxRect(0, 0, 1, 1), "fresh", 0xFF00AA00, 0);
    {
        std::lock_guard guard(window->ViewLock());
        tabs->SetTabPage(0, page);
    }
    Settle();
    EXPECT_EQ(tabs->PageAt(0), page);
    EXPECT_EQ(page->Parent(), tabs);
    EXPECT_EQ(tabs->IndexOfPageName("fresh"), 0);
    EXPECT_EQ(page->Frame().top, tabs->RowHeight());
    EXPECT_EQ(native->PresentedPixel(200, 150), 0xFF00AA00u);
}

} // namespace
