/*
 * Keeps a control's state, size and look, and turns mouse input into actions. A press or release
 * changes mValue and mPressed under the window's view lock, then Act runs the function object, the
 * callback or the message, in that order of preference, after the lock is released.
 * UpdatePreferredSize works out the face rectangle and the label offsets, and Draw reads them
 * later, so a change of label or font has to pass through it before painting. Draw also writes
 * state: it may shorten the label, measure it again and renew glyph images. Optional shape lists,
 * one for each mix of value and enabled state, replace the painted face.
 */
#include "Duolith/Views/UIControl.h"

#include "CORVEX/RenderingKit/BitmapsSVG.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxShapeList.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorArithmetic.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/FacePainter.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The view lock of a control's window for one scope, when it has a window that lets this thread lock:
// a control's drawn state (value, pressed, hover) is written under it, since presses change it on the
// mouse worker and the callbacks they run change other controls, while the window thread draws them.
class DrawnStateGuard {
public:
    // Keeps the window only when the lock was really taken, so the destructor unlocks exactly what
    // this object locked. Without a window, as during construction, the scope simply runs on.
    explicit DrawnStateGuard(UIWindow* window)
        : mWindow(window != nullptr && window->LockViews() ? window : nullptr) {}
    ~DrawnStateGuard() {
        if (mWindow != nullptr)
            mWindow->UnlockViews();
    }
    // A copy would unlock the window a second time.
    DrawnStateGuard(const DrawnStateGuard&) = delete;
    DrawnStateGuard& operator=(const DrawnStateGuard&) = delete;

private:
    UIWindow* mWindow;
};

// Radio-group view flags: a member, the group is the grandparent's children, search containers too.
constexpr uint32 kFlagRadioMember = 0x4;
constexpr uint32 kFlagRadioGrandparent = 0x100;
constexpr uint32 kFlagRadioNested = 0x400;
// Preferred-size overrides.
constexpr uint32 kFlagMaxWidthFromContent = 0x100000;
constexpr uint32 kFlagMaxHeightFromContent = 0x200000;
constexpr uint32 kFlagWidth200 = 0x800;
// Two bits in one: 0x1000 makes the width follow the label and 0x2000 the height. SetSecondLabel
// tests them one by one.
constexpr uint32 kFlagSizeToLabel = 0x3000;
constexpr uint32 kFlagPreferMinHeight = 0x20000000;
constexpr uint32 kFlagPreferMinWidth = 0x10000000;
constexpr uint32 kFlagPreferMaxWidth = 0x40000000;
constexpr uint32 kFlagPreferMaxHeight = 0x80000000;

// Without a colour manager a role stays a code: such colours and numbers fall back to a plain face.
constexpr CxColor kFallbackFace = 0xFF5F5F5F;
constexpr CxColor kFallbackEdge = 0xFF808080;
constexpr CxColor kFallbackText = 0xFFFFFFFF;

// A result with something in its alpha byte is a colour, and 0 is accepted as full transparency.
// Values from 1 to 0xFFFFFF count as a role that did not resolve and give the fallback.
CxColor ResolveColour(uint32 value, CxColor fallback) {
    const uint32 colour = ColorManager::Resolve(value);
    return colour > 0xFFFFFF || colour == 0 ? colour : fallback;
}

// The reverse test of ResolveColour: widths, radii and shade kinds are small, so a result above
// 0xFFFF is taken for an unresolved role.
uint32 ResolveNumber(uint32 value, uint32 fallback) {
    const uint32 number = ColorManager::Resolve(value);
    return number <= 0xFFFF ? number : fallback;
}

bool FontsAvailable() {
    return CxFontEngine::Instance()->CountFaces() > 0;
}

bool IsBoxFace(uint32 face) {
    return face == UIControl::kFaceCheckBox || face == UIControl::kFaceRadio ||
           face == UIControl::kFaceCaptionedCheckBox;
}

// The overlay's alpha is 0, so the channels pass unchanged and only the alpha becomes 128:
// 0xFF5F5F5F gives 0x805F5F5F.
CxColor Dim(CxColor colour, const UIWindow*) {
    // The window's disabled tint: transparent black at alpha 128 keeps the colour and halves its alpha.
    return BlendColorAlpha(colour, 0, 128);
}

} // namespace

UIControl::UIControl(const CxRect& frame, const char* name, const char* labelText,
                     const CxMessage* sourceMessage, ControlCallback callback)
    : UIView(frame, name, kControlViewFlags, 1, 6000, 1, 6000, kWeightFixed, 0), CxInvoker(sourceMessage),
      mCallback(callback) {
    Initialise(labelText);
}

UIControl::UIControl(const char* name, const char* labelText, uint32 messageCode, ControlCallback callback)
    : UIView(CxRect(0, 0, 1, 1), name, kControlViewFlags, 1, 6000, 1, 6000, kWeightFixed, 0),
      CxInvoker(messageCode), mCallback(callback) {
    Initialise(labelText);
}

UIControl::UIControl(const char* labelText, uint32 messageCode, ControlCallback callback)
    : UIControl(nullptr, labelText, messageCode, callback) {}

UIControl::UIControl(const char* labelText, const CxMessage* sourceMessage, ControlCallback callback)
    : UIControl(CxRect(0, 0, 1, 1), nullptr, labelText, sourceMessage, callback) {}

UIControl::UIControl(const char* labelText, Function function)
    : UIView(CxRect(0, 0, 1, 1), nullptr, kControlViewFlags, 1, 6000, 1, 6000, kWeightFixed, 0),
      mFunction(std::move(function)) {
    Initialise(labelText);
}

UIControl::~UIControl() = default;

void UIControl::Initialise(const char* labelText) {
    // The layout has to exist before SetLabel runs, which writes the text into it and measures it
    // without a null check.
    mLabelLayout = std::make_unique<CxTextLayout>("", nullptr, 0xFF000000);
    // A fresh label always differs from the empty one, so the preferred size is computed here.
    mLabel.SetTo("");
    SetLabel(labelText != nullptr ? labelText : "", true);
}

// ---- Setters ----

UIControl* UIControl::SetStyle(uint32 bits) {
    mStyle = bits;
    return this;
}

UIControl* UIControl::SetFaceStyle(uint32 code) {
    mFaceStyle = code;
    return this;
}

// For a real colour the hue and saturation are worked out once here. For a role code the marker 1
// is stored instead, and Draw derives them after resolving the role.
UIControl* UIControl::SetColor(uint32 color) {
    mFaceColor = color;
    mFaceHsv = color > 0xFFFFFF ? ColorToHsv(color) : 1;
    return this;
}

UIControl* UIControl::SetSelectedColor(uint32 color) {
    mOnColor = color;
    return this;
}

UIControl* UIControl::SetHoverColor(uint32 color) {
    mHoverColor = color;
    return this;
}

// 0 and 2 leave a colour as it is. 1 is stored, and Draw reads it as the text role that belongs to
// the face.
UIControl* UIControl::SetTextColors(uint32 normal, uint32 on) {
    if (normal != 0 && normal != 2)
        mTextColor = normal;
    if (on != 0 && on != 2)
        mOnTextColor = on;
    return this;
}

UIControl* UIControl::SetEdge(uint32 color, int32 width, int32 radius) {
    // Presses change the edge on the mouse worker to show a drag or an edit.
    DrawnStateGuard guard(Window());
    // Index 0 is the look at value 0; SetFaceParams fills index 1 for the other values. In Draw a
    // colour of 0, or a width or radius of -1, falls back to the scheme, and a width or radius
    // above 0xFFFF is resolved as a role.
    mEdgeColor[0] = color;
    mEdgeWidth[0] = width;
    mCornerRadius[0] = radius;
    return this;
}

UIControl* UIControl::SetFaceParams(uint32 color, int32 width, int32 radius) {
    DrawnStateGuard guard(Window());
    mEdgeColor[1] = color;
    mEdgeWidth[1] = width;
    mCornerRadius[1] = radius;
    return this;
}

