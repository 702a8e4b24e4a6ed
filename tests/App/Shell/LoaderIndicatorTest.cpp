// The custom folders' progress indicator: its frames (spinner and pie), its layer over the browser button
// in a headless window, and the loader that opens it after its pause, with the clock stepped.
#include "App/Shell/Services/LoaderIndicator.h"

#include "App/Shell/Services/CustomLibraryLoader.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Windows/UILayer.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

namespace {

constexpr int32 kSide = 40;

uint32 Alpha(uint32 pixel) {
    return pixel >> 24;
}

struct Frame {
    Frame() : bitmap(CxRect(0, 0, kSide, kSide), 4) {}
    uint32 At(int32 x, int32 y) const { return bitmap.PixelAt(CxPoint(float(x), float(y))); }
    CxBufferWindow bitmap;
};

TEST(LoaderIndicatorTest, APieFillsClockwiseFromTheTopInsideItsRim) {
    struct Case {
        int32 count;
        uint32 right;
        uint32 bottom;
        uint32 left;
    } const kCases[] = {
        {10, LoaderIndicator::kEmpty, LoaderIndicator::kEmpty, LoaderIndicator::kEmpty},
        {13, LoaderIndicator::kFill, LoaderIndicator::kEmpty, LoaderIndicator::kEmpty},
        {16, LoaderIndicator::kFill, LoaderIndicator::kFill, LoaderIndicator::kEmpty},
        {20, LoaderIndicator::kFill, LoaderIndicator::kFill, LoaderIndicator::kFill},
    };
    for (const Case& c : kCases) {
        Frame frame;
        // From 10 records at the start towards the 20 of the last complete load.
        LoaderIndicator::Draw(frame.bitmap, 123456, 10, 20, c.count);
        EXPECT_EQ(frame.At(30, 20), c.right) << c.count;
        EXPECT_EQ(frame.At(20, 30), c.bottom) << c.count;
        EXPECT_EQ(frame.At(10, 20), c.left) << c.count;
        // The rim, and the corners cleared to make the square a disc.
        EXPECT_EQ(frame.At(37, 20), LoaderIndicator::kRim) << c.count;
        EXPECT_EQ(frame.At(0, 0), 0u) << c.count;
        EXPECT_EQ(frame.At(39, 39), 0u) << c.count;
    }
    // A last load that added nothing gives no share to fill (no division by zero).
    Frame empty;
    LoaderIndicator::Draw(empty.bitmap, 0, 10, 10, 10);
    EXPECT_EQ(empty.At(30, 20), LoaderIndicator::kEmpty);
}

TEST(LoaderIndicatorTest, WithoutACountToReachItSpinsOnceEveryTwoSeconds) {
    // A first run (nothing stored) and a folder that grew past the stored count both spin.
    for (const int32 last : {0, 15}) {
        Frame start;
        LoaderIndicator::Draw(start.bitmap, 0, 10, last, 16);
        // The head is straight up: bright just behind it (counter-clockwise), faded just ahead.
        EXPECT_GT(Alpha(start.At(18, 8)), 250u) << last;
        EXPECT_LT(Alpha(start.At(22, 8)), 200u) << last;
        // Half a second on, a quarter turn: the head points right.
        Frame quarter;
        LoaderIndicator::Draw(quarter.bitmap, 500000, 10, last, 16);
        EXPECT_GT(Alpha(quarter.At(32, 18)), 250u) << last;
        EXPECT_LT(Alpha(quarter.At(32, 22)), 200u) << last;
        EXPECT_EQ(quarter.At(0, 0), 0u);
    }
}

struct ButtonWindow {
    ButtonWindow() {
        row = new UIView(UIView::kKindRow, "topbar", -2, 0);
        button = new UIControl("RHY", [](UIControl*) {});
        button->SetName("RHY");
        row->AddChild(button);
        window.Add(row);
        window.window->LockViews();
        row->MoveTo(CxPoint(0, 0), false);
        row->ResizeTo(400, 40, false);
        button->MoveTo(CxPoint(100, 10), false);
        button->ResizeTo(40, 24, false);
        window.window->UnlockViews();
        // Layout may have moved it: the indicator follows the button wherever it is.
        window.window->LockViews();
        corner = CxPoint(button->Frame().left, button->Frame().top);
        window.window->UnlockViews();
    }
    CxPoint LayerPosition(UILayer* layer) {
        CxPoint at(-1, -1);
        window.window->GetLayerInfo(layer, &at, nullptr, nullptr, nullptr);
        return at;
    }
    TestWindow window{400, 200, "indicator"};
    UIView* row = nullptr;
    UIControl* button = nullptr;
    CxPoint corner;
};

TEST(LoaderIndicatorTest, ItsLayerSitsOnTheButtonLeavesWhileTheBarIsHiddenAndGoesWithTheIndicator) {
    ButtonWindow host;
    UIWindow* window = host.window.window;
    const int32 layers = window->CountLayers();
    int32 count = 12;
    std::unique_ptr<LoaderIndicator> indicator = LoaderIndicator::Open(
        window, "RHY", [&] { return count; }, 10, 20);
    ASSERT_NE(indicator, nullptr);
    ASSERT_EQ(window->CountLayers(), layers + 1);
    // Shown with the composition tab only.
    EXPECT_EQ(indicator->Layer()->mask, 1u);
    EXPECT_EQ(host.LayerPosition(indicator->Layer()).x, host.corner.x);
    EXPECT_EQ(host.LayerPosition(indicator->Layer()).y, host.corner.y);

    ASSERT_TRUE(window->LockViews());
    host.row->Hide();
    indicator->Tick(20000);
    window->UnlockViews();
    EXPECT_EQ(host.LayerPosition(indicator->Layer()).y, -100);
    ASSERT_TRUE(window->LockViews());
    host.row->Show();
    indicator->Tick(40000);
    window->UnlockViews();
    EXPECT_EQ(host.LayerPosition(indicator->Layer()).y, host.corner.y);

    indicator.reset();
    EXPECT_EQ(window->CountLayers(), layers);
    // No button of that name: no indicator.
    EXPECT_EQ(LoaderIndicator::Open(
                  window, "PHR", [] { return 0; }, 0, 0),
              nullptr);
}

constexpr const char* kRhythmLine = "name=\"Straight Eighths\"; length=512; group2=\"Basic\"; "
                                    "_startbeat=0,128,256,384; _notelength=64,64,64,64; _level=-1,-3,-2,-3; ";

TEST(LoaderIndicatorTest, AFirstLoadSpinsAndStoresItsCountSoTheNextFillsThePie) {
    TempFolder folder;
    CxSettings store("settings", folder.Path().c_str(), false);
    ::mkdir((folder / "DB").c_str(), 0755);
    ::mkdir((folder / "Custom").c_str(), 0755);
    folder.Write("Custom/Mine.qvRHYT", std::string("#Rhythm Description\r\n") + kRhythmLine + "\r\n");
    auto library = std::make_unique<RhythmDB>((folder / "DB").c_str(), RhythmDB::kFactoryFile);
    gRhythmDB = library.get();
    ButtonWindow host;
    UIWindow* window = host.window.window;
    const int32 layers = window->CountLayers();
    CustomLibraryLoader& loader = CustomLibraryLoader::Rhythms();
    struct Seen {
        int32 start = -1;
        int32 last = -1;
        bool layer = false;
    } seen;
    loader.SetIndicatorHook([&](CustomLibraryLoader& running) -> std::shared_ptr<void> {
        seen.start = running.StartCount();
        seen.last = running.LastCount();
        std::shared_ptr<LoaderIndicator> indicator = LoaderIndicator::Open(
            window, "RHY", [&running] { return running.CurrentCount(); }, seen.start, seen.last);
        seen.layer = indicator != nullptr && window->CountLayers() == layers + 1;
        return indicator;
    });
    CxManualClock clock;
    const int32 factory = library->CountRecords();

    for (int32 run = 0; run < 2; ++run) {
        seen = Seen();
        loader.Start(folder / "Custom", &store);
        ASSERT_TRUE(WaitFor([&] { return loader.IsRunning(); }));
        EXPECT_EQ(seen.start, -1) << "no indicator before the pause";
        clock.Advance(CustomLibraryLoader::kPauseMicros);
        ASSERT_TRUE(WaitFor([&] { return !loader.IsRunning(); }));
        loader.Stop(&store);
        EXPECT_TRUE(seen.layer) << run;
        EXPECT_EQ(window->CountLayers(), layers) << "the layer closes with the load";
        EXPECT_EQ(seen.start, factory) << run;
        EXPECT_EQ(store.GetInt32("lastrhreccnt", -1), factory + 1) << run;
        Frame frame;
        LoaderIndicator::Draw(frame.bitmap, 0, seen.start, seen.last, factory + 1);
        if (run == 0) {
            // Nothing stored yet: the spinner.
            EXPECT_EQ(seen.last, 0);
            EXPECT_LT(Alpha(frame.At(10, 20)), 255u);
        } else {
            // The stored count is reached as the last file is read: a full pie.
            EXPECT_EQ(seen.last, factory + 1);
            EXPECT_EQ(frame.At(10, 20), LoaderIndicator::kFill);
        }
        library->UnloadCustomFolder();
    }
    loader.SetIndicatorHook(nullptr);
    gRhythmDB = nullptr;
}

} // namespace
