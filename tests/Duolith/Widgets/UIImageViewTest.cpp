/*
 * Builds image views from bitmaps of known colours and reads the result back, either from the
 * pixels the view holds for display or from a target buffer it has drawn into. The helpers at the
 * top make a bitmap of one colour and read one pixel of a target. The tests follow a bitmap from
 * being taken, scaled, copied or refused, through cropping, to being drawn blended, copied or
 * scrolled. Where ownership is passed with a true flag, the test leaves deletion to the view; the
 * one bitmap passed with false is deleted by the test itself.
 */
#include "Duolith/Widgets/UIImageView.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/ThreadIdentity.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// An owned bitmap of that size, every pixel the colour.
CxBufferWindow* Bitmap(int32 width, int32 height, uint32 colour) {
    auto* bitmap = new CxBufferWindow(CxRect(0, 0, float(width), float(height)), 4);
    auto* pixels = reinterpret_cast<uint32*>(bitmap->Pixels());
    // Filled as one run of width * height words, which relies on the rows lying directly after one
    // another without padding.
    std::fill(pixels, pixels + size_t(width) * size_t(height), colour);
    return bitmap;
}

uint32 PixelOf(const CxBufferWindow& target, int32 x, int32 y) {
    return target.PixelAt(CxPoint(float(x), float(y)));
}

} // namespace

TEST(UIImageView, ARequestedSizeScalesOnceAndNoSizeKeepsTheBitmapsOwn) {
    UIImageView scaled(CxRect(0, 0, 40, 40), "scaled", Bitmap(64, 64, 0xFF00FF00), true, CxPoint(0, 0),
                       CxRect(), 32, 32);
    EXPECT_EQ(32, scaled.BitmapWidth());
    EXPECT_EQ(32, scaled.BitmapHeight());
    // The 32 x 32 pixels exist nowhere but in the view, so it has to hold them itself.
    EXPECT_TRUE(scaled.OwnsDisplayPixels());
    // The box filter's rounding may take a step off a channel.
    EXPECT_GE((scaled.Pixels()[0] >> 8) & 0xFF, 0xFEu);
    // The mask leaves out green and alpha. The two channels it keeps are zero in every source
    // pixel, so averaging cannot raise them and they can be compared exactly.
    EXPECT_EQ(0u, scaled.Pixels()[0] & 0xFF00FF);

    UIImageView own(CxRect(0, 0, 40, 40), "own", Bitmap(64, 64, 0xFF00FF00), true, CxPoint(0, 0), CxRect(), 0,
                    0);
    EXPECT_EQ(64, own.BitmapWidth());
    // An owned bitmap at its own size is shared, and deleted with the view.
    EXPECT_FALSE(own.OwnsDisplayPixels());
    EXPECT_FALSE(own.CopiesWhenDrawing());

    // The view's size is the frame's, whatever the bitmap's.
    own.UpdatePreferredSize();
    EXPECT_FLOAT_EQ(40, own.preferredWidth);
    EXPECT_FLOAT_EQ(40, own.minHeight);
    EXPECT_FLOAT_EQ(40, own.maxWidth);
}

TEST(UIImageView, ABitmapTheOwnerKeepsIsCopied) {
    CxBufferWindow* kept = Bitmap(4, 3, 0xFF112233);
    UIImageView view(CxRect(0, 0, 4, 3), kept, false);
    EXPECT_TRUE(view.CopiesWhenDrawing());
    EXPECT_TRUE(view.OwnsDisplayPixels());
    // Written after the view was built: a view that shared the bitmap's memory would now show
    // white at index 0.
    reinterpret_cast<uint32*>(kept->Pixels())[0] = 0xFFFFFFFF;
    EXPECT_EQ(0xFF112233u, view.Pixels()[0]);
    // Deleted before the last read, so the pixels must outlive the bitmap. Index 11 is the last of
    // the 4 * 3 pixels.
    delete kept;
    EXPECT_EQ(0xFF112233u, view.Pixels()[11]);
}

