// The program's own cursor pictures, and that an X server (a private Xvfb) shows them as ARGB cursors.
#include "Platform/CursorArtwork.h"
#include "Platform/NativeWindowX11.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
        window.Close();
    }
    unsetenv("DISPLAY");
}
