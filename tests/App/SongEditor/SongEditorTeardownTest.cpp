// A song editor going with its window while other threads keep delivering to its context: the
// transport's playhead (an event callback on the raising thread) and the composition's notifications
// (messages on the shared context looper). A delivery that has the view finishes with it before the view
// goes; later ones find no view.
#include "SongEditorFixture.h"

#include "CORVEX/ApplicationKit/Context.h"

namespace {

using SongEditorTeardownTest = SongEditorFixture;

TEST_F(SongEditorTeardownTest, TheEditorGoesWithItsWindowWhileItsContextIsBeingDelivered) {
    Context transport("Transport");
    for (int32 round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        if (round > 0)
            ShowEditor();
        std::atomic<bool> done{false};
        std::atomic<int32> raised{0};
        std::thread raiser([&] {
            CxMessage data(0);
            data.AddBool("live", false);
            while (!done.load()) {
                const int32 n = raised.fetch_add(1);
                transport.RaiseEvent("PlayheadMoved", nullptr, nullptr, 256 * (n % 16), &data, false);
                transport.RaiseEvent("TrackContentsChanged", nullptr, nullptr, 0, nullptr, false);
                // The shared looper's thread delivers these; a few at a time keep its queue short.
                if (n % 8 == 0)
                    transport.PostEvent("FragmentSelectionChanged", nullptr, nullptr, 0, nullptr, false);
                CxMessage relayout(FourCC("Upda"));
                context.PostMessage(&relayout, true, 0);
            }
        });
        // The deliveries reach the view while it is shown.
        ASSERT_TRUE(WaitFor([&] { return raised.load() > 50 && editor->Playhead() > 0; }, 10));
        window.reset();
        EXPECT_EQ(context.EditorView(), nullptr);
        const int32 before = raised.load();
        // And carry on, finding no view, once it has gone.
        EXPECT_TRUE(WaitFor([&] { return raised.load() > before + 50; }, 10));
        done.store(true);
        raiser.join();
    }
    ASSERT_TRUE(
        WaitFor([] { return Context::SharedLooper() == nullptr || Context::SharedLooper()->IsIdle(); }, 10));
}

} // namespace
