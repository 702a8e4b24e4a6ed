#pragma once
// Opens the track page for a track of the running program, as the song editor's header click does, and
// waits until it is shown and drawn.
#include "App/Inspectors/TrackInspector.h"
#include "App/Inspectors/UIInspector.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/UIDriver.h"

inline bool OpenTrackPage(UIWindow* window, TrackInspector* page, Track* track) {
    CxMessage open(TrackInspector::kOpen);
    open.AddPointer("track", track);
    open.AddPointer("window", window);
    open.AddPoint("pos", CxPoint(300, 120));
    page->PostMessage(&open, true, 0);
    return UIDriver::WaitUntil([&] { return PanelLinkIsShown(page->Link()); }) && UIDriver::WaitIdle(window);
}
