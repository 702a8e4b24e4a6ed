/*
 * Applies a row's size-to-content flags to its limits and narrows a target's clip for drawing. A
 * caller that gets true from ClipToVisible must put the saved clip back after drawing.
 */
#include "Duolith/Widgets/ListRowDrawing.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "Duolith/Widgets/UIListItem.h"

namespace ListRowDrawing {

void FollowPreferredSize(UIListItem& row) {
    if (row.Flags() & kCopyMinWidth)
        row.minWidth = row.preferredWidth;
    if (row.Flags() & kCopyMinHeight)
        row.minHeight = row.preferredHeight;
    if (row.Flags() & kCopyMaxWidth)
        row.maxWidth = row.preferredWidth;
    if (row.Flags() & kCopyMaxHeight)
        row.maxHeight = row.preferredHeight;
    // Runs last because it has to see the limits just copied.
    row.ApplySizeRules();
}

bool ClipToVisible(const UIListItem& row, CxBufferWindow& target, CxRect* saved) {
    CxRect visible;
    if (!row.VisibleRect(&visible) || visible.Width() <= 0 || visible.Height() <= 0)
        return false;
    *saved = target.clip;
    target.clip = *saved & visible;
    // The visible part can still lie outside the clip already set; the old clip then goes back, so
    // a false result needs no cleanup.
    if (!target.clip.IsValid()) {
        target.clip = *saved;
        return false;
    }
    return true;
}

} // namespace ListRowDrawing
