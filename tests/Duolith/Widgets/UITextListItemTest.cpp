/*
 * Lays out and draws list rows straight into an off-screen buffer, with no window, and compares
 * heights, offsets and single pixels. The fixture installs a colour scheme and a fresh font engine
 * first, because expected sizes are measured with the same fonts that the rows use. Tests add
 * items to the shared list, run a size or layout pass, then call Draw and read pixels back from
 * the buffer.
 */
#include "Duolith/Widgets/UITextListItem.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UIControlListItem.h"
#include "Duolith/Widgets/UIListView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Marker colour laid down before drawing: a pixel that still has it was not painted over.
constexpr CxColor kUnder = 0xFF123456;

// A detached 200 x 100 list with the built-in faces, drawn into a buffer of its size.
class TextItems : public ::testing::Test {
protected:
    void SetUp() override {
        ColorManager::Install(&colors);
        colors.BuildScheme();
        CxFontEngine::ResetInstance();
        CxFontEngine* engine = CxFontEngine::Instance();
        faces = engine->LoadBuiltinFaces();
        engine->RegisterFunction("system", "Roboto");
        if (faces == 0)
            GTEST_SKIP() << "no font faces installed";
        std::memset(target.Pixels(), 0, size_t(target.ByteSize()));
        target.clip = target.Bounds();
        FillRect(target, target.Bounds(), kFillCopy, kUnder);
    }
    // Also runs after a skipped SetUp. The global colour manager is cleared here, before the
    // fixture's own member is destroyed, so no dangling pointer stays installed.
    void TearDown() override {
        CxFontEngine::ResetInstance();
        ColorManager::Install(nullptr);
    }

    // Rounds each share down on its own, so 0.4 need not be twice 0.2: a font height of 19 gives 7
    // and 3.
    static float Padding(CxFont* font, float share) {
        return std::floor(share * float(font->GetHeight(nullptr, nullptr, nullptr)));
    }
    static CxPoint Size(const char* text, CxFont* font) {
        CxTextLayout layout(text, font);
        int32 w = 0, h = 0;
        layout.GetSize(&w, &h);
        return CxPoint(float(w), float(h));
    }

    ColorManager colors;
    int32 faces = 0;
    UIListView list{CxRect(0, 0, 200, 100), "list", 0, nullptr};
    CxBufferWindow target{CxRect(0, 0, 200, 100), 4};
};

TEST_F(TextItems, StackedSecondTextAddsItsLineLessFourAndKeepsTheFirstFont) {
    auto* item = static_cast<UITextListItem*>(list.AddTextItem("Main", -1, nullptr, nullptr));
    CxFont* main = CxFontEngine::Instance()->DefaultFont();
    const CxPoint one = Size("Main", main);
    item->UpdatePreferredSize();
    EXPECT_EQ(item->preferredHeight, one.y + 1 + Padding(main, 0.4f));
    EXPECT_EQ(item->TextTop(), Padding(main, 0.2f) + 1);
    EXPECT_EQ(item->preferredWidth, list.DataRect().Width()) << "in a list an item is as wide as the data";

    CxFont* big = CxFontEngine::Instance()->GetFont("system", 0, 24, 0);
    CxFont* small = CxFontEngine::Instance()->GetFont("system", 0, 8, 0);
    item->SetSecondaryText(0, "Second", big);
    // The second call passes the small font, yet the expected size below is measured with the big
    // one: new text replaces the old, the font stays.
    item->SetSecondaryText(0, "Again", small);
    const CxPoint two = Size("Again", big);
    item->UpdatePreferredSize();
    EXPECT_EQ(item->preferredHeight, one.y - 4 + two.y + Padding(main, 0.4f) + Padding(big, 0.4f));
    // The first line's full padding counts here, but only the top share of the second's.
    EXPECT_EQ(item->SecondTextTop(), one.y - 4 + Padding(main, 0.4f) + Padding(big, 0.2f));
    main->Release();
    big->Release();
    small->Release();
}

TEST_F(TextItems, ASelectedRowSwapsToTheSelectionColoursAndARowOutsideTheListDrawsNothing) {
    auto* item = static_cast<UITextListItem*>(list.AddTextItem("Row", -1, nullptr, nullptr));
    item->SetSecondaryText(40, "Beside", nullptr);
    list.RelayoutItems(true);
    const CxRect row = item->Frame();
    ASSERT_EQ(row.top, 0);
    item->Draw(target, target.Bounds());
    // x = 190 lies near the right edge of the 200-wide row, away from the short texts, so the
    // pixel shows the row's background.
    EXPECT_EQ(target.PixelAt(CxPoint(190, row.top + 1)), ColorManager::Resolve(0xF60000));
    item->Select();
    item->Draw(target, target.Bounds());
    EXPECT_EQ(target.PixelAt(CxPoint(190, row.top + 1)), ColorManager::Resolve(0xF70000));

    // Scrolled past the list's top: nothing of it is inside, nothing is drawn.
    FillRect(target, target.Bounds(), kFillCopy, kUnder);
    // The refill above matters: earlier draws left the selection colour at these pixels, which
    // would hide whether this draw painted anything.
    item->MoveTo(CxPoint(0, -200), false);
    item->Draw(target, target.Bounds());
    for (float y : {0.0f, 10.0f, 50.0f})
        EXPECT_EQ(target.PixelAt(CxPoint(190, y)), kUnder);
}

TEST_F(TextItems, AControlRowWithoutBackgroundLeavesTheListShowingAndPlacesItsControl) {
    auto* box = new UIPanelView(CxRect(0, 0, 10, 10), "box", 0xFF00FF00, 0);
    auto* item = new UIControlListItem("Option", box);
    item->SetColors(0xF90000, 0xFA0000, 0, 0);
    list.AddItem(item, -1, nullptr);
    list.RelayoutItems(true);
    EXPECT_EQ(item->preferredHeight, CxFontEngine::Instance()->LineBoxHeight(nullptr, nullptr));
    item->Draw(target, target.Bounds());
    EXPECT_EQ(target.PixelAt(CxPoint(190, 2)), kUnder);
    float base = 0;
    list.GetMetrics(&base, nullptr, nullptr);
    // The control starts at the list's base offset, not at the row's left edge.
    EXPECT_EQ(box->Frame().left, base);
    EXPECT_EQ(box->Frame().top, item->Frame().top);
}

} // namespace
