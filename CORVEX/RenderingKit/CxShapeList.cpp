/*
 * Keeps a bounded list of shapes whose edges are tied by anchor codes to the frame, to the shape
 * itself or to other shapes, and paints them into a window. The add operations only record anchors
 * and offsets; Layout turns these into coordinates in list order, and Draw paints those
 * coordinates in the same order, so a layout has to come before drawing. A shape anchored to a
 * later one reads that shape's coordinates from the previous pass. The list owns its text layouts,
 * but owns a bitmap only if the shape's first colour is not zero.
 */
#include "CORVEX/RenderingKit/CxShapeList.h"

#include "CORVEX/RenderingKit/ClippedLines.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/RenderingKit/Gradients.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Indexed by row from the top, then by distance from the nearer side edge; DrawRoundedTop uses the
// value as the alpha of a corner pixel.
const uint8 kRoundedTopCoverage[4][4] = {
    {0, 40, 178, 255},
    {40, 240, 255, 255},
    {176, 255, 255, 255},
    {242, 255, 255, 255},
};

namespace {

// Edge order shared by the anchors, offsets and resolved arrays of a shape.
constexpr int32 kLeft = 0, kTop = 1, kRight = 2, kBottom = 3;

// An anchor code has three fields: the mode in the top two bits, a reference in the next seven and
// a percentage in the low seven.
uint16 Mode(uint16 code) {
    return code & 0xC000;
}

// 0 means the frame, 127 the shape itself, and other values a shape's list index plus one.
int32 Reference(uint16 code) {
    return (code >> 7) & 127;
}

// Null for any other kind, so callers test the kind and the pointer in one step.
CxTextLayout* TextOf(const CxShape& shape) {
    return shape.kind == kShapeText ? static_cast<CxTextLayout*>(shape.object) : nullptr;
}

CxBufferWindow* BitmapOf(const CxShape& shape) {
    return shape.kind == kShapeBitmap ? static_cast<CxBufferWindow*>(shape.object) : nullptr;
}

} // namespace

CxShapeList::CxShapeList(const CxRect& frame) : mFrame(frame) {}

// Text layouts are duplicated because each list deletes its own. A bitmap is cloned only when
// colors[0] marks it as owned; otherwise both lists point to the same one, which must outlive
// them.
CxShapeList::CxShapeList(const CxShapeList& other) : mCount(other.mCount), mFrame(other.mFrame) {
    for (int32 i = 0; i < mCount; ++i) {
        mShapes[i] = other.mShapes[i];
        if (const CxTextLayout* text = TextOf(other.mShapes[i])) {
            mShapes[i].object = new CxTextLayout(*text);
        } else if (const CxBufferWindow* bitmap = BitmapOf(other.mShapes[i]);
                   bitmap && mShapes[i].colors[0]) {
            mShapes[i].object = bitmap->Clone();
        }
    }
}

// The ownership test must match the one in the copy constructor, or a bitmap would be deleted
// twice or not at all.
CxShapeList::~CxShapeList() {
    for (int32 i = 0; i < mCount; ++i) {
        if (CxTextLayout* text = TextOf(mShapes[i]))
            delete text;
        else if (CxBufferWindow* bitmap = BitmapOf(mShapes[i]); bitmap && mShapes[i].colors[0])
            delete bitmap;
    }
}

// Returns the zero-based index, or -1 when the list is full. An anchor that refers to this shape
// needs the index plus one.
int32 CxShapeList::Append(const CxShape& shape) {
    if (mCount >= kMaxShapes)
        return -1;
    mShapes[mCount] = shape;
    return mCount++;
}

int32 CxShapeList::AddPixel(float x, uint16 xAnchor, float y, uint16 yAnchor, CxColor color, int32 mode) {
    CxShape s;
    s.kind = kShapePixel;
    s.anchors[kLeft] = xAnchor, s.offsets[kLeft] = x;
    s.anchors[kTop] = yAnchor, s.offsets[kTop] = y;
    s.colors[0] = color;
    s.mode = mode;
    return Append(s);
}

