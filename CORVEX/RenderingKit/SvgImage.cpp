/*
 * Reads a small subset of SVG into filled polygons and paints them with smooth edges into a
 * four-byte pixel buffer. SvgParse pulls tags from NextElement, keeps the inherited paint on a
 * stack and lets a Builder turn each shape into contours, already mapped through the viewBox and
 * with curves cut into chords. An element, path command or fill outside the subset makes the whole
 * parse return null. SvgRasterize needs only the finished image, so one image can be painted many
 * times at other places and scales.
 */
#include "CORVEX/RenderingKit/SvgImage.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr float kKappa = 0.5522847f;
// The number of chords per cubic curve is fixed when parsing, so a large scale in SvgRasterize
// enlarges the chords and adds no detail. A full ellipse costs 1 + 4 * 12 = 49 points.
constexpr int32 kCurveSteps = 12;

struct Attribute {
    std::string name;
    std::string value;
};

struct Element {
    std::string name;
    std::vector<Attribute> attributes;
    bool closing = false;
    bool selfClosing = false;

    // The first attribute wins if a name occurs twice. The pointer leads into this element and
    // goes stale when NextElement fills it anew.
    const std::string* Find(const char* key) const {
        for (const Attribute& a : attributes) {
            if (a.name == key)
                return &a.value;
        }
        return nullptr;
    }
};

// Reads the next tag from text at position; false at the end or on a malformed tag.
bool NextElement(const std::string& text, size_t& position, Element& element, bool& failed) {
    // False has two meanings, told apart by this flag: it stays false at the plain end of the text
    // and is set on a malformed tag. The position moves past a tag only once that tag is complete.
    // Text between tags is skipped.
    failed = false;
    while (true) {
        const size_t open = text.find('<', position);
        if (open == std::string::npos)
            return false;
        // Tested before the general "<!" case because a comment may contain '>' and ends only at
        // "-->".
        if (text.compare(open, 4, "<!--") == 0) {
            const size_t close = text.find("-->", open + 4);
            if (close == std::string::npos)
                return failed = true, false;
            position = close + 3;
            continue;
        }
        // Declarations and processing instructions are skipped up to the first '>'.
        if (text.compare(open, 2, "<?") == 0 || text.compare(open, 2, "<!") == 0) {
            const size_t close = text.find('>', open + 2);
            if (close == std::string::npos)
                return failed = true, false;
            position = close + 1;
            continue;
        }
        size_t p = open + 1;
        element = Element();
        if (p < text.size() && text[p] == '/') {
            element.closing = true;
            ++p;
        }
        const size_t nameStart = p;
        // A colon belongs to the name, so a prefixed tag such as "svg:path" differs from "path"
        // and is refused by SvgParse.
        while (p < text.size() && (std::isalnum(uint8(text[p])) || text[p] == ':' || text[p] == '-'))
            ++p;
        element.name = text.substr(nameStart, p - nameStart);
        if (element.name.empty())
            return failed = true, false;
        // Each round reads one attribute or finds the end of the tag; running out of text inside a
        // tag is a failure.
        while (true) {
            while (p < text.size() && std::isspace(uint8(text[p])))
                ++p;
            if (p >= text.size())
                return failed = true, false;
            if (text[p] == '>') {
                position = p + 1;
                return true;
            }
            if (text[p] == '/' && p + 1 < text.size() && text[p + 1] == '>') {
                element.selfClosing = true;
                position = p + 2;
                return true;
            }
            const size_t keyStart = p;
            while (p < text.size() && text[p] != '=' && text[p] != '>' && !std::isspace(uint8(text[p])))
                ++p;
            Attribute attribute;
            attribute.name = text.substr(keyStart, p - keyStart);
            while (p < text.size() && std::isspace(uint8(text[p])))
                ++p;
            // An attribute must have a value in quotes; a bare name fails.
            if (p >= text.size() || text[p] != '=')
                return failed = true, false;
            ++p;
            while (p < text.size() && std::isspace(uint8(text[p])))
                ++p;
            if (p >= text.size() || (text[p] != '"' && text[p] != '\''))
                return failed = true, false;
            // The value ends at the same kind of quote that opened it, so the other kind may
            // appear inside. Entities are not decoded.
            const char quote = text[p++];
            const size_t end = text.find(quote, p);
            if (end == std::string::npos)
                return failed = true, false;
            attribute.value = text.substr(p, end - p);
            p = end + 1;
            if (element.attributes.size() >= 64)
                return failed = true, false;
            element.attributes.push_back(std::move(attribute));
        }
    }
}

