// A window's in-place edit driven through injected input: how it ends, what its callbacks hear, and that
// each edit completes exactly once.
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/UIEditBox.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/ClipboardHeadless.h"
#include "support/TextInput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace textinput;

// Its alpha is full, so a presented pixel with its alpha forced to 0xFF can be compared with it on
// colour alone.
constexpr uint32 kRootColour = 0xFF204060;
// Spans x 20 to 220 and y 30 to 50. The tests aim by these numbers: (100, 40) is inside, while
// (100, 80), (250, 80) and layers placed at (240, 70) are clear of it.
const CxRect kBox(20, 30, 220, 50);

// What the callbacks of the edits heard.
struct Heard {
    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> completions;
    // The character is kept as an int so that a failed comparison prints a number; coming from a
    // uint8, a lead byte such as 0xC3 stays 195 and does not turn negative.
    std::vector<std::pair<std::string, int>> changes;
    int32 keyMessages = 0;

    // The returned callback holds a pointer to this object, so the object has to outlive any edit
    // started with it.
    UIWindow::TextEditCompletion Completion() {
        return [this](CxString text, bool accepted) {
            std::lock_guard guard(mutex);
            completions.emplace_back(text.Text(), accepted);
        };
    }
    UIWindow::TextEditChange Change() {
        return [this](CxString text, uint8 character) {
            std::lock_guard guard(mutex);
            changes.emplace_back(text.Text(), int(character));
        };
    }
    size_t CompletionCount() {
        std::lock_guard guard(mutex);
        return completions.size();
    }
};

// A 300 x 100 headless window at the screen's origin, so client and screen coordinates agree.
struct EditWindow {
    EditWindow() {
        window = new UIWindow(CxRect(0, 0, 300, 100), "edit", "Edit", 1, UIWindow::kFlagSmallBackBuffer, 0);
        auto* root = new UIPanelView(CxRect(0, 0, 300, 100), "root", kRootColour, 0);
        // The root asks for the window's own 300 x 100, so that fitting window and root to each
        // other leaves the coordinates used by the tests valid.
        root->SetPreferredSize(300, 100);
        window->SetRootView(root);
        // Counts the key presses that get as far as the looper. Keys taken by an open edit box
        // must not show up here, which is how the tests tell who received a key.
        window->AddHandler(
            kKeyDownMessage,
            [](void* cookie, CxMessage*) {
                auto* heard = static_cast<Heard*>(cookie);
                std::lock_guard guard(heard->mutex);
                ++heard->keyMessages;
                return true;
            },
            &heard);
        window->Show();
        window->ResizeTo(300, 100);
        window->UpdateNow();
        // Native() is read after Show, once there is a native window to drive. The cast yields
        // null for any other kind of window.
        native = dynamic_cast<NativeWindowHeadless*>(window->Native());
    }
    // Quit also deletes the window. It runs in the destructor's body, before the members are
    // destroyed, so a callback made during the shutdown still finds heard alive. It also covers
    // tests that an ASSERT ends early.
    ~EditWindow() { window->Quit(); }
    // Returns the edit's serial, which AbandonTextEdit and OpenTextEditSerial work with; the tests
    // take 0 to mean that no edit was started.
    uint64 Start(const char* text) {
        return window->StartTextEdit(kBox, text, heard.Completion(), heard.Change(), false, nullptr, false);
    }
    // Injected input is handled asynchronously, so tests call this before checking its effects. An
    // empty event queue is not enough, because the mouse worker may still be busy with a press or
    // motion; both must be idle at the same moment.
    bool Settle() const {
        return WaitFor([this] { return native->PendingEvents() == 0 && window->MouseWorkerIdle(); });
    }
    int32 KeyMessages() {
        std::lock_guard guard(heard.mutex);
        return heard.keyMessages;
    }

    UIWindow* window = nullptr;
    NativeWindowHeadless* native = nullptr;
    Heard heard;
};

