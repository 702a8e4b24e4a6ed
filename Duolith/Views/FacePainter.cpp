/*
 * Turns one face colour into the tones of a button body and paints body, edge and corners into a
 * buffer. DrawControlFace is the entry point and has two paths: a square face gets its edge first
 * and its body inside it, while a rounded face is built from three rectangles and four corners
 * with the edge laid over them. The tone helpers carry the face's alpha through, so a translucent
 * face stays translucent in its gradients. The corner steps narrow the target's clip and put it
 * back before the next step draws.
 */
#include "Duolith/Views/FacePainter.h"

#include "CORVEX/RenderingKit/Circles.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/RenderingKit/Gradients.h"

#include <cmath>
#include <initializer_list>

namespace {

// Brightness values for HsvToRgb, in this order: top and bottom of the upper half, then top and
// bottom of the lower half. Hue and saturation come from the face.
struct GlossyTones {
    uint8 normal[4];
    uint8 pressed[4];
};

// Indexed by kind - kShadeGlossyLight, so the rows must keep the order of the glossy constants:
// kShadeGlossy (5) takes row 1. Glossy(kind) has to hold before a row is read.
constexpr GlossyTones kGlossy[3] = {
    {{246, 102, 198, 102}, {230, 86, 182, 86}},
    {{230, 86, 166, 70}, {214, 70, 150, 54}},
    {{214, 70, 134, 38}, {198, 54, 118, 22}},
};

// Moves each channel n/256 of the way to white. The weights add up to 256, so 255 stays 255 and no
// channel overflows: 100 with n = 91 gives (16500 + 23205) >> 8 = 155.
CxColor Lighten(CxColor c, uint32 n) {
    auto channel = [n](uint32 x) { return (x * (256 - n) + 255 * n) >> 8; };
    return MakeColor(ColorAlpha(c), uint8(channel(ColorRed(c))), uint8(channel(ColorGreen(c))),
                     uint8(channel(ColorBlue(c))));
}

CxColor Scale(CxColor c, uint32 k) {
    auto channel = [k](uint32 x) { return (x * k) >> 8; };
    return MakeColor(ColorAlpha(c), uint8(channel(ColorRed(c))), uint8(channel(ColorGreen(c))),
                     uint8(channel(ColorBlue(c))));
}

// Each pair n and k adds up to 256, so lightening and darkening are equally strong. A kind other
// than soft or medium gets 91 and 165: channel 100 becomes 155 at the top and 64 at the bottom.
void TwoTones(int32 kind, CxColor face, CxColor& light, CxColor& dark) {
    uint32 n = 91, k = 165;
    if (kind == kShadeSoft) {
        n = 35;
        k = 221;
    } else if (kind == kShadeMedium) {
        n = 67;
        k = 189;
    }
    light = Lighten(face, n);
    dark = Scale(face, k);
}

CxColor Tone(uint32 hsv, uint8 brightness, CxColor face) {
    uint8 red = 0, green = 0, blue = 0;
    HsvToRgb(uint8(hsv >> 16), uint8(hsv >> 8), brightness, red, green, blue);
    return MakeColor(ColorAlpha(face), red, green, blue);
}

void Gradient(CxBufferWindow& target, CxRect rect, CxPoint from, CxColor c1, CxPoint to, CxColor c2) {
    FillGradientVertical(target, rect, from, ColorComponents::FromColor(c1), to,
                         ColorComponents::FromColor(c2));
}

bool Glossy(int32 kind) {
    return kind >= kShadeGlossyLight && kind <= kShadeGlossyDark;
}

} // namespace

// An overlay alpha of 0 returns the base's channels exactly, which Dim in UIControl.cpp uses to
// change the alpha alone. At 255 the base still weighs 1 part in 256: 255 over 0 gives 254.
CxColor BlendColorAlpha(CxColor base, CxColor overlay, int32 alpha) {
    const uint32 a = ColorAlpha(overlay);
    auto channel = [a](uint32 o, uint32 b) { return uint8((o * a + b * (256 - a)) >> 8); };
    const uint8 resultAlpha = alpha == -1 ? ColorAlpha(base) : uint8(alpha);
    return MakeColor(resultAlpha, channel(ColorRed(overlay), ColorRed(base)),
                     channel(ColorGreen(overlay), ColorGreen(base)),
                     channel(ColorBlue(overlay), ColorBlue(base)));
}

