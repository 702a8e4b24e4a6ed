#pragma once
// The record of one layer animation: a fade of the layer's alpha and a move or resize of its view from
// one frame to another over a duration, optionally closing the layer at the end. It is the cookie of its
// animation entry, which owns it.

#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class UILayer;
class UIWindow;

struct LayerAnimation {
    UILayer* layer = nullptr;
    UIWindow* window = nullptr;
    uint64 duration = 0;
    bool fade = false;
    float alphaFrom = 0;
    float alphaTo = 0;
    bool move = false;
    // Lay the view out at each new size instead of only moving and resizing it.
    bool layOut = false;
    CxRect fromFrame;
    CxRect toFrame;
    bool closeAtEnd = false;
    // With closeAtEnd: the layer's view is deleted too.
    bool deleteView = false;
    bool easeOut = false;
    int32 steps = 0;
};