TEST(UIWindowTextEdit, EnterFocusLossAndAPressElsewhereCommitEscapeDoesNot) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing and
        // get their window as an argument.
        void (*end)(EditWindow&);
        bool accepted;
    };
    const Case cases[] = {
        {"Enter", [](EditWindow& w) { Key(w.native, kReturn, 0, "\r"); }, true},
        {"focus loss", [](EditWindow& w) { w.native->InjectActivation(false); }, true},
        {"press elsewhere", [](EditWindow& w) { w.native->InjectClicks(250, 80, 1, 1, 0); }, true},
        {"Escape", [](EditWindow& w) { Key(w.native, kEscape, 0, "\x1B"); }, false},
    };
    for (const Case& c : cases) {
        // A new window per case keeps completions, key counts and focus from carrying over into
        // the next one.
        EditWindow w;
        ASSERT_NE(nullptr, w.native);
        ASSERT_NE(0u, w.Start("old"));
        EXPECT_EQ(UIWindow::kTextEditOpen, w.window->TextEditState());
        // The initial text starts out selected, so typing replaces it: the result is "Lead", not
        // "oldLead".
        TypeText(w.native, "Lead");
        ASSERT_TRUE(w.Settle());
        EXPECT_STREQ("Lead", w.window->GetEditText().Text()) << c.name;
        c.end(w);
        // Everything injected has been handled before the count is taken, so a second completion
        // caused by the same input would be counted too.
        ASSERT_TRUE(w.Settle());
        ASSERT_EQ(1u, w.heard.CompletionCount()) << c.name;
        EXPECT_EQ("Lead", w.heard.completions[0].first) << c.name;
        EXPECT_EQ(c.accepted, w.heard.completions[0].second) << c.name;
        EXPECT_EQ(UIWindow::kTextEditNone, w.window->TextEditState()) << c.name;
        EXPECT_STREQ("", w.window->GetEditText().Text());
        // The box had the keys: the looper got none of them, and gets keys again now.
        Key(w.native, 'q', 0, "q");
        // Waits for the looper to deliver the 'q', then settles before the exact count. A total of
        // 1 means that neither the four typed letters nor the key that ended the edit got through.
        ASSERT_TRUE(WaitFor([&] { return w.KeyMessages() >= 1; }));
        ASSERT_TRUE(w.Settle());
        EXPECT_EQ(1, w.KeyMessages()) << c.name;
    }
}

TEST(UIWindowTextEdit, EveryCharacterReachesTheChangeCallbackTabAsNineAndAPasteAsZero) {
    EditWindow w;
    // The clipboard is one shared instance, so its text is set here and not left to whatever an
    // earlier test put there.
    ClipboardHeadless::Instance()->SetText(Clipboard::Selection::kClipboard, "Pad");
    w.Start("");
    TypeText(w.native, "a\xC3\xA9");
    Key(w.native, kTab, 0, "\t");
    ControlKey(w.native, 'V');
    Key(w.native, kBackSpace, 0, "\b");
    Key(w.native, kLeft); // moves the caret: no character
    ASSERT_TRUE(w.Settle());
    // Six keys give five changes. The two-byte é is one change reported by its first byte, 0xC3;
    // Tab reports 9 but leaves the text alone; the paste adds "Pad" in one step; Backspace reports
    // 8 after taking the "d"; Left reports nothing.
    const std::vector<std::pair<std::string, int>> expected = {
        {"a", 'a'}, {"a\xC3\xA9", 0xC3}, {"a\xC3\xA9", 9}, {"a\xC3\xA9Pad", 0}, {"a\xC3\xA9Pa", 8}};
    EXPECT_EQ(expected, w.heard.changes);
    EXPECT_EQ(0u, w.heard.CompletionCount());
}

