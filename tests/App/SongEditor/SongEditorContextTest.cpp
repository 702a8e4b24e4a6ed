// The song editor's context: the colour roles it registers once, and the chord tools' workspace options
// that it keeps in its preferences from one run to the next.
#include "App/SongEditor/SongEditorContext.h"
#include "CORVEX/UtilityKit/BlendColor.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIView.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(SongEditorContextSetup, TheColourRolesAreRegisteredOnce) {
    ColorManager manager;
    const int32 before = manager.CountRoles();
    SongEditorContext::RegisterColorRoles(manager);
    EXPECT_EQ(manager.CountRoles() - before, SongEditorContext::kColorRoleCount);
    // A second registration keeps the roles (and a value the theme gave one).
    manager.SetRoleValue(0x200000, 0xFF123456);
    SongEditorContext::RegisterColorRoles(manager);
    EXPECT_EQ(manager.CountRoles() - before, SongEditorContext::kColorRoleCount);
    EXPECT_EQ(manager.ResolveColor(0x200000), 0xFF123456u);
}

// The light themes turn the headers, the timeline, the master track and the workspace light: the texts
// drawn on them have to turn dark with them, or a track's name is white on near-white. Whichever theme
// was in force before must not matter.
TEST(SongEditorContextSetup, EveryBuiltInThemeKeepsTheEditorsTextsReadable) {
    struct Pair {
        uint32 text;
        uint32 background;
        uint32 over; // a translucent fill on the background, or 0
        const char* what;
    };
    const Pair pairs[] = {
        {0x130000, 0x100000, 0, "track title on track header"},
        {0x050000, 0x020000, 0, "timeline text on timeline"},
        {0x400000, 0x460000, 0, "chord on master track"},
        {0x440000, 0x460000, 0, "scale and tempo on master track"},
        {0x570000, 0xF00000, 0, "timecode on window"},
        {0x0E0000, 0x200000, 0x0C0000, "phrase name on an unselected phrase"},
    };
    auto luminance = [](uint32 c) {
        return int32(((c >> 16 & 0xFF) * 76 + (c >> 8 & 0xFF) * 152 + (c & 0xFF) * 28) >> 8);
    };
    for (const char* before : {"Dark", "Default V3"}) {
        for (const char* theme : {"Default V3", "Dark", "Desert", "Default V2", "Windy 10", "OS Y"}) {
            ColorManager manager;
            manager.BuildScheme();
            SongEditorContext::RegisterColorRoles(manager);
            ASSERT_TRUE(manager.ApplyScheme(before, true));
            ASSERT_TRUE(manager.ApplyScheme(theme, true));
            for (const Pair& p : pairs) {
                uint32 under = manager.ResolveColor(p.background);
                if (p.over != 0)
                    under = BlendColor(under, manager.ResolveColor(p.over));
                const int32 text = luminance(manager.ResolveColor(p.text));
                EXPECT_GE(std::abs(text - luminance(under)), 90)
                    << before << ", then " << theme << ": " << p.what;
            }
        }
    }
}

TEST(SongEditorContextSetup, TheWorkspaceOptionsComeBackFromThePreferences) {
    CxMessage saved;
    {
        Context root("main");
        root.SetPreferences(new CxMessage(), false);
        auto* context = new SongEditorContext(&root);
        // The defaults first.
        EXPECT_EQ(context->Option(0), 1);
        EXPECT_EQ(context->Option(1), 0);
        EXPECT_EQ(context->Option(SongEditorContext::kWorkspaceOptionCount), 0);
        EXPECT_EQ(SongEditorContext::OptionKey(-1), nullptr);
        context->options[0] = 0;
        context->options[1] = 1;
        context->options[14] = 7;
        root.SavePreferences(&saved);
    }
    Context root("main");
    root.SetPreferences(new CxMessage(saved), false);
    auto* context = new SongEditorContext(&root);
    EXPECT_EQ(context->Option(0), 0);
    EXPECT_EQ(context->Option(1), 1);
    EXPECT_EQ(context->Option(14), 7);
    EXPECT_EQ(context->Option(2), 1);
}

} // namespace
