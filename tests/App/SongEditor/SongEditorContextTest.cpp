// The song editor's context: the colour roles it registers once, and the chord tools' workspace options
// that it keeps in its preferences from one run to the next.
#include "App/SongEditor/SongEditorContext.h"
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

// The light themes turn the headers, the timeline and the master track light: the texts drawn on them
// have to turn dark with them, or a track's name is white on near-white.
TEST(SongEditorContextSetup, EveryBuiltInThemeKeepsTheEditorsTextsReadable) {
    struct Pair {
        uint32 text;
        uint32 background;
        const char* what;
    };
    const Pair pairs[] = {
        {0x130000, 0x100000, "track title on track header"},
        {0x050000, 0x020000, "timeline text on timeline"},
        {0x400000, 0x460000, "chord on master track"},
        {0x440000, 0x460000, "scale and tempo on master track"},
        {0x570000, 0xF00000, "timecode on window"},
    };
    auto luminance = [](uint32 c) {
        return int32(((c >> 16 & 0xFF) * 76 + (c >> 8 & 0xFF) * 152 + (c & 0xFF) * 28) >> 8);
    };
    for (const char* theme : {"Default V3", "Dark", "Desert", "Default V2", "Windy 10", "OS Y"}) {
        ColorManager manager;
        manager.BuildScheme();
        SongEditorContext::RegisterColorRoles(manager);
        ASSERT_TRUE(manager.ApplyScheme(theme, true));
        for (const Pair& p : pairs) {
            const int32 text = luminance(manager.ResolveColor(p.text));
            const int32 background = luminance(manager.ResolveColor(p.background));
            EXPECT_GE(std::abs(text - background), 90) << theme << ": " << p.what;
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
