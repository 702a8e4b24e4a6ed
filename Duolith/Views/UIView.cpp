#include "Duolith/Views/UIView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kSmallestMaximumStart = 100000.0f;

// Sources and targets of the size rules.
enum SizeValueIndex : int32 {
    kPreferredWidth = 1,
    kPreferredHeight = 2,
    kMinimumWidth = 3,
    kMaximumWidth = 4,
    kMinimumHeight = 5,
    kMaximumHeight = 6,
};

inline float RoundPixel(float v) {
    return std::floor(v + 0.5f);
}

} // namespace

UIView::UIView(const CxRect& frame, const char* name, uint32 flags, float minWidth, float maxWidth,
               float minHeight, float maxHeight, float weight, float alignment)
    : minWidth(minWidth), maxWidth(maxWidth), minHeight(minHeight), maxHeight(maxHeight), weight(weight),
      alignment(alignment), baseMinWidth(minWidth), baseMaxWidth(maxWidth), baseMinHeight(minHeight),
      baseMaxHeight(maxHeight), mFrame(frame), flags(flags) {
    mChildren.ownsItems = true;
    SetName(name);
}

UIView::UIView(int32 kind, const char* name, float weight, float alignment)
    : UIView(CxRect(0, 0, 1, 1), name, 0, 1, 6000, 1, 6000, weight, alignment) {
    this->kind = kind;
}

// The children go first, while this view is still whole.
UIView::~UIView() {
    mChildren.MakeEmpty();
}

UIView* UIView::AddChild(UIView* child, int32 index, int32 relayout) {
    if (child == nullptr || child->mParent != nullptr)
        return nullptr;
    // Adding a view below itself would make the tree a cycle.
    for (const UIView* up = this; up != nullptr; up = up->mParent) {
        if (up == child)
            return nullptr;
    }
    mChildren.AddItem(child, index);
    if (mWindow != nullptr)
        child->AttachToWindow(mWindow);
    child->mParent = this;
    if (relayout != 0)
        child->RequestRelayout();
    return this;
}

int32 UIView::RemoveChild(UIView* child) {
    if (child == nullptr || child->mParent != this || !mChildren.RemoveItem(child))
        return -1;
    child->mParent = nullptr;
    child->mWindow = nullptr;
    return 0;
}

UIView* UIView::FindChild(const char* childName) const {
    if (childName == nullptr)
        return nullptr;
    for (int32 i = 0; i < CountChildren(); ++i) {
        if (std::strncmp(ChildAt(i)->name, childName, kNameSize - 1) == 0)
            return ChildAt(i);
    }
    for (int32 i = 0; i < CountChildren(); ++i) {
        if (UIView* found = ChildAt(i)->FindChild(childName))
            return found;
    }
    return nullptr;
}

void UIView::AttachToWindow(UIWindow* newWindow) {
    mWindow = newWindow;
    if (!mAttached && newWindow != nullptr) {
        mAttached = true;
        AttachedToWindow(newWindow);
    }
    for (int32 i = 0; i < CountChildren(); ++i)
        ChildAt(i)->AttachToWindow(newWindow);
}

UIView* UIView::SetName(const char* text) {
    std::memset(name, 0, sizeof name);
    if (text != nullptr)
        std::strncpy(name, text, kNameSize - 1);
    return this;
}

UIView* UIView::SetFlags(uint32 newFlags) {
    flags = newFlags;
    return this;
}

UIView* UIView::SetHelpText(const char* text) {
    mHelpText.SetTo(text);
    if (mHelpText.Length() > 0)
        flags |= kFlagHasHelp;
    return this;
}

UIView* UIView::SetHelpTextString(const CxString& text) {
    return SetHelpText(text.Text());
}

const char* UIView::HelpText() const {
    return mHelpText.Length() > 0 ? mHelpText.Text() : nullptr;
}

void UIView::MoveTo(CxPoint point, bool redraw) {
    if (point.x == mFrame.left && point.y == mFrame.top)
        return;
    const float dx = RoundPixel(point.x) - mFrame.left;
    const float dy = RoundPixel(point.y) - mFrame.top;
    if (dx == 0 && dy == 0)
        return;
    mFrame.OffsetBy(dx, dy);
    for (int32 i = 0; i < CountChildren(); ++i) {
        UIView* child = ChildAt(i);
        child->MoveTo(CxPoint(child->mFrame.left + dx, child->mFrame.top + dy), redraw);
    }
}

void UIView::ResizeTo(float width, float height, bool) {
    if (width == mFrame.Width() && height == mFrame.Height())
        return;
    if (width >= 0)
        mFrame.right = mFrame.left + RoundPixel(width);
    if (height >= 0)
        mFrame.bottom = mFrame.top + RoundPixel(height);
}

UIView* UIView::SetSizeLimits(float minW, float maxW, float minH, float maxH, float newWeight,
                              float newAlignment) {
    if (minW >= 0)
        minWidth = baseMinWidth = minW;
    if (maxW >= 0)
        maxWidth = baseMaxWidth = maxW;
    if (minH >= 0)
        minHeight = baseMinHeight = minH;
    if (maxH >= 0)
        maxHeight = baseMaxHeight = maxH;
    if (newWeight >= kLowestWeight)
        weight = newWeight;
    alignment = newAlignment;
    return this;
}

