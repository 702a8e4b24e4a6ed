#pragma once
// The song editor's small pop-ups share one look: a panel with a pointer, edged and rounded by the
// theme's modal pop-up entries, and texts in the theme's normal text colour.

#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>

class UICalloutView;
class UIControl;
class UILayer;
class UITextView;
class UIView;
class UIWindow;

namespace PopupFrame {

// A column panel with its pointer on the side (UICalloutView's sides) at its start, 12 pixels long.
UICalloutView* Make(int32 side);
// The text in the system font, or the bold one.
UITextView* Text(const char* text, bool bold);
// A text link: a face-less control in the link colours that runs the action when clicked.
UIControl* Link(const char* text, std::function<void(UIControl*)> action);
// The content column of a master-track value pop-up: a 2-pixel spacer and the header, the bold title
// followed by " (as defined in <path>)".
UIView* ValueContent(const char* title, const char* path);
// The panel's preferred size, kept to the window's height when it is taller and holds a fitted scroll view
// (which then scrolls, its bar beside the rows).
void FittedSize(UIWindow* window, UIView* panel, float* width, float* height);
// Fits the frame to the window (never above its top, moved up at its bottom, the pointer sliding at the
// sides) and opens it as a modal layer with its pointer's tip at the anchor; null (the frame deleted) when
// the window refuses the layer.
UILayer* Open(UIWindow* window, UICalloutView* frame, CxPoint anchor);
// Sizes the panel to what it prefers and opens it as a layer of the window with the pointer's tip at the
// anchor (window coordinates), kept inside the window: below its top, above its bottom, and sideways for a
// pointer on the top or bottom edge, which then slides back to keep pointing at the anchor. A panel pointing
// left that would have to move left is not opened and sets noRoom (the caller may try another side). On
// failure the panel stays the caller's.
UILayer* Open(UIWindow* window, UICalloutView* panel, CxPoint anchor, uint32 layerFlags,
              bool* noRoom = nullptr);

} // namespace PopupFrame
