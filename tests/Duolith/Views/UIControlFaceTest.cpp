#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A 100 x 40 target cleared to opaque black, and a colour manager on a flat scheme installed meanwhile.
struct FaceFixture : ::testing::Test {
    void SetUp() override {
        manager.BuildScheme();
        manager.ApplyScheme("Windy 10", true); // flat faces, square corners
        ColorManager::Install(&manager);
        target.clip = target.Bounds();
        Clear();
    }
    void TearDown() override { ColorManager::Install(nullptr); }
    void Clear() { FillRect(target, target.Bounds(), 0, 0xFF000000); }
    uint32 At(float x, float y) const { return target.PixelAt(CxPoint(x, y)); }
    UIControl* Make(const char* label, CxRect frame) {
        control = std::make_unique<UIControl>(frame, nullptr, label, nullptr, nullptr);
        return control.get();
    }

    ColorManager manager;
    CxBufferWindow target{CxRect(0, 0, 100, 40), 4};
    std::unique_ptr<UIControl> control;
};

TEST_F(FaceFixture, PushButtonPaintsItsFaceAndEdgeFromTheRolesOfItsValue) {
    UIControl* button = Make("", CxRect(10, 5, 70, 29));
    button->Draw(target, target.Bounds());
    EXPECT_EQ(0xFFAEAEAEu, At(30, 5)) << "edge of value 0";
    EXPECT_EQ(0xFFE1E1E1u, At(30, 15)) << "face of value 0";
    EXPECT_EQ(0xFF000000u, At(9, 15)) << "nothing outside the frame";
    button->SetValue(1);
    button->Draw(target, target.Bounds());
    EXPECT_EQ(0xFF005A99u, At(30, 5));
    EXPECT_EQ(0xFFCAE2F3u, At(30, 15));
    // A role edit shows at the next draw.
    manager.SetRoleValue(0xC00000, 0xFF102030);
    button->Draw(target, target.Bounds());
    EXPECT_EQ(0xFF102030u, At(30, 15));
}

TEST_F(FaceFixture, DisabledControlsAreDrawnAtHalfAlpha) {
    UIControl* button = Make("", CxRect(0, 0, 40, 20));
    button->SetEnabled(false);
    button->Draw(target, target.Bounds());
    // Alpha 128 blended over black: half the face colour.
    EXPECT_EQ(0xFF707070u, At(20, 10));
    // An opaque face copies the dimmed colour as it is.
    button->SetFaceStyle(UIControl::kFacePushButton | UIControl::kFaceOpaque);
    button->Draw(target, target.Bounds());
    EXPECT_EQ(0x80E1E1E1u, At(20, 10));
}

TEST_F(FaceFixture, TriangleFacesReplaceTheDrawnFaceButNotTheSideArrow) {
    UIControl* button = Make("", CxRect(10, 20, 40, 35));
    UIControl::SetTriangleFaces(button, 0xFFFF0000, 0xFF00FF00);
    button->Draw(target, target.Bounds());
    EXPECT_EQ(0xFFFF0000u, At(10, 20));
    EXPECT_EQ(0xFFFF0000u, At(10, 28));
    EXPECT_EQ(0xFF000000u, At(10, 29));
    EXPECT_EQ(0xFFFF0000u, At(18, 24)) << "the tip";
    EXPECT_EQ(0xFF000000u, At(18, 23));
    EXPECT_EQ(0xFF000000u, At(30, 27)) << "no face behind the painter";
    button->SetValue(1);
    button->Draw(target, target.Bounds());
    EXPECT_EQ(0xFF00FF00u, At(10, 20));
    // The side arrow is a mark: drawn over the painter too.
    FillRect(target, target.Bounds(), 0, 0xFFFFFFFF);
    button->SetStyle(UIControl::kActOnRelease | UIControl::kSideArrow);
    button->Draw(target, target.Bounds());
    // Height 15: n = 2, the first column at right - 6, rows 25 to 29; dark marks on a light face.
    EXPECT_NE(0xFFFFFFFFu, At(34, 27));
    EXPECT_EQ(0xFFFFFFFFu, At(33, 27));
    Clear();
    UIControl::SetDotFaces(button, 0xFF0000FF, 0xFFFFFF00);
    button->SetValue(0);
    button->Draw(target, target.Bounds());
    EXPECT_EQ(0xFF0000FFu, At(10, 24)) << "the disc's middle rows are full";
    EXPECT_EQ(0xFF000000u, At(19, 24));
}