// Numbers in attribute and path text.
struct Scanner {
    const char* p;
    const char* end;

    void SkipSeparators() {
        while (p < end && (std::isspace(uint8(*p)) || *p == ','))
            ++p;
    }
    // Reads one number and stops at the first character that cannot continue it, as compact path
    // data needs: "10-5" gives 10 and -5, and "1.5.5" gives 1.5 and 0.5. Without a digit it
    // returns false with p back at the start of the number.
    bool Number(float& out) {
        SkipSeparators();
        const char* start = p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        bool digits = false;
        while (p < end && std::isdigit(uint8(*p)))
            ++p, digits = true;
        if (p < end && *p == '.') {
            ++p;
            while (p < end && std::isdigit(uint8(*p)))
                ++p, digits = true;
        }
        if (!digits) {
            p = start;
            return false;
        }
        // An 'e' counts as an exponent only with digits after it. In "2em" the number is 2 and p
        // goes back to the 'e'.
        if (p < end && (*p == 'e' || *p == 'E')) {
            const char* mark = p++;
            if (p < end && (*p == '+' || *p == '-'))
                ++p;
            if (p < end && std::isdigit(uint8(*p))) {
                while (p < end && std::isdigit(uint8(*p)))
                    ++p;
            } else {
                p = mark;
            }
        }
        // The copy ends where the scan ended, so strtod sees just the checked characters and
        // cannot run on or accept forms such as hexadecimal.
        const std::string text(start, p);
        const double value = std::strtod(text.c_str(), nullptr);
        // Keeps out infinity, as from "1e999", and anything beyond a million either way.
        if (!std::isfinite(value) || std::fabs(value) > 1e6)
            return false;
        out = float(value);
        return true;
    }
    bool AtEnd() {
        SkipSeparators();
        return p >= end;
    }
};

// Text after the number is ignored, so "24px" reads as 24. A missing attribute arrives as null and
// gives false with out unchanged.
bool ParseFloat(const std::string* text, float& out) {
    if (!text)
        return false;
    Scanner s{text->data(), text->data() + text->size()};
    return s.Number(out);
}

// The defaults are those of SVG: black, filled, non-zero winding. The bytes keep the order of the
// hex pairs.
struct Paint {
    bool none = false;
    uint8 bytes[3] = {0, 0, 0};
    bool evenOdd = false;
};

int32 HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Knows "none", "black", "white" and the two hex forms; anything else returns false, and SvgParse
// then gives up on the document. The fill rule in paint is left as it was.
bool ParseFill(const std::string& value, Paint& paint) {
    if (value == "none") {
        paint.none = true;
        return true;
    }
    if (value == "black" || value == "white") {
        const uint8 v = value == "black" ? 0 : 255;
        paint = Paint{false, {v, v, v}, paint.evenOdd};
        return true;
    }
    // These two lengths leave 3 or 6 digits, which is what the array below can hold.
    if (value.size() != 4 && value.size() != 7)
        return false;
    if (value[0] != '#')
        return false;
    int32 digits[6];
    const size_t n = value.size() - 1;
    for (size_t i = 0; i < n; ++i) {
        digits[i] = HexDigit(value[i + 1]);
        if (digits[i] < 0)
            return false;
    }
    // A short form doubles each digit through the factor 17: "#f80" gives 255, 136 and 0, the same
    // as "#ff8800".
    for (int i = 0; i < 3; ++i)
        paint.bytes[i] = uint8(n == 3 ? digits[i] * 17 : digits[2 * i] * 16 + digits[2 * i + 1]);
    paint.none = false;
    return true;
}

// Maps document units to pixels: viewBox onto width and height, uniformly, centred.
struct Mapping {
    // Without a viewBox these defaults leave the coordinates as they are.
    float scale = 1, dx = 0, dy = 0;
    SvgPoint operator()(float x, float y) const { return SvgPoint{x * scale + dx, y * scale + dy}; }
};

// Collects the contours of one shape: document coordinates go in, mapped ones are stored. The
// point counter belongs to the caller and is shared by all shapes, so the limit holds for the
// whole document. Adding functions return false once it is passed, and the && chains stop there.
class Builder {
public:
    Builder(const Mapping& map, int32& points) : mMap(map), mPoints(points) {}

