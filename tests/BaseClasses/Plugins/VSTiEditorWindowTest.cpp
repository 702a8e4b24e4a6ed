/*
 * Follows a plug-in's editor window from its creation with the instance to its closing, mostly
 * with headless windows and once on a virtual X server. Instances are loaded and released on
 * worker threads while a pump thread serves as the main thread, so window work is posted and done
 * there. Flush waits for posted calls, whereas WaitFor and Eventually cover messages and results
 * that come at a time of their own. The window system, the frame size and the roster are global,
 * so tests put them back.
 */
#include "BaseClasses/Plugins/VSTiEditorWindow.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "Platform/NativeWindowHeadless.h"
#include "tests/BaseClasses/Plugins/TestPlugins.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Collects what editor windows tell the program: closings (to a listener) and forwarded keys.
struct EditorMessages {
    // Guards the two results below, which the main thread writes while the test thread reads.
    std::mutex mutex;
    std::condition_variable arrived;
    int32 closed = 0;
    std::vector<int32> keys;

    static bool OnClosed(void* cookie, CxMessage* /*message*/) {
        auto* messages = static_cast<EditorMessages*>(cookie);
        std::lock_guard<std::mutex> guard(messages->mutex);
        ++messages->closed;
        messages->arrived.notify_all();
        return true;
    }
    static bool OnKey(void* cookie, CxMessage* message) {
        auto* messages = static_cast<EditorMessages*>(cookie);
        // Stays 0 if the message has no such field.
        int32 key = 0;
        message->FindInt32("key", &key);
        std::lock_guard<std::mutex> guard(messages->mutex);
        messages->keys.push_back(key);
        messages->arrived.notify_all();
        return true;
    }
    // The condition runs with the mutex held, so it may read the members but must not lock.
    // Returns false if it still does not hold after ten seconds.
    template <typename Condition> bool WaitFor(Condition condition) {
        std::unique_lock<std::mutex> guard(mutex);
        return arrived.wait_for(guard, std::chrono::seconds(10), condition);
    }
};

// Waits, with a time-out, until the condition holds.
template <typename Condition> bool Eventually(Condition condition) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Returns once the main thread has run everything posted before.
void Flush() {
    // An empty call is posted with the waiting flag set. Calls run in the order they were posted,
    // so its return means the earlier ones are done.
    OnWorker([] { VSTiRoster::RunOnMainThread([](uint64, uint64) {}, 0, 0, true); });
}

// The cast holds only while the headless window system is chosen, so the X server test uses the
// plain NativeWindow instead. Gives null when there is no instance or no window.
NativeWindowHeadless* HeadlessWindow(VSTiInstance* instance) {
    return instance && instance->editorWindow
               ? static_cast<NativeWindowHeadless*>(instance->editorWindow->Window())
               : nullptr;
}

// A main-thread call that holds the main thread until the test opens the gate, then deletes the instance
// there: calls posted meanwhile for the instance run after it is gone.
struct MainThreadGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    VSTiInstance* doomed = nullptr;
};
// The posted call takes just two integers, so the gate reaches it through this global, which has
// to be set before the call is posted.
MainThreadGate* gGate = nullptr;

void HoldThenDeleteCall(uint64, uint64) {
    std::unique_lock<std::mutex> guard(gGate->mutex);
    gGate->entered = true;
    gGate->changed.notify_all();
    // Waiting gives the mutex up, which lets the test thread take it and open the gate. The
    // time-out keeps a failing test from blocking the main thread for good.
    gGate->changed.wait_for(guard, std::chrono::seconds(10), [] { return gGate->open; });
    // The gate is unlocked first, so the instance is not deleted with that mutex held.
    guard.unlock();
    VSTiRoster::Get()->ReleaseInstance(gGate->doomed);
}

class VSTiEditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable must be set before the reset, after which the window system is chosen anew.
        setenv("VELLATONE_PLATFORM", "headless", 1);
        ResetWindowSystem();
    }
    void TearDown() override {
        // The frame size is static and would otherwise carry over into the next test's windows.
        VSTiEditorWindow::SetFrameSize(0, 0);
        VSTiRoster::Delete();
    }
    VSTiInstance* Load(const char* plugin) {
        VSTiInstance* instance = nullptr;
        OnWorker([&] {
            // Leaves out the pause after an editor crash, which would just slow the test down.
            VSTiRoster::Get()->editorCrashPauseMilliseconds = 0;
            instance = VSTiRoster::Get()->InstanceFor(TestPluginPath(plugin).c_str(), true, nullptr, 3);
        });
        return instance;
    }
    void Release(VSTiInstance* instance) {
        OnWorker([&] { VSTiRoster::Get()->ReleaseInstance(instance); });
    }
};

