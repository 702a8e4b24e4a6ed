#pragma once
// Opens the track page for a track of the running program, as the song editor's header click does, and
// waits until it is shown and drawn; waits for a page's own thread and the window to settle.
#include "App/Inspectors/TrackInspector.h"
#include "App/Inspectors/UIInspector.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/UIDriver.h"

// The inspector's panel has faded in and stopped moving, read under the window's view lock.
inline bool PanelFadedInAndStill(UIWindow* window, UIInspector* inspector) {
    if (!window->LockViews())
        return false;
    float alpha = 0;
    const bool shown = PanelLinkIsShown(inspector->Link()) &&
                       window->GetLayerInfo(inspector->Link().layer, nullptr, &alpha, nullptr, nullptr) &&
                       alpha >= 1.0f && !window->IsLayerAnimating(inspector->Link().layer);
    window->UnlockViews();
    return shown;
}

inline bool OpenTrackPage(UIWindow* window, TrackInspector* page, Track* track) {
    CxMessage open(TrackInspector::kOpen);
    open.AddPointer("track", track);
    open.AddPointer("window", window);
    open.AddPoint("pos", CxPoint(300, 120));
    page->PostMessage(&open, true, 0);
    return UIDriver::WaitUntil([&] { return PanelLinkIsShown(page->Link()); }) && UIDriver::WaitIdle(window);
}

// The page's looper and the window both idle, twice in a row (each may hand the other work): the page's
// thread rebuilds its tabs after what the window shows, and a press on a button it then replaces is lost.
inline bool SettlePage(UIWindow* window, UIInspector* page) {
    const auto pageIdle = [&] { return page->Looper() == nullptr || page->Looper()->IsIdle(); };
    for (int32 round = 0; round < 2; ++round)
        if (!UIDriver::WaitUntil(pageIdle) || !UIDriver::WaitIdle(window))
            return false;
    return pageIdle();
}
