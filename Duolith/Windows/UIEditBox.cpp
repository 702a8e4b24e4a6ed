/*
 * Keeps one line of UTF-8 text with two byte offsets, mAnchor and mCaret; the selection is what
 * lies between them, and equal offsets mean there is none. Keys, pastes and mouse input end in the
 * same few Locked helpers, which change the text or the offsets and then call ScrollToCaretLocked
 * to correct mScroll. Hit testing and drawing both go through TextOriginLocked and MeasureLocked,
 * so a click lands on the character painted there. The Locked helpers expect mMutex to be held,
 * and it is not recursive: calling a public method that locks it from one of them would deadlock.
 */
#include "Duolith/Windows/UIEditBox.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/Utf8Text.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Windows/UIClipboard.h"

#include <algorithm>
#include <cmath>

namespace {

// Framework key codes the box acts on.
constexpr uint32 kKeyHome = 1;
constexpr uint32 kKeyEnd = 4;
constexpr uint32 kKeyInsert = 5;
constexpr uint32 kKeyBackspace = 8;
constexpr uint32 kKeyTab = 9;
constexpr uint32 kKeyReturn = 13;
constexpr uint32 kKeyEscape = 27;
constexpr uint32 kKeyLeft = 28;
constexpr uint32 kKeyRight = 29;
constexpr uint32 kKeyDelete = 127;
constexpr uint32 kShift = 0x1;
constexpr uint32 kControl = 0x2;
constexpr uint32 kAlt = 0x4;

// With no face loaded the constructor leaves mFont null; widths then come from a fixed width per
// character and Draw paints no text.
bool FontsAvailable() {
    return CxFontEngine::Instance()->CountFaces() > 0;
}

// The text's own characters: nothing below a space and no delete.
bool IsPrintable(const std::string& text) {
    if (text.empty())
        return false;
    // Bytes are read as unsigned, so the bytes of a character beyond ASCII (0x80 and up) pass; as
    // signed values they would be negative and count as control characters.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

} // namespace

UIEditBox::UIEditBox(const CxRect& rect, const char* text, int32 capacity, uint32 style)
    : mRect(rect), mCapacity(std::max(capacity, 1)), mStyle(style) {
    if (text != nullptr) {
        const std::string whole(text);
        // An initial text past the capacity keeps its beginning, cut between characters.
        mText.assign(whole, 0, size_t(Utf8Text::CutLength(whole.data(), int32(whole.size()), mCapacity)));
    }
    mCaret = int32(mText.size());
    // Select-all puts the anchor at the start and leaves the caret at the end, so the first typed
    // character replaces the whole initial text.
    mAnchor = (style & kStyleSelectAll) ? 0 : mCaret;
    if (FontsAvailable())
        mFont = CxFontEngine::Instance()->DefaultFont();
    std::lock_guard guard(mMutex);
    ScrollToCaretLocked();
}

UIEditBox::~UIEditBox() {
    if (mFont != nullptr)
        mFont->Release();
}

void UIEditBox::SetFont(CxFont* font) {
    if (font == nullptr)
        return;
    std::lock_guard guard(mMutex);
    // The new reference is taken before the old one is dropped: when the same font is set again,
    // releasing first could free it. Widths change with the font, so the scroll is worked out
    // again afterwards.
    font->AddRef();
    if (mFont != nullptr)
        mFont->Release();
    mFont = font;
    ScrollToCaretLocked();
}

CxString UIEditBox::Text() const {
    std::lock_guard guard(mMutex);
    return CxString(mText.c_str());
}

std::string UIEditBox::TextBytes() const {
    std::lock_guard guard(mMutex);
    return mText;
}

int32 UIEditBox::Caret() const {
    std::lock_guard guard(mMutex);
    return mCaret;
}

int32 UIEditBox::Anchor() const {
    std::lock_guard guard(mMutex);
    return mAnchor;
}

std::string UIEditBox::SelectedText() const {
    std::lock_guard guard(mMutex);
    return SelectedLocked();
}

float UIEditBox::ScrollOffset() const {
    std::lock_guard guard(mMutex);
    return mScroll;
}

std::string UIEditBox::SelectedLocked() const {
    const int32 from = std::min(mAnchor, mCaret);
    const int32 to = std::max(mAnchor, mCaret);
    return mText.substr(size_t(from), size_t(to - from));
}

void UIEditBox::SetCaretShown(bool shown) {
    std::lock_guard guard(mMutex);
    mCaretShown = shown;
}

bool UIEditBox::CaretShown() const {
    std::lock_guard guard(mMutex);
    return mCaretShown;
}

void UIEditBox::RestartBlink(int64 now) {
    std::lock_guard guard(mMutex);
    mBlinkStart = now;
    mCaretShown = true;
}

bool UIEditBox::StepBlink(int64 now) {
    std::lock_guard guard(mMutex);
    // Even half periods since the start are shown, odd ones hidden: 400000 after the start gives 0
    // (shown), 700000 gives 1 (hidden), 1000000 gives 2 (shown). A time before the start counts as
    // shown.
    const bool shown = now < mBlinkStart || ((now - mBlinkStart) / kBlinkHalfPeriod) % 2 == 0;
    // The caller repaints only on true, so an unchanged state must report false.
    if (shown == mCaretShown)
        return false;
    mCaretShown = shown;
    return true;
}

// Works in three stages: keys that need no lock, then edits under the lock, then the copy to the
// clipboards once the lock is released. InsertText takes the lock itself, so the paste has to stay
// outside the locked block.
UIEditBox::KeyResult UIEditBox::HandleKey(uint32 keyCode, uint32 modifiers, const std::string& text) {
    const bool shift = (modifiers & kShift) != 0;
    // AltGr reports Control and Alt together and types characters.
    const bool control = (modifiers & kControl) != 0 && (modifiers & kAlt) == 0;
    KeyResult result;
    switch (keyCode) {
    case kKeyReturn:
        result.action = KeyAction::kEnter;
        return result;
    case kKeyEscape:
        result.action = KeyAction::kEscape;
        return result;
    case kKeyTab:
        // Tab is only reported; the text stays as it is.
        result.action = KeyAction::kCharacter;
        result.character = 9;
        return result;
    default:
        break;
    }
    const bool paste = (control && keyCode == 'V') || (shift && keyCode == kKeyInsert);
    if (paste) {
        // Waited for without the box's lock, so drawing goes on meanwhile.
        std::string pasted;
        if (UIClipboard::PasteText(Clipboard::Selection::kClipboard, &pasted))
            InsertText(pasted.data(), pasted.size());
        result.action = KeyAction::kCharacter;
        result.character = 0;
        return result;
    }
    std::string copied;
    bool copy = false;
    {
        std::lock_guard guard(mMutex);
        const int32 length = int32(mText.size());
        switch (keyCode) {
        case kKeyHome:
            MoveCaretLocked(0, shift);
            return result;
        case kKeyEnd:
            MoveCaretLocked(length, shift);
            return result;
        case kKeyLeft:
            // With a selection and no Shift, an arrow collapses it to the edge on its side instead
            // of stepping: with 2 to 6 selected, Left goes to 2 and Right to 6, whichever end the
            // caret was at.
            if (mAnchor != mCaret && !shift)
                MoveCaretLocked(std::min(mAnchor, mCaret), false);
            else
                MoveCaretLocked(Utf8Text::Previous(mText.data(), length, mCaret), shift);
            return result;
        case kKeyRight:
            if (mAnchor != mCaret && !shift)
                MoveCaretLocked(std::max(mAnchor, mCaret), false);
            else
                MoveCaretLocked(Utf8Text::Next(mText.data(), length, mCaret), shift);
            return result;
        case kKeyBackspace:
            // With nothing selected, the anchor steps one whole character back to make a
            // selection, so a single delete path serves both cases and a multi-byte character goes
            // in one piece.
            if (mAnchor == mCaret)
                mAnchor = Utf8Text::Previous(mText.data(), length, mCaret);
            DeleteSelectionLocked();
            result.action = KeyAction::kCharacter;
            result.character = 8;
            return result;
        case kKeyDelete:
            if (mAnchor == mCaret)
                mAnchor = Utf8Text::Next(mText.data(), length, mCaret);
            DeleteSelectionLocked();
            result.action = KeyAction::kCharacter;
            result.character = 127;
            return result;
        default:
            break;
        }
        // Text that arrives with a Control combination is never inserted, even when it is
        // printable. AltGr has cleared control above and reaches the printable branch.
        if (control) {
            if (keyCode == 'A') {
                mAnchor = 0;
                mCaret = length;
                ScrollToCaretLocked();
                result.action = KeyAction::kCharacter;
                result.character = 1;
                return result;
            }
            if (keyCode == 'C' || keyCode == 'X' || (keyCode == kKeyInsert && !shift)) {
                // Copied out under the lock and before the cut erases it; the clipboard gets it
                // after the block. An empty selection leaves both clipboards as they were.
                copied = SelectedLocked();
                copy = !copied.empty();
                if (keyCode == 'X')
                    DeleteSelectionLocked();
                result.action = KeyAction::kCharacter;
                result.character = keyCode == 'X' ? 24 : 3;
            } else {
                return result;
            }
        } else if (IsPrintable(text)) {
            InsertLocked(text);
            result.action = KeyAction::kCharacter;
            // Only the first byte is reported: a typed é is the bytes C3 A9 and gives 0xC3.
            result.character = static_cast<uint8>(text[0]);
            return result;
        } else {
            return result;
        }
    }
    if (copy) {
        UIClipboard::CopyText(Clipboard::Selection::kClipboard, copied);
        UIClipboard::CopyText(Clipboard::Selection::kPrimary, copied);
    }
    return result;
}

bool UIEditBox::InsertText(const char* data, size_t size) {
    // mCapacity is set only by the constructor, so it can be read before the lock is taken.
    const std::string line = Utf8Text::OneLine(data, size, mCapacity);
    std::lock_guard guard(mMutex);
    return InsertLocked(line);
}

// Expects text that is already one line: InsertText converts it and HandleKey lets only printable
// text through.
bool UIEditBox::InsertLocked(const std::string& text) {
    const bool hadSelection = mAnchor != mCaret;
    // The selection goes first, so its bytes count as room: a full box of 10 bytes with 4 selected
    // takes 4 new ones.
    DeleteSelectionLocked();
    const int32 room = mCapacity - int32(mText.size());
    // What does not fit is dropped whole characters at a time.
    const int32 fits = Utf8Text::CutLength(text.data(), int32(text.size()), room);
    if (fits > 0)
        mText.insert(size_t(mCaret), text, 0, size_t(fits));
    mCaret += fits;
    mAnchor = mCaret;
    ScrollToCaretLocked();
    // Replacing a selection counts as a change even if none of the new text fitted, since the
    // selected text has gone.
    return fits > 0 || hadSelection;
}

void UIEditBox::DeleteSelectionLocked() {
    const int32 from = std::min(mAnchor, mCaret);
    const int32 to = std::max(mAnchor, mCaret);
    if (to > from)
        mText.erase(size_t(from), size_t(to - from));
    // Both offsets must be reset after the erase, or one of them could point past the end of the
    // shortened text. With no selection this changes nothing.
    mCaret = mAnchor = from;
    ScrollToCaretLocked();
}

void UIEditBox::MoveCaretLocked(int32 position, bool extend) {
    mCaret = std::clamp(position, 0, int32(mText.size()));
    // Extending leaves the anchor where the selection began; otherwise it follows the caret and
    // the selection ends.
    if (!extend)
        mAnchor = mCaret;
    ScrollToCaretLocked();
}

// Gives the width of the first length bytes, measured from the start of the text. Positions inside
// the line are always such prefix widths, so length has to fall between characters.
float UIEditBox::MeasureLocked(int32 length) const {
    length = std::clamp(length, 0, int32(mText.size()));
    if (length == 0)
        return 0;
    if (mFont != nullptr) {
        int32 width = 0, height = 0;
        CxFontEngine::Instance()->MeasureText(mText.data(), length, mFont, &width, &height);
        return float(width);
    }
    return float(Utf8Text::CountCharacters(mText.data(), length)) * TextMeasure::kCharacterWidth;
}

float UIEditBox::TextOriginLocked() const {
    const float inner = mRect.Width() - 2 * kTextPadding;
    // Centring applies only while the text fits, and mScroll plays no part then. With left 100,
    // width 104 and padding 2, inner is 100; a text 41 wide starts at 100 + 2 + floor(29.5) = 131.
    // A wider text falls through to the scrolled origin.
    if (mStyle & kStyleCentred) {
        const float width = MeasureLocked(int32(mText.size()));
        if (width <= inner)
            return mRect.left + kTextPadding + std::floor((inner - width) / 2);
    }
    return mRect.left + kTextPadding - mScroll;
}

void UIEditBox::ScrollToCaretLocked() {
    // One less than the room TextOriginLocked uses, which leaves space for the one-pixel caret
    // after the last character.
    const float inner = std::max(mRect.Width() - 2 * kTextPadding - 1, 0.0f);
    const float caret = MeasureLocked(mCaret);
    const float whole = MeasureLocked(int32(mText.size()));
    // Scrolls just far enough to bring the caret to the edge it passed. With inner 99, a text 150
    // wide and the caret at its end, the scroll becomes 51; moving the caret to 30 then brings it
    // to 30.
    if (caret - mScroll > inner)
        mScroll = caret - inner;
    if (caret < mScroll)
        mScroll = caret;
    // No empty room after the text while it is scrolled.
    mScroll = std::clamp(mScroll, 0.0f, std::max(whole - inner, 0.0f));
    mScroll = std::min(mScroll, caret);
}

// Finds the character boundary nearest to x by comparing with the middle of each character. With
// characters 10 wide, a local x of 14 is past the first middle (5) but before the second (15), so
// the caret goes between the two. Left of the text gives 0, right of it the length.
int32 UIEditBox::OffsetAtLocked(float x) const {
    const float local = x - TextOriginLocked();
    const int32 length = int32(mText.size());
    int32 position = 0;
    float left = 0;
    while (position < length) {
        const int32 next = Utf8Text::Next(mText.data(), length, position);
        const float right = MeasureLocked(next);
        if (local < (left + right) / 2)
            return position;
        position = next;
        left = right;
    }
    return length;
}

void UIEditBox::Press(CxPoint point, int32 clicks, bool extend) {
    std::lock_guard guard(mMutex);
    // A double click selects everything, whatever extend says.
    if (clicks >= 2) {
        mAnchor = 0;
        mCaret = int32(mText.size());
        ScrollToCaretLocked();
        return;
    }
    MoveCaretLocked(OffsetAtLocked(point.x), extend);
}

void UIEditBox::DragTo(CxPoint point) {
    std::lock_guard guard(mMutex);
    float x = point.x;
    // Beyond an edge the text scrolls one character at a time.
    if (x < mRect.left)
        x = TextOriginLocked() + MeasureLocked(Utf8Text::Previous(mText.data(), int32(mText.size()), mCaret));
    else if (x >= mRect.right)
        x = TextOriginLocked() + MeasureLocked(Utf8Text::Next(mText.data(), int32(mText.size()), mCaret)) + 1;
    MoveCaretLocked(OffsetAtLocked(x), true);
}

void UIEditBox::Draw(CxBufferWindow& target, CxRect area) {
    std::lock_guard guard(mMutex);
    // The caller's clip is restored at the end. The early return below comes before the clip is
    // changed, so it has nothing to put back.
    const CxRect saved = target.clip;
    CxRect clip = saved & area & mRect;
    if (!clip.IsValid()) {
        return;
    }
    target.clip = clip;
    FillRect(target, mRect, kFillCopy, kBackgroundColor);
    const float origin = TextOriginLocked();
    float lineHeight = TextMeasure::kLineHeight;
    if (mFont != nullptr)
        lineHeight = CxFontEngine::Instance()->FontHeight(mFont);
    // Centres the line and rounds down to a whole pixel: top 10, height 20 and a line height of 13
    // give floor(13.5) = 13.
    const float top = std::floor(mRect.top + (mRect.Height() - lineHeight) / 2);
    const int32 from = std::min(mAnchor, mCaret);
    const int32 to = std::max(mAnchor, mCaret);
    const float selectionLeft = origin + MeasureLocked(from);
    const float selectionRight = origin + MeasureLocked(to);
    // The bar stops one pixel short of the top and bottom edges, where the border lines go.
    if (to > from)
        FillRect(target, CxRect(selectionLeft, mRect.top + 1, selectionRight, mRect.bottom - 1), kFillCopy,
                 kSelectionColor);
    if (mFont != nullptr && !mText.empty()) {
        CxFontEngine* engine = CxFontEngine::Instance();
        const int32 boxWidth = int32(std::ceil(MeasureLocked(int32(mText.size())))) + 1;
        const int32 boxHeight = int32(std::ceil(lineHeight));
        engine->DrawString(mText.data(), int32(mText.size()), mFont, boxWidth, boxHeight, kTextColor, &target,
                           int32(origin), int32(top));
        if (to > from) {
            // The selected part again, light on the selection.
            target.clip = clip & CxRect(selectionLeft, mRect.top, selectionRight, mRect.bottom);
            // The selected part may be scrolled wholly out of view, which leaves no valid clip to
            // draw in.
            if (target.clip.IsValid())
                engine->DrawString(mText.data() + from, to - from, mFont, boxWidth, boxHeight,
                                   kSelectedTextColor, &target, int32(selectionLeft), int32(top));
            target.clip = clip;
        }
    }
    // A selection hides the caret, even in the shown half of its blink.
    if (mCaretShown && from == to) {
        const float x = std::floor(origin + MeasureLocked(mCaret));
        FillRect(target, CxRect(x, top, x + 1, top + lineHeight), kFillCopy, kCaretColor);
    }
    // Drawn last, because scrolled text can reach into the padding and would otherwise paint over
    // the edge lines.
    if (mStyle & kStyleBorder) {
        FillRect(target, CxRect(mRect.left, mRect.top, mRect.right, mRect.top + 1), kFillCopy, kBorderColor);
        FillRect(target, CxRect(mRect.left, mRect.bottom - 1, mRect.right, mRect.bottom), kFillCopy,
                 kBorderColor);
        FillRect(target, CxRect(mRect.left, mRect.top, mRect.left + 1, mRect.bottom), kFillCopy,
                 kBorderColor);
        FillRect(target, CxRect(mRect.right - 1, mRect.top, mRect.right, mRect.bottom), kFillCopy,
                 kBorderColor);
    }
    target.clip = saved;
}
