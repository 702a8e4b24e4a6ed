// The "Structure" page's row commands: a part or line added before or after itself, duplicated with its
// phrases, or deleted with its time.
#include "App/Inspectors/StructureInspector.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

namespace {

// Every colour of the copy is given again by the tree it joins.
void ResetColors(SongFragment* fragment) {
    fragment->color = 0;
    for (int32 i = 0; i < fragment->CountChildren(); ++i)
        ResetColors(fragment->ChildAt(i));
}

bool IsPartOrLine(const SongFragment* fragment) {
    return fragment->level == SongFragment::kPartLevel || fragment->level == SongFragment::kLineLevel;
}

} // namespace

UILayer* StructureInspector::CreateRowTools(UIListItem* row) {
    auto* fragment = row != nullptr ? static_cast<SongFragment*>(row->Data()) : nullptr;
    UIWindow* window = mList->Window();
    if (fragment == nullptr || !IsPartOrLine(fragment) || window == nullptr)
        return nullptr;
    const CxRect rowFrame = row->RowView()->Frame();
    const CxRect listFrame = mList->Frame();
    if (listFrame.Width() <= 0 || listFrame.Height() <= 0)
        return nullptr;
    auto* panel = new UIView(UIView::kKindRow, "root", 0, 0);
    panel->SetSpacing(2);
    const auto button = [this, fragment](UIView* parent, const char* label, uint32 code, const char* help) {
        CxMessage message(code);
        message.AddPointer("fragment", fragment);
        auto* control = new UIControl(label, &message, nullptr);
        control->SetName(label);
        control->SetTarget(nullptr, this);
        control->SetHelpText(help);
        parent->AddChild(control);
    };
    button(panel, "Dup", kDuplicate, "Duplicate With Phrases");
    auto* adds = new UIView(UIView::kKindColumn, "adds", 0, 0);
    button(adds, "Before", kAddBefore, "Add Before");
    button(adds, "After", kAddAfter, "Add After");
    panel->AddChild(adds);
    if (fragment->parent != nullptr && fragment->parent->CountChildren() >= 2)
        button(panel, "Delete", kDelete, "Delete item");
    panel->CalcSizes();
    float width = 0, height = 0;
    panel->GetPreferredSize(&width, &height);
    // Against the right end of the row's visible part, centred on it.
    const float right = rowFrame.right < listFrame.right ? rowFrame.right : listFrame.right;
    float x = right - 2 - width;
    float y = rowFrame.top + (rowFrame.Height() - height) / 2;
    x = x < 0 ? 0 : x;
    y = y < 0 ? 0 : y;
    return window->AddLayer(panel, CxPoint(x, y), 1.0f, UILayer::kFlagUpperBand, 0, true);
}

void StructureInspector::RemoveRowTools(UILayer* layer) {
    UIWindow* window = mList->Window();
    if (layer != nullptr && window != nullptr)
        window->RemoveLayer(layer, true);
}

void StructureInspector::Step(const char* text) {
    if (mHost.recordHistoryStep)
        mHost.recordHistoryStep(text);
}

void StructureInspector::RowCommand(uint32 code, SongFragment* fragment) {
    if (fragment == nullptr || !mHost.lockSong)
        return;
    UIWindow* main = mHost.mainWindow ? mHost.mainWindow() : nullptr;
    if (main != nullptr && !main->LockViews())
        return;
    Song* song = mHost.lockSong();
    SongFragment* added = nullptr;
    bool deleted = false;
    // A fragment an undo took away, the composition row or a chord section is left alone.
    if (song != nullptr && song->GetRoot()->FindInSubtree(fragment) != nullptr && IsPartOrLine(fragment)) {
        if (code == kDelete)
            deleted = DeleteRow(song, fragment);
        else
            added = AddCopy(song, fragment, code);
    }
    if (song != nullptr)
        mHost.unlockSong(song);
    if (main != nullptr)
        main->UnlockViews();
    if (added == nullptr && !deleted)
        return;
    if (mHost.songEditorChanged)
        mHost.songEditorChanged();
    mToSelect = added;
    RebuildList();
    RaiseEvent("SongStructureChanged", nullptr, added, 0, nullptr, false);
    if (deleted)
        Step("Part/Line removed");
    else
        Step(code == kDuplicate ? "Part/Line duplicated" : "Part/Line added");
}

SongFragment* StructureInspector::AddCopy(Song* song, SongFragment* fragment, uint32 code) {
    SongFragment* parent = fragment->parent;
    const int32 position = fragment->position;
    const int32 length = fragment->length;
    SongFragment* copy = fragment->Clone();
    ResetColors(copy);
    char name[SongFragment::kNameSize];
    parent->NextFreeChildName(name, sizeof(name));
    copy->SetName(name);
    if (code == kAddBefore)
        parent->InsertChildBefore(copy, fragment);
    else
        parent->InsertChildAfter(copy, fragment);
    song->GetRoot()->ClearSelection();
    copy->selected = 1;
    song->InvalidateAll();
    song->UpdateStructure();
    // The tracks make room for the copy: before it the material from its start moves on, after it the
    // material after the original; a duplicate repeats the phrases that lie in the original.
    if (code == kAddBefore)
        song->InsertTime(position, length);
    else if (code == kAddAfter)
        song->InsertTime(position + length, length);
    else
        song->DuplicateTime(position, length);
    song->InvalidateAll();
    song->UpdateStructure();
    return copy;
}

bool StructureInspector::DeleteRow(Song* song, SongFragment* fragment) {
    SongFragment* parent = fragment->parent;
    // The last child of its parent stays: the tree never loses a level.
    if (parent == nullptr || parent->CountChildren() < 2 || parent->IndexOfChild(fragment) < 0)
        return false;
    song->DeleteTracksTime(fragment->position, fragment->length);
    song->RemoveFragment(fragment, false);
    song->UpdateStructure();
    return true;
}
