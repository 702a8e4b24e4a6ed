#pragma once
// Small tables and routines beside the song editor: the arrangement forms that track generation orders
// phrases by, the tinting of the top bar's icons, and the text of a workflow choice. The view lock for a
// scope is Duolith's UIViewLock, included for the editor's files.

#include "CORVEX/UtilityKit/CxTypes.h"

#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxPoint.h"
#include "Duolith/Windows/UIViewLock.h"

class CxBufferWindow;
class Song;
class UIWindow;

// One command's edit of the composition: the window's view lock, then the song lock, for the scope. The
// window thread paints and the player renders from the composition meanwhile, and every thread takes the
// two in that order. A thread that already holds the song lock takes only that again: it must never wait
// for the views. Held() is false when either was refused (the window going, the composition torn down);
// without a song there is nothing to hold and Held() is true.
class SongEditHold {
public:
    SongEditHold(UIWindow* window, Song* song);
    SongEditHold(const SongEditHold&) = delete;
    SongEditHold& operator=(const SongEditHold&) = delete;
    bool Held() const { return mHeld; }

private:
    UIViewLock mViews;
    CxAutoLock mSong;
    bool mHeld;
};

// The pointer for a tracking loop: false once every button is up or the window is going away.
bool StillPressed(UIWindow* window, CxPoint* now);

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
