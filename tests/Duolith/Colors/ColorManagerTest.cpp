#include "Duolith/Colors/ColorManager.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ColorManager, BuildSchemeRegistersTheLibraryRolesAndAppliesDark) {
    ColorManager manager;
    manager.BuildScheme();
    EXPECT_EQ(manager.CountRoles(), 50);
    char name[64];
    uint32 id = 0;
    manager.GetRoleAt(0, name, &id);
    EXPECT_STREQ(name, "Window Background");
    EXPECT_EQ(id, 0xF00000u);
    manager.GetRoleAt(50, name, &id);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(manager.ResolveColor(0xF00000), 0xFF3A3A3Au) << "dark window background";
    // "Button Background" is a reference to the window background in the dark scheme.
    EXPECT_EQ(manager.ResolveColor(0xB00000), 0xFF3A3A3Au);
    EXPECT_EQ(manager.GetRoleReference(0xB00000), 0x00F00000u);
    EXPECT_EQ(manager.ResolveColor(0xB3FFFF & 0xFFFF0000), 4u) << "a numeric parameter by its role byte";
    ASSERT_TRUE(manager.ApplyScheme(nullptr, true));
    EXPECT_EQ(manager.ResolveColor(0xF00000), 0xFF5F5F5Fu) << "Default V3 writes the registered defaults";
    EXPECT_FALSE(manager.ApplyScheme("No Such Scheme", true));
    EXPECT_EQ(manager.CountRoles(), 50);
}

TEST(ColorManager, ValuesAndModifiersResolve) {
    ColorManager manager;
    manager.SetRole(0x010000, 0xFF804020, "Base");
    manager.SetRole(0x020000, 0x00010000, "Refers to base");
    manager.SetRole(0x030000, 0x00030000, "Refers to itself");
    struct Case {
        uint32 value;
        uint32 expected;
    };
    const Case cases[] = {
        {0, 0},                   // stays transparent black
        {0xFF123456, 0xFF123456}, // literal
        {0x010000, 0xFF804020},   // role
        {0x020000, 0xFF804020},   // reference chain
        {0x090000, 0x090000},     // unknown role stays as it is
        {0x011000, 0x011000},     // bits 12-15 set match nothing
        {0x010380, 0x80804020},   // set alpha
        {0x010200, 0xFF804020},   // darken by 0
        {0x010280, 0xFF402010},   // darken by half
        {0x010C00, 0xFFFFFFFF},   // black or white: dark colour gives white
        {0x010D40, 0x40FFFFFF},   // shade overlay on a dark colour
        {0x010E40, 0xFF804020},   // operation 14: none
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager.ResolveColor(c.value), c.expected) << std::hex << c.value;
    // A role that refers to itself ends instead of recursing without end.
    EXPECT_EQ(manager.ResolveColor(0x030000), 0x030000u);
}

TEST(ColorManager, TablesRoundTripAndPartialRecordsAreIgnored) {
    ColorManager source;
    source.BuildScheme();
    source.SetRoleValue(0xF30000, 0xFF112233);
    std::vector<uint8> table = source.ExportTable();
    ASSERT_EQ(table.size(), 50u * kColorSchemeEntrySize);
    table.push_back(0xAB); // a cut-off record

    ColorManager target;
    target.BuildScheme();
    EXPECT_EQ(target.ImportTable(table.data(), static_cast<int32>(table.size()), true), 50);
    EXPECT_EQ(target.ResolveColor(0xF30000), 0xFF112233u);
    EXPECT_EQ(target.ExportTable(), source.ExportTable());
    EXPECT_EQ(target.ImportTable(table.data(), 11, false), 0);
    EXPECT_EQ(target.ImportTable(nullptr, 120, false), 0);

    // Unknown ids are appended only when not update only.
    const uint8 unknown[12] = {0, 0, 0x42, 0, 0, 0, 0, 0, 0x44, 0x33, 0x22, 0xFF};
    target.ImportTable(unknown, 12, true);
    EXPECT_EQ(target.CountRoles(), 50);
    target.ImportTable(unknown, 12, false);
    EXPECT_EQ(target.CountRoles(), 51);
    EXPECT_EQ(target.ResolveColor(0x420000), 0xFF223344u);
}

} // namespace
