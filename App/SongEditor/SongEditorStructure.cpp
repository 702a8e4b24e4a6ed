// Structure edits with the mouse: the composition's end dragged on the ruler by whole beats, a chord
// section split or glued to its neighbour, the boundary between two sections moved. Each records one
// undo step when it changed something.
#include "App/SongEditor/SongEditor.h"

#include "App/PhraseEditorElement/ChordVoicingEditorElement.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorSupport.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int64 kStructurePoll = 4000;
// Ticks in one beat. The shifts by 8 in this file multiply or divide by the same 256, so the two
// must change together.
constexpr int32 kBeat = 256;
constexpr int32 kSectionLevel = 3;

} // namespace

int32 SongEditor::StructureSnap() {
    const int32 snap = PianoRollSettings::Get().songEditorSnap;
    return snap > 1 ? snap : kBeat;
}

int32 SongEditor::BoundarySnap() {
    // Section boundaries keep to whole beats unless "Use Snap For Chord Positions" lets them follow the snap.
    const auto& slot = SongEditorSettings::Get().preferenceSlot;
    const int32* useSnap = slot ? slot("useappsnap4frag") : nullptr;
    if (useSnap == nullptr || *useSnap == 0)
        return kBeat;
    // Unlike in StructureSnap, a setting of 0 or 1 gives single ticks here; the floor of 1 also
    // keeps ResizeFragment's minimum section length above zero.
    return std::max(1, PianoRollSettings::Get().songEditorSnap);
}

void SongEditor::StructureChanged(const char* step) {
    auto* context = dynamic_cast<SongEditorContext*>(Target());
    if (context == nullptr)
        return;
    context->RaiseEvent("SongStructureChanged", nullptr, nullptr, 0, nullptr, false);
    if (step != nullptr)
        context->RecordStep(step);
}

// Returns the change in beats, negative when time was removed and 0 when nothing was done. Lengths
// count from rowStart, which is added to get song ticks: with rowStart 0, going from 4096 to 3072
// deletes ticks 3072 to 4096 and returns -4.
int32 SongEditor::ChangeTimelineLength(int32 rowStart, int32 oldLength, int32 newLength) {
    if (song == nullptr || newLength == oldLength)
        return 0;
    char text[96];
    if (newLength < oldLength) {
        const int32 from = std::max(0, newLength + rowStart);
        const int32 to = oldLength + rowStart;
        // Phrases are cut at both ends of the range first, so that none reaches across an edge
        // when the time is deleted.
        for (int32 i = 0; i < song->CountTracks(); ++i) {
            song->TrackAt(i)->SplitPhraseAt(from);
            song->TrackAt(i)->SplitPhraseAt(to);
        }
        song->DeleteTime(from, to - from);
        Refresh();
        std::snprintf(text, sizeof(text), "%d beats removed from the timeline", (to - from) >> 8);
        StructureChanged(text);
        return -((to - from) >> 8);
    }
    const int32 added = newLength - oldLength;
    SongFragment* last = song->FragmentAt(oldLength - 1 + rowStart, -1);
    if (last == nullptr)
        return 0;
    last->length += added;
    song->InsertTime(oldLength + rowStart, added);
    song->InvalidateAll();
    song->InvalidateFragmentLayout();
    song->UpdateStructure();
    Refresh();
    std::snprintf(text, sizeof(text), "%d beats added to timeline", added / kBeat);
    StructureChanged(text);
    return added / kBeat;
}

void SongEditor::ShowRulerEnd(int32 length, int32 width) {
    // The painter reads the rows under the view lock.
    const UIViewLock views(Window(), UIViewLock::kWait, true);
    if (!views.Held())
        return;
    for (SongEditorRow& row : rows) {
        if (row.kind == kRulerRow) {
            row.lengthTicks = length;
            row.width = width;
        }
    }
}

