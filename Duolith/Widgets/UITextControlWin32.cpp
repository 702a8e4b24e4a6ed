/*
 * Lays out, paints and edits a labelled one-line text box. ApplyTextAreaRule derives the box from
 * the frame, the label and the border, and painting, hit testing and the edit box all read the
 * result. A press goes through MouseDown to OpenEdit, which numbers the edit and hands the window
 * two callbacks; Typed then receives the characters and Completed the end, stores a committed text
 * and tells the owner through NotifyEnd. The shown text and the edit bookkeeping belong to mLock,
 * while the box itself is read under the window's view lock. The window is called and the owner's
 * callbacks are run with mLock released, except when the window's texts and serials are read or a
 * message is posted.
 */
#include "Duolith/Widgets/UITextControlWin32.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/Utf8Text.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/FacePainter.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Widgets/TextHistory.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr uint32 kRoleNormalText = 0xF30000;
constexpr uint32 kRoleFieldText = 0xEA0000;
constexpr uint32 kRoleFieldTextSelected = 0xEB0000;
constexpr uint32 kRoleFieldBackground = 0xE80000;
constexpr uint32 kRoleFieldBackgroundSelected = 0xE90000;
constexpr uint32 kRoleFieldBorder = 0xEC0000;
constexpr uint32 kRoleFieldBorderSelected = 0xED0000;
constexpr uint32 kRoleSelectionActive = 0xF10000;
constexpr const char* kErrorText = "<error>";

bool FontsAvailable() {
    return CxFontEngine::Instance()->CountFaces() > 0;
}

// A role resolved by the colour manager; the fallback without one.
CxColor RoleColour(uint32 role, CxColor fallback) {
    // A value up to 0xFFFFFF has a zero alpha byte and counts as unresolved: 0xF30000 gives the
    // fallback, 0xFF102030 is used as it is.
    const uint32 colour = ColorManager::Resolve(role);
    return colour > 0xFFFFFF ? colour : fallback;
}

CxColor Disabled(CxColor colour) {
    // The window's default disabled tint: no tint colour, alpha 0x80.
    return BlendColorAlpha(colour, 0, 0x80);
}

// Height of one text line plus 3 units, and 2 more for a border. With ascent 10, descent -3 and
// leading 1 the font height is 10 + 3 + 1 = 14, so a bordered line is 19. Without font faces the
// fixed TextMeasure height stands in.
float LineHeightOf(CxFont* font, bool border) {
    float height = TextMeasure::kLineHeight;
    if (FontsAvailable()) {
        CxFontEngine* engine = CxFontEngine::Instance();
        CxFont* used = font;
        CxFont* temporary = nullptr;
        if (used == nullptr)
            used = temporary = engine->DefaultFont();
        int32 ascent = 0, descent = 0, leading = 0;
        if (used != nullptr) {
            used->GetHeight(&ascent, &descent, &leading);
            height = float(ascent - descent + leading);
        }
        // The reference from DefaultFont was taken here and is given back here; a font passed in
        // stays the caller's.
        if (temporary != nullptr)
            temporary->Release();
    }
    return height + 3 + (border ? 2 : 0);
}

} // namespace

UITextControlWin32::UITextControlWin32(const CxRect& frame, const char* name, const char* label,
                                       float labelWidth, uint32 flags, const CxMessage* message)
    : UIView(frame, name, 0, 1, 6000, 1, 6000, 0, 0) {
    // With a null message mMessage stays empty, and PostNotification then returns without posting.
    if (message != nullptr)
        mMessage = std::make_unique<CxMessage>(*message);
    Construct(frame, label, labelWidth, flags);
}

UITextControlWin32::UITextControlWin32(const CxRect& frame, const char* name, const char* label,
                                       float labelWidth, uint32 flags, FieldFunction done,
                                       FieldFunction changed)
    : UIView(frame, name, 0, 1, 6000, 1, 6000, 0, 0), mDone(done), mChanged(changed) {
    Construct(frame, label, labelWidth, flags);
    // Without a label the measured line height gives way to a fixed one. The base height rule from
    // Construct has to run again because it used the measured value.
    if (label == nullptr)
        mLineHeight = (flags & kFlagBorder) ? 15 : 13;
    if ((flags & kFlagLineHeight) || mLineHeight > mBaseHeight)
        mBaseHeight = mLineHeight;
}

