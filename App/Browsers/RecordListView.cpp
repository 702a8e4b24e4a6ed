/*
 * Shows a library's records as a scrolling list, with group rows built from backslash-separated
 * paths above the records they hold. A rebuild takes the rows off the list, walks the shown
 * records in order, makes the group rows each one needs and puts back the record's earlier row if
 * its text is unchanged. List events flow the other way: they copy the rows' selection into the
 * records' marks, then post messages to the target, which does the opening, renaming and property
 * work. Rows are touched under the view lock and groups under the library's lock, taken in that
 * order. The list and the record view can each be destroyed first, so each clears the other's
 * pointer to it.
 */
#include "App/Browsers/RecordListView.h"

#include "App/Browsers/BrowserServices.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/TokenExpressions.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIScrollView.h"
#include "Duolith/Widgets/UITextListItem.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Both the list's first lower limit and the least width FitViewRows can ask for, so an empty list
// is still 80 wide.
constexpr float kListMinWidth = 80;
// The room a text row keeps after its text, before the list's edge.
constexpr float kTextRowEndGap = 4;
constexpr uint32 kSecondLineColor = 0xFFAAAAAA;
constexpr const char* kGeneratorsRow = "Generators";

// The engine's own default and bold fonts, asked for at each use: a font kept for the whole run would stay
// the one of the engine first asked (with no faces yet, none at all), whatever the fonts became after.
CxFont* ListFont(bool bold) {
    CxFontEngine* engine = CxFontEngine::Instance();
    if (engine == nullptr)
        return nullptr;
    CxFont* font = bold ? engine->DefaultBoldFont() : engine->DefaultFont();
    // The engine's cache keeps its own reference, and fonts are never freed.
    if (font != nullptr)
        font->Release();
    return font;
}

// The list knows its record view, and the view its list: whichever goes first tells the other.
class RecordList : public UIListView {
public:
    RecordList(uint32 flags, RecordListView* owner)
        : UIListView(CxRect(0, 0, 144, 100), "dbeditor_list", flags, &RecordListView::ListEvent),
          owner(owner) {}
    // The owner is null here when the record view went first, since its destructor clears it;
    // otherwise the view must drop its pointers to the list and to the rows dying with it.
    ~RecordList() override {
        if (owner != nullptr)
            owner->ForgetList();
    }
    RecordListView* owner;
};

// Stores the choice as the model setting that MakeGroupRow reads back, so a selector made by the
// next rebuild shows the same length.
void GeneratorLengthChanged(UIMenuSelector2* selector, int32 /*value*/) {
    ModelSettings::Set(ModelSetting::kGenLength, selector->Value());
}

} // namespace

// Values below 100 count bars, and beats are stored as 100 plus their number: "8 Bars" is 8, "8
// Beats" is 108 and "12 Beats" is 112. The two units therefore share one integer setting without
// clashing.
const RecordListView::LengthEntry RecordListView::kGeneratorLengths[16] = {
    {"1 Bar", 1},     {"2 Bars", 2},    {"3 Bars", 3},     {"4 Bars", 4},
    {"6 Bars", 6},    {"8 Bars", 8},    {"1 Beat", 101},   {"2 Beats", 102},
    {"3 Beats", 103}, {"4 Beats", 104}, {"5 Beats", 105},  {"6 Beats", 106},
    {"7 Beats", 107}, {"8 Beats", 108}, {"12 Beats", 112}, {"16 Beats", 116}};

RecordListView::RecordListView(Database2* library, int32 options) : RecordView(library) {
    view_options = options;
    uint32 flags = 6 | 0x600;
    if (options & kOptionSingleSelection)
        flags |= UIListView::kSingleSelection;
    if (options & kOptionReportsDeselections)
        flags |= UIListView::kReportDeselections;
    mList = new RecordList(flags, this);
    mList->SetSizeLimits(kListMinWidth, 2384, 80, 2540, 0, 0);
    mList->SetDragMessageHook(&RecordListView::AddRecordToDragMessage);
    mScroller = new UIScrollView(2, "scroller", UIScrollView::kBarHidden, UIScrollView::kBarBottomOrRight,
                                 mList, nullptr);
    mScroller->SetSizeLimits(80, 2384, 80, 2540, 1.0f, 0);
}