TEST(UIWindowTextEdit, StartingAnotherEditAcceptsTheOpenOneFirst) {
    EditWindow w;
    const uint64 first = w.Start("one");
    TypeText(w.native, "two");
    ASSERT_TRUE(w.Settle());
    // A separate record shows which edit a completion belongs to. It is destroyed before w, so the
    // second edit has to be over by the end of the test.
    Heard second;
    const uint64 next =
        w.window->StartTextEdit(kBox, "three", second.Completion(), second.Change(), true, nullptr, true);
    EXPECT_NE(first, next);
    // There is no Settle before this check: the first edit's completion must have run by the time
    // StartTextEdit returns.
    ASSERT_EQ(1u, w.heard.CompletionCount());
    EXPECT_EQ((std::pair<std::string, bool>{"two", true}), w.heard.completions[0]);
    EXPECT_STREQ("three", w.window->GetEditText().Text());
    // The first edit's owner can no longer end the second.
    w.window->AbandonTextEdit(first);
    EXPECT_EQ(next, w.window->OpenTextEditSerial());
    // Ends the edit unaccepted. The completion still gets the current text, "three", along with
    // false, so it is up to the callback to discard it.
    w.window->EndTextEdit(false);
    w.window->EndTextEdit(true); // nothing open: nothing more happens
    ASSERT_EQ(1u, second.CompletionCount());
    EXPECT_EQ((std::pair<std::string, bool>{"three", false}), second.completions[0]);
    EXPECT_EQ(1u, w.heard.CompletionCount());
}

TEST(UIWindowTextEdit, ACompletionThatStartsTheNextEditCompletesOnceAndLeavesTheNextOpen) {
    EditWindow w;
    std::mutex mutex;
    std::vector<std::string> completed;
    int32 depth = 0;
    // Declared before it is assigned so that the lambda can capture it by reference and pass
    // itself on as the next edit's completion.
    std::function<void(CxString, bool)> chain;
    chain = [&](CxString text, bool) {
        int32 level = 0;
        {
            // The lock covers just the bookkeeping. It is released before the calls into the
            // window, since a completion run from inside them would need this non-recursive mutex
            // again. level keeps this call's own depth for use after the release.
            std::lock_guard guard(mutex);
            completed.push_back(text.Text());
            level = ++depth;
        }
        // Ending again from inside the completion finds the edit closing and does nothing.
        w.window->EndTextEdit(true);
        // Levels 1 and 2 start "next 1" and "next 2"; level 3 starts nothing, so the chain stops
        // after three completions.
        if (level < 3)
            w.window->StartTextEdit(kBox, CxString("next %d", level).Text(), chain, nullptr, false, nullptr,
                                    false);
    };
    w.window->StartTextEdit(kBox, "first", chain, nullptr, false, nullptr, false);
    Key(w.native, kReturn, 0, "\r");
    ASSERT_TRUE(w.Settle());
    // Each Enter completes exactly the edit that is open; the completion's own start is not ended by it.
    {
        std::lock_guard guard(mutex);
        EXPECT_EQ((std::vector<std::string>{"first"}), completed);
    }
    EXPECT_EQ(UIWindow::kTextEditOpen, w.window->TextEditState());
    EXPECT_STREQ("next 1", w.window->GetEditText().Text());
    // Both Enters are queued without settling in between. The second one completes "next 2" only
    // if the first one's completion has already opened it when that key is handled.
    Key(w.native, kReturn, 0, "\r");
    Key(w.native, kReturn, 0, "\r");
    ASSERT_TRUE(w.Settle());
    std::lock_guard guard(mutex);
    EXPECT_EQ((std::vector<std::string>{"first", "next 1", "next 2"}), completed);
    EXPECT_EQ(UIWindow::kTextEditNone, w.window->TextEditState());
}

