/*
 * Builds lists of shapes whose edges are offsets from anchors, then checks the resolved positions
 * and the drawn pixels. An edge can be tied to the frame, to a shape named by its index or to the
 * shape itself, and it becomes a coordinate when the list is laid out, for instance by SetFrame.
 * Drawing uses those coordinates, so a new frame moves or stretches the shapes without adding them
 * again. Text shapes hold a layout object whose size determines their box.
 */
#include "CORVEX/RenderingKit/CxShapeList.h"

#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "FontTestSupport.h"
#include "PixelTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(CxShapeListTest, AnchorsResolveAgainstFrameShapesAndSelf) {
    CxShapeList list(CxRect(0, 0, 0, 0));
    const int32 line = list.AddHLine(2, kAnchorStart, 3, kAnchorStart, 0, kAnchorEnd, 0xFF0000FF, 0);
    const int32 pixel = list.AddPixel(0, kAnchorCenter, 0, kAnchorCenter, 0xFFFF0000, 0);
    // Across, this is 25 percent of the frame's width of 40, so 10 + 10 = 20. Down, it is 1 below
    // the bottom edge of the line, which resolves to 24, so 25. The line must be added first,
    // since its index is part of the anchor.
    const int32 percent =
        list.AddPixel(0, uint16(kAnchorPercent | 25), 1, kAnchorEnd | AnchorRefShape(line), 1, 0);
    // A vertical line whose bottom is its own top plus 5.
    const int32 self =
        list.AddVLine(1, kAnchorStart, 2, kAnchorStart, 5, kAnchorStart | kAnchorRefSelf, 1, 0);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(pixel, 1);
    // The list was created with an empty frame; the positions below all follow from this one, with
    // its centre at (30, 30).
    list.SetFrame(CxRect(10, 20, 50, 40));
    const CxShape* h = list.ShapeAt(line);
    EXPECT_EQ(h->resolved[0], 12.0f);
    EXPECT_EQ(h->resolved[2], 50.0f);
    EXPECT_EQ(h->resolved[1], 23.0f);
    EXPECT_EQ(h->resolved[3], 24.0f);
    EXPECT_EQ(list.ShapeAt(pixel)->resolved[0], 30.0f);
    EXPECT_EQ(list.ShapeAt(pixel)->resolved[1], 30.0f);
    EXPECT_EQ(list.ShapeAt(pixel)->resolved[2], 30.0f);
    EXPECT_EQ(list.ShapeAt(percent)->resolved[0], 20.0f);
    EXPECT_EQ(list.ShapeAt(percent)->resolved[1], 25.0f);
    EXPECT_EQ(list.ShapeAt(self)->resolved[3], 27.0f);

    TestCanvas canvas(60, 50, 0);
    EXPECT_EQ(list.Draw(canvas.window), canvas.window.clip);
    EXPECT_EQ(canvas.At(12, 23), 0xFF0000FFu);
    EXPECT_EQ(canvas.At(49, 23), 0xFF0000FFu);
    // The right edge at 50 is exclusive, so column 49 is the last one painted.
    EXPECT_EQ(canvas.At(50, 23), 0u);
    EXPECT_EQ(canvas.At(30, 30), 0xFFFF0000u);
    // A wider frame stretches the line.
    list.SetFrame(CxRect(0, 20, 60, 40));
    EXPECT_EQ(list.ShapeAt(line)->resolved[2], 60.0f);
}

TEST(CxShapeListTest, FullListRefusesAndReferencesPastTheEndReadTheFrame) {
    CxShapeList list(CxRect(0, 0, 10, 10));
    for (int32 i = 0; i < 31; ++i)
        EXPECT_EQ(list.AddPixel(float(i), kAnchorStart, 0, kAnchorStart, 1, 0), i);
    // A list holds 31 shapes. One more is refused with -1, and the count stays as it was.
    EXPECT_EQ(list.AddPixel(0, kAnchorStart, 0, kAnchorStart, 1, 0), -1);
    EXPECT_EQ(list.CountShapes(), 31);
    CxShapeList refs(CxRect(5, 5, 10, 10));
    // There is no shape 100, so the anchor falls back to the frame's left edge: 5 + 1 = 6.
    refs.AddPixel(1, kAnchorStart | AnchorRefShape(100), 0, kAnchorStart, 1, 0);
    refs.Layout();
    EXPECT_EQ(refs.ShapeAt(0)->resolved[0], 6.0f);
}