// Spare rows are in no list, so they are deleted here; rows still in the list are merely
// forgotten, as the list deletes them. An open rename must be abandoned because its completion
// uses this object, and the window is checked first since it may have closed already. Clearing the
// list's owner last keeps later list events and the list's own destructor from reaching a dead
// view.
RecordListView::~RecordListView() {
    DropSpareRows(true);
    if (mRenameEdit != 0 && BrowserServices::IsLiveWindow(mRenameWindow))
        mRenameWindow->AbandonTextEdit(mRenameEdit);
    {
        std::lock_guard guard(shown_lock);
        shown_records.MakeEmpty();
    }
    if (mList != nullptr)
        static_cast<RecordList*>(mList)->owner = nullptr;
}

// A row's data is its record, and group rows have none. The other methods tell the two kinds apart
// by this, so a group row must never be given data.
Record2* RecordListView::RecordOfRow(const UIListItem* row) {
    return row != nullptr ? static_cast<Record2*>(row->Data()) : nullptr;
}

// Gives the full path stored by MakeGroupRow, not the title shown. Null, a record's row or a row
// without a path gives an empty string, so callers can compare or measure the result without a
// null check.
const char* RecordListView::GroupPathOfRow(const UIListItem* row) {
    if (row == nullptr || row->Data() != nullptr || row->Attachment() == nullptr)
        return "";
    return static_cast<const char*>(row->Attachment());
}

UIListItem* RecordListView::RowOfRecord(const Record2* record) const {
    if (mList == nullptr || record == nullptr)
        return nullptr;
    return mList->ItemAt(mList->IndexOfData(record));
}

// Regroups at once when there is no looper or this already is its thread; otherwise it asks that
// thread by message. The flag merges bursts: three changes made before the message is handled post
// it once, because only the first exchange finds false.
void RecordListView::RegroupOnOwnThread() {
    if (mRegroupsStopped)
        return;
    CxLooper* looper = target != nullptr ? target->Looper() : nullptr;
    if (looper == nullptr || looper->ThreadId() == CurrentThreadId()) {
        Regroup();
        return;
    }
    if (!mRegroupPosted.exchange(true))
        target->PostWhat(kRegroupMessage, true, 0);
}

// Unlike regroup requests these are not merged, since each message carries its own set of open
// states.
void RecordListView::SetGroupsOpenOnOwnThread(CxMessage& message) {
    CxLooper* looper = target != nullptr ? target->Looper() : nullptr;
    if (looper == nullptr || looper->ThreadId() == CurrentThreadId())
        SetGroupsOpen(message);
    else
        target->PostMessage(&message, true, 0);
}

bool RecordListView::HandleMessage(CxMessage* message) {
    // Cleared first: a change made while this regroup runs asks for the next one.
    if (message != nullptr && message->what == kRegroupMessage)
        mRegroupPosted.store(false);
    return RecordView::HandleMessage(message);
}

// Makes the row for one level of a path and enters it in mGroupRows for FindGroupRow. During a
// rebuild the group is found through mViewGroupIndex; when that is empty the library is asked. A
// path without a library group gets id -1 and is shown open.
UIListItem* RecordListView::MakeGroupRow(const char* path, const char* title, UIListItem* parent) {
    auto* row = new UITextListItem(title, ListFont(true));
    // The row needs its own copy: Rebuild passes the text of a temporary string that is gone after
    // the call.
    row->SetAttachment(strdup(path), true);
    uint8 expanded = 1;
    int32 id = -1;
    if (!mViewGroupIndex.empty()) {
        const auto group = mViewGroupIndex.find(path);
        if (group != mViewGroupIndex.end()) {
            id = group->second->id;
            expanded = group->second->expanded;
        }
    } else if (db != nullptr) {
        id = db->FindViewGroup(path, &expanded);
    }
    row->SetGroup(id);
    row->SetSelectionKind(-1);
    row->SetDragFlags(UIListItem::kDragNever);
    // The stored open state counts only for a group the library knows; with id -1 the row is open
    // whatever the flag says.
    row->SetExpandedFlag(id < 0 || expanded != 0);
    mList->AppendItem(row, parent);
    if (path[0] != 0)
        mGroupRows[path] = row;
    // The generators' row carries the length selector. The selector belongs with this row, so
    // TakeRows clears the pointer whenever the group rows are taken off. The sample word is
    // measured in the bold font to place the selector clear of the title, with 60 used if there is
    // no font engine.
    if (std::strcmp(title, kGeneratorsRow) == 0 || std::strcmp(title, "/Generators") == 0) {
        mLengthSelector = new UIMenuSelector2("", "", nullptr, 10, &GeneratorLengthChanged);
        mLengthSelector->SetSizeLimits(100, 100, 10, 200, -2, 0);
        for (const LengthEntry& entry : kGeneratorLengths)
            mLengthSelector->AddItem(entry.label, entry.value);
        mLengthSelector->SetHelpText("Default length of the inserted phrase generator");
        mLengthSelector->SetValue(ModelSettings::Get(ModelSetting::kGenLength));
        int32 width = 60;
        if (CxFontEngine::Instance() != nullptr)
            CxFontEngine::Instance()->StringWidth("Generatorsss", &width, nullptr, ListFont(true));
        row->SetAccessory(mLengthSelector, CxPoint(float(width), 2));
    }
    return row;
}

