#pragma once
// The menus other panels fill from the libraries and the plug-in roster: instruments with the current
// composition's VST instances, SoundFont groups, the presets of one group and the processors a track can
// take. Each appends items carrying the message of a choice; none acts on a choice itself. The sample
// rate and buffer menus live with the audio settings (App/Settings/AudioMenus.h).

#include "CORVEX/UtilityKit/CxTypes.h"

class Context;
class Song;
class Track;
class UIMenu;

inline constexpr uint32 kNewInstanceCode = FourCC("New!");
inline constexpr uint32 kExistingInstanceCode = FourCC("Ins!");
inline constexpr uint32 kInstrumentGroupCode = FourCC("TRIn");
inline constexpr uint32 kPresetCode = FourCC("TRPr");
inline constexpr uint32 kAddStateCode = FourCC("VSTa");
inline constexpr uint32 kProcessorCode = FourCC("noCT");

// With instances: for each plug-in of which the composition owns instances, its instances ("%s" for the
// first, "%s Instance %d" after it), "New Instance Of %s" and a separator. Then "<kind>: <group>" for
// every instrument group that holds an instrument. The number of groups of the library.
int32 FillInstrumentMenu(UIMenu* menu, bool includeInstances, Song* current);
// "SF2: <group>" for every SoundFont group, marked when it is the current one; with a context the item
// messages carry it as "context". The number of groups of the library.
int32 FillSoundFontGroupMenu(UIMenu* menu, Context* context, const char* currentGroup);
// The instruments of the group by name, the current one marked; with submenus, runs of presets of one
// library group go into a submenu of that group's name. "<no instruments found>" for an empty group.
int32 FillPresetMenu(UIMenu* menu, const char* group, const char* currentPreset, bool addStateItem,
                     bool groupSubmenus);
// The processors of the script library that suit the track (audio tracks their own kind); "Expression"
// is listed disabled.
void FillProcessorMenu(UIMenu* menu, const Track* track);
