// The colour control in a headless window: the source and transformation fields a role gets, choosing
// from them as a person does, and the slider panel its swatch opens.
#include "App/MusicControls/ColorPicker.h"
#include "App/MusicControls/SliderControl.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Windows/UILayer.h"
#include "support/MenuDriving.h"
#include "support/PaintingThread.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32 kA = 0x010000;
constexpr uint32 kB = 0x020000;
constexpr uint32 kC = 0x030000;
constexpr uint32 kNumber = 0x04FFFF;
constexpr float kDivider = 120;

// A is a colour of its own; B follows A exactly; C follows A lightened by 10 %; a numeric role.
void Register(ColorManager& colors) {
    colors.SetRole(kA, 0xFF336699, "Alpha");
    colors.SetRole(kB, kA, "Beta");
    colors.SetRole(kC, kA | (ColorPicker::kLighten << 8) | 26, "Gamma");
    colors.SetRole(kNumber, 3, "Rounding");
}

// The field's menu as a press opens it: the fields fill their menus as they open.
UIMenu* Opened(UIPopupField* field) {
    if (field->openingFunction)
        field->openingFunction(field->Menu());
    return field->Menu();
}

std::vector<std::string> Labels(UIPopupField* field) {
    std::vector<std::string> labels;
    UIMenu* menu = Opened(field);
    for (int32 i = 0; i < menu->CountItems(); ++i)
        if (!menu->ItemAt(i)->IsSeparator())
            labels.emplace_back(menu->ItemAt(i)->Label());
    return labels;
}

std::string Marked(UIPopupField* field) {
    UIMenuItem* item = Opened(field)->FindMarkedItem();
    return item != nullptr ? item->Label() : "";
}

struct PickerWindow {
    explicit PickerWindow(ColorManager& colors, uint32 role, bool transparency = false) : frame(700, 300) {
        picker = new ColorPicker(&colors, 40, 20, transparency, true, true, "Color", kDivider);
        picker->SetColorRole(role);
        picker->CalcSizes();
        float width = 0, height = 0;
        picker->GetPreferredSize(&width, &height);
        frame.window->LockViews();
        frame.root->AddChild(picker);
        picker->MoveTo(CxPoint(10, 10), false);
        picker->LayoutTo(width, height);
        frame.window->UnlockViews();
        frame.window->InvalidateAll();
        frame.window->UpdateNow();
    }
    // A failed step may leave a menu holding the mouse worker.
    ~PickerWindow() { menu_driving::CloseMenus(); }
    // Opens the field's menu with a press on its face (after the caption column of the source field) and
    // chooses the entry.
    bool Choose(UIPopupField* field, const char* label) {
        frame.window->LockViews();
        const CxRect bounds = field->Frame();
        const float faceLeft = field == picker->SourceField() ? kDivider : 0;
        frame.window->UnlockViews();
        // The menu holds the press until a choice, so the release goes in at once.
        const int32 x = int32(bounds.left + faceLeft + 8), y = int32(bounds.top + bounds.Height() / 2);
        frame.native->InjectClicks(x, y, 1, 1, 0);
        return UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }) &&
               UIDriver::ChooseMenuItem(label) && UIDriver::WaitIdle(frame.window);
    }
    TestWindow frame;
    ColorPicker* picker = nullptr;
};

} // namespace

TEST(ColorPicker, PercentagesAndTheirStoredAmountsGoBothWays) {
    const struct {
        int32 percent;
        uint32 amount;
    } cases[] = {{10, 26}, {50, 130}, {100, 255}, {-10, 229}, {-50, 125}, {60, 156}};
    for (const auto& each : cases) {
        EXPECT_EQ(ColorPicker::AmountOfPercentage(each.percent), each.amount) << each.percent;
        EXPECT_EQ(ColorPicker::PercentageOfAmount(each.amount), each.percent) << each.amount;
    }
    EXPECT_EQ(ColorPicker::PercentageOfAmount(1), -100);
}

