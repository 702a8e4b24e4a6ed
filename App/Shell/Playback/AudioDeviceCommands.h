#pragma once
// The main window's audio output choices, from the Audio settings page or any other sender, all on the
// window's looper: 'HAPI' (host API, "Name"; "ID" -2 is "Audio Disabled"), 'HDEV' (device, "Name"),
// 'ASCH' (channel pair, "channel"), 'Srat' (rate, "rate") and 'Abuf' (buffer, "fpb"). Each stores the
// choice in the preferences and opens the output, and the SoundFont synthesiser follows its rate; a new
// API refills the device popup and picks its first device; a refused choice stays chosen while a silent
// output keeps time, and the engine's "Audio Error" says why. The page's popups, the actual size and the
// output-in-use labels are refreshed when they exist.

#include <string>

#include "CORVEX/UtilityKit/CxTypes.h"

class CxMessage;
class RTAudioEngine;
class ShellServices;
class UIMenu;
class UIPopupField;

// The API index of "Audio Disabled".
inline constexpr int32 kDisabledAudioApi = -2;
// The API popup's menu: "Audio Disabled", then each API that has a device, each sending 'HAPI'; the
// stored one marked, else the first. The stored API's index (kDisabledAudioApi for "Audio Disabled", 0
// when none matches).
int32 FillApiMenu(UIMenu* menu, RTAudioEngine* engine, const char* stored);
// The device popup's menu for an API: each output device sending 'HDEV', the stored one marked, else the
// first; one "<none>" and the popup disabled when the API has none (or audio is disabled).
void FillDevicePopup(UIPopupField* field, RTAudioEngine* engine, int32 api, const char* stored);
// The JACK port pairs sending 'ASCH', the pair given marked; disabled and "JACK Inactive" when the output
// is not JACK (or there is no engine).
void FillChannelPopup(UIPopupField* field, RTAudioEngine* engine, int32 pair);

// The Audio page's label of the output that plays now: the API and device, "no sound" for the silent
// output, and the reason when it plays in place of a failed choice.
inline constexpr const char* kOutputInUseName = "SOutputInUse";
std::string OutputInUseText(const RTAudioEngine& engine);

// True when the message was one of the codes above, or one of the JACK server's notices 2011 (shut
// down), 2012 (period changed) and 2013 (rate changed): each reopens JACK on the server's own rate and
// period and resets the stored rate and buffer to Default (a changed rate also reaches the SoundFont
// synthesiser).
bool HandleAudioDeviceMessage(ShellServices* editor, CxMessage* message);
// The engine's output notices are posted to the editor's window from the server's thread; null stops
// them (before the window goes).
void ListenToOutputNotices(ShellServices* editor);
