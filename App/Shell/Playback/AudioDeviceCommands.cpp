#include "App/Shell/Playback/AudioDeviceCommands.h"

#include "App/Settings/AudioMenus.h"
#include "App/Shell/Services/EditorPreferences.h"
#include "App/Shell/Services/ShellServices.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SF2Synth.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIWindow.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr uint32 kHostApi = FourCC("HAPI");
constexpr uint32 kDevice = FourCC("HDEV");
constexpr uint32 kChannel = FourCC("ASCH");
constexpr int32 kDisabledApi = -2;
// What the JACK server reports, posted to the window as plain numbers.
constexpr uint32 kJackShutDown = 2011;
constexpr uint32 kJackPeriod = 2012;
constexpr uint32 kJackRate = 2013;

// On the server's thread: only a post.
void PostOutputNotice(void* context, int32 code) {
    auto* editor = static_cast<ShellServices*>(context);
    if (UIWindow* window = editor != nullptr ? editor->GetWindow() : nullptr) {
        CxMessage notice{uint32(code)};
        window->PostMessage(&notice);
    }
}

bool IsJack(const ShellServices* editor) {
    return std::strstr(editor->Preferences().hostapi.Text(), "JACK") != nullptr;
}

int32 OpenOutput(ShellServices* editor, bool reportFailure) {
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (engine == nullptr)
        return -1;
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

// The page's rate and buffer popups and its actual size, when the page is built.
void RefreshControls(ShellServices* editor, bool rateDefault, bool bufferDefault) {
    UIWindow* window = editor->GetWindow();
    RTAudioEngine* engine = RTAudioEngine::Get();
    if (window == nullptr || engine == nullptr || !window->LockViews())
        return;
    const int32 rate = engine->SampleRate();
    const int32 frames = int32(engine->BlockFrames());
    const int32 defaultMs = rate > 0 ? int32(double(frames) * 1000.0 / double(rate)) : 0;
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
    if (device.Length() > 0 && std::strcmp(device.Text(), api.Text()) != 0)
        text += std::string(", ") + device.Text();
    return text;
}

bool HandleAudioDeviceMessage(ShellServices* editor, CxMessage* message) {
    if (editor == nullptr || message == nullptr)
        return false;
    const char* name = nullptr;
    message->FindString("Name", &name, 0);
    switch (message->what) {
    case kHostApi: {
        if (name == nullptr || editor->Preferences().hostapi == name)
            return true;
        int32 id = 0;
        message->FindInt32("ID", &id, 0);
        editor->Preferences().hostapi = CxString(id == kDisabledApi ? "Audio Disabled" : name);
        editor->Preferences().audiodevice = CxString("");
        // JACK decides rate and period unless Ctrl is held.
        if (IsJack(editor) && (GetModifierKeys() & kModifierControl) == 0) {
            editor->Preferences().samplerate = 0;
            editor->Preferences().millisecs = 0;
        }
        OpenOutput(editor, true);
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
        RefreshControls(editor, true, true);
        return true;
    case kChannel: {
        int32 channel = 0;
        message->FindInt32("channel", &channel, 0);
        editor->Preferences().asiochannel = channel;
        OpenOutput(editor, true);
        RefreshControls(editor, true, true);
        return true;
    }
    case kJackShutDown:
    case kJackPeriod:
    case kJackRate: {
        // The server decided: reopen on its own rate and period and show what it chose.
        RTAudioEngine* engine = RTAudioEngine::Get();
        if (engine == nullptr || engine->IsNotJack())
            return true;
        engine->ReopenJack(0, 0);
        editor->Preferences().samplerate = 0;
        editor->Preferences().millisecs = 0;
        if (message->what == kJackRate)
            if (SF2Synth* synth = SF2Synth::Existing();
                synth != nullptr && synth->SampleRate() != engine->SampleRate())
                synth->SetSampleRate(engine->SampleRate());
        RefreshControls(editor, true, true);
        return true;
    }
    case kSampleRateCode: {
        int32 rate = 0;
        message->FindInt32("rate", &rate, 0);
        editor->Preferences().samplerate = rate;
        RTAudioEngine* engine = RTAudioEngine::Get();
        if (engine != nullptr && IsJack(editor) && !engine->IsNotJack())
            engine->ReopenJack(rate,
                               editor->Preferences().millisecs > 0 ? editor->Preferences().millisecs : 0);
        else
            OpenOutput(editor, false);
        RefreshControls(editor, rate == 0, true);
        return true;
    }
    case kBufferSizeCode: {
        int32 ms = 0;
        message->FindInt32("fpb", &ms, 0);
        editor->Preferences().millisecs = ms;
        RTAudioEngine* engine = RTAudioEngine::Get();
        if (engine != nullptr && IsJack(editor) && !engine->IsNotJack())
            engine->ReopenJack(editor->Preferences().samplerate > 0 ? editor->Preferences().samplerate : 0,
                               ms);
        else
            OpenOutput(editor, false);
        RefreshControls(editor, true, ms == 0);
        return true;
    }
    default:
        return false;
    }
}

void ListenToOutputNotices(ShellServices* editor) {
    if (RTAudioEngine* engine = RTAudioEngine::Get())
        engine->SetOutputNotifyHandler(editor != nullptr ? &PostOutputNotice : nullptr, editor);
}
