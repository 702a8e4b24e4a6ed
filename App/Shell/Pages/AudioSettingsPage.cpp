/*
 * Builds the audio page of the settings and answers the page's own three message codes.
 * BuildAudioPage reads the stored preferences and the running engine, fills the popups from them
 * and stacks everything in one column; gain and meter in the returned struct are views inside that
 * same column. Clicks come back through HandleAudioPageMessage, which plays or stops the tone,
 * stores and applies the gain, or toggles the hints. The engine may be absent, so the page falls
 * back to fixed figures and the handlers skip the engine calls. The tone is an ordinary song with
 * one audio clip, handed to the engine under a key made from the editor.
 */
#include "App/Shell/Pages/AudioSettingsPage.h"

#include "App/Inspectors/UIInspector.h"
#include "App/MusicControls/SliderControl.h"
#include "App/Settings/AudioMenus.h"
#include "App/Shell/Playback/AudioDeviceCommands.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/SettingsPageParts.h"
#include "App/Shell/Services/ShellServices.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UILevelMeter.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

constexpr uint32 kPageColor = 0xF00000;
constexpr int32 kToneSeconds = 3;
constexpr double kToneHz = 440.0;
// Half of full scale is 20 x log10(0.5), about -6 dB, the figure in the test button's label.
// Change the two together.
constexpr float kToneAmplitude = 0.5f;
// TestToneTicks counts 512 ticks a second, which holds at this tempo only: two beats a second of
// 256 ticks each. Another tempo would make the clip longer or shorter than its samples.
constexpr int32 kToneTempo = 120;

constexpr const char* kApiHelp = "Select audio API. JACK is recommended\nfor minimum latency.";
constexpr const char* kDeviceHelp = "Select audio device.";
constexpr const char* kChannelHelp = "Select JACK playback ports to use.";
constexpr const char* kRateHelp =
    "Select audio sample rate.\nNote that not all sample rates may\nbe supported by "
    "the audio hardware.";
constexpr const char* kBufferHelp =
    "Select audio buffer size expressed in milliseconds.\nThis is the latency "
    "requested from the audio hardware.\nThe actual latency may be "
    "different.\nNote that too low buffer sizes may sound bad,\nin this case "
    "increase the buffer size.";
constexpr const char* kTestHelp = "440Hz sine wave is sent to the audio interface.";
constexpr const char* kGainHelp =
    "Master gain applied to all tracks regardless\nwhether they use a VSTi or SF2 "
    "instrument.";
constexpr const char* kHintText =
    "Not all sample rates and audio buffer sizes\nmay be supported by the audio "
    "hardware.\nUsing JACK is recommended.\n'Default' means using the JACK "
    "server's setting.\nALSA Direct opens the card without conversion.";

UIView* Row(const char* name) {
    auto* row = new UIView(UIView::kKindRow, name, 0, 0);
    row->SetSpacing(UIView::kDefaultSpacing);
    return row;
}

// Least and greatest width are the same, so the spacer cannot stretch. Put before a control
// without a caption, it lines that control up with the fields of the popups.
UIView* Gap(float width) {
    auto* spacer = new UIView(UIView::kKindNone, "gap", 0, 0);
    spacer->SetSizeLimits(width, width, 1, 1, UIView::kWeightFixed, 0);
    return spacer;
}

// The menu starts empty. The caller fills it and then calls UpdateLabel, or the field would not
// show the marked entry.
UIPopupField* Popup(const char* name, const char* caption, float divider, const char* help) {
    auto* field = new UIPopupField(CxRect(0, 0, 300, 22), name, caption, UIPopupField::kSelectText, divider,
                                   new UIMenu(), UIPopupField::kSingleChoice, nullptr);
    // Wide enough for the Default buffer entry and the longer device names beside the caption column.
    field->SetSizeLimits(10, 460, 10, 50, UIView::kWeightFixed, 0);
    field->FixHeightToPreferred();
    field->SetHelpText(help);
    return field;
}

