#pragma once
// The small docked panel that asks the user for input: the caller's content (typically a label and a
// text field named "labl") above "Cancel" and "OK". The callback hears the button pressed (1 "OK",
// 2 "Cancel") before the panel closes; the panel, its content and the callback go when it has closed.

#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>

class Context;
class CxMessage;
class UIInspector;
class UIView;
class UIWindow;

namespace UserInput {
// Buttons mask.
constexpr int32 kOk = 0x1;
constexpr int32 kCancel = 0x2;
constexpr int32 kOkButton = 1;
constexpr int32 kCancelButton = 2;
constexpr uint32 kButton = FourCC("butt");
constexpr uint32 kBorderColor = 0xFF089EFD;
constexpr float kBorderWidth = 3.0f;
} // namespace UserInput

// Opens the panel "userinput" over host, a child of the root of parent. The point is in host
// coordinates; with both coordinates negative the panel is centred, 200 left of and 70 above the
// host's middle. The panel takes the content. Returns the panel, which deletes itself once closed.
UIInspector* ShowUserInputPanel(Context* parent, UIWindow* host, const char* title, int32 buttons,
                                UIView* content, CxPoint point, std::function<void(int32 which)> callback);
// The message hook of a floating panel that needs nothing but its own deletion once it has closed: for
// 'cls!' the panel (an inspector; nothing for none) is deleted and 1 returned; 0 for other codes, which
// the panel then handles itself.
int32 DeletePanelOnClose(Context* panel, CxMessage* message);
// The panel's message handling: 'butt', 'cls!' and 'opn!'.
int32 UserInputMessageHook(Context* inspector, CxMessage* message);