uint32 ColorToHsv(CxColor color) {
    uint8 h = 0, s = 0, v = 0;
    RgbToHsv(ColorRed(color), ColorGreen(color), ColorBlue(color), h, s, v);
    return uint32(ColorAlpha(color)) << 24 | uint32(h) << 16 | uint32(s) << 8 | v;
}

void DrawControlFace(CxBufferWindow& target, CxRect q, uint32 edgeWidth, CxColor edgeColor, uint32 radius,
                     CxColor face, uint32 faceHsv, int32 kind, bool pressed, bool opaque) {
    const int32 m = opaque ? kFillCopy : kFillBlend;
    const uint32 hsv = faceHsv != 0 ? faceHsv : ColorToHsv(face);
    float l = q.left, t = q.top, r = q.right, b = q.bottom;
    if (radius == 0) {
        const float w = static_cast<float>(edgeWidth);
        if (edgeWidth > 0) {
            // A two-pixel edge is drawn as two one-pixel rings, another width as one ring that
            // thick. Each ring moves l, t, r and b inwards, so a 20 wide face with edge 2 leaves a
            // 16 wide body.
            const float ring = edgeWidth <= 2 ? 1.0f : w;
            for (uint32 pass = 0; pass < (edgeWidth == 2 ? 2u : 1u); ++pass) {
                FillRect(target, CxRect(l, t, r, t + ring), m, edgeColor);
                FillRect(target, CxRect(l, b - ring, r, b), m, edgeColor);
                // The side strips start below the top strip and end above the bottom one, so a
                // translucent edge is not blended twice in the corners.
                FillRect(target, CxRect(l, t + ring, l + ring, b - ring), m, edgeColor);
                FillRect(target, CxRect(r - ring, t + ring, r, b - ring), m, edgeColor);
                l += ring;
                t += ring;
                r -= ring;
                b -= ring;
            }
        }
        if (kind == kShadeFlat) {
            FillRect(target, CxRect(l, t, r, b), m, face);
        } else if (Glossy(kind)) {
            const uint8* tones = kGlossy[kind - kShadeGlossyLight].normal;
            const float ym = std::floor((t + b) * 0.5f);
            Gradient(target, CxRect(l, t, r, ym), CxPoint(l, t), Tone(hsv, tones[0], face), CxPoint(l, ym),
                     Tone(hsv, tones[1], face));
            Gradient(target, CxRect(l, ym, r, b), CxPoint(l, ym), Tone(hsv, tones[2], face), CxPoint(l, b),
                     Tone(hsv, tones[3], face));
        } else {
            CxColor light, dark;
            TwoTones(kind, face, light, dark);
            Gradient(target, CxRect(l, t, r, b), CxPoint(l, t), light, CxPoint(l, b), dark);
        }
        return;
    }

    const float rr = static_cast<float>(radius);
    // The middle band, then the top and bottom bands between the corners. They do not overlap,
    // because a translucent face would show an overlap as a stronger tone; the corner squares are
    // filled later.
    const CxRect pieces[3] = {CxRect(l, t + rr, r, b - rr), CxRect(l + rr, t, r - rr, t + rr),
                              CxRect(l + rr, b - rr, r - rr, b)};
    if (kind == kShadeFlat) {
        for (const CxRect& piece : pieces)
            FillRect(target, piece, m, face);
    } else if (Glossy(kind)) {
        const GlossyTones& set = kGlossy[kind - kShadeGlossyLight];
        const uint8* tones = pressed ? set.pressed : set.normal;
        const float ym = std::floor((t + b) * 0.5f);
        const CxColor c1 = Tone(hsv, tones[0], face), c2 = Tone(hsv, tones[1], face);
        const CxColor c3 = Tone(hsv, tones[2], face), c4 = Tone(hsv, tones[3], face);
        // The gradient's end points are the same for the pieces of one half, whatever part of the
        // height a piece covers, so the tones meet without a step at the line t + rr.
        Gradient(target, CxRect(l, t + rr, r, ym), CxPoint(l, t), c1, CxPoint(l, b), c2);
        Gradient(target, CxRect(l + rr, t, r - rr, t + rr), CxPoint(l, t), c1, CxPoint(l, b), c2);
        Gradient(target, CxRect(l, ym, r, b - rr), CxPoint(l, t), c3, CxPoint(l, b), c4);
        Gradient(target, CxRect(l + rr, b - rr, r - rr, b), CxPoint(l, t), c3, CxPoint(l, b), c4);
    } else {
        CxColor light, dark;
        TwoTones(kind, face, light, dark);
        for (const CxRect& piece : pieces)
            Gradient(target, piece, CxPoint(l, t), light, CxPoint(l, b), dark);
    }

    const CxPoint centres[4] = {CxPoint(l + rr, t + rr), CxPoint(r - rr, t + rr), CxPoint(l + rr, b - rr),
                                CxPoint(r - rr, b - rr)};
    const CxRect squares[4] = {CxRect(l, t, l + rr, t + rr), CxRect(r - rr, t, r, t + rr),
                               CxRect(l, b - rr, l + rr, b), CxRect(r - rr, b - rr, r, b)};
    if (radius == 1) {
        const uint32 a = ColorAlpha(face);
        // The one-pixel corner is softened by its alpha: 80 for an opaque face, else five
        // sixteenths of the face's own, so 128 gives 40.
        const uint32 cornerAlpha = a == 255 ? 80 : (a * 5) >> 4;
        const CxColor corner = (face & 0xFFFFFF) | cornerAlpha << 24;
        for (const CxPoint& p : {CxPoint(l, t), CxPoint(r - 1, t), CxPoint(r - 1, b - 1), CxPoint(l, b - 1)})
            FillRect(target, CxRect(p.x, p.y, p.x + 1, p.y + 1), m, corner);
    } else {
        for (int32 i = 0; i < 4; ++i) {
            const CxRect saved = target.clip;
            // A whole disc is drawn for each corner and the clip keeps one quarter of it. The clip
            // is cut from the saved one each time; cut from the previous corner's, it would be
            // empty.
            target.clip = saved & squares[i];
            if (target.clip.IsValid()) {
                if (kind == kShadeFlat)
                    DrawCircle(target, true, centres[i].x, centres[i].y, rr, -1, face, m, 0, 0, 0, 0, 0,
                               false);
                else
                    FillDiscSampled(target, true, centres[i].x, centres[i].y, rr,
                                    (i % 2 == 0) ? 1.0f : -1.0f);
            }
            target.clip = saved;
        }
    }
    // The strips run only between the corners. From radius 2 on, circle outlines clipped to the
    // corner squares join them; with radius 1 the corner pixels keep the softened face colour.
    if (edgeWidth > 0) {
        const float w = static_cast<float>(edgeWidth);
        FillRect(target, CxRect(l + rr, t, r - rr, t + w), m, edgeColor);
        FillRect(target, CxRect(l + rr, b - w, r - rr, b), m, edgeColor);
        FillRect(target, CxRect(l, t + rr, l + w, b - rr), m, edgeColor);
        FillRect(target, CxRect(r - w, t + rr, r, b - rr), m, edgeColor);
        if (radius >= 2) {
            for (int32 i = 0; i < 4; ++i) {
                const CxRect saved = target.clip;
                target.clip = saved & squares[i];
                if (target.clip.IsValid())
                    DrawCircle(target, true, centres[i].x, centres[i].y, rr, w, edgeColor, m, 0, 0, 0, 0, 0,
                               false);
                target.clip = saved;
            }
        }
    }
}
