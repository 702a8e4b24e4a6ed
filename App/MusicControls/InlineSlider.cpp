/*
 * Maps a record's value to a bar and texts, and pointer positions back to values. Track and Paint
 * meet only in the record: Track stores the new value, reports it and invalidates the rectangle,
 * and a later Paint shows it. ValueAt serves both the press and the drag, so both follow the same
 * limits and rounding. All sliders draw through one shared text object, so Paint holds its lock
 * from the first use of that object until the last text is drawn.
 */
#include "App/MusicControls/InlineSlider.h"

#include "App/MusicControls/FormatSliderValue.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/RenderingKit/Gradients.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "Duolith/Colors/ColorArithmetic.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

constexpr float kFineFactor = 0.02f;
constexpr uint32 kSecondaryButton = 2;

// The one text object every inline slider draws with, made at the height of the first rectangle painted.
std::mutex gTextLock;
std::unique_ptr<CxTextLayout> gText;

// The caller holds gTextLock, also while it uses the returned reference. The height counts only
// when the object is made; later rectangles of another height get the same font.
CxTextLayout& SharedText(float height) {
    // Made again while no font could be had (no faces were loaded yet).
    if (!gText || gText->Font() == nullptr) {
        CxFont* font = CxFontEngine::Instance()->CountFaces() > 0
                           ? CxFontEngine::Instance()->GetFontByPixelHeight(int32(height), "system", 0x100)
                           : nullptr;
        gText = std::make_unique<CxTextLayout>("slider", font, 0xFF000000);
    }
    return *gText;
}

} // namespace

float InlineSlider::ValueAt(const CxRect& rect, float x) const {
    const float width = rect.Width();
    // A rectangle without width gives the minimum. With left 10, width 100 and a range of 0 to 10,
    // x 47 gives q 0.37, then 3.7, then 3 after the floor.
    const float q = width > 0 ? std::clamp((x - rect.left) / width, 0.0f, 1.0f) : 0.0f;
    float v = minimum + q * (maximum - minimum);
    if (maximum - minimum > 1)
        v = std::floor(v);
    return v;
}

bool InlineSlider::Paint(InlineSlider& slider, const CxRect& rect, CxBufferWindow& target) {
    const float l = rect.left, t = rect.top, r = rect.right, w = rect.Width();
    FillRect(target, rect, kFillCopy, ColorManager::Resolve(slider.background));
    // The copy overwrites what Track stored, so a drag on a live slider lasts only if the changed
    // function writes the source.
    if (slider.liveValue != nullptr)
        slider.value = *slider.liveValue;
    const float range = slider.maximum - slider.minimum;
    // Rounded to whole pixels: value 0.25 of a range of 0 to 1 in a width of 200 gives 50. An
    // empty range gives no bar instead of a division by zero.
    const float b = range != 0 ? std::floor((slider.value - slider.minimum) / range * w + 0.5f) : 0;
    if (b > 0) {
        const CxColor barColor = ColorManager::Resolve(slider.bar);
        FillGradient(target, CxRect(l, t, l + b, rect.bottom), CxPoint(l, t),
                     ColorComponents::FromColor(BlendColor(barColor, 0x30FFFFFF)), CxPoint(l, rect.bottom),
                     ColorComponents::FromColor(barColor));
    }
    std::lock_guard guard(gTextLock);
    CxTextLayout& text = SharedText(rect.Height());
    // The part of a text over the bar and the part beyond it each stand out from what they lie on: a
    // light theme's bar is light under its light text colour.
    const CxColor wanted = ColorManager::Resolve(slider.text);
    const CxColor under[2] = {ColorManager::Resolve(slider.bar), ColorManager::Resolve(slider.background)};
    const CxRect parts[2] = {CxRect(l, t, l + std::max(0.0f, b), rect.bottom),
                             CxRect(l + std::max(0.0f, b), t, r, rect.bottom)};
    const CxRect saved = target.clip;
    const auto draw = [&](CxPoint at, const CxRect& within) {
        for (int32 i = 0; i < 2; ++i) {
            target.clip = within & parts[i];
            if (!target.clip.IsValid())
                continue;
            text.SetColor(ReadableOn(wanted, under[i]));
            text.Draw(target, at);
        }
        target.clip = saved;
    };
    if (slider.format.Length() == 0) {
        char shown[256];
        std::snprintf(shown, sizeof(shown), slider.label.Text(), double(slider.value));
        text.SetText(shown);
        draw(CxPoint(l + 1, t - 1), saved);
        return true;
    }
    CxString valueText;
    FormatSliderValue(&valueText, slider.format.Text(), slider.value);
    text.SetText(valueText);
    int32 v = 0, h = 0;
    text.GetSize(&v, &h);
    draw(CxPoint(r - 1 - float(v), t - 1), saved);
    // The label never runs into the value text.
    text.SetText(slider.label);
    // With r at 100 and a value text 30 wide, the value starts at 69 and the label is cut at 66.
    draw(CxPoint(l + 1, t - 1), saved & CxRect(saved.left, saved.top, r - 4 - float(v), saved.bottom));
    return true;
}

bool InlineSlider::Track(InlineSlider& slider, const CxRect& rect, UIWindow* window, CxPoint press,
                         uint32 buttons, int32) {
    slider.value = slider.ValueAt(rect, press.x);
    const float pressed = slider.value;
    if (slider.changed)
        slider.changed(&slider, 1, slider.value);
    if (window == nullptr)
        return true;
    window->Invalidate(rect, 1);
    const bool fine = buttons == kSecondaryButton;
    float lastX = press.x;
    window->TrackMouse(
        [&](CxPoint now) {
            // Scaled from the press point, not from the last position: pressed at 100 with the
            // pointer now at 150, the value is taken at 101.
            if (fine)
                now = CxPoint(press.x + (now.x - press.x) * kFineFactor,
                              press.y + (now.y - press.y) * kFineFactor);
            if (now.x == lastX)
                return;
            lastX = now.x;
            slider.value = slider.ValueAt(rect, now.x);
            if (slider.changed)
                slider.changed(&slider, 0, slider.value);
            window->Invalidate(rect, 1);
        },
        false);
    // A drag that returns to the pressed value ends without event 2, although its moves were
    // reported as event 0.
    if (slider.value != pressed && slider.changed)
        slider.changed(&slider, 2, slider.value);
    return true;
}
