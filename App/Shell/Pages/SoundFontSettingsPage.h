#pragma once
// The "Soundfonts" page of the settings tabs: the synthesiser's reverb, chorus and gain, its output meter,
// the SoundFonts in use ("SF2list") and adding, scanning for and removing them. Reverb, chorus and gain act
// at once. A scan runs on its own "sf2scan" thread under a message panel, posting its counts to the window;
// the window thread shows them and then loads each found SoundFont's instruments, one a message.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>

class CxMessage;
class UIListView;
class UIView;
class ShellServices;

inline constexpr uint32 kSoundFontReverbCode = FourCC("SFre");
inline constexpr uint32 kSoundFontChorusCode = FourCC("SFch");
inline constexpr uint32 kSoundFontGainCode = FourCC("SFga");
inline constexpr uint32 kSoundFontAddCode = FourCC("SFAd");
inline constexpr uint32 kSoundFontRemoveCode = FourCC("SFRe");
inline constexpr uint32 kSoundFontScanCode = FourCC("SF2s");
inline constexpr uint32 kSoundFontScanDoneCode = FourCC("SF2d");
// The scan's counts ("found", "presets"), and the next found SoundFont whose instruments are loaded.
inline constexpr uint32 kSoundFontScanProgressCode = FourCC("SF2p");
inline constexpr uint32 kSoundFontScanAddCode = FourCC("SF2i");

UIView* BuildSoundFontPage(ShellServices* editor);

// The list's entries: each listed SoundFont's name over its info, keeping its path.
void FillSoundFontList(UIListView* list);

// Adds one SoundFont file: listed, its instrument file written when it has none and loaded into the
// instrument library. The preset count; 0 when listed already or unreadable.
int32 AddSoundFontFile(const char* path);
// Starts the scan of the folder and three levels below; false while one runs.
bool StartSoundFontScan(ShellServices* editor, const std::string& folder);
// Waits for a running scan to end (the clean-up).
void EndSoundFontScan();

// Opens the page's hint panel at the top right of the message's "button" (else the page's hint button),
// or closes it when shown.
void ShowSoundFontHints(ShellServices* editor, CxMessage* message);
bool HandleSoundFontPageMessage(ShellServices* editor, CxMessage* message);