void SongEditor::DragTimelineEnd(const SongEditorRow& row) {
    UIWindow* window = Window();
    if (window == nullptr || song == nullptr)
        return;
    // Copied before the loop because ShowRulerEnd overwrites lengthTicks of the ruler rows, and
    // row may be one of them.
    const int32 rowStart = row.startTick;
    const int32 length0 = row.lengthTicks;
    const float scroll = std::floor(ScrollOffset().x);
    const float left = Frame().left + 6.0f + float(row.x);
    int32 length = length0;
    int32 previous = rowStart + length0;
    window->AddTracking(1);
    window->SetCursor(NativeCursor::kResizeHorizontal);
    while (window->IsValid()) {
        CxPoint now;
        uint32 buttons = 0;
        window->GetMouse(&now, &buttons);
        if (buttons == 0)
            break;
        const int32 c = int32(now.x - left + scroll);
        const int32 zoom = std::max(1, pixelsPerBeat);
        const int32 tick = (c << 8) / zoom + rowStart;
        if (tick != previous) {
            previous = tick;
            length = std::max(0, SnapTimeRound((c << 8) / zoom, kBeat));
            // The ruler shows the end where it would go: with the pointer inside a beat, on the beat
            // near a beat line.
            const int32 inBeat = ((tick % kBeat) + kBeat) % kBeat;
            // At 40 pixels per beat with rowStart 0, c = 108 is tick 691, 179 into its beat, so
            // the end is drawn there, 107 + 6 pixels wide; c = 122 is tick 780, only 12 into its
            // beat, and the snapped length is drawn. The second remainder above keeps inBeat in 0
            // to 255 for negative ticks.
            const int32 shown = inBeat >= 64 && inBeat <= 192 ? std::max(0, tick - rowStart) : length;
            ShowRulerEnd(length, int32((int64(shown) * zoom) >> 8) + 6);
            Invalidate(0);
        }
        window->PumpPendingMessages();
        UIWindow::SnoozeTracking(kStructurePoll);
    }
    if (length != length0) {
        SongEditHold hold(window, song);
        if (hold.Held())
            ChangeTimelineLength(rowStart, length0, length);
    } else {
        // The last preview may have followed the pointer, so the ruler gets its first length and
        // width back.
        ShowRulerEnd(length0, int32((int64(length0) * std::max(1, pixelsPerBeat)) >> 8) + 6);
        Invalidate(0);
    }
    window->SetCursor(NativeCursor::kArrow);
    window->AddTracking(-1);
}

// Returns 1 after a split, 0 after gluing and -1 when nothing changed. The snapped tick decides:
// inside a section it splits, on an edge it glues. outTick is written before the section is looked
// up, so it is set even when -1 follows.
int32 SongEditor::SplitOrGlueSection(int32 tick, uint32 modifiers, int32* outTick) {
    // The painter holds the sections' blocks: they change, and are built anew, under the view lock; the
    // player reads the sections under the song lock.
    SongEditHold held(Window(), song);
    if (song == nullptr || !held.Held())
        return -1;
    const int32 t = SnapTimeRound(tick, StructureSnap());
    if (outTick != nullptr)
        *outTick = t;
    SongFragment* section = song->FragmentAt(t, kSectionLevel);
    if (section == nullptr)
        return -1;
    const bool shift = (modifiers & kShift) != 0;
    if (t > section->position && t < section->position + section->length) {
        SongFragment* made = nullptr;
        if (section->Split(t - section->position, &made) == 0 || made == nullptr)
            return -1;
        // With Shift the new section takes the chord of the sibling that follows it; without such
        // a sibling it keeps what Split gave it.
        if (shift && made->parent != nullptr)
            if (SongFragment* after = made->parent->FindAt(made->position + made->length, -1);
                after != nullptr && after != made)
                made->chord = after->chord;
        song->InvalidateAll();
        song->UpdateStructure();
        Refresh();
        StructureChanged("Chord section split");
        return 1;
    }
    SongFragment* parent = section->parent;
    if (parent == nullptr)
        return -1;
    SongFragment* first = nullptr;
    SongFragment* second = nullptr;
    // Here t is not strictly inside the section. At its start the difference is 0 and the previous
    // neighbour is glued to it; at the end of a section of 128 ticks or more it is the following
    // one.
    if (t - section->position < 128) {
        first = parent->FindAt(section->position - 1, -1);
        second = section;
    } else {
        first = section;
        second = parent->FindAt(section->position + section->length, -1);
    }
    if (first == nullptr || second == nullptr || first == second || first->parent != parent ||
        second->parent != parent)
        return -1;
    // Without Shift the earlier section takes the later one in, with Shift the later the earlier.
    SongFragment* kept = shift ? second : first;
    SongFragment* gone = shift ? first : second;
    // Take lengths 1024 and 512 starting at 0 and 1024. Without Shift the first becomes 1536 long;
    // with Shift the second moves from 1024 to 0 and becomes 1536 long. The same ticks stay
    // covered, and the kept section's chord remains.
    if (shift)
        second->position -= first->length;
    kept->length += gone->length;
    parent->RemoveChild(gone);
    delete gone;
    song->InvalidateAll();
    song->UpdateStructure();
    Refresh();
    StructureChanged("Chord sections glued");
    return 0;
}

