#pragma once
// PanelLink: a small context that owns one floating panel view while a window shows it as a layer (the
// token help, the credits and history panels). It places the panel at a point or centred, gives it a close
// mark, fades or zooms it in, and takes it away on 'clos'. When the layer closes the link is finished:
// it is deleted later, by the next link made or by its parent, never inside its own close callback or
// delivery.

#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>

class UILayer;
class UIView;
class UIWindow;

class PanelLink : public Context {
public:
    static constexpr uint32 kClose = FourCC("clos");
    // Flags.
    static constexpr int32 kCloseMark = 1;
    static constexpr int32 kFadeIn = 2;
    static constexpr int32 kZoomIn = 4;
    static constexpr int32 kFadeOut = 8;
    static constexpr int32 kZoomOut = 16;
    static constexpr uint32 kPlaceCentred = 0x20;
    // The layer goes in the window's upper band, over the pop-ups of that band it was opened from.
    static constexpr int32 kUpperBand = 0x40;
    // A note over another panel: the window keeps its colours (a modal panel without this greys it out),
    // presses and help reach the panel below, and a press outside both closes them together.
    static constexpr int32 kNoteOverPanel = 0x80;

    // Finished links are deleted first.
    PanelLink(Context* parent, const char* name);
    ~PanelLink() override;

    int32 MessageReceived(CxMessage* message) override;
    // The link owns the view until the layer shows it; the view's controls post to the link.
    void SetView(UIView* view);
    void Show(UIWindow* window, CxPoint point, uint32 placement, float alpha, uint32 layerMask);
    // Removes the layer (animated as the flags ask).
    void Close();

    int32 flags = 0;
    UIView* View() const { return mView; }
    UILayer* Layer() const { return mLayer; }
    UIWindow* Window() const { return mWindow; }
    bool IsFinished() const { return mFinished.load(); }
    // Deletes the links whose layer has closed.
    static void DeleteFinished();
    // The open link of that name below the context, or null.
    static PanelLink* FindOpen(Context* under, const char* name);
    static int32 CountOpen(Context* under, const char* name);

private:
    void LayerClosed();

    UIView* mView = nullptr;
    UILayer* mLayer = nullptr;
    UIWindow* mWindow = nullptr;
    std::atomic<bool> mFinished{false};
};
