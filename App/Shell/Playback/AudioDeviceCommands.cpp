/*
 * Fills the audio popups and carries out what is chosen in them. Each menu item carries a message
 * that HandleAudioDeviceMessage answers in a fixed order: store the choice in the preferences,
 * reopen the output, let the synthesiser and the clips follow its rate, then redraw the controls.
 * The order matters because OpenOutput reads the preferences and the later steps read what the
 * engine really opened. Notices from the JACK server are posted to the window and end in the same
 * handler.
 */
#include "App/Shell/Playback/AudioDeviceCommands.h"

#include "App/Settings/AudioMenus.h"
#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/ShellServices.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "BaseClasses/Song/AudioPhraseLengths.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32 kHostApi = FourCC("HAPI");
constexpr uint32 kDevice = FourCC("HDEV");
constexpr uint32 kChannel = FourCC("ASCH");
// What the JACK server reports, posted to the window as plain numbers.
constexpr uint32 kJackShutDown = 2011;
constexpr uint32 kJackPeriod = 2012;
constexpr uint32 kJackRate = 2013;

// On the server's thread: only a post.
void PostOutputNotice(void* context, int32 code) {
    auto* editor = static_cast<ShellServices*>(context);
    // The notice's code becomes the message's what, which the handler's JACK cases match. Without
    // an editor or a window the notice is dropped.
    if (UIWindow* window = editor != nullptr ? editor->GetWindow() : nullptr) {
        CxMessage notice{uint32(code)};
        window->PostMessage(&notice);
    }
}

// Looks at the stored API name, not at the running engine, and is true for any name that contains
// "JACK" in capitals. Whether the engine really runs on JACK is asked separately with IsNotJack().
bool IsJack(const ShellServices* editor) {
    return std::strstr(editor->Preferences().hostapi.Text(), "JACK") != nullptr;
}

// Opens the output from the stored preferences, so a caller has to write its change there first.
// Gives the engine's status, or -1 without an engine; a negative status raises an alert only when
// reportFailure is set.
int32 OpenOutput(ShellServices* editor, bool reportFailure) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (engine == nullptr)
        return -1;
    // Rate, buffer time and channel are passed as 0 when the preference is zero or negative, so a
    // negative stored value never reaches the engine.
    const int32 rate = editor->Preferences().samplerate > 0 ? editor->Preferences().samplerate : 0;
    const int32 ms = editor->Preferences().millisecs > 0 ? editor->Preferences().millisecs : 0;
    const int32 channel = editor->Preferences().asiochannel > 0 ? editor->Preferences().asiochannel : 0;
    // The device chosen, else a silent output that keeps time, with one "Audio Error" saying why.
    const int32 status =
        engine->OpenOutputOrSilence(editor->Preferences().hostapi.Text(),
                                    editor->Preferences().audiodevice.Text(), rate, ms, channel, false);
    if (status < 0 && reportFailure) {
        char text[600];
        std::snprintf(text, sizeof(text), "Error When Setting Audio Device:\n%s\n",
                      editor->Preferences().audiodevice.Text());
        editor->ShowAlert(text);
    }
    return status;
}

// A channel item carries just its pair number; an API or device item carries "ID" and also its
// label as "Name". The handler stores that name in the preferences, so the label must be the
// engine's exact name. Pair 1 gives channel = 1; device 3 called "USB" gives ID = 3 and Name =
// "USB".
UIMenuItem* AddChoice(UIMenu* menu, const char* label, uint32 code, int32 id, bool marked) {
    CxMessage message(code);
    message.AddInt32(code == kChannel ? "channel" : "ID", id);
    if (code != kChannel)
        message.AddString("Name", label);
    auto* item = new UIMenuItem(label, &message, 0, 0);
    item->SetMarked(marked);
    menu->AddItem(item);
    return item;
}

bool AnyMarked(UIMenu* menu) {
    for (int32 i = 0; i < menu->CountItems(); ++i)
        if (menu->ItemAt(i) != nullptr && menu->ItemAt(i)->IsMarked())
            return true;
    return false;
}

// Lets a popup show something when the stored choice is no longer on offer. Just the mark is set:
// the preference keeps the old name. An empty menu stays empty.
void MarkFirstWhenNone(UIMenu* menu) {
    if (menu->CountItems() > 0 && !AnyMarked(menu))
        menu->ItemAt(0)->SetMarked(true);
}

// The first output device the API offers; empty when it has none.
std::string FirstOutputDevice(RTAudioEngine* engine, int32 api) {
    if (engine == nullptr || api == kDisabledAudioApi)
        return {};
    // Devices without a name or without outputs are passed over, so the result need not be device
    // 0.
    for (int32 device = 0; device < engine->CountDevices(api); ++device) {
        const char* name = engine->DeviceName(api, device);
        if (name != nullptr && engine->IsOutputDevice(api, device))
            return name;
    }
    return {};
}

