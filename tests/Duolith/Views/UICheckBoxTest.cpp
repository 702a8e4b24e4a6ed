/*
 * Exercises check boxes, disclosure toggles and drop zones on two levels. Some tests build a view
 * on its own and read its style, size and state or compare the pixels it draws; others put it into
 * a TestWindow and press it directly or through the native window. A live window has a thread of
 * its own that also works on the views, which is why the view lock appears here and why an
 * injected click is followed by Settle before its effect is read. The tests that compare styles,
 * marks and triangles run with a freshly built colour scheme installed.
 */
#include "Duolith/Views/UICheckBox.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxFont.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/TextMeasure.h"
#include "Duolith/Views/UIDisclosureToggle.h"
#include "Duolith/Views/UIDropZone.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UITextView.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

// Gives each test its own colour manager with the built scheme. The installed pointer refers to
// the member, so TearDown clears it before the fixture and its manager are destroyed.
struct SchemeFixture : ::testing::Test {
    void SetUp() override {
        manager.BuildScheme();
        ColorManager::Install(&manager);
    }
    void TearDown() override { ColorManager::Install(nullptr); }
    ColorManager manager;
};

using UICheckBoxScheme = SchemeFixture;

TEST_F(UICheckBoxScheme, RadioAndPlainBoxesTakeTheirStylesFacesAndFlags) {
    // The cast fixes the argument's type: a bare 0 is also a null pointer constant and could match
    // a pointer parameter.
    UICheckBox radio("Radio", uint32(0), nullptr, true);
    EXPECT_EQ(0x20u, radio.Style());
    EXPECT_EQ(57u, radio.FaceStyle());
    EXPECT_TRUE(radio.Flags() & 0x4);
    EXPECT_EQ(UIView::kWeightFixed, radio.weight);
    UICheckBox plain("Plain", uint32(0), nullptr, false);
    EXPECT_EQ(1u, plain.Style());
    EXPECT_EQ(51u, plain.FaceStyle());
    EXPECT_FALSE(plain.Flags() & 0x4);
    EXPECT_EQ(0x300000u, plain.Flags() & 0x300000);
    UICheckBox framed(CxRect(0, 0, 80, 20), "box", "Framed", nullptr, nullptr);
    EXPECT_EQ(1u, framed.Style());
    // Captions get a colon unless they have one.
    UICheckBox captioned(60, "Loop", uint32(0), nullptr);
    EXPECT_STREQ("Loop:", captioned.SecondLabel());
    // The caption adds bit 0x200 to the plain box's style of 1 and changes the face style from 51
    // to 58.
    EXPECT_EQ(0x201u, captioned.Style());
    EXPECT_EQ(58u, captioned.FaceStyle());
    UICheckBox colon(60, "Loop:", uint32(0), nullptr);
    EXPECT_STREQ("Loop:", colon.SecondLabel());
}

TEST_F(UICheckBoxScheme, MarksContrastWithTheButtonTextColours) {
    const CxBufferWindow* dark = UICheckBox::DarkMark();
    const CxBufferWindow* light = UICheckBox::LightMark();
    ASSERT_NE(dark, light);
    EXPECT_EQ(12, dark->Width());
    EXPECT_EQ(12, light->Height());
    // A light text colour gets the light mark, a dark one the dark mark; disabled is always dark.
    struct Case {
        uint32 text;
        const CxBufferWindow* off;
    };
    for (const Case c : {Case{0xFFFFFFFF, light}, Case{0xFF000000, dark}}) {
        manager.SetRoleValue(UIControl::kRoleButtonText, c.text);
        // The selected text is black in both rounds, so the on mark stays dark while the off mark
        // follows c.text. Both roles are set before the box is built, so the result does not hang
        // on when the box looks them up.
        manager.SetRoleValue(UIControl::kRoleSelectedButtonText, 0xFF000000);
        UICheckBox box("Box", uint32(0), nullptr, false);
        EXPECT_EQ(c.off, box.OffImage()) << std::hex << c.text;
        EXPECT_EQ(dark, box.OnImage());
        EXPECT_EQ(dark, box.DisabledImage());
    }
    // The light mark is white on transparency; the dark one near-black on faint white.
    EXPECT_EQ(0xFFFFFFFFu, light->PixelAt(CxPoint(11, 1)));
    EXPECT_EQ(0u, light->PixelAt(CxPoint(0, 0)));
    EXPECT_EQ(0xFF1E1C1Du, dark->PixelAt(CxPoint(11, 1)));
    EXPECT_EQ(0x08FFFFFFu, dark->PixelAt(CxPoint(0, 0)));
}

