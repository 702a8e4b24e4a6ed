#pragma once
// VST instrument hosting for the program's run: StartPluginHosting creates the roster at start, after
// the libraries, from the plug-in list the settings keep; StopPluginHosting writes the list back, closes
// every instance on the main thread and deletes the roster, before the libraries are freed. In between,
// HandlePluginHostingMessage takes the plug-in commands that reach the main window.

#include "CORVEX/UtilityKit/CxTypes.h"

class CxLooper;
class CxMessage;
class CxSettings;
class ShellServices;

inline constexpr const char* kPluginListKey = "vstiplugins";
inline constexpr const char* kOpenEditorOnLoadKey = "openvstiw";
inline constexpr const char* kPluginFolderKey = "vstidir";
inline constexpr const char* kEditorKeysKey = "send_keystroke_to_vellatone";
inline constexpr const char* kEditorsOnTopKey = "vst_editor_windows_always_on_top";
inline constexpr const char* kOneInstanceKey = "VST1instance";
inline constexpr const char* kCreateFilesKey = "VSTcreateINST";
// The settings file, in the data folder's "Settings" folder.
inline constexpr const char* kSettingsFileName = "settings";

// Creates the roster with the stored plug-in list, connects it to the instrument library (plug-in
// paths, sharing options, instrument folder, preset categories) and has the library load the plug-ins'
// instrument files; copies "openvstiw" and the editor window settings; while "vstidir" still holds the
// data folder, stores the usual plug-in folder there when one exists; editor key presses go to
// mainWindow.
void StartPluginHosting(CxSettings& settings, CxLooper* mainWindow);
// Stores the plug-in list as "vstiplugins", closes the instances and deletes the roster.
void StopPluginHosting(CxSettings& settings);
// The same with the data folder's settings file, opened for the call.
void StartPluginHosting(CxLooper* mainWindow);
void StopPluginHosting();

// 'VSSc' rescans (the options from the settings unless the message carries them), has the instrument
// library load each added plug-in's instrument file and stores the plug-in list; 'VSTe' shows an
// instance's editor. False for other messages, or without a roster.
bool HandlePluginHostingMessage(const CxMessage& message);

// A plug-in instance's gain: "vsti" and "value" (a float, kept within 0 .. kMaxInstanceGain).
inline constexpr uint32 kVstGainMessage = FourCC("VSga");
inline constexpr float kMaxInstanceGain = 4.0f;
// The main window's plug-in codes: 'VSTe' as above, the window listening to the instance from then on;
// 'VstP' of that listening (its cookie is the editor): the instrument of the instance's track's library
// group named by the plug-in's new program becomes the track's (the channel kept), recorded as "VSTi
// preset changed to '%s'" and raised as "TrackPropertiesChanged"; kVstGainMessage. Instances the roster
// no longer holds are ignored. False for other codes and for another listener's 'VstP'.
bool HandleMainWindowPluginMessage(ShellServices* editor, CxMessage* message);
