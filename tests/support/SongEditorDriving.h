#pragma once
// Where to drop onto the song editor: the window point on a track's row whose drop lands at a tick (the
// drop snaps, and lands a few pixels left of the pointer, where the dragged picture's edge is).
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorRow.h"
#include "CORVEX/UtilityKit/CxPoint.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/UIDriver.h"

// Read under the window's view lock. False when the track has no row or the tick is not on screen.
inline bool TrackDropPoint(const SongEditor* editor, const Track* track, int32 tick, CxPoint* out) {
    constexpr float kDropShift = 4.0f;
    for (int32 i = 0; i < editor->CountRows(); ++i) {
        const SongEditorRow& row = editor->RowAt(i);
        if (row.kind != kTrackRow || row.track != track)
            continue;
        const CxRect rect = editor->RowWindowRect(row);
        for (float x = rect.left; x < rect.right; x += 1.0f) {
            if (editor->TickAtX(row, x - kDropShift, false) >= tick) {
                // One pixel on, so the snap takes it back onto the tick rather than the one before.
                *out = CxPoint(x + 1.0f, rect.top + rect.Height() / 2);
                return true;
            }
        }
        return false;
    }
    return false;
}

// Waits, repainting the window, until a track row's idea panel lists its one possible phrase where it can
// be pressed; *item is then a point on it. False after the time-out.
inline bool WaitForTheOnePossiblePhrase(UIWindow* window, SongEditor* view, CxPoint* item) {
    return UIDriver::WaitUntil([&] {
        window->InvalidateAll();
        if (!window->LockViews())
            return false;
        UIListView* list = nullptr;
        for (int32 i = 0; i < view->CountRows() && list == nullptr; ++i)
            if (view->RowAt(i).kind == kTrackRow && view->RowAt(i).ideaPanel != nullptr)
                list = dynamic_cast<UIListView*>(view->RowAt(i).ideaPanel->FindChild("ideaphrases"));
        bool placed = false;
        if (list != nullptr && list->CountItems() == 1) {
            const CxRect frame = list->ItemAt(0)->Frame();
            *item = CxPoint(frame.left + 20, (frame.top + frame.bottom) / 2);
            placed = list->Frame().Width() > 1 && frame.top > 0 && frame.Width() > 20;
        }
        window->UnlockViews();
        return placed;
    });
}
