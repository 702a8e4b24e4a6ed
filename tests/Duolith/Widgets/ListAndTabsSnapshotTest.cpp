// What a musician sees of a tree list on a tab page: the tab strip with the selected label over the
// separator, expander triangles, indented rows and a selected row, matched with a golden image
// (VELLATONE_WRITE_GOLDEN=1 writes it anew after a deliberate change of the picture).
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UITabView.h"
#include "Platform/PngImage.h"
#include "WidgetWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class ListAndTabs : public WidgetWindow {};

TEST_F(ListAndTabs, ATreeOnATabPageLooksAsItDid) {
    if (faces == 0)
        GTEST_SKIP() << "no font faces installed";
    auto* tabs = new UITabView(CxRect(0, 0, 240, 160), "tabs", 0);
    auto* list = new UIListView(CxRect(0, 0, 240, 140), "list", 0, nullptr);
    tabs->AddTab("Phrases", list, -1, nullptr);
    tabs->AddTab("Rhythms", new UIPanelView(CxRect(0, 0, 1, 1), "rhythms", 0xFF336699, 0), -1, nullptr);
    UIListItem* verse = list->AddTextItem("Verse", -1, nullptr, nullptr);
    list->AddTextItem("Verse melody", -1, verse, nullptr);
    UIListItem* bass = list->AddTextItem("Verse bass", -1, verse, nullptr);
    UIListItem* chorus = list->AddTextItem("Chorus", -1, nullptr, nullptr);
    list->AddTextItem("Chorus pads", -1, chorus, nullptr);
    chorus->SetExpandedFlag(false);
    Open(tabs, 240, 160);
    {
        std::lock_guard guard(window->ViewLock());
        list->SetAutoUpdate(true);
        list->SelectItem(bass, false, true, false);
    }
    Settle();
    const std::vector<uint8_t> png = native->Snapshot();
    const std::string golden = std::string(VELLATONE_TEST_DATA) + "/windows/ListAndTabs.png";
    if (std::getenv("VELLATONE_WRITE_GOLDEN") != nullptr)
        std::ofstream(golden, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    std::ifstream stored(golden, std::ios::binary);
    const std::vector<uint8_t> expected((std::istreambuf_iterator<char>(stored)),
                                        std::istreambuf_iterator<char>());
    // The pixels, not the file's bytes: goldens written before the encoder compressed still count.
    std::vector<uint32_t> presented, kept;
    ASSERT_TRUE(DecodePng(png.data(), png.size(), &presented, nullptr, nullptr));
    EXPECT_TRUE(DecodePng(expected.data(), expected.size(), &kept, nullptr, nullptr) && presented == kept)
        << "the presented image differs from " << golden;
}

} // namespace
