// The timeline clipboard: chord sections of a tick range (or the selected ones) with the phrases of every
// track, and the selection of every track copied relative to its earliest start.

#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongFragmentList.h"
#include "CORVEX/UtilityKit/CxList.h"

#include <algorithm>

namespace {

// A clipboard copy stands alone: no children, no links into the tree it came from (the clipboard
// outlives the fragments it was copied from).
SongFragment* ClipboardCopy(const SongFragment& source) {
    auto* copy = new SongFragment();
    // The links are reset after the members are copied; the other way round, the copy could bring
    // the source's pointers back.
    copy->CopyMembers(source);
    copy->selected = 0;
    copy->collapsed = 0;
    copy->parent = nullptr;
    copy->scaleSource = nullptr;
    copy->tempoSource = nullptr;
    copy->beatsPerBarSource = nullptr;
    return copy;
}

} // namespace

void Song::CopyToClipboard(int32 from, int32 length) {
    // Ownership is set before emptying, as the list holds heap copies that it has to delete
    // itself.
    fragmentClipboard.ownsItems = true;
    fragmentClipboard.MakeEmpty();
    // Stores the length asked for, before it is cut to the song. Copying 2048 from 3072 in a song
    // of 4096 gives sections for 1024, yet the paste calls still return 2048.
    clipboardLength = length;
    UpdateStructure();
    from = std::max(from, 0);
    if (from >= root->length || length < 1)
        return;
    if (int64(from) + length > root->length)
        length = root->length - from;
    if (FragmentAt(from, -1) == nullptr)
        return;
    const int32 end = from + length;
    // At the very end of the song there may be no fragment at the end tick, so the tick before it
    // is tried.
    SongFragment* last = FragmentAt(end, -1);
    if (last == nullptr)
        last = FragmentAt(end - 1, -1);
    if (last == nullptr)
        return;
    // A last fragment starting at the end is the one before it, taken whole; otherwise its copy is cut.
    const bool partialLast = last->position != end;
    // With sections at 0 and 1024, each 1024 long, copying 0 to 1024 finds the second one here and
    // steps back to the first. Copying 0 to 1500 keeps the second, whose copy is later cut to 476.
    if (!partialLast)
        last = FragmentAt(end - 1, -1);

    int32 pos = from;
    int32 count = 0;
    while (count < length) {
        SongFragment* f = FragmentAt(pos, -1);
        if (f == nullptr)
            break;
        SongFragment* copy = ClipboardCopy(*f);
        // The range starts inside this section, so the copy loses its front: position 1000, length
        // 1000 and a start of 1300 give a copy at 1300 with length 700.
        if (f->position < pos) {
            copy->position = pos;
            copy->length = int32(int64(f->position) + f->length - pos);
        }
        // Comes after the cut at the front and replaces its length, so a range inside a single
        // section gets exactly the ticks asked for.
        if (f == last && partialLast)
            copy->length = length - count;
        // An empty copy would not move the position on and the loop would never end. It is not in
        // the list yet, so it is deleted here.
        if (copy->length <= 0) {
            delete copy;
            break;
        }
        fragmentClipboard.AddItem(copy);
        pos += copy->length;
        count += copy->length;
        if (f == last)
            break;
    }
}

void Song::CopyTime(int32 from, int32 length) {
    CopyToClipboard(from, length);
    for (int32 i = 0; i < tracks.CountItems(); ++i)
        tracks.ItemAt(i)->CopyRangeToClipboard(from, length);
}

void Song::CutTime(int32 from, int32 length) {
    // Copying must come first, as the deletion removes what is to be copied.
    CopyTime(from, length);
    DeleteTime(from, length);
}

void Song::PasteSectionsInsert(int32 at) {
    if (fragmentClipboard.CountItems() == 0)
        return;
    UpdateStructure();
    at = std::max(at, 0);
    if (at >= root->length)
        return;
    SongFragment* f = FragmentAt(at, -1);
    if (f == nullptr || f->level != SongFragment::kSectionLevel)
        return;
    // The sections go in before f, so after a successful split f must be the right half, which
    // starts at the paste tick.
    if (f->position != at) {
        SongFragment* right = nullptr;
        if (f->Split(at - f->position, &right) != 0)
            f = right;
    }
    root->ClearSelection();
    SongFragment* line = f->parent;
    for (int32 i = 0; i < fragmentClipboard.CountItems(); ++i) {
        SongFragment* clone = fragmentClipboard.ItemAt(i)->Clone();
        char newName[SongFragment::kNameSize] = {};
        // Asked for after the previous clone was inserted, so that two clones of one paste do not
        // get the same name.
        line->NextFreeChildName(newName);
        clone->SetName(newName);
        clone->selected = 1;
        // The anchor stays the same, so the clipboard's order is kept: A and B pasted before f
        // give A, B, f.
        line->InsertChildBefore(clone, f);
    }
    InvalidateAll();
    UpdateStructure();
}

