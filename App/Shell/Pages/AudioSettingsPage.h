#pragma once
// The "Audio" page of the settings tabs: output API, device, JACK port pair, rate and buffer choices, the
// buffer the output really runs with, the test tone, the master gain and the output meter. The page only
// shows and sends: the choices are handled by HandleAudioDeviceMessage, which finds the controls by their
// view names ("SHostAPI", "SAudioDev", "SAudioChn", "TRsrate", "SAudioBuf", "SActualSize", "TestAudio").
// The page's own codes are handled here: 'TSTa' plays a 440 Hz tone for three seconds (pressed again
// while it sounds, it stops), 'MAga' sets the master gain from the slider, 'morH' opens or closes the
// hints.

#include "CORVEX/UtilityKit/CxTypes.h"

class CxMessage;
class SliderControl;
class UILevelMeter;
class UIView;
class ShellServices;

inline constexpr uint32 kTestToneCode = FourCC("TSTa");
inline constexpr uint32 kMasterGainCode = FourCC("MAga");
inline constexpr uint32 kAudioHintsCode = FourCC("morH");

struct AudioSettingsPage {
    UIView* root = nullptr;
    SliderControl* gain = nullptr;
    UILevelMeter* meter = nullptr;
};

// Builds the page from the editor's preferences and the engine's state.
AudioSettingsPage BuildAudioPage(ShellServices* editor);

// 'TSTa', 'MAga' and 'morH'; false for any other code.
bool HandleAudioPageMessage(ShellServices* editor, CxMessage* message);

// Opens the "audiohints" panel at the top right of the message's "button", or closes it when shown.
void ShowAudioHints(ShellServices* editor, CxMessage* message);
// The test tone's player key: the editor's address.
uint64 TestToneKey(const ShellServices* editor);
// The tone's frames at a rate: 0.5 x sin(2 pi 440 n / rate) on both channels, three seconds.
int32 TestToneFrames(int32 sampleRate);
// The clip's length in ticks at 120 BPM.
int32 TestToneTicks(int32 frames, int32 sampleRate);
