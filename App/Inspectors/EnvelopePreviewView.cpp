/*
 * Draws a parameter envelope by asking the descriptor for one value per pixel column at each
 * repaint. Nothing sampled is kept, so the descriptor has to stay alive until SetEnvelope replaces
 * it, and a changed envelope shows only after another repaint.
 */
#include "App/Inspectors/EnvelopePreviewView.h"

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "CORVEX/RenderingKit/Fills.h"

#include <algorithm>
#include <cmath>

EnvelopePreviewView::EnvelopePreviewView(const char* name, const GeneratorDescriptor* descriptor,
                                         int32 parameter, float spanBeats)
    : UIView(UIView::kKindRow, name, 1.0f, 0), mDescriptor(descriptor), mParameter(parameter),
      mSpan(spanBeats) {
    SetFlags(Flags() | kFlagDrawsItself);
}

void EnvelopePreviewView::SetEnvelope(const GeneratorDescriptor* descriptor, int32 parameter,
                                      float spanBeats) {
    mDescriptor = descriptor;
    mParameter = parameter;
    mSpan = spanBeats;
    Invalidate(0);
}

void EnvelopePreviewView::UpdatePreferredSize() {
    preferredWidth = minWidth;
    preferredHeight = minHeight;
}

void EnvelopePreviewView::Draw(CxBufferWindow& target, CxRect) {
    const CxRect frame = Frame();
    FillRect(target, frame, kFillCopy, kBackground);
    const int32 width = int32(frame.Width());
    const float height = std::floor(frame.Height());
    if (mDescriptor == nullptr || width <= 0 || height <= 0 || !(mSpan > 0.0f) || !std::isfinite(mSpan))
        return;
    const float step = mSpan / float(width);
    const float bottom = frame.bottom;
    for (int32 x = 0; x < width; ++x) {
        const float beat = step * float(x);
        // The descriptor takes positions in 1/256 beat: with 4 beats over 256 columns, column 96
        // is beat 1.5, position 384.
        float value = mDescriptor->GetValueAt(mParameter, int32(beat * 256.0f));
        if (!std::isfinite(value))
            value = 0.0f;
        // Held to the view: a value beyond 0..1 would draw above or below it.
        const float scaled = std::clamp(value, 0.0f, 1.0f) * height;
        // At most height - 1, so the blended pixel above the bar stays inside the view.
        const float bar = std::min(std::floor(scaled), height - 1);
        const float left = frame.left + float(x);
        FillRect(target, CxRect(left, bottom - bar, left + 1, bottom), kFillCopy, kBar);
        // The fraction left over becomes opacity: 0.25 of height 50 is 12.5, a bar of 12 and alpha
        // 127.
        const auto alpha = uint32(std::clamp((scaled - bar) * 255.0f, 0.0f, 255.0f));
        FillPixel(target, left, bottom - 1 - bar, kFillBlend, (alpha << 24) | (kBar & 0xFFFFFF));
        // Column 0 gets a line too, because beat - step is negative there.
        if (std::floor(beat) > std::floor(beat - step)) {
            FillRect(target, CxRect(left, frame.top, left + 1, bottom - 1 - bar), kFillCopy, kBeatLine);
            FillPixel(target, left, bottom - 1 - bar, kFillCopy, kBeatTop);
        }
    }
}