UIControl* UIControl::SetShading(uint32 offRole, uint32 onRole) {
    mShadeKind[0] = offRole;
    mShadeKind[1] = onRole;
    return this;
}

// A negative argument leaves that padding alone. The new padding counts from the next
// UpdatePreferredSize, which this method does not call.
void UIControl::SetPadding(float vertical, float horizontal) {
    if (vertical >= 0)
        mExplicitVerticalPadding = vertical;
    if (horizontal >= 0)
        mExplicitHorizontalPadding = horizontal;
}

UIControl* UIControl::SetCaptionWidth(float width) {
    mCaptionWidth = width;
    return this;
}

UIControl* UIControl::SetImages(const CxBufferWindow* off, const CxBufferWindow* on,
                                const CxBufferWindow* disabled) {
    mOffImage = off;
    mOnImage = on;
    mDisabledImage = disabled;
    // Clearing the bodies stops Draw from putting a rendered glyph in place of the images given
    // here.
    mGlyphBodies[0] = mGlyphBodies[1] = nullptr;
    return this;
}

// When the off picture cannot be made the control stays unchanged; when the on picture cannot, the
// off one serves both states. The body strings are read again when Draw renews the glyph, so they
// must stay alive as long as the control uses them.
UIControl* UIControl::SetGlyphs(const char* offBody, const char* onBody, int32 size, CxColor colour,
                                bool keptWhenDisabled) {
    const CxBufferWindow* off = KeptGridIcon(offBody, 0, size, colour);
    if (off == nullptr)
        return this;
    const CxBufferWindow* on = onBody != nullptr ? KeptGridIcon(onBody, 0, size, colour) : off;
    SetImages(off, on != nullptr ? on : off, keptWhenDisabled ? off : nullptr);
    mGlyphKeptWhenDisabled = keptWhenDisabled;
    // Set after SetImages, because that call clears them.
    mGlyphBodies[0] = offBody;
    mGlyphBodies[1] = on != nullptr ? onBody : nullptr;
    mGlyphSize = size;
    mGlyphColour = colour;
    return this;
}

// A missing pressed picture falls back to the normal one. No disabled image is given, so Draw
// paints the current picture at alpha 128 while the control is disabled.
UIControl* UIControl::SetIcon(uint32 code, uint32 colour, int32 size) {
    constexpr uint32 kPressedIconColour = 0xFF1E96FF;
    const CxBufferWindow* normal = RenderIcon(code, colour, size, 0);
    if (normal == nullptr)
        return this;
    const CxBufferWindow* pressed = RenderIcon(code, kPressedIconColour, size, 0);
    return SetImages(normal, pressed != nullptr ? pressed : normal, nullptr);
}

UIControl* UIControl::SetOnImage(const CxBufferWindow* on) {
    mOnImage = on;
    mGlyphBodies[0] = mGlyphBodies[1] = nullptr;
    return this;
}

// The position is relative to the frame. A stored size of 0 means the face fills the frame, so the
// frame's size is returned; callers may pass null for parts they do not need.
void UIControl::GetFaceRect(float* x, float* y, float* width, float* height) const {
    if (x != nullptr)
        *x = mFaceX;
    if (y != nullptr)
        *y = mFaceY;
    if (width != nullptr)
        *width = mFaceWidth > 0 ? mFaceWidth : mFrame.Width();
    if (height != nullptr)
        *height = mFaceHeight > 0 ? mFaceHeight : mFrame.Height();
}

UIControl* UIControl::SetCallback(Function newFunction) {
    mFunction = std::move(newFunction);
    return this;
}

// Changes the state without acting: no function, callback or message runs. It also ends a press in
// progress, so the pointer coming back in will not switch a plain button on again.
UIControl* UIControl::SetValue(int32 newValue) {
    DrawnStateGuard guard(Window());
    mValue = newValue;
    mPressed = false;
    Invalidate(0);
    return this;
}

// ---- Labels ----

void UIControl::SetLayoutText(const char* text) {
    mLabelLayout->SetText(text != nullptr ? text : "");
}

// Gives the text the layout holds now, which may be the shortened label or the second label that
// Draw put there.
const char* UIControl::DrawnLabel() const {
    return mLabelLayout->Text();
}

// Skips the work when the text equals the current label and a preferred size is known, so repeated
// calls with the same text cost no measuring. A different text replaces a shortened one in the
// layout, hence the cleared mLabelTruncated. The lock spans label, layout and size together, since
// Draw uses all three.
void UIControl::SetLabel(const char* text, bool redraw) {
    UIWindow* window = Window();
    const bool locked = window != nullptr && window->LockViews();
    if (text == nullptr) {
        mLabel.SetTo("");
    } else if (!(preferredWidth >= 0 && mLabel == text)) {
        mLabel.SetTo(text);
        SetLayoutText(text);
        mLabelTruncated = false;
        // The kept text only grows: a longer label replaces it, a shorter one does not, so a popup
        // face does not shrink as its label changes.
        if (mKeepWidestLabel && MeasureText(text) > MeasureText(mWidestLabel.Text()))
            mWidestLabel.SetTo(text);
        // Only the preferred size: owners that set the limits keep them until the next size computation.
        mPreferredOnly = true;
        UpdatePreferredSize();
        mPreferredOnly = false;
        if (Flags() & kFlagSizeToLabel)
            RequestRelayout();
        if (redraw)
            Invalidate(0);
    }
    if (locked)
        window->UnlockViews();
}

UIControl* UIControl::SetWidestLabel(const char* text) {
    mWidestLabel.SetTo(text != nullptr ? text : "");
    mPreferredOnly = true;
    // The text counts in the popup and spin faces, whose width must fit the wider of this and the
    // current label.
    UpdatePreferredSize();
    mPreferredOnly = false;
    return this;
}

// Either value of keep forgets the widest text so far; collecting starts again with the next
// changed label.
UIControl* UIControl::KeepWidestLabel(bool keep) {
    mKeepWidestLabel = keep;
    mWidestLabel.SetTo("");
    return this;
}

// The second label has two uses. With kTwoLines or kSecondLabelLayout it gets a layout of its own,
// which is made here, so the style has to be set before. On faces other than popup, spin and
// captioned box, without kTwoLines, Draw shows it in place of the label while the value is not 0.
UIControl* UIControl::SetSecondLabel(const char* text) {
    mSecondLabel.SetTo(text != nullptr ? text : "");
    if (mStyle & (kTwoLines | kSecondLabelLayout)) {
        if (!mSecondLayout)
            mSecondLayout = std::make_unique<CxTextLayout>("", nullptr, 0xFF000000);
        mSecondLayout->SetText(mSecondLabel.Text());
    }
    if (text != nullptr && (Flags() & kFlagSizeToLabel)) {
        UpdatePreferredSize();
        // Only the dimension whose flag is set takes the preferred size; the other keeps that of
        // the frame.
        ResizeTo((Flags() & 0x1000) ? preferredWidth : mFrame.Width(),
                 (Flags() & 0x2000) ? preferredHeight : mFrame.Height(), true);
        RequestRelayout();
    }
    Invalidate(0);
    return this;
}

UIControl* UIControl::SetFonts(CxFont* font, CxFont* secondFont) {
    mLabelLayout->SetFont(font);
    if (mSecondLayout)
        mSecondLayout->SetFont(secondFont != nullptr ? secondFont : font);
    UpdatePreferredSize();
    return this;
}

// Measures what the layout holds, even a shortened text, so callers that need the whole label
// restore it first. Without fonts an empty label is 0 high, where TextMeasure would count one
// line.
void UIControl::MeasureLabel(float* width, float* height) const {
    const char* text = mLabelLayout->Text();
    if (FontsAvailable()) {
        int32 w = 0, h = 0;
        mLabelLayout->GetSize(&w, &h);
        *width = float(w);
        *height = float(h);
        return;
    }
    *width = (text != nullptr && *text != 0) ? TextMeasure::Width(text) : 0;
    *height = (text != nullptr && *text != 0) ? TextMeasure::Height(text) : 0;
}