    // Ends the previous subpath without an explicit close, as filling treats an open subpath as
    // closed.
    bool Move(float x, float y) {
        Close();
        mContour.clear();
        return Add(x, y);
    }
    bool Add(float x, float y) {
        // Counts before testing, and also counts points of contours that are dropped later.
        if (++mPoints > kSvgMostPoints)
            return false;
        mContour.push_back(mMap(x, y));
        return true;
    }
    bool Cubic(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3) {
        // Starts at 1 because the curve's first point must already be in the contour; the last
        // step has t = 1 and lands exactly on the end point.
        for (int32 i = 1; i <= kCurveSteps; ++i) {
            const float t = float(i) / kCurveSteps, u = 1 - t;
            const float x = u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3;
            const float y = u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3;
            if (!Add(x, y))
                return false;
        }
        return true;
    }
    // Writes the quadratic curve as the same cubic, whose control points lie two thirds of the way
    // from each end to the single one. On one axis, ends 0 and 0 with control 3 give controls 2
    // and 2, and both forms reach 1.5 halfway.
    bool Quadratic(float x0, float y0, float x1, float y1, float x2, float y2) {
        return Cubic(x0, y0, x0 + 2.0f / 3 * (x1 - x0), y0 + 2.0f / 3 * (y1 - y0), x2 + 2.0f / 3 * (x1 - x2),
                     y2 + 2.0f / 3 * (y1 - y2), x2, y2);
    }
    bool Ellipse(float cx, float cy, float rx, float ry) {
        const float kx = rx * kKappa, ky = ry * kKappa;
        return Move(cx + rx, cy) && Cubic(cx + rx, cy, cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry) &&
               Cubic(cx, cy + ry, cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy) &&
               Cubic(cx - rx, cy, cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry) &&
               Cubic(cx, cy - ry, cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    }
    bool RoundedRect(float x, float y, float w, float h, float rx, float ry) {
        // Radii are cut to half the side, so opposite corners meet but do not cross. The width and
        // height must not be negative, since clamp needs ordered bounds; SvgParse checks that
        // before the call.
        rx = std::clamp(rx, 0.0f, w / 2);
        ry = std::clamp(ry, 0.0f, h / 2);
        if (rx <= 0 || ry <= 0)
            return Move(x, y) && Add(x + w, y) && Add(x + w, y + h) && Add(x, y + h);
        const float kx = rx * kKappa, ky = ry * kKappa;
        const float r = x + w, b = y + h;
        return Move(x + rx, y) && Add(r - rx, y) &&
               Cubic(r - rx, y, r - rx + kx, y, r, y + ry - ky, r, y + ry) && Add(r, b - ry) &&
               Cubic(r, b - ry, r, b - ry + ky, r - rx + kx, b, r - rx, b) && Add(x + rx, b) &&
               Cubic(x + rx, b, x + rx - kx, b, x, b - ry + ky, x, b - ry) && Add(x, y + ry) &&
               Cubic(x, y + ry, x, y + ry - ky, x + rx - kx, y, x + rx, y);
    }
    void Close() {
        // Fewer than three points enclose no area and are dropped. This also removes the single
        // point that a path leaves behind after its last Z.
        if (mContour.size() >= 3)
            mContours.push_back(mContour);
        mContour.clear();
    }
    // Finishes the open contour and moves everything out, so it is meant to be called once, at the
    // end.
    std::vector<std::vector<SvgPoint>> Take() {
        Close();
        return std::move(mContours);
    }

private:
    Mapping mMap;
    int32& mPoints;
    std::vector<SvgPoint> mContour;
    std::vector<std::vector<SvgPoint>> mContours;
};

// Reads a letter or, in its absence, repeats the previous command with the next numbers, so "L1 2
// 3 4" draws two lines. The current point is kept in absolute document units for both letter
// cases. False means the data was refused or the point limit was reached.
bool ParsePath(const std::string& data, Builder& out) {
    Scanner s{data.data(), data.data() + data.size()};
    // Zero means that a letter must come next: at the start of the data and after a Z.
    char command = 0;
    float cx = 0, cy = 0, startX = 0, startY = 0;
    float lastControlX = 0, lastControlY = 0;
    char lastCommand = 0;
    while (!s.AtEnd()) {
        const char c = *s.p;
        if (std::isalpha(uint8(c))) {
            command = c;
            ++s.p;
        } else if (command == 0) {
            return false;
        }
        const bool relative = std::islower(uint8(command)) != 0;
        // A lower case command counts from the current point, so its offset is added to each
        // coordinate; for upper case the offset is zero.
        const float ox = relative ? cx : 0, oy = relative ? cy : 0;
        float v[6];
        auto numbers = [&](int n) {
            for (int i = 0; i < n; ++i) {
                if (!s.Number(v[i]))
                    return false;
            }
            return true;
        };
        const char upper = char(std::toupper(uint8(command)));
        switch (upper) {
        case 'M':
            if (!numbers(2))
                return false;
            cx = ox + v[0], cy = oy + v[1];
            // Remembered for Z, which returns the current point here.
            startX = cx, startY = cy;
            if (!out.Move(cx, cy))
                return false;
            // Further pairs after a move are lines.
            command = relative ? 'l' : 'L';
            break;
        case 'L':
            if (!numbers(2))
                return false;
            cx = ox + v[0], cy = oy + v[1];
            if (!out.Add(cx, cy))
                return false;
            break;
        case 'H':
            if (!numbers(1))
                return false;
            cx = ox + v[0];
            if (!out.Add(cx, cy))
                return false;
            break;
        case 'V':
            if (!numbers(1))
                return false;
            cy = oy + v[0];
            if (!out.Add(cx, cy))
                return false;
            break;
        case 'C':
            if (!numbers(6))
                return false;
            if (!out.Cubic(cx, cy, ox + v[0], oy + v[1], ox + v[2], oy + v[3], ox + v[4], oy + v[5]))
                return false;
            // The second control point is kept in absolute units for a following S.
            lastControlX = ox + v[2], lastControlY = oy + v[3];
            cx = ox + v[4], cy = oy + v[5];
            break;
        case 'S': {
            if (!numbers(4))
                return false;
            // S mirrors the last control point at the current point, but only directly after
            // another C or S; otherwise the current point itself is used. At 10 with the last
            // control at 8, the new control is 12.
            const bool smooth = lastCommand == 'C' || lastCommand == 'S';
            const float x1 = smooth ? 2 * cx - lastControlX : cx, y1 = smooth ? 2 * cy - lastControlY : cy;
            if (!out.Cubic(cx, cy, x1, y1, ox + v[0], oy + v[1], ox + v[2], oy + v[3]))
                return false;
            lastControlX = ox + v[0], lastControlY = oy + v[1];
            cx = ox + v[2], cy = oy + v[3];
            break;
        }
        case 'Q':
            if (!numbers(4))
                return false;
            if (!out.Quadratic(cx, cy, ox + v[0], oy + v[1], ox + v[2], oy + v[3]))
                return false;
            lastControlX = ox + v[0], lastControlY = oy + v[1];
            cx = ox + v[2], cy = oy + v[3];
            break;
        case 'T': {
            if (!numbers(2))
                return false;
            const bool smooth = lastCommand == 'Q' || lastCommand == 'T';
            const float x1 = smooth ? 2 * cx - lastControlX : cx, y1 = smooth ? 2 * cy - lastControlY : cy;
            if (!out.Quadratic(cx, cy, x1, y1, ox + v[0], oy + v[1]))
                return false;
            // The mirrored point is stored in turn, so a chain of T commands keeps bending from
            // one to the next.
            lastControlX = x1, lastControlY = y1;
            cx = ox + v[0], cy = oy + v[1];
            break;
        }
        case 'Z':
            out.Close();
            cx = startX, cy = startY;
            // A new subpath starts at the closed one's start.
            if (!out.Move(cx, cy))
                return false;
            command = 0;
            break;
        // Other letters are refused, elliptical arcs (A) among them.
        default:
            return false;
        }
        // Set after every segment in upper case, so a line between two curves ends the mirroring
        // for S and T.
        lastCommand = upper;
        if (command == 0 && !s.AtEnd() && !std::isalpha(uint8(*s.p)))
            return false;
    }
    return true;
}

bool ParsePoints(const std::string& text, Builder& out) {
    Scanner s{text.data(), text.data() + text.size()};
    bool first = true;
    float x, y;
    while (!s.AtEnd()) {
        // Coordinates come in pairs; a single one left over makes the list fail.
        if (!s.Number(x) || !s.Number(y))
            return false;
        if (!(first ? out.Move(x, y) : out.Add(x, y)))
            return false;
        first = false;
    }
    return true;
}

// Zero, negative values and NaN all fail the comparison, so a viewBox side that passes can be
// divided by.
bool Positive(float v) {
    return v > 0 && v <= kSvgLargestSize * 16;
}

} // namespace