TEST(ColorPicker, ARolesSourceMenuLeavesOutItselfAndWhatFollowsItExactly) {
    ColorManager colors;
    Register(colors);
    PickerWindow own(colors, kA);
    ASSERT_TRUE(own.frame.window->LockViews());
    // Beta follows Alpha exactly and would make a loop; Gamma follows it through a change and may stay.
    EXPECT_EQ(Labels(own.picker->SourceField()), (std::vector<std::string>{"Custom:", "Same As 'Gamma'"}));
    EXPECT_STREQ(own.picker->SourceField()->Label(), "Custom:");
    EXPECT_FALSE(own.picker->TransformationField()->IsEnabled());
    EXPECT_STREQ(own.picker->TransformationField()->Label(), "+");
    own.frame.window->UnlockViews();

    PickerWindow follower(colors, kC);
    ASSERT_TRUE(follower.frame.window->LockViews());
    // The faces name the choice before any menu opened.
    EXPECT_STREQ(follower.picker->SourceField()->Label(), "Same As 'Alpha'");
    EXPECT_STREQ(follower.picker->TransformationField()->Label(), "Lighten By 10%");
    EXPECT_EQ(Marked(follower.picker->SourceField()), "Same As 'Alpha'");
    EXPECT_TRUE(follower.picker->TransformationField()->IsEnabled());
    EXPECT_EQ(Marked(follower.picker->TransformationField()), "Lighten By 10%");
    EXPECT_STREQ(follower.picker->TransformationField()->Label(), "Lighten By 10%");
    follower.frame.window->UnlockViews();
}

TEST(ColorPicker, ChoosingATransformationOrCustomChangesTheRole) {
    ColorManager colors;
    Register(colors);
    PickerWindow row(colors, kC);
    ASSERT_TRUE(row.Choose(row.picker->TransformationField(), "Change Hue By -10%"));
    EXPECT_EQ(colors.GetRoleReference(kC), kA | (ColorPicker::kHue << 8) | 229);
    // The menu opens again with the choice marked.
    ASSERT_TRUE(row.frame.window->LockViews());
    EXPECT_EQ(Marked(row.picker->TransformationField()), "Change Hue By -10%");
    row.frame.window->UnlockViews();
    ASSERT_TRUE(row.Choose(row.picker->TransformationField(), "Set Opacity To 100%"));
    EXPECT_EQ(colors.GetRoleReference(kC), kA | (ColorPicker::kOpacity << 8) | 255);
    // Reads back as the same entry.
    ASSERT_TRUE(row.frame.window->LockViews());
    row.picker->SetColorRole(kC);
    EXPECT_EQ(Marked(row.picker->TransformationField()), "Set Opacity To 100%");
    row.frame.window->UnlockViews();

    // Another source drops the transformation; "Custom" keeps the look as a colour of its own.
    ASSERT_TRUE(row.Choose(row.picker->SourceField(), "Same As 'Beta'"));
    EXPECT_EQ(colors.GetRoleReference(kC), kB);
    ASSERT_TRUE(row.frame.window->LockViews());
    EXPECT_EQ(Marked(row.picker->SourceField()), "Same As 'Beta'");
    EXPECT_STREQ(row.picker->SourceField()->Label(), "Same As 'Beta'");
    row.frame.window->UnlockViews();
    const uint32 shown = colors.ResolveColor(kC);
    ASSERT_TRUE(row.Choose(row.picker->SourceField(), "Custom:"));
    EXPECT_EQ(colors.GetRoleReference(kC), 0u);
    EXPECT_EQ(colors.ResolveColor(kC), shown);
    ASSERT_TRUE(row.frame.window->LockViews());
    EXPECT_FALSE(row.picker->TransformationField()->IsEnabled());
    row.frame.window->UnlockViews();
}