float UIControl::MeasureText(const char* text) const {
    if (text == nullptr || *text == 0)
        return 0;
    if (FontsAvailable()) {
        // A separate layout with the label's font, so measuring another text leaves the drawn
        // label untouched.
        CxTextLayout layout(text, mLabelLayout->Font());
        int32 w = 0, h = 0;
        layout.GetSize(&w, &h);
        return float(w);
    }
    return TextMeasure::Width(text);
}

// Gives the values the size computation builds on. The descent is subtracted, so one counted as
// negative adds to the height: ascent 12, descent -3 and leading 1 make 16. Without fonts, line
// and box are 16 and the ascent is 12.
void UIControl::LineMetrics(float* lineHeight, float* lineBox, float* textOffset, float* ascent) const {
    if (!FontsAvailable()) {
        *lineHeight = TextMeasure::kLineHeight;
        *lineBox = TextMeasure::kLineHeight;
        *textOffset = 0;
        *ascent = TextMeasure::kLineHeight * 0.75f;
        return;
    }
    CxFontEngine* engine = CxFontEngine::Instance();
    CxFont* font = mLabelLayout->Font();
    CxFont* temporary = nullptr;
    if (font == nullptr)
        font = temporary = engine->GetFont("system", 0, 0, 0);
    int32 a = 0, d = 0, l = 0;
    if (font != nullptr)
        font->GetHeight(&a, &d, &l);
    *lineHeight = float(a - d + l);
    *ascent = float(a);
    *lineBox = engine->LineBoxHeight(textOffset, font);
    // Only the font fetched here is released; one that came from the label's layout still belongs
    // there.
    if (temporary != nullptr)
        temporary->Release();
}

namespace {

// The width the side arrow takes at a face's right end, with the gap before it: what a label keeps clear
// of (the arrow is drawn from right - 4 - n for n = height / 6).
float SideArrowRoom(float faceHeight) {
    // For a 24 high face this is 4 + 6 = 10. The arrow starts 8 from the right end, so 2 pixels
    // stay free between label and arrow.
    return std::floor(faceHeight / 6) + 6;
}

} // namespace

// Runs in stages that depend on each other: face rectangle, content size, paddings, limits,
// clamping, flag overrides. Besides preferredWidth and preferredHeight it stores the face
// rectangle and the label offsets, where -1 tells Draw to centre. With mPreferredOnly set, limits
// that an owner gave stay as they are and ApplySizeRules is not called.
void UIControl::UpdatePreferredSize() {
    float L = 0, B = 0, o = 0, a = 0;
    LineMetrics(&L, &B, &o, &a);
    const uint32 F = mFaceStyle;
    const uint32 F7 = F & 0x7F;
    const float caption = std::max(mCaptionWidth, 0.0f);
    int32 secondWidth = 0, secondHeight = 0;
    if (mSecondLayout)
        mSecondLayout->GetSize(&secondWidth, &secondHeight);

    // 1. The face rectangle.
    mFaceX = mFaceY = mFaceWidth = mFaceHeight = 0;
    if (F == kFaceCheckBox || F == kFaceRadio) {
        // The box is one less than the line height and centred in the line box. With both at 16
        // and no caption it is 15 wide at x 1, y 0.
        const float box = std::floor(L - 1);
        mFaceX = caption + 1;
        mFaceY = std::floor((B - box) * 0.5f);
        mFaceWidth = mFaceHeight = box;
    } else if (F == kFacePopup || F == kFaceSpin || F == kFaceCaptionedCheckBox) {
        if (!mSecondLayout) {
            mFaceX = caption;
        } else {
            // The text needs its own width plus a gap of 10, and a given caption width acts as a
            // minimum: 60 wide text with caption width 80 puts the face at 80, 75 wide text at 85.
            const float c = mSecondLabel.Length() == 0 ? 0 : float(secondWidth) + 10;
            mFaceX = mCaptionWidth > 0 ? std::max(mCaptionWidth, c) : c;
        }
        if (F == kFaceCaptionedCheckBox) {
            const float box = std::floor(L - 1);
            mFaceY = mSecondLayout ? std::floor((B - box) * 0.5f) : 0;
            mFaceWidth = mFaceHeight = box;
        }
    }

    // 2. The full label again.
    if (mLabelTruncated) {
        // The layout may still hold the text Draw shortened. Measured like that, the control would
        // ask for the shortened width and never grow back.
        SetLayoutText(mLabel.Text());
        mLabelTruncated = false;
    }
    MeasureLabel(&mLabelWidth, &mLabelHeight);
    // The widest label the face is to fit, kept or given.
    const float widest =
        std::strcmp(mWidestLabel.Text(), mLabel.Text()) == 0 ? mLabelWidth : MeasureText(mWidestLabel.Text());

    // 3. The content size.
    float w = 0, h = 0;
    if (F == kFaceCheckBox || F == kFaceRadio) {
        // The label starts one and a half line heights in, clear of the box: with a line height of
        // 16 that is 24, so a 30 wide label gives a width of 55.
        mLabelOffsetX = std::floor(L * 1.5f);
        w = mLabelWidth > 0 ? mLabelWidth + 1 + mLabelOffsetX : 1 + mFaceX + mFaceWidth;
        h = std::max(mLabelHeight + 3 + o, B);
        mLabelOffsetY = o;
    } else if (F == kFaceCaptionedCheckBox) {
        mLabelOffsetX = mLabelOffsetY = 1;
        // On this face the caption in the second layout counts as the label, so its size replaces
        // the one just measured.
        mLabelWidth = float(secondWidth);
        mLabelHeight = float(secondHeight);
        w = std::floor(L * 1.5f) + 1 + mLabelWidth + 1;
        if (mCaptionWidth > 0)
            w = std::max(mCaptionWidth + std::floor(L * 1.5f), w);
        h = std::max(mLabelHeight + 3 + o, B);
        mLabelOffsetY = o;
    } else if (F == kFacePopup || F == kFaceSpin) {
        mLabelOffsetX = 8;
        mLabelOffsetY = -1;
        mFaceHeight = B;
        // Room for the arrow is taken from the ascent: with ascent 12 and a widest label of 40 the
        // face is 24 + 8 + 40 = 72 wide.
        mFaceWidth = 2 * std::floor(a) + 8 + std::max(mLabelWidth, widest);
        w = mFaceWidth + mFaceX;
        h = B;
    } else if (F7 == kFaceImageButton) {
        // Without an image the size is 1 x 1, which stage 6 treats as no content, so the frame's
        // size is kept.
        w = mOffImage != nullptr ? float(mOffImage->Width()) : 1;
        h = mOffImage != nullptr ? float(mOffImage->Bounds().Height()) : 1;
    } else if (F7 == kFaceImageAndLabel) {
        const float i = mOffImage != nullptr ? float(mOffImage->Width()) : 0;
        mLabelOffsetX = i + 6;
        mLabelOffsetY = -1;
        w = mLabelWidth > 0 ? mLabelWidth + 1 + i + 6 : 1 + mFaceX + mFaceWidth;
        h = std::max(mLabelHeight + 2, B);
    } else {
        mLabelOffsetX = mLabelOffsetY = -1;
        w = mLabelWidth;
        h = mLabelHeight;
        // Fills the label up to the line box: a label 16 high in a box of 20 gets 4. It is set
        // anew on each run, and an explicit padding replaces it in stage 4.
        mVerticalPadding = B - mLabelHeight;
        if ((mStyle & kTwoLines) && mSecondLayout) {
            h = float(secondHeight) + B;
            w = std::max(float(secondWidth), mLabelWidth);
        }
    }

    // 4. Explicit paddings.
    if (mExplicitVerticalPadding >= 0)
        mVerticalPadding = mExplicitVerticalPadding;
    if (mExplicitHorizontalPadding >= 0)
        mHorizontalPadding = mExplicitHorizontalPadding;
    // A labelled button with a side arrow is wider by the arrow's room: the label stays clear of it.
    if ((mStyle & kSideArrow) && F7 == kFacePushButton && mLabelWidth > 0)
        w += SideArrowRoom(h + mVerticalPadding);

    // 5. The face width against the maximum.
    if (mStyle & kFullFaceWidth)
        mFaceWidth = 0;
    else if (w > maxWidth && F != kFaceCheckBox)
        mFaceWidth = maxWidth - mFaceX;

    // 6. No content: the frame's size.
    if (w <= 1 && h <= 1) {
        preferredWidth = mFrame.Width();
        preferredHeight = mFrame.Height();
    } else {
        // 7. Limits from the content.
        const bool textFace = F7 == kFacePushButton || F7 == kFaceImageAndLabel || F7 == kFaceLabelAndImage;
        // No limit flag counts in a run for the preferred size alone, so the content does not
        // overwrite minima and maxima.
        const uint32 limitFlags = mPreferredOnly ? 0 : Flags();
        // Minima use fixed margins of 10 and 4 on text faces, while the maxima below use the
        // paddings.
        if (limitFlags & kMinWidthFollowsLabel)
            minWidth = textFace ? w + 10 : w;
        if (limitFlags & kMinHeightFollowsLabel)
            minHeight = textFace ? h + 4 : h;
        if (limitFlags & kFlagMaxWidthFromContent)
            maxWidth = textFace ? w + mHorizontalPadding : w;
        if (limitFlags & kFlagMaxHeightFromContent)
            maxHeight = textFace ? h + mVerticalPadding : h;
        // Only the push button gets the paddings in its preferred size. It comes after the limits,
        // which add their own margins to the bare content.
        if (F7 == kFacePushButton) {
            w += mHorizontalPadding;
            h += mVerticalPadding;
        }
        // The minimum is applied last and wins when the limits cross: content 50 with maximum 40
        // and minimum 60 gives 60.
        preferredWidth = std::max(std::min(w, maxWidth), minWidth);
        preferredHeight = std::max(std::min(h, maxHeight), minHeight);
    }

    // 8. Overrides by view flags.
    if (Flags() & kFlagPreferMaxWidth)
        preferredWidth = maxWidth;
    // The flag tests override one another, the later one winning: for the width the minimum beats
    // 200, and 200 beats the maximum.
    if (Flags() & kFlagWidth200)
        preferredWidth = 200;
    if (Flags() & kFlagPreferMinWidth)
        preferredWidth = minWidth;
    if (Flags() & kFlagPreferMaxHeight)
        preferredHeight = maxHeight;
    if (Flags() & kFlagPreferMinHeight)
        preferredHeight = minHeight;
    if (!mPreferredOnly)
        ApplySizeRules();
}

