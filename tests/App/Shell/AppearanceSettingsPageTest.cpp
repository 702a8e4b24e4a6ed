// The appearance list's rows: which colour rows offer transparency, how a theme change refreshes colour
// rows and role settings, and the role table kept in the settings store.
#include "App/Shell/Pages/AppearanceSettingsPage.h"
#include "App/MusicControls/ColorPicker.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "CORVEX/UtilityKit/CxTypeCodes.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks how the appearance rows and the stored colour table follow a ColorManager, the state the
// rows and the table share. The refresh test changes role values first and then calls
// RefreshAppearanceRows, since the rows are compared with the manager only after that call. The
// storage tests pass the roles through a CxSettings object: StoreColorTable writes them from one
// manager and LoadColorTable applies them to a second one, whose roles were set up beforehand.
// Both the returned count and the resolved colours are compared.
constexpr uint32 kOwn = 0x010000;
constexpr uint32 kFollower = 0x020000;
constexpr uint32 kRounding = 0xB3FFFF;

// Builds a popup whose entries are labelled with their own index, "0" to "7" for eight, so a test
// can read the chosen number straight from the label. The field is handed to the list and the
// caller keeps only a pointer to it.
UIPopupField* RoleSetting(UIListView& list, uint32 key, int32 entries) {
    auto* menu = new UIMenu();
    for (int32 i = 0; i < entries; ++i)
        menu->AddItem(new UIMenuItem(std::to_string(i).c_str(), uint32(0), 0, 0));
    auto* field = new UIPopupField(CxRect(0, 0, 0, 0), nullptr, "Rounding", "Select", 100, menu,
                                   UIPopupField::kSingleChoice, nullptr);
    // The tag keeps the upper 16 bits of the key, so 0xB3FFFF becomes 0xB30000. A refresh has to
    // match the row to its role by that shortened form.
    list.AddViewItem(field, -1, nullptr)->Tag = key & 0xFFFF0000u;
    return field;
}

} // namespace

TEST(AppearanceSettingsPage, ColourRowsOfferTransparencyOnlyForTheirOwnColours) {
    ColorManager colors;
    colors.SetRole(0x010000, 0xFF112233, "Opaque");
    colors.SetRole(0x020000, 0xFF112233, "Trailing Blank ");
    colors.SetRole(0x030000, 0x4FFFFFFF, "Translucent");
    // The value is the key of role 0x020000, not a colour. Its name ends in a blank like that
    // role's, yet the row must not offer transparency, because the colour belongs to the other
    // role.
    colors.SetRole(0x040000, 0x020000, "Follows Blank ");
    // An empty name has no last character to look at, and the opaque colour gives no other reason
    // to offer transparency.
    colors.SetRole(0x050000, 0xFF000000, "");
    const struct {
        uint32 role;
        const char* name;
        bool offered;
    } cases[] = {{0x010000, "Opaque", false},
                 {0x020000, "Trailing Blank ", true},
                 {0x030000, "Translucent", true},
                 {0x040000, "Follows Blank ", false},
                 {0x050000, "", false}};
    for (const auto& each : cases)
        EXPECT_EQ(ColorRowAllowsTransparency(colors, each.role, each.name), each.offered) << each.name;
}

TEST(AppearanceSettingsPage, ARefreshShowsTheRolesNewValuesAndLeavesHeadersAlone) {
    ColorManager colors;
    colors.SetRole(kOwn, 0xFF336699, "Own");
    colors.SetRole(kFollower, 0xFF000000, "Follower");
    colors.SetRole(kRounding, 3, "Button Corner Rounding");
    UIListView list(CxRect(0, 0, 400, 400), "colrlist", 3, nullptr);
    UIListItem* header = list.AddTextItem("Colors", -1, nullptr, nullptr);
    auto* row = new ColorPicker(&colors, 40, 20, false, true, true, "Color", 100);
    row->SetColorRole(kFollower);
    list.AddViewItem(row, -1, header)->Tag = kColorRowTag;
    UIPopupField* eight = RoleSetting(list, kRounding, 8);
    // The starting point: the role still has a colour of its own, so the "Same As" label checked
    // further down can come only from the refresh.
    ASSERT_STREQ(row->SourceField()->Label(), "Custom:");

    // A theme makes the follower follow and sets a number beyond the entries, then below them.
    colors.SetRoleValue(kFollower, kOwn);
    // With eight entries the valid indexes are 0 to 7, so 12 is held at 7. 0xFFFFFFFF and
    // 0xFF123456 must end at 0, which means they count as negative numbers; taken as unsigned they
    // would end at 7. The final 3 shows that a valid number still gets through after the clamped
    // ones.
    const struct {
        uint32 value;
        const char* shown;
    } numbers[] = {{12, "7"}, {0xFFFFFFFFu, "0"}, {0xFF123456u, "0"}, {3, "3"}};
    for (const auto& each : numbers) {
        colors.SetRoleValue(kRounding, each.value);
        RefreshAppearanceRows(&list, colors);
        // Stops the test here when no entry is marked, since the next line reads the label through
        // this pointer.
        ASSERT_NE(eight->Menu()->FindMarkedItem(), nullptr);
        EXPECT_STREQ(eight->Menu()->FindMarkedItem()->Label(), each.shown) << each.value;
        // The field's face has to change together with the mark in its menu.
        EXPECT_STREQ(eight->Label(), each.shown);
    }
    EXPECT_STREQ(row->SourceField()->Label(), "Same As 'Own'");
    EXPECT_TRUE(row->TransformationField()->IsEnabled());
    // The header was never given a tag, and a refresh that walks over it must not give it one.
    EXPECT_EQ(header->Tag, 0u);
    // Null changes nothing (no list in the window).
    RefreshAppearanceRows(nullptr, colors);
}