// A plain control given the check box face (the chord list's filters, a two-choice controller) ticks
// as a check box does: ticked, the same tick over the selected face; not ticked, no tick.
TEST_F(FaceFixture, APlainControlWithTheCheckBoxFaceDrawsTheTickWhenTicked) {
    UICheckBox box(CxRect(10, 10, 30, 30), nullptr, "", nullptr, nullptr);
    for (const uint32 face : {UIControl::kFaceCheckBox, UIControl::kFaceCaptionedCheckBox}) {
        SCOPED_TRACE(face);
        UIControl* plain = Make("", CxRect(10, 10, 30, 30));
        plain->SetStyle(UIControl::kToggle)->SetFaceStyle(face);
        box.SetFaceStyle(face);
        for (const int32 value : {1, 0}) {
            SCOPED_TRACE(value);
            plain->SetValue(value);
            box.SetValue(value);
            CxBufferWindow expected(target.Bounds(), 4);
            expected.clip = expected.Bounds();
            FillRect(expected, expected.Bounds(), 0, 0xFF000000);
            box.Draw(expected, expected.Bounds());
            Clear();
            plain->Draw(target, target.Bounds());
            int32 differing = 0, tick = 0;
            for (float y = 10; y < 30; ++y)
                for (float x = 10; x < 30; ++x) {
                    differing += At(x, y) != expected.PixelAt(CxPoint(x, y)) ? 1 : 0;
                    tick += At(x, y) != At(11, 11) ? 1 : 0;
                }
            EXPECT_EQ(0, differing);
            if (value == 1) {
                EXPECT_GT(tick, 20) << "the tick shows on the face";
            }
        }
    }
}

TEST_F(FaceFixture, SpinArrowsHighlightThePressedOne) {
    UIControl* spin = Make("", CxRect(0, 0, 80, 21));
    spin->SetFaceStyle(UIControl::kFaceSpin | UIControl::kFaceDrawsLabel);
    spin->Draw(target, target.Bounds());
    // H = 21: the arrows start at right + 5 - H = 64, the upper one's base row is 8 with 12 pixels.
    const uint32 upperIdle = At(66, 8);
    const uint32 lowerIdle = At(66, 11);
    EXPECT_NE(At(63, 8), upperIdle);
    spin->SetSpinState(1);
    Clear();
    spin->Draw(target, target.Bounds());
    EXPECT_NE(upperIdle, At(66, 8));
    EXPECT_EQ(lowerIdle, At(66, 11));
    spin->SetSpinState(2);
    Clear();
    spin->Draw(target, target.Bounds());
    EXPECT_EQ(upperIdle, At(66, 8));
    EXPECT_NE(lowerIdle, At(66, 11));
}

// Labels through the font engine: an engine of its own with the built-in faces, dropped afterwards so
// that other tests keep measuring at the fixed pitch.
struct LabelFixture : FaceFixture {
    void SetUp() override {
        FaceFixture::SetUp();
        CxFontEngine::ResetInstance();
        CxFontEngine* engine = CxFontEngine::Instance();
        faces = engine->LoadBuiltinFaces();
        engine->RegisterFunction("system", "Roboto");
    }
    void TearDown() override {
        control.reset();
        CxFontEngine::ResetInstance();
        FaceFixture::TearDown();
    }
    int32 faces = 0;
};