void UIView::GetSizeLimits(float* minW, float* maxW, float* minH, float* maxH, float* outWeight,
                           float* outAlignment) const {
    if (minW)
        *minW = minWidth;
    if (maxW)
        *maxW = maxWidth;
    if (minH)
        *minH = minHeight;
    if (maxH)
        *maxH = maxHeight;
    if (outWeight)
        *outWeight = weight;
    if (outAlignment)
        *outAlignment = alignment;
}

UIView* UIView::SetKind(int32 newKind) {
    kind = newKind;
    return this;
}

UIView* UIView::SetSpacing(float gap) {
    mSpacing = gap;
    return this;
}

UIView* UIView::SetInsets(float left, float top, float right, float bottom) {
    insetLeft = left;
    insetTop = top;
    insetRight = right;
    insetBottom = bottom;
    return this;
}

UIView* UIView::SetPreferredSize(float width, float height) {
    preferredWidth = width;
    preferredHeight = height;
    return this;
}

void UIView::GetPreferredSize(float* width, float* height) const {
    if (width)
        *width = preferredWidth;
    if (height)
        *height = preferredHeight;
}

UIView* UIView::AddSizeRule(uint16 code, float value) {
    for (int32 i = 0; i < kSizeRules; ++i) {
        if (mRuleCodes[i] == 0) {
            mRuleCodes[i] = code;
            mRuleValues[i] = value;
            break;
        }
    }
    return this;
}

UIView* UIView::ClearSizeRules() {
    std::fill(std::begin(mRuleCodes), std::end(mRuleCodes), uint16(0));
    return this;
}

UIView* UIView::FixSizeToPreferred() {
    return AddSizeRule(kRuleWidthToPreferred, 0)->AddSizeRule(kRuleHeightToPreferred, 0);
}
UIView* UIView::FixWidthToPreferred() {
    return AddSizeRule(kRuleWidthToPreferred, 0);
}
UIView* UIView::FixHeightToPreferred() {
    return AddSizeRule(kRuleHeightToPreferred, 0);
}
UIView* UIView::SetFixedWidth(float value) {
    return AddSizeRule(kRuleFixedWidth, value);
}
UIView* UIView::SetFixedHeight(float value) {
    return AddSizeRule(kRuleFixedHeight, value);
}

float UIView::SizeValue(int32 source, float value) const {
    switch (source) {
    case kPreferredWidth:
        return preferredWidth;
    case kPreferredHeight:
        return preferredHeight;
    case kMinimumWidth:
        return minWidth;
    case kMaximumWidth:
        return maxWidth;
    case kMinimumHeight:
        return minHeight;
    case kMaximumHeight:
        return maxHeight;
    default:
        return value;
    }
}

void UIView::SetSizeValue(int32 target, float value) {
    switch (target) {
    case kPreferredWidth:
        preferredWidth = value;
        break;
    case kPreferredHeight:
        preferredHeight = value;
        break;
    case kMinimumWidth:
        minWidth = value;
        break;
    case kMaximumWidth:
        maxWidth = value;
        break;
    case kMinimumHeight:
        minHeight = value;
        break;
    case kMaximumHeight:
        maxHeight = value;
        break;
    default:
        break;
    }
}

void UIView::ApplySizeRules() {
    float minW = minWidth, maxW = maxWidth, minH = minHeight, maxH = maxHeight;
    if (weight == kWeightFixed) {
        minW = maxW = preferredWidth;
        minH = maxH = preferredHeight;
    }
    minWidth = std::min(baseMaxWidth, std::max(baseMinWidth, minW));
    maxWidth = std::max(baseMinWidth, std::min(baseMaxWidth, maxW));
    minHeight = std::min(baseMaxHeight, std::max(baseMinHeight, minH));
    maxHeight = std::max(baseMinHeight, std::min(baseMaxHeight, maxH));
    preferredWidth = std::min(maxWidth, std::max(minWidth, preferredWidth));
    preferredHeight = std::min(maxHeight, std::max(minHeight, preferredHeight));

    for (int32 i = 0; i < kSizeRules && mRuleCodes[i] != 0; ++i) {
        const uint16 code = mRuleCodes[i];
        const int32 operation = code & 0xF;
        const int32 source = (code >> 4) & 0xF;
        const int32 targets = (code >> 8) & 0x3F;
        const float value = mRuleValues[i];
        const float s = SizeValue(source, value);
        float x;
        switch (operation) {
        case 0:
            x = s;
            break;
        case 1:
            x = value;
            break;
        case 2:
            x = s + value;
            break;
        case 3:
            x = std::floor(s * value);
            break;
        case 4:
            x = std::min(s, value);
            break;
        case 5:
            x = std::max(s, value);
            break;
        case 6:
        case 7:
            x = s;
            for (int32 t = 0; t < 6; ++t) {
                if (targets & (1 << t))
                    x = operation == 6 ? std::min(x, SizeValue(t + 1, value))
                                       : std::max(x, SizeValue(t + 1, value));
            }
            break;
        default:
            continue;
        }
        for (int32 t = 0; t < 6; ++t) {
            if (targets & (1 << t))
                SetSizeValue(t + 1, x);
        }
    }
}

