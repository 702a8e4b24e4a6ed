#pragma once
// The one-line text editor a window lays over a rectangle of its client area while a text is typed in
// place: the text (UTF-8, at most its capacity in bytes, always cut between characters), a caret, a
// selection made with the mouse or Shift and the arrows, Home, End, Backspace, Delete, Ctrl+A, C, X and
// V through the system clipboards, and a horizontal scroll that keeps the caret in view.
//
// The box only edits and draws; its window decides what Enter, Escape and every change mean (see
// UIWindow::StartTextEdit). Keys come on the window thread, presses on the mouse worker and drawing
// under the view lock: the box guards its state with a lock of its own, never held while it waits for the
// clipboard.

#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <mutex>
#include <string>

class CxBufferWindow;
class CxFont;

class UIEditBox {
public:
    // Style bits.
    static constexpr uint32 kStyleSingleLine = 0x1;
    static constexpr uint32 kStyleBorder = 0x40;
    static constexpr uint32 kStyleSelectAll = 0x200;
    static constexpr uint32 kStyleCentred = 0x1000;
    // The capacity a window's in-place edit gives its box.
    static constexpr int32 kWindowCapacity = 4095;
    // Room between the box's edge and its text.
    static constexpr float kTextPadding = 2.0f;

    // What a key did, for the window to report.
    enum class KeyAction { kNone, kCharacter, kEnter, kEscape };
    struct KeyResult {
        KeyAction action = KeyAction::kNone;
        // The character reported with kCharacter: the typed character's byte (its first byte for a
        // character beyond ASCII), 8 Backspace, 9 Tab, 127 Delete, the control character of Ctrl+A, C
        // and X, 0 for a paste.
        uint8 character = 0;
    };

    // The rectangle in client coordinates; the text is cut to the capacity (at least 1 byte).
    UIEditBox(const CxRect& rect, const char* text, int32 capacity, uint32 style);
    ~UIEditBox();
    UIEditBox(const UIEditBox&) = delete;
    UIEditBox& operator=(const UIEditBox&) = delete;

    // Draws the text in the font (a reference is held); null is the default font.
    void SetFont(CxFont* font);

    CxString Text() const;
    std::string TextBytes() const;
    CxRect Rect() const { return mRect; }
    uint32 Style() const { return mStyle; }
    int32 Capacity() const { return mCapacity; }
    // Byte offsets, always between characters; the selection runs between anchor and caret.
    int32 Caret() const;
    int32 Anchor() const;
    std::string SelectedText() const;
    float ScrollOffset() const;

    // A key with the framework's key code, the modifier bits (0x1 Shift, 0x2 Ctrl) and the UTF-8 text it
    // typed (empty for keys that type nothing). Ctrl+V waits for the clipboard.
    KeyResult HandleKey(uint32 keyCode, uint32 modifiers, const std::string& text);
    // Replaces the selection with the text made one line (see Utf8Text::OneLine), as much of it as the
    // capacity leaves room for. False when nothing changed.
    bool InsertText(const char* data, size_t size);
    // A press in client coordinates: places the caret (Shift extends the selection; two clicks select
    // everything).
    void Press(CxPoint point, int32 clicks, bool extend);
    // The pointer moved with the button down: the selection follows it, scrolling at the edges.
    void DragTo(CxPoint point);

    // The caret is drawn while shown; blinking turns it off and on.
    void SetCaretShown(bool shown);
    bool CaretShown() const;
    // Blinking on the program's clock (SystemTime microseconds): shown for half a period from the last
    // restart (the box opening, a key), hidden for the next half, and so on.
    static constexpr int64 kBlinkHalfPeriod = 500000;
    void RestartBlink(int64 now);
    // True when the caret's visibility changed at that time.
    bool StepBlink(int64 now);

    // Draws the box (background, selection, text, caret, border) into the target, clipped to area.
    void Draw(CxBufferWindow& target, CxRect area);

    // Colours.
    static constexpr uint32 kBackgroundColor = 0xFFFFFFFF;
    static constexpr uint32 kTextColor = 0xFF000000;
    static constexpr uint32 kSelectionColor = 0xFF3A80D8;
    static constexpr uint32 kSelectedTextColor = 0xFFFFFFFF;
    static constexpr uint32 kBorderColor = 0xFF000000;
    static constexpr uint32 kCaretColor = 0xFF000000;

private:
    // Callers hold mMutex.
    float MeasureLocked(int32 length) const;
    int32 OffsetAtLocked(float x) const;
    float TextOriginLocked() const;
    void ScrollToCaretLocked();
    void MoveCaretLocked(int32 position, bool extend);
    void DeleteSelectionLocked();
    bool InsertLocked(const std::string& text);
    std::string SelectedLocked() const;

    mutable std::mutex mMutex;
    CxRect mRect;
    std::string mText;
    int32 mCapacity;
    uint32 mStyle;
    CxFont* mFont = nullptr;
    int32 mCaret = 0;
    int32 mAnchor = 0;
    float mScroll = 0;
    bool mCaretShown = true;
    int64 mBlinkStart = 0;
};
