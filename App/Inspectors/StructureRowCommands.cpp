// The "Structure" page's row commands: a part or line added before or after itself, duplicated with its
// phrases, repeated with ghosts of its phrases, or deleted with its time.
#include "App/Inspectors/StructureInspector.h"
#include "App/SongGenerator/SongGenerator.h"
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
    // Paired in columns, so that the panel leaves the row's middle free to click.
    auto* copies = new UIView(UIView::kKindColumn, "copies", 0, 0);
    button(copies, "Dup", kDuplicate, "Duplicate With Phrases");
    button(copies, "Rep", kRepeat, "Repeat With Linked Phrases");
    panel->AddChild(copies);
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

bool StructureInspector::MoveTarget(SongFragment* fragment, int32 targetIndex, SongFragment* root,
                                    SongFragment** parent, SongFragment** before,
                                    SongFragment** after) const {
    const auto fragmentAt = [this](int32 index) -> SongFragment* {
        UIListItem* row = index >= 0 && index < mList->CountItems() ? mList->ItemAt(index) : nullptr;
        return row != nullptr ? static_cast<SongFragment*>(row->Data()) : nullptr;
    };
    *before = *after = nullptr;
    const bool line = fragment->level == SongFragment::kLineLevel;
    SongFragment* target = targetIndex >= 0 ? fragmentAt(targetIndex) : nullptr;
    if (target == nullptr) {
        if (targetIndex >= 0 || root->CountChildren() == 0)
            return false;
        *parent = line ? root->ChildAt(root->CountChildren() - 1) : root;
        return true;
    }
    if (target == root || target == fragment)
        return false;
    if (target->level == fragment->level) {
        *parent = target->parent;
        *before = target;
        return true;
    }
    if (line) {
        // A line dropped on a part row follows the line above it.
        SongFragment* above = fragmentAt(targetIndex - 1);
        if (above == nullptr || above->level != SongFragment::kLineLevel || above == fragment)
            return false;
        *parent = above->parent;
        *after = above;
        return true;
    }
    // A part dropped among lines goes before the next part, else last; before itself it stays.
    *parent = root;
    for (int32 i = targetIndex; i < mList->CountItems(); ++i) {
        SongFragment* next = fragmentAt(i);
        if (next != nullptr && next->level <= SongFragment::kPartLevel) {
            *before = next;
            break;
        }
    }
    return *before != fragment;
}

bool StructureInspector::RowMoved(UIListItem* row, int32 targetIndex) {
    auto* fragment = row != nullptr ? static_cast<SongFragment*>(row->Data()) : nullptr;
    if (fragment == nullptr || !IsPartOrLine(fragment) || !mHost.lockSong)
        return false;
    Song* song = mHost.lockSong();
    if (song == nullptr)
        return false;
    SongFragment* root = song->GetRoot();
    SongFragment* parent = nullptr;
    SongFragment* before = nullptr;
    SongFragment* after = nullptr;
    // Its parent keeps a child; a row of an older composition stays where it is.
    const bool moved = root->FindInSubtree(fragment) != nullptr && fragment->parent != nullptr &&
                       fragment->parent->CountChildren() >= 2 &&
                       MoveTarget(fragment, targetIndex, root, &parent, &before, &after) &&
                       parent->level == fragment->level - 1;
    if (moved) {
        song->LinkPhrasesToLines();
        fragment->parent->RemoveChild(fragment);
        if (parent->HasChildNamed(fragment->GetName())) {
            char name[SongFragment::kNameSize];
            parent->NextFreeChildName(name, sizeof(name));
            fragment->SetName(name);
        }
        if (after != nullptr)
            parent->InsertChildAfter(fragment, after);
        else if (before != nullptr)
            parent->InsertChildBefore(fragment, before);
        else
            parent->AddChild(fragment);
        song->InvalidateAll();
        song->UpdateStructure();
        song->UpdateStructureAndTracks();
    }
    mHost.unlockSong(song);
    if (!moved)
        return false;
    // The list is in the middle of its drop: it is rebuilt once that is over.
    if (UIWindow* window = mList->Window()) {
        CxMessage rebuild(kEvent);
        rebuild.AddString("name", "SongStructureChanged");
        window->PostMessageTo(&rebuild, this);
    }
    RaiseEvent("SongStructureChanged", nullptr, nullptr, 0, nullptr, false);
    if (mHost.songEditorChanged)
        mHost.songEditorChanged();
    // The order of parts and lines is saved: a move is a step, or undo and the quit question miss it.
    // Written on the page's looper, not in the list's drop.
    PostWhat(kMoved, true, 0);
    return false;
}