TEST(ColorPicker, TheSwatchOpensSlidersThatSetTheRoleAndLetGoOfAPickerThatWent) {
    ColorManager colors;
    Register(colors);
    PickerWindow row(colors, kC);
    int32 told = 0;
    row.picker->changeFunction = [&](ColorPicker*) { ++told; };
    ASSERT_TRUE(row.frame.window->LockViews());
    const CxRect swatch = row.picker->SwatchRect();
    row.frame.window->UnlockViews();
    // The swatch is drawn in the role's colour.
    EXPECT_EQ(row.frame.native->PresentedPixel(int32_t(swatch.left + 20), int32_t(swatch.top + 10)),
              colors.ResolveColor(kC));

    ASSERT_TRUE(UIDriver::Click(row.frame.window, CxPoint(swatch.left + 20, swatch.top + 10)));
    ASSERT_TRUE(UIDriver::WaitUntil([] { return ColorPicker::OpenPanel() != nullptr; }));
    ASSERT_TRUE(row.frame.window->LockViews());
    auto* hue = dynamic_cast<SliderControl*>(row.frame.window->FindView("UIPREFButnHue"));
    const bool others = row.frame.window->FindView("UIPREFButnSat") != nullptr &&
                        row.frame.window->FindView("UIPREFButnBri") != nullptr;
    const bool alpha = row.frame.window->FindView("UIPREFButnAlp") != nullptr;
    const CxRect bar = hue != nullptr ? hue->Frame() : CxRect();
    row.frame.window->UnlockViews();
    ASSERT_NE(hue, nullptr);
    EXPECT_TRUE(others);
    EXPECT_FALSE(alpha);

    // A hue: the role now holds a colour of its own, and the source says so.
    ASSERT_TRUE(UIDriver::Click(row.frame.window,
                                CxPoint(bar.left + bar.Width() * 0.7f, bar.top + bar.Height() / 2)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return colors.GetRoleReference(kC) == 0; }));
    EXPECT_GT(told, 0);
    ASSERT_TRUE(row.frame.window->LockViews());
    EXPECT_STREQ(row.picker->SourceField()->Label(), "Custom:");
    EXPECT_FALSE(row.picker->TransformationField()->IsEnabled());
    // The picker goes while its sliders stay open: they no longer reach it.
    row.frame.root->RemoveChild(row.picker);
    delete row.picker;
    row.picker = nullptr;
    row.frame.window->UnlockViews();
    const uint32 kept = colors.ResolveColor(kC);
    ASSERT_TRUE(UIDriver::Click(row.frame.window,
                                CxPoint(bar.left + bar.Width() * 0.2f, bar.top + bar.Height() / 2)));
    ASSERT_TRUE(UIDriver::WaitIdle(row.frame.window));
    EXPECT_EQ(colors.ResolveColor(kC), kept);
}

TEST(ColorPicker, APlainPickerWithoutTransparencyGivesOpaqueColours) {
    TestWindow frame(400, 300);
    auto* picker = new ColorPicker(nullptr, 30, 20, false, false, true, nullptr, 0);
    picker->SetColor(0x40FF0000);
    frame.Add(picker);
    ASSERT_TRUE(frame.window->LockViews());
    picker->MoveTo(CxPoint(10, 10), false);
    picker->LayoutTo(30, 20);
    frame.window->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(frame.window, CxPoint(20, 20)));
    ASSERT_TRUE(UIDriver::WaitUntil([] { return ColorPicker::OpenPanel() != nullptr; }));
    ASSERT_TRUE(frame.window->LockViews());
    auto* hue = dynamic_cast<SliderControl*>(frame.window->FindView("UIPREFButnHue"));
    const CxRect bar = hue != nullptr ? hue->Frame() : CxRect();
    frame.window->UnlockViews();
    ASSERT_NE(hue, nullptr);
    ASSERT_TRUE(
        UIDriver::Click(frame.window, CxPoint(bar.left + bar.Width() * 0.5f, bar.top + bar.Height() / 2)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return picker->GetColor() != 0x40FF0000u; }));
    EXPECT_EQ(picker->GetColor() >> 24, 0xFFu);
}