UITextControlWin32::UITextControlWin32(const char* label, float labelWidth, uint32 flags)
    : UIView(CxRect(0, 0, 1, 1), nullptr, 0, 1, 6000, 1, 6000, 0, 0) {
    Construct(CxRect(0, 0, 1, 1), label, labelWidth, flags);
}

void UITextControlWin32::Construct(const CxRect& frame, const char* label, float labelWidth, uint32 flags) {
    // One byte more than the capacity, for the terminating zero.
    mEditBuffer = std::make_unique<char[]>(kEditCapacity + 1);
    mFieldFlags = flags;
    mLabelWidth = labelWidth;
    mLabelPosition = (flags & kFlagLabelAbove) ? 1 : 0;
    if (label != nullptr)
        mLabel = std::make_unique<CxTextLayout>(label, nullptr, 0xFF000000);
    mText = std::make_unique<CxTextLayout>("", nullptr, 0xFF000000);
    // The frame's size at construction becomes the base for the preferred size; later resizing
    // leaves it alone. A width under 10 counts as 10.
    mBaseWidth = std::max(10.0f, frame.Width());
    mBaseHeight = frame.Height();
    // Comes after mLabel is made, since the label's font sets the line height.
    mLineHeight = LineHeightOf(mLabel ? mLabel->Font() : nullptr, (flags & kFlagBorder) != 0);
    // With a line height of 18, a frame 12 high gets base height 18. A frame 30 high keeps 30,
    // unless kFlagLineHeight forces it to 18.
    if ((flags & kFlagLineHeight) || mLineHeight > mBaseHeight)
        mBaseHeight = mLineHeight;
    SetFlags(kViewFlags);
    // Needs the label, its width and position and the field flags, so it stays last.
    ApplyTextAreaRule();
}

UITextControlWin32::~UITextControlWin32() {
    // Set first, so that a Typed or Completed arriving from now on returns before it touches the
    // text or calls the owner.
    mDestroying.store(true);
    uint64 edit = 0;
    UIWindow* window = nullptr;
    {
        // The serial and window are copied out so that the window is called below with mLock free.
        CxLockGuard guard(mLock);
        edit = mWindowEdit;
        window = mEditWindow;
    }
    // Only this field's own edit: another field's edit open in the window stays open.
    if (window != nullptr && edit != 0) {
        window->AbandonTextEdit(edit);
        // OpenEdit switched help off, and an abandoned edit has no completion to switch it on
        // again.
        window->EnableHelp(true);
    }
}

// Leaves both sizes at 0 without a label. Neither pointer may be null.
void UITextControlWin32::MeasureLabel(float* width, float* height) const {
    *width = *height = 0;
    if (!mLabel)
        return;
    if (!FontsAvailable()) {
        *width = TextMeasure::Width(mLabel->Text());
        *height = TextMeasure::Height(mLabel->Text());
        return;
    }
    int32 w = 0, h = 0;
    mLabel->GetSize(&w, &h);
    *width = float(w);
    *height = float(h);
}

