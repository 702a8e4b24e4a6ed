/*
 * Lays out plain and marked-up text in small fonts and checks the resulting lines, runs, sizes and
 * pixels. Two helpers copy a layout's result into plain strings and structs, so that a table of
 * inputs can be compared in one step. Markup tests look at the runs, where style, colour, size and
 * face are already resolved, while drawing tests compare whole canvases. The last test draws one
 * text from several threads and holds it against a drawing made alone.
 */
#include "CORVEX/RenderingKit/CxTextLayout.h"

#include "CORVEX/RenderingKit/TextStyleTags.h"
#include "FontTestSupport.h"
#include "PixelTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

CxFont* Font12() {
    return TestFontEngine()->GetFont("system", 0, 12, 0);
}

// Layout() has to run before the lines are counted. Each line is built from pointer and length, so
// the strings stay valid after the layout is gone.
std::vector<std::string> Lines(CxTextLayout& layout) {
    layout.Layout();
    std::vector<std::string> lines;
    for (int32 i = 0; i < layout.CountLines(); ++i)
        lines.emplace_back(layout.LineAt(i).text, size_t(layout.LineAt(i).length));
    return lines;
}

TEST(CxTextLayoutTest, LineSplittingTable) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // A run of line breaks counts as one, so "a\n\n\nb" gives two lines. A leading break still
    // makes an empty first line, a trailing one adds nothing, and empty text is one empty line.
    const Case cases[] = {
        {"", {""}},         {"a\r\n\r\nb", {"a", "b"}}, {"a\n\n\nb", {"a", "b"}}, {"\nabc", {"", "abc"}},
        {"abc\n", {"abc"}}, {"abc\r\n", {"abc"}},       {"one two", {"one two"}},
    };
    for (const Case& c : cases) {
        CxTextLayout layout(c.text, Font12());
        EXPECT_EQ(Lines(layout), c.lines) << c.text;
    }
    // Far more lines than a fixed table holds.
    std::string many;
    for (int32 i = 0; i < 100; ++i)
        many += "line\n";
    CxTextLayout layout(many.c_str(), Font12());
    EXPECT_EQ(Lines(layout).size(), 100u);
    int32 w = 0, h = 0;
    layout.GetSize(&w, &h);
    // 100 lines must come out taller than 1080, so the check holds for any line step from 10.8 up
    // and does not pin the font's exact spacing.
    EXPECT_GT(h, 90 * 12);
}

TEST(CxTextLayoutTest, SizesCacheAndRotation) {
    CxFont* font = Font12();
    int32 ascent = 0, descent = 0, leading = 0;
    font->GetHeight(&ascent, &descent, &leading);
    CxTextLayout empty("", font);
    // Starting from -1 makes the test fail if GetSize leaves its outputs untouched.
    int32 w = -1, h = -1;
    empty.GetSize(&w, &h);
    EXPECT_EQ(w, 0);
    // Empty plain text keeps the height of one line, and the leading is not part of it.
    EXPECT_EQ(h, ascent - descent);

    CxTextLayout layout("Hello", font);
    layout.GetSize(&w, &h);
    EXPECT_EQ(w, TestFontEngine()->StringWidth("Hello", nullptr, nullptr, font));
    layout.SetColor(0xFFFF0000);
    int32 w2 = 0;
    layout.GetLayoutSize(&w2, nullptr);
    EXPECT_EQ(w2, w);
    // New text must discard the size measured before, or w2 would still equal w. The colour change
    // above must not alter the width.
    layout.SetText("Hello, world");
    layout.GetSize(&w2, nullptr);
    EXPECT_GT(w2, w);

    CxFont* turned = TestFontEngine()->GetFont("system", 0, 12, 90);
    CxTextLayout rotated("Hello", turned);
    int32 sw, sh, lw, lh;
    rotated.GetSize(&sw, &sh);
    rotated.GetLayoutSize(&lw, &lh);
    // For a font turned by 90 degrees GetSize reports the box on screen and GetLayoutSize the box
    // along the text, so width and height trade places.
    EXPECT_EQ(sw, lh);
    EXPECT_EQ(sh, lw);
    // Both brackets present are enough to count as markup, even in the wrong order; a lone opening
    // bracket is not.
    EXPECT_TRUE(CxTextLayout("x]y[z", font).IsMarkup());
    EXPECT_FALSE(CxTextLayout("x[y", font).IsMarkup());
}