TEST(UIWindowTextEdit, AStartFromAnotherThreadWaitsForAClosingEditsCompletion) {
    EditWindow w;
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false, release = false;
    std::vector<std::string> order;
    w.window->StartTextEdit(
        kBox, "slow",
        [&](CxString, bool) {
            std::unique_lock guard(mutex);
            inside = true;
            changed.notify_all();
            // Waiting releases the mutex, so the test can see inside and later set release while
            // the edit is held in its completion.
            changed.wait(guard, [&] { return release; });
            order.push_back("first completed");
        },
        nullptr, false, nullptr, false);
    Key(w.native, kReturn, 0, "\r");
    {
        // Waits for the flag and not for Settle, because handling of the Enter cannot finish while
        // the completion is blocked.
        std::unique_lock guard(mutex);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return inside; }));
    }
    EXPECT_EQ(UIWindow::kTextEditClosing, w.window->TextEditState());
    std::thread starter([&] {
        w.window->StartTextEdit(kBox, "second", nullptr, nullptr, false, nullptr, false);
        // Locked only after StartTextEdit has returned. Holding the mutex during that call would
        // deadlock: the call waits for the completion, which needs the mutex to wake up and
        // finish.
        std::lock_guard guard(mutex);
        order.push_back("second started");
    });
    {
        std::lock_guard guard(mutex);
        release = true;
        changed.notify_all();
    }
    starter.join();
    ASSERT_TRUE(w.Settle());
    EXPECT_EQ((std::vector<std::string>{"first completed", "second started"}), order);
    EXPECT_STREQ("second", w.window->GetEditText().Text());
}

// The completion runs in the edited field: a pop-up holding it that another thread closes meanwhile (a
// press opening the next pop-up) is taken out of the window at once but deleted only once the completion
// has returned, so the field never finds itself freed under its own completion.
TEST(UIWindowTextEdit, AViewTakenAwayWhileACompletionRunsIsDeletedOnlyOnceItEnds) {
    // Reports its own destruction through a flag outside the view, which can still be read once
    // the view is gone. The flag is atomic because the deletion may happen on another thread.
    struct Watched : UIPanelView {
        explicit Watched(std::atomic<bool>* deleted)
            : UIPanelView(CxRect(0, 0, 50, 20), "watched", 0, 0), deleted(deleted) {}
        ~Watched() override { deleted->store(true); }
        std::atomic<bool>* deleted;
    };
    EditWindow w;
    std::atomic<bool> deleted{false};
    auto* popup = new Watched(&deleted);
    // The view lock is needed to change the tree of a window that is already running.
    ASSERT_TRUE(w.window->LockViews());
    w.window->RootView()->AddChild(popup);
    w.window->UnlockViews();
    std::mutex mutex;
    std::condition_variable changed;
    // deletedInside starts as true, so the last check fails unless the completion really ran to
    // its end and saw the view alive.
    bool inside = false, release = false, deletedInside = true;
    w.window->StartTextEdit(
        kBox, "typed",
        [&](CxString, bool) {
            std::unique_lock guard(mutex);
            inside = true;
            changed.notify_all();
            changed.wait(guard, [&] { return release; });
            // Read after the release, which comes after closer has been joined: by then the view
            // has been removed and handed over for deletion, and it must still exist.
            deletedInside = deleted.load();
        },
        nullptr, false, nullptr, false);
    Key(w.native, kReturn, 0, "\r");
    {
        std::unique_lock guard(mutex);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return inside; }));
    }
    std::thread closer([&] {
        ASSERT_TRUE(w.window->LockViews());
        w.window->RootView()->RemoveChild(popup);
        // RemoveChild only takes the view out of the tree; this hands it to the window, which
        // decides when it can be deleted.
        UIWindow::DeleteRemoved(w.window, popup);
        w.window->UnlockViews();
    });
    // The join returns while the completion is still blocked, so closing the pop-up does not wait
    // for it.
    closer.join();
    EXPECT_FALSE(deleted.load()) << "deleted while the completion ran";
    {
        std::lock_guard guard(mutex);
        release = true;
        changed.notify_all();
    }
    ASSERT_TRUE(WaitFor([&] { return deleted.load(); }));
    EXPECT_FALSE(deletedInside);
}