// Computes mTextArea in the same coordinates as Frame(), so it must run again after a change of
// the frame, the label or the border flag. With a bordered frame (0, 0, 200, 20) and a label width
// of 60 at the left, the area is (61, 1, 199, 19).
void UITextControlWin32::ApplyTextAreaRule() {
    const float b = (mFieldFlags & kFlagBorder) ? 1 : 0;
    const CxRect bounds = Frame();
    float textWidth = 0, textHeight = 0;
    MeasureLabel(&textWidth, &textHeight);
    if (mLabelPosition == 0) {
        float space = 0;
        if (mLabel) {
            if (mLabelWidth >= 0) {
                // A width of zero or more is taken as given; a negative one is fitted below, where
                // a text 40 wide gives 48. mLabelWidth itself stays negative, so the fit follows
                // later label changes.
                space = mLabelWidth;
            } else {
                space = textWidth + 8;
                mLabelHeight = textHeight;
            }
        }
        mTextArea = CxRect(bounds.left + space + b, bounds.top + b, bounds.right - b, bounds.bottom - b);
    } else {
        // With the label above, mLabelWidth holds the height of the label's band and replaces the
        // width given by the caller. A label text 12 high gives a band of 20. Draw uses the same
        // member as its vertical offset.
        mLabelWidth = mLabel ? textHeight + 8 : 0;
        mLabelHeight = mLabel ? textHeight : 0;
        mTextArea =
            CxRect(bounds.left + b, bounds.top + mLabelWidth + b, bounds.right - b, bounds.bottom - b);
    }
    mInsetX = kTextInsetX;
    mInsetY = kTextInsetY;
}

const char* UITextControlWin32::Text() {
    // One buffer per thread: no other thread's call can change or free the text handed out.
    thread_local std::string tText;
    CxAutoLock guard(mLock);
    if (!mText) {
        tText = kErrorText;
        return tText.c_str();
    }
    UIWindow* window = Window();
    if (window != nullptr && window->TextEditState() == UIWindow::kTextEditOpen) {
        const CxString editing = window->GetEditText();
        tText = editing.Text();
    } else {
        // Copied while the lock is held, because another thread's SetText may replace the layout's
        // string as soon as it is released.
        tText = mText->Text();
    }
    return tText.c_str();
}

CxString UITextControlWin32::TextString() {
    CxAutoLock guard(mLock);
    if (!mText)
        return CxString(kErrorText);
    UIWindow* window = Window();
    // The window's text counts as this field's when the open edit has the serial recorded here.
    // After SetText has cleared mEditOpen the stored text is returned, even if the box is still on
    // screen.
    if (mEditOpen && window != nullptr && mWindowEdit != 0 && window->OpenTextEditSerial() == mWindowEdit)
        return window->GetEditText();
    return CxString(mText->Text());
}

void UITextControlWin32::SetText(const char* text) {
    if (text == nullptr)
        return;
    {
        CxAutoLock guard(mLock);
        if (!guard.IsLocked() || !mText)
            return;
        mText->SetText(text);
        // Marks the edit as not open but leaves the window's box alone. A later commit from that
        // box still replaces the text set here.
        mEditOpen = false;
    }
    Invalidate();
}

void UITextControlWin32::SetTextString(const CxString& text) {
    SetText(text.Text());
}

bool UITextControlWin32::IsEditOpen() {
    CxAutoLock guard(mLock);
    return mEditOpen;
}

void UITextControlWin32::SetLabel(const char* label) {
    if (!mLabel)
        mLabel = std::make_unique<CxTextLayout>(label, nullptr, 0xFF000000);
    else
        mLabel->SetText(label);
    // A fitted label moves the left edge of the text area when its text changes.
    ApplyTextAreaRule();
    Invalidate();
}

void UITextControlWin32::SetEnterCallback(FieldCallback callback) {
    mEnterCallback = std::move(callback);
}

void UITextControlWin32::SetTabCallback(FieldCallback callback) {
    mTabCallback = std::move(callback);
}

// The field holds a plain pointer and never deletes a history, so the history has to outlive its
// use here. A null name matches no existing one and makes a new one.
void UITextControlWin32::SetHistory(const char* name, Context* parent, HistoryCallback choice) {
    // A form built again and again under one parent reuses its history instead of adding one each time.
    mHistory = nullptr;
    for (int32 i = 0; parent != nullptr && mHistory == nullptr && i < parent->CountChildren(); ++i)
        if (auto* existing = dynamic_cast<TextHistory*>(parent->ChildAt(i));
            existing != nullptr && name != nullptr && existing->Name() == name)
            mHistory = existing;
    if (mHistory == nullptr)
        mHistory = new TextHistory(name, parent);
    mHistoryChoice = std::move(choice);
}

