/*
 * Drives a list widget inside a test window and checks its rows, selection, events, dragging,
 * pop-ups and help. Tests open a list through the fixture, add rows under the window's view lock,
 * inject native mouse input or call the list directly, then compare frames, presented pixels and
 * the recorded events. Presses are handled on another thread than the test's, so results are read
 * after the input has settled, and shared records sit behind a mutex. Hold times and help delays
 * run on a manual clock, which has to be advanced step by step and only once something is waiting
 * on it.
 */
#include "Duolith/Widgets/UIListView.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/HelpTimer.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIScrollBar.h"
#include "Duolith/Widgets/UITextListItem.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "WidgetWindow.h"
#include "support/PaintingThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// What the lists under test told their notification function, and their listeners.
struct Recorder {
    // Guards both vectors: the list may report from the thread that handles the mouse while the
    // test thread reads or clears.
    std::mutex mutex;
    // Event code and row index as passed to the notification function. The index is the row's
    // place at the time of the call, so a later insertion or sort does not change it.
    std::vector<std::pair<int32, int32>> events;
    // Listener bits and value, kept apart from the events because some operations reach one
    // channel and not the other.
    std::vector<std::pair<uint32, int32>> heard;

    void Clear() {
        std::lock_guard guard(mutex);
        events.clear();
        heard.clear();
    }
    // Returns a copy, so that the caller can compare it after the lock is released while further
    // events may still arrive.
    std::vector<std::pair<int32, int32>> Events() {
        std::lock_guard guard(mutex);
        return events;
    }
    std::vector<std::pair<uint32, int32>> Heard() {
        std::lock_guard guard(mutex);
        return heard;
    }
};
// Global because the notification function is a plain function pointer and the listener lambda
// captures nothing; neither has another way to reach the running test.
Recorder gRecorder;

// Ignores which list is calling, so a test that uses several lists has to clear the recorder
// between them.
void Record(UIListView*, int32 event, int32 index) {
    std::lock_guard guard(gRecorder.mutex);
    gRecorder.events.emplace_back(event, index);
}

using Events = std::vector<std::pair<int32, int32>>;

class ListWindow : public WidgetWindow {
protected:
    void SetUp() override {
        WidgetWindow::SetUp();
        // The recorder outlives each test, so what the previous one left has to go before a new
        // list reports.
        gRecorder.Clear();
    }

    // Leaves the new list in the fixture's member, which Text() uses; a second call in one test
    // replaces that pointer, so rows of the earlier list must no longer be used.
    UIListView* OpenList(uint32 flags, float width = 200, float height = 120) {
        list = new UIListView(CxRect(0, 0, width, height), "list", flags, &Record);
        // The mask 0xFF lets through the bits in the low byte; what arrives goes to the heard
        // vector, not to the events.
        list->Connect(this, 0xFF, [](CxListenerList*, uint32 bits, void*, int32 value) {
            std::lock_guard guard(gRecorder.mutex);
            gRecorder.heard.emplace_back(bits, value);
        });
        Open(list, width, height);
        return list;
    }

    UIListItem* Text(const char* text, UIListItem* parent = nullptr) {
        std::lock_guard guard(window->ViewLock());
        // Index -1 puts the row last among its parent's children, or at the end of the list
        // without a parent.
        return list->AddTextItem(text, -1, parent, nullptr);
    }

    // A point inside the row, right of any expander.
    static CxPoint RowPoint(const UIListItem* item) {
        // The frame is read at each call, so a point taken before a collapse, scroll or layout no
        // longer matches the row afterwards.
        const CxRect frame = item->Frame();
        return CxPoint(frame.left + 60, frame.top + frame.Height() / 2);
    }

    void ClickRow(const UIListItem* item, int32 button = 1, uint32 modifiers = 0) {
        const CxPoint p = RowPoint(item);
        Click(int32(p.x), int32(p.y), button, modifiers);
    }

    // Null until OpenList() runs. Tests that close their window or delete the list have to reset
    // or replace it themselves.
    UIListView* list = nullptr;
};

TEST_F(ListWindow, RowsAddedWithAutoUpdateOffAreLaidOutAndGetVisibleFlagsWhenItIsSwitchedOn) {
    OpenList(0);
    UIListItem *parent, *child, *second;
    {
        std::lock_guard guard(window->ViewLock());
        // With automatic updating off, adding rows neither stacks them nor works out which are
        // hidden, which the checks before the switch rely on.
        list->SetAutoUpdate(false);
        parent = list->AddTextItem("Parent", -1, nullptr, nullptr);
        parent->SetExpandedFlag(false);
        child = list->AddTextItem("Child", -1, parent, nullptr);
        second = list->AddTextItem("Second", -1, nullptr, nullptr);
    }
    // Not stacked yet, and the child under the collapsed parent still counts as visible.
    EXPECT_EQ(parent->Frame().top, second->Frame().top);
    EXPECT_TRUE(child->IsVisible());
    // Hidden counts are compared with the list's own count instead of zero, so the check holds
    // whatever the list inherits.
    EXPECT_EQ(child->HiddenCount(), list->HiddenCount());

    {
        std::lock_guard guard(window->ViewLock());
        list->SetAutoUpdate(true);
    }
    EXPECT_FALSE(child->IsVisible());
    EXPECT_EQ(child->HiddenCount(), list->HiddenCount() + 1);
    EXPECT_EQ(parent->Frame().top, list->Frame().top);
    EXPECT_EQ(second->Frame().top, parent->Frame().bottom + 2) << "rows are stacked with the 2-pixel gap";
    EXPECT_EQ(second->Frame().Width(), list->Frame().Width());
    // The content ends at the bottom of the last shown row with no gap after it: two rows of
    // height h give 2h + 2, and the hidden child adds nothing.
    EXPECT_EQ(list->DataRect().Height(), second->Frame().bottom - list->Frame().top);
    EXPECT_EQ(child->OutlineLevel(), 1u);
    EXPECT_EQ(parent->ChildCount(), 1);
}

TEST_F(ListWindow, CollapsingHidesEveryDescendantAndExpandingShowsThemAgain) {
    OpenList(0);
    UIListItem* parent = Text("Parent");
    UIListItem* child = Text("Child", parent);
    UIListItem* grandchild = Text("Grandchild", child);
    UIListItem* after = Text("After");
    // Copied before the collapse, because the place of the child is where the following row is
    // expected to move.
    const CxRect childFrame = child->Frame();
    {
        std::lock_guard guard(window->ViewLock());
        // Selecting this row gives it a distinct fill, so that the pixel checks can tell where it
        // was painted.
        list->SelectItem(after, false, true, false);
    }
    // Drops the report of the selection just made, so that the collapse's own event is the only
    // one left to compare.
    gRecorder.Clear();
    {
        std::lock_guard guard(window->ViewLock());
        list->Collapse(list->IndexOf(parent));
    }
    // The pixel check reads what the window has presented, so the repaint after the collapse must
    // be done first.
    Settle();
    for (UIListItem* hidden : {child, grandchild}) {
        EXPECT_FALSE(hidden->IsVisible());
        // The grandchild is also just one above the list: its direct parent is still expanded, and
        // one collapsed ancestor adds one, whatever the depth.
        EXPECT_EQ(hidden->HiddenCount(), list->HiddenCount() + 1);
    }
    EXPECT_EQ(child->Frame().top, childFrame.top) << "hidden rows keep their frames";
    EXPECT_EQ(after->Frame().top, childFrame.top);
    EXPECT_EQ(gRecorder.Events(), (Events{{6, 0}}));
    // The selected row that moved up shows where the child was.
    const uint32 selectedFill = ColorManager::Resolve(0xF70000);
    // x = 195 in a list 200 wide lies right of these short texts, and one pixel below the row's
    // top is inside its fill, so the colour read is the row's background.
    EXPECT_EQ(native->PresentedPixel(195, int32(childFrame.top) + 1), selectedFill);

    {
        std::lock_guard guard(window->ViewLock());
        list->Expand(list->IndexOf(parent));
    }
    Settle();
    EXPECT_TRUE(grandchild->IsVisible());
    EXPECT_EQ(grandchild->HiddenCount(), list->HiddenCount());
    EXPECT_EQ(after->Frame().top, grandchild->Frame().bottom + 2);
    // The row has moved down again, so its selection colour must be gone from the place that the
    // child takes back.
    EXPECT_NE(native->PresentedPixel(195, int32(childFrame.top) + 1), selectedFill);
}