TEST(UIImageView, RefusedBitmapsChangeNothingAndAreNotKept) {
    UIImageView view(CxRect(0, 0, 8, 8), "view", Bitmap(2, 2, 0xFF0000FF), true, CxPoint(1, 1), CxRect(), 0,
                     0);
    struct Case {
        CxBufferWindow* bitmap;
        int32 width, height;
    };
    // Owned and refused: deleted by the view (the leak checker would see one kept).
    const Case cases[] = {{Bitmap(8193, 1, 0xFFFFFFFF), 0, 0},
                          {Bitmap(2, 2, 0xFFFFFFFF), 9000, 0},
                          {Bitmap(2, 2, 0xFFFFFFFF), 0, 9000},
                          {new CxBufferWindow(CxRect(0, 0, 2, 2), 1), 0, 0},
                          {nullptr, 0, 0}};
    // One view goes through all the cases, so a change let in by one of them would also show in
    // those after it.
    for (const Case& c : cases) {
        // The origin passed here differs from the (1, 1) the view was built with, so a refusal
        // that still stored the new origin would be noticed.
        EXPECT_FALSE(view.SetBitmap(c.bitmap, true, CxPoint(5, 5), CxRect(), c.width, c.height));
        EXPECT_EQ(2, view.BitmapWidth());
        EXPECT_EQ(0xFF0000FFu, view.Pixels()[0]);
        EXPECT_EQ(CxPoint(1, 1), view.Origin());
    }
}

TEST(UIImageView, ALockKeptToAnotherThreadRefusesANewBitmap) {
    auto* window = new UIWindow(CxRect(0, 0, 20, 20), "image", "Image", 1, UIWindow::kFlagSmallBackBuffer, 0);
    auto* root = new UIPanelView(CxRect(0, 0, 20, 20), "root", 0xFF000000, 0);
    auto* view = new UIImageView(CxRect(0, 0, 8, 8), "view", Bitmap(2, 2, 0xFF0000FF), true, CxPoint(0, 0),
                                 CxRect(), 0, 0);
    root->AddChild(view);
    window->SetRootView(root);
    uint32 other = 0;
    // The thread runs only to supply an identity other than the test's own. It is joined before
    // the value is used, so the write to it has finished.
    std::thread([&] { other = ThreadIdentity::Current(); }).join();
    window->SetLockThread(other);
    EXPECT_FALSE(view->SetBitmap(Bitmap(3, 3, 0xFFFFFFFF), true, CxPoint(0, 0), CxRect(), 0, 0));
    EXPECT_EQ(2, view->BitmapWidth());
    // Zero lifts the restriction. The same call then succeeds, which shows that the lock was the
    // reason for the refusal and not the bitmap.
    window->SetLockThread(0);
    EXPECT_TRUE(view->SetBitmap(Bitmap(3, 3, 0xFFFFFFFF), true, CxPoint(0, 0), CxRect(), 0, 0));
    EXPECT_EQ(3, view->BitmapWidth());
    window->Quit();
}

TEST(UIImageView, DrawsAtTheOriginBlendedOrCopied) {
    CxBufferWindow target(CxRect(0, 0, 30, 30), 4);
    auto clear = [&] {
        auto* pixels = reinterpret_cast<uint32*>(target.Pixels());
        std::fill(pixels, pixels + 900, 0xFF000000u);
        // The clip is set again along with the pixels, so the second draw starts from the same
        // state whatever the first one did to it.
        target.clip = target.Bounds();
    };
    // Half-transparent white: blended it mixes, copied it replaces.
    UIImageView blended(CxRect(10, 10, 20, 20), "b", Bitmap(4, 4, 0x80FFFFFF), true, CxPoint(2, 3), CxRect(),
                        0, 0);
    clear();
    blended.Draw(target, target.Bounds());
    // The frame's corner (10, 10) plus the origin (2, 3) puts the 4 x 4 bitmap at x 12 to 15 and y
    // 13 to 16. This point lies just before its first corner, and (16, 17) just past its last.
    EXPECT_EQ(0xFF000000u, PixelOf(target, 11, 12));
    const uint32 mixed = PixelOf(target, 12, 13);
    // Half of white over black is about 0x80; the bounds leave room for the rounding of the blend.
    EXPECT_GT(mixed & 0xFF, 0x60u);
    EXPECT_LT(mixed & 0xFF, 0xA0u);
    EXPECT_EQ(0xFF000000u, PixelOf(target, 16, 17));

    UIImageView copied(CxRect(10, 10, 20, 20), Bitmap(4, 4, 0x80FFFFFF), true);
    clear();
    copied.Draw(target, target.Bounds());
    // Copying keeps the source's alpha of 0x80 as well. With no origin given the bitmap covers 10
    // to 13 both ways, so (14, 14) is the first point outside.
    EXPECT_EQ(0x80FFFFFFu, PixelOf(target, 10, 10));
    EXPECT_EQ(0x80FFFFFFu, PixelOf(target, 13, 13));
    EXPECT_EQ(0xFF000000u, PixelOf(target, 14, 14));
}