void UITextControlWin32::StartEditing() {
    // Laid out as painting lays it out, under the view lock; the press it posts opens the edit.
    CxRect area;
    {
        const UIViewLock lock(Window(), UIViewLock::kWait, true);
        if (!lock.Held())
            return;
        // Refreshed first, so that the posted press uses the frame's present position. The corner
        // it aims at is inside the box for MouseDown, whose left and top edges are inclusive.
        ApplyTextAreaRule();
        area = mTextArea;
    }
    // Posted after the view lock is released. The press passes MouseDown's tests like a real one,
    // so a read-only field stays closed.
    if (Window() != nullptr)
        Window()->PostMouseButton(static_cast<int32>(area.left), static_cast<int32>(area.top), 0, 1, 1);
}

void UITextControlWin32::MoveTo(CxPoint point, bool redraw) {
    // Compares after rounding to the nearest whole unit: with the left edge at 10, a move to 10.4
    // changes nothing.
    if (std::floor(point.x + 0.5f) == Frame().left && std::floor(point.y + 0.5f) == Frame().top)
        return;
    UIView::MoveTo(point, redraw);
    // The text area does not move with the frame by itself.
    ApplyTextAreaRule();
}

void UITextControlWin32::ResizeTo(float width, float height, bool redraw) {
    // A negative size counts as unchanged. Width -1 with the present height returns here.
    if ((width < 0 || std::floor(width + 0.5f) == Frame().Width()) &&
        (height < 0 || std::floor(height + 0.5f) == Frame().Height()))
        return;
    UIView::ResizeTo(width, height, redraw);
    ApplyTextAreaRule();
}

// Adds the label's space to the base size from construction. A fitted label has mLabelWidth -1, so
// s comes from the measured text. With base width 200, label width 60 and a label text 40 wide at
// the left, s is 60, the preferred width 260 and the minimum width 92.
void UITextControlWin32::UpdatePreferredSize() {
    float textWidth = 0, textHeight = 0;
    MeasureLabel(&textWidth, &textHeight);
    const float w = mLabel ? textWidth + 8 : 0;
    const float h = mLabel ? textHeight : 0;
    const float s = std::max(mLabelWidth, w);
    const uint32 viewFlags = Flags();
    if (mLabelPosition == 0) {
        preferredWidth = mBaseWidth + s;
        preferredHeight = std::max(mBaseHeight, h);
        if (viewFlags & kViewFlagMinWidth)
            minWidth = 32 + s;
        if (viewFlags & kViewFlagMinHeight) {
            minHeight = std::max(mLineHeight, h);
            // Keeps the maximum from falling below the minimum just raised.
            maxHeight = std::max(maxHeight, minHeight);
        }
    } else {
        // With the label above, the two parts share the width and add up in height: base height 18
        // and a label 12 high give 18 + 12 + 8 = 38.
        preferredWidth = std::max(mBaseWidth, s);
        preferredHeight = mLabel ? mBaseHeight + h + 8 : mBaseHeight;
        if (viewFlags & kViewFlagMinWidth)
            minWidth = s;
        if (viewFlags & kViewFlagMinHeight)
            minHeight = mLabel ? mLineHeight + h + 8 : mLineHeight;
    }
    // These two come after both branches, since they copy the preferred size worked out there.
    if (viewFlags & kViewFlagMaxWidthToPreferred)
        maxWidth = preferredWidth;
    if (viewFlags & kViewFlagMaxHeightToPreferred)
        maxHeight = preferredHeight;
    ApplySizeRules();
}

