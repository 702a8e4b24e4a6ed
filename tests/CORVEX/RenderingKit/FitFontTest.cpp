/*
 * Checks the two searches for a font size that fits a box: one for a bare string, one for a
 * layout.
 */
#include "CORVEX/RenderingKit/CxFontEngine.h"

#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "FontTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(FitFontTest, LargestSizeThatFits) {
    CxFontEngine& engine = *TestFontEngine();
    CxFont* font = engine.FitFont("Fitting", 60, 20, "system", 0);
    ASSERT_NE(font, nullptr);
    int32 w = 0, h = 0;
    engine.MeasureText("Fitting", 7, font, &w, &h);
    EXPECT_LE(w, 60);
    EXPECT_LE(h, 20);
    CxFont* bigger = engine.GetFont("system", 0, font->Size() + 1, 0);
    engine.MeasureText("Fitting", 7, bigger, &w, &h);
    // One size up must reach a limit; merely touching it counts.
    EXPECT_TRUE(w >= 60 || h >= 20);
}

TEST(FitFontTest, LayoutsShrinkUntilTheyFitAndNumberedRolesStay) {
    CxFontEngine& engine = *TestFontEngine();
    CxTextLayout layout("A long label text", engine.GetFont("system", 0, 20, 0));
    CxFont* fitted = engine.FitLayoutFont(&layout, 80, 40);
    ASSERT_NE(fitted, nullptr);
    // The fitted font is also set on the layout.
    EXPECT_EQ(fitted, layout.Font());
    EXPECT_LT(fitted->Size(), 20.0f);
    int32 w = 0;
    layout.GetSize(&w, nullptr);
    // Shrinking stops around size 3, even if the text is still too wide.
    EXPECT_TRUE(w <= 80 || fitted->Size() <= 3.0f);

    CxTextLayout fixed("A long label text", engine.GetFont("system+3", 0, 0, 0));
    CxFont* same = engine.FitLayoutFont(&fixed, 10, 10);
    // A numbered role keeps its size although the box is far too small.
    EXPECT_EQ(same->Size(), 15.0f);
}

} // namespace
