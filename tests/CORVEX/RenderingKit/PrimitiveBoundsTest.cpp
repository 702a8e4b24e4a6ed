// Random calls of every primitive on small targets: under the sanitizers no primitive may read or write
// outside the target or the source, and none may change a pixel outside the target's clip.
#include "CORVEX/RenderingKit/AntiAliasedLines.h"
#include "CORVEX/RenderingKit/Circles.h"
#include "CORVEX/RenderingKit/ClippedLines.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/RenderingKit/FramesAndRamps.h"
#include "CORVEX/RenderingKit/Gradients.h"
#include "CORVEX/RenderingKit/ScaleBlit.h"
#include "PixelTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Source of test arguments with a fixed seed, so runs of one build repeat. Adding or removing a
// draw shifts all later values, and the order in which a compiler evaluates function arguments
// also affects which value goes where.
struct Random {
    std::mt19937 engine{17};
    float Coordinate() {
        // Mostly near the target, sometimes far away or fractional.
        const uint32 kind = engine() % 10;
        // One value in ten is a whole number between -1000000 and 999999, to exercise clipping of
        // shapes that lie far outside.
        if (kind == 0)
            return float(int32(engine() % 2000000) - 1000000);
        // The rest start from -20 to 39; kinds 1 to 4 stay whole, and the other five gain a
        // fraction in thousandths.
        const float v = float(int32(engine() % 60) - 20);
        return kind < 5 ? v : v + float(engine() % 1000) / 1000.0f;
    }
    // The four edges are drawn independently, so many rectangles are inverted or empty, and the
    // primitives have to cope with that.
    CxRect Rect() { return CxRect(Coordinate(), Coordinate(), Coordinate(), Coordinate()); }
    CxPoint Point() { return CxPoint(Coordinate(), Coordinate()); }
    uint32 Color() { return engine(); }
    int32 Mode() { return int32(engine() % 5); }
};

