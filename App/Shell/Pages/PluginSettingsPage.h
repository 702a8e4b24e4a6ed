#pragma once
// The "VSTi" page of the settings tabs: the plug-in instruments the roster knows ("VSTlist"), adding one
// library, scanning a folder two levels deep, removing the selected ones (optionally with their instrument
// files) and the two options of an add. Adding and scanning load every plug-in, which may take long: they
// run on a "vstscan" thread under a message panel, and the window thread takes the result.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>

class CxMessage;
class UIListView;
class UIView;
class ShellServices;

inline constexpr uint32 kPluginRemoveCode = FourCC("VSRe");
inline constexpr uint32 kPluginDeleteFileCode = FourCC("Dins");
inline constexpr uint32 kPluginAddCode = FourCC("VSAd");
inline constexpr uint32 kPluginScanCode = FourCC("VSSc");
inline constexpr uint32 kPluginOneInstanceCode = FourCC("1ins");
inline constexpr uint32 kPluginOverwriteCode = FourCC("over");
inline constexpr uint32 kPluginWorkDoneCode = FourCC("VSdn");

// The first line of a plug-in's list entry: "name  (file)", file being the library's file name.
std::string PluginListName(const char* name, const char* path);
// Both lines of the entry: the first line, a line break and its second text (info).
std::string PluginListText(const char* name, const char* info, const char* path);

UIView* BuildPluginPage(ShellServices* editor);

// The list's entries: "name  (file)" over the plug-in's detail, each keeping its library path.
void FillPluginList(UIListView* list);

// Adds the library (file false) or every library the folder holds two levels deep (folder true) on the
// worker; false while one runs.
bool StartPluginWork(ShellServices* editor, const std::string& path, bool folder);
// Waits for running work to end (the clean-up).
void EndPluginWork();

bool HandlePluginPageMessage(ShellServices* editor, CxMessage* message);