// Shortens the path one level at a time until a row is found. With only a row for A, looking for
// A\B\C tries A\B\C, then A\B, then A, and returns that last row with exact false; the caller
// makes the missing levels. Null means that not even the first level has a row.
UIListItem* RecordListView::FindGroupRow(const char* path, bool* exact) const {
    // Group paths are unique in the list: the row of the path itself, else of its longest ancestor.
    *exact = false;
    std::string key(path);
    if (const auto found = mGroupRows.find(key); found != mGroupRows.end()) {
        *exact = true;
        return found->second;
    }
    // Stopping at position 0 keeps a leading backslash from producing an empty key, and keeps cut
    // - 1 from wrapping round.
    for (size_t cut = key.rfind('\\'); cut != std::string::npos && cut > 0; cut = key.rfind('\\', cut - 1)) {
        key.resize(cut);
        if (const auto found = mGroupRows.find(key); found != mGroupRows.end())
            return found->second;
    }
    return nullptr;
}

// Remakes the list from shown_records without changing their order. Record rows are reused where
// possible, while group rows are made anew each time, so no pointer to a group row may be kept
// across this call.
void RecordListView::Rebuild() {
    if (mList == nullptr || db == nullptr)
        return;
    UIWindow* window = mList->Window();
    UIViewLock lock(window, UIViewLock::kWait, true);
    if (!lock.Held())
        return;
    // Then the library's: its groups and shown records are read while another thread may regroup them.
    const CxAutoLock library(db->lock.get());
    if (window != nullptr)
        window->EnableDrawing(false);

    // The row at the top stays at the top.
    const Record2* topRecord = nullptr;
    // The top row is remembered by something that outlives the rebuild: the record for a record's
    // row, the path for a group's row. The index is the last resort, for when neither is in the
    // new list.
    std::string topKey;
    const int32 topIndex = mList->IndexOfVisible(0);
    if (UIListItem* top = mList->ItemAt(topIndex)) {
        topRecord = RecordOfRow(top);
        topKey = GroupPathOfRow(top);
    }

    mList->SetAutoUpdate(false);
    TakeRows();
    // The group rows look their groups up by path: once per group, not along the whole list each time.
    for (int32 i = 0; i < db->view_group_list.CountItems(); ++i) {
        // The index holds pointers into the library's group list, which is why it is filled under
        // the library's lock and emptied before this method returns.
        const ViewGroup* group = db->view_group_list.ItemAt(i);
        mViewGroupIndex.emplace(group->path, group);
    }
    const size_t groupLength = std::strlen(group_pattern);
    // When the sort pattern begins with the group pattern, records arrive group by group and it is
    // enough to remember the current branch. With another order a group may come back at any time,
    // so its row is searched for among all the group rows.
    const bool grouped = std::strncmp(sort_pattern, group_pattern, groupLength) == 0;
    // The current branch, outermost row first, with each row's group id at the same index in
    // chainIds. The two must be cut and extended together.
    std::vector<UIListItem*> chain;
    std::vector<int32> chainIds;
    char text[kExpandBufferSize];
    int32 pathId = -1;
    const char* path = nullptr;
    for (int32 i = 0; i < shown_records.CountItems(); ++i) {
        auto* record = static_cast<Record2*>(shown_records.ItemAt(i));
        // Stays null for a record without a group or with an empty path, which puts its row at the
        // top level.
        UIListItem* parent = nullptr;
        // Records of a group come together: its path is looked up once for the run.
        if (record->groupid != pathId) {
            pathId = record->groupid;
            path = pathId >= 0 ? db->ViewGroupPath(pathId) : nullptr;
        }
        if (path != nullptr && path[0] != 0) {
            if (!grouped) {
                bool exact = false;
                parent = FindGroupRow(path, &exact);
                if (!exact) {
                    const char* rest = path;
                    // Skips the parent's path and the backslash after it. For A\B\C under an
                    // existing A, rest is B\C; the loop then makes A\B titled B, and A\B\C titled
                    // C inside it.
                    if (parent != nullptr)
                        rest = path + std::strlen(GroupPathOfRow(parent)) + 1;
                    while (rest != nullptr && *rest != 0) {
                        const char* end = std::strchr(rest, '\\');
                        const std::string partial(
                            path, size_t((end != nullptr ? end : rest + std::strlen(rest)) - path));
                        const std::string title(
                            rest, size_t((end != nullptr ? end : rest + std::strlen(rest)) - rest));
                        parent = MakeGroupRow(partial.c_str(), title.c_str(), parent);
                        rest = end != nullptr ? end + 1 : nullptr;
                    }
                }
            } else {
                size_t found = chain.size();
                // A record of a group already in the branch only cuts off the deeper levels. Rows
                // without a library group have id -1 and cannot match, because a path was found
                // only for an id of 0 or more.
                for (size_t c = 0; c < chain.size(); ++c) {
                    if (chainIds[c] == record->groupid)
                        found = c;
                }
                if (found < chain.size()) {
                    chain.resize(found + 1);
                    chainIds.resize(found + 1);
                } else {
                    // Keep the chain's levels that begin the path; make rows for the rest.
                    size_t keep = 0;
                    // Going from branch A, A\B to the path A\D keeps A alone, since A\B does not
                    // begin the new path. The rest is then D, and one row is made under A.
                    while (keep < chain.size() && IsInGroupOrBelow(path, GroupPathOfRow(chain[keep])))
                        ++keep;
                    chain.resize(keep);
                    chainIds.resize(keep);
                    const char* rest = keep > 0 ? path + std::strlen(GroupPathOfRow(chain.back())) + 1 : path;
                    while (rest != nullptr && *rest != 0) {
                        const char* end = std::strchr(rest, '\\');
                        const char* stop = end != nullptr ? end : rest + std::strlen(rest);
                        const std::string partial(path, size_t(stop - path));
                        const std::string title(rest, size_t(stop - rest));
                        UIListItem* row = MakeGroupRow(partial.c_str(), title.c_str(),
                                                       chain.empty() ? nullptr : chain.back());
                        chain.push_back(row);
                        chainIds.push_back(row->Group());
                        rest = end != nullptr ? end + 1 : nullptr;
                    }
                }
                parent = chain.empty() ? nullptr : chain.back();
            }
        }
        ExpandTokens(db, record, row_pattern, text, false, 0);
        UITextListItem* row = SpareRow(record, text);
        if (row == nullptr) {
            // The full text is saved before the bar is overwritten with a terminator, because
            // SpareRow compares against all of it. "Name|Info" shows Name with Info as the second
            // text and is kept as "Name|Info", so a change in either half makes a new row; "Name|"
            // gets no second text.
            const std::string whole(text);
            char* bar = std::strchr(text, '|');
            if (bar != nullptr)
                *bar = 0;
            row = new UITextListItem(text, ListFont(false));
            if (bar != nullptr && bar[1] != 0) {
                row->SetSecondaryText(0, bar + 1, ListFont(false));
                row->SetSecondaryTextColors(kSecondLineColor, 0);
            }
            row->SetData(record);
            KeptRow& kept = mKeptRows[record];
            kept.row = row;
            kept.text = whole;
            kept.spare = false;
        }
        mList->AppendItem(row, parent);
        // The record's mark decides, not the row: a reused row may still be selected from before,
        // so it is also deselected when needed.
        if (record->is_selected != 0)
            row->Select();
        else if (row->IsSelected())
            row->Deselect();
        // Runs once the row is in the list, for reused and new rows alike.
        if (mRowHook != nullptr)
            mRowHook(row, record);
    }
    // Must be empty again, or a later MakeGroupRow would trust pointers to groups that may have
    // changed since.
    mViewGroupIndex.clear();
    DropSpareRows(false);
    // Measured before automatic updating resumes, when every row and any content added by the hook
    // is in place.
    FitViewRows();
    mList->SetAutoUpdate(true);

    UIListItem* top = RowOfRecord(topRecord);
    // Group rows are new objects, so the old top group is recognised by its path. The search is
    // skipped if the record's row was found or the top row had no path.
    for (int32 i = 0; top == nullptr && !topKey.empty() && i < mList->CountItems(); ++i) {
        if (topKey == GroupPathOfRow(mList->ItemAt(i)))
            top = mList->ItemAt(i);
    }
    if (top == nullptr)
        top = mList->ItemAt(topIndex);
    if (top != nullptr)
        mList->ScrollItemToTop(top);
    if (window != nullptr)
        window->EnableDrawing(true);
    mScroller->Invalidate();
}

