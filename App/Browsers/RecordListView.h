#pragma once
// RecordListView: the list half of a library's record view. It shows the shown records as a tree of group
// rows (the levels of each record's view path, in the bold list font) and record rows (the row pattern's
// text, a second grey line after a "|"), turns the list's events into record marks and messages to the
// browser, adds the record to drags of its rows and carries the default generator length selector in the
// phrase library's "Generators" row. The list and its scroll view belong to the browser's view tree.
//
// Rebuild takes the list window's view lock itself: callers that hold the library's lock (Regroup,
// ApplyViewPattern) must not hold a view lock first. The shown records and the rows are refilled on the
// browser's looper only: a loader's thread asks for it through RegroupOnOwnThread. Whether the list is
// in a window at all can change under another thread, so such a thread could not tell which lock to take.

#include "BaseClasses/Libraries/RecordView.h"
#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class Context;
class CxMessage;
class UIListItem;
class UIListView;
class UIMenuSelector2;
class UIScrollView;
class UITextListItem;
class UIWindow;
struct ViewGroup;

class RecordListView : public RecordView {
public:
    // Messages the view posts to its target with message_code, and the properties request.
    static constexpr uint32 kPropertiesMessage = FourCC("Prop");
    // A group row's name edited in place: "path" (the group's view path) and "name" (the new last level)
    // go to the target, which renames the group in the library and regroups.
    static constexpr uint32 kRenameGroupMessage = FourCC("RnGr");
    // The view options.
    static constexpr int32 kOptionSingleSelection = 0x100;
    static constexpr int32 kOptionReportsSelected = 0x200;
    static constexpr int32 kOptionReportsDeselections = 0x800;
    // The length selector's entries (label, "genlength" value).
    struct LengthEntry {
        const char* label;
        int32 value;
    };
    static const LengthEntry kGeneratorLengths[16];

    using RowHook = void (*)(UIListItem* row, Record2* record);

    RecordListView(Database2* library, int32 options);
    ~RecordListView() override;

    void Rebuild() override;
    void ShowSelection(Record2* record, bool reveal) override;
    void ShowAddedSelection() override;
    void CollapseRows() override;
    // Posted to the browser (the view's target) unless called on the browser's own looper; requests made
    // while one waits are that one; nothing once StopRegroupRequests has been called.
    void RegroupOnOwnThread() override;
    // SetGroupsOpen on the browser's looper: at once there, posted from any other thread.
    void SetGroupsOpenOnOwnThread(CxMessage& message);
    bool HandleMessage(CxMessage* message) override;
    // Under the library's lock, before the browser stops its deliveries: later requests are dropped.
    void StopRegroupRequests() { mRegroupsStopped = true; }

    // The list's notification function; the view is the list's owner through the registry below.
    static void ListEvent(UIListView* list, int32 event, int32 index);
    // The drag hook: the row's record as "databaseui".
    static void AddRecordToDragMessage(UIListView* list, UIListItem* row, CxMessage* message);
    // Scrolls the first group row of exactly that text to the middle.
    void ScrollToGroupRow(const char* title);
    void SetRowHook(RowHook hook) { mRowHook = hook; }

    // Called by the list when the view tree deletes it.
    void ForgetList();
    UIListView* List() const { return mList; }
    UIScrollView* Scroller() const { return mScroller; }
    UIMenuSelector2* LengthSelector() const { return mLengthSelector; }
    // The record of the row, or null for a group row; the key path of a group row ("" otherwise).
    static Record2* RecordOfRow(const UIListItem* row);
    // The library whose rows the list shows (a list of this view), else null.
    static Database2* LibraryOfList(UIListView* list);
    static const char* GroupPathOfRow(const UIListItem* row);
    // The row of the record, or null.
    UIListItem* RowOfRecord(const Record2* record) const;

private:
    UIListItem* MakeGroupRow(const char* path, const char* title, UIListItem* parent);
    UIListItem* FindGroupRow(const char* path, bool* exact) const;
    void PostRecordMessage(Record2* record, bool invoked);
    void ContextPress(UIListItem* row);
    // A double click on a group row under the "{group}" pattern edits its name in place.
    void StartGroupRename(UIListItem* row);
    void SelectRowsOfGroup(const char* path);
    void ExpandAncestors(UIListItem* row);
    // Rebuilding keeps the record rows it takes out, so a narrowed search that widens again shows the
    // same rows without making them anew; a kept row is shown again only while its text is the same.
    void TakeRows();
    // With a row hook: the list at least as wide as its widest view row, with that row's indent.
    void FitViewRows();
    UITextListItem* SpareRow(const Record2* record, const char* text);
    void DropSpareRows(bool all);

    UIListView* mList = nullptr;
    UIScrollView* mScroller = nullptr;
    UIMenuSelector2* mLengthSelector = nullptr;
    RowHook mRowHook = nullptr;
    // Guarded by the library's lock.
    bool mRegroupsStopped = false;
    std::atomic<bool> mRegroupPosted{false};
    // The open group-name edit (0 for none), abandoned when the view goes first.
    uint64 mRenameEdit = 0;
    UIWindow* mRenameWindow = nullptr;
    // Each record's row, in the list or kept out of it, with the row pattern's text (main and second
    // line) it was made from. Entries stay from one rebuild to the next: a keystroke only looks them up.
    struct KeptRow {
        UITextListItem* row = nullptr;
        std::string text;
        bool spare = false;
    };
    std::unordered_map<const Record2*, KeptRow> mKeptRows;
    int32 mSpareCount = 0;
    // The group rows of the list by their paths.
    std::unordered_map<std::string, UIListItem*> mGroupRows;
    // The library's view groups by path while a rebuild runs (the first of equal paths, as the library
    // finds it).
    std::unordered_map<std::string_view, const ViewGroup*> mViewGroupIndex;
};

// The factory the shell installs in Database2, so CreateView makes list views.
std::unique_ptr<RecordView> MakeRecordListView(Database2* library, int32 options, int32 code,
                                               Context* target);
