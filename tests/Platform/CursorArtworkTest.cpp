// The program's own cursor pictures, and that an X server (a private Xvfb) shows them as ARGB cursors.
#include "Platform/CursorArtwork.h"
#include "Platform/NativeWindowX11.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

TEST(CursorArtwork, PencilAndHandAreOpaqueAtTheirHotSpotsAndClearAtTheCorners) {
    struct Case {
        CursorArtwork art;
        int32_t hotX, hotY;
    };
    for (const Case& c : {Case{CursorArtwork::Pencil(), 1, 30}, Case{CursorArtwork::OpenHand(), 15, 15}}) {
        ASSERT_EQ(size_t(CursorArtwork::kSize * CursorArtwork::kSize), c.art.pixels.size());
        EXPECT_EQ(c.hotX, c.art.hotX);
        EXPECT_EQ(c.hotY, c.art.hotY);
        EXPECT_EQ(0xFFu, c.art.pixels[size_t(c.hotY * CursorArtwork::kSize + c.hotX)] >> 24);
        EXPECT_EQ(0u, c.art.pixels[0]);
        int opaque = 0;
        for (uint32_t pixel : c.art.pixels) {
            EXPECT_TRUE((pixel >> 24) == 0 || (pixel >> 24) == 0xFF);
            opaque += (pixel >> 24) == 0xFF;
        }
        // A picture, not a dot or a square.
        EXPECT_GT(opaque, 80);
        EXPECT_LT(opaque, 700);
    }
}

TEST(CursorArtwork, ADragPictureHasRoundedCornersThreeQuartersAlphaAndTheArrowAtTheHotSpot) {
    // A 30 x 40 opaque blue picture inside rows of 32 pixels, held at (6, 4).
    std::vector<uint32_t> rows(size_t(32 * 40), 0xFF2040C0u);
    const CursorImage drag = CursorImage::ForDrag(rows.data(), 30, 40, 32, 6, 4);
    ASSERT_EQ(30, drag.width);
    ASSERT_EQ(40, drag.height);
    ASSERT_EQ(size_t(30 * 40), drag.pixels.size());
    EXPECT_EQ(6, drag.hotX);
    EXPECT_EQ(4, drag.hotY);
    auto at = [&](int32_t x, int32_t y) { return drag.pixels[size_t(y * 30 + x)]; };
    struct Case {
        int32_t x, y;
        uint32_t alpha;
    };
    // Corner pixels are cut away, those inside the rounding keep three quarters of their alpha, as does
    // the picture away from the arrow; the arrow's tip is opaque black.
    for (const Case& c : {Case{0, 0, 0}, Case{29, 0, 0}, Case{0, 39, 0}, Case{29, 39, 0}, Case{2, 2, 0xBF},
                          Case{20, 30, 0xBF}, Case{6, 4, 0xFF}})
        EXPECT_EQ(c.alpha, at(c.x, c.y) >> 24) << c.x << "," << c.y;
    EXPECT_EQ(0x2040C0u, at(20, 30) & 0xFFFFFF);
    EXPECT_EQ(0xFF000000u, at(6, 4));
    // Inside the arrow, below its tip, it is white.
    EXPECT_EQ(0xFFFFFFFFu, at(6 + 2, 4 + 6));
    const CursorImage arrow = CursorImage::Arrow();
    EXPECT_EQ(17, arrow.width);
    EXPECT_EQ(23, arrow.height);
    // Nothing to show: no picture.
    EXPECT_EQ(0, CursorImage::ForDrag(nullptr, 30, 40, 32, 0, 0).width);
    EXPECT_EQ(0, CursorImage::ForDrag(rows.data(), 0, 40, 32, 0, 0).width);
    EXPECT_EQ(0, CursorImage::ForDrag(rows.data(), 40, 40, 32, 0, 0).width);
}

TEST(CursorArtwork, AnXServerShowsThemAsArgbCursors) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    setenv("DISPLAY", server.Display().c_str(), 1);
    {
        NativeWindowX11 window;
        NativeWindowSpec spec;
        spec.frame = NativeRect{0, 0, 60, 40};
        NativeWindowEvents events;
        ASSERT_TRUE(window.Open(spec, &events));
        window.SetCursor(NativeCursor::kPencil);
        EXPECT_TRUE(window.ShowsArtworkCursor());
        window.SetCursor(NativeCursor::kOpenHand);
        EXPECT_TRUE(window.ShowsArtworkCursor());
        window.SetCursor(NativeCursor::kMove);
        EXPECT_FALSE(window.ShowsArtworkCursor());
        // A drag's picture while the drag lasts; one too big for a cursor stays the ordinary pointer.
        std::vector<uint32_t> rows(size_t(300 * 300), 0xFF808080u);
        const CursorImage drag = CursorImage::ForDrag(rows.data(), 48, 24, 300, 4, 4);
        window.SetImageCursor(&drag);
        EXPECT_TRUE(window.ShowsImageCursor());
        window.SetImageCursor(nullptr);
        EXPECT_FALSE(window.ShowsImageCursor());
        const CursorImage huge = CursorImage::ForDrag(rows.data(), 300, 300, 300, 4, 4);
        window.SetImageCursor(&huge);
        EXPECT_FALSE(window.ShowsImageCursor());
        window.Close();
    }
    unsetenv("DISPLAY");
}