// Takes the widest need of any row, rounded up. A text 95.3 wide needs 99.3 with its end gap, so
// 100; a view 100 wide at level 2, with a base of 10 and a step of 12, needs 10 + 24 + 100 = 134.
void RecordListView::FitViewRows() {
    // A view row is laid out at the list's width less its indent: a narrower list would run its controls
    // under the scroll bar. A text row asks for its whole text, so that no name is cut off at the bar.
    float base = 0, step = 0, gap = 0;
    mList->GetMetrics(&base, &step, &gap);
    float widest = kListMinWidth;
    for (int32 i = 0; i < mList->CountItems(); ++i) {
        const UIListItem* row = mList->ItemAt(i);
        if (row->ContentView() == nullptr) {
            if (const auto* text = dynamic_cast<const UITextListItem*>(row))
                widest = std::max(widest, std::ceil(text->TextWidth() + kTextRowEndGap));
            continue;
        }
        float width = 0, height = 0;
        row->ContentView()->GetPreferredSize(&width, &height);
        widest = std::max(widest, std::ceil(base + float(row->OutlineLevel()) * step + width));
    }
    mList->SetSizeLimits(widest, -1, -1, -1, -4, 0);
    mList->RequestRelayout();
}

// Empties the list and sorts its rows into those kept as spares for the coming rebuild and those
// deleted. It must be followed by DropSpareRows, which keeps the store from growing without end.
void RecordListView::TakeRows() {
    std::vector<UIListItem*> rows;
    mList->DetachAllItems(&rows);
    mLengthSelector = nullptr;
    mGroupRows.clear();
    for (UIListItem* row : rows) {
        const auto* record = static_cast<const Record2*>(row->Data());
        const auto kept = record != nullptr ? mKeptRows.find(record) : mKeptRows.end();
        // A record shown twice has two rows but one entry, which holds the later row. The earlier
        // one fails the pointer comparison here and is deleted instead of being lost.
        const bool ours = kept != mKeptRows.end() && kept->second.row == row && !kept->second.spare;
        // With a row hook set, no row is reused, so the hook starts from a fresh row each time.
        if (!ours || mRowHook != nullptr) {
            // The entry goes before the row does, so the map never points to a deleted row.
            if (ours)
                mKeptRows.erase(kept);
            // A row hook's view item left the tree with its content, which is the item's alone now. A row
            // the mouse worker is handing a press goes once that ends.
            UIView* content = row->ContentView();
            UIWindow::DeleteRemoved(mList->Window(), row);
            UIWindow::DeleteRemoved(mList->Window(), content);
            continue;
        }
        kept->second.spare = true;
        ++mSpareCount;
    }
}

