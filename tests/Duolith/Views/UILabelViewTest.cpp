#include "Duolith/Views/UILabelView.h"
#include "Duolith/Views/TextMeasure.h"

#include <gtest/gtest.h>

namespace {

// A control that may shrink from 200 to 50 pixels and is 20 high.
UIView* Control() {
    return new UIView(CxRect(0, 0, 1, 1), "control", 0, 50, 200, 20, 20, 0, 0);
}

TEST(UILabelView, StyleZeroPutsTheControlAfterTheTextAndAGap) {
    // Ten characters are 60 pixels at the fixed pitch.
    UILabelView label("0123456789", -1, Control(), 0, nullptr, 0xF30000);
    label.MoveTo(CxPoint(100, 10), false);
    label.LayoutTo(300, 40);
    EXPECT_FLOAT_EQ(68, label.LabelWidth());
    EXPECT_FLOAT_EQ(168, label.Control()->Frame().left);
    EXPECT_FLOAT_EQ(10, label.Control()->Frame().top);
    EXPECT_FLOAT_EQ(200, label.Control()->Frame().Width()) << "held at its maximum";
    EXPECT_TRUE(label.LabelShown());
    EXPECT_FALSE(label.LabelAbove());
}

TEST(UILabelView, NarrowRowsShrinkHideOrLiftTheLabelAsTheStyleAllows) {
    const float text = TextMeasure::Width("0123456789");
    struct Case {
        int32 style;
        float width;
        bool shown, above;
        float controlLeft, controlTop;
        bool reports;
    };
    const Case cases[] = {
        // Room for the column: beside, column 68.
        {0x1, 300, true, false, 68, 0, false},
        // Room for the text but not the gap: the column shrinks to the room.
        {0x1, 50 + text + 4, true, false, text + 4, 0, false},
        // No room for the text: hidden with 0x2, above with 0x4, and the layout reports the change.
        {0x1 | 0x2, 80, false, false, 0, 0, true},
        {0x1 | 0x4, 80, true, true, 0, TextMeasure::kLineHeight + 4, true},
        // Without 0x1 the column never shrinks.
        {0x4, 80, true, false, 68, 0, false},
    };
    for (const Case& c : cases) {
        UILabelView label("0123456789", -1, Control(), c.style, nullptr, 0xF30000);
        label.CalcSizes();
        EXPECT_EQ(c.reports, label.Layout(c.width, 60)) << c.style << " " << c.width;
        EXPECT_EQ(c.shown, label.LabelShown()) << c.style;
        EXPECT_EQ(c.above, label.LabelAbove()) << c.style;
        EXPECT_FLOAT_EQ(c.controlLeft, label.Control()->Frame().left) << c.style;
        EXPECT_FLOAT_EQ(c.controlTop, label.Control()->Frame().top) << c.style;
    }
    // Hidden, the view takes exactly the control's limits.
    UILabelView hidden("0123456789", -1, Control(), 0x3, nullptr, 0xF30000);
    hidden.CalcSizes();
    hidden.Layout(80, 60);
    hidden.CalcSizes();
    EXPECT_FLOAT_EQ(50, hidden.minWidth);
    EXPECT_FLOAT_EQ(200, hidden.maxWidth);
    EXPECT_FLOAT_EQ(20, hidden.maxHeight);
}

TEST(UILabelView, WithoutAControlTheTextIsTheWholeSize) {
    UILabelView label("Alone", -1, nullptr, 0, nullptr, 0xF30000);
    label.CalcSizes();
    label.CalcSizes(); // settled: the same again
    EXPECT_FLOAT_EQ(TextMeasure::Width("Alone"), label.preferredWidth);
    EXPECT_FLOAT_EQ(TextMeasure::Width("Alone"), label.maxWidth);
    EXPECT_FLOAT_EQ(TextMeasure::kLineHeight + 4, label.minHeight);
    EXPECT_FALSE(label.Layout(100, 20));
}

} // namespace
