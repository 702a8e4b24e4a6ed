#pragma once
// UILevelMeter: the output level of two channels as two bars of 3-pixel segments with a peak marker,
// labelled "L" and "R", over a decibel scale from "-∞" at the left to "0" at the right. A feeder raises
// the values with SetLevels; every draw shows them and then lets them fall (bars fast, peaks slowly).
// NeedsRedraw says whether a draw now would light other segments than the last one did, so a feeder
// at rest (silence) redraws nothing.

#include "Duolith/Views/UIView.h"

#include <atomic>
#include <memory>

class CxFont;
class CxTextLayout;

class UILevelMeter : public UIView {
public:
    static constexpr float kBarDecay = 0.6f;
    static constexpr float kPeakDecay = 0.9f;
    static constexpr uint32 kBackground = 0xFF000000;
    static constexpr uint32 kSegment = 0xFF00B200;
    static constexpr uint32 kPeakSegment = 0x8032FF00;

    UILevelMeter(const CxRect& frame, const char* name, float preferredWidth, float preferredHeight);
    ~UILevelMeter() override;

    // Raises each stored value to the new one; never lowers (any thread).
    void SetLevels(float left, float right);
    // The segments a linear value lights on a meter of that many segments (before clamping to 1..count).
    static int32 SegmentsFor(float value, int32 count);
    // The segment count of the current frame.
    int32 SegmentCount() const;
    float Level(int32 channel) const { return mLevel[channel & 1].load(); }
    float Peak(int32 channel) const { return mPeak[channel & 1].load(); }
    // True when the bars or peak markers the values light differ from what was drawn last (any thread).
    bool NeedsRedraw() const;
    // The segments the last draw lit and the segment of its peak marker (-1 before the first draw).
    int32 DrawnLit(int32 channel) const { return mDrawnLit[channel & 1].load(); }
    int32 DrawnPeak(int32 channel) const { return mDrawnPeak[channel & 1].load(); }

    void Draw(CxBufferWindow& target, CxRect area) override;
    void UpdatePreferredSize() override;

private:
    void DrawBar(CxBufferWindow& target, float left, float top, int32 count, int32 height, int32 channel);
    // The lit segments and peak segment the values give on a meter of that many segments.
    int32 LitSegments(int32 channel, int32 count) const;
    int32 PeakSegment(int32 channel, int32 count) const;

    std::atomic<float> mLevel[2] = {0.0f, 0.0f};
    std::atomic<float> mPeak[2] = {0.0f, 0.0f};
    // What the last draw showed per channel; -1 before the first.
    std::atomic<int32> mDrawnLit[2] = {-1, -1};
    std::atomic<int32> mDrawnPeak[2] = {-1, -1};
    float mPreferredWidth = 0;
    float mPreferredHeight = 0;
    CxFont* mFont = nullptr;
    std::unique_ptr<CxTextLayout> mLabels[3];
    std::unique_ptr<CxTextLayout> mScale[11];
    float mLabelWidth = 0;
    float mLabelHeight = 0;
};