// Hands a spare row back to the list, or returns null to make Rebuild create one. In both cases
// the row stops being counted as spare. A record's second appearance in one rebuild finds its
// entry already in use and gets null too.
UITextListItem* RecordListView::SpareRow(const Record2* record, const char* text) {
    const auto kept = mKeptRows.find(record);
    if (kept == mKeptRows.end() || !kept->second.spare)
        return nullptr;
    KeptRow& entry = kept->second;
    entry.spare = false;
    --mSpareCount;
    // A row made from other text (the pattern or the record changed) is made again.
    if (entry.text == text)
        return entry.row;
    delete entry.row;
    mKeptRows.erase(kept);
    return nullptr;
}

void RecordListView::DropSpareRows(bool all) {
    // Rows of records no longer in the library would only grow the store: past one row per record the
    // kept rows are deleted.
    if (!all && db != nullptr && mSpareCount + shown_records.CountItems() <= db->record_list.CountItems())
        return;
    // It is all spares or none, not just the excess. With 1000 records in the library and 300
    // shown, 650 spares stay (950 in total), but 750 spares (1050) are all deleted. When all is
    // set, entries for rows in the list are erased as well, but those rows are left to the list.
    for (auto kept = mKeptRows.begin(); kept != mKeptRows.end();) {
        if (kept->second.spare)
            delete kept->second.row;
        if (kept->second.spare || all)
            kept = mKeptRows.erase(kept);
        else
            ++kept;
    }
    mSpareCount = 0;
}

