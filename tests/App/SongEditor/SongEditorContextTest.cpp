// The song editor's context: the colour roles it registers once, and the chord tools' workspace options
// that it keeps in its preferences from one run to the next.
#include "App/SongEditor/SongEditorContext.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIView.h"

#include <gtest/gtest.h>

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