int32 CxShapeList::AddHLine(float x, uint16 xAnchor, float y, uint16 yAnchor, float x2, uint16 x2Anchor,
                            CxColor color, int32 mode) {
    CxShape s;
    s.kind = kShapeHLine;
    s.anchors[kLeft] = xAnchor, s.offsets[kLeft] = x;
    s.anchors[kRight] = x2Anchor, s.offsets[kRight] = x2;
    s.anchors[kTop] = yAnchor, s.offsets[kTop] = y;
    // Tied to the same anchor as the top, so the line stays one pixel high wherever the anchor
    // moves: y = 5 gives a bottom offset of 6.
    s.anchors[kBottom] = yAnchor, s.offsets[kBottom] = y + 1;
    s.colors[0] = color;
    s.mode = mode;
    return Append(s);
}

int32 CxShapeList::AddVLine(float x, uint16 xAnchor, float y, uint16 yAnchor, float y2, uint16 y2Anchor,
                            CxColor color, int32 mode) {
    CxShape s;
    s.kind = kShapeVLine;
    s.anchors[kLeft] = xAnchor, s.offsets[kLeft] = x;
    s.anchors[kRight] = xAnchor, s.offsets[kRight] = x + 1;
    s.anchors[kTop] = yAnchor, s.offsets[kTop] = y;
    s.anchors[kBottom] = y2Anchor, s.offsets[kBottom] = y2;
    s.colors[0] = color;
    s.mode = mode;
    return Append(s);
}

int32 CxShapeList::AddText(float x, uint16 xAnchor, float y, uint16 yAnchor, CxColor color, const char* text,
                           CxFont* font, int32 mode) {
    // Tested before the layout is allocated, because a refusal by Append would leave the new
    // object without an owner.
    if (mCount >= kMaxShapes)
        return -1;
    CxShape s;
    s.kind = kShapeText;
    s.anchors[kLeft] = xAnchor, s.offsets[kLeft] = x;
    s.anchors[kTop] = yAnchor, s.offsets[kTop] = y;
    s.colors[0] = color;
    s.mode = mode;
    s.object = new CxTextLayout(text, font, color);
    return Append(s);
}

int32 CxShapeList::AddRoundedTop(float x, uint16 xAnchor, float y, uint16 yAnchor, float x2, uint16 x2Anchor,
                                 float y2, uint16 y2Anchor, CxColor topColor, CxColor bottomColor,
                                 float spare, int32 mode) {
    CxShape s;
    s.kind = kShapeRoundedTop;
    s.anchors[kLeft] = xAnchor, s.offsets[kLeft] = x;
    s.anchors[kTop] = yAnchor, s.offsets[kTop] = y;
    s.anchors[kRight] = x2Anchor, s.offsets[kRight] = x2;
    s.anchors[kBottom] = y2Anchor, s.offsets[kBottom] = y2;
    s.colors[0] = topColor;
    s.colors[1] = bottomColor;
    s.pointOffsets[0] = spare;
    s.mode = mode;
    return Append(s);
}

int32 CxShapeList::AddShape(int32 kind, const uint16 anchors[4], const float offsets[4], CxColor color,
                            int32 mode) {
    CxShape s;
    s.kind = kind;
    for (int32 i = 0; i < 4; ++i)
        s.anchors[i] = anchors[i], s.offsets[i] = offsets[i];
    s.colors[0] = color;
    s.mode = mode;
    // Text and bitmap objects come only through their own add operations.
    if (kind == kShapeText || kind == kShapeBitmap)
        s.kind = kShapeNone;
    return Append(s);
}

// Turns one anchor code into a coordinate: the reference picks a start and an end along the axis,
// the mode picks a point between them, and the offset is added last, after any rounding.
float CxShapeList::Resolve(uint16 code, float offset, const CxShape& self, bool horizontal) const {
    const int32 reference = Reference(code);
    float start, end;
    if (reference == 127) {
        // Reads the shape's own edges as they are now, so the edge referred to must be resolved
        // first; ResolveShape takes care of the order.
        start = horizontal ? self.resolved[kLeft] : self.resolved[kTop];
        end = horizontal ? self.resolved[kRight] : self.resolved[kBottom];
    } else if (reference == 0 || reference > mCount) {
        // References past the shapes in use read the frame.
        start = horizontal ? mFrame.left : mFrame.top;
        end = horizontal ? mFrame.right : mFrame.bottom;
    } else {
        const CxShape& other = mShapes[reference - 1];
        start = horizontal ? other.resolved[kLeft] : other.resolved[kTop];
        end = horizontal ? other.resolved[kRight] : other.resolved[kBottom];
    }
    switch (Mode(code)) {
    case kAnchorStart:
        return start + offset;
    case kAnchorEnd:
        return end + offset;
    case kAnchorCenter:
        // Rounded down to a whole pixel: edges at 10 and 25 give 17 before the offset.
        return std::floor((start + end) * 0.5f) + offset;
    default:
        // The low seven bits are a percentage of the span: 25 between 10 and 50 gives 20, and an
        // offset of 3 makes it 23.
        return std::floor(start + float(code & 127) * 0.01f * (end - start)) + offset;
    }
}