void RecordListView::ForgetList() {
    // The list deleted its rows; only the kept ones are still this view's.
    for (auto kept = mKeptRows.begin(); kept != mKeptRows.end();) {
        if (kept->second.spare)
            ++kept;
        else
            kept = mKeptRows.erase(kept);
    }
    // From here on the null list makes calls such as Rebuild, RowOfRecord and CollapseRows return
    // early. The spare rows stay, for the destructor to delete.
    mList = nullptr;
    mScroller = nullptr;
    mLengthSelector = nullptr;
}

// Opens each closed group above the row; without this, a row inside a closed group could not be
// scrolled into view.
void RecordListView::ExpandAncestors(UIListItem* row) {
    for (UIListItem* parent = row->Parent(); parent != nullptr; parent = parent->Parent()) {
        if (!parent->IsExpanded())
            mList->SetExpanded(parent, true);
    }
}

void RecordListView::ShowSelection(Record2* record, bool reveal) {
    UIListItem* row = RowOfRecord(record);
    if (row == nullptr)
        return;
    UIViewLock lock(mList->Window(), UIViewLock::kWait, true);
    if (!lock.Held())
        return;
    mList->DeselectAll();
    row->Select();
    if (reveal) {
        ExpandAncestors(row);
        mList->ScrollToItem(row);
    }
    mList->Invalidate();
}

// Adds the rows whose records are marked and deselects nothing: a selected row stays selected even
// if its record's mark is gone.
void RecordListView::ShowAddedSelection() {
    if (mList == nullptr)
        return;
    UIViewLock lock(mList->Window(), UIViewLock::kWait, true);
    if (!lock.Held())
        return;
    for (int32 i = 0; i < mList->CountItems(); ++i) {
        UIListItem* row = mList->ItemAt(i);
        const Record2* record = RecordOfRow(row);
        if (record != nullptr && record->is_selected != 0 && !row->IsSelected())
            row->Select();
    }
    mList->Invalidate();
}

void RecordListView::CollapseRows() {
    if (mList == nullptr)
        return;
    UIViewLock lock(mList->Window(), UIViewLock::kWait, true);
    if (lock.Held())
        mList->CollapseAll();
}

// Compares the title shown, not the path, and takes the first match: with A\Bass above B\Bass,
// "Bass" scrolls to the one in A. Records with the same text are passed over.
void RecordListView::ScrollToGroupRow(const char* title) {
    if (mList == nullptr || title == nullptr)
        return;
    for (int32 i = 0; i < mList->CountItems(); ++i) {
        auto* row = dynamic_cast<UITextListItem*>(mList->ItemAt(i));
        if (row != nullptr && row->Data() == nullptr && std::strcmp(row->Text(), title) == 0) {
            mList->ScrollToItem(row);
            return;
        }
    }
}

// A null record sends the bare message code, which tells the target that nothing is selected any
// more. "selected" is the opposite of "invoked" and is added only for views made with that option.
void RecordListView::PostRecordMessage(Record2* record, bool invoked) {
    if (message_code == 0 || target == nullptr)
        return;
    CxMessage message{uint32(message_code)};
    if (record != nullptr) {
        message.AddPointer("record", record);
        message.AddBool("invoked", invoked);
        if (view_options & kOptionReportsSelected)
            message.AddBool("selected", !invoked);
    }
    target->PostMessage(&message, true, 0);
}