TEST_F(LabelFixture, PopupLabelsAreShortenedToTheFaceAndRestoredWhenTheyFit) {
    if (faces == 0)
        GTEST_SKIP() << "no font faces installed";
    const char* text = "A label far too long for the field";
    UIControl* popup = Make(text, CxRect(0, 0, 90, 24));
    popup->SetFaceStyle(UIControl::kFacePopup | UIControl::kFaceDrawsLabel);
    popup->UpdatePreferredSize();
    popup->Draw(target, target.Bounds());
    EXPECT_TRUE(popup->LabelTruncated());
    const std::string drawn = popup->DrawnLabel();
    ASSERT_GE(drawn.size(), 4u);
    EXPECT_EQ("...", drawn.substr(drawn.size() - 3));
    EXPECT_EQ(0, std::strncmp(text, drawn.c_str(), drawn.size() - 3));
    int32 width = 0, height = 0;
    CxTextLayout(drawn.c_str()).GetSize(&width, &height);
    EXPECT_GT(width, 0);
    EXPECT_LE(float(width), 90 - 10 - 8) << "face width less 10 and the label offset";
    // The label's glyphs are drawn in the button text colour (black in this scheme) over the face.
    int32 dark = 0;
    for (float x = 8; x < 80; ++x)
        for (float y = 2; y < 22; ++y)
            dark += ColorRed(At(x, y)) < 0x80 ? 1 : 0;
    EXPECT_GT(dark, 10);
    popup->ResizeTo(600, 24, false);
    popup->Draw(target, target.Bounds());
    EXPECT_FALSE(popup->LabelTruncated());
    EXPECT_STREQ(text, popup->DrawnLabel());
}

// A shortened label keeps the longest beginning of whole characters whose width and that of "..."
// together fit the room (a popup's face less 10 and its label offset of 8), at every width and on every
// paint: the shortened text is no reason to draw the whole label at the next one.
TEST_F(LabelFixture, AShortenedLabelIsTheLongestBeginningThatFitsWithTheDots) {
    if (faces == 0)
        GTEST_SKIP() << "no font faces installed";
    const std::string text = "Wave Table Pad \xC3\xA9t\xC3\xA9 AVAVA Tokyo";
    const auto width = [](const std::string& s) {
        int32 w = 0, h = 0;
        CxFontEngine* engine = CxFontEngine::Instance();
        engine->MeasureText(s.c_str(), int32(s.size()), engine->DefaultFont(), &w, &h);
        return w;
    };
    UIControl* popup = Make(text.c_str(), CxRect(0, 0, 60, 24));
    popup->SetFaceStyle(UIControl::kFacePopup | UIControl::kFaceDrawsLabel);
    popup->UpdatePreferredSize();
    for (int32 face = 40; face <= 200; ++face) {
        SCOPED_TRACE(face);
        const int32 room = face - 10 - 8;
        std::string expected = text;
        if (width(text) > room) {
            expected.clear();
            for (size_t end = 1; end < text.size(); ++end)
                if ((uint8(text[end]) & 0xC0) != 0x80 && width(text.substr(0, end)) + width("...") <= room)
                    expected = text.substr(0, end);
            expected += "...";
        }
        popup->ResizeTo(float(face), 24, false);
        // Painted again at the same size, it keeps the same text.
        for (int32 paint = 0; paint < 2; ++paint) {
            popup->Draw(target, target.Bounds());
            EXPECT_EQ(expected, popup->DrawnLabel()) << "paint " << paint;
        }
    }
}

// Behind a caption the face starts later, and a long face text still stops before the arrow: no glyph
// ink above or below the arrow's rows, at widths where the text is cut and where it fits.
TEST_F(LabelFixture, ACaptionedPopupsTextStopsBeforeItsArrow) {
    if (faces == 0)
        GTEST_SKIP() << "no font faces installed";
    CxBufferWindow wide(CxRect(0, 0, 320, 30), 4);
    wide.clip = wide.Bounds();
    for (const float width : {200.0f, 160.0f, 320.0f}) {
        SCOPED_TRACE(width);
        FillRect(wide, wide.Bounds(), 0, 0xFF000000);
        UIControl* popup = Make("1 Chord Note Interval Below", CxRect(0, 2, 200, 26));
        popup->SetStyle(UIControl::kSecondLabelLayout);
        popup->SetFaceStyle(UIControl::kFacePopup);
        popup->SetSecondLabel("Interval:");
        popup->SetSizeLimits(10, width, 10, 50, -2, 0);
        popup->UpdatePreferredSize();
        popup->ResizeTo(width, 24, false);
        popup->Draw(wide, wide.Bounds());
        float faceX = 0, faceY = 0, faceWidth = 0, faceHeight = 0;
        popup->GetFaceRect(&faceX, &faceY, &faceWidth, &faceHeight);
        ASSERT_GT(faceX, 0) << "the caption comes first";
        const int32 right = int32(std::min(faceX + faceWidth, width));
        const float top = 2 + faceY, bottom = std::min(top + faceHeight, 26.0f);
        EXPECT_EQ(width < 320, popup->LabelTruncated());
        const int32 arrowTop = int32(std::floor((top + bottom) * 0.5f)) - 2;
        for (int32 y = int32(top) + 2; y < int32(bottom) - 2; ++y) {
            if (y >= arrowTop && y < arrowTop + 4)
                continue;
            const uint32 face = wide.PixelAt(CxPoint(float(right - 2), float(y)));
            for (int32 x = right - 11; x < right - 2; ++x)
                ASSERT_EQ(face, wide.PixelAt(CxPoint(float(x), float(y)))) << "ink at " << x << ", " << y;
        }
    }
}

