/*
 * Measures and paints a single text through one CxTextLayout, which holds the string, the font and
 * the current colour. The constructors meet in Construct, which creates that layout, so it has to
 * run before anything measures or draws. A text change goes through AfterTextChange, which
 * measures again and asks the root of the view tree for a relayout when the wanted size differs
 * from the frame. Draw resolves the colours anew each time and recolours the shared layout for its
 * effect passes, so the text itself is painted last.
 */
#include "Duolith/Widgets/UITextView.h"

#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/FacePainter.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Windows/UIWindow.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32 kDarkBackgroundColorCode = 0xFF787878;
constexpr CxColor kDarkBackgroundText = 0xFFBBBBBB;
constexpr CxColor kDarkBackgroundDisabledText = 0xFF808080;
// Compared with a luminance whose weights 76, 152 and 28 add up to 256, so the threshold is grey
// 160: 160 * 256 = 40960 counts as light, 159 * 256 = 40704 as dark.
constexpr uint32 kLightBackground = 40960;
constexpr uint32 kMinWidthFromText = 0x40000;
constexpr uint32 kMinHeightFromText = 0x80000;
constexpr uint32 kMaxWidthFromText = 0x100000;
constexpr uint32 kMaxHeightFromText = 0x200000;

CxColor Disabled(CxColor color) {
    return BlendColorAlpha(color, 0, 128);
}

} // namespace

UITextView::UITextView(const CxRect& frame, const char* name, const char* text, CxFont* font, uint32 color,
                       bool lineBox)
    : UIView(frame, name, kDefaultTextFlags, 1, 6000, 1, 6000, 0, 0), mTextColor(color), mLineBox(lineBox) {
    Construct(text, font);
}

UITextView::UITextView(const char* text, CxFont* font, uint32 color, bool lineBox)
    : UITextView(CxRect(0, 0, 64, 10), nullptr, text, font, color, lineBox) {}

UITextView::UITextView(const CxString& text, CxFont* font, uint32 color, bool lineBox)
    : UITextView(text.Text(), font, color, lineBox) {}

UITextView::UITextView(const char* text, uint32 color, uint32 effectStyle, uint32 effectColor, CxFont* font,
                       int32, uint32 viewFlags)
    : UIView(CxRect(0, 0, 64, 10), nullptr, viewFlags | kFlagDrawsItself, 1, 6000, 1, 6000, 0, 0),
      mTextColor(color), mEffectColor(effectColor), mEffectStyle(effectStyle), mLineBox(false) {
    Construct(text, font);
}

UITextView::UITextView(const char* text, bool lineBox) : UITextView(text, nullptr, kNormalText, lineBox) {}

UITextView::UITextView(const CxString& text, bool lineBox) : UITextView(text.Text(), lineBox) {}

// Defined here because the header only forward-declares CxTextLayout, and unique_ptr needs the
// complete type to delete it.
UITextView::~UITextView() = default;

// The layout must exist before UpdatePreferredSize, which measures it. Called from a constructor,
// that virtual call reaches this class's version, not an override in a derived class.
void UITextView::Construct(const char* text, CxFont* font) {
    SetSizeLimits(-1, -1, -1, -1, kWeightFixed, 0);
    mLayout = std::make_unique<CxTextLayout>(text != nullptr ? text : "", font, mTextColor);
    if (Flags() & kSizeToTextFlags)
        UpdatePreferredSize();
}

const char* UITextView::Text() const {
    return mLayout->Text();
}

CxFont* UITextView::Font() const {
    return mLayout->Font();
}

void UITextView::MeasureText(float* width, float* height) {
    TextMeasure::Measure(*mLayout, width, height);
    *width = std::floor(*width);
    *height = std::floor(*height);
    // A line box taller than the text sets the height. Otherwise the offset by which Draw lowers
    // the text is added: text 30 high with a box of 18 and an offset of 2 takes 32.
    if (mLineBox && TextMeasure::FontsAvailable()) {
        float offset = 0;
        const float box = CxFontEngine::Instance()->LineBoxHeight(&offset, mLayout->Font());
        *height = box > *height ? box : *height + offset;
    }
}

void UITextView::UpdatePreferredSize() {
    float w = 0, h = 0;
    MeasureText(&w, &h);
    const uint32 f = Flags();
    if (f & kMinWidthFromText)
        minWidth = w;
    if (f & kMinHeightFromText)
        minHeight = h;
    if (f & kMaxWidthFromText)
        maxWidth = w;
    if (f & kMaxHeightFromText)
        maxHeight = h;
    // A fixed size replaces just the preferred value; limits taken from the text above stay as
    // measured. 0 means not fixed.
    preferredWidth = fixedWidth != 0 ? float(fixedWidth) : w;
    preferredHeight = fixedHeight != 0 ? float(fixedHeight) : h;
    ApplySizeRules();
}

void UITextView::AfterTextChange(bool resize, bool now) {
    if (!resize)
        return;
    UIWindow* window = Window();
    if (Flags() & kSizeToTextFlags) {
        UpdatePreferredSize();
        float w = 0, h = 0;
        MeasureText(&w, &h);
        // An axis that does not follow the text keeps the frame's size and so cannot cause a
        // relayout by itself.
        const float newWidth = (Flags() & kWidthFollowsText) ? w : mFrame.Width();
        const float newHeight = (Flags() & kHeightFollowsText) ? h : mFrame.Height();
        if ((newWidth != mFrame.Width() || newHeight != mFrame.Height()) && window != nullptr) {
            // The relayout is asked of the topmost view, since a label of another size can shift
            // its neighbours at every level above it.
            UIView* top = this;
            while (top->Parent() != nullptr)
                top = top->Parent();
            top->RequestRelayout(0, CxPoint(0, 0));
            if (now)
                window->DoPendingLayout();
        }
    }
    Invalidate(0);
}