// Sets the records' marks and the rows' selection together so that they agree. Groups below count
// too: the path A takes the records of A and of A\B. Records without a group are left out, having
// no path to compare.
void RecordListView::SelectRowsOfGroup(const char* path) {
    for (int32 i = 0; i < shown_records.CountItems(); ++i)
        static_cast<Record2*>(shown_records.ItemAt(i))->is_selected = 0;
    mList->DeselectAll();
    for (int32 i = 0; i < mList->CountItems(); ++i) {
        UIListItem* row = mList->ItemAt(i);
        Record2* record = RecordOfRow(row);
        if (record == nullptr || record->groupid < 0)
            continue;
        if (IsInGroupOrBelow(db->ViewGroupPath(record->groupid), path)) {
            record->is_selected = 1;
            row->Select();
        }
    }
}

// Edits only the last part of the path but sends the whole: for Bass\Deep the field shows Deep,
// and entering Sub posts path Bass\Deep with name Sub. The row is not changed here; the new name
// appears when the target has renamed the group and the list is rebuilt.
void RecordListView::StartGroupRename(UIListItem* row) {
    const std::string path = GroupPathOfRow(row);
    UIWindow* window = mList != nullptr ? mList->Window() : nullptr;
    // Only the library's own groups can be renamed; the generators' groups are built in.
    if (window == nullptr || target == nullptr || path.empty() || std::strcmp(group_pattern, "{group}") != 0)
        return;
    for (const char* fixed : {"Generators", "Generator Presets", "\\Generators", "\\Generator Presets"})
        if (path == fixed)
            return;
    const size_t cut = path.rfind('\\');
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    const CxRect frame = row->RowView()->Frame();
    const CxPoint topLeft = window->ConvertToScreen(CxPoint(frame.left, frame.top));
    const CxPoint bottomRight = window->ConvertToScreen(CxPoint(frame.right, frame.bottom));
    // The browser may be closed before the edit ends: the completion only posts to the target's looper,
    // and the view abandons an edit it outlives.
    Context* owner = target;
    mRenameWindow = window;
    // The path is captured by value because a rebuild during the edit deletes the row it came
    // from.
    mRenameEdit = window->StartTextEdit(
        CxRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y), name.c_str(),
        [this, owner, path](CxString text, bool accepted) {
            // Cleared even when the edit is cancelled, so the destructor does not abandon an edit
            // that has already ended.
            mRenameEdit = 0;
            if (!accepted || text.Length() == 0)
                return;
            CxMessage rename(kRenameGroupMessage);
            rename.AddString("path", path.c_str());
            rename.AddString("name", text.Text());
            owner->PostMessage(&rename, true, 0);
        },
        nullptr, true, ListFont(true), false);
}

void RecordListView::ContextPress(UIListItem* row) {
    Record2* record = RecordOfRow(row);
    if (record == nullptr) {
        // A group row: its records and those below it become the selection, or a second press clears it.
        // The group's first record (its first child may be a subgroup's row).
        UIListItem* first = nullptr;
        // The first row at the same level or higher ends the group. For A at level 0, A\B at 1 and
        // a record at 2, the search passes the subgroup and stops at the record.
        for (int32 i = mList->IndexOf(row) + 1; first == nullptr && i < mList->CountItems(); ++i) {
            UIListItem* below = mList->ItemAt(i);
            if (below->OutlineLevel() <= row->OutlineLevel())
                break;
            if (below->Data() != nullptr)
                first = below;
        }
        // That first record stands for the whole group: unselected, the group is selected;
        // selected, everything is cleared. A group without records also clears the selection.
        if (first != nullptr && !first->IsSelected()) {
            SelectRowsOfGroup(GroupPathOfRow(row));
        } else {
            for (int32 i = 0; i < shown_records.CountItems(); ++i)
                static_cast<Record2*>(shown_records.ItemAt(i))->is_selected = 0;
            mList->DeselectAll();
        }
        mList->Invalidate();
        return;
    }
    if (target == nullptr)
        return;
    const CxRect frame = row->RowView()->Frame();
    UIWindow* window = mList->Window();
    const float windowWidth = window != nullptr ? window->Bounds().Width() : 0;
    // Opens towards the side with more room. In a window 1000 wide, a row from 600 to 900 has 600
    // on its left and 100 on its right, so the position is its left edge; a row from 100 to 300
    // opens from its right edge.
    const bool openLeft = frame.left > windowWidth - frame.right;
    CxMessage message(kPropertiesMessage);
    message.AddPointer("record", record);
    message.AddBool("openleft", openLeft);
    message.AddPoint(
        "pos", CxPoint(openLeft ? frame.left : frame.right, frame.top + float(int32(frame.Height() / 2))));
    target->PostMessage(&message, true, 0);
}