TEST(AppearanceSettingsPage, TheRoleTableIsKeptInTheStoreAndADamagedOneChangesNothing) {
    TempFolder folder;
    ColorManager colors;
    colors.BuildScheme();
    const uint32 role = 0xF00000;
    colors.SetRoleValue(role, 0xFF123456);
    {
        // The inner scope ends this store before a second object opens the same name and folder,
        // so what is read back has to come through the saved file.
        CxSettings store("settings", folder.Path().c_str(), true);
        // The "theme" message keeps what else it holds.
        CxMessage theme;
        theme.AddString("other", "kept");
        store.SetMessage("theme", theme);
        StoreColorTable(store, colors);
        ASSERT_EQ(store.Save(), 0);
    }
    CxSettings again("settings", folder.Path().c_str(), false);
    ColorManager restored;
    restored.BuildScheme();
    // The count returned is the number of roles applied; both managers were built from the same
    // scheme, so it equals the full number of roles.
    EXPECT_EQ(LoadColorTable(again, restored), colors.CountRoles());
    EXPECT_EQ(restored.ResolveColor(role), 0xFF123456u);
    CxMessage theme;
    ASSERT_EQ(again.GetMessage("theme", &theme), 0);
    const char* other = nullptr;
    ASSERT_EQ(theme.FindString("other", &other), kCxOk);
    EXPECT_STREQ(other, "kept");

    // Less than one record, or no field at all: nothing is applied.
    ColorManager untouched;
    untouched.BuildScheme();
    // Taken from the freshly built scheme, so the last check does not depend on which colour the
    // scheme gives this role.
    const uint32 before = untouched.ResolveColor(role);
    CxMessage damaged;
    const uint8 bytes[7] = {1, 2, 3, 4, 5, 6, 7};
    damaged.AddData("colormgr", kCxTypeRaw, bytes, sizeof bytes);
    again.SetMessage("theme", damaged);
    EXPECT_EQ(LoadColorTable(again, untouched), 0);
    // Now the whole "theme" message is gone, not just its table. The single colour check below
    // covers this attempt and the damaged one.
    again.RemoveName("theme");
    EXPECT_EQ(LoadColorTable(again, untouched), 0);
    EXPECT_EQ(untouched.ResolveColor(role), before);
}

// Two colours of an older scheme are brought to the new one as they are read; other colours, and these
// roles once the user has chosen another colour, stay as stored.
TEST(AppearanceSettingsPage, TwoColoursOfTheOlderSchemeAreUpdatedAsTheyAreRead) {
    TempFolder folder;
    // The colour alone does not decide: the third row holds the same old grey as the first under
    // another name and keeps it. Nor does the name: the fourth row shares the first one's name,
    // but 0xFF818181 is not the old grey, so it stays.
    const struct {
        uint32 id;
        const char* name;
        uint32 stored;
        uint32 read;
    } kCases[] = {{0x380000, "Track Separator Line", 0xFF808080, 0xFF202020},
                  {0x410000, "Master Track Out-of-scale Chord", 0xFFFFAFAF, 0xFFFF2020},
                  {0x420000, "Master Track Hover", 0xFF808080, 0xFF808080},
                  {0x390000, "Track Separator Line", 0xFF818181, 0xFF818181}};
    for (const auto& c : kCases) {
        ColorManager colors;
        colors.SetRole(c.id, c.stored, c.name);
        CxSettings store("settings", folder.Path().c_str(), true);
        StoreColorTable(store, colors);
        ColorManager restored;
        restored.SetRole(c.id, c.read, c.name);
        // A colour that no case expects. Without it the role would already hold the expected
        // value, and a load that did nothing would pass.
        restored.SetRoleValue(c.id, 0xFF000001);
        // The role counts as one applied record whether or not its colour was converted.
        EXPECT_EQ(LoadColorTable(store, restored), 1);
        EXPECT_EQ(restored.ResolveColor(c.id), c.read) << c.name;
    }
}
