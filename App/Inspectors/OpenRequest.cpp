#include "App/Inspectors/OpenRequest.h"

#include "App/Inspectors/UIInspector.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxPoint.h"

void OpenAtRequest(UIInspector& inspector, const CxMessage& request, UIWindow* fallback, int32 kind) {
    CxPoint point(0, 0);
    request.FindPoint("pos", &point);
    void* window = nullptr;
    request.FindPointer("window", &window);
    UIWindow* host = window != nullptr ? static_cast<UIWindow*>(window) : fallback;
    // A request made over one main tab opens the panel over that tab, even when another shows by now.
    int32 tabMask = 0;
    request.FindInt32("layer_mask", &tabMask);
    // A request may say how the panel opens (whether a shown panel moves to the point).
    request.FindInt32("open_kind", &kind);
    if (host != nullptr)
        OpenInspector(inspector.Link(), host, point, kind, uint32(tabMask));
}
