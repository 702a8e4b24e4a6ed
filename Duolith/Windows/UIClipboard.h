#pragma once
// Text copy and paste for the edit box through the system clipboards. A copy hands the text to the
// clipboard, which keeps it after the edit has gone; a paste waits for the owner's answer at most
// kPasteWait microseconds of the program's clock, so a program that never answers costs one second.

#include "CORVEX/UtilityKit/CxTypes.h"
#include "Platform/Clipboard.h"

#include <string>

class UIClipboard {
public:
    static constexpr int64 kPasteWait = 1000000;

    // False without a window system.
    static bool CopyText(Clipboard::Selection selection, const std::string& text);
    // True with the owner's text; false when nobody owns the selection, the owner gave none or its
    // answer did not come in time.
    static bool PasteText(Clipboard::Selection selection, std::string* text);
};