void UIView::UpdatePreferredSize() {
    if (flags & kFlagKeepFrameSize) {
        preferredWidth = mFrame.Width();
        preferredHeight = mFrame.Height();
    } else if (flags & kFlagPreferMaximum) {
        preferredWidth = maxWidth;
        preferredHeight = maxHeight;
    } else {
        preferredWidth = minWidth;
        preferredHeight = minHeight;
    }
    ApplySizeRules();
}

void UIView::RefreshChild(UIView* child, bool force) {
    if (child->kind == kKindNone) {
        if (force) {
            child->UpdatePreferredSize();
        } else if (child->preferredWidth <= 0) {
            child->UpdatePreferredSize();
            if (child->preferredWidth < 0)
                child->UpdatePreferredSize();
        }
    } else {
        child->CalcSizes();
    }
    child->minWidth = std::max(child->minWidth, child->baseMinWidth);
    child->maxWidth = std::min(child->maxWidth, child->baseMaxWidth);
    child->minHeight = std::max(child->minHeight, child->baseMinHeight);
    child->maxHeight = std::min(child->maxHeight, child->baseMaxHeight);
    child->preferredWidth = std::min(child->maxWidth, std::max(child->minWidth, child->preferredWidth));
    child->preferredHeight = std::min(child->maxHeight, std::max(child->minHeight, child->preferredHeight));
}

void UIView::CalcSizes() {
    const bool force = preferredWidth < 0;
    if (kind == kKindNone) {
        UpdatePreferredSize();
        for (int32 i = 0; i < CountChildren(); ++i)
            RefreshChild(ChildAt(i), force);
        return;
    }
    for (int32 i = 0; i < CountChildren(); ++i)
        RefreshChild(ChildAt(i), force);
    AggregateChildren();
    ApplySizeRules();
}

void UIView::AggregateChildren() {
    struct Sizes {
        float minW, maxW, minH, maxH, prefW, prefH;
    };
    Sizes largest{0, 0, 0, 0, 0, 0};
    Sizes sum{0, 0, 0, 0, 0, 0};
    float smallestMaxW = kSmallestMaximumStart, smallestMaxH = kSmallestMaximumStart;
    int32 n = 0;
    for (int32 i = 0; i < CountChildren(); ++i) {
        const UIView* child = ChildAt(i);
        if (child->flags & kFlagNotInLayout)
            continue;
        Sizes c{child->minWidth,  child->maxWidth,       child->minHeight,
                child->maxHeight, child->preferredWidth, child->preferredHeight};
        if (child->weight == kWeightFixed) {
            c.minW = c.maxW = c.prefW;
            c.minH = c.maxH = c.prefH;
        }
        largest = {std::max(largest.minW, c.minW),   std::max(largest.maxW, c.maxW),
                   std::max(largest.minH, c.minH),   std::max(largest.maxH, c.maxH),
                   std::max(largest.prefW, c.prefW), std::max(largest.prefH, c.prefH)};
        sum = {sum.minW + c.minW, sum.maxW + c.maxW,   sum.minH + c.minH,
               sum.maxH + c.maxH, sum.prefW + c.prefW, sum.prefH + c.prefH};
        smallestMaxW = std::min(smallestMaxW, c.maxW);
        smallestMaxH = std::min(smallestMaxH, c.maxH);
        ++n;
    }
    if (n == 0) {
        largest = sum = {minWidth, maxWidth, minHeight, maxHeight, preferredWidth, preferredHeight};
        smallestMaxW = maxWidth;
        smallestMaxH = maxHeight;
    }
    const float insW = insetLeft + insetRight;
    const float insH = insetTop + insetBottom;
    const float gaps = n >= 2 ? float(n - 1) * mSpacing : 0.0f;

    if (kind == kKindColumn || kind == kKindForm) {
        minWidth = largest.minW + insW;
        maxWidth =
            ((flags & kFlagColumnNarrowestMaximum) ? std::max(largest.minW, smallestMaxW) : largest.maxW) +
            insW;
        preferredWidth = largest.prefW + insW;
        minHeight = sum.minH + insH + gaps;
        maxHeight = sum.maxH + insH + gaps;
        preferredHeight = sum.prefH + insH + gaps;
    } else {
        minHeight = largest.minH + insH;
        maxHeight =
            ((flags & kFlagRowLowestMaximum) ? std::max(largest.minH, smallestMaxH) : largest.maxH) + insH;
        preferredHeight = largest.prefH + insH;
        minWidth = sum.minW + insW + gaps;
        maxWidth = sum.maxW + insW + gaps;
        preferredWidth = sum.prefW + insW + gaps;
    }
}