void UITextView::SetText(const char* text, bool resize) {
    const char* newText = text != nullptr ? text : "";
    if (std::strcmp(newText, mLayout->Text()) == 0)
        return;
    UIWindow* window = Window();
    // The lock is taken as every tree change takes it: when it is refused (the window has gone, or
    // shut-down keeps it to the main thread) the text still changes, without relayout or repaint.
    if (window != nullptr && !window->LockViews()) {
        mLayout->SetText(newText);
        return;
    }
    mLayout->SetText(newText);
    AfterTextChange(resize, true);
    if (window != nullptr)
        window->UnlockViews();
}

void UITextView::SetTextString(const CxString& text, bool resize) {
    if (text == mLayout->Text())
        return;
    UIWindow* window = Window();
    // A refused lock leaves the old text in place here, whereas SetText still stores the new one.
    if (window != nullptr && !window->LockViews())
        return;
    mLayout->SetText(text);
    AfterTextChange(resize, false);
    if (window != nullptr)
        window->UnlockViews();
}

UITextView* UITextView::SetTextColor(uint32 color) {
    if (color != mTextColor) {
        mTextColor = color;
        mLayout->SetColor(color);
        const uint32 a = color >> 24;
        // The effect fades faster than the text: alpha 255 keeps 255, 200 gives 90, and 170 or
        // less gives 0. A code with a zero top byte, such as kNormalText, therefore sets the
        // effect's alpha to 0.
        const uint32 alpha = 3 * a > 510 ? 3 * a - 510 : 0;
        mEffectColor = (mEffectColor & 0xFFFFFF) | (alpha << 24);
        Invalidate(0);
    }
    return this;
}

void UITextView::SetAlignment(uint32 alignment) {
    mAlignment = alignment;
    Invalidate(0);
}

UITextView* UITextView::SetTextOffset(float dx, float dy) {
    mOffsetX = dx;
    mOffsetY = dy;
    return this;
}

void UITextView::Draw(CxBufferWindow& target, CxRect) {
    if (backgroundColor != 0)
        FillRect(target, mFrame, kFillBlend, ColorManager::Resolve(backgroundColor));
    if (!TextMeasure::FontsAvailable())
        return;
    const CxPoint scroll = ScrollOffset();
    CxRect frame = mFrame;
    // Rounds the scroll to whole pixels with halves going down: 2.5 moves the text by 2, 2.6 by 3.
    // The background above is filled at the unscrolled frame.
    frame.OffsetBy(-std::floor(scroll.x + 0.499f), -std::floor(scroll.y + 0.499f));
    CxPoint origin = frame.LeftTop();
    if (mAlignment == kAlignRight) {
        float w = 0, h = 0;
        TextMeasure::Measure(*mLayout, &w, &h);
        origin.x = frame.right - w;
    }
    if (mLineBox) {
        float offset = 0;
        CxFontEngine::Instance()->LineBoxHeight(&offset, mLayout->Font());
        origin.y += offset;
    }
    origin.x += mOffsetX;
    origin.y += mOffsetY;

    CxColor c = 0xFF000000;
    if (ColorManager::Instance() != nullptr)
        c = ColorManager::Resolve(mHovered ? hoverColor : mTextColor);
    if (alphaOverride)
        c = (c & 0xFFFFFF) | ((overrideAlpha & 0xFF) << 24);
    const CxColor d = Disabled(c);
    CxColor text = IsEnabled() ? c : d;

    auto pass = [&](float dx, float dy) {
        mLayout->SetColor(mEffectColor);
        mLayout->Draw(target, CxPoint(origin.x + dx, origin.y + dy), 1);
    };
    switch (mEffectStyle) {
    case kEffectContrastShadow: {
        // Sampled after the background fill, so the choice follows what lies behind the text's
        // origin. A light pixel gets a shadow. On a dark one there is none, and the text takes
        // fixed greys for one colour code, otherwise c, which is not dimmed when disabled.
        const uint32 p = target.PixelAt(origin);
        const uint32 luminance = ColorRed(p) * 76 + ColorGreen(p) * 152 + ColorBlue(p) * 28;
        if (luminance >= kLightBackground) {
            pass(1, 1);
        } else if (mTextColor == kDarkBackgroundColorCode) {
            text = IsEnabled() ? kDarkBackgroundText : kDarkBackgroundDisabledText;
        } else {
            text = c;
        }
        break;
    }
    case kEffectOutline:
        for (const CxPoint o : {CxPoint(1, 0), CxPoint(-1, 0), CxPoint(0, -1), CxPoint(0, 1)})
            pass(o.x, o.y);
        break;
    case kEffectDropShadow:
        pass(2, 2);
        break;
    case kEffectWideOutline:
        for (const CxPoint o : {CxPoint(1, 0), CxPoint(-1, 0), CxPoint(0, -1), CxPoint(0, 1), CxPoint(2, 0),
                                CxPoint(-2, 0), CxPoint(0, -2), CxPoint(0, 2)})
            pass(o.x, o.y);
        break;
    default:
        break;
    }
    mLayout->SetColor(text);
    mLayout->Draw(target, origin, 1);
}

void UITextView::MouseDown(CxPoint, uint32, int32, uint32) {
    // mHovered is set by an enter transit or SetHovered; a press without it is ignored.
    if (mHovered && clickFunction)
        clickFunction(this);
}

void UITextView::MouseMoved(CxPoint, int32 transit, const CxMessage*) {
    // Other transit values change nothing, so moving within the label causes no repaint.
    if (transit == kTransitEntered) {
        mHovered = true;
        Invalidate(0);
    } else if (transit == kTransitExited) {
        mHovered = false;
        Invalidate(0);
    }
}