void StructureInspector::Step(const char* text) {
    if (mHost.addHistoryStep)
        mHost.addHistoryStep(text);
}

void StructureInspector::RowCommand(uint32 code, SongFragment* fragment) {
    if (fragment == nullptr || !mHost.lockSong)
        return;
    UIWindow* main = mHost.mainWindow ? mHost.mainWindow() : nullptr;
    if (main != nullptr && !main->LockViews())
        return;
    Song* song = mHost.lockSong();
    SongFragment* added = nullptr;
    SongFragment* next = nullptr;
    bool deleted = false;
    // A fragment an undo took away, the composition row or a chord section is left alone.
    if (song != nullptr && song->GetRoot()->FindInSubtree(fragment) != nullptr && IsPartOrLine(fragment)) {
        if (code == kDelete) {
            next = RowAfterRemoval(fragment);
            deleted = DeleteRow(song, fragment);
            if (deleted && next != nullptr && song->GetRoot()->FindInSubtree(next) != nullptr) {
                song->GetRoot()->ClearSelection();
                next->selected = 1;
            } else {
                next = nullptr;
            }
        } else {
            added = AddCopy(song, fragment, code);
        }
    }
    if (song != nullptr)
        mHost.unlockSong(song);
    if (main != nullptr)
        main->UnlockViews();
    if (added == nullptr && !deleted)
        return;
    if (mHost.songEditorChanged)
        mHost.songEditorChanged();
    // The row the command leaves is selected with its tools and scrolled into view, so the next command
    // goes on from it.
    mToSelect = deleted ? next : added;
    mToolsForSelection = true;
    RebuildList();
    RaiseEvent("SongStructureChanged", nullptr, deleted ? next : added, 0, nullptr, false);
    if (deleted)
        Step("Part/Line removed");
    else if (code == kDuplicate)
        Step("Part/Line duplicated");
    else if (code == kRepeat)
        Step("Part/Line repeated");
    else
        Step("Part/Line added");
}

SongFragment* StructureInspector::RowAfterRemoval(SongFragment* fragment) const {
    const int32 index = mList->IndexOfData(fragment);
    if (index < 0)
        return nullptr;
    // The row that takes the removed one's place: the first after its rows below it, else the last one
    // before it.
    const uint32 level = mList->ItemAt(index)->OutlineLevel();
    int32 after = index + 1;
    while (after < mList->CountItems() && mList->ItemAt(after)->OutlineLevel() > level)
        ++after;
    UIListItem* row = after < mList->CountItems() ? mList->ItemAt(after)
                      : index > 0                 ? mList->ItemAt(index - 1)
                                                  : nullptr;
    return row != nullptr ? static_cast<SongFragment*>(row->Data()) : nullptr;
}

SongFragment* StructureInspector::AddCopy(Song* song, SongFragment* fragment, uint32 code) {
    const int32 position = fragment->position;
    const int32 length = fragment->length;
    SongFragment* copy = code == kAddBefore ? InsertFragmentBefore(fragment)
                         : code == kRepeat  ? InsertFragmentReferenceAfter(fragment)
                                            : InsertFragmentAfter(fragment);
    if (copy == nullptr)
        return nullptr;
    song->GetRoot()->ClearSelection();
    copy->selected = 1;
    // The tracks make room for the copy: before it the material from its start moves on, after it the
    // material after the original; a duplicate repeats the phrases that lie in the original, a repetition
    // repeats them as ghosts, so that it keeps playing what the original plays.
    if (code == kAddBefore)
        song->InsertTime(position, length);
    else if (code == kAddAfter)
        song->InsertTime(position + length, length);
    else if (code == kRepeat)
        song->RepeatTime(position, length);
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