void UITextControlWin32::Draw(CxBufferWindow& target, CxRect) {
    // Run at each painting, so that the box matches the frame and label as they are now.
    ApplyTextAreaRule();
    float textWidth = 0, textHeight = 0;
    MeasureLabel(&textWidth, &textHeight);
    float s = mLabelWidth;
    // Must give the same space as ApplyTextAreaRule, or the border drawn below would not surround
    // the text area.
    if (s < 0)
        s = mLabel ? textWidth + 8 : 0;
    if (!mLabel)
        s = 0;
    // Read once, so that text, background and border of one painting agree even if the focus
    // changes meanwhile.
    const bool focused = mFocused.load();
    CxColor labelColour = RoleColour(kRoleNormalText, 0xFF000000);
    CxColor textColour = RoleColour(focused ? kRoleFieldTextSelected : kRoleFieldText, 0xFF000000);
    const CxColor background =
        RoleColour(focused ? kRoleFieldBackgroundSelected : kRoleFieldBackground, 0xFFFFFFFF);
    CxColor border = RoleColour(focused ? kRoleFieldBorderSelected : kRoleFieldBorder, 0xFF0000FA);
    if (!IsEnabled()) {
        labelColour = Disabled(labelColour);
        textColour = Disabled(textColour);
        // A disabled field uses the unselected border even while it is marked focused.
        border = RoleColour(kRoleFieldBorder, 0xFF000000);
    }
    const CxRect bounds = Frame();
    const float b = (mFieldFlags & kFlagBorder) ? 1 : 0;
    if (mLabel) {
        mLabel->SetColor(labelColour);
        // The offset b + 3 equals the border plus mInsetY, so a label at the left starts at the
        // same height as the text in the box.
        mLabel->Draw(target, CxPoint(bounds.left, bounds.top + b + 3));
    }
    FillRect(target, mTextArea, kFillBlend, background);
    {
        CxAutoLock guard(mLock);
        if (mText) {
            const CxRect saved = target.clip;
            // A history's arrow is a button of its own: a long text ends before its zone.
            CxRect textClip = mTextArea;
            // The max keeps the right edge from passing the left one in a box narrower than the
            // arrow's zone.
            if (mHistory != nullptr)
                textClip.right = std::max(textClip.left, textClip.right - kHistoryZoneWidth);
            target.clip = saved & textClip;
            // When nothing of the text is visible the clip is not valid and drawing is skipped;
            // the old clip is put back either way.
            if (target.clip.IsValid()) {
                mText->SetColor(textColour);
                mText->Draw(target, CxPoint(mTextArea.left + mInsetX, mTextArea.top + mInsetY));
            }
            target.clip = saved;
        }
    }
    if (mFieldFlags & kFlagBorder) {
        const float L = bounds.left, T = bounds.top, R = bounds.right, B = bounds.bottom;
        // The lines fill the one-unit margin that ApplyTextAreaRule leaves round the text area.
        // With the frame starting at 0 and s at 60, the left line covers 60 to 61 and the area
        // begins at 61.
        if (mLabelPosition == 0) {
            FillRect(target, CxRect(L + s, T, L + s + 1, B), kFillCopy, border);
            FillRect(target, CxRect(L + s, T, R, T + 1), kFillCopy, border);
            FillRect(target, CxRect(L + s, B - 1, R, B), kFillCopy, border);
            FillRect(target, CxRect(R - 1, T, R, B), kFillCopy, border);
        } else {
            FillRect(target, CxRect(L, T + s, L + 1, B), kFillCopy, border);
            FillRect(target, CxRect(L, T + s, R, T + s + 1), kFillCopy, border);
            FillRect(target, CxRect(L, B - 1, R, B), kFillCopy, border);
            FillRect(target, CxRect(R - 1, T + s, R, B), kFillCopy, border);
        }
    }
    if (mHistory != nullptr) {
        const CxRect& a = mTextArea;
        // Filled before the arrow, which would otherwise be covered.
        if (mHistoryPressed.load())
            FillRect(target, CxRect(a.right - kHistoryZoneWidth, a.top, a.right, a.bottom), kFillCopy,
                     RoleColour(kRoleSelectionActive, 0xFF3A80D8));
        const float r = a.right;
        // The arrow is four rows, 7, 5, 3 and 1 units wide, all centred on r - 6.5. For an area
        // from 1 to 19, y is 10 - 2 = 8 and the rows fill 8 to 12.
        const float y = std::floor((a.top + a.bottom) / 2) - 2;
        FillRect(target, CxRect(r - 10, y, r - 3, y + 1), kFillCopy, textColour);
        FillRect(target, CxRect(r - 9, y + 1, r - 4, y + 2), kFillCopy, textColour);
        FillRect(target, CxRect(r - 8, y + 2, r - 5, y + 3), kFillCopy, textColour);
        FillRect(target, CxRect(r - 7, y + 3, r - 6, y + 4), kFillCopy, textColour);
    }
}

