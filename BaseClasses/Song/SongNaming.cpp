// Naming with beat rounding, and the walks over the whole tree.

#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <algorithm>
#include <cstring>

namespace {

// Gathers a tree's leaves and rounds fragment lengths up to whole beats. VisitLeaves goes depth
// first, so leaves land in child order, and a fragment whose Children() is null is itself the
// leaf. With includeReferences false, a reference child is skipped together with everything below
// it, but the starting fragment is not tested.
void VisitLeaves(SongFragment* fragment, CxList& out, bool includeReferences) {
    if (fragment->Children() == nullptr) {
        out.AddItem(fragment);
        return;
    }
    for (int32 i = 0; i < fragment->CountChildren(); ++i) {
        SongFragment* child = fragment->ChildAt(i);
        if (includeReferences || child->IsNotReference())
            VisitLeaves(child, out, includeReferences);
    }
}

} // namespace

void Song::AutoNameFragments(SongFragment* fragment) {
    if (fragment == nullptr)
        fragment = root.get();
    if (fragment->Children() == nullptr)
        return;
    int64 sum = PlaceChildren(fragment, &Song::AutoNameFragments);
    const int32 count = fragment->CountChildren();
    if (fragment->level <= SongFragment::kLineLevel && count > 0 && sum % kTicksPerBeat != 0) {
        // The last child takes up the gap so the children still add up to the parent's length: a
        // sum 10 ticks past a beat adds kTicksPerBeat - 10.
        const int32 missing = kTicksPerBeat - int32(sum % kTicksPerBeat);
        fragment->ChildAt(count - 1)->length += missing;
        sum += missing;
    }
    fragment->length = int32(std::clamp<int64>(sum, 0, INT32_MAX));
}

void Song::CollectTreeLeaves(CxList& out, bool includeReferences) {
    VisitLeaves(root.get(), out, includeReferences);
}

SongFragment* Song::FindFragmentByName(const char* text) {
    if (text == nullptr)
        return nullptr;
    return root->FindByName(text);
}
