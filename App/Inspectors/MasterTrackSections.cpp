// The master track's section commands: moving the chord-section selection, a beat or a bar at the
// playhead, and delete, cut, copy, paste and duplicate of the selected sections.
#include "App/Inspectors/MasterTrackInspector.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/UtilityKit/CxList.h"

namespace {

// A fixed upper bound rather than the song's real length, so the range stays the same while an
// edit changes how long the song is.
constexpr int32 kWholeSong = 0x7FFFFF;

// The selected chord sections in tree order, which is time order.
void SelectedSections(Song* song, CxList& out) {
    // Emptied first, so nothing a reused list held before is taken for a selected section.
    out.MakeEmpty();
    song->GetRoot()->CollectSelected(out, SongFragment::kSectionLevel, SongFragment::kSectionLevel, false);
}

// There is no range check here: callers compare the index with CountItems first. The cast holds
// because the lists passed in are filled by SelectedSections.
SongFragment* SectionAt(const CxList& list, int32 index) {
    return static_cast<SongFragment*>(list.ItemAt(index));
}

// The structure brought up to date after the tree changed.
void UpdateAfterTreeChange(Song* song) {
    // Both invalidations come before UpdateStructure, so that it works on a tree already marked as
    // changed. The range then covers the whole song, since a changed length shifts whatever
    // follows it.
    song->InvalidateAll();
    song->InvalidateFragmentLayout();
    song->UpdateStructure();
    song->InvalidateRange(0, kWholeSong, true);
}

} // namespace

// The result tells whether the code is one of the section commands, not whether anything changed:
// a paste with an empty clipboard still returns true.
bool MasterTrackInspector::HandleSectionCommand(uint32 code) {
    switch (code) {
    case kNextChord:
    case kPreviousChord:
        SelectNeighbour(code == kNextChord);
        return true;
    case kExtendRight:
    case kExtendLeft:
        Extend(code == kExtendRight);
        return true;
    case kAddBeat:
    case kAddBar:
        AddTimeAtPlayhead(code == kAddBar);
        return true;
    case kDelete:
        DeleteSections();
        return true;
    case kCut:
    case kCopy:
    case kPaste:
    case kPasteOver:
    case kDuplicate:
        ClipboardCommand(code);
        return true;
    default:
        return false;
    }
}

// Collapses the selection to one section: the neighbour of the first selected one, or the section
// at the start of the active view when nothing is selected.
void MasterTrackInspector::SelectNeighbour(bool next) {
    SongFragment* view = mHost.activeView ? mHost.activeView() : nullptr;
    bool moved = false;
    SongFragment* stepped = nullptr;
    Edit(nullptr, [&](Song* song, SongFragment* root) {
        // The view was fetched before the edit, so it is looked up in the tree being edited. When
        // it is not found there, the steps below have no view limits.
        SongFragment* shown = view != nullptr ? root->FindInSubtree(view) : nullptr;
        CxList selected;
        SelectedSections(song, selected);
        SongFragment* candidate = nullptr;
        if (selected.CountItems() > 0) {
            // Both directions start from the first selected section. With B and C selected, next
            // gives C and previous gives A.
            SongFragment* first = SectionAt(selected, 0);
            candidate = next ? song->NextFragment(first, 1) : song->PreviousFragment(first, 1);
            // The view is a half-open range. If it starts at 3840 and is 1920 long, a next section
            // at 5760 is refused and so is a previous one that starts before 3840.
            if (candidate != nullptr && shown != nullptr &&
                (next ? candidate->position >= shown->position + shown->length
                      : candidate->position < shown->position))
                candidate = nullptr;
        } else if (shown != nullptr) {
            candidate = song->FragmentAt(shown->position, -1);
        }
        if (candidate != nullptr) {
            root->ClearSelection();
            candidate->selected = 1;
            stepped = candidate;
            moved = true;
        }
        // The result of this edit is not used; the captured flag tells the code below whether the
        // selection moved.
        return true;
    });
    if (moved && mHost.songEditorChanged)
        mHost.songEditorChanged();
    if (moved && mHost.sectionStepped)
        mHost.sectionStepped(stepped);
    // Also when nothing moved: the song editor and the chord selector follow the selection they see.
    RaiseEvent("FragmentSelectionChanged", nullptr, nullptr, 0, nullptr, false);
}