// Returns null for anything it cannot accept in full, never part of an image. The last two
// parameters are not used: lengths are plain numbers.
std::unique_ptr<SvgImage> SvgParse(const char* text, size_t length, const char* /*units*/, float /*dpi*/) {
    if (!text || length == 0 || length > kSvgLargestDocument)
        return nullptr;
    // Stops at a null character within the length, so a length that includes the terminator or a
    // larger buffer does no harm.
    const std::string document(text, strnlen(text, length));
    size_t position = 0;
    Element element;
    bool failed = false;
    auto image = std::make_unique<SvgImage>();
    Mapping map;
    // Holds the root's paint at the bottom and one more for each open group; a shape inherits from
    // the top.
    std::vector<Paint> stack;
    int32 elements = 0;
    int32 points = 0;
    bool inRoot = false, rootClosed = false;

    while (NextElement(document, position, element, failed)) {
        if (++elements > kSvgLargestElements)
            return nullptr;
        if (element.closing) {
            // The root's paint is never popped here: a closing "g" without an open group falls
            // through to the last branch and ends the parse.
            if (element.name == "g" && stack.size() > 1) {
                stack.pop_back();
            } else if (element.name == "svg" && inRoot) {
                // Every group must be closed before the document is.
                if (stack.size() > 1)
                    return nullptr;
                rootClosed = true;
                // Whatever follows the closing svg tag is not read.
                break;
            } else if (element.name != "g") {
                // Closing tags of shapes without children are allowed.
                if (element.name != "path" && element.name != "circle" && element.name != "ellipse" &&
                    element.name != "rect" && element.name != "polygon")
                    return nullptr;
            } else {
                return nullptr;
            }
            continue;
        }
        // The first element must be the svg root, with a positive width and height.
        if (!inRoot) {
            if (element.name != "svg")
                return nullptr;
            float width = 0, height = 0;
            if (!ParseFloat(element.Find("width"), width) || !ParseFloat(element.Find("height"), height) ||
                !Positive(width) || !Positive(height) || width > kSvgLargestSize || height > kSvgLargestSize)
                return nullptr;
            image->width = width;
            image->height = height;
            if (const std::string* box = element.Find("viewBox")) {
                Scanner s{box->data(), box->data() + box->size()};
                float vx, vy, vw, vh;
                if (!s.Number(vx) || !s.Number(vy) || !s.Number(vw) || !s.Number(vh) || !Positive(vw) ||
                    !Positive(vh))
                    return nullptr;
                // The smaller ratio makes the whole viewBox fit, and the spare room is split
                // evenly. For 48 by 24 and a viewBox of "0 0 24 24" the scale is min(2, 1) = 1, dx
                // is 12 and dy 0. Subtracting the scaled origin moves the viewBox corner to that
                // place.
                map.scale = std::min(width / vw, height / vh);
                map.dx = (width - vw * map.scale) / 2 - vx * map.scale;
                map.dy = (height - vh * map.scale) / 2 - vy * map.scale;
            }
            Paint root;
            if (const std::string* fill = element.Find("fill"); fill && !ParseFill(*fill, root))
                return nullptr;
            if (const std::string* rule = element.Find("fill-rule"))
                root.evenOdd = *rule == "evenodd";
            stack.push_back(root);
            inRoot = true;
            // An svg element without content is a valid, empty image.
            if (element.selfClosing) {
                rootClosed = true;
                break;
            }
            continue;
        }
        // Starts as a copy of the parent's paint, which the element's own attributes then
        // override.
        Paint paint = stack.back();
        if (const std::string* fill = element.Find("fill"); fill && !ParseFill(*fill, paint))
            return nullptr;
        if (const std::string* rule = element.Find("fill-rule"))
            paint.evenOdd = *rule == "evenodd";
        if (element.name == "g") {
            // A self-closing group has no closing tag to pop its paint, so nothing is pushed. The
            // depth limit counts the root's entry too.
            if (!element.selfClosing) {
                if (int32(stack.size()) >= kSvgDeepestNesting)
                    return nullptr;
                stack.push_back(paint);
            }
            continue;
        }
        Builder builder(map, points);
        bool ok = true;
        // A missing attribute gives the fallback: 0 for positions and sizes, or -1 where "not
        // given" must be recognisable.
        auto number = [&](const char* key, float fallback) {
            float v = fallback;
            if (const std::string* text = element.Find(key); text && !ParseFloat(text, v))
                ok = false;
            return v;
        };
        if (element.name == "path") {
            const std::string* d = element.Find("d");
            ok = d && ParsePath(*d, builder);
        } else if (element.name == "circle") {
            const float r = number("r", 0);
            ok = ok && r >= 0 && builder.Ellipse(number("cx", 0), number("cy", 0), r, r);
        } else if (element.name == "ellipse") {
            const float rx = number("rx", 0), ry = number("ry", 0);
            ok = ok && rx >= 0 && ry >= 0 && builder.Ellipse(number("cx", 0), number("cy", 0), rx, ry);
        } else if (element.name == "rect") {
            const float w = number("width", 0), h = number("height", 0);
            // A radius that is absent or negative takes the other one's value, and with neither
            // given both become 0. rx = 3 alone gives corners of 3 by 3.
            float rx = number("rx", -1), ry = number("ry", -1);
            if (rx < 0)
                rx = ry < 0 ? 0 : ry;
            if (ry < 0)
                ry = rx;
            ok = ok && w >= 0 && h >= 0 && builder.RoundedRect(number("x", 0), number("y", 0), w, h, rx, ry);
        } else if (element.name == "polygon") {
            const std::string* p = element.Find("points");
            ok = p && ParsePoints(*p, builder);
        } else {
            // Unknown elements are refused rather than skipped, titles and gradients included.
            return nullptr;
        }
        if (!ok)
            return nullptr;
        // Shapes with fill "none" are still parsed and checked, and their points count, but they
        // are not stored.
        if (!paint.none) {
            SvgShape shape;
            shape.first = paint.bytes[0];
            shape.second = paint.bytes[1];
            shape.third = paint.bytes[2];
            shape.evenOdd = paint.evenOdd;
            shape.contours = builder.Take();
            if (!shape.contours.empty())
                image->shapes.push_back(std::move(shape));
        }
    }
    // Text that ends before the closing svg tag is refused just like a malformed tag.
    if (failed || !inRoot || !rootClosed)
        return nullptr;
    return image;
}

