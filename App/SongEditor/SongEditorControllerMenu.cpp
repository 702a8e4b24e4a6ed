// The menu of a controller or envelope lane: edit modes, selection, snap and point removal.

#include "App/SongEditor/SongEditor.h"

#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Windows/UIWindow.h"

#include <string>

namespace {

// Builds the right-click menu of one lane and applies the entry the user picks. ControllerLaneMenu
// turns the row into a LaneGeometry, has BuildControllerLaneMenu fill the menu under the view
// lock, lets the menu wait unlocked, then takes the edit lock for CarryOutControllerLaneMenu.
// Between the two halves travel the chosen entry's message and the index of the point under the
// pointer. The outcome lands in the shared edit mode, snap and selection, or in the lane's points,
// and a non-null return is the text of a history step.
constexpr uint32 kModeCode = FourCC("mode");
constexpr uint32 kSnapCode = FourCC("quan");
constexpr uint32 kSelectAllCode = FourCC("seal");
constexpr uint32 kDeselectCode = FourCC("dese");
constexpr uint32 kRemoveCode = FourCC("Remo");
constexpr uint32 kRemoveAllCode = FourCC("RemA");
// Upper limit for the distance that NearestPoint reports: a point at exactly 25.0 is still offered
// for removal, one at 25.1 is not.
constexpr float kReach = 25.0f;
// Stays 0xFFFFFF ticks below the largest int32, which leaves room to add an offset to the
// selection's end without overflow.
constexpr int32 kSelectAllEnd = 0x7F000000;

// Indexed by the mode value, so the order is fixed. The menu loop and the check in
// CarryOutControllerLaneMenu both repeat the upper bound 10 and must change along with this list.
const char* const kModeLabels[] = {"Create And Adjust Events Mode",
                                   "Freehand Set Mode",
                                   "Freehand Replace Mode",
                                   "Line Tool Set Mode",
                                   "Line Tool Replace Mode",
                                   "Exponential Tool Set Mode",
                                   "Exponential Tool Replace Mode",
                                   "Curve Tool Set Mode",
                                   "Curve Tool Replace Mode",
                                   "Scale Selection",
                                   "Offset Selection"};

struct SnapChoice {
    const char* label;
    int32 ticks;
};
// A quarter note is 256 ticks, and the value halves from entry to entry: 1/16 is 256 / 4 = 64,
// down to 1/1024 at a single tick.
constexpr SnapChoice kSnaps[] = {{"1/4", 256}, {"1/8", 128}, {"1/16", 64}, {"1/32", 32}, {"1/64", 16},
                                 {"1/128", 8}, {"1/256", 4}, {"1/512", 2}, {"1/1024", 1}};

UIMenuItem* Entry(const char* label, uint32 code) {
    CxMessage message(code);
    return new UIMenuItem(label, &message, 0, 0);
}

} // namespace

// Leaves nearest at -1 unless the single-point removal is offered, so the caller can tell an
// offered point from none.
void SongEditor::BuildControllerLaneMenu(UIMenu& menu, const LaneGeometry& lane, CxPoint viewPoint,
                                         int32* nearest) const {
    *nearest = -1;
    if (lane.displayOnly) {
        menu.AddItem((new UIMenuItem("Editing is not possible", uint32(0), 0, 0))->SetEnabled(false));
        return;
    }
    float distance = 0;
    const int32 index = lane.NearestPoint(viewPoint.x, viewPoint.y, &distance);
    const bool fixed = lane.FixedEvents();
    if (lane.controllerLane) {
        for (int32 mode = 0; mode <= 10; ++mode) {
            // Picks modes 2, 4, 6 and 8. Mode 10 is even too but is "Offset Selection", hence the
            // upper bound. A lane with fixed events therefore lists 0, 1, 3, 5, 7, 9 and 10.
            const bool replace = mode >= 2 && mode <= 8 && mode % 2 == 0;
            if (fixed && replace)
                continue;
            CxMessage message(kModeCode);
            message.AddInt32("mode", mode);
            const char* label = mode == 0 && fixed ? "Adjust Events Mode" : kModeLabels[mode];
            menu.AddItem((new UIMenuItem(label, &message, 0, 0))->SetMarked(mode == controllerEditMode));
        }
        menu.AddSeparator();
        menu.AddItem(Entry("Select All", kSelectAllCode));
        menu.AddItem(Entry("Deselect All", kDeselectCode));
        menu.AddItem((new UIMenuItem("Select Range By Shift+drag, ...", uint32(0), 0, 0))->SetEnabled(false));
        menu.AddItem((new UIMenuItem("...Release/repress Shift To Make Smooth Transition", uint32(0), 0, 0))
                         ->SetEnabled(false));
        menu.AddSeparator();
        auto* snaps = new UIMenu();
        std::string label = "Snap&&Quantize: ";
        for (const SnapChoice& snap : kSnaps) {
            CxMessage message(kSnapCode);
            message.AddInt32("q", snap.ticks);
            snaps->AddItem(
                (new UIMenuItem(snap.label, &message, 0, 0))->SetMarked(snap.ticks == controllerSnap));
            // The submenu's title shows the snap in force: 64 gives a label ending in "1/16". A
            // value outside the table marks no entry and leaves the title ending at the colon.
            if (snap.ticks == controllerSnap)
                label += snap.label;
        }
        menu.AddSubmenu(label.c_str(), snaps);
        menu.AddSeparator();
    }
    // Index 0 is excluded along with -1, because the first point has to stay.
    if (index > 0 && distance <= kReach && !fixed) {
        *nearest = index;
        menu.AddItem(Entry(lane.controllerLane ? "Remove Controller Event" : "Remove Point  [double-click]",
                           kRemoveCode));
    }
    if (!fixed) {
        // The wording follows the branch CarryOutControllerLaneMenu will take: a selection on this
        // very lane narrows the removal to its range, a selection on another lane does not.
        const char* label = !lane.controllerLane                    ? "Remove All Envelope Points"
                            : controllerSelection.lane == lane.lane ? "Remove Controller Events In Selection"
                                                                    : "Remove All Controller Events";
        menu.AddItem(Entry(label, kRemoveAllCode));
    }
    // A controller lane with fixed events gets no removal entries and would end in a separator. An
    // envelope lane with fixed events has no entries at all, which the count check catches before
    // ItemAt(-1).
    const int32 count = menu.CountItems();
    if (count > 0 && menu.ItemAt(count - 1)->IsSeparator())
        menu.RemoveItemAt(count - 1);
}

