// Notifications of the composition's changes reach the song editor on any thread, often with the
// composition's lock held: the view only notes what to do and has its window's thread do it.

#include "App/SongEditor/SongEditor.h"

#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"

namespace {

constexpr uint32 kFollowCode = FourCC("SEfl");
constexpr uint32 kGroupTrack = FourCC("GrpT");
constexpr uint32 kRelayout = FourCC("Upda");
constexpr uint32 kRelayoutContents = FourCC("Upd2");
constexpr uint32 kRebuild = FourCC("Rege");
constexpr uint32 kRegionPlay = FourCC("PLYS");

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
    // The window's looper runs this beside its paints: the rows are rebuilt under the view lock, which
    // every paint holds. A window that refuses it is going away and needs no new rows.
    const UIViewLock held(view->Window());
    const uint32 what = view->mFollowPending.exchange(0);
    if (!held.Held() || view->song == nullptr || what == 0)
        return true;
    auto* context = dynamic_cast<SongEditorContext*>(view->Target());
    if ((what & kFollowGroupTrack) != 0) {
        view->song->groupTrackState = view->mGroupTrackRequest.load();
        // The main window's context tells everyone, this one included; the rows follow from it.
        if (context != nullptr) {
            Context* main = context->Parent() != nullptr ? context->Parent() : context;
            main->RaiseEvent("SongStructureChanged", nullptr, nullptr, 0, nullptr, main == context);
        }
    }
    if (context != nullptr && (what & kFollowActiveView) != 0)
        context->FollowShownFragment();
    if (context != nullptr && (what & kFollowSelection) != 0)
        context->RebuildSelectedPhraseList();
    if ((what & (kFollowRefresh | kFollowActiveView)) != 0) {
        // A structure change may have taken the fragment shown with it.
        if (context != nullptr && context->activeFragment != nullptr && view->song->GetRoot() != nullptr &&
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

bool SongEditorContext::HandleFollowCode(SongEditor& editor, CxMessage* message) {
    switch (message->what) {
    case kGroupTrack: {
        // Any thread may deliver this: the window's thread changes the composition it draws.
        int32 state = 0;
        message->FindInt32("state", &state);
        editor.RequestGroupTrack(state != 0);
        return true;
    }
    case kRelayout:
        editor.FollowChange(SongEditor::kFollowRelayout);
        return true;
    case kRelayoutContents:
        editor.FollowChange(SongEditor::kFollowRelayout);
        RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, false);
        return true;
    case kRebuild:
        editor.FollowChange(SongEditor::kFollowRefresh);
        return true;
    default:
        return false;
    }
}

void SongEditorContext::FollowShownFragment() {
    SongFragment* shown = activeFragment;
    if (shown == nullptr)
        return;
    const bool span = shown->level == SongFragment::kPartLevel || shown->level == SongFragment::kLineLevel;
    if (Context* timeline = Context::Find("Timeline")) {
        regionEnabled = span;
        if (span) {
            regionStart = shown->position;
            regionEnd = shown->position + shown->ContentLength();
        }
        // The main window keeps its copy and tells the listeners; without it the timeline does.
        if (regionChanged)
            regionChanged();
        else
            timeline->RaiseEvent("TimelineRangeChanged", nullptr, nullptr, 0, nullptr, true);
    }
    if (Context* transport = Context::Find("Transport")) {
        CxMessage play(kRegionPlay);
        play.AddInt32("state", span ? 1 : 0);
        transport->PostMessage(&play, true, 0);
    }
}