// The SoundFont synthesiser and the audio clips play at the output's rate; left at the rate before, every
// note and clip would sound at the wrong pitch and speed.
void FollowOutputRate(ShellServices* editor) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    SF2Synth* synth = SF2Synth::Existing();
    // The synthesiser is compared on its own, before the return below, because it can lag behind
    // the output even when the song's rate already matches.
    if (engine != nullptr && synth != nullptr && engine->SampleRate() > 0 &&
        synth->SampleRate() != engine->SampleRate())
        synth->SetSampleRate(engine->SampleRate());
    if (engine == nullptr || engine->SampleRate() <= 0 || engine->SampleRate() == Song::EngineSampleRate())
        return;
    // The song stays locked while its clips are replaced and is released before the views are
    // locked, so this function does not hold both locks at once.
    Song* song = editor->LockCurrentSong();
    const bool reloaded = ReloadAudioClipsAtRate(song, engine->SampleRate());
    ShellServices::UnlockSong(song);
    // The song editor is redrawn only when clips were in fact reloaded.
    if (reloaded) {
        if (UIWindow* window = editor->GetWindow(); window != nullptr && window->LockViews()) {
            if (SongEditor* view = editor->SongEditorView())
                view->Refresh();
            window->UnlockViews();
        }
    }
}

// After another API was chosen: the device popup lists that API's devices, and without audio the
// controls that need an output are disabled.
void RefreshDeviceControls(ShellServices* editor, int32 api) {
    UIWindow* window = editor->GetWindow();
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (window == nullptr || !window->LockViews())
        return;
    const bool disabled = api == kDisabledAudioApi;
    if (auto* device = dynamic_cast<UIPopupField*>(window->FindView("SAudioDev"))) {
        // The fill functions only append items and may disable the field; they never clear or
        // enable it. Both are therefore reset first, or old devices would remain and a field once
        // disabled would stay so.
        device->Menu()->RemoveAllItems();
        device->SetEnabled(true);
        FillDevicePopup(device, engine, api, editor->Preferences().audiodevice.Text());
        device->UpdateLabel();
        // FillDevicePopup disables the field when the API has no devices, so its state answers the
        // question here.
        const bool hasDevices = device->IsEnabled();
        // An API without devices leaves the other controls as they were.
        for (const char* name : {"TRsrate", "SAudioBuf", "TestAudio"})
            if (UIView* control = window->FindView(name); control != nullptr && (disabled || hasDevices))
                control->SetEnabled(!disabled);
    }
    if (auto* channels = dynamic_cast<UIPopupField*>(window->FindView("SAudioChn"))) {
        channels->Menu()->RemoveAllItems();
        channels->SetEnabled(true);
        // A null engine makes the fill function treat JACK as inactive, which is what is wanted
        // with audio disabled.
        FillChannelPopup(channels, disabled ? nullptr : engine,
                         editor->Preferences().asiochannel > 0 ? editor->Preferences().asiochannel : 0);
        // A disabled field already shows "JACK Inactive", so its label is left alone.
        if (channels->IsEnabled())
            channels->UpdateLabel();
    }
    window->UnlockViews();
}

// The page's rate and buffer popups and its actual size, when the page is built.
void RefreshControls(ShellServices* editor, bool rateDefault, bool bufferDefault) {
    UIWindow* window = editor->GetWindow();
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (window == nullptr || engine == nullptr || !window->LockViews())
        return;
    const int32 rate = engine->SampleRate();
    const int32 frames = int32(engine->BlockFrames());
    // The block length in whole milliseconds, cut off: 1024 frames at 48000 give 21.33 and so 21.
    // A rate of 0 gives 0 instead of a division by zero.
    const int32 defaultMs = rate > 0 ? int32(double(frames) * 1000.0 / double(rate)) : 0;
    // Each control is looked up and updated on its own, so a page that is not built or lacks one
    // of them does no harm to the others.
    if (auto* buffer = dynamic_cast<UIPopupField*>(window->FindView("SAudioBuf"))) {
        buffer->Menu()->RemoveAllItems();
        FillBufferSizeMenu(buffer->Menu(),
                           editor->Preferences().millisecs > 0 ? editor->Preferences().millisecs : 0,
                           bufferDefault ? defaultMs : 0, frames);
        buffer->UpdateLabel();
    }
    if (auto* rates = dynamic_cast<UIPopupField*>(window->FindView("TRsrate"))) {
        rates->Menu()->RemoveAllItems();
        FillSampleRateMenu(rates->Menu(),
                           editor->Preferences().samplerate > 0 ? editor->Preferences().samplerate : 0,
                           rateDefault ? rate : 0);
        rates->UpdateLabel();
    }
    if (auto* actual = dynamic_cast<UITextView*>(window->FindView("SActualSize")))
        actual->SetTextString(ActualBufferSizeText(frames, rate), true);
    if (auto* inUse = dynamic_cast<UITextView*>(window->FindView(kOutputInUseName)))
        inUse->SetTextString(CxString(OutputInUseText(*engine).c_str()), true);
    window->UnlockViews();
}

} // namespace