// ---- Acting ----

bool UIControl::PostActionMessage(const CxMessage& message) {
    // A control without a target takes its window and keeps it for later actions. With neither
    // there is nobody to send to, and the result is false.
    if (Target() == nullptr) {
        if (Window() == nullptr)
            return false;
        SetTarget(Window(), TargetHandler());
    }
    // Sends a copy, so the caller's message is not changed by the sending.
    CxMessage sent(message);
    return CxInvoker::Invoke(&sent) == kCxOk;
}

// A function object takes the action completely. A callback ends a release whatever it returns,
// but after a press a false result lets the message go out as well. Movement skips both and can
// only post the message.
void UIControl::Act(ActCase which, CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) {
    // Movement only ever posts the message; presses and releases try the function object and the
    // callback first.
    if (which != ActCase::kMove && mFunction) {
        // A copy: the function may replace itself or delete the control.
        Function function = mFunction;
        function(this);
        return;
    }
    if (which != ActCase::kMove && mCallback != nullptr) {
        if (which == ActCase::kRelease) {
            mCallback(this, point, 0, 0, 0);
            return;
        }
        // Read before the callback, because this object may not exist afterwards; ContainsView is
        // then asked about the bare pointer.
        UIWindow* window = Window();
        if (mCallback(this, point, buttons, clicks, modifiers))
            return;
        // The callback may have removed the control: then it is not touched again.
        if (window != nullptr && !window->ContainsView(this))
            return;
    }
    if (Message() == nullptr)
        return;
    // The stored message serves as a template: the state of this action goes into a copy.
    CxMessage message(*Message());
    message.ReplaceInt32("state", mValue);
    if (which == ActCase::kPress) {
        message.ReplaceInt32("buttons", static_cast<int32>(buttons));
        message.ReplaceInt32("modifiers", static_cast<int32>(modifiers));
    }
    if (which != ActCase::kMove) {
        // Removed first, so the field occurs once even when the template already carries it.
        message.RemoveName("mousedown");
        message.AddBool("mousedown", which == ActCase::kPress);
    }
    PostActionMessage(message);
}

// Acts from code as a single press at the frame's left top, without changing the value or the
// look. True means that a function or callback ran, whatever the callback returned, or that the
// message was sent. Unlike Act, it writes the fields into the stored message itself, so they
// remain there.
bool UIControl::Invoke(uint32 buttons) {
    mLastButtons = buttons;
    if (mFunction) {
        mFunction(this);
        return true;
    }
    if (mCallback != nullptr) {
        mCallback(this, CxPoint(mFrame.left, mFrame.top), buttons, 1, 0);
        return true;
    }
    if (Message() == nullptr)
        return false;
    CxMessage* stored = Message();
    stored->ReplaceInt32("state", mValue);
    stored->ReplaceInt32("buttons", static_cast<int32>(buttons));
    stored->ReplaceInt32("modifiers", 0);
    stored->RemoveName("mousedown");
    stored->AddBool("mousedown", true);
    return PostActionMessage(*stored);
}

// ---- Radio groups ----

void UIControl::ClearMember(UIControl* member) {
    // Under the view lock ClearRadioGroup holds.
    member->mValue = 0;
    member->mPressed = false;
    member->Invalidate(0);
    // 1 is the marker Draw reads as the role's text colour, so a colour set for the chosen member
    // is dropped with its value.
    if (member->mStyle & kRadioResetsTextColor)
        member->mTextColor = 1;
}

// Clears flagged children except this control. A flagged view that is no control is passed over,
// and flagged views are not searched inside. Other containers are entered only while depth lasts,
// which keeps separate groups further down untouched.
void UIControl::ClearRadioGroupIn(UIView* container, int32 depth) {
    for (int32 i = 0; i < container->CountChildren(); ++i) {
        UIView* child = container->ChildAt(i);
        if (child->Flags() & (kFlagRadioMember | kFlagRadioGrandparent)) {
            if (child != this)
                if (auto* member = dynamic_cast<UIControl*>(child))
                    ClearMember(member);
        } else if (child->Kind() != kKindNone && depth > 0) {
            ClearRadioGroupIn(child, depth - 1);
        }
    }
}

// The flags choose the group. 0x4 alone means the siblings, and 0x400 with it adds the children of
// sibling containers. 0x4 with 0x100 means the grandparent's children and one level below, for
// members that each sit in a container of their own. Without 0x4 nothing is cleared. If the window
// refuses the lock, the group stays as it is.
void UIControl::ClearRadioGroup() {
    const uint32 group = Flags() & (kFlagRadioMember | kFlagRadioGrandparent);
    UIView* container = nullptr;
    bool nested = false;
    if (group == kFlagRadioMember) {
        container = Parent();
        nested = (Flags() & kFlagRadioNested) != 0;
    } else if (group == (kFlagRadioMember | kFlagRadioGrandparent)) {
        container = Parent() != nullptr ? Parent()->Parent() : nullptr;
        nested = true;
    }
    if (container == nullptr)
        return;
    UIWindow* window = Window();
    if (window != nullptr && !window->LockViews())
        return;
    ClearRadioGroupIn(container, nested ? 1 : 0);
    if (window != nullptr)
        window->UnlockViews();
}