// A button with a side arrow (the File page's "Templates" and "Recents") is wider by the arrow's room
// and centres its label in the room the arrow leaves: at its preferred width, and wider, no ink of the
// label stands in the arrow's columns or the gap before them.
TEST_F(LabelFixture, ASideArrowButtonsLabelStopsBeforeTheArrow) {
    if (faces == 0)
        GTEST_SKIP() << "no font faces installed";
    const float plainWidth = Make("Templates", CxRect(0, 0, 1, 1))->preferredWidth;
    auto arrowed = [&](const char* label, float width) {
        UIControl* button = Make(label, CxRect(2, 8, 2 + width, 30));
        button->SetStyle(UIControl::kActOnRelease | UIControl::kSideArrow);
        button->UpdatePreferredSize();
        return button;
    };
    const float preferred = arrowed("Templates", 10)->preferredWidth;
    EXPECT_GT(preferred, plainWidth) << "the arrow's room is added";
    for (const float width : {preferred, preferred + 30}) {
        SCOPED_TRACE(width);
        CxBufferWindow labelled(CxRect(0, 0, 160, 40), 4), bare(CxRect(0, 0, 160, 40), 4);
        for (CxBufferWindow* buffer : {&labelled, &bare}) {
            buffer->clip = buffer->Bounds();
            FillRect(*buffer, buffer->Bounds(), 0, 0xFF000000);
        }
        UIControl* button = arrowed("Templates", width);
        button->Draw(labelled, labelled.Bounds());
        EXPECT_FALSE(button->LabelTruncated());
        arrowed("", width)->Draw(bare, bare.Bounds());
        int32 lastInk = -1;
        for (float y = 8; y < 30; ++y)
            for (float x = 0; x < 160; ++x)
                if (labelled.PixelAt(CxPoint(x, y)) != bare.PixelAt(CxPoint(x, y)))
                    lastInk = std::max(lastInk, int32(x));
        ASSERT_GT(lastInk, 0) << "the label is drawn";
        // The arrow of a 22 high face starts at right - 4 - 3; the 2 pixels before it stay clear too.
        EXPECT_LT(float(lastInk), 2 + width - 4 - 3 - 2);
    }
}

TEST_F(LabelFixture, PushButtonSizeFollowsTheMeasuredLabelAndThePaddings) {
    if (faces == 0)
        GTEST_SKIP() << "no font faces installed";
    UIControl* button = Make("Apply", CxRect(0, 0, 1, 1));
    int32 width = 0, height = 0;
    CxTextLayout("Apply").GetSize(&width, &height);
    ASSERT_GT(width, 0);
    const float box = CxFontEngine::Instance()->LineBoxHeight(nullptr, nullptr);
    EXPECT_FLOAT_EQ(float(width) + UIControl::kDefaultHorizontalPadding, button->preferredWidth);
    EXPECT_FLOAT_EQ(box, button->preferredHeight);
    // An explicit horizontal padding replaces the default; -1 leaves the vertical one.
    button->SetPadding(-1, 12);
    button->UpdatePreferredSize();
    EXPECT_FLOAT_EQ(float(width) + 12, button->preferredWidth);
    EXPECT_FLOAT_EQ(box, button->preferredHeight);
}

} // namespace