TEST(PrimitiveBoundsTest, RandomCallsStayInsideTheClip) {
    Random r;
    const uint32 kSentinel = 0x5A5A5A5A;
    for (int round = 0; round < 300; ++round) {
        // The canvas starts at -3 to 3 on each axis, so code that confuses coordinates with buffer
        // columns is caught.
        const float ox = float(int32(r.engine() % 7) - 3);
        const float oy = float(int32(r.engine() % 7) - 3);
        const int32 w = 1 + int32(r.engine() % 24);
        const int32 h = 1 + int32(r.engine() % 24);
        TestCanvas canvas(w, h, kSentinel, ox, oy);
        // Only the left and top edges of the clip move; right and bottom coincide with the canvas.
        // The final check therefore needs to look at two sides only.
        const CxRect clip(ox + float(r.engine() % uint32(w)), oy + float(r.engine() % uint32(h)),
                          ox + float(w), oy + float(h));
        canvas.window.clip = clip;
        TestCanvas source(1 + int32(r.engine() % 9), 1 + int32(r.engine() % 9), r.Color());
        // This clip may be empty, inverted or larger than the source, whose sides are at most 9.
        source.window.clip = CxRect(float(r.engine() % 3), float(r.engine() % 3), float(r.engine() % 12),
                                    float(r.engine() % 12));
        std::vector<uint8> maskBytes(size_t(source.window.Width() * source.window.Height()), 200);
        CxBufferWindow mask(source.window.Bounds(), 1, maskBytes.data());
        mask.clip = source.window.clip;

        // Going through the primitives in turn gives each kind 18 or 19 of the 300 rounds. A new
        // case needs the divisor raised, and the number 15 used for the slack below has to stay
        // with the clipped lines.
        const int32 which = round % 16;
        // Both points are drawn in every round, including those whose primitive has no use for
        // them.
        const CxPoint a = r.Point(), b = r.Point();
        switch (which) {
        case 0:
            FillRect(canvas.window, r.Rect(), r.Mode(), r.Color());
            break;
        case 1:
            // The opacity goes up to 299, past the usual limit of 255.
            DrawBitmap(canvas.window, source.window, r.Rect(), r.Mode(), int32(r.engine() % 300));
            break;
        case 2:
            DrawCoverageMask(canvas.window, mask, r.Rect(), r.Color());
            break;
        case 3:
            DesaturateRect(canvas.window, r.Rect());
            break;
        case 4:
            FillGradient(canvas.window, r.Rect(), a, ColorComponents::FromColor(r.Color()), b,
                         ColorComponents::FromColor(r.Color()));
            break;
        case 5:
            DrawLine(canvas.window, a.x, a.y, b.x, b.y, r.Color(), r.Mode());
            break;
        case 6:
            DrawThickLine(canvas.window, a.x, a.y, b.x, b.y, r.Color(), int32(r.engine() % 8), r.Mode());
            break;
        case 7:
            // The float after the radius runs from -2 to 5, so negative values are covered too.
            DrawCircle(canvas.window, true, a.x, a.y, float(r.engine() % 30) / 2,
                       float(int32(r.engine() % 8) - 2), r.Color(), r.Mode(), int32(r.engine() % 6), a.y,
                       r.Color(), b.y, r.Color(), (r.engine() & 1) != 0);
            break;
        case 8:
            DrawDot(canvas.window, a.x, a.y, float(r.engine() % 20) / 2, r.Color(), (r.engine() & 1) != 0);
            break;
        case 9:
            FillDiscSampled(canvas.window, true, a.x, a.y, float(r.engine() % 20) / 2, a.x - b.x);
            break;
        case 10:
            FillConicalSector(canvas.window, true, a.x, a.y, b.x / 4, b.y / 4, r.Color(), r.Color(), 3, -2, 1,
                              5);
            break;
        case 11:
            FrameRect(canvas.window, r.Rect(), r.Mode(), r.Color());
            break;
        case 12:
            FillHatch(canvas.window, r.Rect(), r.Mode(), r.Color());
            break;
        case 13:
            FillAlphaRamp(canvas.window, r.Rect(), r.Mode(), r.Color(), uint16(r.engine()),
                          uint16(r.engine()));
            break;
        case 14:
            // Two span functions share this round; they run over the same columns but on different
            // rows.
            FillGradientSpan(canvas.window, a.x, b.x, a.y, r.Color(), r.Color());
            FillAlphaRampSpan(canvas.window, a.x, b.x, b.y, r.Color(), int32(r.engine()), int32(r.engine()),
                              r.Mode());
            break;
        default:
            DrawClippedLine(canvas.window, r.Rect(), a, b, int32(r.engine() % 3), r.Color());
            break;
        }
        // Clipped lines may reach half a pixel beyond the clip, so one pixel to the left and top.
        const int32 slack = which == 15 ? 1 : 0;
        for (int32 y = 0; y < h; ++y) {
            for (int32 x = 0; x < w; ++x) {
                // Buffer columns and rows are turned into coordinates by adding the origin,
                // because the clip is given in coordinates.
                const bool inside =
                    float(x) + ox >= clip.left - float(slack) && float(y) + oy >= clip.top - float(slack);
                if (!inside) {
                    // A pixel outside the clip must still hold the sentinel; the first one that
                    // does not ends the test. Reads out of bounds leave no trace here, so finding
                    // them takes a sanitizer build.
                    ASSERT_EQ(canvas.At(x, y), kSentinel) << "primitive " << which << " round " << round;
                }
            }
        }
    }
}

// There is no assertion on the pixels: the test passes if the calls finish, and stray accesses are
// left to the sanitizers to report.
TEST(PrimitiveBoundsTest, ScaleBlitReadsAndWritesOnlyItsBlocks) {
    std::mt19937 random(23);
    for (int round = 0; round < 200; ++round) {
        // All four sides are chosen independently from 1 to 40, so a single call can enlarge along
        // one axis and reduce along the other.
        const int32 sw = 1 + int32(random() % 40), sh = 1 + int32(random() % 40);
        const int32 dw = 1 + int32(random() % 40), dh = 1 + int32(random() % 40);
        std::vector<uint32> source(size_t(sw * sh));
        for (auto& v : source)
            v = random();
        std::vector<uint32> out(size_t(dw * dh));
        // Both buffers hold exactly width * height pixels and the pitch has no padding, so an
        // access beyond the last row falls outside the allocation.
        ScaleBlit(source.data(), sw * 4, sw, sh, out.data(), dw * 4, dw, dh);
    }
}

} // namespace
