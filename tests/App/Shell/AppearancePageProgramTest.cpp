// The real program: the "User Interface" settings page lists a colour row per colour role; a colour
// picked on a row's swatch recolours the window, is kept in the settings file and comes back at the next
// start; a theme chosen afterwards shows again in the rows.
#include "App/MusicControls/ColorPicker.h"
#include "App/MusicControls/SliderControl.h"
#include "App/Shell/Pages/AppearanceSettingsPage.h"
#include "App/Shell/VARNEditor.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Windows/UILayer.h"
#include "support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32 kBackground = 0xF00000;

// The row of the role, or null.
ColorPicker* RowOf(UIWindow* window, uint32 role) {
    auto* list = dynamic_cast<UIListView*>(window->FindView("colrlist"));
    for (int32 i = 0; list != nullptr && i < list->CountItems(); ++i)
        if (auto* row = dynamic_cast<ColorPicker*>(list->ItemAt(i)->ContentView());
            row != nullptr && row->GetColor() == role)
            return row;
    return nullptr;
}

uint32 StoredColor(const std::string& settingsFolder, uint32 role) {
    CxSettings store("settings", settingsFolder.c_str(), false);
    ColorManager table;
    if (LoadColorTable(store, table) == 0)
        return 0;
    return table.ResolveColor(role);
}

} // namespace

TEST(AppearancePageProgram, APickedColourRecoloursTheWindowAndIsKeptForTheNextStart) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ColorManager* colors = ColorManager::Instance();
    ASSERT_NE(colors, nullptr);

    ASSERT_TRUE(program.OpenSettingsPage("User Interface"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // One colour row per colour role, in the manager's order; the numeric roles have none.
    ASSERT_TRUE(window->LockViews());
    auto* list = dynamic_cast<UIListView*>(window->FindView("colrlist"));
    std::vector<uint32> rows, roles;
    for (int32 i = 0; list != nullptr && i < list->CountItems(); ++i)
        if (list->ItemAt(i)->Tag == kColorRowTag)
            if (auto* row = dynamic_cast<ColorPicker*>(list->ItemAt(i)->ContentView()))
                rows.push_back(row->GetColor());
    for (int32 i = 0; i < colors->CountRoles(); ++i) {
        char name[64];
        uint32 id = 0;
        colors->GetRoleAt(i, name, &id);
        if ((id & 0xFFFF) == 0)
            roles.push_back(id);
    }
    ColorPicker* row = RowOf(window, kBackground);
    const CxRect swatch = row != nullptr ? row->SwatchRect() : CxRect();
    UIView* page = window->FindView("uiroot");
    const CxRect pageFrame = page != nullptr ? page->Frame() : CxRect();
    window->UnlockViews();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(rows.size(), 112u) << "the manager's 40 and the song editor's 72";
    EXPECT_EQ(rows, roles);
    // Transparency: an opaque role of its own whose name ends in a blank, a translucent one, and a role
    // following another whatever its name.
    struct Offer {
        uint32 role;
        bool transparency;
    };
    for (const Offer& offer :
         {Offer{0xFD0000, true}, Offer{0x4B0000, true}, Offer{0x300000, false}, Offer{0xF00000, false}}) {
        char name[64] = {};
        for (int32 i = 0; i < colors->CountRoles(); ++i) {
            uint32 id = 0;
            colors->GetRoleAt(i, name, &id);
            if (id == offer.role)
                break;
        }
        EXPECT_EQ(ColorRowAllowsTransparency(*colors, offer.role, name), offer.transparency)
            << std::hex << offer.role << " " << name;
    }
    ASSERT_NE(row, nullptr);
    ASSERT_GT(swatch.Width(), 0);

    // The swatch opens the sliders; a press far along the brightness bar brightens the (dark grey) role.
    const uint32 before = colors->ResolveColor(kBackground);
    ASSERT_TRUE(UIDriver::Click(window, CxPoint(swatch.left + 10, swatch.top + swatch.Height() / 2)));
    ASSERT_TRUE(UIDriver::WaitUntil([] { return ColorPicker::OpenPanel() != nullptr; }, 20));
    ASSERT_TRUE(window->LockViews());
    auto* brightness = dynamic_cast<SliderControl*>(window->FindView("UIPREFButnBri"));
    const CxRect bar = brightness != nullptr ? brightness->Frame() : CxRect();
    // The window background has a colour of its own that is opaque: no transparency slider.
    const bool transparency = window->FindView("UIPREFButnAlp") != nullptr;
    window->UnlockViews();
    ASSERT_NE(brightness, nullptr);
    EXPECT_FALSE(transparency);
    ASSERT_TRUE(UIDriver::Click(window, CxPoint(bar.left + bar.Width() * 0.85f, bar.top + bar.Height() / 2)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return colors->ResolveColor(kBackground) != before; }, 20));
    const uint32 picked = colors->ResolveColor(kBackground);
    EXPECT_EQ(picked >> 24, 0xFFu);

    // The window shows it: the page's margin is painted in the window background.
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->UpdateNow());
    NativeWindowHeadless* native = UIDriver::Headless(window);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->PresentedPixel(int32_t(pageFrame.left + 3), int32_t(pageFrame.top + 200)) | 0xFF000000u,
              picked | 0xFF000000u);

    // Closing the sliders, then the program: the colour is in the settings file.
    ASSERT_TRUE(window->LockViews());
    if (UILayer* layer = ColorPicker::OpenPanel())
        window->RemoveLayer(layer, true);
    window->UnlockViews();
    EXPECT_EQ(ColorPicker::OpenPanel(), nullptr);
    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(StoredColor(program.SettingsFolder(), kBackground), picked);

    // The next start has it again, and its row shows it.
    window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    colors = ColorManager::Instance();
    EXPECT_EQ(colors->ResolveColor(kBackground), picked);

    // A theme chosen now reaches the rows: a role the theme makes follow another shows that source.
    const uint32 follower = 0x300000; // "Inspector Background "
    CxMessage theme(FourCC("Them"));
    theme.AddString("theme", "Default V3");
    window->PostMessage(&theme);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->LockViews());
    ColorPicker* followerRow = RowOf(window, follower);
    const uint32 reference = colors->GetRoleReference(follower);
    const std::string source = followerRow != nullptr ? followerRow->SourceField()->Label() : "";
    // The menu as a press opens it: the field fills it then.
    UIMenuItem* marked = nullptr;
    if (followerRow != nullptr) {
        UIPopupField* field = followerRow->SourceField();
        field->openingFunction(field->Menu());
        marked = field->Menu()->FindMarkedItem();
    }
    int32 token = -1;
    if (marked != nullptr)
        marked->Message()->FindInt32("token", &token);
    window->UnlockViews();
    ASSERT_NE(followerRow, nullptr);
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(uint32(token), reference & 0xFFFF0000u);
    EXPECT_EQ(source, marked->Label());
    EXPECT_NE(colors->ResolveColor(kBackground), picked);
    EXPECT_TRUE(program.Quit());
}