TEST(CxTextLayoutTest, DrawsInTheDefaultFontAndIdenticallyTwice) {
    // Called for its effect: the faces must be registered before a layout without a font asks for
    // the default one.
    TestFontEngine();
    CxTextLayout layout("Text 12", nullptr, 0xFFFFFFFF);
    EXPECT_EQ(layout.Font(), TestFontEngine()->DefaultFont());
    TestCanvas a(100, 30, 0xFF000000), b(100, 30, 0xFF000000);
    layout.Draw(a.window, CxPoint(3, 4));
    layout.Draw(b.window, CxPoint(3, 4));
    EXPECT_EQ(a.Copy(), b.Copy());
    // Without this check two blank canvases would pass as identical drawings.
    EXPECT_NE(a.Copy(), TestCanvas(100, 30, 0xFF000000).Copy());
}

// Holds copies of a run's fields, because the layout that owns the runs is destroyed when Runs
// returns.
struct RunView {
    std::string text;
    uint8 style;
    uint32 color;
    float size;
    std::string face;
    uint8 kind;
};

std::vector<RunView> Runs(const char* markup) {
    CxTextLayout layout(markup, Font12());
    layout.LayoutMarkup();
    std::vector<RunView> runs;
    for (int32 i = 0; i < layout.CountRuns(); ++i) {
        // A run's start is an offset into the markup with its tags: in "[b]one[/b]two" the runs
        // start at 3 and 10.
        const TextRun& r = layout.Run(i);
        runs.push_back(
            {std::string(markup + r.start, size_t(r.length)), r.style, r.color, r.size, r.faceName, r.kind});
    }
    return runs;
}

TEST(MarkupTest, StylesCountersColoursSizesAndFaces) {
    auto two = Runs("[b]one[/b]two");
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].text, "one");
    EXPECT_EQ(two[0].style, kRunBold);
    EXPECT_EQ(two[1].style, 0);

    // Bold is counted, not switched: two openings and one closing leave a count of one, so "three"
    // is still bold.
    auto nested = Runs("[b]one[b]two[/b]three[/b]four");
    ASSERT_EQ(nested.size(), 4u);
    EXPECT_EQ(nested[2].style, kRunBold);
    EXPECT_EQ(nested[3].style, 0);

    // A closing tag without an opening one leaves the count at zero. If it fell to -1, the
    // following [b] would only bring it back to 0 and "two" would not be bold.
    auto negative = Runs("[/b]one[b]two[/b]three");
    ASSERT_EQ(negative.size(), 3u);
    EXPECT_EQ(negative[0].style, 0);
    EXPECT_EQ(negative[1].style, kRunBold);
    EXPECT_EQ(negative[2].style, 0);

    // Six digits get alpha FF and eight carry their own. Zero stands for no colour set, so
    // [C:00000000] has the same effect as [/c].
    auto colours = Runs("one[C:FF0000]two[/c]three[C:80FF0000]four[C:00000000]five");
    ASSERT_EQ(colours.size(), 5u);
    EXPECT_EQ(colours[0].color, 0u);
    EXPECT_EQ(colours[1].color, 0xFFFF0000u);
    EXPECT_EQ(colours[2].color, 0u);
    EXPECT_EQ(colours[3].color, 0x80FF0000u);
    EXPECT_EQ(colours[4].color, 0u);

    // One float holds both kinds of size: a factor is positive, an absolute size negative, and 1
    // is the neutral value. Surplus closing tags change nothing.
    auto sizes = Runs("[*2]one[/*]two[=10]three[/=][/=][/*]four");
    ASSERT_EQ(sizes.size(), 4u);
    EXPECT_EQ(sizes[0].size, 2.0f);
    EXPECT_EQ(sizes[1].size, 1.0f);
    EXPECT_EQ(sizes[2].size, -10.0f);
    EXPECT_EQ(sizes[3].size, 1.0f);

    // Only the lower-case [/f] closes a face. [/F] is no tag, so it stays in the text and does not
    // split the run.
    auto faces = Runs("[F:chord]one[/f]two[F:chord]three[/F]four");
    ASSERT_EQ(faces.size(), 3u);
    EXPECT_EQ(faces[0].face, "chord");
    EXPECT_EQ(faces[1].face, "");
    EXPECT_EQ(faces[2].text, "three[/F]four");
    EXPECT_EQ(faces[2].face, "chord");

    const std::string longName = "[F:" + std::string(80, 'x') + "]a";
    auto cut = Runs(longName.c_str());
    ASSERT_EQ(cut.size(), 1u);
    // A face name is cut to 31 characters, and the rest up to the bracket is swallowed instead of
    // showing up as text.
    EXPECT_EQ(cut[0].face.size(), 31u);
}

