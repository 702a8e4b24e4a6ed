#pragma once
// The main window's audio output choices, from the Audio settings page or any other sender, all on the
// window's looper: 'HAPI' (host API, "Name"; "ID" -2 is "Audio Disabled"), 'HDEV' (device, "Name"),
// 'ASCH' (channel pair, "channel"), 'Srat' (rate, "rate") and 'Abuf' (buffer, "fpb"). Each stores the
// choice in the preferences and opens the output; a refused choice shows "Error When Setting Audio
// Device:" and stays chosen. The page's popups and the actual size label are refreshed when they exist.

class CxMessage;
class ShellServices;

// True when the message was one of the codes above, or one of the JACK server's notices 2011 (shut
// down), 2012 (period changed) and 2013 (rate changed): each reopens JACK on the server's own rate and
// period and resets the stored rate and buffer to Default (a changed rate also reaches the SoundFont
// synthesiser).
bool HandleAudioDeviceMessage(ShellServices* editor, CxMessage* message);
// The engine's output notices are posted to the editor's window from the server's thread; null stops
// them (before the window goes).
void ListenToOutputNotices(ShellServices* editor);
