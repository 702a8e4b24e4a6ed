// The timeline scale: which beats are numbered at each zoom in bar and beat formats, bar lines counted
// from the signature's start, the region band and the end wedge.
#include "App/SongEditor/TimelineRuler.h"

#include "App/PhraseEditorElement/PianoRollColors.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/UtilityKit/BlendColor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using PianoRollColors::Role;

// The numbered beats among the first `count`, with their texts.
std::vector<std::string> Labels(TimelineScaleSpec spec, int32 from, int32 count) {
    std::vector<std::string> labels;
    for (int32 beat = from; beat < from + count; ++beat) {
        const std::string text = TimelineScaleLabel(spec, beat);
        if (!text.empty())
            labels.push_back(text);
    }
    return labels;
}

TEST(TimelineScale, TheNumberingFollowsTheZoom) {
    struct Case {
        int32 format;
        int32 zoom;
        bool barsOnly;
        int32 from;
        int32 count;
        std::vector<std::string> labels;
    };
    using L = std::vector<std::string>;
    const Case cases[] = {
        // Bars and beats: every beat as bar.beat when there is room, else bar starts, every second bar,
        // every sixteenth.
        {2, 30, false, 4, 3, L{"2.1", "2.2", "2.3"}},
        {2, 30, true, 0, 9, L{"1", "2", "3"}},
        {3, 12, false, 0, 9, L{"1", "2", "3"}},
        {2, 4, false, 0, 17, L{"1", "3", "5"}},
        {2, 2, false, 0, 129, L{"1", "17", "33"}},
        {2, 0, false, 0, 8, L{}},
        // Beats: at zoom 10 the odd numbers to 99, then every fourth.
        {0, 10, false, 94, 12, L{"95", "97", "99", "101", "105"}},
        {0, 30, false, 0, 3, L{"1", "2", "3"}},
        {0, 20, false, 96, 6, L{"97", "98", "99", "100", "102"}},
        {0, 2, false, 0, 41, L{"1", "21", "41"}},
    };
    for (const Case& c : cases) {
        TimelineScaleSpec spec;
        spec.format = c.format;
        spec.zoom = c.zoom;
        spec.barsOnly = c.barsOnly;
        EXPECT_EQ(Labels(spec, c.from, c.count), c.labels) << c.format << " zoom " << c.zoom;
    }
    // In 3/4 begun at beat 1 bars start at beats 1, 4, 7, whatever comes later.
    TimelineScaleSpec waltz;
    waltz.zoom = 12;
    waltz.beatsPerBar = 3;
    waltz.signatureStart = 256;
    EXPECT_EQ(TimelineScaleLabel(waltz, 1), "1");
    EXPECT_EQ(TimelineScaleLabel(waltz, 4), "2");
    EXPECT_EQ(TimelineScaleLabel(waltz, 3), "");
}

class TimelineScaleDraw : public ::testing::Test {
protected:
    TimelineScaleDraw() : target(CxRect(0, 0, 300, 20), 4), layout("1", nullptr, 0xFF000000) {
        target.clip = CxRect(0, 0, 300, 20);
        spec.area = CxRect(0, 0, 280, 20);
        spec.lengthTicks = 16 * 256;
        spec.zoom = 16;
        spec.beatsPerBar = 3;
        // Numbers only at the bar starts, so the lines' pixels stand alone.
        spec.format = 2;
    }
    uint32 At(float x, float y) const { return target.PixelAt(CxPoint(x, y)); }

    CxBufferWindow target;
    CxTextLayout layout;
    TimelineScaleSpec spec;
};

TEST_F(TimelineScaleDraw, BarLinesTheRegionBandAndTheEndWedge) {
    spec.showRegion = true;
    spec.regionStart = 3 * 256;
    spec.regionEnd = 6 * 256;
    spec.endWedge = true;
    DrawTimelineScale(target, spec, layout);
    const uint32 grid = Role(0x07), regionGrid = Role(0x08), background = Role(0x02);
    // Beat 1 is a tick at the bottom quarter; beat 3 starts a bar in the region, beat 6 one outside.
    EXPECT_EQ(At(16, 18), grid);
    EXPECT_EQ(At(16, 10), background);
    EXPECT_EQ(At(48, 6), regionGrid);
    EXPECT_EQ(At(48, 15), grid);
    EXPECT_EQ(At(96, 6), grid);
    // The band covers the top half of the region, beat 3 to beat 6, and nothing outside it.
    EXPECT_NE(At(60, 5), background);
    EXPECT_EQ(At(60, 15), background);
    EXPECT_EQ(At(100, 5), background);
    EXPECT_EQ(At(40, 5), background);
    // The wedge right of the scale: a black edge, then a tinted inside narrowing to its tip.
    EXPECT_EQ(At(280, 10), 0xFF000000u);
    EXPECT_EQ(At(284, 10) & 0xFFFFFF, BlendColor(background, 0x40FFFFFF) & 0xFFFFFF);
    EXPECT_EQ(At(284, 1), At(299, 1)) << "above the wedge nothing is drawn";
}

TEST_F(TimelineScaleDraw, ARegionStartingBeforeTheViewIsBandedFromItsStart) {
    spec.startTick = 4 * 256;
    spec.showRegion = true;
    spec.regionStart = 0;
    spec.regionEnd = 6 * 256;
    spec.focused = true;
    DrawTimelineScale(target, spec, layout);
    const uint32 background = Role(0x02);
    EXPECT_NE(At(1, 9), background);
    EXPECT_NE(At(31, 9), background);
    EXPECT_EQ(At(33, 9), background) << "the region ends at beat 6, two beats in";
    // Focused, the bottom row of the band is the active range colour itself.
    EXPECT_EQ(At(10, 10) & 0xFFFFFF, Role(PianoRollColors::kTimelineSelectedRangeActive) & 0xFFFFFF);
}

} // namespace
