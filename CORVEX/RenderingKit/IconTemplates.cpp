// The icon table: the project's own drawings of the 66 symbols, on a 24 by 24 grid, filled with one
// colour except where a part is fixed black or white. Rings and cut-outs are even-odd subpaths; digits
// are seven-segment shapes whose segments only touch.
#include "CORVEX/RenderingKit/BitmapsSVG.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Prints two decimals and strips what carries no value: 12 goes from "12.00" to "12." to "12", and
// 0.5 from "0.50" to "0.5".
std::string Num(float v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", double(v));
    std::string s(text);
    // The decimal point ends this loop, so the zero before it survives: "10.00" becomes "10." and
    // then "10", not "1".
    while (s.size() > 1 && s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s;
}

// Joins the pieces by appending to one string: chains of operator+ on temporaries trip g++ 12's false
// -Wrestrict report in optimised builds.
template <typename... Pieces> std::string Cat(const Pieces&... pieces) {
    std::string s;
    (s.append(pieces), ...);
    return s;
}

// Path data of a circle as four cubic curves.
std::string CircleData(float cx, float cy, float r) {
    // This factor puts the control points where a cubic curve closely follows a quarter circle.
    // Circles start at their rightmost point and run clockwise on screen, so a circle inside
    // another winds the same way and makes a hole only under the even-odd rule.
    const float k = r * 0.5523f;
    auto p = [](float x, float y) { return Num(x) + " " + Num(y); };
    return Cat("M", p(cx + r, cy), "C", p(cx + r, cy + k), " ", p(cx + k, cy + r), " ", p(cx, cy + r), "C",
               p(cx - k, cy + r), " ", p(cx - r, cy + k), " ", p(cx - r, cy), "C", p(cx - r, cy - k), " ",
               p(cx - k, cy - r), " ", p(cx, cy - r), "C", p(cx + k, cy - r), " ", p(cx + r, cy - k), " ",
               p(cx + r, cy), "Z");
}

// H and V take absolute positions, hence x + w and y + h instead of the sizes. The outline runs
// clockwise, as circles do.
std::string RectData(float x, float y, float w, float h) {
    return Cat("M", Num(x), " ", Num(y), "H", Num(x + w), "V", Num(y + h), "H", Num(x), "Z");
}

// Starts just after the top left corner and goes clockwise with one cubic curve per corner. r is
// not limited here: it must be at most half the shorter side, or the straight runs between the
// corners would go backwards.
std::string RoundedRectData(float x, float y, float w, float h, float r) {
    const float k = r * 0.5523f;
    const float right = x + w, bottom = y + h;
    auto p = [](float px, float py) { return Num(px) + " " + Num(py); };
    return Cat("M", p(x + r, y), "H", Num(right - r), "C", p(right - r + k, y), " ", p(right, y + r - k), " ",
               p(right, y + r), "V", Num(bottom - r), "C", p(right, bottom - r + k), " ",
               p(right - r + k, bottom), " ", p(right - r, bottom), "H", Num(x + r), "C",
               p(x + r - k, bottom), " ", p(x, bottom - r + k), " ", p(x, bottom - r), "V", Num(y + r), "C",
               p(x, y + r - k), " ", p(x + r - k, y), " ", p(x + r, y), "Z");
}

// With a null fill the attribute is left out and the path inherits the colour of the svg element
// around it. Without evenOdd the SVG default applies, the non-zero winding rule.
std::string Path(const std::string& data, bool evenOdd = false, const char* fill = nullptr) {
    std::string s = "<path";
    if (evenOdd)
        s += " fill-rule=\"evenodd\"";
    if (fill)
        s += std::string(" fill=\"") + fill + "\"";
    return s + " d=\"" + data + "\"/>";
}

std::string Polygon(const char* points, const char* fill = nullptr) {
    std::string s = "<polygon";
    if (fill)
        s += std::string(" fill=\"") + fill + "\"";
    return s + " points=\"" + points + "\"/>";
}

std::string Circle(float cx, float cy, float r, const char* fill = nullptr) {
    std::string s = "<circle";
    if (fill)
        s += std::string(" fill=\"") + fill + "\"";
    return s + " cx=\"" + Num(cx) + "\" cy=\"" + Num(cy) + "\" r=\"" + Num(r) + "\"/>";
}

// Only rx is written for round corners: SVG takes a missing ry from rx, and SvgParse does the
// same.
std::string Rect(float x, float y, float w, float h, float r = 0, const char* fill = nullptr) {
    std::string s = "<rect";
    if (fill)
        s += std::string(" fill=\"") + fill + "\"";
    s += " x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num(w) + "\" height=\"" + Num(h) + "\"";
    if (r > 0)
        s += " rx=\"" + Num(r) + "\"";
    return s + "/>";
}

// Both circles wind the same way, so the inner one is a hole only because of the even-odd rule.
// Ring(12, 12, 10, 8) is a band 2 units wide that spans 2 to 22 on the grid.
std::string Ring(float cx, float cy, float outer, float inner) {
    return Path(CircleData(cx, cy, outer) + CircleData(cx, cy, inner), true);
}

// A band between two radii from angle a0 to a1 (degrees, clockwise from the positive x axis).
std::string ArcBandData(float cx, float cy, float outer, float inner, float a0, float a1) {
    // Walks the outer edge forwards and the inner edge backwards, 25 points each, so that the
    // outline does not cross itself and the two short ends close it. Sweeping 300 degrees gives
    // chords of 12.5 degrees.
    std::string d;
    constexpr int32 kSteps = 24;
    for (int32 i = 0; i <= kSteps; ++i) {
        const float a = (a0 + (a1 - a0) * float(i) / kSteps) * float(std::numbers::pi) / 180.0f;
        d += Cat(i == 0 ? "M" : "L", Num(cx + outer * std::cos(a)), " ", Num(cy + outer * std::sin(a)));
    }
    for (int32 i = kSteps; i >= 0; --i) {
        const float a = (a0 + (a1 - a0) * float(i) / kSteps) * float(std::numbers::pi) / 180.0f;
        d += Cat("L", Num(cx + inner * std::cos(a)), " ", Num(cy + inner * std::sin(a)));
    }
    return d + "Z";
}

// A bar of the given half width from (x0, y0) to (x1, y1), as a polygon path.
std::string BarData(float x0, float y0, float x1, float y1, float half) {
    // (nx, ny) is the bar's direction turned by a right angle and scaled to the half width. From
    // (12, 12) to (12, 7) with half 0.8 it is (0.8, 0), so the bar spans x 11.2 to 12.8. The two
    // ends must differ, because the length is a divisor.
    const float dx = x1 - x0, dy = y1 - y0;
    const float length = std::sqrt(dx * dx + dy * dy);
    const float nx = -dy / length * half, ny = dx / length * half;
    return Cat("M", Num(x0 + nx), " ", Num(y0 + ny), "L", Num(x1 + nx), " ", Num(y1 + ny), "L", Num(x1 - nx),
               " ", Num(y1 - ny), "L", Num(x0 - nx), " ", Num(y0 - ny), "Z");
}

constexpr const char* kCross = "4,6 6,4 12,10 18,4 20,6 14,12 20,18 18,20 12,14 6,20 4,18 10,12";
const std::string kCrossData = "M4 6L6 4L12 10L18 4L20 6L14 12L20 18L18 20L12 14L6 20L4 18L10 12Z";

// A cross 9 units wide around (12, 12). Its corners lie about 5.4 units from the centre, so it
// fits both inside a ring with inner radius 8 and as a cut-out in a disc of radius 10.
std::string SmallCrossData() {
    return "M7.5 9L9 7.5L12 10.5L15 7.5L16.5 9L13.5 12L16.5 15L15 16.5L12 13.5L9 16.5L7.5 15L10.5 12Z";
}

// The horizontal bar is drawn in both forms; plus adds the upright one, and both are centred on
// the lens at (10, 10).
std::string Magnifier(bool plus) {
    std::string s = Ring(10, 10, 7, 5) + Path(BarData(15, 15, 21, 21, 1.5f)) + Rect(7, 9, 6, 2);
    if (plus)
        s += Rect(9, 7, 2, 6);
    return s;
}

// The band sweeps 300 degrees clockwise from -60, which leaves a 60 degree gap at the top. The
// upright bar passes through that gap from y 1.5 to 11.5.
std::string Power(float outer, float inner, float barHalf) {
    return Path(ArcBandData(12, 13, outer, inner, -60, 240)) + Rect(12 - barHalf, 1.5f, 2 * barHalf, 10);
}

// The count must be from 1 to 5, as there are five knob heights. Four sliders have a spacing of 5
// and stand at x 4.5, 9.5, 14.5 and 19.5. With five the spacing is 4, the width of a knob, and
// only the differing heights keep neighbouring knobs apart.
std::string Sliders(int32 count) {
    std::string s;
    const float spacing = 20.0f / float(count);
    const float knobs[] = {6, 14, 9, 16, 11};
    for (int32 i = 0; i < count; ++i) {
        const float x = 2 + spacing * (float(i) + 0.5f);
        s += Rect(x - 0.5f, 3, 1, 18) + Rect(x - 2, knobs[i] - 1.5f, 4, 3, 0.5f);
    }
    return s;
}

// Paints in layers, so the order counts: the body in the inherited colour, white keys over it,
// then the black keys in the inherited colour again. A framed body reaches 1.5 units beyond the
// given rectangle on each side.
std::string Keyboard(float x, float y, float w, float h, int32 whiteKeys, bool framed) {
    std::string s;
    const float keyWidth = (w - 2) / float(whiteKeys);
    if (framed)
        s += Rect(x - 1.5f, y - 1.5f, w + 3, h + 3, 3);
    else
        s += Rect(x, y, w, h);
    for (int32 i = 0; i < whiteKeys; ++i)
        s += Rect(x + 1 + keyWidth * float(i) + 0.3f, y + 1, keyWidth - 0.6f, h - 2, 0, "#FFFFFF");
    for (int32 i = 1; i < whiteKeys; ++i) {
        // Boundary i lies between white keys i - 1 and i, counted from a C. Boundaries 3 (E to F)
        // and 7 (B to C) have no black key, so seven white keys get five black ones, at 1, 2, 4, 5
        // and 6.
        if (i % 7 == 3 || i % 7 == 0)
            continue;
        s += Rect(x + 1 + keyWidth * float(i) - keyWidth * 0.3f, y + 1, keyWidth * 0.6f, (h - 2) * 0.6f);
    }
    return s;
}

// The low keyboard of the shortcuts button, which shows it at 16 pixels: there a grid unit is two thirds
// of a pixel, so every edge lies on a multiple of 1.5 and five white keys of two pixels stay apart by one
// pixel of the body's colour instead of blurring into a strip.
std::string WideKeyboard() {
    constexpr int32 kWhiteKeys = 5;
    constexpr float kPitch = 4.5f, kTop = 6, kHeight = 12;
    // The body is 4.5 * 5 + 1.5 = 24 units wide, the whole grid. White keys start at 1.5, 6, 10.5,
    // 15 and 19.5, and the last ends at 22.5, which leaves the same 1.5 border on the right as on
    // the left.
    std::string s = Rect(0, kTop, kPitch * kWhiteKeys + 1.5f, kHeight);
    for (int32 i = 0; i < kWhiteKeys; ++i)
        s += Rect(1.5f + kPitch * float(i), kTop + 1.5f, 3, kHeight - 3, 0, "#FFFFFF");
    // Black keys between the first three and the last two, as on a keyboard from C to G.
    for (const int32 i : {1, 2, 4})
        s += Rect(kPitch * float(i) - 1.5f, kTop + 1.5f, 4.5f, 6);
    return s;
}

std::string Knob(bool dotted) {
    // The pointer runs from the centre straight up to y 7, inside the disc whose top is at y 6, so
    // the even-odd rule cuts it out as a slot.
    std::string s = Path(CircleData(12, 12, 6) + BarData(12, 12, 12, 7, 0.8f), true);
    for (int32 i = 0; i < 9; ++i) {
        // Nine marks, 33.75 degrees apart, run clockwise from 135 (lower left) over the top to 405
        // (lower right), which leaves the bottom quarter open.
        const float a = (135.0f + 33.75f * float(i)) * float(std::numbers::pi) / 180.0f;
        const float c = std::cos(a), d = std::sin(a);
        if (dotted)
            s += Circle(12 + 9.5f * c, 12 + 9.5f * d, 1.1f);
        else
            s += Path(BarData(12 + 8 * c, 12 + 8 * d, 12 + 11 * c, 12 + 11 * d, 0.6f));
    }
    return s;
}

std::string Gear() {
    // Each tooth takes four points 11.25 degrees apart, two at radius 10.5 and two at 7.5.
    // Starting at -5.625 degrees puts the first tooth's outer points at -5.625 and 5.625, centred
    // on the x axis. The circle appended at the end becomes the hub hole through the even-odd
    // rule.
    std::string d;
    constexpr int32 kTeeth = 8;
    for (int32 i = 0; i < kTeeth * 4; ++i) {
        const float a = (float(i) * 360.0f / (kTeeth * 4) - 5.625f) * float(std::numbers::pi) / 180.0f;
        const float r = (i % 4 == 0 || i % 4 == 1) ? 10.5f : 7.5f;
        d += Cat(i == 0 ? "M" : "L", Num(12 + r * std::cos(a)), " ", Num(12 + r * std::sin(a)));
    }
    return Path(d + "Z" + CircleData(12, 12, 3), true);
}

std::string FourArrows(bool inward) {
    std::string s;
    const float sx[4] = {1, -1, -1, 1}, sy[4] = {1, 1, -1, -1};
    for (int32 i = 0; i < 4; ++i) {
        // Turns arrow coordinates into grid text by rotating 45 degrees and mirroring with the
        // signs of quadrant i, so one arrow description serves all four corners. For i = 0, at(13,
        // 0) is 12 + 13 * 0.7071 = 21.19 on both axes.
        auto at = [&](float along, float across) {
            // Along the diagonal from the centre, across it.
            const float u = (along - across) * 0.7071f, v = (along + across) * 0.7071f;
            return Num(12 + sx[i] * u) + " " + Num(12 + sy[i] * v);
        };
        // Inward arrows have their tip 3 units from the centre and the tail at 13; outward ones
        // have the tip at 13 and the tail at 4.
        if (inward)
            s += Path(Cat("M", at(3, 0), "L", at(8, -4.5f), "L", at(8, 4.5f), "Z", "M", at(7, -1), "L",
                          at(13, -1), "L", at(13, 1), "L", at(7, 1), "Z"));
        else
            s += Path(Cat("M", at(13, 0), "L", at(8, -4.5f), "L", at(8, 4.5f), "Z", "M", at(4, -1), "L",
                          at(9, -1), "L", at(9, 1), "L", at(4, 1), "Z"));
    }
    return s;
}

std::string Speaker() {
    return Polygon("3,9 7,9 12,4 12,20 7,15 3,15");
}

// Seven segments (a, b, c, d, e, f, g) that only touch each other.
std::string DigitData(int32 digit) {
    // Lists the lit segments by digit, which must be 0 to 9. The segments must not overlap: the
    // "fil" icons cut digits out by the even-odd rule, under which an overlap would turn solid
    // again.
    static const char* const kSegments[10] = {"abcdef", "bc",     "abged", "abgcd",   "fgbc",
                                              "afgcd",  "afgedc", "abc",   "abcdefg", "abcdfg"};
    std::string d;
    for (const char* s = kSegments[digit]; *s; ++s) {
        switch (*s) {
        case 'a':
            d += RectData(10, 5, 4, 2);
            break;
        case 'b':
            d += RectData(14, 5, 2, 7);
            break;
        case 'c':
            d += RectData(14, 12, 2, 7);
            break;
        case 'd':
            d += RectData(10, 17, 4, 2);
            break;
        case 'e':
            d += RectData(8, 12, 2, 7);
            break;
        case 'f':
            d += RectData(8, 5, 2, 7);
            break;
        // Stands for 'g', the middle bar, the one letter of the table without a case of its own.
        default:
            d += RectData(10, 11, 4, 2);
            break;
        }
    }
    return d;
}

// The body is the markup inside the svg element; IconTable adds the head and the closing tag. The
// kind picks the head and is passed on to the template.
struct Entry {
    uint32 code;
    uint32 kind;
    std::string body;
};

std::vector<Entry> MakeEntries() {
    std::vector<Entry> e;
    // The array reference accepts just four characters plus the terminator, so a literal of
    // another length does not compile.
    auto add = [&e](const char(&code)[5], uint32 kind, std::string body) {
        e.push_back({FourCC(code), kind, std::move(body)});
    };
    const std::string cross = Polygon(kCross);
    add("add!", 0, Ring(12, 12, 10, 8) + Rect(11, 6, 2, 12) + Rect(6, 11, 12, 2));
    add("clea", 0, cross);
    add("penc", 0,
        Polygon("3,21 4,16 8,20") + Polygon("5,15 15,5 19,9 9,19") + Polygon("16,4 18,2 22,6 20,8"));
    add("arrw", 0, Polygon("5,3 5,19 9,15 12,21 14,20 11,14 17,14"));
    add("dbas", 0,
        "<ellipse cx=\"12\" cy=\"5.5\" rx=\"8\" ry=\"3\"/><ellipse cx=\"12\" cy=\"12\" rx=\"8\" ry=\"3\"/>"
        "<ellipse cx=\"12\" cy=\"18.5\" rx=\"8\" ry=\"3\"/>");
    add("hear", 0,
        Path("M12 21C5 15 2 12 2 8C2 5 4.5 3 7 3C9 3 11 4.5 12 6C13 4.5 15 3 17 3C19.5 3 22 5 22 8C22 12 "
             "19 15 12 21Z"));
    add("coll", 0,
        Path("M11 11L11 5L5 11Z" + BarData(3, 3, 8.5f, 8.5f, 1)) +
            Path("M13 13L13 19L19 13Z" + BarData(15.5f, 15.5f, 21, 21, 1)));
    add("expa", 0,
        Path("M3 3L9 3L3 9Z" + BarData(6, 6, 11, 11, 1)) +
            Path("M21 21L15 21L21 15Z" + BarData(13, 13, 18, 18, 1)));
    add("powr", 0, Power(9, 7, 1));
    add("remo", 0, Ring(12, 12, 10, 8) + Rect(6, 11, 12, 2));
    add("rem!", 0, Path(CircleData(12, 12, 10) + RectData(6, 11, 12, 2), true));
    add("clos", 0, cross);
    add("zomo", 0, Magnifier(false));
    add("zoom", 0, Magnifier(true));
    add("clsC", 0, Path(CircleData(12, 12, 10) + SmallCrossData(), true));
    add("clsO", 0, Ring(12, 12, 10, 8) + Path(SmallCrossData()));
    // The shackle and the keyhole are fixed black and keep that colour whatever fill the svg
    // element gets; the body alone follows it.
    add("lokF", 0,
        Rect(5, 10, 14, 11, 2) + Path(ArcBandData(12, 10, 6, 4, 180, 360), false, "#000000") +
            Rect(7, 9, 2, 2, 0, "#000000") + Rect(15, 9, 2, 2, 0, "#000000") +
            Circle(12, 14.5f, 1.5f, "#000000") + Rect(11.25f, 15, 1.5f, 3.5f, 0, "#000000"));
    add("phi_", 3,
        Path("M12 6.5C16.5 6.5 19 9 19 12C19 15 16.5 17.5 12 17.5C7.5 17.5 5 15 5 12C5 9 7.5 6.5 12 6.5Z"
             "M12 8.5C9 8.5 7 10 7 12C7 14 9 15.5 12 15.5C15 15.5 17 14 17 12C17 10 15 8.5 12 8.5Z",
             true) +
            Rect(11.25f, 3, 1.5f, 18, 0, "#000000"));
    // The code "pian" occurs again further down with kind 0 and an unframed keyboard.
    // FindIconTemplate returns the earlier entry, this one, so the order of the two matters.
    add("pian", 3, Keyboard(3, 6.5f, 18, 11, 7, true));
    add("play", 0, Polygon("7,4 20,12 7,20"));
    add("plaF", 0, Path(CircleData(12, 12, 10) + "M9.5 7L17 12L9.5 17Z", true));
    add("plaO", 0, Ring(12, 12, 10, 8) + Polygon("9.5,7.5 16.5,12 9.5,16.5"));
    add("knob", 0, Knob(false));
    add("pow2", 0, Power(10.5f, 6.5f, 2));
    add("slid", 0, Sliders(4));
    add("sliq", 0, Sliders(5));
    add("mini", 0, FourArrows(true));
    add("maxi", 0, FourArrows(false));
    add("gear", 0, Gear());
    add("pian", 0, Keyboard(2, 6, 20, 12, 7, false));
    add("pia2", 0, WideKeyboard());
    add("kno2", 0, Knob(true));
    add("equa", 3,
        Path(RoundedRectData(2, 2, 20, 20, 4) + RectData(6, 8, 12, 2.5f) + RectData(6, 13.5f, 12, 2.5f),
             true));
    add("plus", 3,
        Path(RoundedRectData(2, 2, 20, 20, 4) +
                 "M10.75 6H13.25V10.75H18V13.25H13.25V18H10.75V13.25H6V10.75H10.75Z",
             true));
    add("lock", 0,
        Rect(5, 10, 14, 11, 2) + Path(ArcBandData(12, 10, 6, 4, 180, 360)) + Rect(6, 9.5f, 2, 1.5f) +
            Rect(16, 9.5f, 2, 1.5f));
    add("flsh", 3, Polygon("13,2 4,14 11,14 9,22 20,9 13,9 15,2"));
    add("volu", 3,
        Speaker() + Path(ArcBandData(12, 12, 5.5f, 4, -50, 50)) +
            Path(ArcBandData(12, 12, 9, 7.5f, -55, 55)));
    add("volo", 3, Speaker() + Path(BarData(14, 9, 21, 16, 0.9f)) + Path(BarData(14, 16, 21, 9, 0.9f)));
    // The band runs 330 degrees from -150 to 180, which leaves the gap on the left, where the
    // arrowhead sits. The two rectangles are the clock's hands.
    add("hist", 3,
        Path(ArcBandData(12, 12, 9, 7, -150, 180)) + Polygon("1.5,9 6.5,9 4,13.5") + Rect(11, 7, 2, 6) +
            Rect(11, 11, 5, 2));
    add("fold", 3, Path("M2 5H9L11 7.5H22V19H2Z"));
    add("pick", 3, Path("M12 22C6 16 3 11 3 7C3 4 7 2 12 2C17 2 21 4 21 7C21 11 18 16 12 22Z"));
    add("down", 3, Polygon("10,3 14,3 14,13 19,13 12,21 5,13 10,13"));
    add("up!!", 3, Polygon("10,21 14,21 14,11 19,11 12,3 5,11 10,11"));
    add("info", 3, Ring(12, 12, 10, 8) + Circle(12, 7.5f, 1.5f) + Rect(11, 10, 2, 8));
    add("dice", 3,
        Path(RoundedRectData(3, 3, 18, 18, 3.5f) + CircleData(7.5f, 7.5f, 1.6f) +
                 CircleData(16.5f, 7.5f, 1.6f) + CircleData(12, 12, 1.6f) + CircleData(7.5f, 16.5f, 1.6f) +
                 CircleData(16.5f, 16.5f, 1.6f),
             true));
    // Codes "fil0" to "fil9": the digit shares one even-odd path with the plate and is cut out of
    // it.
    for (int32 digit = 0; digit < 10; ++digit) {
        const char code[5] = {'f', 'i', 'l', char('0' + digit), 0};
        e.push_back({FourCC(code), 3, Path(RoundedRectData(3, 2, 18, 20, 3) + DigitData(digit), true)});
    }
    // Codes "out0" to "out9": two nested rounded rectangles leave a frame 1.5 units wide, and the
    // digit is a path of its own, painted solid inside it.
    for (int32 digit = 0; digit < 10; ++digit) {
        const char code[5] = {'o', 'u', 't', char('0' + digit), 0};
        e.push_back({FourCC(code), 3,
                     Path(RoundedRectData(3, 2, 18, 20, 3) + RoundedRectData(4.5f, 3.5f, 15, 17, 2), true) +
                         Path(DigitData(digit))});
    }
    add("menu", 3, Rect(4, 5.5f, 16, 2.5f) + Rect(4, 10.75f, 16, 2.5f) + Rect(4, 16, 16, 2.5f));
    return e;
}

// The templates point into the strings of texts, so texts must not change once they are filled. A
// copied Table would still point into the strings of the first one.
struct Table {
    std::vector<std::string> texts;
    std::vector<IconTemplate> templates;
};

// Built on the first call and kept for the rest of the program, so the pointers handed out by the
// lookups below stay valid between calls.
const Table& IconTable() {
    static const Table table = [] {
        Table t;
        const std::vector<Entry> entries = MakeEntries();
        t.texts.reserve(entries.size());
        for (const Entry& entry : entries) {
            // The head holds printf placeholders, and the kind decides their order: both sizes
            // before the three colour bytes, or the colour before the sizes. Whoever formats the
            // text must pass the arguments in the order of its kind, and a body must not contain a
            // percent sign.
            const char* head = entry.kind == kIconKindSizeFirst
                                   ? "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" "
                                     "viewBox=\"0 0 24 24\" fill=\"#%02X%02X%02X\">"
                                   : "<svg xmlns=\"http://www.w3.org/2000/svg\" fill=\"#%02X%02X%02X\" "
                                     "height=\"%d\" width=\"%d\" viewBox=\"0 0 24 24\">";
            t.texts.push_back(std::string(head) + entry.body + "</svg>");
        }
        // The addresses are taken after all texts are in place, since a growing vector would move
        // its strings. Returning the table keeps them valid, because a moved vector hands over its
        // storage.
        for (size_t i = 0; i < entries.size(); ++i)
            t.templates.push_back({entries[i].code, t.texts[i].c_str(), entries[i].kind});
        return t;
    }();
    return table;
}

} // namespace

int32 CountIconTemplates() {
    return int32(IconTable().templates.size());
}

// Accepts 0 up to the count less one and gives null for anything else, negative numbers included.
const IconTemplate* IconTemplateAt(int32 index) {
    const auto& templates = IconTable().templates;
    return index >= 0 && index < int32(templates.size()) ? &templates[size_t(index)] : nullptr;
}

// Searches in table order, so the first of two entries with the same code wins; the later one can
// be reached through IconTemplateAt. An unknown code gives null.
const IconTemplate* FindIconTemplate(uint32 code) {
    for (const IconTemplate& t : IconTable().templates) {
        if (t.code == code)
            return &t;
    }
    return nullptr;
}
