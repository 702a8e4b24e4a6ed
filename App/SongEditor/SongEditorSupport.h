#pragma once
// Small tables and routines beside the song editor: the view lock for a scope, the arrangement forms that
// track generation orders phrases by, the tinting of the top bar's icons, and the text of a workflow choice.

#include "CORVEX/UtilityKit/CxTypes.h"

#include "CORVEX/UtilityKit/CxPoint.h"

class CxBufferWindow;
class Song;
class UIWindow;

// The pointer for a tracking loop: false once every button is up or the window is going away.
bool StillPressed(UIWindow* window, CxPoint* now);

// Holds the window's view lock for a scope when the window gives it.
class ViewsHeld {
public:
    explicit ViewsHeld(UIWindow* window);
    ~ViewsHeld();
    ViewsHeld(const ViewsHeld&) = delete;
    ViewsHeld& operator=(const ViewsHeld&) = delete;
    bool Held() const { return mHeld; }

private:
    UIWindow* mWindow;
    bool mHeld;
};

// A form is a length byte followed by one phrase index per byte (0 = the first phrase). The list for a
// phrase count ends with a null entry. Counts below 2 give the single form of one phrase, 2 to 8 their
// lists, anything else null (count untouched).
const uint8* const* ArrangementFormsFor(int32 phrases, int32* count = nullptr);

// The tint of the top bar's icons: the colour manager's "Global Selection Active", or 0xFF0B95FF
// without a manager.
uint32 IconTintColor();
// Every pixel whose colour is pure black (TintBlackPixels) or pure white (TintWhitePixels) takes the
// tint's colour and keeps its alpha.
void TintBlackPixels(CxBufferWindow& bitmap);
void TintWhitePixels(CxBufferWindow& bitmap);

// The text of a workflow choice in one buffer that every call overwrites; an unknown choice leaves the
// previous text.
const char* WorkflowLabel(int32 choice, int32 melodyTrackId, Song* song);