// ---- The mouse ----

void UIControl::MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) {
    if (mStyle & kIgnoresMouse)
        return;
    // The others are cleared before this control takes its new value, and its own value is left
    // alone, since the check below asks whether it was already on.
    ClearRadioGroup();
    // Such a press still acts, but leaves value and look alone: modifier bit 0x2 or buttons equal
    // to 2, each only when the style asks for it.
    const bool keepsLook = ((modifiers & 0x2) && (mStyle & kControlKeepsLook)) ||
                           (buttons == 2 && (mStyle & kSecondaryKeepsLook));
    // The press changes the drawn state under the view lock and acts after releasing it: the action may
    // wait for the user (a menu, a question) while the window goes on drawing.
    bool act = true;
    {
        DrawnStateGuard guard(Window());
        mLastButtons = buttons;
        // A radio button that is already on cannot be switched off by pressing it. It acts again
        // on a double click, or on each press with kRadioActsAgain. One that is off goes on to the
        // branches below.
        if ((mStyle & kRadio) && mValue > 0) {
            act = clicks == 2 || (mStyle & (kRadio | kRadioActsAgain)) == (kRadio | kRadioActsAgain);
        } else if (mStyle & kToggle) {
            if (!keepsLook) {
                mPressed = false;
                if (!(mStyle & kPressKeepsValue)) {
                    // Steps 0, 1, 0 or, with kThreeStates, 0, 1, 2, 0.
                    ++mValue;
                    if (mValue > ((mStyle & kThreeStates) ? 2 : 1))
                        mValue = 0;
                }
                Invalidate(1);
            }
        } else {
            if (!keepsLook) {
                // mPressed outlasts the pointer leaving the control; MouseMoved uses it to switch
                // the value on again when the pointer returns.
                mPressed = true;
                if (!(mStyle & kPressKeepsValue)) {
                    mValue = 1;
                    Invalidate(1);
                }
            }
            // With kActOnRelease alone the action waits for MouseUp. kPressAndRelease takes
            // precedence and acts at both ends.
            act = !((mStyle & kActOnRelease) && !(mStyle & kPressAndRelease));
        }
    }
    if (act)
        Act(ActCase::kPress, point, buttons, clicks, modifiers);
}

bool UIControl::MouseUp(CxPoint point) {
    UIWindow* window = Window();
    // The frame is read under the view lock too: the window thread may be laying the control out.
    CxRect frame;
    bool inside = false;
    {
        DrawnStateGuard guard(window);
        mPressed = false;
        if (!(mStyle & kPressAndRelease)) {
            // Toggles and radio buttons acted at the press and keep their value, so nothing is
            // left to do. The guard unlocks on this return too.
            if (mStyle & (kToggle | kRadio | kIgnoresMouse))
                return false;
            if (!(mStyle & kValueFollowsPointer))
                mValue = 0;
        } else if (!(mStyle & kToggle) && !(mStyle & kValueFollowsPointer)) {
            mValue = 0;
        }
        frame = mFrame;
        // Tested while the frame is locked and before acting, since neither the frame nor the
        // control can be relied on afterwards.
        inside = Contains(point);
    }
    bool acted = false;
    // With kPressAndRelease the release acts wherever the pointer is, so each press gets its
    // counterpart. kActOnRelease needs the pointer inside, so a user can slide off to cancel.
    if (mStyle & kPressAndRelease) {
        Act(ActCase::kRelease, point, 0, 0, 0);
        acted = true;
    } else if ((mStyle & kActOnRelease) && inside) {
        Act(ActCase::kRelease, point, 0, 0, 0);
        acted = true;
    }
    // The control may be gone after acting: only the saved window and frame are used.
    if (window != nullptr)
        window->Invalidate(frame, 0);
    return acted;
}

void UIControl::MouseMoved(CxPoint point, int32 transit, const CxMessage*) {
    DrawnStateGuard guard(Window());
    // Repaints only when the pointer enters or leaves, not for each movement within the control.
    if (mStyle & kHoverTracking) {
        if (transit == kTransitExited || transit == kTransitEntered) {
            mHovered = transit == kTransitEntered;
            Invalidate(0);
        }
    }
    // Toggles and radio buttons do not follow the pointer: the press has already settled their
    // value.
    if (mStyle & (kRadio | kToggle))
        return;
    // While a plain button is held, leaving switches it off and returning switches it on. With
    // kPressAndRelease each change is reported as movement, which posts the message alone, so no
    // callback runs under the lock held here.
    if (transit == kTransitExited && mValue == 1) {
        mValue = 0;
        Invalidate(0);
        if (mStyle & kPressAndRelease)
            Act(ActCase::kMove, point, 0, 0, 0);
    } else if (transit == kTransitEntered && mValue == 0 && (mPressed || (mStyle & kValueFollowsPointer))) {
        mValue = 1;
        Invalidate(0);
        if (mStyle & kPressAndRelease)
            Act(ActCase::kMove, point, 0, 0, 0);
    }
}

// ---- Drawing ----

void UIControl::DrawLabels(CxBufferWindow& target, const CxRect& face, float lx, float ly, float sx, float sy,
                           uint32 labelColor, uint32 secondColor, bool clipToFace) {
    // Without font faces no glyphs can be drawn; sizes then come from the fixed pitch, and the
    // labels stay blank.
    if (!FontsAvailable())
        return;
    // Offsets of box faces count from the frame, because their label stands beside the box; on
    // other faces they count from the face.
    const uint32 F = mFaceStyle;
    const CxPoint at =
        IsBoxFace(F) ? CxPoint(mFrame.left + lx, mFrame.top + ly) : CxPoint(face.left + lx, face.top + ly);
    const CxRect saved = target.clip;
    if (clipToFace)
        target.clip = target.clip & face;
    if (target.clip.IsValid()) {
        mLabelLayout->SetColor(labelColor);
        mLabelLayout->Draw(target, at, 1);
    }
    target.clip = saved;
    // The second label is placed and clipped by the frame, since a caption lies outside the face.
    if (mSecondLayout && (mStyle & (kTwoLines | kSecondLabelLayout))) {
        target.clip = saved & mFrame;
        if (target.clip.IsValid()) {
            mSecondLayout->SetColor(secondColor);
            mSecondLayout->Draw(target, CxPoint(mFrame.left + sx, mFrame.top + sy), 1);
        }
        target.clip = saved;
    }
}

void UIControl::DrawPopupArrow(CxBufferWindow& target, const CxRect& face, CxColor colour) {
    // Four rows, 7, 5, 3 and 1 pixels wide, form a downward arrow that starts 10 from the right
    // end. Draw keeps the same 10 pixels free of label text.
    const float y0 = std::floor((face.top + face.bottom) * 0.5f) - 2;
    for (int32 row = 0; row < 4; ++row)
        FillRect(target, CxRect(face.right - 10 + row, y0 + row, face.right - 3 - row, y0 + row + 1), 1,
                 colour);
}

// 1 lights the upper arrow, 2 the lower one, other values neither. It does not ask for a repaint.
void UIControl::SetSpinState(int32 state) {
    DrawnStateGuard guard(Window());
    mSpinState = state;
}

