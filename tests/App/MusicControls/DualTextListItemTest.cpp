// The two-text row drawn into a buffer: where its second text goes, the colours it fills and writes in,
// and its indent by outline level.
#include "App/MusicControls/DualTextListItem.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Widgets/UIListView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr CxColor kUnder = 0xFF123456;
constexpr CxColor kMain = 0xFFFF0000;
constexpr CxColor kSecond = 0xFF00FF00;
constexpr CxColor kSelected = 0xFF0000FF;

class DualTextRows : public ::testing::Test {
protected:
    void SetUp() override {
        ColorManager::Install(&colors);
        colors.BuildScheme();
        CxFontEngine::ResetInstance();
        CxFontEngine* engine = CxFontEngine::Instance();
        engine->RegisterFunction("system", "Roboto");
        if (engine->LoadBuiltinFaces() == 0)
            GTEST_SKIP() << "no font faces installed";
        target.clip = target.Bounds();
        FillRect(target, target.Bounds(), kFillCopy, kUnder);
        list.SetMetrics(4, 16, 0);
    }
    void TearDown() override {
        CxFontEngine::ResetInstance();
        ColorManager::Install(nullptr);
    }
    DualTextListItem* Add(float column, UIListItem* parent = nullptr) {
        auto* item = new DualTextListItem("Main", "Second", column);
        item->SetColors(kMain, kSecond, kSelected);
        item->SetBackgrounds(0, 0);
        list.AddItem(item, -1, parent);
        return item;
    }
    // Text is smoothed into what is under it: a pixel counts for the one full channel of its colour when
    // that channel is strong and the others are weak.
    static bool Near(CxColor pixel, CxColor color) {
        for (int shift = 0; shift < 24; shift += 8) {
            const uint32 have = pixel >> shift & 0xFF, want = color >> shift & 0xFF;
            if (want == 0xFF ? have < 0x90 : have > 0x60)
                return false;
        }
        return true;
    }
    // The box of the pixels of that colour, or an invalid one.
    CxRect Where(CxColor color) {
        CxRect found(1e6f, 1e6f, -1, -1);
        for (float y = 0; y < 100; ++y)
            for (float x = 0; x < 400; ++x)
                if (Near(target.PixelAt(CxPoint(x, y)), color)) {
                    found.left = std::min(found.left, x);
                    found.top = std::min(found.top, y);
                    found.right = std::max(found.right, x + 1);
                    found.bottom = std::max(found.bottom, y + 1);
                }
        return found;
    }

    ColorManager colors;
    UIListView list{CxRect(0, 0, 400, 100), "list", 0, nullptr};
    CxBufferWindow target{CxRect(0, 0, 400, 100), 4};
};

TEST_F(DualTextRows, ColumnZeroStacksTheSecondTextAndAColumnPutsItThatFarRight) {
    CxFont* font = CxFontEngine::Instance()->DefaultFont();
    CxTextLayout main("Main", font);
    int32 w = 0, h = 0;
    main.GetSize(&w, &h);
    const float line = float(font->GetHeight(nullptr, nullptr, nullptr));
    const float oneLine = 1 + float(h) + std::floor(0.4f * line);
    font->Release();

    for (const float column : {0.0f, 200.0f}) {
        FillRect(target, target.Bounds(), kFillCopy, kUnder);
        while (list.CountItems() > 0)
            list.RemoveItem(list.ItemAt(0), true);
        DualTextListItem* item = Add(column);
        list.RelayoutItems(true);
        EXPECT_EQ(item->FirstLineOffset(), std::floor(0.2f * line) + 1) << column;
        EXPECT_EQ(item->preferredHeight, column < 1 ? oneLine + float(h) : oneLine) << column;
        EXPECT_EQ(item->preferredWidth, list.DataRect().Width()) << column;
        item->Draw(target, target.Bounds());
        const CxRect first = Where(kMain), second = Where(kSecond);
        ASSERT_TRUE(first.IsValid() && second.IsValid()) << column;
        if (column < 1) {
            EXPECT_GE(second.top, first.bottom - 2) << "under the main text";
            EXPECT_NEAR(second.left, first.left, 2);
        } else {
            EXPECT_NEAR(second.left, first.left + 200, 2);
            EXPECT_NEAR(second.top, first.top, 2) << "on the same line";
        }
    }
}

TEST_F(DualTextRows, BackgroundsSelectionOutsideAndIndent) {
    DualTextListItem* item = Add(0);
    list.RelayoutItems(true);
    // No background: the list under the row stays.
    item->Draw(target, target.Bounds());
    EXPECT_EQ(target.PixelAt(CxPoint(390, 1)), kUnder);
    // Selected: its own background and both texts in the selected colour.
    item->SetBackgrounds(0, 0xFFFFFFFF);
    item->Select();
    item->Draw(target, target.Bounds());
    EXPECT_EQ(target.PixelAt(CxPoint(390, 1)), 0xFFFFFFFF);
    EXPECT_FALSE(Where(kMain).IsValid());
    EXPECT_FALSE(Where(kSecond).IsValid());
    EXPECT_TRUE(Where(kSelected).IsValid());

    // Outside the list's visible part nothing is drawn.
    FillRect(target, target.Bounds(), kFillCopy, kUnder);
    item->MoveTo(CxPoint(0, -300), false);
    item->Draw(target, target.Bounds());
    EXPECT_FALSE(Where(kSelected).IsValid());
    EXPECT_EQ(target.PixelAt(CxPoint(390, 1)), kUnder);

    // Two levels down the texts start two indent steps further right.
    while (list.CountItems() > 0)
        list.RemoveItem(list.ItemAt(0), true);
    DualTextListItem* top = Add(0);
    DualTextListItem* middle = Add(0, top);
    DualTextListItem* deep = Add(0, middle);
    ASSERT_EQ(deep->OutlineLevel(), 2u);
    EXPECT_EQ(deep->TextLeft(), top->TextLeft() + 2 * 16);
}

} // namespace
