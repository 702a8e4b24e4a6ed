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

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Colors/ColorManager.h"

namespace {

struct UITextViewDrawing : ::testing::Test {
    void SetUp() override {
        manager.BuildScheme();
        ColorManager::Install(&manager);
        CxFontEngine::ResetInstance();
        faces = CxFontEngine::Instance()->LoadBuiltinFaces();
        CxFontEngine::Instance()->RegisterFunction("system", "Roboto");
        target.clip = target.Bounds();
    }
    void TearDown() override {
        CxFontEngine::ResetInstance();
        ColorManager::Install(nullptr);
    }
    // Draws the label at (4, 4) over the background and counts the pixels the test accepts.
    template <typename Test> int32 Count(UITextView& label, CxColor background, Test test) {
        FillRect(target, target.Bounds(), kFillCopy, background);
        label.MoveTo(CxPoint(4, 4), false);
        label.ResizeTo(label.preferredWidth, label.preferredHeight, false);
        label.Draw(target, target.Bounds());
        int32 n = 0;
        for (int32 y = 0; y < 40; ++y)
            for (int32 x = 0; x < 120; ++x)
                n += test(target.PixelAt(CxPoint(float(x), float(y)))) ? 1 : 0;
        return n;
    }
    ColorManager manager;
    CxBufferWindow target{CxRect(0, 0, 120, 40), 4};
    int32 faces = 0;
};

bool Reddish(uint32 p) {
    return ColorRed(p) > 200 && ColorGreen(p) < 80 && ColorBlue(p) < 80;
}

TEST_F(UITextViewDrawing, TheContrastShadowFollowsTheBackgroundUnderTheText) {
    ASSERT_GT(faces, 0);
    UITextView label("Shadow", 0xFF000000, UITextView::kEffectContrastShadow, 0xFFFF0000, nullptr, 0,
                     0xC3000);
    // Over a light background a shadow is drawn down and right in the effect colour.
    EXPECT_GT(Count(label, 0xFFFFFFFF, Reddish), 0);
    // Over a dark one there is no shadow; the text keeps its colour...
    EXPECT_EQ(0, Count(label, 0xFF000000, Reddish));
    // ... except the grey of 0xFF787878, which turns light grey.
    label.SetTextColor(0xFF787878);
    auto lightGrey = [](uint32 p) {
        return ColorRed(p) >= 0xB0 && ColorRed(p) <= 0xBB && ColorBlue(p) == ColorRed(p);
    };
    EXPECT_GT(Count(label, 0xFF000000, lightGrey), 0);
    EXPECT_EQ(0, Count(label, 0xFF000000, [](uint32 p) { return ColorRed(p) > 0xBB; }));
    // A drop shadow is always drawn, two pixels down and right.
    UITextView dropped("Shadow", 0xFF000000, UITextView::kEffectDropShadow, 0xFFFF0000, nullptr, 0, 0xC3000);
    EXPECT_GT(Count(dropped, 0xFF000000, Reddish), 0);
}

} // namespace