// Works as a toggle on the player registered under the editor's key: a running one is stopped,
// otherwise a new song is built and started.
void PlayTestTone(ShellServices* editor) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (engine == nullptr)
        return;
    const uint64 key = TestToneKey(editor);
    // A player that is still registered but no longer running does not count as sounding, so the
    // press goes on to start a new tone.
    if (SongPlayer* playing = engine->FindPlayer(key); playing != nullptr && playing->running.load()) {
        playing->Stop();
        return;
    }
    // The fallback keeps the buffer from being empty: 48000 gives 144000 frames, a rate of 0 would
    // give none.
    const int32 rate = engine->SampleRate() > 0 ? engine->SampleRate() : 48000;
    const int32 frames = TestToneFrames(rate);
    // Samples are interleaved: frame n lies at 2n (left) and 2n + 1 (right), so 144000 frames need
    // 288000 floats.
    std::vector<float> stereo(size_t(frames) * 2);
    for (int32 n = 0; n < frames; ++n) {
        // The phase is worked out from n each time, in double, instead of adding up a step, so
        // rounding errors do not build up over the three seconds.
        const float value =
            kToneAmplitude * float(std::sin(2.0 * std::numbers::pi * kToneHz * double(n) / double(rate)));
        stereo[size_t(n) * 2] = value;
        stereo[size_t(n) * 2 + 1] = value;
    }
    // The same tick count goes to the song's part and to the clip, so both end with the last
    // sample.
    const int32 ticks = TestToneTicks(frames, rate);
    auto* song = new Song();
    song->SetName("tmp");
    song->GetRoot()->tempo = float(kToneTempo);
    auto* part = new SongFragment();
    part->length = ticks;
    song->GetRoot()->AddChild(part);
    song->InvalidateAll();
    Instrument audio;
    audio.kind = Instrument::kAudio;
    auto* track = new Track(-1, &audio, song, false);
    track->SetKind(Track::kAudioTrack);
    song->AddTrack(track);
    auto* clip = new Phrase(nullptr);
    // The count is in frames, half the number of floats in the vector.
    clip->definition.SetAudioSamples(stereo.data(), frames);
    clip->SetLength(ticks);
    clip->start = 0;
    // The link between clip and track is set by hand in both directions: the clip names its track
    // here, and the track lists the clip on the next line.
    clip->track = track;
    track->phrases.AddItem(clip);
    // The player owns the composition and leaves the engine when the tone ends.
    auto* player = new SongPlayer(song, true, true, false);
    // Cued before the engine has it: once added, the engine may render or delete it on its own threads.
    player->Cue(0, 0, -1, false);
    // The key has to be the one looked up at the top, or the next press would not find this player
    // to stop it. The player is not touched after this call.
    engine->AddPlayer(player, key);
}

} // namespace

void ShowAudioHints(ShellServices* editor, CxMessage* message) {
    ToggleSettingsHints(editor, "audiohints", kHintText, message);
}

// Editors alive at the same time have different addresses, so each has its own test tone and stops
// only that one.
uint64 TestToneKey(const ShellServices* editor) {
    return uint64(reinterpret_cast<uintptr_t>(editor));
}

int32 TestToneFrames(int32 sampleRate) {
    return kToneSeconds * sampleRate;
}

// For three seconds of frames the rate cancels out: 144000 x 512 / 48000 and 132300 x 512 / 44100
// both give 1536. The product is taken in 64 bits, since 32 bits would overflow from 4194304
// frames on. A rate of zero or less gives 0 instead of dividing by it.
int32 TestToneTicks(int32 frames, int32 sampleRate) {
    return sampleRate > 0 ? int32(int64(frames) * 512 / sampleRate) : 0;
}

