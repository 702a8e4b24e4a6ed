/*
 * Checks rectangles with float edges: construction, hit testing, rounding, changes in place,
 * union, intersection and equality. Many results go through ExpectEdges, which compares the edges
 * one by one, and tables pair inputs with expected results where many cases share a rule. Invalid
 * rectangles and NaN edges recur in the cases because equality and the set operations have rules
 * of their own for them.
 */
#include "CORVEX/UtilityKit/CxRect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Edge-by-edge equality: operator== treats all invalid rectangles as equal, which these tests must not.
void ExpectEdges(const CxRect& r, float left, float top, float right, float bottom) {
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

// NaN fails every ordered comparison and equals nothing, itself included, so ExpectEdges can't be
// used to expect a NaN edge.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

TEST(CxRect, ConstructionAndValidity) {
    // The default rectangle is invalid because right and bottom lie below left and top. Equal
    // edges, as in the all-zero rectangle, are still valid.
    ExpectEdges(CxRect(), 0, 0, -1, -1);
    EXPECT_FALSE(CxRect().IsValid());
    EXPECT_TRUE(CxRect(0, 0, 0, 0).IsValid());
    EXPECT_FALSE(CxRect(0, kNaN, 5, 5).IsValid());
    // The two-corner constructor sorts each axis by itself: x 5 and 2 become 2 to 5, while y 1 and
    // 7 stay.
    ExpectEdges(CxRect(CxPoint(5, 1), CxPoint(2, 7)), 2, 1, 5, 7);
    ExpectEdges(CxRect(CxPoint(3, 4)), 3, 4, 3, 4);

    CxRect r;
    r.Set(5, 6, 1, 2); // not reordered
    ExpectEdges(r, 5, 6, 1, 2);
    ExpectEdges(r.SetToPoint(CxPoint(8, 9)), 8, 9, 8, 9);
    ExpectEdges(r, 8, 9, 8, 9);
}

TEST(CxRect, ContainsIsHalfOpen) {
    struct Case {
        CxRect rect;
        CxPoint point;
        bool inside;
    };
    // Left and top edges belong to the rectangle, right and bottom do not. A rectangle of zero
    // size therefore contains no point, not even its own corner, although it is valid.
    const Case kCases[] = {
        {{0, 0, 10, 10}, {0, 0}, true},
        {{0, 0, 10, 10}, {9.5f, 9.5f}, true},
        {{0, 0, 10, 10}, {10, 5}, false},
        {{0, 0, 10, 10}, {5, 10}, false},
        {{0, 0, 10, 10}, {-0.1f, 5}, false},
        {{0, 0, 0, 0}, {0, 0}, false},
        {{}, {0, 0}, false},
        {{0, 0, 10, 10}, {kNaN, 5}, false},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.rect.Contains(c.point), c.inside) << c.point.x << ", " << c.point.y;
}

TEST(CxRect, CornersCentresAndSizes) {
    const CxRect r(1, 2, 6, 9);
    EXPECT_EQ(r.LeftTop(), CxPoint(1, 2));
    EXPECT_EQ(r.RightTop(), CxPoint(6, 2));
    EXPECT_EQ(r.LeftBottom(), CxPoint(1, 9));
    EXPECT_EQ(r.RightBottom(), CxPoint(6, 9));
    // Centres are rounded down to whole numbers: x is (1 + 6) / 2 = 3.5, giving 3, and the y of
    // LeftCenter is (2 + 9) / 2 = 5.5, giving 5.
    EXPECT_EQ(r.TopCenter(), CxPoint(3, 2));
    EXPECT_EQ(r.BottomCenter(), CxPoint(3, 9));
    EXPECT_EQ(r.LeftCenter(), CxPoint(1, 5));
    EXPECT_EQ(r.RightCenter(), CxPoint(6, 5));
    EXPECT_EQ(r.Size(), CxPoint(5, 7));
    EXPECT_EQ(CxRect(0, 0, 5, 5).Center(), CxPoint(2, 2));
    EXPECT_EQ(CxRect(-5, -5, 0, 0).Center(), CxPoint(-3, -3)); // rounds down, not toward zero

    struct Case {
        CxRect rect;
        int32 width;
        int32 height;
        int32 area;
    };
    // Width and height drop the fraction, while the areas match sides rounded up: 9.2 by 3.5 gives
    // 10 x 4 = 40, not 9 x 3, and -1.5 by -1.5 gives -1 x -1 = 1. A width of 3e9 exceeds int32, so
    // width and area stop at the maximum; NaN counts as 0.
    const Case kCases[] = {
        {{0, 0, 9.2f, 3.5f}, 9, 3, 40},
        {{0, 0, -1.5f, -1.5f}, -1, -1, 1},
        {{0, 0, 3e9f, 2}, std::numeric_limits<int32>::max(), 2, std::numeric_limits<int32>::max()},
        {{0, 0, kNaN, 2}, 0, 2, 0},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(c.rect.IntegerWidth(), c.width);
        EXPECT_EQ(c.rect.IntegerHeight(), c.height);
        EXPECT_EQ(c.rect.Area(), c.area);
    }
}

TEST(CxRect, ModifiersChangeTheRectangleAndReturnIt) {
    // The calls below work on the same rectangle, each starting from the edges the one before
    // left, so their order matters.
    CxRect r(0, 0, 10, 20);
    ExpectEdges(r.InsetBy(2, 3), 2, 3, 8, 17);
    ExpectEdges(r, 2, 3, 8, 17);
    ExpectEdges(r.InsetBy(CxPoint(-2, -3)), 0, 0, 10, 20);
    ExpectEdges(r.OffsetBy(5, -5), 5, -5, 15, 15);
    ExpectEdges(r.OffsetBy(CxPoint(-5, 5)), 0, 0, 10, 20);
    ExpectEdges(r.OffsetTo(100, 50), 100, 50, 110, 70);
    ExpectEdges(r.OffsetTo(CxPoint(0, 0)), 0, 0, 10, 20);
    // The centre (5, 10) stays put while the half sizes grow from 5 and 10 to 7.5 and 15.
    ExpectEdges(r.ScaleAroundCenter(1.5f), -2.5f, -5, 12.5f, 25);

    // The result is relative to the outer rectangle's corner, not to its coordinates: (21 - 10) /
    // 2 = 5.5, rounded down to 5, and not 55.
    ExpectEdges(CxRect(100, 100, 110, 110).CenterIn(CxRect(50, 50, 71, 71)), 5, 5, 15, 15);

    CxRect wide(0, 0, 20, 10);
    // The smaller of the two scales wins: 100 / 20 = 5 against 100 / 10 = 10 gives 100 x 50, and
    // the spare 50 is split into 25 above and below.
    ExpectEdges(wide.FitIn(CxRect(0, 0, 100, 100)), 0, 25, 100, 75);
    CxRect tall(7, 7, 17, 47);
    // Here the height limits the scale to 100 / 40 = 2.5. The width becomes 25 and its left edge
    // 37.5, so FitIn does not round.
    ExpectEdges(tall.FitIn(CxRect(0, 0, 100, 100)), 37.5f, 0, 62.5f, 100);
    // No area, no proportions: centred only, never NaN edges.
    CxRect flat(0, 0, 10, 0);
    ExpectEdges(flat.FitIn(CxRect(0, 0, 100, 100)), 45, 50, 55, 50);

    CxRect fractional(0.5f, 0.5f, 9.2f, 9.2f);
    ExpectEdges(fractional.RoundOut(), 0, 0, 10, 10);
    CxRect negative(-0.5f, -1.5f, -0.2f, 2.1f);
    // Left and top round down, right and bottom round up, also below zero: -0.2 becomes 0, not -1.
    ExpectEdges(negative.RoundOut(), -1, -2, 0, 3);
    CxRect invalid(5.5f, 5.5f, 1.2f, 1.2f);
    ExpectEdges(invalid.RoundOut(), 5.5f, 5.5f, 1.2f, 1.2f);
}

TEST(CxRect, IncludeAndOffsetLeaveTheOperandAlone) {
    const CxRect invalid;
    // An invalid rectangle contributes no edges; the result is just the point, not a span reaching
    // back to 0 or -1.
    ExpectEdges(invalid.Include(CxPoint(3, 4)), 3, 4, 3, 4);
    ExpectEdges(invalid, 0, 0, -1, -1);
    const CxRect r(0, 0, 10, 10);
    ExpectEdges(r.Include(CxPoint(-2, 15)), -2, 0, 10, 15);
    ExpectEdges(r.Include(CxPoint(5, 5)), 0, 0, 10, 10);
    ExpectEdges(r + CxPoint(3, -1), 3, -1, 13, 9);
    ExpectEdges(r, 0, 0, 10, 10);
}

TEST(CxRect, UnionAndIntersection) {
    struct Case {
        CxRect a;
        CxRect b;
        CxRect unite;
        CxRect common;
    };
    const CxRect none;
    // A union with an invalid operand is invalid, yet a union of separate rectangles spans the gap
    // between them. An empty intersection has exactly the default edges, whatever the operands
    // were.
    const Case kCases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {0, 0, 20, 20}, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {}, none, none},
        {{}, {0, 0, 10, 10}, none, none},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 20, 10}, none}, // touching edges do not overlap
        {{0, 0, 10, 10}, {2, 2, 4, 4}, {0, 0, 10, 10}, {2, 2, 4, 4}},
        {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 30, 30}, none},
    };
    for (const Case& c : kCases) {
        const CxRect unite = c.a | c.b;
        const CxRect common = c.a & c.b;
        ExpectEdges(unite, c.unite.left, c.unite.top, c.unite.right, c.unite.bottom);
        ExpectEdges(common, c.common.left, c.common.top, c.common.right, c.common.bottom);
    }
}

TEST(CxRect, InequalityTreatsInvalidRectanglesAsEqual) {
    struct Case {
        CxRect a;
        CxRect b;
        bool differ;
    };
    // Two invalid rectangles are equal whatever their edges, an invalid and a valid one differ,
    // and a NaN edge makes a rectangle invalid.
    const Case kCases[] = {
        {{0, 0, -1, -1}, {5, 5, 1, 1}, false},   {{0, 0, -1, -1}, {0, 0, 0, 0}, true},
        {{0, 0, 10, 10}, {0, 0, 10, 10}, false}, {{0, 0, 10, 10}, {0, 0, 10, 11}, true},
        {{0, 0, kNaN, 10}, {0, 0, 1, 1}, true},  {{0, 0, kNaN, 10}, {0, kNaN, 1, 1}, false},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(c.a != c.b, c.differ);
        EXPECT_EQ(c.a == c.b, !c.differ);
    }
}
