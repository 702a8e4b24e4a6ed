#pragma once
// The main window's audio output choices, from the Audio settings page or any other sender, all on the
// window's looper: 'HAPI' (host API, "Name"; "ID" -2 is "Audio Disabled"), 'HDEV' (device, "Name"),
// 'ASCH' (channel pair, "channel"), 'Srat' (rate, "rate") and 'Abuf' (buffer, "fpb"). Each stores the
// choice in the preferences and opens the output; a refused choice shows "Error When Setting Audio
// Device:" and stays chosen. The page's popups and the actual size label are refreshed when they exist.

class CxMessage;
class VARNEditor;

// True when the message was one of the codes above.
bool HandleAudioDeviceMessage(VARNEditor* editor, CxMessage* message);
