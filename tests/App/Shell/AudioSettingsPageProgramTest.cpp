// The real program on the "Null" output: the Audio settings page shows the output's real buffer, its
// test button starts the tone and stops it again, the gain slider reaches the engine and the hints
// button opens and closes its panel.
#include "App/Browsers/PanelLink.h"
#include "App/MusicControls/SliderControl.h"
#include "App/Settings/AudioMenus.h"
#include "App/Shell/Pages/AudioSettingsPage.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UILevelMeter.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Platform/NativeWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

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
    return PanelLink::FindOpen(editor->ApplicationContext(), "audiohints") != nullptr;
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

// The gain a musician left on the slider is the one heard after the next start.
TEST(AudioSettingsPageProgram, TheStoredMasterGainIsTheEnginesFromTheStart) {
    ProgramHarness program([](CxSettings& store) { store.SetFloat("master_gain", 0.5f); });
    UIWindow* window = StartWithEngine(program);
    ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(RTAudioEngine::Get()->MasterGain(), 0.5f);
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
        // The preferences are the looper's: read once it has handled the message.
        const bool chosen = UIDriver::WaitIdle(window) && editor->prefs.hostapi == api;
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

namespace {

// Presses on the face of the named popup, chooses the entry from the menu that opens and lets go.
bool ChooseFromPopup(UIWindow* window, const char* popup, const char* entry) {
    if (!UIDriver::WaitIdle(window) || !window->LockViews())
        return false;
    UIView* field = window->FindView(popup);
    // On the face, right of the caption.
    const CxPoint at = field != nullptr ? CxPoint(field->Frame().right - 12, Centre(field).y) : CxPoint();
    window->UnlockViews();
    NativeWindowHeadless* native = UIDriver::Headless(window);
    if (field == nullptr || native == nullptr)
        return false;
    // A page still fading in takes no presses yet: they would go to what lies under it.
    if (!UIDriver::WaitUntilPressReaches(window, at, field))
        return false;
    native->InjectMotion(int32(at.x), int32(at.y), 0);
    native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, true, 0);
    const bool chosen =
        UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() > 0; }) && UIDriver::ChooseMenuItem(entry);
    native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, false, 0);
    return chosen && UIDriver::WaitIdle(window);
}

struct DeviceControls {
    std::vector<std::string> devices;
    std::string deviceLabel;
    bool deviceEnabled = false, ratesEnabled = false, bufferEnabled = false, testEnabled = false;
};

DeviceControls ReadDeviceControls(UIWindow* window) {
    DeviceControls shown;
    if (!window->LockViews())
        return shown;
    if (auto* device = dynamic_cast<UIPopupField*>(window->FindView("SAudioDev"))) {
        for (int32 i = 0; i < device->Menu()->CountItems(); ++i)
            shown.devices.emplace_back(device->Menu()->ItemAt(i)->Label());
        shown.deviceLabel = device->Label();
        shown.deviceEnabled = device->IsEnabled();
    }
    shown.ratesEnabled = window->FindView("TRsrate")->IsEnabled();
    shown.bufferEnabled = window->FindView("SAudioBuf")->IsEnabled();
    shown.testEnabled = window->FindView("TestAudio")->IsEnabled();
    window->UnlockViews();
    return shown;
}

} // namespace