// The toggle's triangle is the lists' expander, in its colour, in the frame inset by 3: a section that
// folds looks like a list row that folds.
TEST_F(UICheckBoxScheme, TheToggleDrawsTheListsExpanderTriangle) {
    for (const bool expanded : {false, true}) {
        UIDisclosureToggle toggle(nullptr, expanded, nullptr);
        toggle.MoveTo(CxPoint(4, 6), false);
        toggle.ResizeTo(17, 17, false);
        CxBufferWindow drawn(CxRect(0, 0, 32, 32), 4), expected(CxRect(0, 0, 32, 32), 4);
        for (CxBufferWindow* buffer : {&drawn, &expected}) {
            buffer->clip = buffer->Bounds();
            FillRect(*buffer, buffer->Bounds(), kFillCopy, 0xFF000000);
        }
        toggle.Draw(drawn, drawn.Bounds());
        // The 17 by 17 frame, inset by 3 on each side, leaves 11 by 11 for the triangle. Both
        // buffers start out black, so any differing pixel comes from the drawing itself.
        CxRect inner = toggle.Frame();
        inner.InsetBy(3, 3);
        DrawDisclosureTriangle(expected, inner, expanded);
        int32 lit = 0, differing = 0;
        for (float y = 0; y < 32; ++y)
            for (float x = 0; x < 32; ++x) {
                lit += expected.PixelAt(CxPoint(x, y)) != 0xFF000000u ? 1 : 0;
                differing += drawn.PixelAt(CxPoint(x, y)) != expected.PixelAt(CxPoint(x, y)) ? 1 : 0;
            }
        // Without this, two buffers that were both left black would also count as equal.
        EXPECT_GT(lit, 10) << expanded;
        EXPECT_EQ(0, differing) << (expanded ? "down" : "right");
    }
}

TEST(UIDisclosureToggle, AClickInsideFlipsMirrorsAndFoldsTheTarget) {
    TestWindow w(100, 100);
    auto* section = w.Add(new UIView(CxRect(0, 30, 100, 90), "section", 0, 1, 6000, 1, 6000, 0, 0));
    section->Hide();
    int32 mirror = -1;
    auto* toggle = w.Add(new UIDisclosureToggle(section, false, &mirror));
    // The section carries this flag once the toggle is built on it; a hidden section then gives
    // its place in a layout to the views after it.
    EXPECT_TRUE(section->Flags() & UIView::kFlagHiddenTakesNoRoom);
    EXPECT_EQ(-1, mirror) << "the initial state is not mirrored";
    {
        std::lock_guard guard(w.window->ViewLock());
        toggle->ResizeTo(16, 16, false);
    }
    // The outer 2 pixels are dead.
    toggle->MouseDown(CxPoint(1, 8), 1, 1, 0);
    // On a side of 16 the live points run from 2 up to but not including 14: x = 1 and x = 14
    // miss, while (2, 2) further down hits.
    toggle->MouseDown(CxPoint(14, 8), 1, 1, 0);
    EXPECT_FALSE(toggle->IsExpanded());
    EXPECT_EQ(-1, mirror);
    toggle->MouseDown(CxPoint(8, 8), 1, 1, 0);
    EXPECT_EQ(1, mirror);
    EXPECT_FALSE(section->IsHidden());
    // -1 stands for a size not yet known, so the next layout measures the section afresh instead
    // of using an old value.
    EXPECT_FLOAT_EQ(-1, section->preferredWidth) << "its sizes are to be computed again";
    toggle->MouseDown(CxPoint(2, 2), 1, 1, 0);
    EXPECT_EQ(0, mirror);
    EXPECT_TRUE(section->IsHidden());
    // One text line high and square.
    UIDisclosureToggle alone(nullptr, true, nullptr);
    // A toggle needs neither a target nor a mirror to be measured.
    alone.UpdatePreferredSize();
    EXPECT_FLOAT_EQ(TextMeasure::kLineHeight, alone.preferredWidth);
    EXPECT_FLOAT_EQ(TextMeasure::kLineHeight, alone.preferredHeight);
}