TEST_F(ListWindow, InsertionPlacesChildrenAfterTheirSiblingsAndRemovalHandlesDescendants) {
    OpenList(0);
    // The five calls give A, A1, A11, A2, B: a row added under A goes in after A's last descendant
    // and so before B, although B was added earlier.
    UIListItem* a = Text("A");
    UIListItem* b = Text("B");
    UIListItem* a1 = Text("A1", a);
    UIListItem* a11 = Text("A11", a1);
    UIListItem* a2 = Text("A2", a);
    UIListItem* first;
    UIListItem* between;
    {
        std::lock_guard guard(window->ViewLock());
        // Without a parent, index 0 means the very front of the list; under a parent the same
        // index means something else, as the next insertion shows.
        first = list->AddTextItem("First", 0, nullptr, nullptr);
        // Index 0 under A: after A's first child and that child's descendants.
        between = list->AddTextItem("Between", 0, a, nullptr);
    }
    const std::vector<UIListItem*> order = {first, a, a1, a11, between, a2, b};
    // Has to be an assertion: the loop below indexes the expected vector by the list's own count
    // and would run past its end if the list were longer.
    ASSERT_EQ(list->CountItems(), int32(order.size()));
    for (int32 i = 0; i < list->CountItems(); ++i)
        EXPECT_EQ(list->ItemAt(i), order[size_t(i)]) << "index " << i;
    EXPECT_EQ(list->FirstChild(a), a1);
    // Counts direct children only: A1, Between and A2. A11 belongs to A1.
    EXPECT_EQ(a->ChildCount(), 3);

    {
        std::lock_guard guard(window->ViewLock());
        // Without descendants the children stay at their level, parentless.
        list->RemoveItem(a1, false);
    }
    // The order was First, A, A1, A11, Between, A2, B; with A1 gone, A11 moves from index 3 to 2.
    EXPECT_EQ(list->IndexOf(a11), 2);
    EXPECT_EQ(a11->Parent(), nullptr);
    // The level is left at 2 although there is no parent any more, so level and parent chain may
    // disagree after such a removal.
    EXPECT_EQ(a11->OutlineLevel(), 2u);
    EXPECT_EQ(a->ChildCount(), 2);
    {
        std::lock_guard guard(window->ViewLock());
        // With descendants several children in a row go too.
        list->RemoveItem(a, true);
    }
    // Six rows were left; A takes Between and A2 with it, which makes three. A11 stands between
    // them in the list but has no parent, so it stays.
    EXPECT_EQ(list->CountItems(), 3);
    EXPECT_EQ(list->ItemAt(0), first);
    EXPECT_EQ(list->ItemAt(1), a11);
    EXPECT_EQ(list->ItemAt(2), b);
    EXPECT_EQ(list->CountChildren(), 3);
}

TEST_F(ListWindow, AppendingGoesToTheEndOnlyUnderTheLastRowsChainAndDetachedRowsComeBackWhole) {
    OpenList(0);
    // Receives the rows when the list lets go of them.
    std::vector<UIListItem*> rows;
    // These rows start outside any list, because AppendItem takes a finished item and returns that
    // item, or null when it refuses.
    UIListItem* a = new UITextListItem("A", nullptr);
    UIListItem* a1 = new UITextListItem("A1", nullptr);
    UIListItem* a11 = new UITextListItem("A11", nullptr);
    UIListItem* b = new UITextListItem("B", nullptr);
    UIListItem* late = new UITextListItem("Late", nullptr);
    {
        std::lock_guard guard(window->ViewLock());
        ASSERT_EQ(list->AppendItem(a, nullptr), a);
        // A is the last row here, so its child can simply go at the end; the same holds for A11
        // under A1.
        ASSERT_EQ(list->AppendItem(a1, a), a1);
        ASSERT_EQ(list->AppendItem(a11, a1), a11);
        ASSERT_EQ(list->AppendItem(b, nullptr), b);
        // A is no longer on the last row's chain: the row goes after A's descendants, as AddItem puts it.
        ASSERT_EQ(list->AppendItem(late, a), late);
        // Already in the list, or under itself: refused.
        EXPECT_EQ(list->AppendItem(b, nullptr), nullptr);
        EXPECT_EQ(list->AppendItem(b, b), nullptr);
    }
    const std::vector<UIListItem*> order = {a, a1, a11, late, b};
    ASSERT_EQ(list->CountItems(), int32(order.size()));
    for (int32 i = 0; i < list->CountItems(); ++i)
        EXPECT_EQ(list->ItemAt(i), order[size_t(i)]) << "index " << i;
    EXPECT_EQ(a11->OutlineLevel(), 2u);
    EXPECT_EQ(late->Parent(), a);
    // A1 and Late are the direct children; A11 is one level further down and not counted.
    EXPECT_EQ(a->ChildCount(), 2);

    {
        std::lock_guard guard(window->ViewLock());
        list->DetachAllItems(&rows);
    }
    EXPECT_EQ(list->CountItems(), 0);
    EXPECT_EQ(list->CountChildren(), 0);
    ASSERT_EQ(rows.size(), order.size());
    // The rows are handed over from the end of the list, so B, which stood last, comes first.
    EXPECT_EQ(rows.front(), b);
    // Every link to the old tree must be cleared, since a leftover parent, level or list would
    // spoil putting the row in again elsewhere.
    for (UIListItem* row : rows) {
        EXPECT_EQ(row->Parent(), nullptr);
        EXPECT_EQ(row->ChildCount(), 0);
        EXPECT_EQ(row->OutlineLevel(), 0u);
        EXPECT_EQ(row->ListView(), nullptr);
    }
    {
        // The rows come back under other parents, as new ones would.
        std::lock_guard guard(window->ViewLock());
        ASSERT_EQ(list->AppendItem(b, nullptr), b);
        ASSERT_EQ(list->AppendItem(a11, b), a11);
        ASSERT_EQ(list->AddItem(a, -1, nullptr), a);
        // Brings the layout up to date after the rows came back; the comparison of the two row
        // tops below depends on it.
        list->SetAutoUpdate(true);
    }
    EXPECT_EQ(list->CountItems(), 3);
    EXPECT_EQ(a11->Parent(), b);
    EXPECT_EQ(a11->OutlineLevel(), 1u);
    EXPECT_EQ(b->ChildCount(), 1);
    EXPECT_EQ(a->ChildCount(), 0);
    EXPECT_GT(a->Frame().top, a11->Frame().top);
    // A1 and Late were detached and not put back, so the test still owns them. The other three are
    // in the list again and must not be deleted here.
    delete a1;
    delete late;
}

