// CxTextLayout: the inline bracket markup. Parsing into runs, one font per distinct run style, measuring,
// placing runs on lines, and drawing them.
#include "CORVEX/RenderingKit/BitmapsSVG.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The two masks number the same styles differently: runBit goes into TextRun::style and fontFlag
// into the flags for GetFont, so they must not be mixed.
struct StyleLetter {
    char letter;
    uint8 runBit;
    uint32 fontFlag;
};

// A row's position is also its index into the counters of ParseMarkup. The loop bound in
// StyleIndex and the size of that array both have to match the number of rows, and the eight run
// bits already fill the uint8 style.
constexpr StyleLetter kStyleLetters[] = {
    {'b', kRunBold, 0x001},   {'i', kRunItalic, 0x002}, {'u', kRunUnderline, 0x004},
    {'m', kRunMedium, 0x100}, {'l', kRunLight, 0x200},  {'n', kRunCondensed, 0x020},
    {'k', kRunBlack, 0x080},  {'t', kRunThin, 0x400},
};

int32 StyleIndex(char c) {
    const char lower = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (int32 i = 0; i < 8; ++i) {
        if (kStyleLetters[i].letter == lower)
            return i;
    }
    return -1;
}

uint32 FontFlags(uint8 runStyle) {
    // Bold and medium, run style 0x09, become font flags 0x101.
    uint32 flags = 0;
    for (const StyleLetter& s : kStyleLetters) {
        if (runStyle & s.runBit)
            flags |= s.fontFlag;
    }
    return flags;
}

bool Is(char c, char letter) {
    return c == letter || c == char(letter - 'a' + 'A');
}