TEST(CxShapeListTest, CentredTextAndCopies) {
    TestFontEngine();
    CxFont* font = TestFontEngine()->GetFont("system", 0, 12, 0);
    CxShapeList list(CxRect(0, 0, 0, 0));
    list.AddText(0, kAnchorCenter, 0, kAnchorCenter, 0xFFFFFFFF, "Tab", font, 1);
    list.SetFrame(CxRect(0, 0, 100, 40));
    int32 w = 0, h = 0;
    static_cast<CxTextLayout*>(list.FindObject(kShapeText, 0))->GetSize(&w, &h);
    const CxShape* text = list.ShapeAt(0);
    // Half the text size is taken in whole pixels: a width of 21 would put the left edge at 50 -
    // 10 = 40.
    EXPECT_EQ(text->resolved[0], 50.0f - float(w / 2));
    EXPECT_EQ(text->resolved[1], 20.0f - float(h / 2));
    EXPECT_EQ(text->resolved[2] - text->resolved[0], float(w));
    EXPECT_EQ(list.FindObject(kShapeText, 1), nullptr);

    CxShapeList copy(list);
    // The copy has a text layout of its own, yet it must draw the same pixels.
    EXPECT_NE(copy.FindObject(kShapeText, 0), list.FindObject(kShapeText, 0));
    TestCanvas a(100, 40, 0xFF000000), b(100, 40, 0xFF000000);
    list.Draw(a.window);
    copy.Draw(b.window);
    EXPECT_EQ(a.Copy(), b.Copy());
    list.SetText("Longer tab", -1);
    static_cast<CxTextLayout*>(list.FindObject(kShapeText, 0))->GetSize(&w, nullptr);
    // New text changes the size of the box at once, without another SetFrame.
    EXPECT_EQ(list.ShapeAt(0)->resolved[2] - list.ShapeAt(0)->resolved[0], float(w));
    float mw = 0, mh = 0;
    list.Measure(&mw, &mh);
    EXPECT_EQ(mw, float(w));
}

TEST(CxShapeListTest, RoundedTopCorners) {
    CxShapeList list(CxRect(0, 0, 0, 0));
    list.AddRoundedTop(0, kAnchorStart, 0, kAnchorStart, 0, kAnchorEnd, 0, kAnchorEnd, 0xFF000000, 0xFF000000,
                       0, 0);
    list.SetFrame(CxRect(0, 0, 12, 6));
    TestCanvas canvas(12, 6, 0x12345678);
    list.Draw(canvas.window);
    for (int32 row = 0; row < 4; ++row) {
        for (int32 k = 0; k < 4; ++k) {
            // The alpha must equal the table's coverage exactly, with nothing of the canvas's 0x12
            // mixed in. The right corner mirrors the left: column 11 - k matches column k.
            EXPECT_EQ(canvas.At(k, row) >> 24, kRoundedTopCoverage[row][k]);
            EXPECT_EQ(canvas.At(11 - k, row) >> 24, kRoundedTopCoverage[row][k]);
        }
        EXPECT_EQ(canvas.At(6, row), 0xFF000000u);
    }
    // Rounding covers the top four rows; below them the edge column is fully opaque.
    EXPECT_EQ(canvas.At(0, 5), 0xFF000000u);

    CxShapeList one(CxRect(0, 0, 0, 0));
    one.AddRoundedTop(0, kAnchorStart, 0, kAnchorStart, 0, kAnchorEnd, 0, kAnchorEnd, 0xFF102030, 0xFFFFFFFF,
                      0, 0);
    // A single row has no room for a colour change from top to bottom, so it must show the first
    // of the two colours.
    one.SetFrame(CxRect(0, 0, 12, 1));
    TestCanvas row(12, 1, 0);
    one.Draw(row.window);
    EXPECT_EQ(row.At(6, 0), 0xFF102030u);
}

} // namespace