// Gives null once the record view is gone, since the list can outlive it.
Database2* RecordListView::LibraryOfList(UIListView* list) {
    auto* self = list != nullptr ? static_cast<RecordList*>(list)->owner : nullptr;
    return self != nullptr ? self->db : nullptr;
}

// The list's one way into the view. The marks are brought up to date before any message is posted,
// so a target that reads them on receiving it finds the new selection.
void RecordListView::ListEvent(UIListView* list, int32 event, int32 index) {
    auto* self = list != nullptr ? static_cast<RecordList*>(list)->owner : nullptr;
    if (self == nullptr)
        return;
    UIListItem* row = list->ItemAt(index);
    Record2* record = RecordOfRow(row);
    // Pressing a row that is already selected is reported like a first selection, so the target
    // hears of it again.
    if (event == UIListView::kEventReselected)
        event = UIListView::kEventSelected;
    if (event != UIListView::kEventExpansion) {
        // The marks are read under the view lock by the pages that act on the selection; the event comes
        // on the mouse worker during a press.
        UIViewLock lock(list->Window(), UIViewLock::kWait, true);
        // If the lock is not had, the marks keep their old values but the event is still passed
        // on.
        for (int32 i = 0; lock.Held() && i < list->CountItems(); ++i) {
            UIListItem* each = list->ItemAt(i);
            if (Record2* marked = RecordOfRow(each))
                marked->is_selected = each->IsSelected() ? 1 : 0;
        }
    }
    switch (event) {
    case UIListView::kEventInvoked:
        if (record == nullptr && row != nullptr) {
            self->StartGroupRename(row);
            break;
        }
        // An invoked record shares the posting below, with "invoked" true; an invoked group row
        // has already gone to renaming.
        [[fallthrough]];
    case UIListView::kEventSelected:
        if (record != nullptr)
            self->PostRecordMessage(record, event == UIListView::kEventInvoked);
        break;
    case UIListView::kEventDeselected:
        // Only losing the last selected row is reported. Deselecting one of several updates the
        // marks but posts nothing.
        if (list->CurrentSelection(0) < 0)
            self->PostRecordMessage(nullptr, false);
        break;
    case UIListView::kEventContextPress:
        if (row != nullptr)
            self->ContextPress(row);
        break;
    case UIListView::kEventExpansion: {
        // The library's groups belong to the browser's thread, which may be regrouping them now: their
        // open state goes there by path.
        CxMessage opened(kGroupsOpenedMessage);
        // Sends the state of every library group in the list, not just the one that changed. The
        // n-th "path" belongs to the n-th "expanded", so the two must be added in pairs. Rows with
        // id -1 have no library group to store a state in and are left out.
        for (int32 i = 0; i < list->CountItems(); ++i) {
            UIListItem* each = list->ItemAt(i);
            if (each->Data() == nullptr && each->Group() >= 0) {
                opened.AddString("path", GroupPathOfRow(each));
                opened.AddBool("expanded", each->IsExpanded());
            }
        }
        self->SetGroupsOpenOnOwnThread(opened);
        break;
    }
    default:
        break;
    }
}

// Adds the record's pointer itself, not a copy, and adds nothing for a group row.
void RecordListView::AddRecordToDragMessage(UIListView* /*list*/, UIListItem* row, CxMessage* message) {
    if (row != nullptr && row->Data() != nullptr && message != nullptr)
        message->AddPointer("databaseui", row->Data());
}

// The code and target are not passed on here. PostRecordMessage posts nothing while the view's
// message_code is zero or its target is null.
std::unique_ptr<RecordView> MakeRecordListView(Database2* library, int32 options, int32 /*code*/,
                                               Context* /*target*/) {
    return std::make_unique<RecordListView>(library, options);
}