void CxShapeList::ResolveShape(CxShape& s, bool placeBitmaps) {
    auto axis = [&](int32 first, int32 second, bool horizontal) {
        // A left or top edge tied to the shape's own far edge needs that edge first. With right at
        // 100 and a left offset of -20, left becomes 80; in the usual order it would use the right
        // edge of the previous pass. The comparison is exact, so the percentage bits must be zero.
        const bool secondFirst = s.anchors[first] == (kAnchorEnd | kAnchorRefSelf);
        if (secondFirst) {
            s.resolved[second] = Resolve(s.anchors[second], s.offsets[second], s, horizontal);
            s.resolved[first] = Resolve(s.anchors[first], s.offsets[first], s, horizontal);
        } else {
            s.resolved[first] = Resolve(s.anchors[first], s.offsets[first], s, horizontal);
            s.resolved[second] = Resolve(s.anchors[second], s.offsets[second], s, horizontal);
        }
    };
    axis(kLeft, kRight, true);
    axis(kTop, kBottom, false);
    if (s.kind == kShapePixel) {
        s.resolved[kRight] = s.resolved[kLeft];
        s.resolved[kBottom] = s.resolved[kTop];
    } else if (CxTextLayout* text = TextOf(s)) {
        // The measured text decides the far edges, whatever their anchors gave. A centred text 31
        // wide moves left by 15, so that it straddles its anchor.
        int32 w = 0, h = 0;
        text->GetSize(&w, &h);
        if (Mode(s.anchors[kLeft]) == kAnchorCenter)
            s.resolved[kLeft] -= std::floor(float(w) * 0.5f);
        if (Mode(s.anchors[kTop]) == kAnchorCenter)
            s.resolved[kTop] -= std::floor(float(h) * 0.5f);
        s.resolved[kRight] = s.resolved[kLeft] + float(w);
        s.resolved[kBottom] = s.resolved[kTop] + float(h);
    } else if (CxBufferWindow* bitmap = BitmapOf(s); bitmap && placeBitmaps) {
        const CxRect clip = bitmap->ClipRect();
        if (Mode(s.anchors[kLeft]) == kAnchorCenter)
            s.resolved[kLeft] -= std::floor(clip.Width() * 0.5f);
        if (Mode(s.anchors[kTop]) == kAnchorCenter)
            s.resolved[kTop] -= std::floor(clip.Height() * 0.5f);
        s.resolved[kRight] = s.resolved[kLeft] + float(bitmap->Width());
        s.resolved[kBottom] = s.resolved[kTop] + float(bitmap->Height());
    } else if (s.kind == kShapeGradient) {
        // Points resolve like edges: x1 and x2 on the horizontal axis, then y1 and y2.
        auto pointAxis = [&](int32 first, int32 second, bool horizontal) {
            const bool secondFirst = s.pointAnchors[first] == (kAnchorEnd | kAnchorRefSelf);
            const int32 order[2] = {secondFirst ? second : first, secondFirst ? first : second};
            for (int32 k : order)
                s.points[k] = Resolve(s.pointAnchors[k], s.pointOffsets[k], s, horizontal);
        };
        pointAxis(0, 2, true);
        pointAxis(1, 3, false);
    }
}

// One pass in list order, so shapes should follow the ones they are anchored to.
void CxShapeList::Layout() {
    for (int32 i = 0; i < mCount; ++i)
        ResolveShape(mShapes[i], true);
}

void CxShapeList::SetFrame(const CxRect& frame) {
    // An unchanged frame returns early and leaves the coordinates as they are, even if shapes were
    // added since the last layout.
    if (frame.left == mFrame.left && frame.top == mFrame.top && frame.right == mFrame.right &&
        frame.bottom == mFrame.bottom)
        return;
    mFrame = frame;
    Layout();
}