// Paints the shapes in document order, each over what is already there, so the caller must supply
// pixels with meaningful contents. The scale applies to the stored points first, and x and y then
// shift them in pixels.
void SvgRasterize(const SvgImage& image, float x, float y, float scale, uint8* pixels, int32 width,
                  int32 height, int32 stride) {
    if (!pixels || width <= 0 || height <= 0 || stride < width * 4 || !std::isfinite(scale))
        return;
    // Each pixel row is sampled along five lines, at 0.1, 0.3, 0.5, 0.7 and 0.9 of its height.
    // Along a line the coverage is exact, so edges have five steps vertically but fractions
    // horizontally.
    constexpr int32 kSubRows = 5;
    std::vector<float> coverage(size_t(width) + 2);
    struct Crossing {
        float x;
        int32 direction;
    };
    std::vector<Crossing> crossings;
    for (const SvgShape& shape : image.shapes) {
        // These start values survive if there are no points, and top then exceeds bottom.
        float top = 1e30f, bottom = -1e30f;
        for (const auto& contour : shape.contours) {
            for (const SvgPoint& p : contour) {
                top = std::min(top, y + p.y * scale);
                bottom = std::max(bottom, y + p.y * scale);
            }
        }
        // Held to the raster before the conversion: a shape far outside it (or with no points, or with
        // coordinates that are not finite) would not fit an int32.
        if (!(top <= bottom) || !(bottom >= 0.0f) || !(top < float(height)))
            continue;
        const int32 firstRow = int32(std::floor(std::max(top, 0.0f)));
        // Limiting bottom to height - 1 before rounding up keeps the last row inside the raster.
        const int32 lastRow = int32(std::ceil(std::min(bottom, float(height - 1))));
        for (int32 row = firstRow; row <= lastRow; ++row) {
            std::fill(coverage.begin(), coverage.end(), 0.0f);
            bool any = false;
            for (int32 sub = 0; sub < kSubRows; ++sub) {
                const float sy = float(row) + (float(sub) + 0.5f) / kSubRows;
                crossings.clear();
                for (const auto& contour : shape.contours) {
                    const size_t n = contour.size();
                    for (size_t i = 0; i < n; ++i) {
                        const SvgPoint a{x + contour[i].x * scale, y + contour[i].y * scale};
                        // The index wraps around, so the last point joins the first and each
                        // contour is closed.
                        const SvgPoint b{x + contour[(i + 1) % n].x * scale,
                                         y + contour[(i + 1) % n].y * scale};
                        // An edge includes its upper end but not its lower one. A corner lying
                        // exactly on the line is thus counted once where the outline passes
                        // through, and horizontal edges are left out, so the division below is
                        // never by zero.
                        if ((a.y <= sy && b.y > sy) || (b.y <= sy && a.y > sy)) {
                            const float t = (sy - a.y) / (b.y - a.y);
                            crossings.push_back({a.x + t * (b.x - a.x), a.y < b.y ? 1 : -1});
                        }
                    }
                }
                if (crossings.size() < 2)
                    continue;
                std::sort(crossings.begin(), crossings.end(),
                          [](const Crossing& l, const Crossing& r) { return l.x < r.x; });
                int32 winding = 0;
                // After crossing i the winding holds up to crossing i + 1. Two nested circles
                // drawn the same way give 1, 2, 1, 0 in magnitude: the even-odd rule leaves the
                // part with 2 empty, the non-zero rule fills it.
                for (size_t i = 0; i + 1 < crossings.size(); ++i) {
                    winding += crossings[i].direction;
                    const bool inside = shape.evenOdd ? (winding & 1) != 0 : winding != 0;
                    if (!inside)
                        continue;
                    // A span partly outside the raster is cut to it; one wholly outside shrinks to
                    // nothing and is skipped.
                    const float from = std::clamp(crossings[i].x, 0.0f, float(width));
                    const float to = std::clamp(crossings[i + 1].x, 0.0f, float(width));
                    if (!(from < to))
                        continue;
                    any = true;
                    // Shares the span out by pixel, each line being worth 0.2. From 2.25 to 5.5,
                    // pixel 2 gets 0.75 * 0.2 = 0.15, pixels 3 and 4 get 0.2 each and pixel 5 gets
                    // 0.1.
                    const int32 a = int32(from), b = int32(to);
                    const float w = 1.0f / kSubRows;
                    if (a == b) {
                        coverage[size_t(a)] += (to - from) * w;
                        continue;
                    }
                    coverage[size_t(a)] += (float(a + 1) - from) * w;
                    for (int32 c = a + 1; c < b; ++c)
                        coverage[size_t(c)] += w;
                    // A span that ends at the right edge has b equal to width and nothing left to
                    // add.
                    if (b < width)
                        coverage[size_t(b)] += (to - float(b)) * w;
                }
            }
            if (!any)
                continue;
            uint8* out = pixels + size_t(row) * size_t(stride);
            for (int32 c = 0; c < width; ++c) {
                // Rounding in the sum may pass 1, so it is held there.
                const float sa = std::min(coverage[size_t(c)], 1.0f);
                if (sa <= 0)
                    continue;
                uint8* p = out + size_t(c) * 4;
                const float da = float(p[3]) / 255.0f;
                // Source-over blending for colours not multiplied by alpha. Half coverage of 255
                // on a transparent pixel gives 127.5 / 0.5 = 255 with alpha 128; on opaque black
                // it gives 128 with alpha 255. Since sa is above 0 here, oa is too and can be
                // divided by.
                const float oa = sa + da * (1 - sa);
                const uint8 src[3] = {shape.first, shape.second, shape.third};
                for (int i = 0; i < 3; ++i) {
                    const float value = (float(src[i]) * sa + float(p[i]) * da * (1 - sa)) / oa;
                    p[i] = uint8(std::clamp(value + 0.5f, 0.0f, 255.0f));
                }
                p[3] = uint8(std::clamp(oa * 255.0f + 0.5f, 0.0f, 255.0f));
            }
        }
    }
}
