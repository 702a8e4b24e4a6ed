// Removing, placing and detaching fragments of the master-track tree.

#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongFragmentList.h"

#include <algorithm>

namespace {

// Edits a tree of parts, lines and sections in which sections carry the lengths, and
// UpdateStructure closes the gaps that removals leave. Fragments taken out are handed to a
// detached list, not deleted on the spot, and a parent that loses its last child can be removed in
// turn. To keep phrases with their lines, LinkPhrasesToLines has to run before the tree changes
// and UpdateStructureAndTracks after it. Operations reached through the wrong song are passed on
// to the one that owns the fragment. Removal nests, so mLock is taken again by a thread that
// already holds it.
bool IsOnlySectionOfPart(const SongFragment& section) {
    const SongFragment* line = section.parent;
    return line != nullptr && line->CountChildren() == 1 && line->parent != nullptr &&
           line->parent->CountChildren() == 1;
}

} // namespace

void Song::LinkPhrasesToLines() {
    for (int32 i = 0; i < tracks.CountItems(); ++i)
        tracks.ItemAt(i)->AnchorPhrasesToLines();
}

// The tree is brought up to date first, because the phrases are then moved to where their lines
// lie now.
void Song::UpdateStructureAndTracks() {
    UpdateStructure();
    for (int32 i = 0; i < tracks.CountItems(); ++i)
        tracks.ItemAt(i)->RelocatePhrasesToLines();
}

// Does nothing for a fragment without a parent, which also ends the climb through emptied parents
// at the root.
void Song::RemoveFragment(SongFragment* fragment, bool keepPhrasesWithLines) {
    if (fragment == nullptr || fragment->parent == nullptr || fragment->parent->song == nullptr)
        return;
    Song* owner = fragment->parent->song;
    if (owner != this) {
        owner->RemoveFragment(fragment, keepPhrasesWithLines);
        return;
    }
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return;
    SongFragment* parent = fragment->parent;
    if (fragment->level == SongFragment::kSectionLevel) {
        // A part's only section is refused here; DeleteTreeTime removes the whole part instead. A
        // line that loses its only section while its part has other lines stays, empty.
        if (IsOnlySectionOfPart(*fragment))
            return;
        if (keepPhrasesWithLines)
            LinkPhrasesToLines();
        parent->RemoveChild(fragment);
        DetachFragment(fragment);
    } else {
        if (keepPhrasesWithLines)
            LinkPhrasesToLines();
        parent->RemoveChild(fragment);
        DetachFragment(fragment);
        // A part without lines, or a parent emptied further up, goes as well.
        if (parent->CountChildren() == 0)
            RemoveFragment(parent, keepPhrasesWithLines);
    }
    InvalidateAll();
    UpdateStructure();
    if (keepPhrasesWithLines)
        UpdateStructureAndTracks();
}

