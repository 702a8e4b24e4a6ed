// Files dropped from another program: one '_DRP' carrying every file in order and the point in client
// coordinates, taken by the view that accepts the code or else by the window's looper.
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/TestWindow.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <climits>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Received {
    std::mutex mutex;
    std::vector<CxMessage> messages;
    size_t Count() {
        std::lock_guard guard(mutex);
        return messages.size();
    }
};

std::vector<std::string> Files(const CxMessage& message) {
    std::vector<std::string> files;
    const char* file = nullptr;
    for (int32 i = 0; message.FindString("file", &file, i) == kCxOk; ++i)
        files.emplace_back(file);
    return files;
}

TEST(UIWindowDrop, TwoFilesGiveOneMessageToTheLooperOrTheAcceptingView) {
    TestWindow w(200, 120);
    Received looper;
    w.window->AddHandler(
        FourCC("_DRP"),
        [](void* cookie, CxMessage* message) {
            auto* received = static_cast<Received*>(cookie);
            std::lock_guard guard(received->mutex);
            received->messages.push_back(*message);
            return true;
        },
        &looper);
    Received view;
    auto* zone = w.Add(new UIPanelView(CxRect(100, 0, 200, 120), "zone", 0xFF404040, 0));
    zone->AddAcceptedCode(FourCC("_DRP"))->SetDropCallback([&](UIView*, CxMessage* message) {
        std::lock_guard guard(view.mutex);
        view.messages.push_back(*message);
    });
    const std::string tooLong(PATH_MAX, 'a');
    w.native->InjectDrop(30, 40, {"/music/a b.mid", tooLong, "/music/Song.qvCOMP"});
    ASSERT_TRUE(WaitFor([&] { return looper.Count() == 1; }));
    EXPECT_EQ((std::vector<std::string>{"/music/a b.mid", "/music/Song.qvCOMP"}), Files(looper.messages[0]));
    EXPECT_EQ(CxPoint(30, 40), looper.messages[0].GetPoint("drop_point"));

    w.native->InjectDrop(150, 10, {"/x.sf2"});
    ASSERT_TRUE(WaitFor([&] { return view.Count() == 1; }));
    EXPECT_EQ((std::vector<std::string>{"/x.sf2"}), Files(view.messages[0]));
    EXPECT_EQ(CxPoint(150, 10), view.messages[0].GetPoint("drop_point"));
    // Nothing usable dropped: no message at all.
    w.native->InjectDrop(30, 40, {tooLong});
    ASSERT_TRUE(w.Settle());
    EXPECT_EQ(1u, looper.Count());
    EXPECT_EQ(1u, view.Count());
}

} // namespace