// Choosing an API lists its devices and picks the first; "Audio Disabled" shows "<none>" and disables
// what needs an output.
TEST(AudioSettingsPageProgram, ChoosingAnApiRefillsTheDevicesAndDisabledAudioDisablesTheControls) {
    ProgramHarness program;
    UIWindow* window = StartWithEngine(program);
    ASSERT_NE(window, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    RTAudioEngine* engine = RTAudioEngine::Get();
    ASSERT_TRUE(program.OpenSettingsPage("Audio"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    ASSERT_TRUE(ChooseFromPopup(window, "SHostAPI", "Audio Disabled"));
    EXPECT_EQ(std::string(editor->prefs.hostapi.Text()), "Audio Disabled");
    EXPECT_EQ(std::string(editor->prefs.audiodevice.Text()), "");
    DeviceControls shown = ReadDeviceControls(window);
    EXPECT_EQ(shown.devices, std::vector<std::string>{"<none>"});
    EXPECT_EQ(shown.deviceLabel, "<none>");
    EXPECT_FALSE(shown.deviceEnabled || shown.ratesEnabled || shown.bufferEnabled || shown.testEnabled);

    std::vector<std::string> alsa;
    int32 api = 0;
    while (api < engine->CountHostApis() && std::strcmp(engine->HostApiName(api), "ALSA") != 0)
        ++api;
    for (int32 d = 0; d < engine->CountDevices(api); ++d)
        alsa.emplace_back(engine->DeviceName(api, d));
    ASSERT_FALSE(alsa.empty());
    ASSERT_TRUE(ChooseFromPopup(window, "SHostAPI", "ALSA"));
    EXPECT_EQ(std::string(editor->prefs.audiodevice.Text()), alsa[0]);
    shown = ReadDeviceControls(window);
    EXPECT_EQ(shown.devices, alsa);
    EXPECT_EQ(shown.deviceLabel, alsa[0]);
    EXPECT_TRUE(shown.deviceEnabled && shown.ratesEnabled && shown.bufferEnabled && shown.testEnabled);
    EXPECT_TRUE(program.Quit());
}

// Whichever API is chosen, the popup shows its name whole: it is as wide as its widest entry, not as the
// one it showed when the page was built.
TEST(AudioSettingsPageProgram, TheApiPopupShowsEveryEntryWhole) {
    ProgramHarness program;
    UIWindow* window = StartWithEngine(program);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.OpenSettingsPage("Audio"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    std::vector<std::string> entries;
    ASSERT_TRUE(window->LockViews());
    auto* api = dynamic_cast<UIPopupField*>(window->FindView("SHostAPI"));
    for (int32 i = 0; api != nullptr && i < api->Menu()->CountItems(); ++i)
        entries.emplace_back(api->Menu()->ItemAt(i)->Label());
    window->UnlockViews();
    ASSERT_NE(api, nullptr);
    ASSERT_GE(entries.size(), 2u);
    // The page's own entry last, so that the page is left as it was.
    std::rotate(entries.begin(), entries.begin() + 1, entries.end());
    for (const std::string& entry : entries) {
        SCOPED_TRACE(entry);
        ASSERT_TRUE(ChooseFromPopup(window, "SHostAPI", entry.c_str()));
        ASSERT_TRUE(UIDriver::WaitIdle(window) && window->UpdateNow());
        ASSERT_TRUE(window->LockViews());
        const std::string label = api->Label(), drawn = api->DrawnLabel();
        window->UnlockViews();
        EXPECT_EQ(label, entry);
        EXPECT_EQ(drawn, entry);
    }
    EXPECT_TRUE(program.Quit());
}

// The SoundFont synthesiser plays at the rate of the output it plays into, whichever way that changed.
TEST(AudioSettingsPageProgram, TheSoundFontSynthesiserFollowsTheOutputsRate) {
    ProgramHarness program;
    UIWindow* window = StartWithEngine(program);
    ASSERT_NE(window, nullptr);
    RTAudioEngine* engine = RTAudioEngine::Get();
    SF2Synth* synth = SF2Synth::Get(1.0f, 0, 0, nullptr, engine->SampleRate());
    ASSERT_NE(synth, nullptr);
    ASSERT_TRUE(program.OpenSettingsPage("Audio"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    for (const auto& [entry, rate] : {std::pair{"44100 Hz", 44100}, std::pair{"96000 Hz", 96000}}) {
        ASSERT_TRUE(ChooseFromPopup(window, "TRsrate", entry));
        EXPECT_EQ(engine->SampleRate(), rate);
        EXPECT_EQ(synth->SampleRate(), rate) << entry;
    }
    EXPECT_TRUE(program.Quit());
}

// The Audio page's meter shows the mixed output; the Soundfonts page's the synthesiser's own output.
TEST(AudioSettingsPageProgram, TheSoundfontsMeterShowsTheSynthesiserAndTheAudioMeterTheMix) {
    ProgramHarness program;
    UIWindow* window = StartWithEngine(program);
    ASSERT_NE(window, nullptr);
    RTAudioEngine* engine = RTAudioEngine::Get();
    SF2Synth* synth = SF2Synth::Get(1.0f, 0, 0, nullptr, engine->SampleRate());
    ASSERT_TRUE(window->LockViews());
    auto* mix = dynamic_cast<UILevelMeter*>(window->FindView("audiometer"));
    auto* soundFonts = dynamic_cast<UILevelMeter*>(window->FindView("sf2meter"));
    window->UnlockViews();
    ASSERT_TRUE(mix != nullptr && soundFonts != nullptr);
    // Peaks as the render thread and the synthesiser leave them for the next round of the meters, left
    // again until a round took them (a block rendered meanwhile may write over them).
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        if (mix->Level(0) >= 0.9f && soundFonts->Level(0) >= 0.25f && soundFonts->Level(1) >= 0.125f)
            return true;
        synth->peakLeft.store(0.25f);
        synth->peakRight.store(0.125f);
        engine->masterPeakLeft.store(0.9f);
        engine->masterPeakRight.store(0.8f);
        return false;
    }));
    // The synthesiser's own levels, not the mix's.
    EXPECT_LT(soundFonts->Level(0), 0.3f);
    EXPECT_LT(soundFonts->Level(1), 0.3f);
    EXPECT_GE(mix->Level(1), 0.8f);
    EXPECT_TRUE(program.Quit());
}
