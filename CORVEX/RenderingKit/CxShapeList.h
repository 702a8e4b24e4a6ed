#pragma once
// A small drawing that adapts to the rectangle it is drawn in: at most 31 shapes whose edges are anchored
// to the list's frame, to an earlier shape or to the shape itself. Setting the frame lays the list out;
// drawing paints the shapes in order.

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxColor.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class CxFont;
class CxTextLayout;

// Anchor codes: mode in bits 15-14, reference in bits 13-7, percent in bits 6-0.
constexpr uint16 kAnchorStart = 0x0000;
constexpr uint16 kAnchorCenter = 0x4000;
constexpr uint16 kAnchorEnd = 0x8000;
constexpr uint16 kAnchorPercent = 0xC000;
constexpr uint16 kAnchorRefFrame = 0x0000;
constexpr uint16 kAnchorRefSelf = 0x3F80;
// The reference to the shape with the given index.
constexpr uint16 AnchorRefShape(int32 index) {
    return uint16(((index + 1) & 127) << 7);
}

constexpr int32 kShapePixel = 0;
constexpr int32 kShapeHLine = 1;
constexpr int32 kShapeVLine = 2;
constexpr int32 kShapeLine = 3;
constexpr int32 kShapeFrame = 4;
constexpr int32 kShapeFill = 5;
constexpr int32 kShapeText = 6;
constexpr int32 kShapeNone = 7;
constexpr int32 kShapeGradient = 8;
constexpr int32 kShapeBitmap = 9;
constexpr int32 kShapeBevel = 10;
constexpr int32 kShapeCorners = 11;
constexpr int32 kShapeRoundedTop = 12;

// Alpha of the four outermost pixels of the first four rows of a rounded top.
extern const uint8 kRoundedTopCoverage[4][4];

struct CxShape {
    int32 kind = kShapeNone;
    uint16 anchors[4] = {};
    float offsets[4] = {};
    float resolved[4] = {};
    CxColor colors[4] = {};
    int32 mode = 0;
    uint16 pointAnchors[4] = {};
    float pointOffsets[4] = {};
    float points[4] = {};
    void* object = nullptr;
};

class CxShapeList {
public:
    static constexpr int32 kMaxShapes = 31;

    explicit CxShapeList(const CxRect& frame);
    CxShapeList(const CxShapeList& other);
    CxShapeList& operator=(const CxShapeList&) = delete;
    virtual ~CxShapeList();

    // Each returns the new shape's index, or -1 when the list already holds 31 shapes.
    int32 AddPixel(float x, uint16 xAnchor, float y, uint16 yAnchor, CxColor color, int32 mode);
    int32 AddHLine(float x, uint16 xAnchor, float y, uint16 yAnchor, float x2, uint16 x2Anchor, CxColor color,
                   int32 mode);
    int32 AddVLine(float x, uint16 xAnchor, float y, uint16 yAnchor, float y2, uint16 y2Anchor, CxColor color,
                   int32 mode);
    int32 AddText(float x, uint16 xAnchor, float y, uint16 yAnchor, CxColor color, const char* text,
                  CxFont* font, int32 mode);
    int32 AddRoundedTop(float x, uint16 xAnchor, float y, uint16 yAnchor, float x2, uint16 x2Anchor, float y2,
                        uint16 y2Anchor, CxColor topColor, CxColor bottomColor, float spare, int32 mode);
    // Any kind, with all four edges anchored; the other fields are set through ShapeAt.
    int32 AddShape(int32 kind, const uint16 anchors[4], const float offsets[4], CxColor color, int32 mode);

    CxRect Frame() const { return mFrame; }
    void SetFrame(const CxRect& frame);
    void Layout();
    CxRect Draw(CxBufferWindow& window);
    void SetText(const char* text, int32 index);
    void SetFont(CxFont* font, int32 index);
    void* FindObject(int32 kind, int32 n) const;
    void Measure(float* width, float* height);

    int32 CountShapes() const { return mCount; }
    CxShape* ShapeAt(int32 index) { return index >= 0 && index < mCount ? &mShapes[index] : nullptr; }

private:
    int32 Append(const CxShape& shape);
    float Resolve(uint16 code, float offset, const CxShape& self, bool horizontal) const;
    void ResolveShape(CxShape& shape, bool placeBitmaps);
    void DrawRoundedTop(CxBufferWindow& window, const CxShape& shape);

    int32 mCount = 0;
    CxShape mShapes[32];
    CxRect mFrame;
};