// Two triangles near the right end, above and below the middle. A face 20 high gives a first row
// of 11 pixels from right - 15; the upper one climbs from top + 8 to top + 3, the lower one goes
// down from top + 11 to top + 16.
void UIControl::DrawSpinArrows(CxBufferWindow& target, const CxRect& face, CxColor faceColour) {
    const float H = face.Height();
    const float x0 = face.right + 5 - H;
    const int32 w0 = int32(H) - 9;
    const float ym = face.top + std::floor(H * 0.5f) - 2;
    // k and add never exceed 256 together in the calls below, so a channel stays within a byte.
    // Channel 100 gives 62 with 160 and 0, and 158 with 160 and 96.
    auto scale = [](CxColor c, uint32 k, uint32 add) {
        auto ch = [k, add](uint32 x) { return uint8((x * k + 255 * add) >> 8); };
        return MakeColor(ColorAlpha(c), ch(ColorRed(c)), ch(ColorGreen(c)), ch(ColorBlue(c)));
    };
    const CxColor on = ResolveColour(kRoleSelectedButtonBackground, 0xFF089EFD);
    const CxColor onDark = scale(on, 160, 0);
    const CxColor onLight = scale(on, 160, 96);
    // Arrows are darker than the face, but on a face of luminance below 64 they are made lighter,
    // or they would vanish in it.
    const CxColor base =
        ColorLuminance(faceColour) < 64 ? scale(faceColour, 160, 96) : scale(faceColour, 160, 0);
    const CxColor baseDark = scale(base, 192, 0);
    const CxColor baseLight = scale(base, 192, 64);
    float x = x0, y = ym;
    for (int32 w = w0; w > 0; w -= 2, x += 1, y -= 1) {
        // The first pixel of each row is darker here and the last one of the lower arrow lighter,
        // which shades the slanted sides.
        FillRect(target, CxRect(x, y, x + 1, y + 1), 1, mSpinState == 1 ? onDark : baseDark);
        FillRect(target, CxRect(x + 1, y, x + float(w), y + 1), 1, mSpinState == 1 ? on : base);
    }
    x = x0;
    y = ym + 3;
    for (int32 w = w0; w > 0; w -= 2, x += 1, y += 1) {
        FillRect(target, CxRect(x, y, x + float(w) - 1, y + 1), 1, mSpinState == 2 ? on : base);
        FillRect(target, CxRect(x + float(w) - 1, y, x + float(w), y + 1), 1,
                 mSpinState == 2 ? onLight : baseLight);
    }
}

// Draws columns that shrink by 2 and move down by 1, a triangle pointing right. A face 24 high
// gives n = 4 and columns of 9, 7, 5, 3 and 1 pixels.
void UIControl::DrawSideArrow(CxBufferWindow& target, const CxRect& face, CxColor faceColour) {
    const int32 n = int32(std::floor(face.Height() / 6));
    int32 h = 2 * n + 1;
    float x = face.right - 4 - float(n);
    float y = face.top + std::floor(face.Height() * 0.5f) - float(n);
    const bool light = ColorLuminance(faceColour) > 140;
    const CxColor edge = light ? 0x8E000000 : 0xDDFFFFFF;
    const CxColor body = light ? 0x26000000 : 0xAAFFFFFF;
    for (; h > 0; h -= 2, x += 1, y += 1) {
        // The last column is a single pixel and belongs to the edge, so it has no body part.
        if (h > 1)
            FillRect(target, CxRect(x, y, x + 1, y + float(h) - 1), 1, body);
        FillRect(target, CxRect(x, y + float(h) - 1, x + 1, y + float(h)), 1, edge);
    }
}