TEST(UIDropZone, HatchingShowsWhetherTheDraggedMessageIsAccepted) {
    TestWindow w(200, 100);
    auto* zone = w.Add(new UIDropZone("Drop here", FourCC("DRph"), 0, 0, 0));
    zone->MoveTo(CxPoint(20, 20), false);
    zone->ResizeTo(120, 40, false);
    CxMessage phrase(FourCC("DRph"));
    const CxMessage other(FourCC("DRch"));
    struct Step {
        const CxMessage* drag;
        int32 transit;
        CxColor hatch;
    };
    // The steps run in order on one zone, and the fifth relies on that: an exit without a message
    // leaves the red of the step before, and only the exit that carries a message turns it back to
    // grey.
    const Step steps[] = {
        {&phrase, UIView::kTransitEntered, 0xFF44FF44}, {&phrase, UIView::kTransitInside, 0xFF44FF44},
        {&phrase, UIView::kTransitExited, 0xFF999999},  {&other, UIView::kTransitEntered, 0xFFFF4444},
        {nullptr, UIView::kTransitExited, 0xFFFF4444},  {&other, UIView::kTransitExited, 0xFF999999},
    };
    // Moves reach the zone on the window thread under the view lock, as they do here.
    const auto move = [&](int32 transit, const CxMessage* drag) {
        std::lock_guard guard(w.window->ViewLock());
        zone->MouseMoved(CxPoint(30, 30), transit, drag);
        return zone->CurrentHatchColor();
    };
    for (const Step& s : steps)
        EXPECT_EQ(s.hatch, move(s.transit, s.drag)) << s.transit;
    // A drop clears the feedback and reaches the drop function.
    std::vector<uint32> dropped;
    // Recording the message's code shows both that the function was called once and that it was
    // handed the dropped message.
    zone->SetDropCallback([&](UIView*, CxMessage* m) { dropped.push_back(m->what); });
    // Entering first gives the zone a feedback that the drop can then clear.
    move(UIView::kTransitEntered, &phrase);
    zone->MessageDropped(CxPoint(30, 30), &phrase);
    EXPECT_EQ(UIDropZone::kFeedbackNone, zone->Feedback());
    EXPECT_EQ(std::vector<uint32>{FourCC("DRph")}, dropped);
    // The hatching is drawn in the feedback colour.
    move(UIView::kTransitEntered, &other);
    CxBufferWindow buffer(CxRect(0, 0, 200, 100), 4);
    buffer.clip = buffer.Bounds();
    {
        // The window thread may be painting the zone too.
        std::lock_guard guard(w.window->ViewLock());
        zone->Draw(buffer, buffer.Bounds());
    }
    // Hatching leaves gaps, so a stretch of row 22 just inside the zone's corner at (20, 20) is
    // searched, and one pixel in the feedback colour is enough.
    bool red = false;
    for (float x = 22; x < 40 && !red; ++x)
        red = buffer.PixelAt(CxPoint(x, 22)) == 0xFFFF4444u;
    EXPECT_TRUE(red);
}

