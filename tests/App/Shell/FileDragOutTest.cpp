// A written file dragged out of the program: the drag offers that file to other programs under the file
// picture, and a window of the program that takes files gets it when the drag ends over it.
#include "App/Shell/Services/FileDragOut.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIPanelView.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// Drags the file out when pressed, holding the picture at (16, 16).
struct FileSource : UIPanelView {
    FileSource() : UIPanelView(CxRect(0, 0, 100, 100), "filesource", 0xFF606060, 0) {
        SetFlags(Flags() | kFlagMouseHook);
    }
    void MouseDown(CxPoint, uint32, int32, uint32) override {
        started = DragFileOut(Window(), path, CxPoint(16, 16));
    }
    std::string path;
    bool started = false;
};

struct FileTarget : UIPanelView {
    FileTarget() : UIPanelView(CxRect(0, 0, 200, 100), "filetarget", 0xFF404040, 0) {
        AddAcceptedCode(FourCC("_DRP"));
        SetDropCallback([this](UIView*, CxMessage* message) {
            std::lock_guard guard(mutex);
            const char* file = nullptr;
            for (int32 i = 0; message->FindString("file", &file, i) == kCxOk; ++i)
                files.emplace_back(file);
        });
    }
    std::vector<std::string> Files() {
        std::lock_guard guard(mutex);
        return files;
    }
    std::mutex mutex;
    std::vector<std::string> files;
};

TEST(FileDragOut, OffersTheFileUnderItsPictureOutsideAndDropsItOnAWindowThatTakesFiles) {
    const CxBufferWindow& image = FileDragImage();
    ASSERT_EQ(32, int32(image.Width()));
    ASSERT_EQ(32, int32(image.Height()));
    // Transparent around the page, opaque on it.
    const auto* pixels = reinterpret_cast<const uint32*>(image.Pixels());
    EXPECT_EQ(0u, pixels[0] >> 24);
    EXPECT_EQ(0xFFu, pixels[16 * 32 + 8] >> 24);

    TestWindow source(200, 100, "dragsource");
    TestWindow target(200, 100, "droptarget");
    target.window->MoveTo(CxPoint(400, 100));
    ASSERT_TRUE(WaitUntil([&] { return target.window->Frame().left == 400; }));
    auto* from = source.Add(new FileSource());
    from->path = "/music/Vellatone-Bass.mid";
    auto* onto = target.Add(new FileTarget());
    NativeWindowHeadless* native = source.native;
    native->InjectButton(50, 50, 1, true, 0);
    ASSERT_TRUE(WaitUntil([&] { return source.window->IsDragging(); }));
    int32_t width = 0, height = 0, hotX = 0, hotY = 0;
    ASSERT_TRUE(WaitUntil([&] {
        native->ImageCursor(&width, &height, &hotX, &hotY);
        return width == 32;
    }));
    EXPECT_EQ(16, hotX);
    EXPECT_EQ(16, hotY);
    // Over no window of the program: other programs are offered the file.
    native->InjectMotion(220, 50, 0);
    ASSERT_TRUE(WaitUntil([&] { return native->LastDragOut().moves > 0; }));
    EXPECT_EQ(std::vector<std::string>{from->path}, native->LastDragOut().paths);
    // Released over the target window: it takes the file.
    native->InjectMotion(350, 50, 0);
    ASSERT_TRUE(WaitUntil([&] { return native->LastDragOut().left; }));
    native->InjectButton(350, 50, 1, false, 0);
    ASSERT_TRUE(WaitUntil([&] { return onto->Files().size() == 1; }));
    EXPECT_EQ(from->path, onto->Files()[0]);
    ASSERT_TRUE(source.Settle());
    EXPECT_TRUE(from->started);
    EXPECT_FALSE(DragFileOut(source.window, "", CxPoint()));
    EXPECT_FALSE(DragFileOut(nullptr, from->path, CxPoint()));
}

} // namespace