TEST(MarkupTest, MalformedAndCutOffTagsAreText) {
    struct Case {
        const char* text;
        std::vector<std::string> runs;
    };
    // Unknown tags and most cut-off ones stay in the text without splitting it. The exceptions are
    // an unclosed size or face tag at the end, which disappears, and a pair around nothing, which
    // makes no run.
    const Case cases[] = {
        {"[q]x", {"[q]x"}},       {"a[b", {"a[b"}},         {"[C12]x", {"[C12]x"}}, {"[Tx]", {"[Tx]"}},
        {"ab[C:12", {"ab[C:12"}}, {"ab['pla", {"ab['pla"}}, {"ab[D", {"ab[D"}},     {"[b][/b]", {}},
        {"[T]thin", {"thin"}},    {"x[*3", {"x"}},          {"x[F:abc", {"x"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> texts;
        for (const RunView& r : Runs(c.text))
            if (r.kind == kRunText)
                texts.push_back(r.text);
        EXPECT_EQ(texts, c.runs) << c.text;
    }
    CxTextLayout empty("[b][/b]", Font12());
    int32 w = -1, h = -1;
    empty.GetSize(&w, &h);
    EXPECT_EQ(w, 0);
    // Markup without any run has no height, unlike empty plain text, which keeps one line.
    EXPECT_EQ(h, 0);
    EXPECT_EQ(Runs("[T]thin")[0].style, kRunThin);
}

TEST(MarkupTest, LinesTabsAndIcons) {
    CxTextLayout lines("one\n\ntwo", Font12());
    lines.LayoutMarkup();
    ASSERT_EQ(lines.CountRuns(), 3);
    // In markup each line break counts: the blank line gets a run of length 0 and its own vertical
    // step, where plain splitting would merge the two breaks.
    EXPECT_EQ(lines.Run(1).length, 0);
    EXPECT_GT(lines.Run(2).y, lines.Run(1).y);
    EXPECT_GT(lines.Run(1).y, lines.Run(0).y);

    // [D1] records the position reached after "ab" as stop 1, and [T1] on the next line jumps
    // there, so "y" starts below "c" although "x" is narrower than "ab".
    CxTextLayout tabs("ab[D1]c\nx[T1]y", Font12());
    tabs.LayoutMarkup();
    int32 stop = 0;
    int32 yX = 0;
    for (int32 i = 0; i < tabs.CountRuns(); ++i) {
        const TextRun& r = tabs.Run(i);
        const std::string text(tabs.Text() + r.start, size_t(r.length));
        if (text == "c")
            stop = r.x;
        if (text == "y")
            yX = r.x;
    }
    // Rules out a pass in which neither run was found and both positions are still 0.
    EXPECT_GT(stop, 0);
    EXPECT_EQ(yX, stop);

    CxTextLayout icon("['play']", Font12());
    CxTextLayout wide("['play':2]", Font12());
    int32 w1 = 0, w2 = 0, h1 = 0;
    icon.GetSize(&w1, &h1);
    wide.GetSize(&w2, nullptr);
    EXPECT_EQ(w2, 2 * w1);
    EXPECT_EQ(icon.Run(0).icon, FourCC("play"));
    TestCanvas canvas(60, 30, 0);
    icon.Draw(canvas.window, CxPoint(1, 1));
    EXPECT_NE(canvas.Copy(), TestCanvas(60, 30, 0).Copy());
    // An unknown icon draws nothing and still advances.
    CxTextLayout unknown("['zzzz']", Font12());
    TestCanvas blank(60, 30, 0);
    unknown.Draw(blank.window, CxPoint(1, 1));
    EXPECT_EQ(blank.Copy(), TestCanvas(60, 30, 0).Copy());
    // w2 still holds twice w1 from the wide icon, so equality with w1 shows that the unknown icon
    // was really measured.
    unknown.GetSize(&w2, nullptr);
    EXPECT_EQ(w2, w1);
    // An index past the end yields the first run instead of reading outside the list.
    EXPECT_EQ(&unknown.RunAt(99), &unknown.Run(0));
}

TEST(MarkupTest, StyleTagsForFlagsAndSharedFonts) {
    CxString opening, closing;
    TextStyleTags(0x001 | 0x020, opening, closing);
    EXPECT_EQ(opening, "[b][n]");
    CxTextLayout layout(
        ("x" + std::string(opening.Text()) + "A" + closing.Text() + "y" + opening.Text() + "B").c_str(),
        Font12());
    layout.LayoutMarkup();
    ASSERT_EQ(layout.CountRuns(), 4);
    // Runs of equal style share one font object, so comparing the pointers is enough. The four
    // runs are x, A, y and B.
    EXPECT_EQ(layout.Run(1).font, layout.Run(3).font);
    EXPECT_EQ(layout.Run(0).font, layout.Font());
    EXPECT_EQ(layout.Run(1).font->Style(), 0x021u);
}

} // namespace

namespace {

// Every window draws on its own thread: text drawn by several threads at once comes out as drawn alone.
TEST(CxTextLayoutTest, ThreadsDrawTheSameText) {
    TestFontEngine();
    const char* text = "Am7 [b]C[/b]maj7 \xE2\x99\xAD ['play'] D";
    TestCanvas alone(160, 30, 0xFF000000);
    {
        CxTextLayout layout(text, TestFontEngine()->GetFont("system", 0, 13, 0), 0xFFFFFFFF);
        layout.Draw(alone.window, CxPoint(2, 3));
    }
    const std::vector<uint32> expected = alone.Copy();
    std::atomic<int32> mismatches{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        // The lambda captures by reference, so the text, the expected pixels and the counter must
        // outlive the threads; the joins below ensure that.
        threads.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                // Fonts of other sizes make and fill cache entries while the others draw.
                CxTextLayout layout(
                    text, TestFontEngine()->GetFont("system", 0, 13.0f + float(round % 3) * 0.5f, 0),
                    0xFFFFFFFF);
                TestCanvas canvas(160, 30, 0xFF000000);
                layout.Draw(canvas.window, CxPoint(2, 3));
                // The sizes cycle through 13, 13.5 and 14, and only size 13 matches the reference,
                // so each thread compares 7 of its 20 rounds.
                if (round % 3 == 0 && canvas.Copy() != expected)
                    ++mismatches;
            }
        });
    }
    // Joining comes before the counter is read, and a thread destroyed while still joinable would
    // end the program.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
