// The window's questions: their answers as the script gives them, their texts, and the real box driven
// by keys, the close request and a press, with the owner dropping its input while the box is up.
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/ModalScriptScope.h"
#include "support/TestWindow.h"
#include "support/TextInput.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

namespace {

using textinput::kEscape;
using textinput::kReturn;

// Puts the window's three questions to the test twice: first with answers queued in a
// ModalScriptScope, then with the box really shown and driven by input. Both routes go through
// Ask, which turns the answers into one number so that tables of cases can cover them. With a real
// box the question blocks its caller, so it runs on a second thread while the test thread acts as
// the user.
enum class Question { kOkCancel, kYesNo, kYesNoCancel };

// The two-button questions return true when declined, which becomes 1, so 0 means OK or Yes
// throughout. The three-button question already returns a number: 0 Yes, 1 No, 2 Cancel.
int32 Ask(Question question, UIWindow* owner) {
    switch (question) {
    case Question::kOkCancel:
        return UIWindow::AskOkCancel(owner, "Delete", "Delete the track?") ? 1 : 0;
    case Question::kYesNo:
        return UIWindow::AskYesNo(owner, "Replace", "Replace the phrase?") ? 1 : 0;
    case Question::kYesNoCancel:
        // Leaves the switch for the return below it, so the function ends in a return whatever the
        // value.
        break;
    }
    return UIWindow::AskYesNoCancel(owner, "Composition Changed", "Save the changes?");
}

TEST(UIWindowQuestions, AnswersAsScripted) {
    struct Case {
        Question question;
        int32 scripted; // -9: Cancel, -1: a close
        int32 expected; // AskOkCancel and AskYesNo: 1 when declined
    };
    const Case cases[] = {
        {Question::kOkCancel, 0, 0},     {Question::kOkCancel, 1, 1},    {Question::kOkCancel, -9, 1},
        {Question::kYesNo, 0, 0},        {Question::kYesNo, 1, 1},       {Question::kYesNo, -9, 1},
        {Question::kYesNoCancel, 0, 0},  {Question::kYesNoCancel, 1, 1}, {Question::kYesNoCancel, 2, 2},
        {Question::kYesNoCancel, -9, 2},
    };
    for (const Case& c : cases) {
        // A new scope for each case, as the check below expects exactly one record.
        ModalScriptScope script;
        if (c.scripted == -9)
            script.Cancel();
        else
            script.Button(c.scripted);
        EXPECT_EQ(c.expected, Ask(c.question, nullptr)) << int(c.question) << " answered " << c.scripted;
        ASSERT_EQ(1u, script.Records().size());
        EXPECT_TRUE(script.Records()[0].scripted);
    }
}

TEST(UIWindowQuestions, RecordsTitleTextAndButtonsAndAnswersAnUnscriptedOneAsDeclined) {
    ModalScriptScope script;
    script.Button(1);
    EXPECT_EQ(1, UIWindow::AskYesNoCancel(nullptr, "Composition Changed", "Save the changes?"));
    // Nothing queued: declined at once, and the script says so.
    EXPECT_TRUE(UIWindow::AskOkCancel(nullptr, "Delete", "Delete the track?"));
    // A button the box does not have is refused too.
    script.Button(4);
    // Yes and No are buttons 0 and 1, so 4 matches neither and the answer is 1, declined.
    EXPECT_TRUE(UIWindow::AskYesNo(nullptr, "Replace", "Replace the phrase?"));
    EXPECT_TRUE(script.Failed());
    script.ExpectFailure();
    const std::vector<ModalRecord> records = script.Records();
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ("Composition Changed", records[0].title);
    EXPECT_EQ((std::vector<std::string>{"Save the changes?", "Yes", "No", "Cancel"}), records[0].texts);
    EXPECT_EQ(1, records[0].answer);
    EXPECT_EQ("Delete", records[1].title);
    EXPECT_EQ((std::vector<std::string>{"Delete the track?", "OK", "Cancel"}), records[1].texts);
    EXPECT_FALSE(records[1].scripted);
    EXPECT_EQ(1, records[1].answer);
    EXPECT_EQ(1, records[2].answer);
    // The failure text names the unscripted question by its title.
    EXPECT_NE(std::string::npos, ModalScript::FailureText().find("Delete"));
}

// Drives the real box: how it ends, and the owner's input meanwhile.
TEST(UIWindowQuestions, TheRealBoxDeclinesOnEscapeAndCloseAndTheOwnerDropsItsInput) {
    struct Case {
        Question question;
        int32 action; // 0 Escape, 1 the close request, 2 Enter, 3 a click on the second button
        int32 expected;
    };
    const Case cases[] = {
        {Question::kYesNoCancel, 0, 2}, {Question::kYesNoCancel, 1, 2}, {Question::kYesNoCancel, 3, 1},
        {Question::kOkCancel, 0, 1},    {Question::kOkCancel, 2, 0},    {Question::kYesNo, 1, 1},
    };
    for (const Case& c : cases) {
        TestWindow owner(200, 100, "owner");
        // Atomic because the handler may count on the owner's window thread while the test reads
        // here.
        std::atomic<int32> ownerKeys{0};
        auto countKey = [](void* cookie, CxMessage*) {
            static_cast<std::atomic<int32>*>(cookie)->fetch_add(1);
            return true;
        };
        owner.window->AddHandler(kKeyDownMessage, countKey, &ownerKeys);
        ModalScriptScope script;
        script.Window();
        // The launch policy matters: a deferred task would not start until get(), and the box
        // would never appear.
        std::future<int32> answer =
            std::async(std::launch::async, [&] { return Ask(c.question, owner.window); });
        UIWindow* box = UIDriver::FindWindow("alert");
        // A failed step below still ends the box, so the test fails instead of hanging.
        struct Ending {
            std::future<int32>& answer;
            UIWindow* box;
            // Runs before the future's own destructor, which blocks until the question is
            // answered. After get() the future is no longer valid, so a case that went through
            // sends no second close request. The validity check must come first, as waiting on an
            // invalid future is undefined.
            ~Ending() {
                if (answer.valid() && box != nullptr &&
                    answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                    UIDriver::Headless(box)->InjectCloseRequest();
            }
        } ending{answer, box};
        ASSERT_NE(nullptr, box);
        ASSERT_TRUE(UIDriver::WaitIdle(box));
        EXPECT_TRUE(owner.window->InputBlocked());
        UIDriver::Key(owner.window, 'a', 0, "a");
        // Without this wait a count of 0 could just mean that the key had not been handled yet.
        ASSERT_TRUE(UIDriver::WaitIdle(owner.window));
        EXPECT_EQ(0, ownerKeys.load()) << "the owner takes no keys while the box is up";
        switch (c.action) {
        case 0:
            UIDriver::Headless(box)->InjectKey(kEscape, 0, true, "\x1B");
            break;
        case 1:
            UIDriver::Headless(box)->InjectCloseRequest();
            break;
        case 2:
            UIDriver::Headless(box)->InjectKey(kReturn, 0, true, "\r");
            break;
        default: {
            // The names count from one and the answers from zero: "button2" gives 1, which is No.
            UIView* button = box->RootView()->FindChild("button2");
            ASSERT_NE(nullptr, button);
            const CxRect frame = button->Frame(); // in window coordinates
            UIDriver::ClickToClose(box,
                                   CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2));
            break;
        }
        }
        // Bounded, since get() alone would wait forever for a box that did not close.
        ASSERT_EQ(std::future_status::ready, answer.wait_for(std::chrono::seconds(10)));
        EXPECT_EQ(c.expected, answer.get()) << int(c.question) << " action " << c.action;
        EXPECT_FALSE(owner.window->InputBlocked());
        UIDriver::Key(owner.window, 'b', 0, "b");
        ASSERT_TRUE(UIDriver::WaitIdle(owner.window));
        // Exactly 1: 'b' arrived, and 'a' was dropped rather than kept for later, which would make
        // it 2.
        EXPECT_EQ(1, ownerKeys.load());
        // The counter is destroyed before the owner, so the handler must let go of its address
        // first.
        owner.window->RemoveHandler(kKeyDownMessage, countKey, &ownerKeys);
    }
}

} // namespace