// A hue-only swatch (the structure list's) in the window's lower right corner: its panel offers the hue
// alone, stays inside the window, and every hue is opaque, fully saturated and at the fixed brightness.
TEST(ColorPicker, AHueOnlySwatchInTheCornerOpensItsHueInsideTheWindow) {
    TestWindow frame(400, 300);
    auto* picker = new ColorPicker(nullptr, 30, 20, false, false, false, nullptr, 0);
    picker->SetColor(0xFF336699);
    picker->fixedSaturationAndBrightness = true;
    picker->fixedSaturation = 255;
    picker->fixedBrightness = 190;
    frame.Add(picker);
    ASSERT_TRUE(frame.window->LockViews());
    picker->MoveTo(CxPoint(360, 270), false);
    picker->LayoutTo(30, 20);
    frame.window->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(frame.window, CxPoint(375, 280)));
    ASSERT_TRUE(UIDriver::WaitUntil([] { return ColorPicker::OpenPanel() != nullptr; }));
    ASSERT_TRUE(frame.window->LockViews());
    auto* hue = dynamic_cast<SliderControl*>(frame.window->FindView("UIPREFButnHue"));
    const bool others = frame.window->FindView("UIPREFButnSat") != nullptr ||
                        frame.window->FindView("UIPREFButnBri") != nullptr ||
                        frame.window->FindView("UIPREFButnAlp") != nullptr;
    UILayer* layer = ColorPicker::OpenPanel();
    const CxRect panel = layer != nullptr && layer->view != nullptr ? layer->view->Frame() : CxRect();
    const CxRect bar = hue != nullptr ? hue->Frame() : CxRect();
    frame.window->UnlockViews();
    ASSERT_NE(hue, nullptr);
    EXPECT_FALSE(others);
    EXPECT_GE(panel.left, 0);
    EXPECT_GE(panel.top, 0);
    EXPECT_LE(panel.right, 400);
    EXPECT_LE(panel.bottom, 300);
    for (const float at : {0.2f, 0.7f}) {
        const uint32 before = picker->GetColor();
        ASSERT_TRUE(
            UIDriver::Click(frame.window, CxPoint(bar.left + bar.Width() * at, bar.top + bar.Height() / 2)));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return picker->GetColor() != before; }));
        const uint32 color = picker->GetColor();
        uint8 h = 0, s = 0, v = 0;
        RgbToHsv(uint8(color >> 16), uint8(color >> 8), uint8(color), h, s, v);
        EXPECT_EQ(color >> 24, 0xFFu) << at;
        EXPECT_GE(s, 250) << at;
        EXPECT_NEAR(v, 190, 1) << at;
    }
}

// The swatch's press and the slider's drag run on the mouse worker while the window thread paints the
// swatch and the panel: the panel is placed beside the swatch and the colour reaches the dragged hue.
TEST(ColorPicker, APanelOpenedAndDraggedWhileTheWindowPaintsPlacesItselfAndTakesTheHue) {
    TestWindow frame(400, 300);
    auto* picker = new ColorPicker(nullptr, 30, 20, false, false, true, nullptr, 0);
    picker->SetColor(0xFFFF0000);
    frame.Add(picker);
    ASSERT_TRUE(frame.window->LockViews());
    picker->MoveTo(CxPoint(10, 40), false);
    picker->LayoutTo(30, 20);
    const CxRect swatch = picker->SwatchRect();
    frame.window->UnlockViews();
    PaintingThread painting(frame.window, nullptr);
    ASSERT_TRUE(UIDriver::Click(frame.window, CxPoint(20, 50)));
    ASSERT_TRUE(UIDriver::WaitUntil([] { return ColorPicker::OpenPanel() != nullptr; }));
    ASSERT_TRUE(frame.window->LockViews());
    auto* hue = dynamic_cast<SliderControl*>(frame.window->FindView("UIPREFButnHue"));
    UILayer* layer = ColorPicker::OpenPanel();
    const CxRect panel = layer != nullptr && layer->view != nullptr ? layer->view->Frame() : CxRect();
    const CxRect bar = hue != nullptr ? hue->Frame() : CxRect();
    frame.window->UnlockViews();
    ASSERT_NE(hue, nullptr);
    // Beside the swatch, its pointer at the swatch's middle, inside the window.
    EXPECT_FLOAT_EQ(panel.left, swatch.right);
    EXPECT_LE(panel.top, swatch.top + swatch.Height() / 2);
    EXPECT_GE(panel.bottom, swatch.top + swatch.Height() / 2);
    EXPECT_LE(panel.bottom, 300);
    EXPECT_GT(panel.Width(), bar.Width());

    const float y = bar.top + bar.Height() / 2;
    ASSERT_TRUE(UIDriver::Drag(frame.window, CxPoint(bar.left + bar.Width() * 0.2f, y),
                               CxPoint(bar.left + bar.Width() * 0.6f, y), 8));
    ASSERT_TRUE(frame.window->LockViews());
    const uint32 color = picker->GetColor();
    const float reached = hue->RawValue();
    frame.window->UnlockViews();
    uint8 h = 0, s = 0, v = 0;
    RgbToHsv(uint8(color >> 16), uint8(color >> 8), uint8(color), h, s, v);
    EXPECT_NEAR(reached, 0.6f * 255, 3);
    EXPECT_NEAR(h, reached, 2);
    EXPECT_EQ(color >> 24, 0xFFu);
}