TEST_F(ListWindow, SelectionKindsDecideWhatANewSelectionClears) {
    struct Case {
        // Kind of the target, not of the rows already selected. Kind 2 clears the target's group,
        // so 1 and 3 go; 5 clears rows under the same parent, so 1 and 2 go; 6 needs both to
        // match, so 1 alone goes; 3 and 7 each clear only item 2 here.
        int32 kind;
        // For kind 0, kReportDeselections decides whether the cleared rows are reported: without
        // it there is one event, with it four. Kind 1 clears the same rows and reports them
        // without the flag.
        uint32 listFlags;
        // Passed to SelectItem. With kind 0 it keeps the earlier selection, unless
        // kSingleSelection is set, which clears it all the same.
        bool toggle;
        // Which of the three preselected items (group 1, group 2, other parent) stay selected.
        bool keeps[3];
        // False for kinds -2, -1 and 8. Kind -2 still reports event 2 for the target, so an event
        // does not prove that the row became selected.
        bool selects;
        Events events;
    };
    // Items: 0 parent P; 1 (P, group 1), 2 (P, group 2), 3 (top level, group 1) preselected; 4 target
    // (P, group 1). Events are the function's, in order.
    const Case cases[] = {
        {-2, 0, false, {true, true, true}, false, {{2, 4}}},
        {-1, 0, false, {true, true, true}, false, {}},
        {0, 0, false, {false, false, false}, true, {{2, 4}}},
        {0, 0, true, {true, true, true}, true, {{2, 4}}},
        {0, UIListView::kSingleSelection, true, {false, false, false}, true, {{2, 4}}},
        {0,
         UIListView::kReportDeselections,
         false,
         {false, false, false},
         true,
         {{3, 1}, {3, 2}, {3, 3}, {2, 4}}},
        {1, 0, false, {false, false, false}, true, {{3, 1}, {3, 2}, {3, 3}, {2, 4}}},
        {2, 0, false, {false, true, false}, true, {{3, 1}, {3, 3}, {2, 4}}},
        {3, 0, false, {true, false, true}, true, {{3, 2}, {2, 4}}},
        {4, 0, true, {true, true, true}, true, {{2, 4}}},
        {5, 0, false, {false, false, true}, true, {{3, 1}, {3, 2}, {2, 4}}},
        {6, 0, false, {false, true, true}, true, {{3, 1}, {2, 4}}},
        {7, 0, false, {true, false, true}, true, {{3, 2}, {2, 4}}},
        {8, 0, false, {true, true, true}, false, {}},
    };
    for (const Case& c : cases) {
        // A fresh list for each case, never put in a window, so no other thread touches it and the
        // calls below need no view lock.
        UIListView kinds(CxRect(0, 0, 100, 100), "kinds", c.listFlags, &Record);
        UIListItem* parent = kinds.AddTextItem("P", -1, nullptr, nullptr);
        UIListItem* items[4];
        // Groups by item: together with the one item that has no parent, they let the cases tell a
        // match by group from a match by parent.
        const int32 groups[4] = {1, 2, 1, 1};
        for (int32 i = 0; i < 4; ++i) {
            items[i] = kinds.AddTextItem("x", -1, i == 2 ? nullptr : parent, nullptr);
            items[i]->SetGroup(groups[i]);
        }
        // Builds up all three selections; the indexes are looked up because the order in the list
        // differs from the order of creation.
        for (int32 i = 0; i < 3; ++i)
            kinds.SelectIndex(kinds.IndexOf(items[i]));
        UIListItem* target = items[3];
        target->SetSelectionKind(c.kind);
        // Reports from the preselection must not count towards the case.
        gRecorder.Clear();
        kinds.SelectItem(target, c.toggle, true, false);
        for (int32 i = 0; i < 3; ++i)
            EXPECT_EQ(items[i]->IsSelected(), c.keeps[i]) << "kind " << c.kind << " item " << i;
        EXPECT_EQ(target->IsSelected(), c.selects) << "kind " << c.kind;
        // The list's order puts the top-level item last: map indices to the case's numbering.
        Events events = gRecorder.Events();
        // The list holds P, item 1, item 2, the target, item 3, so the target reports index 3 and
        // the top-level item index 4. The mapping swaps the two back to 4 and 3.
        for (auto& e : events)
            e.second =
                e.second == kinds.IndexOf(items[2]) ? 3 : (e.second == kinds.IndexOf(target) ? 4 : e.second);
        // Sorts the deselections but leaves the last event alone, so the order among them is free
        // while the target's report must still come last. Sorting everything would move {2, 4} in
        // front of {3, 1}. An empty vector has no last element, hence the 0.
        std::sort(events.begin(), events.end() - (events.empty() ? 0 : 1));
        EXPECT_EQ(events, c.events) << "kind " << c.kind << " flags " << c.listFlags;
    }
}

TEST_F(ListWindow, APressSelectsAndAnotherPressOnTheSelectedRowReportsItAgain) {
    OpenList(0);
    UIListItem* a = Text("Alpha");
    UIListItem* b = Text("Beta");
    UIListItem* never = Text("Never");
    never->SetSelectionKind(-1);
    ClickRow(a);
    EXPECT_TRUE(a->IsSelected());
    // With Control held the press adds Beta and leaves Alpha selected, which is why no deselection
    // appears among the events.
    ClickRow(b, 1, kNativeControl);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    EXPECT_EQ(gRecorder.Events(), (Events{{2, 0}, {2, 1}}));
    gRecorder.Clear();
    // A press on a row that cannot be selected changes and reports nothing.
    ClickRow(never);
    EXPECT_FALSE(never->IsSelected());
    EXPECT_TRUE(gRecorder.Events().empty());
    // Pressing a selected row keeps it alone and reports 5.
    ClickRow(a);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_FALSE(b->IsSelected());
    // Beta's deselection comes before the repeated report for Alpha, and it is reported even
    // though the list was opened without flags.
    EXPECT_EQ(gRecorder.Events(), (Events{{3, 1}, {5, 0}}));
    // The selected row is drawn in the selection colour.
    const CxPoint p = RowPoint(a);
    EXPECT_EQ(native->PresentedPixel(195, int32(p.y)), ColorManager::Resolve(0xF70000));
    EXPECT_EQ(native->PresentedPixel(195, int32(RowPoint(b).y)), ColorManager::Resolve(0xF60000));
}

TEST_F(ListWindow, ShiftExtendsFromTheNearestSelectedRowAndNeedsASelection) {
    OpenList(0);
    std::vector<UIListItem*> items;
    for (const char* name : {"a", "b", "c", "d", "e"})
        items.push_back(Text(name));
    // The very first press, so there is no selected row to extend from.
    ClickRow(items[3], 1, kNativeShift);
    for (UIListItem* item : items)
        EXPECT_FALSE(item->IsSelected()) << "Shift with nothing selected changes nothing";
    ClickRow(items[0]);
    // The nearest selected row is index 0 and the pressed one index 2, so index 1 is filled in and
    // index 3 stays out.
    ClickRow(items[2], 1, kNativeShift);
    EXPECT_TRUE(items[0]->IsSelected());
    EXPECT_TRUE(items[1]->IsSelected());
    EXPECT_TRUE(items[2]->IsSelected());
    EXPECT_FALSE(items[3]->IsSelected());
}

