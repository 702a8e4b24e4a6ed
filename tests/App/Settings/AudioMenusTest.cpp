// The Audio page's buffer and rate menus: their Default entries, a stored size outside the list placed
// in order, and the actual buffer text.
#include "App/Settings/AudioMenus.h"

#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A null item or a null label reads as an empty string, so IndexOfLabel can walk the whole menu
// without building a std::string from null.
std::string LabelAt(const UIMenu& menu, int32 index) {
    const UIMenuItem* item = menu.ItemAt(index);
    return item != nullptr && item->Label() != nullptr ? item->Label() : "";
}

// Empty when no item is marked. A marked item must have a label, as only the item itself is
// checked for null.
std::string Marked(const UIMenu& menu) {
    const UIMenuItem* item = menu.FindMarkedItem();
    return item != nullptr ? item->Label() : "";
}

// Gives the first exact match, or -1 when no entry has that label.
int32 IndexOfLabel(const UIMenu& menu, const char* label) {
    for (int32 i = 0; i < menu.CountItems(); ++i)
        if (LabelAt(menu, i) == label)
            return i;
    return -1;
}

} // namespace

TEST(AudioMenus, BufferMenuOffersTheDefaultAndPlacesOtherSizesInOrder) {
    UIMenu menu;
    // A stored size of 0 selects Default, whose label then carries the figures: 480 * 1000 / 48000
    // = 10 msec, beside the 480 samples.
    FillBufferSizeMenu(&menu, 0, 480 * 1000 / 48000, 480);
    EXPECT_EQ(LabelAt(menu, 0), "Default (10 msec, 480 smpl)");
    EXPECT_EQ(Marked(menu), "Default (10 msec, 480 smpl)");
    EXPECT_EQ(menu.CountItems(), 2 + 23);
    // Starts at a value the menu does not offer, so a message without the field cannot pass for
    // 25.
    int32 fpb = -1;
    menu.ItemAt(IndexOfLabel(menu, "25 msec"))->Message()->FindInt32("fpb", &fpb, 0);
    EXPECT_EQ(fpb, 25);

    UIMenu eleven;
    FillBufferSizeMenu(&eleven, 11, 10, 480);
    // With a size stored, the Default entry loses its figures although 10 and 480 are still passed
    // in.
    EXPECT_EQ(LabelAt(eleven, 0), "Default");
    EXPECT_EQ(IndexOfLabel(eleven, "11 msec"), IndexOfLabel(eleven, "10 msec") + 1);
    EXPECT_EQ(IndexOfLabel(eleven, "12 msec"), IndexOfLabel(eleven, "11 msec") + 1);
    EXPECT_EQ(Marked(eleven), "11 msec");

    UIMenu large;
    FillBufferSizeMenu(&large, 250, 10, 480);
    EXPECT_EQ(IndexOfLabel(large, "250 msec"), IndexOfLabel(large, "200 msec") + 1);
    // 250 is beyond the largest standard size, so its entry ends the menu.
    EXPECT_EQ(IndexOfLabel(large, "250 msec"), large.CountItems() - 1);

    // Below the smallest size there is no entry: Default stays marked.
    UIMenu tiny;
    FillBufferSizeMenu(&tiny, 1, 10, 480);
    EXPECT_EQ(IndexOfLabel(tiny, "1 msec"), -1);
    EXPECT_EQ(Marked(tiny), "Default");
}

TEST(AudioMenus, RateMenuMarksTheStoredRate) {
    UIMenu menu;
    FillSampleRateMenu(&menu, 0, 48000);
    EXPECT_EQ(LabelAt(menu, 0), "Default (48000 Hz)");
    EXPECT_EQ(menu.CountItems(), 2 + 6);
    UIMenu chosen;
    FillSampleRateMenu(&chosen, 96000, 48000);
    EXPECT_EQ(LabelAt(chosen, 0), "Default");
    EXPECT_EQ(Marked(chosen), "96000 Hz");
    UIMenu odd;
    // A rate outside the list leaves Default marked, unlike a buffer size of 11, which gets a
    // marked entry of its own.
    FillSampleRateMenu(&odd, 22050, 48000);
    EXPECT_EQ(Marked(odd), "Default");
}

TEST(AudioMenus, ActualBufferSize) {
    // The text keeps two rounded decimals: 512 * 1000 / 44100 = 11.609..., shown as 11.61.
    EXPECT_STREQ(ActualBufferSizeText(480, 48000).Text(), "480 samples, 10.00 msec");
    EXPECT_STREQ(ActualBufferSizeText(512, 44100).Text(), "512 samples, 11.61 msec");
    // The Default entry uses whole milliseconds.
    UIMenu menu;
    // Integer division drops the fraction, so 11.609... arrives as 11.
    FillBufferSizeMenu(&menu, 0, 512 * 1000 / 44100, 512);
    EXPECT_EQ(LabelAt(menu, 0), "Default (11 msec, 512 smpl)");
}

// Ports pair up in list order and an odd last one stands alone, as out_C does. The client prefix
// goes with its colon, a name without a colon stays whole, and no ports give no labels.
TEST(AudioMenus, PortPairsAreNamedByThePortsWithoutTheirClient) {
    struct Case {
        std::vector<std::string> ports;
        std::vector<std::string> labels;
    };
    for (const Case& c :
         {Case{{}, {}}, Case{{"system:playback_1", "system:playback_2"}, {"playback_1/playback_2"}},
          Case{{"hw:out_L", "hw:out_R", "hw:out_C"}, {"out_L/out_R", "out_C"}},
          Case{{"left", "right"}, {"left/right"}}})
        EXPECT_EQ(PortPairLabels(c.ports), c.labels) << c.ports.size();
}