// Only the boundary moves: what the fragment gains its neighbour loses, so end0 stays put. A
// fragment with none after it cannot be resized this way.
void SongEditor::ResizeFragment(SongFragment* fragment, ChordVoicingEditorElement* marker) {
    UIWindow* window = Window();
    if (window == nullptr || song == nullptr || fragment == nullptr)
        return;
    SongFragment* next = song->FragmentAt(fragment->position + fragment->length, -1);
    if (next == nullptr || next == fragment)
        return;
    const int32 snap = BoundarySnap();
    const int32 end0 = next->position + next->length;
    // The width in pixels at the press; adding the pointer's travel to it keeps the boundary from
    // jumping to the pointer. At 40 pixels per beat 1024 ticks are 160 pixels, and a move of 30 to
    // the right gives 190, or 1216 ticks before snapping.
    const float length0 = float((int64(fragment->length) * pixelsPerBeat) >> 8);
    CxPoint start;
    uint32 buttons = 0;
    window->GetMouse(&start, &buttons);
    bool changed = false;
    window->SetCursor(NativeCursor::kResizeHorizontal);
    window->TrackMouse(
        [&](CxPoint now) {
            const int32 length =
                SnapTimeRound((int32(now.x + length0 - start.x) << 8) / std::max(1, pixelsPerBeat), snap);
            const int32 end = fragment->position + length;
            // Both fragments keep at least one snap step. A position beyond that is ignored, not
            // clamped, and the last accepted boundary stays.
            if (end < fragment->position + snap || end > end0 - snap || length == fragment->length)
                return;
            {
                // Locked for each move and not for the whole drag, so painter and player get their
                // turn between moves.
                SongEditHold hold(window, song);
                if (!hold.Held())
                    return;
                fragment->length = length;
                next->position = end;
                next->length = end0 - end;
                song->InvalidateFragmentLayout();
                song->InvalidateAll();
                song->UpdateStructure();
                // A lane the drag began on shows where the boundary now is.
                if (marker != nullptr)
                    marker->SetPositionMarker(end);
                Relayout();
            }
            Invalidate(0);
            changed = true;
        },
        true);
    window->SetCursor(NativeCursor::kArrow);
    if (!changed)
        return;
    if (SongEditHold hold(window, song); hold.Held()) {
        song->AutoNameFragments(song->GetRoot());
        song->InvalidateFragmentLayout();
        song->InvalidateAll();
        Refresh();
    }
    char text[64];
    std::snprintf(text, sizeof(text), "Fragment resized at %.2f", double(fragment->position) / 256.0);
    StructureChanged(text);
}