// Paints a vertical gradient row by row, softening the first four rows at both ends. The alpha
// bytes of the two colours are ignored: rows are opaque and corner pixels take theirs from the
// table.
void CxShapeList::DrawRoundedTop(CxBufferWindow& window, const CxShape& s) {
    const float l = s.resolved[kLeft], t = s.resolved[kTop], r = s.resolved[kRight], b = s.resolved[kBottom];
    const int32 rows = TruncateToInt32(b - t);
    if (rows < 1)
        return;
    int32 acc[3], step[3];
    const int32 shifts[3] = {16, 8, 0};
    for (int32 c = 0; c < 3; ++c) {
        // Channels are stepped in 16.16 fixed point to keep the fractions. From 0 to 255 over 4
        // rows the step is 63.75, so the rows show 0, 63, 127 and 191; the end colour lies one
        // step past the last row.
        const int32 from = int32((s.colors[0] >> shifts[c]) & 255) << 16;
        const int32 to = int32((s.colors[1] >> shifts[c]) & 255) << 16;
        acc[c] = from;
        step[c] = (to - from) / rows;
    }
    const CxRect& clip = window.clip;
    auto store = [&](float x, float y, CxColor color) {
        // Corner pixels are stored directly, only inside the clip.
        if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
            FillRect(window, CxRect(x, y, x + 1, y + 1), kFillCopy, color);
    };
    // A shape's height is bounded by the window for drawing purposes.
    const int32 visibleRows = std::min(rows, TruncateToInt32(window.Bounds().bottom - t) + 1);
    for (int32 i = 0; i < visibleRows; ++i) {
        const float y = t + float(i);
        const CxColor rgb = (uint32((acc[0] >> 16) & 255) << 16) | (uint32((acc[1] >> 16) & 255) << 8) |
                            uint32((acc[2] >> 16) & 255);
        if (i < 4) {
            for (int32 k = 0; k < 4; ++k)
                store(std::floor(l) + float(k), y, rgb | (uint32(kRoundedTopCoverage[i][k]) << 24));
            for (int32 k = 0; k < 4; ++k)
                store(std::floor(r) - 1 - float(k), y, rgb | (uint32(kRoundedTopCoverage[i][k]) << 24));
            FillRect(window, CxRect(std::floor(l + 4), y, std::ceil(r - 4), y + 1), s.mode,
                     rgb | 0xFF000000u);
        } else {
            FillRect(window, CxRect(std::floor(l), y, std::ceil(r), y + 1), s.mode, rgb | 0xFF000000u);
        }
        for (int32 c = 0; c < 3; ++c)
            acc[c] += step[c];
    }
}

// Uses the coordinates of the last layout and does not resolve anything itself. The result is the
// window's clip, not the area painted.
CxRect CxShapeList::Draw(CxBufferWindow& window) {
    for (int32 i = 0; i < mCount; ++i) {
        const CxShape& s = mShapes[i];
        const float l = s.resolved[kLeft], t = s.resolved[kTop], r = s.resolved[kRight],
                    b = s.resolved[kBottom];
        const CxColor c = s.colors[0];
        switch (s.kind) {
        case kShapePixel:
            // A pixel resolves to zero width and height, so its extent of 1 is added here.
            FillRect(window, CxRect(l, t, l + 1, t + 1), s.mode, c);
            break;
        case kShapeHLine:
            FillRect(window, CxRect(l, t, r, t + 1), s.mode, c);
            break;
        case kShapeVLine:
            FillRect(window, CxRect(l, t, l + 1, b), s.mode, c);
            break;
        case kShapeLine:
            DrawClippedLine(window, window.clip, CxPoint(l, t), CxPoint(r, b), s.mode, c);
            break;
        case kShapeFrame:
            FillRect(window, CxRect(l, t, r, t + 1), s.mode, c);
            FillRect(window, CxRect(l, b - 1, r, b), s.mode, c);
            FillRect(window, CxRect(l, t, l + 1, b), s.mode, c);
            FillRect(window, CxRect(r - 1, t, r, b), s.mode, c);
            break;
        case kShapeFill:
            FillRect(window, CxRect(l, t, r, b), s.mode, c);
            break;
        case kShapeText:
            if (CxTextLayout* text = TextOf(s)) {
                // The shape's colour is applied at every draw and so overrides the one the layout
                // was made with.
                text->SetColor(c);
                text->Draw(window, CxPoint(l, t), 1);
            }
            break;
        case kShapeGradient:
            FillGradient(window, CxRect(l, t, r, b), CxPoint(s.points[0], s.points[1]),
                         ColorComponents::FromColor(c), CxPoint(s.points[2], s.points[3]),
                         ColorComponents::FromColor(s.colors[1]));
            break;
        case kShapeBitmap:
            if (CxBufferWindow* bitmap = BitmapOf(s)) {
                const CxRect clip = bitmap->ClipRect();
                // The target size comes from the bitmap's clip, so only the shape's left and top
                // matter here.
                DrawBitmap(window, *bitmap, CxRect(l, t, l + clip.Width(), t + clip.Height()), s.mode);
            }
            break;
        case kShapeBevel:
            // Colours run clockwise from the top. Each strip stops one pixel short of the corners,
            // so with l = 0 and r = 10 the top covers pixels 1 to 8 and no corner is painted.
            FillRect(window, CxRect(l + 1, t, r - 1, t + 1), s.mode, s.colors[0]);
            FillRect(window, CxRect(r - 1, t + 1, r, b - 1), s.mode, s.colors[1]);
            FillRect(window, CxRect(l + 1, b - 1, r - 1, b), s.mode, s.colors[2]);
            FillRect(window, CxRect(l, t + 1, l + 1, b - 1), s.mode, s.colors[3]);
            break;
        case kShapeCorners:
            // Clockwise from the top left, covering exactly the four pixels that a bevel of the
            // same size leaves out.
            FillRect(window, CxRect(l, t, l + 1, t + 1), s.mode, s.colors[0]);
            FillRect(window, CxRect(r - 1, t, r, t + 1), s.mode, s.colors[1]);
            FillRect(window, CxRect(r - 1, b - 1, r, b), s.mode, s.colors[2]);
            FillRect(window, CxRect(l, b - 1, l + 1, b), s.mode, s.colors[3]);
            break;
        case kShapeRoundedTop:
            DrawRoundedTop(window, s);
            break;
        default:
            break;
        }
    }
    return window.clip;
}