TEST_F(ListWindow, APressOnTheEmptyAreaReports7AndDeselectsOnlyWithItsFlag) {
    // The same steps with and without the flag, each pass in a window of its own.
    for (uint32 flags : {0u, uint32(UIListView::kEmptyPressDeselects)}) {
        OpenList(flags);
        UIListItem* a = Text("Alpha");
        ClickRow(a);
        gRecorder.Clear();
        // The list is 120 high and holds a single row at the top, so y = 110 is below it.
        Click(20, 110);
        EXPECT_EQ(a->IsSelected(), flags == 0) << flags;
        // When the flag applies, the row's deselection is reported ahead of the press itself; the
        // 0 that goes with event 7 names no row.
        const Events expected = flags == 0 ? Events{{7, 0}} : Events{{3, 0}, {7, 0}};
        EXPECT_EQ(gRecorder.Events(), expected) << flags;
        EXPECT_EQ(gRecorder.Heard().back(), (std::pair<uint32, int32>{UIListView::kMaskEmptyPress, 0}));
        window->Quit();
        // Cleared after the window is quit, since the pointer must not be used again; the next
        // pass opens another window.
        window = nullptr;
    }
}

TEST_F(ListWindow, APressInTheExpanderOnlyToggles) {
    // Rows are draggable so that the press could start a drag if the expander did not take it
    // first.
    OpenList(UIListView::kRowsDraggable);
    UIListItem* parent = Text("Parent");
    UIListItem* child = Text("Child", parent);
    const CxRect expander = parent->ExpanderRect();
    // The expander's rectangle is relative to its row, so the row's origin has to be added to get
    // a point in the window.
    const int32 x = int32(parent->Frame().left + expander.left + expander.Width() / 2);
    const int32 y = int32(parent->Frame().top + expander.top + expander.Height() / 2);
    Click(x, y);
    EXPECT_FALSE(parent->IsExpanded());
    EXPECT_FALSE(child->IsVisible());
    EXPECT_FALSE(parent->IsSelected());
    EXPECT_EQ(window->DragsStarted(), 0);
    // The event for the collapse carries the same code 6 as an expansion; the state of the row
    // tells which one happened.
    EXPECT_EQ(gRecorder.Events(), (Events{{6, 0}}));
    // A second press there, which counts as a double click, toggles as well.
    Click(x, y + 1);
    EXPECT_TRUE(parent->IsExpanded());
    EXPECT_TRUE(child->IsVisible());
}

// The expander's press runs on the mouse worker while another thread has the window paint the list: the
// expansion, the rows shown and their places change under the view lock, and each press toggles once.
TEST_F(ListWindow, ExpanderPressesChangeTheRowsUnderTheViewLockWhileTheListPaints) {
    OpenList(0);
    UIListItem* parent = Text("Parent");
    UIListItem* child = Text("Child", parent);
    UIListItem* after = Text("After");
    Settle();
    const CxRect expander = parent->ExpanderRect();
    const int32 x = int32(parent->Frame().left + expander.left + expander.Width() / 2);
    const int32 y = int32(parent->Frame().top + expander.top + expander.Height() / 2);
    // Keeps painting in parallel until the end of the test, which is what the presses are meant to
    // overlap with.
    PaintingThread painting(window, nullptr);
    // An unlocked press overlaps a paint only now and then: enough presses that one does.
    for (int32 press = 1; press <= 300; ++press) {
        SCOPED_TRACE(press);
        // A press that counts as a double click toggles as well.
        Click(x, y);
        std::lock_guard guard(window->ViewLock());
        // The parent starts out expanded, so press 1 closes it, press 2 opens it, and after any
        // even number it is open. One press that toggled twice or not at all would shift the rest.
        const bool open = press % 2 == 0;
        EXPECT_EQ(parent->IsExpanded(), open);
        EXPECT_EQ(child->IsVisible(), open);
        EXPECT_EQ(after->Frame().top, (open ? child : parent)->Frame().bottom + 2);
    }
}

TEST_F(ListWindow, DoubleClicksInvokeAndSecondaryPressesReportContext) {
    OpenList(UIListView::kContextPressSelects | UIListView::kContextDoubleIsSingle);
    UIListItem* a = Text("Alpha");
    UIListItem* b = Text("Beta");
    const CxPoint pa = RowPoint(a);
    // Two clicks with button 1: the first selects and reports {2, 0}, the second invokes the row
    // and reports {1, 0}.
    native->InjectClicks(int32(pa.x), int32(pa.y), 1, 2, 0);
    Settle();
    EXPECT_EQ(gRecorder.Events(), (Events{{2, 0}, {1, 0}}));
    gRecorder.Clear();
    // A right press selects the unselected row first (flag 0x200); a right double click is one press.
    const CxPoint pb = RowPoint(b);
    native->InjectClicks(int32(pb.x), int32(pb.y), 3, 2, 0);
    Settle();
    EXPECT_TRUE(b->IsSelected());
    // Each of the two presses reports event 4, and neither an event 1 for the double click nor an
    // event 2 for the selection shows up.
    EXPECT_EQ(gRecorder.Events(), (Events{{4, 1}, {4, 1}}));
}

// Presses on a draggable row, with the hold measured on a manual clock.
class DragWindow : public ListWindow {
protected:
    void SetUp() override {
        ListWindow::SetUp();
        OpenList(UIListView::kRowsDraggable);
        item = Text("Drag me");
        other = Text("Stay");
        // Stands in for the real drag and keeps what was delivered. The image may be null, in
        // which case the size of an earlier drag is left as it was.
        window->SetDragHandler([this](const CxMessage& message, const CxBufferWindow* image, CxPoint hot) {
            dragged = message;
            if (image != nullptr)
                imageSize = CxPoint(float(image->Width()), float(image->Height()));
            hotPoint = hot;
            // Lets a test change the list in the middle of the drag, before the press code gets
            // control back.
            if (onDrag)
                onDrag();
        });
    }
    // Sends only the button's press and returns once the press code waits on the clock; advancing
    // earlier could pass before anything is there to see it. The assertion ends just this helper,
    // not the test that called it.
    void Press() {
        const CxPoint p = RowPoint(item);
        native->InjectButton(int32(p.x), int32(p.y), 1, true, 0);
        ASSERT_TRUE(WaitFor([&] { return clock.Sleepers() > 0; })) << "the press waits on the clock";
    }
    // Reads the row's frame again, so it must not be called once the row has been deleted.
    void Release() {
        const CxPoint p = RowPoint(item);
        native->InjectButton(int32(p.x), int32(p.y), 1, false, 0);
    }

    // A member, so it exists before SetUp() opens the window and is still there when the window is
    // torn down.
    CxManualClock clock;
    UIListItem* item = nullptr;
    UIListItem* other = nullptr;
    CxMessage dragged;
    CxPoint imageSize;
    CxPoint hotPoint;
    std::function<void()> onDrag;
};

TEST_F(DragWindow, AHalfSecondHoldStartsADragThatDeliversTheSelectionOnce) {
    Press();
    // The press reads the pointer once every 10000 units, so 490000 is 49 reads, one short of the
    // 50 that make half a second.
    clock.Advance(490000);
    // Wait until the press sleeps again; otherwise the checks would look before those reads were
    // done.
    ASSERT_TRUE(WaitFor([&] { return clock.Sleepers() > 0; }));
    EXPECT_EQ(window->DragsStarted(), 0) << "49 reads without movement are not yet a hold";
    EXPECT_TRUE(gRecorder.Events().empty()) << "the selection waits for the press's outcome";
    // Completes the 500000 and brings the fiftieth read.
    clock.Advance(10000);
    ASSERT_TRUE(WaitFor([&] { return window->DragsStarted() == 1; }));
    Release();
    Settle();
    EXPECT_EQ(dragged.what, UIListView::kItemDragMessage);
    EXPECT_EQ(dragged.GetPointer("itemptr"), item);
    EXPECT_EQ(dragged.GetInt32("old_index"), 0);
    EXPECT_EQ(dragged.GetPointer("under_parent"), nullptr);
    EXPECT_EQ(imageSize.x, list->Frame().Width());
    EXPECT_EQ(imageSize.y, item->Frame().Height());
    // The hot spot is relative to the row, so it is 60 here, the offset RowPoint() uses.
    EXPECT_EQ(hotPoint.x, RowPoint(item).x - item->Frame().left);
    // A single report, even though the selection was held back during the press and a drag came in
    // between.
    EXPECT_EQ(gRecorder.Events(), (Events{{2, 0}}));
}