TEST(UIWindowTextEdit, TheBoxIsDrawnOverTheViewsWhileOpenAndPressesInsideItMoveTheCaret) {
    EditWindow w;
    w.Start("abcdef");
    ASSERT_TRUE(w.window->UpdateNow());
    // Text starts 2 units inside the box, at x = 22, and takes 6 units a character. So x = 25 lies
    // in the selected "a", and x = 200 is far beyond the end of "abcdef" at 58.
    EXPECT_EQ(UIEditBox::kSelectionColor, w.native->PresentedPixel(25, 40)); // the text starts selected
    EXPECT_EQ(UIEditBox::kBackgroundColor, w.native->PresentedPixel(200, 40));
    // A press inside the box keeps the edit open and places the caret (6 units a character).
    w.native->InjectClicks(22 + 6 * 2 + 1, 40, 1, 1, 0);
    ASSERT_TRUE(w.Settle());
    std::shared_ptr<UIEditBox> box = w.window->TextEditBox();
    ASSERT_NE(nullptr, box);
    EXPECT_EQ(2, box->Caret());
    // Anchor and caret coincide, so the press has dropped the initial selection and the "X" is
    // inserted instead of replacing the text.
    EXPECT_EQ(2, box->Anchor());
    TypeText(w.native, "X");
    ASSERT_TRUE(w.Settle());
    EXPECT_STREQ("abXcdef", w.window->GetEditText().Text());
    ASSERT_TRUE(w.window->UpdateNow());
    // The caret now follows "abX", three characters in, at x = 22 + 18 = 40.
    EXPECT_EQ(UIEditBox::kCaretColor, w.native->PresentedPixel(22 + 6 * 3, 40));
    w.window->EndTextEdit(true);
    ASSERT_TRUE(w.window->UpdateNow());
    EXPECT_EQ(kRootColour, w.native->PresentedPixel(200, 40) | 0xFF000000);
}

TEST(UIWindowTextEdit, ALayerClosingEndsTheEditAcceptedAndTheIBeamShowsOnlyOverTheBox) {
    EditWindow w;
    UILayer* layer = w.window->AddLayer(new UIPanelView(CxRect(0, 0, 40, 20), "pop", 0xFF00FF00, 0),
                                        CxPoint(240, 70), 1.0f, 0, 0, false);
    ASSERT_NE(nullptr, layer);
    w.Start("kept");
    w.native->InjectMotion(100, 40, 0);
    ASSERT_TRUE(w.Settle());
    EXPECT_EQ(NativeCursor::kIBeam, w.window->CurrentCursor());
    w.native->InjectMotion(100, 80, 0);
    ASSERT_TRUE(w.Settle());
    EXPECT_EQ(NativeCursor::kArrow, w.window->CurrentCursor());
    // The pointer goes back over the box and stays there, so the cursor change checked at the end
    // has to come from the box disappearing, not from a motion.
    w.native->InjectMotion(100, 40, 0);
    ASSERT_TRUE(w.Settle());
    w.window->RemoveLayer(layer, true);
    ASSERT_TRUE(w.Settle());
    ASSERT_EQ(1u, w.heard.CompletionCount());
    EXPECT_EQ((std::pair<std::string, bool>{"kept", true}), w.heard.completions[0]);
    // The box has gone from under the pointer: the arrow is back.
    EXPECT_TRUE(WaitFor([&] { return w.window->CurrentCursor() == NativeCursor::kArrow; }));
}

// A notice that fades out on its own (the layer its closing animation ends) is no reason to end what
// is being typed: the edit stays open, unheard, and takes the next keys.
TEST(UIWindowTextEdit, ALayerItsClosingAnimationEndsLeavesTheEditOpen) {
    EditWindow w;
    UILayer* notice = w.window->AddLayer(new UIPanelView(CxRect(0, 0, 40, 20), "notice", 0xFF00FF00, 0),
                                         CxPoint(240, 70), 1.0f, UILayer::kFlagMouseTransparent, 0, false);
    ASSERT_NE(nullptr, notice);
    w.Start("Dm");
    ASSERT_EQ(UIWindow::kTextEditOpen, w.window->TextEditState());
    ASSERT_NE(nullptr, w.window->AnimateLayer(notice, 1000, true, 1, 0, false, false, CxRect(), CxRect(),
                                              true, true, false));
    // Waits until the animation has really removed the layer; checked any earlier, the edit would
    // be open merely because nothing had closed yet.
    ASSERT_TRUE(WaitFor([&] { return w.window->CountLayers() == 0; }));
    ASSERT_TRUE(w.Settle());
    EXPECT_EQ(0u, w.heard.CompletionCount());
    EXPECT_EQ(UIWindow::kTextEditOpen, w.window->TextEditState());
}

