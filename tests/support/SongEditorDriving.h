#pragma once
// Where to drop onto the song editor: the window point on a track's row whose drop lands at a tick (the
// drop snaps, and lands a few pixels left of the pointer, where the dragged picture's edge is).
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorRow.h"
#include "CORVEX/UtilityKit/CxPoint.h"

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
