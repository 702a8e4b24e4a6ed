/*
 * Keeps two linear levels and two peaks in atomics, maps them to segments on a scale of about 30
 * dB and paints bars, labels and scale marks. SetLevels raises the values; Draw shows them through
 * DrawBar, which records the segments it painted, and then multiplies the values down. NeedsRedraw
 * compares freshly computed segments with that record, so Draw and SegmentCount must keep the same
 * formula for the count. The fall goes by draws, not by time.
 */
#include "Duolith/Widgets/UILevelMeter.h"

#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/TextMeasure.h"

#include <algorithm>
#include <cmath>

namespace {

// Room for the "L" and "R" labels at the left and for the scale texts at the bottom.
constexpr float kMargin = 14.0f;
constexpr uint32 kRoleWindow = 0xF00000;
constexpr uint32 kRoleText = 0xF30000;
constexpr const char* kScaleTexts[11] = {"0",   "-3",  "-6",  "-9",  "-12",          "-15",
                                         "-18", "-21", "-24", "-27", "-\xE2\x88\x9E"};

// A failed exchange reloads current, so the loop tests again and ends once another thread has
// stored a value at least as high. A NaN compares false and is never stored.
void RaiseTo(std::atomic<float>& stored, float value) {
    float current = stored.load();
    while (value > current && !stored.compare_exchange_weak(current, value)) {
    }
}

uint32 ResolveOr(uint32 role, uint32 fallback) {
    return ColorManager::Instance() != nullptr ? ColorManager::Resolve(role) : fallback;
}

} // namespace

UILevelMeter::UILevelMeter(const CxRect& frame, const char* name, float preferredWidth, float preferredHeight)
    : UIView(frame, name, kFlagDrawsItself, 1, 6000, 1, 6000, 0, 0), mPreferredWidth(preferredWidth),
      mPreferredHeight(preferredHeight) {
    if (CxFontEngine* engine = CxFontEngine::Instance())
        mFont = engine->GetFont("system", 0, 9.0f, 0);
    static constexpr const char* kLabels[3] = {"L", "R", "dB"};
    for (int32 i = 0; i < 3; ++i)
        mLabels[i] = std::make_unique<CxTextLayout>(kLabels[i], mFont, 0xFF000000);
    for (int32 i = 0; i < 11; ++i)
        mScale[i] = std::make_unique<CxTextLayout>(kScaleTexts[i], mFont, 0xFF000000);
    // "L" is measured once and its size serves to place the channel labels and the scale; without
    // fonts both sizes stay 0.
    if (TextMeasure::FontsAvailable() && mFont != nullptr) {
        int32 w = 0, h = 0;
        mLabels[0]->GetLayoutSize(&w, &h);
        mLabelWidth = float(w);
        mLabelHeight = float(h);
    }
}

UILevelMeter::~UILevelMeter() {
    // The layouts were built with mFont, so they go before the font is released.
    for (auto& label : mLabels)
        label.reset();
    for (auto& label : mScale)
        label.reset();
    if (mFont != nullptr)
        mFont->Release();
}

void UILevelMeter::SetLevels(float left, float right) {
    RaiseTo(mLevel[0], left);
    RaiseTo(mPeak[0], left);
    RaiseTo(mLevel[1], right);
    RaiseTo(mPeak[1], right);
}

int32 UILevelMeter::SegmentsFor(float value, int32 count) {
    // Each dB below full scale takes 0.0333 of the meter: 0.1 is 20 dB down, and on 40 segments
    // gives (1 - 0.666) * 40 = 13. Values below 0.0001, zero and NaN count as 1000 dB down, which
    // avoids dividing by zero and gives a negative result that callers clamp.
    const float db = value >= 0.0001f ? 20.0f * std::log10(1.0f / value) : 1000.0f;
    return int32((1.0f - db * 0.0333f) * float(count));
}

int32 UILevelMeter::LitSegments(int32 channel, int32 count) const {
    return std::clamp(SegmentsFor(mLevel[channel].load(), count), 1, count);
}

int32 UILevelMeter::PeakSegment(int32 channel, int32 count) const {
    // A lit count may equal count, but this is the index of one segment, so it stops at count - 1.
    return std::min(std::clamp(SegmentsFor(mPeak[channel].load(), count), 1, count), count - 1);
}

bool UILevelMeter::NeedsRedraw() const {
    const int32 count = SegmentCount();
    // Without room for a segment nothing would change; a new size redraws the view anyway.
    if (count <= 0)
        return false;
    for (int32 c = 0; c < 2; ++c) {
        if (LitSegments(c, count) != mDrawnLit[c].load() || PeakSegment(c, count) != mDrawnPeak[c].load())
            return true;
        // At the top of the scale the last segments stay lit while the value falls: only draws let it
        // fall, so a clipped output would otherwise stay shown full through the silence after it.
        if (SegmentsFor(mLevel[c].load(), count) >= count || SegmentsFor(mPeak[c].load(), count) >= count - 1)
            return true;
    }
    return false;
}

int32 UILevelMeter::SegmentCount() const {
    const CxRect frame = Frame();
    // A segment takes 4 pixels, 3 lit and 1 gap, and the bar ends with one more pixel: a frame 200
    // wide leaves 186 after the margin, and 185 >> 2 is 46.
    return (int32(frame.right - (frame.left + kMargin)) - 1) >> 2;
}