// Only the right end of the selection moves: right adds the section after the last one, left drops
// the last one. From A, B, C, left gives A, B. Dropping a lone section empties the selection, and
// the next call starts again at the view.
void MasterTrackInspector::Extend(bool right) {
    SongFragment* view = mHost.activeView ? mHost.activeView() : nullptr;
    const bool changed = Edit(nullptr, [&](Song* song, SongFragment* root) {
        SongFragment* shown = view != nullptr ? root->FindInSubtree(view) : nullptr;
        CxList selected;
        SelectedSections(song, selected);
        // With nothing selected, either direction selects the section at the start of the view.
        // Without a view there is no starting point and nothing changes.
        if (selected.CountItems() == 0) {
            SongFragment* first = shown != nullptr ? song->FragmentAt(shown->position, -1) : nullptr;
            if (first == nullptr)
                return false;
            root->ClearSelection();
            first->selected = 1;
            return true;
        }
        SongFragment* last = SectionAt(selected, selected.CountItems() - 1);
        if (right) {
            SongFragment* candidate = song->NextFragment(last, 1);
            if (candidate == nullptr ||
                (shown != nullptr && candidate->position >= shown->position + shown->length))
                return false;
            candidate->selected = 1;
            return true;
        }
        // A last section that starts before the view is left selected.
        if (shown != nullptr && last->position < shown->position)
            return false;
        last->selected = 0;
        return true;
    });
    if (changed && mHost.songEditorChanged)
        mHost.songEditorChanged();
    RaiseEvent("SongStructureChanged", nullptr, nullptr, 0, nullptr, false);
}

// Makes room by lengthening an existing section instead of inserting a new one, then moves the
// playhead past the added time.
void MasterTrackInspector::AddTimeAtPlayhead(bool bar) {
    int32 position = mHost.playhead ? mHost.playhead() : 0;
    int32 amount = 0;
    const bool added = Edit(nullptr, [&](Song* song, SongFragment* root) {
        // The structure is updated first because the root length read next is the upper limit for
        // the playhead.
        song->UpdateStructure();
        const int32 end = root->length;
        if (position < 0)
            position = 0;
        if (position > end)
            position = end;
        // The lookup falls back twice. With the playhead at the end of 16 beats, the second try
        // asks at beat 15; the third asks one beat before the end of the song, wherever the
        // playhead is.
        SongFragment* target = song->FragmentAt(position, -1);
        if (target == nullptr)
            target = song->FragmentAt(position - Song::kTicksPerBeat, -1);
        if (target == nullptr)
            target = song->FragmentAt(end - Song::kTicksPerBeat, -1);
        if (target == nullptr)
            return false;
        // The bar length comes from the section found at the playhead, even if the time then goes
        // to the one before it. With 3 beats per bar, a bar adds three beats.
        amount = bar ? target->GetBeatsPerBar() * Song::kTicksPerBeat : Song::kTicksPerBeat;
        if (position == target->position) {
            // The time goes to the section that ends here, within the same parent.
            SongFragment* parent = target->parent;
            if (parent == nullptr)
                return false;
            // At index 0 there is no earlier sibling, so the section at the playhead grows itself.
            const int32 index = parent->IndexOfChild(target);
            if (index > 0)
                target = parent->ChildAt(index - 1);
        }
        // This has to see the old layout, so it runs before the length changes.
        song->LinkPhrasesToLines();
        target->length += amount;
        song->AutoNameFragments(nullptr);
        UpdateAfterTreeChange(song);
        song->UpdateStructureAndTracks();
        return true;
    });
    if (!added)
        return;
    // Counts from the clamped position: a 4-beat bar added at beat 4 leaves the playhead at beat
    // 8, so a repeated command continues after the new time.
    if (mHost.setPlayhead)
        mHost.setPlayhead(position + amount);
    Raise("SongStructureChanged", nullptr, false);
    Step("One beat added to master track");
}

