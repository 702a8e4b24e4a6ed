// The real program on the "Null" output: the Audio settings page shows the output's real buffer, its
// test button starts the tone and stops it again, the gain slider reaches the engine and the hints
// button opens and closes its panel.
#include "App/Inspectors/UIInspector.h"
#include "App/MusicControls/SliderControl.h"
#include "App/Settings/AudioMenus.h"
#include "App/Shell/Pages/AudioSettingsPage.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Platform/NativeWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

CxPoint Centre(UIView* view) {
    const CxRect frame = view->Frame();
    return CxPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
}

bool TonePlaying(VARNEditor* editor) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    SongPlayer* player = engine != nullptr ? engine->FindPlayer(TestToneKey(editor)) : nullptr;
    return player != nullptr && player->running.load();
}

bool HintsShown(VARNEditor* editor) {
    Context* found = nullptr;
    if (!editor->ApplicationContext()->FindDescendant("audiohints", &found) || found == nullptr)
        return false;
    auto* panel = dynamic_cast<UIInspector*>(found);
    return panel != nullptr && PanelLinkIsShown(panel->Link());
}

// The program up with its audio engine: its window, or null.
UIWindow* StartWithEngine(ProgramHarness& program) {
    UIWindow* window = program.Start();
    return window != nullptr && program.WaitStarted() && RTAudioEngine::Get() != nullptr ? window : nullptr;
}

} // namespace

TEST(AudioSettingsPageProgram, ThePageShowsTheOutputAndItsButtonsAct) {
    ProgramHarness program;
    UIWindow* window = StartWithEngine(program);
    ASSERT_NE(window, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    RTAudioEngine* engine = RTAudioEngine::Get();

    ASSERT_TRUE(window->LockViews());
    ASSERT_TRUE(program.ShowSettingsPage("Audio"));
    auto* actual = dynamic_cast<UITextView*>(window->FindView("SActualSize"));
    auto* buffer = dynamic_cast<UIPopupField*>(window->FindView("SAudioBuf"));
    auto* api = dynamic_cast<UIPopupField*>(window->FindView("SHostAPI"));
    auto* test = window->FindView("TestAudio");
    auto* hints = window->FindView("audiohintsbutton");
    auto* gain = dynamic_cast<SliderControl*>(window->FindView("mastergain"));
    const bool found = actual != nullptr && buffer != nullptr && api != nullptr && test != nullptr &&
                       hints != nullptr && gain != nullptr;
    window->UnlockViews();
    ASSERT_TRUE(found);
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    ASSERT_TRUE(window->LockViews());
    // The size the output runs with, and the Default entry naming it while no size is chosen.
    EXPECT_EQ(std::string(actual->Text()),
              std::string(ActualBufferSizeText(int32(engine->BlockFrames()), engine->SampleRate()).Text()));
    const std::string first = buffer->Menu()->ItemAt(0)->Label();
    EXPECT_EQ(first.rfind(editor->prefs.millisecs > 0 ? "Default" : "Default (", 0), 0u) << first;
    // "Audio Disabled" leads the API list; the stored API is marked when it is offered.
    EXPECT_STREQ(api->Menu()->ItemAt(0)->Label(), "Audio Disabled");
    window->UnlockViews();

    // The test button starts the tone; pressed again while it sounds, it stops it.
    ASSERT_TRUE(UIDriver::Click(window, Centre(test)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TonePlaying(editor); }, 20));
    ASSERT_TRUE(UIDriver::Click(window, Centre(test)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !TonePlaying(editor); }, 20));

    // The slider at 200 % gives the engine a gain of 2.0, at 0 % its least.
    ASSERT_TRUE(window->LockViews());
    gain->SetValue(200.0f, 0);
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return engine->MasterGain() == 2.0f; }, 20));
    EXPECT_FLOAT_EQ(editor->prefs.master_gain, 2.0f);
    ASSERT_TRUE(window->LockViews());
    gain->SetValue(0.0f, 0);
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return engine->MasterGain() < 0.001f; }, 20));
    EXPECT_GT(engine->MasterGain(), 0.0f);

    // "Hints..." opens the hint panel; pressed again, it closes it.
    ASSERT_TRUE(UIDriver::Click(window, Centre(hints)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return HintsShown(editor); }, 20));
    ASSERT_TRUE(UIDriver::Click(window, Centre(hints)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !HintsShown(editor); }, 20));
    EXPECT_TRUE(program.Quit());
}

// The server's notices reach the window while the program runs; on an output that is not JACK they
// change nothing, so a late notice after a switch away from JACK leaves the chosen rate and buffer.
TEST(AudioSettingsPageProgram, OutputNoticesAreHeardAndLeaveOtherOutputsAlone) {
    ProgramHarness program;
    UIWindow* window = StartWithEngine(program);
    ASSERT_NE(window, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    RTAudioEngine* engine = RTAudioEngine::Get();
    EXPECT_TRUE(engine->HasOutputNotifyHandler());
    ASSERT_TRUE(engine->IsNotJack());
    editor->prefs.samplerate = 44100;
    editor->prefs.millisecs = 20;
    for (uint32 code : {2011u, 2012u, 2013u}) {
        CxMessage notice(code);
        window->PostMessage(&notice);
    }
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(editor->prefs.samplerate, 44100);
    EXPECT_EQ(editor->prefs.millisecs, 20);
    EXPECT_TRUE(program.Quit());
    // Nothing is posted to a window that has gone.
    if (RTAudioEngine* after = RTAudioEngine::Get()) {
        EXPECT_FALSE(after->HasOutputNotifyHandler());
    }
}

// JACK decides its own rate and period: choosing it resets the stored ones to Default, unless Ctrl is
// held while choosing; another output keeps them. The page offers no control-panel button for it.
TEST(AudioSettingsPageProgram, ChoosingJackResetsRateAndBufferUnlessCtrlIsHeld) {
    ProgramHarness program;
    UIWindow* window = StartWithEngine(program);
    ASSERT_NE(window, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    auto choose = [&](const char* api, uint32_t modifiers) {
        NativeWindowHeadless::SetVirtualModifierKeys(modifiers);
        CxMessage message(FourCC("HAPI"));
        message.AddString("Name", api);
        message.AddInt32("ID", 1);
        window->PostMessage(&message);
        const bool chosen = UIDriver::WaitUntil([&] { return editor->prefs.hostapi == api; }, 20) &&
                            UIDriver::WaitIdle(window);
        NativeWindowHeadless::SetVirtualModifierKeys(0);
        return chosen;
    };
    auto stored = [&] { return std::make_pair(editor->prefs.samplerate, editor->prefs.millisecs); };
    editor->prefs.samplerate = 44100;
    editor->prefs.millisecs = 20;
    ASSERT_TRUE(choose("JACK", kNativeControl));
    EXPECT_EQ(stored(), std::make_pair(44100, 20)) << "Ctrl keeps the stored rate and buffer";
    ASSERT_TRUE(choose("ALSA", 0));
    EXPECT_EQ(stored(), std::make_pair(44100, 20));
    ASSERT_TRUE(choose("JACK", 0));
    EXPECT_EQ(stored(), std::make_pair(0, 0));

    ASSERT_TRUE(window->LockViews());
    ASSERT_TRUE(program.ShowSettingsPage("Audio"));
    const bool pageShown = window->FindView("SHostAPI") != nullptr;
    const bool noPanelButton = window->FindView("ASIOConfig") == nullptr;
    window->UnlockViews();
    EXPECT_TRUE(pageShown);
    EXPECT_TRUE(noPanelButton);
    EXPECT_TRUE(program.Quit());
}