// Takes over the fragment in every case: it ends up in the tree, in the detached list or deleted.
// The new section overwrites the time it covers and does not push later sections back. Neither
// InvalidateAll nor UpdateStructure is called here.
void Song::InsertFragment(int32 at, SongFragment* fragment) {
    if (fragment == nullptr)
        return;
    CxAutoLock guard(mLock);
    if (!guard.IsLocked()) {
        // The song is going: nothing will ever place it.
        delete fragment;
        return;
    }
    fragment->position = at;
    // 64-bit, as are the ends below, so positions near the int32 limit do not wrap.
    const int64 rootEnd = int64(root->position) + root->length;
    SongFragment* found = at >= root->position && at < rootEnd ? FragmentAtNoUpdate(at, -1) : nullptr;
    SongFragment* line = nullptr;
    if (found != nullptr && found->level == SongFragment::kSectionLevel)
        line = found->parent;
    else if (found != nullptr && found->level == SongFragment::kLineLevel && found->CountChildren() == 0)
        line = found;
    // Copies inside a repeat are rebuilt from their source at the next update: nothing placed there lasts.
    if (line == nullptr || line->IsReference() || fragment->length <= 0) {
        DetachFragment(fragment);
        return;
    }

    char newName[SongFragment::kNameSize] = {};
    line->NextFreeChildName(newName);
    fragment->SetName(newName);
    fragment->parent = line;
    if (found == line) {
        line->AddChild(fragment);
        return;
    }

    // The bounds are read before f is shortened, so fEnd stays its old end. Sections from 0 to
    // 960, 960 to 1920 and 1920 to 2880 serve as the example below.
    SongFragment* f = found;
    int32 index = line->IndexOfChild(f);
    const int64 fStart = f->position;
    const int64 fEnd = fStart + f->length;
    const int64 newEnd = int64(at) + fragment->length;
    auto insertAt = [line](SongFragment* child, int32 where) {
        line->InsertChildBefore(child, line->ChildAt(where));
    };
    // Starting inside f, the new section leaves f its head and goes in behind it: at 480, f keeps
    // 0 to 480.
    if (at != fStart) {
        ++index;
        f->length = int32(at - fStart);
    }
    // Both end together, so nothing of f is left behind the new section; if they also start
    // together, f is replaced.
    if (newEnd == fEnd) {
        if (at == fStart) {
            line->RemoveChild(f);
            DetachFragment(f);
        }
        insertAt(fragment, index);
        return;
    }
    if (newEnd < fEnd) {
        insertAt(fragment, index);
        // Equal starts: f keeps its end. A length of 240 at 0 moves f to 240 with length 720.
        if (at == fStart) {
            f->position = int32(newEnd);
            f->length = int32(fEnd - newEnd);
        } else {
            // The new section lies strictly inside f, which becomes three: a length of 240 at 480
            // gives f 0 to 480, the new section to 720 and a tail to 960 that copies f under a
            // name of its own.
            auto* tail = new SongFragment();
            tail->CopyMembers(*f);
            line->NextFreeChildName(newName);
            tail->SetName(newName);
            tail->position = int32(newEnd);
            tail->length = int32(fEnd - newEnd);
            insertAt(tail, index + 1);
        }
        return;
    }
    // The new section reaches past f: it eats the following sections up to its end.
    while (SongFragment* g = line->ChildAt(index)) {
        const int64 gEnd = int64(g->position) + g->length;
        if (gEnd == newEnd) {
            line->RemoveChild(g);
            DetachFragment(g);
            insertAt(fragment, index);
            return;
        }
        if (newEnd < gEnd) {
            g->position = int32(newEnd);
            g->length = int32(gEnd - newEnd);
            insertAt(fragment, index);
            return;
        }
        line->RemoveChild(g);
        DetachFragment(g);
    }
    // No section of this line reaches the new end. What sticks out past the line is cut off and
    // inserted at the line's end, where the next line takes it: at 3360 with length 960 in a line
    // ending at 3840, 480 stay and 480 go on.
    line->AddChild(fragment);
    const int64 lineEnd = int64(line->position) + line->length;
    if (lineEnd >= newEnd)
        return;
    auto* rest = new SongFragment();
    rest->CopyMembers(*fragment);
    rest->parent = nullptr;
    rest->length = int32(newEnd - lineEnd);
    fragment->length = int32(lineEnd - at);
    // InsertFragment turns the rest away at the song's end; it then waits in the detached list.
    InsertFragment(int32(lineEnd), rest);
}

