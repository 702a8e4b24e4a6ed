// Notifications of the composition's changes reach the song editor on any thread, often with the
// composition's lock held: the view only notes what to do and has its window's thread do it.

#include "App/SongEditor/SongEditor.h"

#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "Duolith/Windows/UIWindow.h"

namespace {

constexpr uint32 kFollowCode = FourCC("SEfl");

// Whether the fragment is still one of the tree's (compared by address only: it may be gone).
bool InTree(const SongFragment* node, const SongFragment* wanted) {
    if (node == wanted)
        return true;
    for (int32 i = 0; i < node->CountChildren(); ++i) {
        if (InTree(node->ChildAt(i), wanted))
            return true;
    }
    return false;
}

} // namespace

void SongEditor::FollowChange(uint32 what) {
    if (what == 0)
        return;
    if (mFollowPending.fetch_or(what) != 0)
        return;
    UIWindow* window = Window();
    if (window == nullptr) {
        mFollowPending.store(0);
        return;
    }
    window->PostFieldsWithCallback(kFollowCode, &SongEditor::RunFollowedChanges, this, {});
}

bool SongEditor::RunFollowedChanges(void* cookie, CxMessage*) {
    auto* view = static_cast<SongEditor*>(cookie);
    const uint32 what = view->mFollowPending.exchange(0);
    if (view->song == nullptr || what == 0)
        return true;
    if ((what & kFollowRefresh) != 0) {
        // A structure change may have taken the fragment shown with it.
        if (auto* context = dynamic_cast<SongEditorContext*>(view->Target());
            context != nullptr && context->activeFragment != nullptr && view->song->GetRoot() != nullptr &&
            !InTree(view->song->GetRoot(), context->activeFragment))
            context->activeFragment = view->song->GetRoot();
        view->Refresh();
        return true;
    }
    if ((what & kFollowHarmony) != 0)
        view->harmonyDirty = 1;
    view->Relayout();
    return true;
}