TEST_F(DragWindow, AReleaseBeforeTheHoldDeliversTheSelectionOnceAndStartsNoDrag) {
    Press();
    Release();
    // The release has to be taken from the queue before time moves on, so that the next read
    // already finds the button up.
    ASSERT_TRUE(WaitFor([&] { return native->PendingEvents() == 0; }));
    // One read's worth of time is enough to wake the press; the hold is far from complete, so a
    // drag could not come from it.
    clock.Advance(10000);
    Settle();
    EXPECT_EQ(window->DragsStarted(), 0);
    EXPECT_TRUE(item->IsSelected());
    EXPECT_EQ(gRecorder.Events(), (Events{{2, 0}}));
}

TEST_F(DragWindow, AMoveStartsTheDragAtOnceAndARowDeletedByTheDropIsNotTouchedAgain) {
    // Set before the press, because the drop runs on another thread as soon as the drag starts.
    onDrag = [this] {
        std::lock_guard guard(window->ViewLock());
        list->RemoveItem(item, false);
    };
    Press();
    // Worked out while the row still exists; the drop deletes it, and the release further down
    // needs the position.
    const CxPoint p = RowPoint(item);
    // Moved 8 pixels sideways: the drag then starts at the next read, after 10000 instead of the
    // full 500000.
    native->InjectMotion(int32(p.x) + 8, int32(p.y), 0);
    clock.Advance(10000);
    ASSERT_TRUE(WaitFor([&] { return window->DragsStarted() == 1; }));
    // Sent by hand with the saved point, since Release() would read the frame of the deleted row.
    native->InjectButton(int32(p.x) + 8, int32(p.y), 1, false, 0);
    Settle();
    EXPECT_EQ(list->CountItems(), 1);
    EXPECT_TRUE(gRecorder.Events().empty()) << "no event for a row the drop removed";
}

TEST_F(DragWindow, DragFlagsKeepARowInPlaceOrLimitItToItsSiblings) {
    item->SetDragFlags(UIListItem::kDragNever);
    const CxPoint p = RowPoint(item);
    // The manual clock is not advanced for this click, so it has to finish without any time
    // passing.
    native->InjectClicks(int32(p.x), int32(p.y), 1, 1, 0);
    Settle();
    EXPECT_EQ(window->DragsStarted(), 0);
    EXPECT_TRUE(item->IsSelected()) << "an undraggable row still selects";

    UIListItem* child;
    {
        std::lock_guard guard(window->ViewLock());
        child = list->AddTextItem("Child", -1, other, nullptr);
    }
    child->SetDragFlags(UIListItem::kDragAmongSiblings);
    // Press() and Release() aim at this member, so it has to point at the row now being dragged.
    item = child;
    Press();
    clock.Advance(500000);
    ASSERT_TRUE(WaitFor([&] { return window->DragsStarted() == 1; }));
    Release();
    Settle();
    // Starts as a value no row can have, so that the comparison with the parent shows that the
    // lookup really wrote to it.
    void* parent = reinterpret_cast<void*>(1);
    EXPECT_EQ(dragged.FindPointer("under_parent", &parent), 0);
    EXPECT_EQ(parent, other);
    // Rows in order are Drag me at 0, Stay at 1 and its child at 2.
    EXPECT_EQ(dragged.GetInt32("old_index"), 2);
}

TEST_F(ListWindow, ACutOffRowTextBecomesItsTooltipUntilTheListIsWidened) {
    OpenList(0, 120, 80);
    auto* longer = static_cast<UITextListItem*>(Text("A row text far too long for a narrow list"));
    auto* shorter = static_cast<UITextListItem*>(Text("Short"));
    // The help is asked for on the window thread under the view lock, beside its painting.
    auto askHelp = [this](UITextListItem* row) {
        std::lock_guard guard(window->ViewLock());
        row->HelpRequested(RowPoint(row));
    };
    askHelp(longer);
    askHelp(shorter);
    ASSERT_NE(longer->HelpText(), nullptr);
    EXPECT_STREQ(longer->HelpText(), "A row text far too long for a narrow list");
    // A row that fits has no help text at all, rather than an empty one.
    EXPECT_EQ(shorter->HelpText(), nullptr);

    window->ResizeTo(600, 80);
    // The resize takes effect on the window's side at its own pace; the list's width is only
    // meaningful after the window has it and the layout has settled.
    ASSERT_TRUE(WaitFor([&] { return native->ClientFrame().width == 600; }));
    Settle();
    EXPECT_EQ(list->Frame().Width(), 600);
    // Asked again because the text is decided at the request: the row now fits in 600 pixels, so
    // the earlier help text has to be taken away.
    askHelp(longer);
    EXPECT_EQ(longer->HelpText(), nullptr);
}

TEST_F(ListWindow, AResizeToTheSameSizeWithTheSameItemsDoesNotLayTheRowsOutAgain) {
    OpenList(0);
    UIListItem* a = Text("Alpha");
    // Moved by hand after a layout of this size and count: another one would put it back.
    {
        std::lock_guard guard(window->ViewLock());
        // Makes the current size and row count the last ones laid out, so that the second call
        // with the same values has nothing to do.
        list->Layout(list->Frame().Width(), list->Frame().Height());
        // 50 is a place that stacking would not give to the first row, so it shows whether a
        // layout ran.
        a->MoveTo(CxPoint(0, 50), false);
        list->Layout(list->Frame().Width(), list->Frame().Height());
    }
    EXPECT_EQ(a->Frame().top, 50);
    {
        std::lock_guard guard(window->ViewLock());
        // Ten pixels less in height is enough to count as another size, so the rows are stacked
        // again and the row returns to the top.
        list->Layout(list->Frame().Width(), list->Frame().Height() - 10);
    }
    EXPECT_EQ(a->Frame().top, list->Frame().top);
}

TEST_F(ListWindow, CollapseAllReachesOnlyTheListenersAndExpandAllBoth) {
    OpenList(0);
    UIListItem* parent = Text("Parent");
    Text("Child", parent);
    // Starts from nothing, so that the single listener entry expected below can come from
    // CollapseAll alone.
    gRecorder.Clear();
    {
        std::lock_guard guard(window->ViewLock());
        list->CollapseAll();
    }
    EXPECT_TRUE(gRecorder.Events().empty());
    EXPECT_EQ(gRecorder.Heard(), (std::vector<std::pair<uint32, int32>>{{UIListView::kMaskCollapseAll, 0}}));
    {
        std::lock_guard guard(window->ViewLock());
        list->ExpandAll();
    }
    // Expanding them all is reported for the parent at index 0 with the same code as a single
    // expansion, whereas the collapse before left this list empty.
    EXPECT_EQ(gRecorder.Events(), (Events{{6, 0}}));
}