void UILevelMeter::UpdatePreferredSize() {
    SetPreferredSize(mPreferredWidth > 0 ? mPreferredWidth : 200,
                     mPreferredHeight > 0 ? mPreferredHeight : 18);
    float minW = 0, maxW = 0, minH = 0, maxH = 0, weight = 0, align = 0;
    GetSizeLimits(&minW, &maxW, &minH, &maxH, &weight, &align);
    const uint32 f = Flags();
    // Each of these four flags replaces one limit with the meter's own; limits without their flag
    // go back as they were read.
    if (f & 0x40000)
        minW = 64;
    if (f & 0x80000)
        minH = 10;
    if (f & 0x100000)
        maxW = 1024;
    if (f & 0x200000)
        maxH = 32;
    SetSizeLimits(minW, maxW, minH, maxH, weight, align);
    ApplySizeRules();
}

void UILevelMeter::DrawBar(CxBufferWindow& target, float left, float top, int32 count, int32 height,
                           int32 channel) {
    const float right = left + float(4 * count + 1);
    FillRect(target, CxRect(left, top, right, top + float(height) + 1), 0, kBackground);
    const int32 lit = LitSegments(channel, count);
    mDrawnLit[channel].store(lit);
    for (int32 k = 0; k < lit; ++k)
        FillRect(target, CxRect(left + float(4 * k), top, left + float(4 * k + 3), top + float(height) + 1),
                 0, kSegment);
    const int32 peak = PeakSegment(channel, count);
    mDrawnPeak[channel].store(peak);
    // Painted after the lit segments because its colour is half transparent and the marker may lie
    // on one of them.
    FillRect(target, CxRect(left + float(4 * peak), top, left + float(4 * peak + 3), top + float(height) + 1),
             0, kPeakSegment);
}

void UILevelMeter::Draw(CxBufferWindow& target, CxRect) {
    // A hidden meter returns before the decay below, so its values hold until it is drawn again.
    if (IsHidden())
        return;
    const CxRect f = Frame();
    const float l = f.left + kMargin, t = f.top, r = f.right, b = f.bottom - kMargin;
    const int32 count = (int32(r - l) - 1) >> 2;
    // Halves what is left above the bottom margin: a frame 40 high leaves 26, and 23 >> 1 is 11.
    // DrawBar adds one row, so each bar is 12 high.
    const int32 h = (int32(b - t) - 3) >> 1;
    const float barRight = l + float(4 * std::max(count, 0) + 1);
    FillRect(target, CxRect(l, t, barRight, t + 1), 1, kBackground);
    if (count > 0 && h >= 0) {
        DrawBar(target, l, t, count, h, 0);
        FillRect(target, CxRect(l, t + float(h) + 1, barRight, t + float(h) + 2), 1, kBackground);
        DrawBar(target, l, t + float(h) + 2, count, h, 1);
    }
    const float hh = float(std::max(h, 0));
    FillRect(target, CxRect(l, t + 2 * hh + 2, barRight, t + 2 * hh + 3), 1, kBackground);
    for (int32 c = 0; c < 2; ++c) {
        // Done after the bars are painted, so a new value is shown in full once. One draw takes a
        // level of 1.0 to 0.6, about 4.4 dB down, and a peak to 0.9, about 0.9 dB.
        mPeak[c].store(mPeak[c].load() * kPeakDecay);
        mLevel[c].store(mLevel[c].load() * kBarDecay);
    }
    const uint32 window = ResolveOr(kRoleWindow, 0xFF5F5F5F);
    FillRect(target, CxRect(f.left, f.top, l, f.bottom), 0, window);
    FillRect(target, CxRect(l, t + 2 * hh + 2, r, f.bottom), 0, window);
    if (!TextMeasure::FontsAvailable() || mFont == nullptr)
        return;
    const uint32 text = ResolveOr(kRoleText, 0xFFFFFFFF);
    const float offset = std::floor((hh - mLabelHeight) * 0.5f);
    const CxPoint places[3] = {CxPoint(f.left + 1, t + 2 + offset), CxPoint(f.left + 1, t + 3 + hh + offset),
                               CxPoint(f.left + 1, b + 1)};
    for (int32 i = 0; i < 3; ++i) {
        mLabels[i]->SetColor(text);
        mLabels[i]->Draw(target, places[i]);
    }
    // From the right: a mark that would run into the one drawn before it, or into "dB", is left out, so a
    // narrow meter shows fewer marks instead of a smear.
    int32 unitWidth = 0, unitHeight = 0;
    mLabels[2]->GetLayoutSize(&unitWidth, &unitHeight);
    float free = r;
    const float leftEdge = f.left + 1 + float(unitWidth) + 2;
    for (int32 i = 0; i < 11; ++i) {
        const float share = 1.0f - 0.1f * float(i);
        int32 w = 0, hgt = 0;
        mScale[i]->GetLayoutSize(&w, &hgt);
        // Marks stand a tenth of the width apart, which matches SegmentsFor: 3 dB * 0.0333 is
        // about 0.1. With 186 pixels and a label 6 wide, "-3" lands at l + 162.
        float x = std::floor((r - l - mLabelWidth) * share) + l;
        // "0" ends the scale: moved in to fit rather than left out when a digit is wider than "L".
        if (i == 0)
            x = std::min(x, std::floor(r - float(w) - 2));
        if (x + float(w) + 2 > free || x < leftEdge)
            continue;
        mScale[i]->SetColor(text);
        mScale[i]->Draw(target, CxPoint(x, b + 1));
        // Moves only when a mark was drawn, so a skipped mark takes no room from the next one.
        free = x;
    }
}