// A layer that takes no input (a loading indicator a loader thread closes when its library is in, a help
// pop-up) had no focus to take: closed while a name is typed, it leaves the edit open, and the keys after
// it reach the box instead of becoming shortcuts.
TEST(UIWindowTextEdit, ALayerTakingNoInputClosedWhileTypingLeavesTheEditOpen) {
    EditWindow w;
    UILayer* indicator = w.window->AddLayer(
        new UIPanelView(CxRect(0, 0, 16, 16), "indicator", 0xFF00FF00, 0), CxPoint(240, 70), 1.0f,
        UILayer::kFlagMouseTransparent | UILayer::kFlagPressGoesOn, 0, false);
    ASSERT_NE(nullptr, indicator);
    w.Start("");
    TypeText(w.native, "Dm7 G");
    ASSERT_TRUE(w.Settle());
    std::thread loader([&] { w.window->RemoveLayer(indicator, true); });
    // Joined before typing goes on, so the second half of the name is certain to arrive after the
    // layer has gone.
    loader.join();
    TypeText(w.native, "7 Cmaj7");
    ASSERT_TRUE(w.Settle());
    EXPECT_EQ(0u, w.heard.CompletionCount());
    EXPECT_EQ(UIWindow::kTextEditOpen, w.window->TextEditState());
    Key(w.native, kReturn, 0, "\r");
    ASSERT_TRUE(w.Settle());
    ASSERT_EQ(1u, w.heard.CompletionCount());
    // Both halves are there in one piece: closing the layer neither ended the edit nor moved or
    // reselected the text between "Dm7 G" and "7 Cmaj7".
    EXPECT_EQ((std::pair<std::string, bool>{"Dm7 G7 Cmaj7", true}), w.heard.completions[0]);
    EXPECT_EQ(0, w.KeyMessages());
}

TEST(UIWindowTextEdit, TheCaretBlinksOnTheAnimationThreadByTheProgramsClockAndAKeyShowsIt) {
    // Declared before the window, so it is in place when the window starts and is destroyed after
    // it. Time stands still between calls to Advance, so the caret does not blink while a step is
    // being checked.
    CxManualClock clock;
    EditWindow w;
    w.Start("");
    std::shared_ptr<UIEditBox> box = w.window->TextEditBox();
    ASSERT_NE(nullptr, box);
    EXPECT_TRUE(box->CaretShown());
    clock.Advance(UIEditBox::kBlinkHalfPeriod);
    // Polled, because the animation thread acts on the new time in its own turn.
    ASSERT_TRUE(WaitFor([&] { return !box->CaretShown(); }));
    ASSERT_TRUE(w.window->UpdateNow());
    // With no text the caret would stand at the text's start, x = 22; background colour there
    // means that it is really not drawn.
    EXPECT_EQ(UIEditBox::kBackgroundColor, w.native->PresentedPixel(int32(kBox.left) + 2, 40));
    TypeText(w.native, "a");
    ASSERT_TRUE(w.Settle());
    EXPECT_TRUE(box->CaretShown());
    // The key showed the caret again, so one half period hides it and the next one brings it back.
    clock.Advance(UIEditBox::kBlinkHalfPeriod);
    ASSERT_TRUE(WaitFor([&] { return !box->CaretShown(); }));
    clock.Advance(UIEditBox::kBlinkHalfPeriod);
    ASSERT_TRUE(WaitFor([&] { return box->CaretShown(); }));
    // Once the edit has ended its blinking ends with it.
    w.window->EndTextEdit(true);
    clock.Advance(UIEditBox::kBlinkHalfPeriod);
    // A count of 1 leaves the test's own pointer as the last owner: the window and the blinking
    // have both let go of the box.
    EXPECT_TRUE(WaitFor([&] { return box.use_count() == 1; }));
}

} // namespace