// Resolves colours, places the face, label and image, shortens the label if needed, and only then
// paints. The steps build on one another: the image position uses the label width left after
// shortening. Roles are resolved on each paint, so a changed scheme shows without new setter
// calls.
void UIControl::Draw(CxBufferWindow& target, CxRect) {
    const uint32 F = mFaceStyle;
    const uint32 F7 = F & 0x7F;
    const bool on = mValue != 0;
    const int32 state = on ? 1 : 0;

    // 1. Colours.
    CxColor face = ResolveColour(mFaceColor == 1 ? kRoleButtonBackground : mFaceColor, kFallbackFace);
    // 1 marks a face set by role; its hue and saturation can only be taken after the role has
    // become a colour.
    uint32 faceHsv = mFaceHsv == 1 ? ColorToHsv(face) : mFaceHsv;
    CxColor onColour = ResolveColour(mOnColor == 1 ? kRoleSelectedButtonBackground : mOnColor, 0xFF089EFD);
    // The pointer is asked for again, so a remembered hover does not light the face when the
    // control has moved away from under it.
    if ((mStyle & kHoverTracking) && mHovered && Window() != nullptr) {
        CxPoint pointer;
        Window()->GetMouse(&pointer, nullptr);
        if (Contains(pointer))
            face = onColour = ResolveColour(mHoverColor, kDefaultHoverColor);
    }
    if (mGlyphBodies[0] != nullptr) {
        // The picture of this state in a colour that stands out from the face it is drawn on.
        const char* body = on && mGlyphBodies[1] != nullptr ? mGlyphBodies[1] : mGlyphBodies[0];
        const CxColor drawnFace = IsEnabled() ? (on ? onColour : face) : Dim(on ? onColour : face, Window());
        // When no picture comes back, the image of the last paint stays in use.
        const CxBufferWindow* glyph = KeptGridIcon(body, 0, mGlyphSize, ReadableOn(mGlyphColour, drawnFace));
        if (glyph != nullptr) {
            (on ? mOnImage : mOffImage) = glyph;
            if (mGlyphKeptWhenDisabled)
                mDisabledImage = glyph;
        }
    }

    // 2. The face rectangle.
    CxRect R;
    // A face size of 0 reaches to the frame's far side: a frame from 0 to 200 with mFaceX 80 gives
    // a face from 80 to 200.
    R.left = mFrame.left + mFaceX;
    R.right = (mFaceWidth > 0 ? R.left : mFrame.right) + mFaceWidth;
    R.top = mFrame.top + mFaceY;
    R.bottom = (mFaceHeight > 0 ? R.top : mFrame.bottom) + mFaceHeight;
    // The preferred face may be larger than the frame the layout gave, so it is cut to the frame.
    R.right = std::min(R.right, mFrame.right);
    R.bottom = std::min(R.bottom, mFrame.bottom);

    // 3. Label offsets.
    float lx = 0, ly = 0, sx = 0, sy = 0;
    int32 w2 = 0, h2 = 0;
    if (mSecondLayout)
        mSecondLayout->GetSize(&w2, &h2);
    if (!(mStyle & kTwoLines) && (F == kFacePopup || F == kFaceSpin || F == kFaceCaptionedCheckBox)) {
        lx = mLabelOffsetX >= 0 ? mLabelOffsetX
                                : std::floor((R.Width() - mLabelWidth) * 0.5f) + (R.left - mFrame.left);
        ly = mLabelOffsetY >= 0 ? mLabelOffsetY
                                : std::floor((R.Height() - mLabelHeight) * 0.5f) + (R.top - mFrame.top);
        sx = 1;
        sy = ly;
    } else if (!(mStyle & kTwoLines)) {
        if (mSecondLabel.Length() > 0) {
            // The two texts can differ in width, so the label is measured again before it is
            // centred.
            SetLayoutText(on ? mSecondLabel.Text() : mLabel.Text());
            mLabelTruncated = false;
            MeasureLabel(&mLabelWidth, &mLabelHeight);
        }
        // Beside a side arrow the label is centred in the room the arrow leaves.
        const float arrowRoom =
            (mStyle & kSideArrow) && F7 == kFacePushButton ? SideArrowRoom(R.Height()) : 0;
        lx = mLabelOffsetX >= 0 ? mLabelOffsetX
                                : std::floor((mFrame.Width() - arrowRoom - mLabelWidth) * 0.5f);
        ly = mLabelOffsetY >= 0 ? mLabelOffsetY : std::floor((mFrame.Height() - mLabelHeight) * 0.5f);
    } else {
        lx = mLabelOffsetX >= 0 ? mLabelOffsetX : std::floor((mFrame.Width() - mLabelWidth) * 0.5f);
        // Both lines are centred as one block with 2 pixels between them: in a height of 40, with
        // two lines of 16, they start at 3 and 21.
        ly = mLabelOffsetY >= 0 ? mLabelOffsetY
                                : std::floor((mFrame.Height() - 2 - mLabelHeight - float(h2)) * 0.5f);
        sx = mLabelOffsetX >= 0 ? mLabelOffsetX : std::floor((mFrame.Width() - float(w2)) * 0.5f);
        sy = mLabelOffsetY >= 0 ? mLabelOffsetY : ly + mLabelHeight + 2;
        if (F & kFaceLabelLeft)
            lx = sx = 4;
        if (F & kFaceLabelRight)
            lx = sx = R.right - 2 - mFrame.left - mLabelWidth;
    }
    // A label wider than its room would get a negative offset and lose its beginning; it starts at
    // the left end instead and is shortened below.
    lx = std::max(lx, 0.0f);
    ly = std::max(ly, -2.0f);

    // 4. Shortening.
    if (!IsBoxFace(F) && (F & kFaceDrawsLabel)) {
        // Takes off what the marks at the right end need: height - 4 for the spin arrows, 10 for
        // the popup arrow, and the side arrow's room.
        float room = R.Width();
        if (F == kFaceSpin)
            room -= R.Height() - 4;
        if (F == kFacePopup)
            room -= 10;
        if ((mStyle & kSideArrow) && F7 == kFacePushButton)
            room -= SideArrowRoom(R.Height());
        // Decided on the whole label's width: judged by the shortened text, which fits by its making, the
        // next paint would draw the whole label over the face's end.
        float whole = mLabelWidth, wholeHeight = mLabelHeight;
        if (mLabelTruncated) {
            SetLayoutText(mLabel.Text());
            MeasureLabel(&whole, &wholeHeight);
        }
        if (whole + lx > room) {
            const int32 size = mLabel.Length() + 12;
            std::vector<char> fitted(size_t(size), '\0');
            FitTextToWidth(mLabelLayout.get(), mLabel.Text(), fitted.data(), size,
                           int32(std::trunc(room - lx)), false);
            SetLayoutText(fitted.data());
            mLabelTruncated = true;
            MeasureLabel(&mLabelWidth, &mLabelHeight);
        } else if (mLabelTruncated) {
            // The whole label fits again. The layout already holds it from the measuring above, so
            // only the sizes are put back.
            mLabelTruncated = false;
            mLabelWidth = whole;
            mLabelHeight = wholeHeight;
        }
    }

    // 5. The image position.
    const CxBufferWindow* image = on ? mOnImage : mOffImage;
    // A check box face set on a plain control has no marks of its own: ticked, it draws the check box's
    // tick in the colour that stands out from the selected face, or a ticked box shows as a bare square.
    if (on && image == nullptr && (F == kFaceCheckBox || F == kFaceCaptionedCheckBox))
        image = ColorLuminance(ColorManager::Resolve(kRoleSelectedButtonText)) < UICheckBox::kDarkLuminance
                    ? UICheckBox::DarkMark()
                    : UICheckBox::LightMark();
    const float iw = image != nullptr ? float(image->Width()) : 0;
    const float ih = image != nullptr ? image->Bounds().Height() : 0;
    float ix = R.left + std::floor((R.Width() - iw) * 0.5f);
    const float iy = R.top + std::floor((R.Height() - ih) * 0.5f);
    if (F7 == kFaceImagePopup) {
        ix = R.left + 4;
    } else if (F7 == kFaceImageAndLabel) {
        // The image's room includes a gap of 6 to the label.
        const float w = iw + 6;
        if (F & kFaceLabelLeft) {
            ix = R.left + 2;
            lx = sx = 2 + w;
        } else if (F & kFaceLabelRight) {
            lx = R.right - 2 - mFrame.left - mLabelWidth;
            ix = mFrame.left + lx - w;
        } else {
            // The label moves right by half the image's room and the image stands before it: an
            // image 16 wide makes 22, so an offset of 22 becomes 33 and the image starts 11 from
            // the face's left.
            lx += std::floor(w * 0.5f);
            ix = R.left + lx - w;
        }
    } else if (F7 == kFaceLabelAndImage) {
        const float w = iw + 6;
        if (F & kFaceLabelLeft) {
            ix = R.left + 2;
            lx = 2 + w;
        } else if (F & kFaceLabelRight) {
            ix = R.right - 2 - w;
            lx = ix - mFrame.left - 2 - mLabelWidth;
        } else {
            // The mirrored case, with the image after the label: a 40 wide label centred at 30
            // moves to 19, and a 16 wide image starts at 59.
            lx -= std::floor(w * 0.5f);
            ix = R.left + lx + mLabelWidth;
        }
    } else if (F7 == kFacePushButton) {
        if (F & kFaceLabelLeft)
            lx = 4;
        if (F & kFaceLabelRight)
            lx = R.right - 2 - mFrame.left - mLabelWidth;
    }

    // 6. State parameters.
    int32 radius =
        int32(ResolveNumber(on ? kRoleSelectedButtonCornerRounding : kRoleButtonCornerRounding, 0));
    if (F == kFacePopup || F == kFaceSpin || F == kFaceCheckBox || F == kFaceCaptionedCheckBox)
        radius = std::min(radius, 1);
    // Makes the face a disc: a box 15 wide gets (15 >> 1) - 1 = 6.
    if (F == kFaceRadio)
        radius = (int32(std::trunc(R.Width())) >> 1) - 1;
    // Comes last, so a radius set on the control beats the scheme's and the ones fixed for these
    // faces.
    if (mCornerRadius[state] != -1)
        radius = mCornerRadius[state] > 0xFFFF ? int32(ResolveNumber(uint32(mCornerRadius[state]), 0))
                                               : mCornerRadius[state];
    const CxColor edgeColour = ResolveColour(
        mEdgeColor[state] != 0 ? mEdgeColor[state] : (on ? kRoleSelectedButtonEdge : kRoleButtonEdge),
        kFallbackEdge);
    // Three sources in turn: a value above 0xFFFF is a role to resolve, one other than -1 is the
    // width itself, and -1 takes the scheme's width for this state. The fallback is 1.
    const uint32 edgeWidth = mEdgeWidth[state] > 0xFFFF ? ResolveNumber(uint32(mEdgeWidth[state]), 1)
                             : mEdgeWidth[state] != -1
                                 ? uint32(mEdgeWidth[state])
                                 : ResolveNumber(on ? kRoleSelectedButtonEdgeWidth : kRoleButtonEdgeWidth, 1);
    const int32 shade = int32(ResolveNumber(mShadeKind[state], 0));
    uint32 labelColour = 0, secondColour = 0;
    // A box face has its text beside it, on the parent's background, so it uses the normal text
    // role and not that for button text.
    if (IsBoxFace(F)) {
        labelColour = secondColour = mTextColor == 1 ? kRoleNormalText : mTextColor;
    } else if (F == kFacePopup || F == kFaceSpin) {
        labelColour = mTextColor == 1 ? kRoleButtonText : mTextColor;
        secondColour = kRoleNormalText;
    } else {
        labelColour = on ? (mOnTextColor == 1 ? kRoleSelectedButtonText : mOnTextColor)
                         : (mTextColor == 1 ? kRoleButtonText : mTextColor);
        secondColour = labelColour;
    }
    const CxColor tc = ResolveColour(labelColour, kFallbackText);
    const CxColor sc = ResolveColour(secondColour, kFallbackText);
    const bool opaque = (F & kFaceOpaque) != 0;
    const bool arrow = (F & 0xF) == 7;

    // 7. Painting.
    const int32 painterIndex = (on ? 2 : 0) + (IsEnabled() ? 0 : 1);
    if (CxShapeList* painter = mPainters[painterIndex].get()) {
        painter->SetFrame(IsEnabled() ? R : mFrame);
        painter->Draw(target);
    } else if (IsEnabled()) {
        // The stored hue and saturation describe the off face. For the on face 0 is passed, so the
        // painter derives them from the colour it gets.
        if (!(F & kFaceNoFace))
            DrawControlFace(target, R, edgeWidth, edgeColour, uint32(std::max(radius, 0)),
                            on ? onColour : face, on ? 0 : faceHsv, shade, on, opaque);
        if (F & kFaceDrawsLabel)
            DrawLabels(target, R, lx, ly, sx, sy, tc, sc, !on && !IsBoxFace(F));
        // On a box face the image is the tick, so it appears only while the value is not 0.
        if ((F & kFaceDrawsImages) && image != nullptr && (on || !IsBoxFace(F)))
            DrawBitmap(target, *image, CxRect(ix, iy, ix + iw, iy + ih), 1);
        if (arrow)
            DrawPopupArrow(target, R, tc);
    } else {
        if (!(F & kFaceNoFace))
            DrawControlFace(target, R, edgeWidth, Dim(edgeColour, Window()), uint32(std::max(radius, 0)),
                            Dim(on ? onColour : face, Window()), 0, shade, on, opaque);
        if (F & kFaceDrawsLabel)
            DrawLabels(target, R, lx, ly, sx, sy, Dim(tc, Window()), Dim(sc, Window()), false);
        if ((F & kFaceDrawsImages) && (on || !IsBoxFace(F))) {
            // A disabled image is drawn at its own strength, centred by the size of the normal
            // one; without it the current image is drawn at alpha 128.
            if (mDisabledImage != nullptr)
                DrawBitmap(target, *mDisabledImage,
                           CxRect(ix, iy, ix + float(mDisabledImage->Width()),
                                  iy + mDisabledImage->Bounds().Height()),
                           1);
            else if (image != nullptr)
                DrawBitmap(target, *image, CxRect(ix, iy, ix + iw, iy + ih), 1, 128);
        }
        if (arrow)
            DrawPopupArrow(target, R, BlendColor(tc, 0));
    }

    // 9. Marks, also over a painter.
    if (F == kFaceSpin)
        DrawSpinArrows(target, R, face);
    if (mStyle & kSideArrow)
        DrawSideArrow(target, R, face);
}

