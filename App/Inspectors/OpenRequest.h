#pragma once
// The inspectors' 'open' requests: "pos" and "window" say where the page opens.

#include "CORVEX/UtilityKit/CxTypes.h"

class CxMessage;
class UIInspector;
class UIWindow;

// Opens the inspector's page at the request's "pos" in its "window", else in the fallback window, over
// the main tab of its "layer_mask" when it names one.
void OpenAtRequest(UIInspector& inspector, const CxMessage& request, UIWindow* fallback, int32 kind);