TEST(UIDropZone, SizesFromItsLabelAndCodesFillFourSlots) {
    // The label's width plus 30, one line plus 6.
    UIDropZone labelled("abcdefg", 1, 2, 0, 3);
    labelled.UpdatePreferredSize();
    EXPECT_FLOAT_EQ(TextMeasure::Width("abcdefg") + 30, labelled.preferredWidth);
    EXPECT_FLOAT_EQ(TextMeasure::kLineHeight + 6, labelled.preferredHeight);
    EXPECT_FLOAT_EQ(labelled.preferredWidth, labelled.minWidth);
    EXPECT_FALSE(labelled.HasSwitch());
    EXPECT_TRUE(labelled.AcceptsCode(3));
    // The 0 passed to the constructor takes no slot: 1, 2 and 3 fill slots 0 to 2, so 4 lands in
    // slot 3 and 5 finds no room and is dropped.
    labelled.AddAcceptedCode(4);
    labelled.AddAcceptedCode(5);
    EXPECT_EQ(4u, labelled.AcceptedCode(3));
    EXPECT_FALSE(labelled.AcceptsCode(5));
    EXPECT_STREQ("Drop Target", labelled.HelpText());
    // Without a label the zone is as wide as it is high, and its maximum width equals the
    // preferred one, so a layout cannot stretch it sideways.
    UIDropZone square(1, 0, 0, 0);
    square.UpdatePreferredSize();
    EXPECT_FLOAT_EQ(TextMeasure::kLineHeight + 6, square.preferredWidth);
    EXPECT_FLOAT_EQ(square.preferredWidth, square.maxWidth);
}

// Measured by the font engine with the built-in faces: the zone is one whole line of its font high plus
// 6, so the label it centres is not cut at the zone's edge.
TEST(UIDropZone, ItsHeightIsAWholeLineOfItsFontSoTheLabelFitsInside) {
    // The engine is shared by the whole process. Resetting it here, before the skip and at the end
    // keeps faces from other tests out of the measurements and these faces out of other tests.
    CxFontEngine::ResetInstance();
    CxFontEngine* engine = CxFontEngine::Instance();
    if (engine->LoadBuiltinFaces() == 0) {
        CxFontEngine::ResetInstance();
        GTEST_SKIP() << "no font faces installed";
    }
    engine->RegisterFunction("system", "Roboto");
    {
        CxFont* font = engine->DefaultFont();
        ASSERT_NE(nullptr, font);
        int32 a = 0, d = 0, l = 0;
        const float line = float(font->GetHeight(&a, &d, &l));
        ASSERT_GT(line, float(a)) << "a line reaches below the baseline";
        UIDropZone labelled("Drop a rhythm pattern here", 1, 0, 0, 0);
        labelled.UpdatePreferredSize();
        EXPECT_FLOAT_EQ(line + 6, labelled.preferredHeight);
        int32 w = 0, h = 0;
        CxTextLayout("Drop a rhythm pattern here").GetSize(&w, &h);
        EXPECT_LE(float(h), labelled.preferredHeight - 2) << "the label stays inside the edge";
        UIDropZone square(1, 0, 0, 0);
        square.UpdatePreferredSize();
        EXPECT_FLOAT_EQ(line + 6, square.preferredHeight);
        EXPECT_FLOAT_EQ(line + 6, square.preferredWidth);
    }
    // The zones lived in the inner scope, so they are gone before the engine they were measured
    // with is reset.
    CxFontEngine::ResetInstance();
}

TEST(UIDropZone, TheSwitchCallsItsFunctionsAndIsReportedOffWhenDestroyedOn) {
    // Declared before the zones because a zone that is destroyed while on still calls switchedOff,
    // which writes here through a reference.
    std::vector<int32> calls; // 1 on, 0 off by a click or SetState, -1 off by destruction
    auto make = [&] {
        auto zone = std::make_unique<UIDropZone>(1, 0, 0, 0);
        zone->switchedOn = [&](UIDropZone*) { calls.push_back(1); };
        zone->switchedOff = [&](UIDropZone*, bool byUser) { calls.push_back(byUser ? 0 : -1); };
        zone->ResizeTo(100, 30, false);
        return zone;
    };
    {
        auto zone = make();
        zone->MouseDown(CxPoint(50, 10), 1, 1, 0); // the left part only shows help
        EXPECT_EQ(0, zone->State());
        // The zone is 100 wide and its switch takes up the right end: x = 85 flips it, x = 50 did
        // not.
        zone->MouseDown(CxPoint(85, 10), 1, 1, 0);
        EXPECT_EQ(1, zone->State());
        zone->SetState(1); // unchanged: nothing
        zone->SetState(0);
        // 5 counts as on and records a second 1. The zone then leaves the scope still on, which
        // records the final -1.
        zone->SetState(5);
    }
    EXPECT_EQ((std::vector<int32>{1, 0, 1, -1}), calls);
    calls.clear();
    {
        auto zone = make();
        zone->SetState(1);
        zone->SetState(0);
    }
    EXPECT_EQ((std::vector<int32>{1, 0}), calls) << "destroyed while off: nothing more";
}