// Returns the API whose devices the device popup should list: the stored one when found,
// kDisabledAudioApi when audio is disabled, otherwise 0.
int32 FillApiMenu(UIMenu* menu, RTAudioEngine* engine, const char* stored) {
    const bool disabled = std::strcmp(stored, "Audio Disabled") == 0;
    AddChoice(menu, "Audio Disabled", kHostApi, kDisabledAudioApi, disabled);
    int32 selected = disabled ? kDisabledAudioApi : 0;
    for (int32 api = 0; engine != nullptr && api < engine->CountHostApis(); ++api) {
        // APIs without devices get no row, so a row's position is not the API's index; the
        // message's ID carries it. If API 1 of three has no devices, the rows are "Audio
        // Disabled", 0 and 2.
        if (engine->CountDevices(api) <= 0)
            continue;
        const char* name = engine->HostApiName(api);
        const bool chosen = name != nullptr && std::strcmp(name, stored) == 0;
        AddChoice(menu, name != nullptr ? name : "", kHostApi, api, chosen);
        if (chosen)
            selected = api;
    }
    MarkFirstWhenNone(menu);
    return selected;
}

void FillDevicePopup(UIPopupField* field, RTAudioEngine* engine, int32 api, const char* stored) {
    UIMenu* menu = field->Menu();
    // A missing engine and disabled audio both count as no devices and end in the placeholder
    // below, which carries no message, and a disabled field.
    const int32 devices = engine != nullptr && api != kDisabledAudioApi ? engine->CountDevices(api) : 0;
    if (devices <= 0) {
        auto* none = new UIMenuItem(UIPopupField::kNoneText, static_cast<CxMessage*>(nullptr), 0, 0);
        none->SetMarked(true);
        menu->AddItem(none);
        field->SetEnabled(false);
        return;
    }
    for (int32 device = 0; device < devices; ++device) {
        // Devices that only record are left out, while ID keeps the engine's own device index.
        if (!engine->IsOutputDevice(api, device))
            continue;
        const char* name = engine->DeviceName(api, device);
        AddChoice(menu, name != nullptr ? name : "", kDevice, device,
                  name != nullptr && std::strcmp(name, stored) == 0);
    }
    MarkFirstWhenNone(menu);
}

void FillChannelPopup(UIPopupField* field, RTAudioEngine* engine, int32 pair) {
    if (engine == nullptr || engine->IsNotJack()) {
        field->SetEnabled(false);
        field->SetLabel("JACK Inactive");
        return;
    }
    // The server's own ports; the usual first four pairs when it names none.
    std::vector<std::string> labels = PortPairLabels(engine->PlaybackPorts());
    for (int32 k = 0; labels.empty() && k < 4; ++k)
        labels.push_back("playback_" + std::to_string(2 * k + 1) + "/playback_" + std::to_string(2 * k + 2));
    // The channel sent is the pair's position counted from 0, and it is compared with the stored
    // pair in the same way. A stored pair beyond the list marks none, so the first is marked
    // instead.
    for (size_t k = 0; k < labels.size(); ++k)
        AddChoice(field->Menu(), labels[k].c_str(), kChannel, int32(k), int32(k) == pair);
    MarkFirstWhenNone(field->Menu());
}

// The first state that holds decides the text, so the order of the tests counts: the bridge and
// the silent fallback are named before the engine is asked whether an output is open, and API and
// device are shown only when none of the special states applies.
std::string OutputInUseText(const RTAudioEngine& engine) {
    CxString api, device;
    engine.GetCurrentDevice(&api, &device);
    if (engine.IsBridged())
        return "None: the companion plug-in's host plays the tracks";
    if (engine.IsSilentFallback()) {
        return "None (silent): the chosen output failed: " + engine.FallbackReason();
    }
    if (!engine.IsOutputOpen())
        return "None: playback does not run";
    if (engine.OutputKind() == RTAudioEngine::kOutputNull)
        return "Null (silent)";
    std::string text = api.Text();
    // The device is added only when its name differs from the API's: "ALSA" with "hw:0" gives
    // "ALSA, hw:0", while "JACK" with "JACK" stays "JACK".
    if (device.Length() > 0 && std::strcmp(device.Text(), api.Text()) != 0)
        text += std::string(", ") + device.Text();
    return text;
}

