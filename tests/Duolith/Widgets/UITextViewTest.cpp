#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Views/TextMeasure.h"
#include "Platform/ThreadIdentity.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(UITextView, SizesItselfToItsTextUnlessItsFlagsSayOtherwise) {
    UITextView label("Two\nlines here", nullptr, UITextView::kNormalText, false);
    EXPECT_FLOAT_EQ(TextMeasure::Width("lines here"), label.preferredWidth);
    EXPECT_FLOAT_EQ(2 * TextMeasure::kLineHeight, label.preferredHeight);
    EXPECT_FLOAT_EQ(label.preferredWidth, label.minWidth);
    EXPECT_EQ(UIView::kWeightFixed, label.weight);
    // A fixed size wins over the text's.
    label.fixedWidth = 90;
    label.UpdatePreferredSize();
    EXPECT_FLOAT_EQ(90, label.preferredWidth);
    // Built without the follow flags, the frame stays as it was when the text grows.
    UITextView fixed("Short", UITextView::kNormalText, 0, 0, nullptr, 0, 0);
    fixed.SetText("A much longer text than before", true);
    EXPECT_FLOAT_EQ(64, fixed.Frame().Width());
}

TEST(UITextView, TheEffectColourTakesItsAlphaFromTheTextColour) {
    struct Case {
        uint32 textColor;
        uint32 effectAlpha;
    };
    UITextView label("x", UITextView::kNormalText, UITextView::kEffectOutline, 0xFF102030, nullptr, 0,
                     0xC3000);
    for (const Case c :
         {Case{0xFF000000, 255}, Case{0xAA000000, 0}, Case{0xF30000, 0}, Case{0xC0000000, 66}}) {
        label.SetTextColor(c.textColor);
        EXPECT_EQ(c.effectAlpha, label.EffectColor() >> 24) << std::hex << c.textColor;
        EXPECT_EQ(0x102030u, label.EffectColor() & 0xFFFFFF);
    }
}

TEST(UITextView, ANewTextRelaysTheWindowOutAndTheSameTextDoesNothing) {
    TestWindow w(200, 100);
    auto* label = w.Add(new UITextView("Hello", nullptr, UITextView::kNormalText, false));
    label->SetText("Hello", true);
    EXPECT_FALSE(w.window->RelayoutPending());
    label->SetText("Hello there", true);
    // Laid out at once: nothing is left pending and the label took its new width.
    EXPECT_FALSE(w.window->RelayoutPending());
    EXPECT_FLOAT_EQ(TextMeasure::Width("Hello there"), label->preferredWidth);
    // Without resize the text changes and nothing else does.
    const float width = label->preferredWidth;
    label->SetText("Hi", false);
    EXPECT_STREQ("Hi", label->Text());
    EXPECT_FLOAT_EQ(width, label->preferredWidth);
}

TEST(UITextView, ATextSetWhileTheViewLockIsKeptToAnotherThreadChangesWithoutWaiting) {
    TestWindow w(200, 100);
    auto* label = w.Add(new UITextView("Hello", nullptr, UITextView::kNormalText, false));
    // As shut-down does: the lock is kept to a thread that is not this one.
    w.window->SetLockThread(ThreadIdentity::Allocate());
    std::thread setter([&] { label->SetText("Closing", true); });
    setter.join();
    EXPECT_STREQ("Closing", label->Text());
    EXPECT_FALSE(w.window->RelayoutPending());
    // The string form leaves the text as it was when it cannot have the lock.
    label->SetTextString(CxString("Other"), true);
    EXPECT_STREQ("Closing", label->Text());
    w.window->SetLockThread(0);
}

} // namespace