// ---- Vector faces ----

namespace {

CxColor Half(CxColor c) {
    return (c & 0xFFFFFF) | 0x80000000u;
}

// Alpha 0x20 is 32 of 255, about an eighth.
CxColor Quarter(CxColor c) {
    return (c & 0xFFFFFF) | 0x20000000u;
}

// Tone of each shape: 0 solid, 1 half, 2 quarter.
void Recolour(CxShapeList& list, const std::vector<int32>& tones, const CxColor colours[3]) {
    // Shapes and tones are matched by index, so a list needs one tone per shape, pushed in the
    // order the shapes were added.
    for (int32 i = 0; i < list.CountShapes(); ++i) {
        CxShape* shape = list.ShapeAt(i);
        shape->colors[0] = colours[tones[size_t(i)]];
        // Solid shapes get mode 0, translucent ones mode 1, the same pairing the lists are built
        // with.
        shape->mode = tones[size_t(i)] == 0 ? 0 : 1;
    }
}

// Takes ownership of first, which becomes the enabled off face, and copies it for the other three.
// The disabled face is grey, and index 3 is a copy of index 1, so a disabled control looks the
// same whether on or off.
void InstallFaces(UIControl* control, std::unique_ptr<CxShapeList> (&painters)[4], CxShapeList* first,
                  const std::vector<int32>& tones, const CxColor grey[3], CxColor second) {
    painters[0].reset(first);
    painters[1] = std::make_unique<CxShapeList>(*first);
    Recolour(*painters[1], tones, grey);
    painters[2] = std::make_unique<CxShapeList>(*first);
    const CxColor onColours[3] = {second, Half(second), Quarter(second)};
    Recolour(*painters[2], tones, onColours);
    painters[3] = std::make_unique<CxShapeList>(*painters[1]);
    (void)control;
}

} // namespace

// Gives the control a small right-pointing triangle in place of its face, coloured a when off and
// b when on. Calling it again replaces the earlier shapes; a null control is returned as it came.
UIControl* UIControl::SetTriangleFaces(UIControl* control, CxColor a, CxColor b) {
    if (control == nullptr)
        return nullptr;
    struct Line {
        float column, from, to;
        bool half;
    };
    // Vertical lines by column, start and end, in a 9 x 9 grid. The solid part narrows from 9 rows
    // in column 0 to one in column 8, and half-tone pixels at the ends of the odd columns smooth
    // the slopes.
    static const Line kLines[17] = {
        {0, 0, 9, false}, {1, 1, 8, false}, {1, 0, 1, true},  {1, 8, 9, true},  {2, 1, 8, false},
        {3, 2, 7, false}, {3, 1, 2, true},  {3, 7, 8, true},  {4, 2, 7, false}, {5, 3, 6, false},
        {5, 2, 3, true},  {5, 6, 7, true},  {6, 3, 6, false}, {7, 4, 5, false}, {7, 3, 4, true},
        {7, 5, 6, true},  {8, 4, 5, false},
    };
    auto* list = new CxShapeList(CxRect(0, 0, -1, -1));
    std::vector<int32> tones;
    for (const Line& line : kLines) {
        list->AddVLine(line.column, kAnchorStart, line.from, kAnchorStart, line.to, kAnchorStart,
                       line.half ? Half(a) : a, line.half ? 1 : 0);
        // Pushed together with its shape, so that Recolour finds the matching entry.
        tones.push_back(line.half ? 1 : 0);
    }
    const CxColor grey[3] = {0xFFB4B4B4, 0x80B4B4B4, 0x20B4B4B4};
    InstallFaces(control, control->mPainters, list, tones, grey, b);
    return control;
}

// Builds a 9 x 9 dot from rows: two caps, four rows with softened ends and three full ones in the
// middle. As with the triangle, a is the off colour and b the on colour.
UIControl* UIControl::SetDotFaces(UIControl* control, CxColor a, CxColor b) {
    if (control == nullptr)
        return nullptr;
    auto* list = new CxShapeList(CxRect(0, 0, -1, -1));
    std::vector<int32> tones;
    const CxColor colours[3] = {a, Half(a), Quarter(a)};
    // Adds shape and tone in one step; the line helper below does the same, which keeps the two
    // lists equally long.
    auto pixel = [&](float x, float y, int32 tone) {
        list->AddPixel(x, kAnchorStart, y, kAnchorStart, colours[tone], tone == 0 ? 0 : 1);
        tones.push_back(tone);
    };
    auto line = [&](float x, float x2, float y) {
        list->AddHLine(x, kAnchorStart, y, kAnchorStart, x2, kAnchorStart, a, 0);
        tones.push_back(0);
    };
    auto capRow = [&](float y) {
        const int32 rowTones[7] = {2, 1, 0, 0, 0, 1, 2};
        for (int32 i = 0; i < 7; ++i)
            pixel(float(i + 1), y, rowTones[i]);
    };
    // Pixels 1 to 7 are solid and the two ends take the tone: the fainter one next to the caps,
    // the stronger one next to the full rows.
    auto edgeRow = [&](float y, int32 tone) {
        pixel(0, y, tone);
        line(1, 8, y);
        pixel(8, y, tone);
    };
    capRow(0);
    edgeRow(1, 2);
    edgeRow(2, 1);
    line(0, 9, 3);
    line(0, 9, 4);
    line(0, 9, 5);
    edgeRow(6, 1);
    edgeRow(7, 2);
    capRow(8);
    const CxColor grey[3] = {0xFFB48484, 0xC0B48484, 0x20B48484};
    InstallFaces(control, control->mPainters, list, tones, grey, b);
    return control;
}