AudioSettingsPage BuildAudioPage(ShellServices* editor) {
    AudioSettingsPage page;
    RTAudioEngine* engine = RTAudioEngine::Get();
    const EditorPreferences& p = editor->Preferences();
    auto* root = new UIPanelView(CxRect(0, 0, 100, 100), "proot", kPageColor, 0);
    root->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 0.5f);
    root->SetKind(UIView::kKindColumn)->SetSpacing(4)->SetInsets(16, 16, 16, 16);
    // One label column for every popup, as wide as the longest caption could be.
    const float divider = SettingsTextWidth("Requested Buffer Size:") + 8;

    UIPopupField* api = Popup("SHostAPI", "Audio API:", divider, kApiHelp);
    // The API menu is filled first because its result is needed twice: to list the devices of that
    // API, and to grey out controls when audio is disabled.
    const int32 selected = FillApiMenu(api->Menu(), engine, p.hostapi.Text());
    // As wide as its widest API whichever is chosen: a choice lays nothing out again.
    api->FitEveryItem();
    UIPopupField* device = Popup("SAudioDev", "Audio Device:", divider, kDeviceHelp);
    FillDevicePopup(device, engine, selected, p.audiodevice.Text());
    UIPopupField* channels = Popup("SAudioChn", "JACK Ports:", divider, kChannelHelp);
    FillChannelPopup(channels, engine, p.asiochannel > 0 ? p.asiochannel : 0);

    // Without an engine the page assumes 480 frames at 48000 Hz, which is 10 ms.
    const int32 rate = engine != nullptr ? engine->SampleRate() : 48000;
    const int32 frames = engine != nullptr ? int32(engine->BlockFrames()) : 480;
    // Zero means that nothing is stored, and negative values are folded into it. The running rate
    // and buffer length are passed to the menus only in that case; with a stored choice they get
    // 0.
    const int32 storedRate = p.samplerate > 0 ? p.samplerate : 0;
    const int32 storedMs = p.millisecs > 0 ? p.millisecs : 0;
    UIPopupField* rates = Popup("TRsrate", "Sample Rate:", divider, kRateHelp);
    FillSampleRateMenu(rates->Menu(), storedRate, storedRate == 0 ? rate : 0);
    UIPopupField* buffer = Popup("SAudioBuf", "Preferred Buffer Size:", divider, kBufferHelp);
    // Whole milliseconds, rounded down: 480 frames at 48000 Hz give 10, 512 frames at 44100 Hz
    // give 11 rather than 11.6. The engine may report a rate of 0, hence the test before dividing.
    const int32 defaultMs = rate > 0 ? int32(uint32(frames) * 1000u / uint32(rate)) : 0;
    FillBufferSizeMenu(buffer->Menu(), storedMs, storedMs == 0 ? defaultMs : 0, frames);
    // With audio disabled there is nothing for a rate, a buffer size or a test tone to act on, so
    // those three controls are greyed out. The master gain stays usable, as it is a stored
    // preference too.
    const bool disabled = selected == kDisabledAudioApi;
    rates->SetEnabled(!disabled);
    buffer->SetEnabled(!disabled);
    // The port popup of an output that is not JACK keeps its own text.
    for (UIPopupField* field : {api, device, rates, buffer})
        field->UpdateLabel();
    if (channels->IsEnabled())
        channels->UpdateLabel();

    UIView* actual = Row("actualrow");
    auto* caption = new UITextView("Actual Buffer Size:", nullptr, 0xF30000, true);
    // As wide as the popups' caption column, so the value starts where their fields do.
    caption->SetSizeLimits(divider, divider, -1, -1, UIView::kWeightFixed, 0.5f);
    auto* actualText = new UITextView(ActualBufferSizeText(frames, rate), nullptr, 0xF30000, true);
    actualText->SetName("SActualSize");
    actualText->SetSizeLimits(1, 6000, -1, -1, 1.0f, 0.5f);
    actual->AddChildren(caption, actualText);

    // Which output plays now: a failed choice plays silently and says why here too.
    UIView* inUse = Row("inuserow");
    auto* inUseCaption = new UITextView("Output In Use:", nullptr, 0xF30000, true);
    inUseCaption->SetSizeLimits(divider, divider, -1, -1, UIView::kWeightFixed, 0.5f);
    // The CxString is made within the same expression, so the pointer from c_str() is still good
    // even when the string is a temporary.
    auto* inUseText = new UITextView(CxString(engine != nullptr ? OutputInUseText(*engine).c_str() : "None"),
                                     nullptr, 0xF30000, true);
    inUseText->SetName(kOutputInUseName);
    inUseText->SetSizeLimits(1, 6000, -1, -1, 1.0f, 0.5f);
    inUse->AddChildren(inUseCaption, inUseText);

    const char* testLabel = "Test Audio (440 Hz Sine Wave @ -6 dB)";
    // At least 250, more if the label needs it. The slider and the meter take the same width, so
    // the three form one block.
    const float wide = std::max(250.0f, SettingsTextWidth(testLabel) + 16);
    auto* test = new UIControl("TestAudio", testLabel, kTestToneCode, nullptr);
    test->SetSizeLimits(wide, wide, 10, 60, UIView::kWeightFixed, 0);
    test->SetHelpText(kTestHelp);
    test->SetEnabled(!disabled);
    UIView* testRow = Row("testrow");
    testRow->AddChildren(Gap(divider), test);

    CxMessage gainMessage(kMasterGainCode);
    page.gain = new SliderControl(CxRect(0, 0, wide, 40), "mastergain", "Master Gain", "%.0f %%", 0, 200,
                                  "0%", nullptr, "200%", &gainMessage, 0);
    page.gain->SetSizeLimits(wide, wide, 30, 40, UIView::kWeightFixed, 0);
    page.gain->SetHelpText(kGainHelp);
    // The preference is a factor and the slider shows percent: 1.0 stands at 100, the middle of 0
    // to 200. HandleAudioPageMessage turns it back with 0.01.
    page.gain->SetValue(p.master_gain * 100.0f, SliderControl::kSilent);
    UIView* gainRow = Row("gainrow");
    gainRow->AddChildren(Gap(divider), page.gain);

    page.meter = new UILevelMeter(CxRect(0, 0, wide, 40), "audiometer", wide, 40);
    page.meter->SetSizeLimits(wide, wide, 40, 40, UIView::kWeightFixed, 0);
    UIView* meterRow = Row("meterrow");
    meterRow->AddChildren(Gap(divider), page.meter);

    CxMessage hints(kAudioHintsCode);
    hints.AddInt32("line", 0);
    auto* hintButton = new UIControl(CxRect(0, 0, 1, 1), "audiohintsbutton", "Hints...", &hints, nullptr);
    hintButton->SetSizeLimits(SettingsTextWidth("Hints...") + 24, SettingsTextWidth("Hints...") + 24, 10, 60,
                              UIView::kWeightFixed, 0);
    UIView* hintRow = Row("hintrow");
    hintRow->AddChild(hintButton);
    auto* fill = new UIView(UIView::kKindNone, "fill", 1, 1);
    // Can grow up to 6000 both ways and so takes the spare height, which keeps the rows together
    // at the top.
    fill->SetSizeLimits(1, 6000, 1, 6000, 1.0f, 1.0f);

    // The order here is the order on the page, top to bottom; fill has to stay last.
    root->AddChildren(api, device, channels, rates, buffer, actual, inUse, testRow, gainRow, meterRow,
                      hintRow, fill);
    if (PlaybackControl* control = PlaybackControl::Get())
        control->SetPageMeter(page.meter);
    page.root = root;
    return page;
}