// A hex digit as the markup reads it: any other character counts as its code minus '0'.
uint32 HexValue(char c) {
    if (c >= 'a' && c <= 'f')
        return uint32(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return uint32(c - 'A' + 10);
    // Unsigned arithmetic makes a character below '0' wrap around instead of going negative.
    return uint32(uint8(c)) - uint32('0');
}

// The text from begin up to the next ']' or end, as a number.
double NumberUntilBracket(const char* begin, const char* end, const char** after) {
    // Requires begin <= end, which callers ensure before the call. Without a bracket the number
    // takes the rest of the text, and after becomes end.
    const char* close = static_cast<const char*>(std::memchr(begin, ']', size_t(end - begin)));
    const char* stop = close ? close : end;
    *after = close ? close + 1 : end;
    // strtod needs a terminated string, hence the copy. Text that is not a number gives 0, and
    // infinities and NaN are turned into 0 as well.
    const std::string digits(begin, stop);
    const double value = std::strtod(digits.c_str(), nullptr);
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

void CxTextLayout::ReleaseRunFonts() {
    for (TextRun& run : mRuns) {
        // Several runs may share a font, but each holds its own reference, so one release per run
        // is right. Clearing the pointer makes a second call harmless.
        if (run.font)
            run.font->Release();
        run.font = nullptr;
    }
}

void CxTextLayout::LayoutMarkup() {
    if (mMarkupLaidOut)
        return;
    // The runs hold plain pointers, so their fonts must be released before the vector is cleared.
    // The four steps build on each other: parsing sets size, style and face, these select the
    // font, the font gives the measurements, and placing needs those.
    ReleaseRunFonts();
    mRuns.clear();
    ParseMarkup();
    AssignRunFonts();
    MeasureRuns();
    PlaceRunLines();
    mMarkupLaidOut = true;
}

// Walks the text once; current holds the style in force and pending the start of text not yet in a
// run. A recognised tag first flushes the pending text under the old style and then changes
// current. "a[b]c" gives a plain run at byte 0 and a bold run at byte 4, each of length 1.
void CxTextLayout::ParseMarkup() {
    const char* text = mText.Text();
    const char* end = text + mText.Length();
    TextRun current;
    int32 counters[8] = {};
    // The first element of each stack stands for the layout's own face, size or colour. Closing
    // tags leave it in place, so surplus ones have no effect and back() is valid.
    std::vector<std::string> faces{""};
    std::vector<float> sizes{1.0f};
    std::vector<uint32> colors{0};
    const char* pending = text;

    auto append = [&](const char* start, int32 length) {
        TextRun run = current;
        run.start = int32(start - text);
        run.length = length;
        mRuns.push_back(run);
    };
    auto flush = [&](const char* at) {
        if (at > pending) {
            append(pending, int32(at - pending));
            // Cleared once a run has taken it, so just the first run after a break starts a line.
            current.newLine = 0;
        }
    };
    auto setFace = [&](const std::string& name) {
        const size_t n = std::min<size_t>(name.size(), sizeof(current.faceName) - 1);
        std::memcpy(current.faceName, name.data(), n);
        current.faceName[n] = 0;
    };

    const char* p = text;
    while (p < end) {
        const char c = *p;
        if (c == '\r' || c == '\n') {
            const int32 length = int32(p - pending);
            // An empty run is added if a break is already waiting, which preserves blank lines:
            // "a\n\nb" gives "a", an empty run and "b", the last two with newLine set. A single
            // leading break adds no run.
            if (length > 0 || current.newLine)
                append(pending, length);
            current.newLine = 1;
            const char* next = p + 1;
            // "\r\n" and "\n\r" are one break; "\n\n" is two.
            if (next < end && ((c == '\r' && *next == '\n') || (c == '\n' && *next == '\r')))
                ++next;
            p = next;
            pending = p;
            continue;
        }
        if (c != '[') {
            ++p;
            continue;
        }
        // Every character a tag looks at is checked against the end first.
        auto at = [&](int32 offset) -> char { return p + offset < end ? p[offset] : '\0'; };
        const char t = at(1);
        const char* after = nullptr;
        // Requiring the bracket right after the letter keeps "[t]", a style, apart from "[t1]", a
        // tab handled further down.
        if (const int32 style = StyleIndex(t); style >= 0 && at(2) == ']') {
            flush(p);
            current.style |= kStyleLetters[style].runBit;
            ++counters[style];
            after = p + 3;
        } else if (t == '/') {
            const char u = at(2);
            if (const int32 closing = StyleIndex(u); closing >= 0 && at(3) == ']') {
                flush(p);
                // Counting lets equal tags nest: in "[b][b]x[/b]y[/b]" the first closing tag finds
                // a count of 2 and keeps the bit, so y is still bold.
                if (counters[closing] <= 1)
                    current.style &= uint8(~kStyleLetters[closing].runBit);
                --counters[closing];
                after = p + 4;
            } else if ((u == '*' || u == '=') && at(3) == ']') {
                flush(p);
                if (sizes.size() > 1)
                    sizes.pop_back();
                current.size = sizes.back();
                after = p + 4;
            } else if (Is(u, 'c') && at(3) == ']') {
                flush(p);
                if (colors.size() > 1)
                    colors.pop_back();
                current.color = colors.back();
                after = p + 4;
            } else if (u == 'f' && at(3) == ']') {
                flush(p);
                if (faces.size() > 1)
                    faces.pop_back();
                setFace(faces.back());
                after = p + 4;
            }
        } else if ((t == '*' || t == '=') && p + 2 <= end) {
            flush(p);
            const double number = NumberUntilBracket(p + 2, end, &after);
            // The sign tells the two forms apart: "[*1.5]" stores 1.5, a factor, and "[=14]"
            // stores -14, an absolute size. AssignRunFonts decodes it.
            current.size = t == '*' ? float(number) : -float(number);
            sizes.push_back(current.size);
        } else if (Is(t, 'c') && at(2) == ':') {
            // Six digits, then "]" or two more digits and "]".
            bool complete = p + 9 <= end;
            if (complete) {
                uint32 value = 0;
                for (int32 i = 0; i < 6; ++i)
                    value = value * 16 + HexValue(p[3 + i]);
                if (at(9) == ']') {
                    // Six digits get full alpha: "[c:FF8000]" becomes 0xFFFF8000.
                    value = 0xFF000000u + value;
                    after = p + 10;
                } else if (p + 12 <= end && at(11) == ']') {
                    // With eight digits the first two move up into the alpha byte: "[c:80FF8000]"
                    // becomes 0x80FF8000. Eight zeros give 0, which DrawRuns reads as the layout's
                    // colour.
                    value = value * 16 + HexValue(p[9]);
                    value = value * 16 + HexValue(p[10]);
                    after = p + 12;
                } else {
                    // after stays null, so a malformed colour tag remains visible as text.
                    complete = false;
                }
                if (complete) {
                    flush(p);
                    current.color = value;
                    colors.push_back(value);
                }
            }
        } else if (Is(t, 'f') && at(2) == ':') {
            flush(p);
            const char* nameStart = p + 3;
            const char* close =
                static_cast<const char*>(std::memchr(nameStart, ']', size_t(end - nameStart)));
            const char* stop = close ? close : end;
            std::string name(nameStart, stop);
            // 31 bytes plus the terminator fill faceName; the shortened name also goes on the
            // stack, so restoring it gives the same face.
            if (name.size() > 31)
                name.resize(31);
            setFace(name);
            faces.push_back(name);
            after = close ? close + 1 : end;
        } else if (t == '\'' && p + 7 <= end && at(6) == '\'' && (at(7) == ']' || at(7) == ':')) {
            flush(p);
            // The first character goes into the top byte: 'abcd' gives 0x61626364.
            current.icon = (uint32(uint8(p[2])) << 24) | (uint32(uint8(p[3])) << 16) |
                           (uint32(uint8(p[4])) << 8) | uint32(uint8(p[5]));
            if (at(7) == ':') {
                const double aspect = NumberUntilBracket(p + 8, end, &after);
                // The limits keep the icon's width from becoming negative or running away when
                // MeasureRuns multiplies it by the height.
                current.aspect = float(std::clamp(aspect, 0.0, 64.0));
            } else {
                after = p + 8;
            }
            TextRun icon = current;
            icon.kind = kRunIcon;
            // With length 0 the icon covers no bytes, so RunAt does not return it for the text
            // that follows.
            icon.start = int32(after - text);
            icon.length = 0;
            mRuns.push_back(icon);
            // The icon was pushed without flush, so the break it consumed is cleared here;
            // otherwise the next text would start another line.
            current.newLine = 0;
            current.kind = kRunText;
            current.icon = 0;
            current.aspect = 1.0f;
        } else if ((Is(t, 'd') || Is(t, 't')) && at(2) >= '0' && at(2) <= '9' && p + 4 <= end) {
            flush(p);
            TextRun mark = current;
            mark.kind = Is(t, 'd') ? kRunTabStop : kRunTab;
            // A mark is not drawn, so y is free to carry the number of its stop, 0 to 9, for
            // PlaceRunLines.
            mark.y = at(2) - '0';
            mark.x = 0;
            if (mark.kind == kRunTabStop && at(3) == ':') {
                mark.x = int32(std::clamp(NumberUntilBracket(p + 4, end, &after), -1e9, 1e9));
            } else {
                // The character after the digit closes the tag, whatever it is.
                after = p + 4;
            }
            mark.start = int32(p - text);
            mark.length = 0;
            mRuns.push_back(mark);
            current.newLine = 0;
            current.kind = kRunText;
        }
        // Moving pending past the tag keeps its characters out of the runs. Without a match the
        // bracket stays in the pending text, so "[x]" is drawn as typed.
        if (after) {
            p = after;
            pending = p;
        } else {
            ++p;
        }
    }
    flush(end);
}

void CxTextLayout::AssignRunFonts() {
    CxFontEngine* engine = CxFontEngine::Instance();
    const char* layoutName = mFont ? mFont->Name().Text() : "system";
    const float layoutSize = mFont ? mFont->Size() : 0.0f;
    for (size_t i = 0; i < mRuns.size(); ++i) {
        TextRun& run = mRuns[i];
        // Runs alike in size, style and face share the font of the earliest one, which saves
        // asking the engine again.
        for (size_t j = 0; j < i; ++j) {
            const TextRun& earlier = mRuns[j];
            if (earlier.font && earlier.size == run.size && earlier.style == run.style &&
                std::strcmp(earlier.faceName, run.faceName) == 0) {
                run.font = earlier.font;
                break;
            }
        }
        if (run.font) {
            run.font->AddRef();
            continue;
        }
        // An unstyled run uses the layout's own font. If that is null the run's font stays null,
        // and MeasureRuns falls back to the default font.
        if (run.size == 1.0f && run.faceName[0] == 0 && run.style == 0) {
            run.font = mFont;
            if (run.font)
                run.font->AddRef();
            continue;
        }
        // With a layout size of 10, a run size of 1.5 gives 15, while -14 gives 14 whatever the
        // layout size.
        const float size = run.size == 1.0f ? layoutSize : (run.size < 0 ? -run.size : layoutSize * run.size);
        run.font =
            engine->GetFont(run.faceName[0] ? run.faceName : layoutName, FontFlags(run.style), size, 0);
    }
}

void CxTextLayout::MeasureRuns() {
    CxFontEngine* engine = CxFontEngine::Instance();
    for (TextRun& run : mRuns) {
        CxFont* font = run.font;
        CxFont* fallback = nullptr;
        if (!font)
            font = fallback = engine->DefaultFont();
        // Read for marks and empty runs too: the empty run of a blank line is what gives that line
        // its height.
        if (font)
            font->GetHeight(&run.ascent, &run.descent, &run.leading);
        if (run.kind == kRunTab || run.kind == kRunTabStop) {
            run.width = run.height = 0;
        } else if (run.kind == kRunIcon) {
            // The width follows from the full line height: ascent 12, descent -3, leading 1 and
            // aspect 1.5 give 16 high and 24 wide.
            run.height = run.ascent - run.descent + run.leading;
            run.width = TruncateToInt32(float(run.height) * run.aspect);
        } else if (run.length > 0) {
            engine->MeasureText(mText.Text() + run.start, run.length, font, &run.width, &run.height);
        } else {
            run.width = run.height = 0;
        }
        if (fallback)
            fallback->Release();
    }
}

void CxTextLayout::PlaceRunLines() {
    // Declared outside the line loop, so a stop set on one line aligns the lines below it.
    int32 tabStops[10] = {};
    mLayoutWidth = 0;
    mLayoutHeight = 0;
    int32 top = 0, total = 0, lastLeading = 0;
    size_t first = 0;
    while (first < mRuns.size()) {
        // A line runs up to the next run with newLine set; the first run opens a line whatever its
        // own flag says.
        size_t last = first + 1;
        while (last < mRuns.size() && !mRuns[last].newLine)
            ++last;
        int32 ascent = 0, descent = 0, leading = 0;
        // All runs of a line share a baseline. Runs of 12/-3 and 20/-5 with leading 2 give a
        // height of 27 and a baseline of 20.
        for (size_t i = first; i < last; ++i) {
            ascent = std::max(ascent, mRuns[i].ascent);
            descent = std::max(descent, -mRuns[i].descent);
            leading = std::max(leading, mRuns[i].leading);
        }
        const int32 height = ascent + descent + leading;
        total += height;
        int32 x = 0;
        for (size_t i = first; i < last; ++i) {
            TextRun& run = mRuns[i];
            if (run.kind == kRunTabStop) {
                tabStops[std::clamp(run.y, 0, 9)] = x;
            } else if (run.kind == kRunTab) {
                // A tab moves to the right or not at all: with the stop at 40, x = 25 becomes 40
                // and x = 50 stays. A stop not yet set is 0 and changes nothing.
                x = std::max(x, tabStops[std::clamp(run.y, 0, 9)]);
            } else {
                run.baseline = ascent;
                run.x = x;
                run.y = top;
                x += run.width;
            }
            mLayoutWidth = std::max(mLayoutWidth, x);
        }
        top += height;
        lastLeading = leading;
        first = last;
    }
    // The leading below the last line is not part of the height, as in LayoutLines.
    mLayoutHeight = mRuns.empty() ? 0 : total - lastLeading;
}

void CxTextLayout::DrawRuns(CxBufferWindow& target, CxPoint point) {
    LayoutMarkup();
    CxFontEngine* engine = CxFontEngine::Instance();
    CxAutoLock guard(engine->Lock());
    if (!guard.IsLocked())
        return;
    const int32 x = TruncateToInt32(point.x);
    const int32 y = TruncateToInt32(point.y);
    for (const TextRun& run : mRuns) {
        const uint32 color = run.color ? run.color : mColor;
        if (run.kind == kRunIcon) {
            CxBufferWindow* icon = RenderIcon(run.icon, color, run.ascent - run.descent, 0);
            if (!icon)
                continue;
            const float left = point.x + float(run.x);
            // Baseline minus ascent pushes smaller runs down to the shared baseline: with a
            // baseline of 20, a run of ascent 12 starts 8 below the line's top. The text below
            // uses the same sum.
            const float top = point.y + float(run.y + run.baseline - run.ascent);
            DrawBitmap(target, *icon,
                       CxRect(left, top, left + float(icon->Width()), top + float(icon->Height())),
                       kBitmapBlend);
        } else if (run.kind == kRunText && run.length > 0) {
            engine->DrawString(mText.Text() + run.start, run.length, run.font, run.width, run.height, color,
                               &target, x + run.x, y + run.y + run.baseline - run.ascent);
        }
    }
}

const TextRun& CxTextLayout::RunAt(int32 byteIndex) const {
    // Searches the runs of the latest layout and does not start one. A byte inside a tag or break
    // belongs to no run and gets the first run: in "a[b]c", index 2 gives the run of "a". The
    // reference goes stale when the markup is laid out again.
    for (const TextRun& run : mRuns) {
        if (byteIndex >= run.start && byteIndex < run.start + run.length)
            return run;
    }
    static const TextRun fresh;
    return mRuns.empty() ? fresh : mRuns.front();
}