TEST(UIDropZone, APressInTheWindowShowsItsHelpAndOnlyTheRightEdgeFlipsTheSwitch) {
    TestWindow w(200, 100);
    auto* label = new UITextView("", false);
    w.Add(label);
    auto* zone = w.Add(new UIDropZone(1, 0, 0, 0));
    // Both views already belong to the window, so they are placed and set up under the lock.
    w.window->LockViews();
    zone->MoveTo(CxPoint(20, 20), false);
    zone->ResizeTo(100, 30, false);
    zone->SetHelpText("Drop a rhythm here");
    // Makes the label the place where the window shows the help text of a pressed view.
    w.window->SetHelpMode(1, nullptr, label);
    w.window->UnlockViews();
    struct Press {
        int32 x;
        int32 state;
    };
    // The left part, then within 20 pixels of the right edge (120) twice.
    for (const Press& p : {Press{40, 0}, Press{110, 1}, Press{115, 0}}) {
        w.window->LockViews();
        // Emptied before each press, so the text found afterwards must come from that press and
        // not from an earlier one.
        label->SetText("", true);
        w.window->UnlockViews();
        // The click takes the window's own event path in window coordinates and is handled on
        // another thread; Settle waits for that before the label and state are read.
        w.native->InjectClicks(p.x, 30, 1, 1, 0);
        ASSERT_TRUE(w.Settle());
        w.window->LockViews();
        EXPECT_STREQ("Drop a rhythm here", label->Text()) << p.x;
        // The state carries over from press to press: 40 leaves it at 0, 110 turns it on and 115
        // turns it off again.
        EXPECT_EQ(p.state, zone->State()) << p.x;
        w.window->UnlockViews();
    }
}

} // namespace

namespace {

TEST(UIDisclosureToggle, AClickInTheWindowUnfoldsTheSectionAndTheColumnMakesRoomForIt) {
    TestWindow w(200, 200);
    auto* column = new UIView(UIView::kKindColumn, "column", 0, 0);
    column->SetSpacing(0);
    auto* section = new UIView(CxRect(0, 0, 1, 1), "section", 0, 1, 6000, 40, 40, 0, 0);
    auto* below = new UIView(CxRect(0, 0, 1, 1), "below", 0, 1, 6000, 30, 30, 0, 0);
    auto* toggle = new UIDisclosureToggle(section, false, nullptr);
    column->AddChildren(toggle, section, below);
    // The column is not in the window until AddChild below, so up to there the tree can be built
    // and changed without the lock.
    section->Hide();
    w.window->LockViews();
    w.root->AddChild(column);
    // Attached and laid out under one lock, so the window thread cannot get in between the two
    // steps.
    column->LayoutTo(200, 200);
    w.window->UnlockViews();
    // Folded, the section takes no room: the view below follows the toggle at once.
    EXPECT_FLOAT_EQ(16, below->Frame().top);
    w.native->InjectClicks(8, 8, 1, 1, 0);
    ASSERT_TRUE(w.Settle());
    EXPECT_TRUE(toggle->IsExpanded());
    // Unfolding only requests a new layout. The window is updated until no request is pending, so
    // a late relayout cannot move the views while their frames are checked.
    ASSERT_TRUE(WaitUntil([&] {
        w.window->UpdateNow();
        return !w.window->RelayoutPending();
    }));
    w.window->LockViews();
    column->LayoutTo(200, 200);
    w.window->UnlockViews();
    EXPECT_FLOAT_EQ(16, section->Frame().top);
    // The toggle's 16 plus the section's fixed height of 40 put the view below at 56.
    EXPECT_FLOAT_EQ(56, below->Frame().top);
}

} // namespace