TEST(VSTiEditorWindowSizing, WindowSizesAndForwardedKeys) {
    int32 width = 0;
    int32 height = 0;
    // Without a rectangle the size is 200 x 100, and the frame of 16 x 39 is not added.
    VSTiEditorWindow::WindowSizeFor(nullptr, 16, 39, &width, &height);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 100);
    // The order is top, left, bottom, right, so this is 400 wide and 300 high. With the frame that
    // makes 416 x 339.
    ERect rect{0, 0, 300, 400};
    VSTiEditorWindow::WindowSizeFor(&rect, 16, 39, &width, &height);
    EXPECT_EQ(width, 416);
    EXPECT_EQ(height, 339);
    // A rectangle need not start at 0: the width is 70 - 20 = 50 and the height 90 - (-10) = 100.
    ERect offset{-10, 20, 90, 70};
    VSTiEditorWindow::WindowSizeFor(&offset, 0, 0, &width, &height);
    EXPECT_EQ(width, 50);
    EXPECT_EQ(height, 100);

    struct KeyCase {
        uint32 keySym;
        bool withMask5;
        uint32 ownGroup;
    };
    // Each bit of the mask switches one group of keys. Mask 5 is 1 + 4, so it passes 0x20 and the
    // four keys from 0xff51 to 0xff54. The letter belongs to no group and is not forwarded.
    const KeyCase cases[] = {{0x20, true, 1},     {0xff0d, false, 2},  {0xff51, true, 4},
                             {0xff52, true, 4},   {0xff53, true, 4},   {0xff54, true, 4},
                             {0xff1b, false, 8},  {0xff09, false, 16}, {0xff50, false, 32},
                             {0xff57, false, 32}, {'a', false, 0}};
    for (const KeyCase& key : cases) {
        EXPECT_EQ(VSTiEditorWindow::ForwardsKey(5, key.keySym), key.withMask5) << std::hex << key.keySym;
        EXPECT_FALSE(VSTiEditorWindow::ForwardsKey(0, key.keySym)) << std::hex << key.keySym;
        EXPECT_EQ(VSTiEditorWindow::ForwardsKey(key.ownGroup, key.keySym), key.ownGroup != 0);
    }
}

