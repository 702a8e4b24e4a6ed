#include "App/SongEditor/TimelineRuler.h"

#include "App/PhraseEditorElement/PianoRollColors.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int32 kTicksPerBeat = 256;
constexpr uint32 kRulerBackground = 0x02;
constexpr uint32 kRulerText = 0x05;

} // namespace

void DrawTimelineRuler(CxBufferWindow& target, const TimelineRulerSpec& spec, CxTextLayout& layout) {
    using PianoRollColors::Role;
    const CxRect& a = spec.area;
    FillRect(target, a, kFillCopy, Role(kRulerBackground));
    FillRect(target, CxRect(a.left, a.bottom - 1, a.right, a.bottom), kFillCopy,
             Role(PianoRollColors::kTrackSeparatorLine));
    if (spec.lengthTicks <= 0 || spec.pixelsPerBeat <= 0)
        return;
    const int32 beatsPerBar = std::max(1, spec.beatsPerBar);
    const uint32 textColor = Role(kRulerText);
    layout.SetColor(textColor);
    const float origin = a.left + spec.scroll + spec.leftMargin;
    const float clipLeft = std::max(a.left, target.clip.left);
    const float clipRight = std::min(a.right, target.clip.right);
    const int32 beats = (spec.lengthTicks + kTicksPerBeat - 1) / kTicksPerBeat;
    const int32 firstBeat = spec.firstTick / kTicksPerBeat;
    // Labels need room: with narrow beats only every n-th bar is numbered.
    const int32 barWidth = spec.pixelsPerBeat * beatsPerBar;
    const int32 barStep = barWidth >= 40 ? 1 : (40 + barWidth - 1) / std::max(1, barWidth);
    for (int32 b = 0; b <= beats; ++b) {
        const float x = std::floor(origin + float(b) * float(spec.pixelsPerBeat));
        if (x > clipRight)
            break;
        if (x + 60 < clipLeft)
            continue;
        const int32 beat = firstBeat + b;
        const bool barStart = beat % beatsPerBar == 0;
        const int32 bar = beat / beatsPerBar;
        const float top = barStart ? a.top + a.Height() / 2 : a.bottom - 4;
        FillRect(target, CxRect(x, top, x + 1, a.bottom), kFillBlend,
                 barStart ? textColor : (textColor & 0x00FFFFFFu) | 0x80000000u);
        char text[24];
        if (barStart && bar % barStep == 0)
            std::snprintf(text, sizeof text, "%d", bar + 1);
        else if (!spec.barsOnly && spec.pixelsPerBeat >= 48)
            std::snprintf(text, sizeof text, "%d.%d", bar + 1, beat % beatsPerBar + 1);
        else
            continue;
        layout.SetText(text);
        layout.Draw(target, CxPoint(x + 3, a.top + 1), 1);
    }
}