TEST(UIImageView, PixelsGivenAsAnArrayAreCopiedAndMayBeCropped) {
    // Each pixel holds its own index, y * 4 + x, so a cropped result tells which pixels were
    // taken.
    std::vector<uint32> pixels(4 * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint32(i);
    UIImageView whole(CxRect(0, 0, 32, 48), "icon", pixels.data(), 4, 3, 1, CxPoint(0, 16), CxRect(), -1, -1,
                      0, 0);
    pixels[0] = 99;
    EXPECT_EQ(4, whole.BitmapWidth());
    EXPECT_EQ(3, whole.BitmapHeight());
    EXPECT_EQ(0u, whole.Pixels()[0]);
    EXPECT_FLOAT_EQ(16, whole.Origin().y);

    // The crop reaches past the 4 x 3 picture and is cut to it, leaving columns 2 and 3 of rows 1
    // and 2: 1 * 4 + 2 = 6, then 7, 10 and 11.
    UIImageView cropped(CxRect(0, 0, 2, 2), nullptr, pixels.data(), 4, 3, 1, CxPoint(0, 0),
                        CxRect(2, 1, 9, 9), -1, -1, 0, 0);
    EXPECT_EQ((std::vector<uint32>{6, 7, 10, 11}), cropped.Pixels());

    UIImageView none(CxRect(0, 0, 2, 2), nullptr, nullptr, 4, 3, 1, CxPoint(0, 0), CxRect(), -1, -1, 0, 0);
    EXPECT_TRUE(none.Pixels().empty());
    // The array holds only 12 pixels, so the width has to be refused before anything is read from
    // it.
    UIImageView huge(CxRect(0, 0, 2, 2), nullptr, pixels.data(), 100000, 1, 1, CxPoint(0, 0), CxRect(), -1,
                     -1, 0, 0);
    EXPECT_TRUE(huge.Pixels().empty());
}

// Its data is its own size, so a view shown smaller scrolls over its picture: scrolled by 10.6 it draws
// the bitmap 11 pixels further left.
TEST(UIImageView, AScrolledViewDrawsItsBitmapMovedByTheRoundedOffset) {
    CxBufferWindow* bitmap = Bitmap(64, 64, 0xFF000000);
    reinterpret_cast<uint32*>(bitmap->Pixels())[20] = 0xFFFF0000u;
    UIImageView view(CxRect(0, 0, 64, 64), bitmap, true);
    // The preferred size follows the frame, so it is taken while the frame is still 64 x 64. After
    // the resize to 30 there are 34 pixels left to scroll over, enough for 10.6.
    view.UpdatePreferredSize();
    view.ResizeTo(30, 30, false);
    view.ScrollTo(CxPoint(10.6f, 0));
    CxBufferWindow target(CxRect(0, 0, 64, 64), 4);
    auto* pixels = reinterpret_cast<uint32*>(target.Pixels());
    std::fill(pixels, pixels + 64 * 64, 0xFFFFFFFFu);
    target.clip = target.Bounds();
    view.Draw(target, target.Bounds());
    // The marked pixel at x = 20 moves to 20 - 11 = 9. An offset cut down to 10 would leave it at
    // 10.
    EXPECT_EQ(0xFFFF0000u, PixelOf(target, 9, 0));
    EXPECT_EQ(0xFF000000u, PixelOf(target, 20, 0));
}