TEST_F(VSTiEditorWindowTest, EditorOpensHiddenShowsIdlesHidesOnCloseAndClosesWithTheInstance) {
    // Declared before the pump, so it outlives the thread that calls its handlers.
    EditorMessages messages;
    MainThreadPump pump;
    pump.application->AddHandler(kVstEditorClosed, &EditorMessages::OnClosed, &messages);
    pump.application->AddHandler(kVstEditorKey, &EditorMessages::OnKey, &messages);
    // Opened before the instance is loaded, so the counts below include the calls made while
    // loading.
    TestPluginLog log("vt_testeditor");
    auto editorWindowId = reinterpret_cast<unsigned long long (*)()>(log.Symbol("vt_test_editor_window"));
    auto requestSize = reinterpret_cast<long long (*)(int, int)>(log.Symbol("vt_test_request_size"));
    ASSERT_TRUE(editorWindowId && requestSize);

    VSTiInstance* instance = Load("vt_testeditor");
    ASSERT_NE(instance, nullptr);
    VSTiRoster* roster = VSTiRoster::Get();
    NativeWindowHeadless* window = HeadlessWindow(instance);
    ASSERT_NE(window, nullptr);
    // Hidden, of the editor's size, and the plug-in was given this window's id.
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(window->Title(), "VSTi Editor");
    EXPECT_EQ(window->ClientFrame().width, 400);
    EXPECT_EQ(window->ClientFrame().height, 300);
    EXPECT_NE(window->NativeId(), 0u);
    // The handle the plug-in received must be that of the window the host made for it.
    EXPECT_EQ(editorWindowId(), window->NativeId());
    EXPECT_EQ(log.Count(effEditOpen), 1);
    EXPECT_EQ(log.Count(effEditGetRect), 2);
    EXPECT_FALSE(roster->IsEditorShown(instance));

    instance->AddListener(pump.application, nullptr);
    roster->SetMainWindow(pump.application);
    roster->editorKeyMask = 5;
    // Asking twice in a row must do no more than asking once. The count of editor openings further
    // down is still 1.
    OnWorker([&] {
        roster->PostOpenEditor(instance);
        roster->PostOpenEditor(instance);
    });
    Flush();
    EXPECT_TRUE(window->IsVisible());
    EXPECT_TRUE(roster->IsEditorShown(instance));
    EXPECT_EQ(window->Title(), std::string("VSTi Editor (") + instance->effectName.Text() + ")");
    // Idle calls arrive while it is shown.
    EXPECT_TRUE(Eventually([&] { return log.Count(effEditIdle) >= 2; }));

    // Keys reach the main window by the mask; the window's events are delivered on the main thread.
    window->InjectKey(0x20, 0, true, " ");
    // This key is outside mask 5, and the last event in this group is a key release. Neither may
    // be forwarded.
    window->InjectKey(0xff0d, 0, true, "\r");
    window->InjectKey(0xff51, 0, true, "");
    window->InjectKey(0x20, 0, false, "");
    EXPECT_TRUE(messages.WaitFor([&] { return messages.keys.size() >= 2; }));
    // Sent after the keys, so once the closing has been reported a wrongly forwarded key would be
    // in the list too. That is what lets the list be compared exactly.
    window->InjectCloseRequest();
    EXPECT_TRUE(messages.WaitFor([&] { return messages.closed == 1; }));
    {
        std::lock_guard<std::mutex> guard(messages.mutex);
        EXPECT_EQ(messages.keys, (std::vector<int32>{0x20, 0xff51}));
    }
    // The closed message may arrive before the main thread has finished hiding the window.
    Flush();
    EXPECT_FALSE(window->IsVisible());
    EXPECT_FALSE(roster->IsEditorShown(instance));

    // Shown again: the same editor, not opened a second time.
    OnWorker([&] { roster->PostOpenEditor(instance); });
    Flush();
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(log.Count(effEditOpen), 1);

    // The plug-in asks for another size from another thread; the main thread fits the window.
    long long answer = 0;
    OnWorker([&] { answer = requestSize(500, 200); });
    // The plug-in gets its answer at once, while the resizing itself is posted. Hence the flush
    // before the size is read.
    EXPECT_EQ(answer, 1);
    Flush();
    EXPECT_EQ(window->ClientFrame().width, 500);
    EXPECT_EQ(window->ClientFrame().height, 200);

    // Deleting the instance closes the editor and the window.
    Release(instance);
    EXPECT_EQ(log.Count(effEditClose), 1);
    EXPECT_EQ(editorWindowId(), 0u);
    auto open = NativeWindowHeadless::OpenWindows();
    // The window has been deleted, so the old pointer is compared with the list of open windows
    // but not followed.
    EXPECT_EQ(std::find(open.begin(), open.end(), window), open.end());
    // The idle thread ends before the main loop does.
    VSTiRoster::Delete();
}