TEST_F(ListWindow, ScrollingMovesTheRowsAndStaysInsideTheContent) {
    OpenList(0, 200, 100);
    std::vector<UIListItem*> items;
    {
        std::lock_guard guard(window->ViewLock());
        // Turned off while filling, so that the 40 rows are laid out in one go when it comes back
        // on.
        list->SetAutoUpdate(false);
        for (int32 i = 0; i < 40; ++i)
            items.push_back(list->AddTextItem("Row", -1, nullptr, nullptr));
        list->SetAutoUpdate(true);
    }
    // Distance from one row's top to the next, that is the row height plus the gap; it is taken
    // before scrolling, though scrolling would not alter it.
    const float pitch = items[1]->Frame().top - items[0]->Frame().top;
    {
        std::lock_guard guard(window->ViewLock());
        list->ScrollItemToTop(items[10]);
    }
    // Scrolling shifts the frames of the rows themselves, so row 10 now has the list's own top.
    EXPECT_EQ(items[10]->Frame().top, list->Frame().top);
    EXPECT_EQ(list->ScrollOffset().y, 10 * pitch);
    {
        std::lock_guard guard(window->ViewLock());
        // Far beyond the content on purpose: the offset must stop where the last row touches the
        // bottom edge.
        list->ScrollTo(CxPoint(0, 100000));
    }
    // The largest offset is the content height minus the visible height; anything more would leave
    // empty space below the last row.
    EXPECT_EQ(list->ScrollOffset().y, list->DataRect().Height() - list->Frame().Height());
    EXPECT_EQ(items.back()->Frame().bottom, list->Frame().bottom);
}

} // namespace

namespace {

TEST_F(ListWindow, TheWheelOverARowScrollsThroughTheLinkedBarAndNothingWithoutOne) {
    OpenList(0, 200, 100);
    std::vector<UIListItem*> items;
    {
        std::lock_guard guard(window->ViewLock());
        for (int32 i = 0; i < 40; ++i)
            items.push_back(list->AddTextItem("Row", -1, nullptr, nullptr));
    }
    const CxPoint p = RowPoint(items[1]);
    // A negative notch scrolls towards later rows. With no bar linked, the list has nothing to
    // pass the wheel on to and the offset stays at 0.
    native->InjectWheel(int32(p.x), int32(p.y), -kNativeWheelNotch, 0);
    Settle();
    EXPECT_EQ(list->ScrollOffset().y, 0);

    UIScrollBar bar(CxRect(184, 0, 200, 100), "vscrollbar", 1, list, 16);
    {
        std::lock_guard guard(window->ViewLock());
        list->SetScrollBars(nullptr, &bar);
    }
    native->InjectWheel(int32(p.x), int32(p.y), -kNativeWheelNotch, 0);
    Settle();
    // One notch moves 50 pixels here, and the first row's frame goes up by the same amount.
    EXPECT_EQ(list->ScrollOffset().y, 50);
    EXPECT_EQ(items[0]->Frame().top, list->Frame().top - 50);
    {
        std::lock_guard guard(window->ViewLock());
        // The bar is a local that is destroyed at the end of this test while the list lives on in
        // the window, so the link has to be cut first.
        list->SetScrollBars(nullptr, nullptr);
    }
}

} // namespace