// Gives the time of each deleted section to the one before it in the same parent, so later
// sections keep their positions. With A, B and C of 4 beats each and B and C selected, A grows to
// 8 and then to 12.
void MasterTrackInspector::DeleteSections() {
    bool deselected = false;
    const bool deleted = Edit(nullptr, [&](Song* song, SongFragment*) {
        CxList selected;
        SelectedSections(song, selected);
        bool removed = false;
        for (int32 i = 0; i < selected.CountItems(); ++i) {
            SongFragment* section = SectionAt(selected, i);
            SongFragment* parent = section->parent;
            // One tick before the section's start lies in its predecessor, if this parent has one
            // there.
            SongFragment* previous = parent != nullptr
                                         ? parent->FindAt(section->position - 1, SongFragment::kSectionLevel)
                                         : nullptr;
            if (previous == nullptr || previous == section) {
                // The first section of its line stays where it is.
                section->selected = 0;
                // The edit reports false when nothing was removed, so this flag is what still gets
                // the event raised for a lost selection.
                deselected = true;
                continue;
            }
            // The previous chord lasts longer and the line keeps its length.
            previous->length += section->length;
            parent->RemoveChild(section);
            song->DetachFragment(section);
            removed = true;
        }
        if (removed)
            UpdateAfterTreeChange(song);
        return removed;
    });
    if (deleted || deselected)
        Raise("SongStructureChanged", nullptr, false);
    // Only a deletion is a step of the history; a section that only lost its selection is not.
    if (deleted)
        Step("Master track chord(s) deleted");
}

// Runs the clipboard commands in one edit. A branch that returns false ends without event or
// history step, which is how a plain copy stays out of the history; the branches that go on have
// set the step text.
void MasterTrackInspector::ClipboardCommand(uint32 code) {
    const int32 playhead = mHost.playhead ? mHost.playhead() : 0;
    const char* step = nullptr;
    const bool changed = Edit(nullptr, [&](Song* song, SongFragment*) {
        int32 start = 0, end = 0;
        switch (code) {
        case kCopy:
            song->CopySelectedSections(&start, &end);
            return false;
        case kCut: {
            // The copy must come first, while the selected sections are still in the tree.
            song->CopySelectedSections(&start, &end);
            CxList selected;
            SelectedSections(song, selected);
            if (selected.CountItems() == 0)
                return false;
            // The list was collected before the loop, so removing a section from the tree does not
            // shift the indexes.
            for (int32 i = 0; i < selected.CountItems(); ++i)
                song->RemoveFragment(SectionAt(selected, i), true);
            step = "Master track chord(s) cut";
            break;
        }
        case kPaste:
            if (song->fragmentClipboard.CountItems() == 0)
                return false;
            song->PasteSectionsInsert(playhead);
            step = "Master track chord(s) pasted";
            break;
        case kPasteOver:
            if (song->fragmentClipboard.CountItems() == 0)
                return false;
            song->PasteSectionsOverwrite(playhead, nullptr);
            step = "Master track chord(s) pasted";
            break;
        case kDuplicate:
            song->CopySelectedSections(&start, &end);
            if (song->fragmentClipboard.CountItems() == 0)
                return false;
            // The copies go in at the end reported by the copy, not at the playhead: sections from
            // beat 4 to beat 8 are repeated at beat 8. They also stay on the clipboard.
            song->PasteSectionsInsert(end);
            step = "Master track chord(s) duplicated";
            break;
        default:
            return false;
        }
        UpdateAfterTreeChange(song);
        return true;
    });
    if (!changed)
        return;
    Raise("SongStructureChanged", nullptr, false);
    Step(step);
}