TEST_F(VSTiEditorWindowTest, DefaultSizeFrameSizingTitleCutAndACrashingEditor) {
    MainThreadPump pump;
    VSTiInstance* plain = Load("vt_testeditornull");
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(HeadlessWindow(plain), nullptr);
    EXPECT_EQ(HeadlessWindow(plain)->ClientFrame().width, 200);
    EXPECT_EQ(HeadlessWindow(plain)->ClientFrame().height, 100);
    // A title is formed once, cut to 255 characters.
    plain->effectName = std::string(300, 'x').c_str();
    OnWorker([&] { VSTiRoster::Get()->PostOpenEditor(plain); });
    Flush();
    // The uncut title would have 13 + 300 + 1 = 314 characters.
    EXPECT_EQ(std::strlen(plain->editorTitle), 255u);
    EXPECT_EQ(HeadlessWindow(plain)->Title().size(), 255u);
    Release(plain);

    // With a frame of 16 x 39 the window is 416 x 339 around the editor's 400 x 300.
    VSTiEditorWindow::SetFrameSize(16, 39);
    // The frame size was set before this load because the window gets its size when the instance
    // is made.
    VSTiInstance* framed = Load("vt_testeditor");
    ASSERT_NE(framed, nullptr);
    EXPECT_EQ(framed->editorWindow->WindowWidth(), 416);
    EXPECT_EQ(framed->editorWindow->WindowHeight(), 339);
    EXPECT_EQ(HeadlessWindow(framed)->ClientFrame().width, 400);
    EXPECT_EQ(HeadlessWindow(framed)->ClientFrame().height, 300);
    Release(framed);
    VSTiEditorWindow::SetFrameSize(0, 0);

    // With the open-editor-on-load setting the window is shown as the instance is made.
    VSTiRoster::Get()->openEditorOnLoad = 1;
    VSTiInstance* shown = Load("vt_testeditor");
    ASSERT_NE(shown, nullptr);
    // No open call was posted and nothing was flushed: the window must be visible as soon as the
    // load returns.
    EXPECT_TRUE(HeadlessWindow(shown)->IsVisible());
    EXPECT_TRUE(VSTiRoster::Get()->IsEditorShown(shown));
    Release(shown);
    // The instance is gone, and its address serves here just as a key to ask with.
    EXPECT_FALSE(VSTiRoster::Get()->IsEditorShown(shown));
    VSTiRoster::Get()->openEditorOnLoad = 0;

    // An editor that crashes while opening: the user is told, the instance works on without an editor.
    TestPluginLog log("vt_testeditorcrash");
    auto editorWindowId = reinterpret_cast<unsigned long long (*)()>(log.Symbol("vt_test_editor_window"));
    VSTiInstance* crashing = Load("vt_testeditorcrash");
    ASSERT_NE(crashing, nullptr);
    // The crash belongs to the editor alone, so the instance still reports status 0.
    EXPECT_EQ(crashing->GetStatus(), 0);
    EXPECT_EQ(pump.WaitForAlert(),
              "libvt_testeditorcrash.so crashed during opening the editor window. Please contact support.");
    EXPECT_EQ(log.Count(effEditOpen), 0);
    EXPECT_EQ(editorWindowId(), 0u);
    ASSERT_NE(HeadlessWindow(crashing), nullptr);
    // With no size from the editor, the window has the default of 200 x 100.
    EXPECT_EQ(HeadlessWindow(crashing)->ClientFrame().width, 200);
    EXPECT_EQ(HeadlessWindow(crashing)->ClientFrame().height, 100);
    // An editor that never opened is not closed.
    Release(crashing);
    EXPECT_EQ(log.Count(effEditClose), 0);
    VSTiRoster::Delete();
}

TEST_F(VSTiEditorWindowTest, OnAnXServerTheEditorGetsARealWindowThatTheMainThreadDrives) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    const char* display = std::getenv("DISPLAY");
    const bool hadDisplay = display != nullptr;
    // Copied into a string because the setenv below may invalidate the pointer getenv returned.
    const std::string savedDisplay = display ? display : "";
    setenv("DISPLAY", server.Display().c_str(), 1);
    // SetUp chose headless windows. With that choice removed, the reset finds the X server through
    // DISPLAY.
    unsetenv("VELLATONE_PLATFORM");
    ResetWindowSystem();
    ASSERT_EQ(CurrentWindowSystem(), WindowSystemKind::kX11);
    {
        // The pump lives in a scope of its own, so its thread has ended before the display
        // variable is changed back.
        MainThreadPump pump;
        TestPluginLog log("vt_testeditor");
        auto editorWindowId = reinterpret_cast<unsigned long long (*)()>(log.Symbol("vt_test_editor_window"));
        auto requestSize = reinterpret_cast<long long (*)(int, int)>(log.Symbol("vt_test_request_size"));
        VSTiInstance* instance = Load("vt_testeditor");
        ASSERT_NE(instance, nullptr);
        ASSERT_NE(instance->editorWindow, nullptr);
        NativeWindow* window = instance->editorWindow->Window();
        EXPECT_NE(window->NativeId(), 0u);
        EXPECT_EQ(editorWindowId(), window->NativeId());
        EXPECT_EQ(log.Count(effEditOpen), 1);

        // Shown, its display events (the size it was given) are delivered during the idle calls.
        OnWorker([&] { VSTiRoster::Get()->PostOpenEditor(instance); });
        // The size comes back from the server as an event at no fixed time, so a flush would not
        // be enough here.
        EXPECT_TRUE(Eventually(
            [&] { return window->ClientFrame().width == 400 && window->ClientFrame().height == 300; }));
        EXPECT_TRUE(Eventually([&] { return log.Count(effEditIdle) >= 2; }));
        OnWorker([&] { requestSize(500, 200); });
        EXPECT_TRUE(Eventually(
            [&] { return window->ClientFrame().width == 500 && window->ClientFrame().height == 200; }));
        Release(instance);
        EXPECT_EQ(log.Count(effEditClose), 1);
        VSTiRoster::Delete();
    }
    // A variable that was not set before is removed again, not left as an empty string.
    if (hadDisplay)
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
    setenv("VELLATONE_PLATFORM", "headless", 1);
    ResetWindowSystem();
}