CxRect UITextControlWin32::TextAreaLocked() {
    // Painting lays the text area out on the window thread; a press reads it on the mouse worker.
    const UIViewLock lock(Window(), UIViewLock::kWait, true);
    return lock.Held() ? mTextArea : CxRect();
}

void UITextControlWin32::MouseDown(CxPoint point, uint32, int32, uint32) {
    const CxRect a = TextAreaLocked();
    // Right and bottom edges are exclusive, so the empty rectangle returned when the view lock is
    // not had contains no point and the press is dropped. Read-only also keeps the history menu
    // shut.
    if (!(point.x >= a.left && point.x < a.right && point.y >= a.top && point.y < a.bottom) ||
        (mFieldFlags & kFlagReadOnly))
        return;
    UIWindow* window = Window();
    if (window == nullptr)
        return;
    // Tested before the edit is opened, because the zone lies inside the text area. With the right
    // edge at 199, a press at x 184 opens the menu.
    if (mHistory != nullptr && point.x > a.right - kHistoryZoneWidth) {
        // The flag is up while ShowMenu runs, so a painting in that time shows the arrow's zone
        // highlighted.
        mHistoryPressed.store(true);
        Invalidate();
        const char* chosen = mHistory->ShowMenu(CxPoint(a.right, a.top), window);
        mHistoryPressed.store(false);
        Invalidate();
        if (chosen != nullptr) {
            {
                CxAutoLock guard(mLock);
                // A picked entry becomes the field's text directly. No edit is opened, so neither
                // Completed nor NotifyEnd runs, and the choice callback is the owner's notice.
                if (mText)
                    mText->SetText(chosen);
                mEditOpen = false;
            }
            Invalidate();
            if (mHistoryChoice)
                mHistoryChoice(mHistory);
        }
        return;
    }
    OpenEdit();
}

// Expects the field to be in a window; MouseDown checks that before calling.
void UITextControlWin32::OpenEdit() {
    UIWindow* window = Window();
    mFocused.store(true);
    const CxRect area = TextAreaLocked();
    // Grown by 2 on each side, so that the border just outside the area is repainted in its
    // focused colour too.
    window->Invalidate(CxRect(area).InsetBy(-2, -2), 0);
    uint64 edit = 0;
    {
        CxAutoLock guard(mLock);
        // This field's own text: the press has already ended any other field's edit.
        const std::string current = mText ? mText->Text() : kErrorText;
        // CutLength is given the capacity as its limit, so the terminating zero lands at index
        // 4095 at the latest, the buffer's last byte.
        const int32 length = Utf8Text::CutLength(current.data(), int32(current.size()), kEditCapacity);
        std::memcpy(mEditBuffer.get(), current.data(), size_t(length));
        mEditBuffer[size_t(length)] = 0;
        // Numbered before the window is asked, since both callbacks carry the number. The first
        // edit is 1, so mFinishedEdit at 0 means that none has ended.
        edit = ++mEdits;
        mEditOpen = true;
    }
    CxRect box = window->ConvertRectToScreen(area);
    box.InsetBy(1, 1);
    // No pop-up help while the edit is open; its end (or the field going) switches it on again.
    window->EnableHelp(false);
    // Called without mLock: the callbacks take that lock and may run before this call returns.
    const uint64 serial = window->StartTextEdit(
        box, mEditBuffer.get(),
        [this, edit, window](CxString text, bool accepted) {
            window->EnableHelp(true);
            Completed(edit, text, accepted);
        },
        [this, edit, window](CxString, uint8 character) { Typed(edit, window, character); }, false, nullptr,
        false);
    CxAutoLock guard(mLock);
    // No edit was opened, so help, open state and focus are put back. Marking the number as
    // finished makes Completed ignore it.
    if (serial == 0) {
        window->EnableHelp(true);
        mEditOpen = false;
        mFocused.store(false);
        mFinishedEdit = edit;
        return;
    }
    // The edit may already have ended, or a newer one begun, before this line is reached.
    // Recording its serial then would leave mWindowEdit pointing at an edit that is over.
    if (mEdits == edit && mFinishedEdit < edit) {
        mWindowEdit = serial;
        mEditWindow = window;
    }
}

