// The envelope preview as drawn in a headless window: bars from the bottom at the value's height, beat
// lines, values held to the view, and nothing but the background for a span of no beats.
#include "App/Inspectors/EnvelopePreviewView.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr int32_t kWidth = 80;
constexpr int32_t kHeight = 40;

struct Preview {
    explicit Preview(float value, float span = 4.0f) {
        ParameterDefinition definition;
        definition.key = "level";
        descriptor.AddParameter(definition, value);
        view = new EnvelopePreviewView("preview", &descriptor, 0, span);
        view->MoveTo(CxPoint(10, 20), false);
        view->ResizeTo(kWidth, kHeight, false);
        window.Add(view);
        window.window->UpdateNow();
        EXPECT_TRUE(UIDriver::WaitIdle(window.window));
        frame = view->Frame();
    }
    // The pixel at the column and the row counted up from the view's bottom row (0).
    uint32_t At(int32_t column, int32_t fromBottom) const {
        return window.native->PresentedPixel(int32_t(frame.left) + column,
                                             int32_t(frame.bottom) - 1 - fromBottom) &
               0xFFFFFF;
    }
    struct Headless {
        Headless() { ::setenv("VELLATONE_PLATFORM", "headless", 1); }
    } headless;
    GeneratorDescriptor descriptor;
    TestWindow window{200, 100};
    EnvelopePreviewView* view = nullptr;
    CxRect frame;
};

constexpr uint32_t kBar = EnvelopePreviewView::kBar & 0xFFFFFF;
constexpr uint32_t kBackground = EnvelopePreviewView::kBackground & 0xFFFFFF;
constexpr uint32_t kLine = EnvelopePreviewView::kBeatLine & 0xFFFFFF;

} // namespace

TEST(EnvelopePreviewView, AHalfValueIsAFlatHalfHeightBarWithALineAtEveryBeat) {
    Preview preview(0.5f);
    ASSERT_EQ(preview.frame.Width(), kWidth);
    // Four beats over 80 columns: beats start at columns 0, 20, 40 and 60.
    for (int32_t column : {5, 33, 79}) {
        EXPECT_EQ(preview.At(column, 0), kBar) << column;
        EXPECT_EQ(preview.At(column, kHeight / 2 - 1), kBar) << column;
        EXPECT_EQ(preview.At(column, kHeight / 2 + 1), kBackground) << column;
    }
    for (int32_t column : {0, 20, 40, 60}) {
        EXPECT_EQ(preview.At(column, kHeight - 1), kLine) << column;
        EXPECT_EQ(preview.At(column, kHeight / 2 + 1), kLine) << column;
    }
    EXPECT_EQ(preview.At(21, kHeight - 1), kBackground);
}

TEST(EnvelopePreviewView, ValuesBeyondTheRangeStayInsideAndNoSpanDrawsTheBackgroundOnly) {
    struct Case {
        float value;
        float span;
        uint32_t top;    // the view's top row, away from the beat lines
        uint32_t bottom; // its bottom row
    };
    const Case cases[] = {
        {3.0f, 4.0f, kBar, kBar},
        {-2.0f, 4.0f, kBackground, kBackground},
        {0.5f, 0.0f, kBackground, kBackground},
    };
    for (const Case& c : cases) {
        Preview preview(c.value, c.span);
        EXPECT_EQ(preview.At(10, kHeight - 1), c.top) << c.value << " over " << c.span;
        EXPECT_EQ(preview.At(10, 0), c.bottom) << c.value << " over " << c.span;
        EXPECT_NE(preview.At(10, kHeight), kBar) << "drawn above the view";
        if (c.span == 0.0f) {
            EXPECT_EQ(preview.At(0, kHeight - 1), kBackground) << "no beat line without a span";
        }
    }
}

// A list lays the graph out at its least size: neither a frame it was given, nor a flag asking for the
// maxima, nor a size rule stretches it.
TEST(EnvelopePreviewView, ItsPreferredSizeIsItsLeastSizeWhateverItsFlagsAndFrame) {
    GeneratorDescriptor descriptor;
    EnvelopePreviewView view("function", &descriptor, 0, 4.0f);
    view.SetSizeLimits(40, 6000, 48, 48, 1.0f, 0);
    view.ResizeTo(300, 60, false);
    view.AddSizeRule(UIView::kRuleFixedWidth, 500);
    const uint32 flags = view.Flags();
    for (uint32 flag : {0u, UIView::kFlagPreferMaximum, UIView::kFlagKeepFrameSize}) {
        view.SetFlags(flags | flag);
        view.UpdatePreferredSize();
        float width = 0, height = 0;
        view.GetPreferredSize(&width, &height);
        EXPECT_EQ(width, 40.0f) << flag;
        EXPECT_EQ(height, 48.0f) << flag;
    }
}