namespace {

// Filled by the two hooks in call order. It is shared by several tests, so each one that uses it
// clears it at the start.
std::vector<std::string> gPopups;

// Returns the row as the pop-up's handle. The list hands it back to ClosePopup(), which therefore
// can name the row; both hooks cast, so they suit text rows only.
void* OpenPopup(UIListView*, UIListItem* item) {
    gPopups.push_back("open " + std::string(static_cast<UITextListItem*>(item)->Text()));
    return item;
}

void ClosePopup(UIListView*, void* handle) {
    gPopups.push_back("close " + std::string(static_cast<UITextListItem*>(handle)->Text()));
}

TEST_F(ListWindow, TheItemPopupOpensWithASelectionAndClosesWhenItsRowMovesOrTheListChanges) {
    OpenList(0);
    gPopups.clear();
    list->SetItemPopupHooks(&OpenPopup, &ClosePopup);
    UIListItem* parent = Text("Parent");
    Text("Child", parent);
    UIListItem* after = Text("After");
    // The rows drawn where they are before the press, so that no later draw sees them move.
    Settle();
    ClickRow(after);
    EXPECT_EQ(gPopups, (std::vector<std::string>{"open After"}));
    // Collapsing closes it; the row then moves up, which the next draw would notice as well.
    {
        std::lock_guard guard(window->ViewLock());
        // Closes the pop-up during the call, before any draw, which is why the check that follows
        // needs no Settle().
        list->Collapse(0);
    }
    EXPECT_EQ(gPopups.back(), "close After");
    ClickRow(parent);
    EXPECT_EQ(gPopups.back(), "open Parent");
    {
        std::lock_guard guard(window->ViewLock());
        list->Notice(FourCC("Hide"));
    }
    EXPECT_EQ(gPopups.back(), "close Parent");
    EXPECT_EQ(list->PopupHandle(), nullptr);
    // A draw after the row moved closes an open pop-up.
    ClickRow(after);
    ASSERT_EQ(gPopups.back(), "open After");
    {
        std::lock_guard guard(window->ViewLock());
        after->MoveTo(CxPoint(0, after->Frame().top + 5), false);
        list->Invalidate(0);
    }
    Settle();
    EXPECT_EQ(gPopups.back(), "close After");
    // Sorting keeps the rows, in the comparison's order.
    {
        std::lock_guard guard(window->ViewLock());
        // The comparison gets pointers to row pointers, as with qsort, hence the double
        // indirection. Order goes by text alone: After, Child, Parent, so the child ends up ahead
        // of its parent.
        list->SortItems([](const void* a, const void* b) {
            auto text = [](const void* p) { return (*static_cast<UITextListItem* const*>(p))->Text(); };
            return std::strcmp(text(a), text(b));
        });
    }
    EXPECT_STREQ(static_cast<UITextListItem*>(list->ItemAt(0))->Text(), "After");
    EXPECT_STREQ(static_cast<UITextListItem*>(list->ItemAt(2))->Text(), "Parent");
    EXPECT_EQ(list->ItemAt(0)->Frame().top, list->Frame().top);
}

// A list taken out of its window closes its row pop-up, since the subtree that leaves hears 'Remo': when it
// is replaced, and when it is removed. The view that replaces it takes its index, frame and window.
TEST_F(ListWindow, TheItemPopupClosesWhenTheListLeavesTheTree) {
    OpenList(0);
    gPopups.clear();
    list->SetItemPopupHooks(&OpenPopup, &ClosePopup);
    UIListItem* first = Text("First");
    UIListItem* second = Text("Second");
    Settle();
    ClickRow(first);
    ASSERT_EQ(gPopups, (std::vector<std::string>{"open First"}));
    UIView* root = list->Parent();
    ASSERT_NE(root, nullptr);
    // Starts with a 1 by 1 frame, so it can only match the list's frame later if the replacement
    // gave it that frame.
    auto* standIn = new UIView(CxRect(0, 0, 1, 1), "stand-in", 0, 1, 6000, 1, 6000, 0, 0);
    {
        // Frames are read under the view lock: the window thread lays the tree out once it changes.
        std::lock_guard guard(window->ViewLock());
        // Saved before the exchange, because the list's own frame need not be kept once it is out
        // of the tree.
        const CxRect frame = list->Frame();
        EXPECT_EQ(-1, root->ReplaceChild(standIn, list, true)); // the old one is no child
        EXPECT_EQ(-1, root->ReplaceChild(list, nullptr, true));
        // Neither refused call may disturb the list, so there is still just the one entry from
        // opening.
        EXPECT_EQ(gPopups.size(), 1u);
        ASSERT_EQ(0, root->ReplaceChild(list, standIn, true));
        EXPECT_EQ(standIn->Frame(), frame);
    }
    EXPECT_EQ(gPopups.back(), "close First");
    EXPECT_EQ(list->PopupHandle(), nullptr);
    EXPECT_EQ(root->ChildAt(0), standIn);
    EXPECT_EQ(root->CountChildren(), 1);
    EXPECT_EQ(standIn->Parent(), root);
    EXPECT_EQ(standIn->Window(), window);
    EXPECT_EQ(list->Parent(), nullptr);
    // The list is out of the tree but not deleted, which is what allows it to be put back below.
    EXPECT_EQ(list->Window(), nullptr);

    // Back in its place it opens its pop-up again, and a plain removal closes it too.
    {
        std::lock_guard guard(window->ViewLock());
        ASSERT_EQ(0, root->ReplaceChild(standIn, list, true));
    }
    // No longer in the tree after the second exchange, so the test has to delete it.
    delete standIn;
    EXPECT_EQ(list->Window(), window);
    Settle();
    ClickRow(second);
    ASSERT_EQ(gPopups.back(), "open Second");
    {
        std::lock_guard guard(window->ViewLock());
        ASSERT_EQ(0, root->RemoveChild(list));
    }
    EXPECT_EQ(gPopups.back(), "close Second");
    // Removing a child only takes it out of the tree; the list still has to be disposed of,
    // through the window it belonged to.
    UIWindow::DeleteRemoved(window, list);
    // The fixture's pointer would otherwise refer to a deleted list.
    list = nullptr;
}

// A list that counts its paints without ordering them with anything else (relaxed), so that a pop-up hook
// waiting for one leaves any race between the press and the paint to the sanitizer.
class PaintCountingList : public UIListView {
public:
    using UIListView::UIListView;
    // Counts after the base class has drawn, so a higher number means that a whole paint has
    // finished, not merely begun.
    void Draw(CxBufferWindow& target, CxRect area) override {
        UIListView::Draw(target, area);
        paints.fetch_add(1, std::memory_order_relaxed);
    }
    std::atomic<int32> paints{0};
};

// Number of pop-ups closed. Atomic because the press and the paint may each do the closing, on
// different threads.
std::atomic<int32> gToolsClosed{0};

void* OpenTools(UIListView*, UIListItem* item) {
    return item;
}

// Closing takes a while, as closing a layer of tools may on a busy machine: the window thread paints the
// list meanwhile unless the press holds the view lock.
void CloseTools(UIListView* list, void*) {
    // Counted ahead of the early return, so the closing of a list that is being deleted is
    // included too.
    gToolsClosed.fetch_add(1, std::memory_order_relaxed);
    // A list being deleted closes its pop-up as a plain list.
    auto* counting = dynamic_cast<PaintCountingList*>(list);
    if (counting == nullptr)
        return;
    const int32 before = counting->paints.load(std::memory_order_relaxed);
    list->Invalidate(0);
    // The wait needs a limit: when the caller holds the view lock, no paint can come and the loop
    // ends after 100 ms. Without the lock a paint gets in and would find the pop-up still open.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (counting->paints.load(std::memory_order_relaxed) == before &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}

// The presses that change a list other than by a primary press on a row run on the mouse worker while the
// window thread paints the list, whose paint closes a pop-up that has moved: the pop-up is closed once,
// by the press, under the view lock.
TEST_F(ListWindow, PressesClosingTheItemPopupCloseItUnderTheViewLockWhileTheListPaints) {
    // The values 0, 1 and 2 also index the table of expected events below, so both have to keep
    // the same order.
    enum class Press { kContext, kEmpty, kExpander };
    for (const Press press : {Press::kContext, Press::kEmpty, Press::kExpander}) {
        SCOPED_TRACE(int(press));
        if (window != nullptr)
            window->Quit();
        window = nullptr;
        gRecorder.Clear();
        // Created directly instead of through OpenList(), which makes a plain list; no listener is
        // connected, so only the events are recorded.
        list = new PaintCountingList(CxRect(0, 0, 200, 120), "list",
                                     UIListView::kContextPressSelects | UIListView::kEmptyPressDeselects,
                                     &Record);
        Open(list, 200, 120);
        list->SetItemPopupHooks(&OpenTools, &CloseTools);
        UIListItem* parent = Text("Parent");
        Text("Child", parent);
        UIListItem* after = Text("After");
        Settle();
        ClickRow(after);
        ASSERT_EQ(list->PopupHandle(), after);
        gRecorder.Clear();
        // Reset after the row is selected, because quitting the window of the previous pass may
        // have closed a pop-up that was left open.
        gToolsClosed.store(0);
        if (press == Press::kContext) {
            ClickRow(parent, 3);
        } else if (press == Press::kEmpty) {
            // Makes sure that y = 110 really is below the last row, otherwise the click would land
            // on it.
            ASSERT_LT(after->Frame().bottom, 100);
            Click(60, 110);
        } else {
            const CxRect expander = parent->ExpanderRect();
            Click(int32(parent->Frame().left + expander.left + expander.Width() / 2),
                  int32(parent->Frame().top + expander.top + expander.Height() / 2));
        }
        // Exactly one: a second closing would mean that the press and a paint had both acted on
        // the same pop-up.
        EXPECT_EQ(gToolsClosed.load(), 1);
        // After stands at index 2, so the empty press reports its deselection and then itself. The
        // context press selects its row but reports only event 4.
        const Events expected[] = {{{4, 0}}, {{3, 2}, {7, 0}}, {{6, 0}}};
        EXPECT_EQ(gRecorder.Events(), expected[int(press)]);
        // The context press selects its row, which takes the pop-up.
        EXPECT_EQ(list->PopupHandle(), press == Press::kContext ? static_cast<void*>(parent) : nullptr);
    }
}

TEST_F(DragWindow, WithFlag0x20TheDragCarriesEverySelectedItemInListOrder) {
    // The fixture has already opened a list without kDragsSelection, so that window goes first;
    // its rows and its drag handler are of no use afterwards.
    window->Quit();
    window = nullptr;
    gRecorder.Clear();
    OpenList(UIListView::kRowsDraggable | UIListView::kDragsSelection);
    UIListItem* a = Text("a");
    UIListItem* b = Text("b");
    UIListItem* c = Text("c");
    window->SetDragHandler(
        [this](const CxMessage& message, const CxBufferWindow*, CxPoint) { dragged = message; });
    {
        std::lock_guard guard(window->ViewLock());
        list->SelectAll();
    }
    // Ctrl deselects the pressed row; the drag still carries the others.
    item = b;
    const CxPoint p = RowPoint(b);
    // Press() sends no modifier keys, so the press is injected here with Control and the wait for
    // the clock is repeated.
    native->InjectButton(int32(p.x), int32(p.y), 1, true, kNativeControl);
    ASSERT_TRUE(WaitFor([&] { return clock.Sleepers() > 0; }));
    clock.Advance(500000);
    ASSERT_TRUE(WaitFor([&] { return window->DragsStarted() == 1; }));
    Release();
    Settle();
    EXPECT_FALSE(b->IsSelected());
    int32 count = 0;
    dragged.GetInfo("itemptr", nullptr, &count);
    // All three rows were selected and Control took b out, which leaves a and c; the assertion
    // protects the two lookups by index.
    ASSERT_EQ(count, 2);
    void* first = nullptr;
    void* second = nullptr;
    dragged.FindPointer("itemptr", &first, 0);
    dragged.FindPointer("itemptr", &second, 1);
    EXPECT_EQ(first, a);
    EXPECT_EQ(second, c);
    // The index of the pressed row b, although b itself is not among the rows carried.
    EXPECT_EQ(dragged.GetInt32("old_index"), 1);
}

TEST_F(ListWindow, BoxStyleExpandersDrawAMinusAndWhenCollapsedAPlus) {
    OpenList(0);
    UIListItem* parent = Text("Parent");
    Text("Child", parent);
    // The row is the window's too: changed and drawn here under the view lock.
    std::lock_guard guard(window->ViewLock());
    parent->SetBoxStyle(1);
    const CxRect e = parent->ExpanderRect();
    // Drawn into an off-screen buffer, so the pixels come from this one call and not from the
    // window's own painting.
    CxBufferWindow target(CxRect(0, 0, 200, 40), 4);
    for (bool expanded : {true, false}) {
        // Fills every byte, so an untouched pixel reads 0xFFFFFFFF; it is repeated for each state
        // so that the first drawing does not show through in the second.
        std::memset(target.Pixels(), 0xFF, size_t(target.ByteSize()));
        target.clip = target.Bounds();
        parent->SetExpandedFlag(expanded);
        // The row is placed at the origin, so the expander's row-relative rectangle gives the
        // pixel positions directly.
        CxRect row(0, 0, 200, parent->Frame().Height());
        parent->DrawDecorations(target, &row);
        const float x = std::trunc(e.left), y = std::trunc(e.top);
        const float w = std::trunc(e.Width()), h = std::trunc(e.Height());
        // Whole-number halves, so an odd size gives the exact middle pixel: a height of 9 gives 4,
        // with four pixels on either side.
        const float midY = float(int32(h) >> 1), midX = float(int32(w) >> 1);
        EXPECT_EQ(target.PixelAt(CxPoint(x, y)), 0xFF000000u) << "the box's corner";
        EXPECT_EQ(target.PixelAt(CxPoint(x + 1, y + midY)), 0xFF000000u) << "the minus bar";
        // Just below the box's top edge on the middle column: black if the upright bar is there,
        // which must be so only when collapsed. The horizontal bar is expected in both states.
        EXPECT_EQ(target.PixelAt(CxPoint(x + midX, y + 1)) == 0xFF000000u, !expanded) << "the plus bar";
        // One step inside the corner, away from the edge and from both bars, so it shows that the
        // box is not filled.
        EXPECT_EQ(target.PixelAt(CxPoint(x + 1, y + 1)), 0xFFFFFFFFu);
    }
}

} // namespace

namespace {

TEST(UIListViewLayout, AListPlacedElsewhereAtTheSameSizeTakesItsRowsAlong) {
    UIView column(UIView::kKindColumn, "column", 0, 0);
    // Without spacing, the list's top is exactly the height of the spacer above it.
    column.SetSpacing(0);
    auto* spacer = new UIView(CxRect(0, 0, 1, 1), "spacer", 0, 1, 6000, 20, 20, 0, 0);
    auto* list = new UIListView(CxRect(0, 0, 200, 100), "list", 0, nullptr);
    // Height is held at 100, so the larger spacer moves the list without resizing it.
    list->SetSizeLimits(1, 6000, 100, 100, 0, 0);
    column.AddChildren(spacer, list);
    UIListItem* row = list->AddTextItem("Row", -1, nullptr, nullptr);
    column.LayoutTo(200, 300);
    ASSERT_EQ(list->Frame().top, 20);
    EXPECT_EQ(row->Frame().top, 20);
    // The list gets the same size with the same single row as before, the situation in which it
    // does not stack its rows again, yet the row must still follow from 20 to 40.
    spacer->SetSizeLimits(-1, -1, 40, 40, 0, 0);
    column.LayoutTo(200, 300);
    ASSERT_EQ(list->Frame().top, 40);
    EXPECT_EQ(list->Frame().Height(), 100);
    EXPECT_EQ(row->Frame().top, 40);
}

} // namespace

namespace {

TEST_F(ListWindow, AListOnAFadedLayerOpensNoPopupAndClosesOneWhenItsLayerFades) {
    OpenList(0);
    gPopups.clear();
    auto* onLayer = new UIListView(CxRect(0, 0, 120, 60), "layered", 0, nullptr);
    onLayer->SetItemPopupHooks(&OpenPopup, &ClosePopup);
    UILayer* layer = window->AddLayer(onLayer, CxPoint(20, 20), 0.05f, 0, 0, true);
    ASSERT_NE(layer, nullptr);
    // Held to the end, so that the window thread cannot paint meanwhile and open or close a pop-up
    // between the checks.
    std::lock_guard guard(window->ViewLock());
    UIListItem* row = onLayer->AddTextItem("Layered", -1, nullptr, nullptr);
    onLayer->SelectItem(row, false, true, true);
    EXPECT_TRUE(gPopups.empty()) << "a layer this faint takes no pop-up";
    // Makes the next call a new selection; the row was already selected by the one that opened no
    // pop-up.
    onLayer->DeselectAll();
    layer->alpha = 1.0f;
    onLayer->SelectItem(row, false, true, true);
    EXPECT_EQ(gPopups, (std::vector<std::string>{"open Layered"}));
    // Fading below 0.7 closes it at the next draw.
    layer->alpha = 0.5f;
    CxBufferWindow target(CxRect(0, 0, 200, 120), 4);
    target.clip = target.Bounds();
    // Draws by hand into a buffer, since the window thread cannot paint while this thread holds
    // the view lock.
    onLayer->Draw(target, target.Bounds());
    EXPECT_EQ(gPopups.back(), "close Layered");
}

} // namespace

namespace {

// Pop-up help over a list, the help timer stepped by a manual clock; the help goes into a label.
class ListHelp : public ListWindow {
protected:
    void SetUp() override {
        // The timer is shared by the whole program, so it is stopped and reset before the window
        // that will use it opens.
        StopHelpTimer();
        ResetHelpTimer();
        SetHelpDelay(0);
        ListWindow::SetUp();
    }
    void TearDown() override {
        // The window goes first, so that the timer is not reset while the list and label are still
        // in use; the delay of 2 is put back for later tests.
        ListWindow::TearDown();
        StopHelpTimer();
        ResetHelpTimer();
        SetHelpDelay(2);
    }
    // Rests the pointer on the row past the help delay; the label's text then is the row's help.
    std::string RestOn(const UIListItem* item) {
        const CxPoint p = RowPoint(item);
        native->InjectMotion(int32(p.x), int32(p.y), 0);
        // The pointer must have reached its place before time passes. A plain expectation is used,
        // because an assertion cannot return from a function that yields a string.
        EXPECT_TRUE(WaitFor([&] { return native->PendingEvents() == 0; }));
        // Read before the clock moves: a pass finishing between the two would otherwise be missed,
        // and the wait below would look for one more that never comes.
        const int64 before = HelpTimerShared().passes.load();
        clock.Advance(700000);
        EXPECT_TRUE(WaitFor([&] { return HelpTimerShared().passes.load() > before; }));
        Settle();
        // A label without text counts as empty, so callers can compare strings without a null
        // check.
        return label.Text() != nullptr ? label.Text() : "";
    }

    CxManualClock clock;
    UITextView label{CxRect(0, 0, -1, -1), "help", "", 0, 0xF30000, 0};
};

TEST_F(ListHelp, PopupHelpOverACutOffRowShowsItsWholeText) {
    OpenList(0, 120, 80);
    window->SetHelpMode(1, nullptr, &label);
    window->Activate();
    ASSERT_TRUE(WaitFor([&] { return UIWindow::ActiveWindow() == window; }));
    UIListItem* cut = Text("A row text far too long for a narrow list");
    UIListItem* fits = Text("Short");
    EXPECT_EQ(RestOn(cut), "A row text far too long for a narrow list");
    // Emptied so that the final check is not met by the first row's text, and any help for the
    // short row would show.
    label.SetText("", false);
    EXPECT_EQ(RestOn(fits), "");
}

} // namespace
