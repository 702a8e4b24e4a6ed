#include "Duolith/Colors/ColorManager.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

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

TEST(ColorManager, EveryBuiltInSchemeWritesItsColumn) {
    struct Case {
        const char* scheme;
        uint32 windowBackground;
        uint32 cornerRounding;
        uint32 scrollbarWidth;
    };
    const Case cases[] = {
        {"Default V3", 0xFF5F5F5F, 4, 16},    {"Dark", 0xFF3A3A3A, 4, 16},
        {"Orlen.Default", 0xFF3A3A3A, 4, 16}, {"Desert", 0xFFE7E4D8, 4, 16},
        {"Windy 10", 0xFFF0F0F0, 0, 16},      {"OS Y", 0xFFEBEBEB, 5, 16},
    };
    for (const Case& c : cases) {
        ColorManager manager;
        manager.BuildScheme();
        ASSERT_TRUE(manager.ApplyScheme(c.scheme, true)) << c.scheme;
        EXPECT_EQ(c.windowBackground, manager.ResolveColor(0xF00000)) << c.scheme;
        EXPECT_EQ(c.cornerRounding, manager.ResolveColor(0xB30000)) << c.scheme;
        EXPECT_EQ(c.scrollbarWidth, manager.ResolveColor(0x840000)) << c.scheme;
    }
    ColorManager manager;
    manager.BuildScheme();
    ASSERT_TRUE(manager.ApplyScheme("OS Y", true));
    // A reference with a modifier: the active selection lightened.
    EXPECT_EQ(manager.ResolveColor(0xF10134), manager.ResolveColor(0xC00000));
    // "Default V2" leaves the scroll-bar roles alone: the knob keeps the OS Y grey.
    ASSERT_TRUE(manager.ApplyScheme("Default V2", true));
    EXPECT_EQ(0xFFD0D0D0u, manager.ResolveColor(0x810000));
    EXPECT_EQ(0xFFE6E6E6u, manager.ResolveColor(0xB20000));
    // Names are compared exactly; update only never adds a role.
    const int32 roles = manager.CountRoles();
    EXPECT_FALSE(manager.ApplyScheme("desert", true));
    EXPECT_TRUE(manager.ApplyScheme("Desert", true));
    EXPECT_EQ(roles, manager.CountRoles());
    // The application's own roles follow the schemes once registered.
    manager.SetRole(0x200000, 0xFF000000, "Workspace");
    ASSERT_TRUE(manager.ApplyScheme("Desert", true));
    EXPECT_EQ(0xFFFFFDF8u, manager.ResolveColor(0x200000));
    ASSERT_TRUE(manager.ApplyScheme("Dark", true));
    EXPECT_EQ(manager.ResolveColor(0xF00000), manager.ResolveColor(0x200000));
}

// The modal pop-ups' edge colour, width and rounding: the dark and desert schemes and "Orlen.Default"
// set all three; the others leave what the user had.
TEST(ColorManager, OnlyThreeSchemesSetTheModalPopupEdge) {
    struct Case {
        const char* scheme;
        bool sets;
    };
    const Case cases[] = {{"Default V3", false}, {"Dark", true},        {"Orlen.Default", true},
                          {"Desert", true},      {"Default V2", false}, {"Windy 10", false},
                          {"OS Y", false}};
    constexpr uint32 kOwnColor = 0xFF123456;
    for (const Case& c : cases) {
        ColorManager manager;
        manager.BuildScheme();
        manager.SetRole(0x3B0000, kOwnColor, "Modal Pop-Up Edge Color ");
        manager.SetRole(0x3CFFFF, 7, "Modal Pop-Up Edge Width");
        manager.SetRole(0x3DFFFF, 13, "Modal Pop-Up Corner Rounding");
        ASSERT_TRUE(manager.ApplyScheme(c.scheme, true)) << c.scheme;
        EXPECT_EQ(manager.ResolveColor(0x3B0000) != kOwnColor, c.sets) << c.scheme;
        EXPECT_EQ(manager.ResolveColor(0x3C0000), c.sets ? 2u : 7u) << c.scheme;
        EXPECT_EQ(manager.ResolveColor(0x3D0000), c.sets ? 8u : 13u) << c.scheme;
        // An opaque colour of its own, not a reference left unresolved.
        if (c.sets) {
            EXPECT_EQ(manager.ResolveColor(0x3B0000) >> 24, 0xFFu) << c.scheme;
        }
    }
}

TEST(ColorManager, ThemeFilesRestoreEveryRoleAndAddUnknownOnes) {
    TempFolder folder;
    const std::string path = folder.Path() + "/MyTheme.qvTHEME";
    ColorManager written;
    written.BuildScheme();
    written.ApplyScheme("Desert", true);
    written.SetRoleHSV(0xF30000, 0xFF1020A0);
    written.SetRole(0x5E0000, 0xFF123456, "Own role");
    ASSERT_TRUE(written.SaveToFile(path.c_str()));

    ColorManager read;
    read.BuildScheme();
    EXPECT_EQ(written.CountRoles(), read.LoadFromFile(path.c_str()));
    EXPECT_EQ(written.ExportTable(), read.ExportTable());
    char name[64];
    uint32 id = 0;
    read.GetRoleAt(read.CountRoles() - 1, name, &id);
    EXPECT_EQ(0x5E0000u, id);
    EXPECT_STREQ("", name);

    // A missing file and a short one change nothing.
    const std::vector<uint8> before = read.ExportTable();
    EXPECT_EQ(0, read.LoadFromFile((folder.Path() + "/missing.qvTHEME").c_str()));
    std::ofstream(folder.Path() + "/short.qvTHEME", std::ios::binary) << "0123456789";
    EXPECT_EQ(0, read.LoadFromFile((folder.Path() + "/short.qvTHEME").c_str()));
    EXPECT_EQ(before, read.ExportTable());
    EXPECT_FALSE(read.SaveToFile((folder.Path() + "/no/such/folder/x.qvTHEME").c_str()));
}

// A theme of the largest readable size, every record a made-up role: read at once, the known roles set,
// and only so many new ones added that a lookup stays cheap.
TEST(ColorManager, AThemeFullOfUnknownRolesAddsOnlyUpToTheLimit) {
    TempFolder folder;
    const std::string path = folder.Path() + "/Flood.qvTHEME";
    std::vector<uint8> bytes;
    const auto record = [&](uint32 id, uint32 hsv, uint32 value) {
        for (uint32 word : {id, hsv, value})
            for (int32 shift = 0; shift < 32; shift += 8)
                bytes.push_back(uint8(word >> shift));
    };
    record(0x200000, 0, 0xFF0A0B0C);
    const int32 records = int32(kMaxFileBufferSize / 12);
    for (int32 i = 1; i < records; ++i)
        record(0x01000000u + uint32(i) * 0x1000u, 0, 0xFF000000u | uint32(i));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    ColorManager read;
    read.BuildScheme();
    EXPECT_EQ(records, read.LoadFromFile(path.c_str()));
    EXPECT_EQ(0xFF0A0B0Cu, read.ResolveColor(0x200000));
    EXPECT_EQ(size_t(read.CountRoles()), ColorManager::kMaxRoles);
}

} // namespace