// True means the code is one of the page's, even when there was nothing to do, such as a gain
// message without its slider.
bool HandleAudioPageMessage(ShellServices* editor, CxMessage* message) {
    if (editor == nullptr || message == nullptr)
        return false;
    switch (message->what) {
    case kTestToneCode:
        PlayTestTone(editor);
        return true;
    case kMasterGainCode: {
        void* slider = nullptr;
        // The level is read from the slider itself, so the message must carry its pointer; without
        // one neither preference nor engine changes.
        if (message->FindPointer("slidercontrol", &slider, 0) == kCxOk && slider != nullptr) {
            const float gain = static_cast<SliderControl*>(slider)->GetValue() * 0.01f;
            // Stored before the engine is asked for, so the choice is kept when no engine exists.
            // A slider at 150 is stored as 1.5.
            editor->Preferences().master_gain = gain;
            if (RTAudioEngine* engine = RTAudioEngine::Get())
                engine->SetMasterGain(gain);
        }
        return true;
    }
    case kAudioHintsCode:
        // Only the presence of the field matters here. If the window or the button cannot be
        // found, the message goes on without a pointer.
        if (void* button = nullptr; message->FindPointer("button", &button, 0) != kCxOk) {
            // The button's own message carries no pointer to it: the page's button is found by name.
            if (UIWindow* window = editor->GetWindow())
                if (UIView* button = window->FindView("audiohintsbutton"))
                    message->AddPointer("button", button);
        }
        ShowAudioHints(editor, message);
        return true;
    default:
        return false;
    }
}