TEST_F(VSTiEditorWindowTest, CallsThatArriveAfterTheirInstanceIsGoneDoNothing) {
    MainThreadPump pump;
    VSTiInstance* instance = Load("vt_testeditor");
    ASSERT_NE(instance, nullptr);
    OnWorker([&] { VSTiRoster::Get()->PostOpenEditor(instance); });
    Flush();
    ASSERT_TRUE(VSTiRoster::Get()->IsEditorShown(instance));
    MainThreadGate gate;
    gate.doomed = instance;
    gGate = &gate;
    // The call waits for its result, so it needs its own thread. On the test thread it would block
    // before the gate could be opened.
    std::thread holder([] { VSTiRoster::RunOnMainThread(&HoldThenDeleteCall, 0, 0, true); });
    {
        std::unique_lock<std::mutex> guard(gate.mutex);
        // Once the main thread is inside the held call, whatever is posted next must queue up
        // behind it.
        ASSERT_TRUE(gate.changed.wait_for(guard, std::chrono::seconds(10), [&] { return gate.entered; }));
    }
    // Queued behind the held call: a resize, a show, a program and a delayed state for the instance.
    instance->fileName = "Battery.so";
    std::vector<uint8> state(160, 0);
    // The worker is joined before the gate opens, so all four calls are made while the instance
    // still exists and none of them can run before it is deleted.
    OnWorker([&] {
        VSTiRoster::Get()->PostSizeWindow(instance, 640, 480);
        VSTiRoster::Get()->PostOpenEditor(instance);
        VSTiRoster::Get()->PostProgram(instance, 1);
        VSTiRoster::Get()->SetPluginState(instance, state.data(), int32(state.size()));
    });
    {
        std::lock_guard<std::mutex> guard(gate.mutex);
        // Set under the mutex, so the held call cannot miss the change between checking it and
        // going to sleep.
        gate.open = true;
    }
    gate.changed.notify_all();
    // The holder returns after the held call has finished, and by then the instance has been
    // deleted.
    holder.join();
    // The instance is gone, and what was queued for it finds nothing (the sanitizer would see a touch).
    Flush();
    EXPECT_FALSE(VSTiRoster::Get()->ContainsInstance(instance));
    EXPECT_FALSE(VSTiRoster::Get()->IsEditorShown(instance));
    // The gate is a local of this test, so the global must not keep its address.
    gGate = nullptr;
    VSTiRoster::Delete();
}

TEST_F(VSTiEditorWindowTest, NoWindowWithoutAWindowSystemOrForTemporaryInstances) {
    // Temporary instances (instrument files) are loaded without an editor window.
    VSTiInstance* temporary = nullptr;
    OnWorker([&] {
        temporary = VSTiRoster::Get()->InstanceFor(TestPluginPath("vt_testeditor").c_str(), false, nullptr,
                                                   VSTiRoster::kTemporarySilent);
    });
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(temporary->editorWindow.get(), nullptr);
    VSTiRoster::Get()->DeleteInstance(temporary);

    const char* display = std::getenv("DISPLAY");
    const bool hadDisplay = display != nullptr;
    const std::string savedDisplay = display ? display : "";
    // With this setting and no DISPLAY there is no window system to make a window with.
    setenv("VELLATONE_PLATFORM", "none", 1);
    unsetenv("DISPLAY");
    ResetWindowSystem();
    VSTiInstance* instance = Load("vt_testeditor");
    ASSERT_NE(instance, nullptr);
    // The load itself must succeed, with nothing but the window left out.
    EXPECT_EQ(instance->editorWindow.get(), nullptr);
    // Both calls must cope with an instance that has no window. No pump runs in this test.
    VSTiRoster::Get()->PostOpenEditor(instance);
    VSTiRoster::Get()->PostSizeWindow(instance, 10, 10);
    Release(instance);
    // Only the display is put back here, because SetUp sets the platform variable again before
    // each test of this fixture.
    if (hadDisplay)
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    ResetWindowSystem();
}

} // namespace
