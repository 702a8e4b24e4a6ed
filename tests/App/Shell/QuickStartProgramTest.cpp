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

// The question tells where the tour is found later: the button of that label on the page of that tab,
// both there in the window.
TEST(QuickStartProgram, TheQuestionPointsAtTheTutorialButtonThatIsThere) {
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
    const std::string question = script.Records()[0].texts[0];
    ASSERT_TRUE(window->LockViews());
    auto* button = dynamic_cast<UIControl*>(window->FindView("tutorialbutton"));
    const std::string label = button != nullptr ? button->Label() : "";
    bool supportTab = false;
    UITabView* tabs = VARNEditor::Instance()->MainTabs();
    for (int32 i = 0; tabs != nullptr && i < tabs->CountTabs(); ++i)
        supportTab = supportTab || std::string(tabs->TabName(i)) == "Support";
    window->UnlockViews();
    ASSERT_FALSE(label.empty());
    EXPECT_NE(question.find("'" + label + "'"), std::string::npos) << question;
    EXPECT_TRUE(supportTab);
    EXPECT_NE(question.find("'Support'"), std::string::npos) << question;
    ASSERT_TRUE(program.Quit());
}
