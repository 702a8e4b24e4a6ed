// The real program's ways into the guided tour: the offer is made once per settings file, the question
// answered No opens nothing and Yes opens the tour, the Support page's button opens it, and Escape
// closes it. The question never holds the window: closing it while the question is up quits.
#include "App/Shell/Hosting/QuickStartTour.h"
#include "App/Shell/VARNEditor.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITabView.h"
#include "support/ModalScriptScope.h"
#include "support/ProgramHarness.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <string>

TEST(QuickStartProgram, TheOfferIsMadeOnceAndTheAnswerDecides) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("showtutorial", 1); });
    ModalScriptScope script;
    // The offer's own question, which comes a few seconds after the start, is answered No.
    script.Button(1);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->Settings()->GetInt32("showtutorial", -1), 0);

    ASSERT_TRUE(UIDriver::WaitUntil([] { return ModalScript::PendingAnswers() == 0; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_TRUE(editor->Tour() == nullptr || !editor->Tour()->IsOpen());
    ASSERT_EQ(script.Records().size(), 1u);
    EXPECT_EQ(script.Records()[0].title, "Quick Start Tutorial");

    script.Button(0);
    window->PostWhat(FourCC("askT"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->Tour() != nullptr && editor->Tour()->IsOpen(); }));
    // Escape closes it; the Support page's button opens it again.
    ASSERT_TRUE(UIDriver::Key(window, 0xFF1B, 0, "\x1b"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !editor->Tour()->IsOpen(); }));
    ASSERT_TRUE(window->LockViews());
    auto* button = dynamic_cast<UIControl*>(window->FindView("tutorialbutton"));
    window->UnlockViews();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(window->LockViews());
    button->Invoke();
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->Tour()->IsOpen(); }));
    // Playback starting may ask for it to close, from any thread.
    editor->CloseTutorialPanel();
    EXPECT_FALSE(editor->Tour()->IsOpen());
    ASSERT_TRUE(program.Quit());
}

TEST(QuickStartProgram, ClosingTheWindowUnderTheQuestionQuits) {
    ProgramHarness program;
    ModalScriptScope script;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());

    script.Window();
    window->PostWhat(FourCC("askT"));
    ASSERT_TRUE(UIDriver::WaitUntil([] { return UIWindow::FindByName("alert") != nullptr; }));
    // The window's thread goes on with its messages while the question waits for the user.
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    // A second offer while one is up asks nothing more.
    window->PostWhat(FourCC("askT"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(script.Records().size(), 1u);

    ASSERT_TRUE(program.Quit(20));
    EXPECT_TRUE(UIWindow::Windows().empty());
}

// The question sends the user to the book at the tab strip's top right corner: a click on it opens the
// tour. It belongs to the composition page and goes while another tab is shown.
TEST(QuickStartProgram, TheBookInTheTopRightCornerOpensTheTourFromTheCompositionPage) {
    ProgramHarness program;
    ModalScriptScope script;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    script.Button(1);
    window->PostWhat(FourCC("askT"));
    ASSERT_TRUE(UIDriver::WaitUntil([] { return ModalScript::PendingAnswers() == 0; }));
    ASSERT_EQ(script.Records().size(), 1u);
    ASSERT_FALSE(script.Records()[0].texts.empty());
    EXPECT_EQ(
        script.Records()[0].texts[0],
        "Would you like to watch the Quick Start Tutorial now?\n\nYou can watch it later by clicking on "
        "the 'book' icon in the right top corner.");

    VARNEditor* editor = VARNEditor::Instance();
    UITabView* tabs = editor->MainTabs();
    ASSERT_NE(tabs, nullptr);
    ASSERT_TRUE(window->LockViews());
    auto* book = dynamic_cast<UIControl*>(tabs->cornerView);
    const CxRect strip = tabs->Frame();
    const CxRect corner = book != nullptr ? book->Frame() : CxRect();
    const CxRect phraseTab = tabs->TabLabelRect(1);
    const CxRect compositionTab = tabs->TabLabelRect(0);
    window->UnlockViews();
    ASSERT_NE(book, nullptr);
    EXPECT_STREQ(book->HelpText(), "Show Quick Start Tutorial");
    EXPECT_EQ(corner, CxRect(strip.right - 32, strip.top, strip.right, strip.top + 20));
    const auto onStrip = [&](const CxRect& label) {
        return CxPoint(strip.left + label.Center().x, strip.top + label.Center().y);
    };
    // The press chooses the tab and shows or hides the book under the window's view lock.
    ASSERT_TRUE(UIDriver::Click(window, onStrip(phraseTab)));
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(window, [&] { return tabs->Selection() == 1; }));
    EXPECT_TRUE(viewsearch::UnderViewLock(window, [&] { return book->IsHidden(); }));
    ASSERT_TRUE(UIDriver::Click(window, onStrip(compositionTab)));
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(window, [&] { return tabs->Selection() == 0; }));
    EXPECT_TRUE(viewsearch::UnderViewLock(window, [&] { return !book->IsHidden(); }));
    EXPECT_TRUE(editor->Tour() == nullptr || !editor->Tour()->IsOpen());
    ASSERT_TRUE(UIDriver::Click(window, corner.Center()));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->Tour() != nullptr && editor->Tour()->IsOpen(); }));
    ASSERT_TRUE(program.Quit());
}
