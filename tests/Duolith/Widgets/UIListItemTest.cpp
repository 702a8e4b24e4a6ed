#include "Duolith/Widgets/UIListItem.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/TextMeasure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The rows (or columns) of set pixels of a 9 x 9 triangle: the width of each row from the top.
std::vector<int32> Runs(const CxBufferWindow& target, bool rows) {
    std::vector<int32> runs;
    for (int32 a = 0; a < 9; ++a) {
        int32 n = 0;
        for (int32 b = 0; b < 9; ++b) {
            const CxPoint p = rows ? CxPoint(float(b), float(a)) : CxPoint(float(a), float(b));
            if (target.PixelAt(p) != 0)
                ++n;
        }
        runs.push_back(n);
    }
    return runs;
}

TEST(DrawDisclosureTriangle, PointsDownWhenExpandedAndRightWhenCollapsed) {
    ColorManager colors;
    ColorManager::Install(&colors);
    colors.BuildScheme();
    for (bool expanded : {true, false}) {
        CxBufferWindow target(CxRect(0, 0, 9, 9), 4);
        std::memset(target.Pixels(), 0, size_t(target.ByteSize()));
        target.clip = target.Bounds();
        DrawDisclosureTriangle(target, CxRect(0, 0, 9, 9), expanded);
        // Down: rows 1, 3, 5, 7, 9 wide from y = 6 up to y = 2; right: columns from x = 6 left to 2.
        const std::vector<int32> expected = {0, 0, 9, 7, 5, 3, 1, 0, 0};
        EXPECT_EQ(Runs(target, expanded), expected) << expanded;
        EXPECT_EQ(target.PixelAt(CxPoint(4, 6)) | 0xFF000000u, ColorManager::Resolve(0xFC014E) | 0xFF000000u);
    }
    ColorManager::Install(nullptr);
}

TEST(FitTextToWidth, CutsWholeCharactersAtEitherEnd) {
    // Fixed pitch without faces: six pixels a character, "..." eighteen.
    CxFontEngine::ResetInstance();
    char out[64];
    FitTextToWidth(nullptr, "Short", out, sizeof out, 100, false);
    EXPECT_STREQ(out, "Short");
    FitTextToWidth(nullptr, "Abcdefghij", out, sizeof out, 48, false);
    EXPECT_STREQ(out, "Abcde...");
    FitTextToWidth(nullptr, "Abcdefghij", out, sizeof out, 48, true);
    EXPECT_STREQ(out, "...fghij");
    // Two-byte characters stay whole: "e-acute" six times, 36 pixels.
    const char* accents = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    FitTextToWidth(nullptr, accents, out, sizeof out, 30, false);
    EXPECT_STREQ(out, "\xC3\xA9\xC3\xA9...");
    FitTextToWidth(nullptr, accents, out, sizeof out, 30, true);
    EXPECT_STREQ(out, "...\xC3\xA9\xC3\xA9");
    // A buffer too small for the result still ends on a character boundary.
    char small[8];
    FitTextToWidth(nullptr, accents, small, sizeof small, 1000, false);
    EXPECT_STREQ(small, "\xC3\xA9\xC3\xA9\xC3\xA9");
    const std::string ten = std::string(accents) + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    FitTextToWidth(nullptr, ten.c_str(), small, sizeof small, 48, false);
    EXPECT_STREQ(small, "\xC3\xA9\xC3\xA9...");
}

TEST(UIListItem, SelectAndDeselectRespectTheSelectableFlagAndKindMinusOne) {
    UIListItem item(nullptr);
    item.Select();
    EXPECT_TRUE(item.IsSelected());
    item.SetSelectable(false);
    item.Deselect();
    EXPECT_TRUE(item.IsSelected()) << "an item that is not selectable keeps its state";
    item.SetSelectable(true);
    item.Deselect();
    item.SetSelectionKind(-1);
    item.Select();
    EXPECT_FALSE(item.IsSelected());
    // The expander is half a line high, one pixel above the line's middle.
    const int32 half = UIListItem::DefaultLineHeight() / 2;
    EXPECT_EQ(item.ExpanderRect().top, float(half - 1));
    EXPECT_EQ(item.ExpanderRect().Width(), float(half));
    item.SetExpanderLeft(5);
    EXPECT_EQ(item.ExpanderRect().left, 5);
    EXPECT_EQ(item.ExpanderRect().Width(), float(half));
}

} // namespace