// Hands the fragment to the caller's list. Unlike RemoveFragment, it does not refuse a part's only
// section: the emptied line is removed, and then the emptied part.
void Song::DetachFragment(SongFragment* fragment, SongFragmentList* list, bool keepPhrasesWithLines) {
    if (fragment == nullptr || list == nullptr || fragment->parent == nullptr ||
        fragment->parent->song == nullptr)
        return;
    Song* owner = fragment->parent->song;
    if (owner != this) {
        owner->DetachFragment(fragment, list, keepPhrasesWithLines);
        return;
    }
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return;
    SongFragment* parent = fragment->parent;
    while (parent->RemoveChild(fragment))
        list->AddItem(fragment);
    // The cached fragment may lie in the detached subtree, which the list's holder is free to
    // delete.
    if (lastFragment != nullptr && fragment->FindInSubtree(lastFragment) != nullptr)
        lastFragment = nullptr;
    if (parent->CountChildren() == 0)
        RemoveFragment(parent, keepPhrasesWithLines);
    InvalidateAll();
    UpdateStructure();
}

// Deletes the fragments whether or not the list owns them; the list itself remains, empty and with
// its ownership setting restored.
void Song::DeleteFragments(SongFragmentList* list) {
    if (list == nullptr)
        return;
    for (int32 i = 0; i < list->CountItems(); ++i)
        delete list->ItemAt(i);
    // The fragments are gone: emptying must not release them again.
    const bool owning = list->ownsItems;
    list->ownsItems = false;
    list->MakeEmpty();
    list->ownsItems = owning;
}

// Cuts the sections at both edges of the range, then removes whole ones from the start. With
// sections 0 to 960 and 960 to 1920, deleting 960 ticks from 480 cuts at 1440 and 480 and removes
// the two pieces of 480 between.
void Song::DeleteTreeTime(int32 from, int32 length) {
    SongFragment* first = FragmentAt(from, -1);
    if (first == nullptr)
        return;
    const int32 end = int32(std::min<int64>(int64(from) + length, INT32_MAX));
    SongFragment* last = FragmentAt(end, -1);
    // At the song's end no fragment starts at end, so the one holding the tick before it is taken.
    if (last == nullptr)
        last = FragmentAt(end - 1, -1);
    if (last == nullptr)
        return;
    // A section that starts exactly at end lies outside the range, and no cut is needed there.
    if (last->position == end)
        last = FragmentAt(end - 1, -1);
    else
        last->Split(end - last->position);
    first = FragmentAt(from, -1);
    if (first != nullptr && first->position != from) {
        SongFragment* right = nullptr;
        // When the range lies inside one section, the right piece of this cut is both first and
        // last: 0 to 1920 with a range of 480 to 1440 is cut to 0 to 1440, then to 480 to 1440.
        const bool wasLast = first == last;
        if (first->Split(from - first->position, &right) != 0) {
            first = right;
            if (wasLast)
                last = right;
        }
    }

    // Every removal closes the gap at the next update, so each round looks at the same tick.
    int64 count = 0;
    for (;;) {
        UpdateStructure();
        SongFragment* f = FragmentAt(from, -1);
        if (f == nullptr)
            break;
        count += f->length;
        SongFragment* removed = f;
        if (f->level == SongFragment::kSectionLevel && IsOnlySectionOfPart(*f)) {
            // The part is this one section, wholly in the range: it goes as a whole, unless it is all
            // that is left of the composition.
            SongFragment* part = f->parent->parent;
            if (part->parent == nullptr || part->parent->CountChildren() < 2)
                break;
            removed = part;
        }
        // False because DeleteTime has already taken the same time out of the tracks; relocating
        // phrases with their lines would shift them again.
        RemoveFragment(removed, false);
        // A parent that is still set means the removal was refused, and another round would find
        // the same fragment forever.
        if (removed->parent != nullptr || f == last || count >= length)
            break;
    }

    // An emptied root gets one part, line and section, so the song still has a section to hold
    // time.
    if (root->CountChildren() == 0) {
        SongFragment* part = new SongFragment();
        part->SetName("Part 1");
        SongFragment* line = new SongFragment();
        line->SetName("Line 1");
        SongFragment* section = new SongFragment();
        section->SetName("AA");
        section->length = kSkeletonSectionLength;
        line->AddChild(section);
        part->AddChild(line);
        root->AddChild(part);
        InvalidateAll();
        UpdateStructure();
    }
}