void Song::PasteSectionsOverwrite(int32 at, const SongFragmentList* list) {
    // A null list means the clipboard. The source is only read, and clones of its items go into
    // the tree.
    const SongFragmentList& source = list != nullptr ? *list : fragmentClipboard;
    if (source.CountItems() == 0)
        return;
    UpdateStructure();
    at = std::max(at, 0);
    if (at >= root->length)
        return;
    SongFragment* f = FragmentAt(at, -1);
    if (f == nullptr)
        return;
    if (f->position != at)
        f->Split(at - f->position);
    root->ClearSelection();
    int32 pos = at;
    for (int32 i = 0; i < source.CountItems(); ++i) {
        // The placements change lengths and positions directly; the update makes the lookup exact.
        InvalidateStructure();
        UpdateStructure();
        f = FragmentAt(pos, -1);
        if (f == nullptr || f->parent == nullptr)
            break;
        SongFragment* clone = source.ItemAt(i)->Clone();
        char newName[SongFragment::kNameSize] = {};
        f->parent->NextFreeChildName(newName);
        clone->SetName(newName);
        clone->selected = 1;
        // Read before the clone is handed over, since it must not be relied on once InsertFragment
        // has it.
        const int32 cloneLength = clone->length;
        InsertFragment(pos, clone);
        // A clone without length would leave the next one at the same tick, so pasting ends.
        if (cloneLength <= 0)
            break;
        pos = int32(std::min<int64>(int64(pos) + cloneLength, INT32_MAX));
    }
    InvalidateAll();
    UpdateStructure();
}

int32 Song::PasteInsert(int32 at) {
    PasteSectionsInsert(at);
    // The tracks are pasted even if the section paste found nothing to do.
    for (int32 i = 0; i < tracks.CountItems(); ++i)
        tracks.ItemAt(i)->PasteClipboardInserting(at);
    return clipboardLength;
}

int32 Song::PasteOverwrite(int32 at) {
    PasteSectionsOverwrite(at, nullptr);
    for (int32 i = 0; i < tracks.CountItems(); ++i)
        tracks.ItemAt(i)->PasteClipboard(at);
    return clipboardLength;
}

void Song::CopySelectedSections(int32* start, int32* end) {
    fragmentClipboard.ownsItems = true;
    fragmentClipboard.MakeEmpty();
    clipboardLength = 0;
    UpdateStructure();
    CxList selected;
    root->CollectSelected(selected, SongFragment::kSectionLevel, SongFragment::kSectionLevel, false);
    // With nothing selected, start and end are not written, so the caller must set them
    // beforehand. The clipboard is already empty by then.
    if (selected.CountItems() == 0)
        return;
    const auto* first = static_cast<const SongFragment*>(selected.ItemAt(0));
    const auto* last = static_cast<const SongFragment*>(selected.ItemAt(selected.CountItems() - 1));
    if (start != nullptr)
        *start = first->position;
    if (end != nullptr)
        *end = last->position + last->length;
    for (int32 i = 0; i < selected.CountItems(); ++i) {
        const auto* section = static_cast<const SongFragment*>(selected.ItemAt(i));
        fragmentClipboard.AddItem(ClipboardCopy(*section));
        // Adds up the sections without the gaps between them. Sections 0 to 1024 and 2048 to 3072,
        // collected in that order, give a length of 2048 although start and end span 3072.
        clipboardLength += section->length;
    }
}

void Song::CopySelectionToTracks(bool flag) {
    bool found = false;
    int32 first = 0;
    int32 last = 0;
    // A first pass over all tracks finds the common start, so that the second keeps the offsets
    // between tracks. Selections of 960 to 1920 and 1440 to 3840 give a start of 960 and a length
    // of 2880.
    for (int32 i = 0; i < tracks.CountItems(); ++i) {
        int32 start = 0;
        int32 end = 0;
        if (!tracks.ItemAt(i)->GetSelectionRange(&start, &end))
            continue;
        first = found ? std::min(first, start) : start;
        last = std::max(last, end);
        found = true;
    }
    // Without a selection the previous clipboard and its length are kept.
    if (!found || first < 0)
        return;
    clipboardLength = last - first;
    for (int32 i = 0; i < tracks.CountItems(); ++i)
        tracks.ItemAt(i)->CopySelectedToClipboard(first, flag);
}

// Pastes into the tracks only; the chord sections on the clipboard are not inserted.
int32 Song::PasteInsertAll(int32 tick) {
    for (int32 i = 0; i < tracks.CountItems(); ++i)
        tracks.ItemAt(i)->PasteClipboardInserting(tick);
    return clipboardLength;
}
