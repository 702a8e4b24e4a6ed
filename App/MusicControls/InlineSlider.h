#pragma once
// A value slider that is not a view: a record a host view paints and tracks inside a rectangle of its own
// choosing (the small sliders of a row, say). Paint draws the record; Track runs the mouse interaction
// from a press until the release. The host keeps the records and decides where they are.

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>

class CxBufferWindow;
class UIWindow;
class CxPoint;
class CxRect;

struct InlineSlider {
    using ChangeFunction = std::function<void(InlineSlider* slider, int32 event, float value)>;

    float value = 0;
    float minimum = 0;
    float maximum = 1;
    // Colour values or colour role references.
    uint32 background = 0x1E0000;
    uint32 bar = 0x1F0000;
    uint32 text = 0x370000;
    // When set, the value is read from it at every paint.
    const float* liveValue = nullptr;
    // The name at the left, or the printf format of the value when format is empty.
    CxString label;
    // The value's format with the slider tokens; empty for none.
    CxString format;
    // Press 1, drag 0, release 2 (only when the value moved since the press).
    ChangeFunction changed;
    // The host's own; not used here.
    std::function<void()> hostFunction;

    // The background, the bar up to the value (not limited to the range) and the texts; true.
    static bool Paint(InlineSlider& slider, const CxRect& rect, CxBufferWindow& target);
    // From a press at the point until the release; the value always stays within the range, and is whole
    // when the range is wider than 1. The secondary button (2) moves at a fiftieth of the pointer. True.
    static bool Track(InlineSlider& slider, const CxRect& rect, UIWindow* window, CxPoint press,
                      uint32 buttons, int32 clicks);
    // The value under a window x of the rectangle.
    float ValueAt(const CxRect& rect, float x) const;
};
