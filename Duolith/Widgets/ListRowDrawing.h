#pragma once
// What the list rows that draw themselves share: their size-to-content flags, and drawing only inside
// the part of the row the list shows.

#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class CxBufferWindow;
class UIListItem;

namespace ListRowDrawing {

// Flags that copy the preferred width and height into the size limits.
constexpr uint32 kCopyMinWidth = 0x40000;
constexpr uint32 kCopyMinHeight = 0x80000;
constexpr uint32 kCopyMaxWidth = 0x100000;
constexpr uint32 kCopyMaxHeight = 0x200000;

// The flags' copies of the preferred size, then the size rules.
void FollowPreferredSize(UIListItem& row);
// Narrows the target's clip to the row's visible part and returns the clip to restore; false (the clip
// left as it was) when no part of the row shows.
bool ClipToVisible(const UIListItem& row, CxBufferWindow& target, CxRect* saved);

} // namespace ListRowDrawing