void UITextControlWin32::Completed(uint64 edit, const CxString& text, bool committed) {
    if (mDestroying.load())
        return;
    bool latest = false;
    {
        CxAutoLock guard(mLock);
        // Drops a repeated or overtaken end: once edit 2 has finished, a completion for edit 2 or
        // edit 1 returns here.
        if (mFinishedEdit >= edit)
            return;
        mFinishedEdit = edit;
        // If edit 1 ends after edit 2 has begun, its committed text is still stored, but the open
        // state, serial and window belong to edit 2 and are kept.
        latest = mEdits == edit;
        if (committed && mText)
            mText->SetText(text);
        if (latest) {
            mEditOpen = false;
            mWindowEdit = 0;
            mEditWindow = nullptr;
        }
    }
    if (committed) {
        Invalidate();
        // Runs with mLock released and uses the text passed in, not mText, which another thread
        // may have changed since.
        if (mHistory != nullptr)
            mHistory->Add(text.Text());
    }
    // A later edit of this field already keeps the focus.
    if (latest)
        mFocused.store(false);
    Invalidate();
    // Comes last, so that an owner reading the field from its callback finds the committed text in
    // place and, after the latest edit, the field closed.
    NotifyEnd();
}

void UITextControlWin32::Typed(uint64 edit, UIWindow* window, uint8 character) {
    if (mDestroying.load())
        return;
    {
        // Keys typed at once can arrive before StartTextEdit has returned the serial: the text read
        // below (a Tab's callback reads it) must be the edit's, not the field's text from before.
        CxAutoLock guard(mLock);
        // Fills in the serial for the newest edit while it is unfinished and has none yet. A zero
        // from the window leaves it for OpenEdit to record.
        if (mEdits == edit && mFinishedEdit < edit && mWindowEdit == 0) {
            mWindowEdit = window->ChangingTextEditSerial();
            if (mWindowEdit != 0)
                mEditWindow = window;
        }
    }
    // Character 9 is Tab. With a Tab callback it goes there and nowhere else; without one it is
    // reported like another character.
    if (character == 9 && mTabCallback) {
        mTabCallback(this);
        return;
    }
    if (mChanged != nullptr) {
        mChanged(this);
        return;
    }
    PostNotification(false);
}

void UITextControlWin32::NotifyEnd() {
    if (mEnterCallback) {
        mEnterCallback(this);
        return;
    }
    if (mDone != nullptr) {
        mDone(this);
        return;
    }
    PostNotification(true);
}

void UITextControlWin32::PostNotification(bool enterPressed) {
    UIWindow* window = Window();
    // The stored message is edited in place below, so two notifications at once must not mix.
    CxAutoLock guard(mLock);
    if (!mMessage || window == nullptr)
        return;
    // The names from the previous notification are taken out first, so the message carries just
    // the current values. "element" is a bare pointer and is good as long as the field lives.
    mMessage->RemoveName("enterpressed");
    mMessage->RemoveName("element");
    mMessage->AddBool("enterpressed", enterPressed);
    mMessage->AddPointer("element", this);
    // To the field's target, or that of a panel around it; a copy, so the stored message keeps no target.
    CxMessage copy(*mMessage);
    window->PostMessageTo(&copy, Target());
}