// Expects the caller to hold the edit lock. Null means there is no history step, which does not
// mean nothing changed: modes, snap and selection change without one.
const char* SongEditor::CarryOutControllerLaneMenu(const CxMessage& message, const LaneGeometry& lane,
                                                   int32 nearest) {
    int32 value = 0;
    const char* step = nullptr;
    switch (message.what) {
    case kModeCode:
        if (message.FindInt32("mode", &value) == 0 && value >= 0 && value <= 10)
            controllerEditMode = value;
        return nullptr;
    case kSnapCode:
        if (message.FindInt32("q", &value) == 0 && value > 0)
            controllerSnap = value;
        return nullptr;
    case kSelectAllCode:
        controllerSelection.lane = lane.lane;
        // Each fade boundary coincides with the outer end beside it, so the selection has no fade
        // spans.
        controllerSelection.start = controllerSelection.fadeInEnd = 0;
        controllerSelection.fadeOutStart = controllerSelection.end = kSelectAllEnd;
        controllerSelection.low = lane.minimum;
        controllerSelection.high = lane.maximum;
        break;
    case kDeselectCode:
        // The range fields keep their old values; the comparison with the lane pointer is what
        // decides whether they count.
        controllerSelection.lane = nullptr;
        break;
    case kRemoveCode:
    case kRemoveAllCode: {
        // Every removal keeps the lane's first point, which holds its initial value.
        const int32 index = message.what == kRemoveCode ? nearest : -1;
        // From here on a negative index means "all points", so a single removal without a valid
        // point has to stop here or it would clear the lane.
        if (message.what == kRemoveCode && index <= 0)
            return nullptr;
        // The points are saved with the composition: each removal is a step of its own.
        if (lane.controllerLane)
            step = index >= 0 ? "Controller event removed" : "Controller events removed";
        else
            step = index >= 0 ? "Envelope point removed" : "Envelope points removed";
        if (lane.controllerLane) {
            if (index < 0 && controllerSelection.lane == lane.lane)
                lane.lane->ErasePoints(controllerSelection.start, true, controllerSelection.end, true);
            else
                lane.lane->RemovePoint(index);
        } else {
            // Envelope points are stored in the controller under a parameter index, so the track
            // that uses them, where there is one, is invalidated and updated separately.
            lane.controller->RemovePoint(lane.parameterIndex, index);
            if (lane.track != nullptr) {
                lane.track->InvalidateRange(0, 0x7FFFFF, true);
                lane.track->Update();
            }
        }
        break;
    }
    default:
        return nullptr;
    }
    Invalidate(0);
    return step;
}

void SongEditor::ControllerLaneMenu(const SongEditorRow& row, CxPoint point) {
    UIWindow* window = Window();
    LaneGeometry lane;
    // LockViews stands last, so a return from this test never leaves the views locked.
    if (window == nullptr || !lane.From(row, pixelsPerBeat) || !window->LockViews())
        return;
    UIMenu menu;
    int32 nearest = -1;
    BuildControllerLaneMenu(menu, lane, LaneViewPoint(point), &nearest);
    window->UnlockViews();
    if (menu.CountItems() == 0)
        return;
    // The menu waits for the user: never with the view lock held.
    UIMenuItem* chosen = menu.Go(window->ConvertToScreen(point), window);
    // The edit lock is likewise tried last: a dismissed menu, or an entry without a message,
    // returns before it is taken.
    if (chosen == nullptr || chosen->Message() == nullptr || !LockForEdit(window))
        return;
    const char* step = CarryOutControllerLaneMenu(*chosen->Message(), lane, nearest);
    UnlockForEdit(window);
    if (step == nullptr)
        return;
    if (SongEditorContext* context = EditorContext())
        context->RecordStep(step);
}