// True for the codes handled here, also when nothing had to change; false for others. Missing
// number fields count as 0.
bool HandleAudioDeviceMessage(ShellServices* editor, CxMessage* message) {
    if (editor == nullptr || message == nullptr)
        return false;
    const char* name = nullptr;
    message->FindString("Name", &name, 0);
    switch (message->what) {
    case kHostApi: {
        // Choosing the API that is stored already does nothing, so the output is not interrupted
        // for it.
        if (name == nullptr || editor->Preferences().hostapi == name)
            return true;
        int32 id = 0;
        message->FindInt32("ID", &id, 0);
        editor->Preferences().hostapi = CxString(id == kDisabledAudioApi ? "Audio Disabled" : name);
        // The API's first device is the one chosen until another is.
        editor->Preferences().audiodevice = CxString(FirstOutputDevice(RTAudioEngine::Get(), id).c_str());
        // JACK decides rate and period unless Ctrl is held.
        if (IsJack(editor) && (GetModifierKeys() & kModifierControl) == 0) {
            // IsJack() already sees the API name stored above. Zero is the value for "not set",
            // which OpenOutput passes on to the engine.
            editor->Preferences().samplerate = 0;
            editor->Preferences().millisecs = 0;
        }
        OpenOutput(editor, true);
        FollowOutputRate(editor);
        // Only a change of API needs this: the other cases leave the list of devices as it is.
        RefreshDeviceControls(editor, id);
        RefreshControls(editor, true, true);
        return true;
    }
    case kDevice:
        if (name == nullptr || editor->Preferences().audiodevice == name)
            return true;
        editor->Preferences().audiodevice = CxString(name);
        if (IsJack(editor)) {
            editor->Preferences().samplerate = 0;
            editor->Preferences().millisecs = 0;
        }
        OpenOutput(editor, true);
        FollowOutputRate(editor);
        RefreshControls(editor, true, true);
        return true;
    case kChannel: {
        int32 channel = 0;
        message->FindInt32("channel", &channel, 0);
        // Stored before the output is opened, since OpenOutput takes the channel from the
        // preferences.
        editor->Preferences().asiochannel = channel;
        OpenOutput(editor, true);
        FollowOutputRate(editor);
        RefreshControls(editor, true, true);
        return true;
    }
    case kJackShutDown:
    case kJackPeriod:
    case kJackRate: {
        // The server decided: reopen on its own rate and period and show what it chose.
        RTAudioEngine* engine = RTAudioEngine::Get();
        // The notice was posted, so the user may have changed to another API before it arrives; it
        // is then ignored.
        if (engine == nullptr || engine->IsNotJack())
            return true;
        engine->ReopenJack(0, 0);
        // Cleared to match the reopening with 0 and 0, so that the popups show the defaults and a
        // later OpenOutput does not bring the old values back.
        editor->Preferences().samplerate = 0;
        editor->Preferences().millisecs = 0;
        FollowOutputRate(editor);
        RefreshControls(editor, true, true);
        return true;
    }
    case kSampleRateCode: {
        int32 rate = 0;
        message->FindInt32("rate", &rate, 0);
        editor->Preferences().samplerate = rate;
        RTAudioEngine* engine = RTAudioEngine::Get();
        // A running JACK output is reopened directly with the new rate and the stored buffer time.
        // When JACK is stored but the engine is not on it, the full OpenOutput is tried instead.
        if (engine != nullptr && IsJack(editor) && !engine->IsNotJack())
            engine->ReopenJack(rate,
                               editor->Preferences().millisecs > 0 ? editor->Preferences().millisecs : 0);
        else
            OpenOutput(editor, false);
        FollowOutputRate(editor);
        // Rate 0 stands for the default entry, which then shows the engine's actual rate; for a
        // rate chosen explicitly the menu gets 0 there.
        RefreshControls(editor, rate == 0, true);
        return true;
    }
    case kBufferSizeCode: {
        int32 ms = 0;
        message->FindInt32("fpb", &ms, 0);
        editor->Preferences().millisecs = ms;
        RTAudioEngine* engine = RTAudioEngine::Get();
        // The mirror image of the rate case: the new buffer time goes with the stored rate, where
        // a negative rate counts as 0.
        if (engine != nullptr && IsJack(editor) && !engine->IsNotJack())
            engine->ReopenJack(editor->Preferences().samplerate > 0 ? editor->Preferences().samplerate : 0,
                               ms);
        else
            OpenOutput(editor, false);
        FollowOutputRate(editor);
        RefreshControls(editor, true, ms == 0);
        return true;
    }
    default:
        return false;
    }
}

// A null editor removes the handler. The engine keeps the editor as a bare context pointer that is
// used from the server's thread, so the handler has to be removed before the editor is destroyed.
void ListenToOutputNotices(ShellServices* editor) {
    if (RTAudioEngine* engine = RTAudioEngine::Get())
        engine->SetOutputNotifyHandler(editor != nullptr ? &PostOutputNotice : nullptr, editor);
}
