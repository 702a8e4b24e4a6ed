#include "Duolith/Widgets/UITextView.h"

#include "Duolith/Views/TextMeasure.h"

#include <gtest/gtest.h>

namespace {

TEST(UITextView, SizesItselfToItsTextOrKeepsItsFrame) {
    UITextView fitting(CxRect(0, 0, -1, -1), "t", "Two\nlines here", 0, 0xF30000, 0);
    fitting.UpdatePreferredSize();
    EXPECT_FLOAT_EQ(TextMeasure::Width("lines here"), fitting.preferredWidth);
    EXPECT_FLOAT_EQ(2 * TextMeasure::kLineHeight, fitting.preferredHeight);
    EXPECT_FLOAT_EQ(UIView::kWeightFixed, fitting.weight);
    EXPECT_EQ(0xF30000u, fitting.Color());

    UITextView framed(CxRect(0, 0, 120, 40), "t", "Short", 0, 0xF30000, 0);
    framed.UpdatePreferredSize();
    EXPECT_FLOAT_EQ(120, framed.preferredWidth);
    EXPECT_FLOAT_EQ(40, framed.preferredHeight);
}

TEST(TextMeasure, CountsCharactersNotBytes) {
    EXPECT_FLOAT_EQ(0, TextMeasure::Width(nullptr));
    EXPECT_FLOAT_EQ(2 * TextMeasure::kCharacterWidth, TextMeasure::Width("\xC3\xA9t")); // "e-acute, t"
    EXPECT_FLOAT_EQ(TextMeasure::kLineHeight, TextMeasure::Height(""));
}

} // namespace