// A negative index means every text shape; an index that belongs to another kind changes nothing.
// The layout afterwards is needed because new text has a new size, which can move shapes anchored
// to it.
void CxShapeList::SetText(const char* text, int32 index) {
    for (int32 i = 0; i < mCount; ++i) {
        if ((index < 0 || index == i) && TextOf(mShapes[i]))
            TextOf(mShapes[i])->SetText(text);
    }
    Layout();
}

void CxShapeList::SetFont(CxFont* font, int32 index) {
    for (int32 i = 0; i < mCount; ++i) {
        if ((index < 0 || index == i) && TextOf(mShapes[i]))
            TextOf(mShapes[i])->SetFont(font);
    }
}

void* CxShapeList::FindObject(int32 kind, int32 n) const {
    for (int32 i = 0; i < mCount; ++i) {
        // n is counted down only on shapes of the wanted kind, so n = 1 finds the second of them.
        // The object stays with the list and must not be deleted by the caller.
        if (mShapes[i].kind == kind && n-- == 0)
            return mShapes[i].object;
    }
    return nullptr;
}

// Finds the extent of the shapes apart from any frame: with a frame of zeros, an edge tied to the
// frame resolves to its bare offset. This overwrites the resolved coordinates.
void CxShapeList::Measure(float* width, float* height) {
    const CxRect saved = mFrame;
    mFrame = CxRect(0, 0, 0, 0);
    float maxX = 0, maxY = 0, minX = 10000, minY = 10000;
    for (int32 i = 0; i < mCount; ++i) {
        ResolveShape(mShapes[i], false);
        const CxShape& s = mShapes[i];
        // Both edges go into each comparison because a shape may resolve with its right edge left
        // of its left one. maxX starts at 0, so shapes lying wholly below zero are measured up to
        // 0.
        minX = std::min({minX, s.resolved[kLeft], s.resolved[kRight]});
        maxX = std::max({maxX, s.resolved[kLeft], s.resolved[kRight]});
        minY = std::min({minY, s.resolved[kTop], s.resolved[kBottom]});
        maxY = std::max({maxY, s.resolved[kTop], s.resolved[kBottom]});
    }
    if (width)
        *width = maxX - minX;
    if (height)
        *height = maxY - minY;
    mFrame = saved;
    // Brings back the coordinates for the real frame, which the measuring pass has replaced.
    if (!(saved.left == 0 && saved.top == 0 && saved.right == 0 && saved.bottom == 0))
        Layout();
}
