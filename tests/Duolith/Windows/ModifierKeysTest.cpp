/*
 * Sets the native modifier keys of the headless window system and checks that GetModifierKeys
 * reports them as its own bits.
 */
#include "Duolith/Windows/ModifierKeys.h"
#include "Platform/NativeWindow.h"

#include <gtest/gtest.h>

namespace {

TEST(ModifierKeysTest, TheHeadlessSystemReportsTheKeysATestHolds) {
    ASSERT_EQ(CurrentWindowSystem(), WindowSystemKind::kHeadless);
    SetHeadlessModifierKeys(kNativeControl | kNativeShift);
    EXPECT_EQ(GetModifierKeys(), kModifierCtrl | kModifierShift);
    SetHeadlessModifierKeys(0);
    EXPECT_EQ(GetModifierKeys(), 0u);
}

} // namespace
