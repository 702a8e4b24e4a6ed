/*
 * Builds menus from the instrument library, the script library and the plug-in roster, appending
 * to a menu the caller supplies. The fillers walk a library, skip what does not qualify, and
 * attach a message whose code tells the kind of choice and whose string names the chosen thing. A
 * group name sent by one of the group menus is also what FillPresetMenu takes to list that group's
 * instruments. The libraries are globals that may be null, and then no entries come from them.
 */
#include "App/Shell/Commands/InstrumentMenus.h"

#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/ScriptDB.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Plugins/VSTiMenus.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"

#include <cstdio>
#include <string>

namespace {

constexpr int32 kAudioTrackKind = 3;

// Any kind other than the two tested reads as "MIDI", so a new instrument kind needs its own case
// to be labelled differently.
const char* KindText(uint32 kind) {
    switch (kind) {
    case Instrument::kVSTi:
        return "VSTi";
    case Instrument::kSoundFont:
        return "SF2";
    default:
        return "MIDI";
    }
}

// The label is for display only: a group "Pianos" of SoundFonts reads "SF2: Pianos", and text
// beyond 511 characters is cut. The messages carry the bare group name instead, so neither the
// prefix nor the cut affects a choice.
std::string GroupLabel(uint32 kind, const char* group) {
    char text[512];
    std::snprintf(text, sizeof text, "%s: %s", KindText(kind), group);
    return text;
}

UIMenuItem* MessageItem(const char* label, const CxMessage& message) {
    return new UIMenuItem(label, &message, 0, 0);
}

// The composition's shared instances, one block per plug-in, as the roster's instance menu lists them.
void AddInstanceBlocks(UIMenu* menu, Song* current) {
    VSTiRoster* roster = VSTiRoster::Existing();
    if (roster == nullptr || current == nullptr)
        return;
    for (const VSTiMenuEntry& entry : VSTiMenus::InstanceEntries(*roster, current, nullptr)) {
        if (entry.IsSeparator()) {
            menu->AddSeparator();
            continue;
        }
        const CxMessage message = entry.Message();
        menu->AddItem(MessageItem(entry.label.c_str(), message));
    }
}

} // namespace

int32 FillInstrumentMenu(UIMenu* menu, bool includeInstances, Song* current) {
    if (menu == nullptr)
        return 0;
    // The instance blocks go in before the library is checked, so they appear at the top and are
    // there even when no instrument library exists.
    if (includeInstances)
        AddInstanceBlocks(menu, current);
    if (gInstrumentDB == nullptr)
        return 0;
    const int32 groups = gInstrumentDB->CountGroups();
    for (int32 g = 0; g < groups; ++g) {
        // A null name becomes an empty string, because a std::string must not be built from a null
        // pointer.
        const std::string group = gInstrumentDB->GroupName(g) != nullptr ? gInstrumentDB->GroupName(g) : "";
        // The group's first instrument serves twice: its absence marks the group as empty, and its
        // kind gives the label's prefix for the whole group.
        const Instrument* first = gInstrumentDB->InstrumentInGroup(group.c_str(), 0);
        if (first == nullptr)
            continue;
        CxMessage message(kInstrumentGroupCode);
        message.AddString("group", group.c_str());
        menu->AddItem(MessageItem(GroupLabel(first->kind, group.c_str()).c_str(), message));
    }
    // Skipped groups count too: with five groups, two of them empty, three items are added and 5
    // is returned.
    return groups;
}

int32 FillSoundFontGroupMenu(UIMenu* menu, Context* context, const char* currentGroup) {
    if (menu == nullptr || gInstrumentDB == nullptr)
        return 0;
    const int32 groups = gInstrumentDB->CountGroups();
    for (int32 g = 0; g < groups; ++g) {
        const std::string group = gInstrumentDB->GroupName(g) != nullptr ? gInstrumentDB->GroupName(g) : "";
        const Instrument* first = gInstrumentDB->InstrumentInGroup(group.c_str(), 0);
        // A group counts as a SoundFont group by its first instrument alone; the kinds of later
        // ones are not looked at.
        if (first == nullptr || first->kind != Instrument::kSoundFont)
            continue;
        CxMessage message(kInstrumentGroupCode);
        message.AddString("group", group.c_str());
        if (context != nullptr)
            message.AddPointer("context", context);
        UIMenuItem* item = MessageItem(GroupLabel(first->kind, group.c_str()).c_str(), message);
        item->SetMarked(currentGroup != nullptr && group == currentGroup);
        menu->AddItem(item);
    }
    return groups;
}

int32 FillPresetMenu(UIMenu* menu, const char* group, const char* currentPreset, bool addStateItem,
                     bool groupSubmenus) {
    if (menu == nullptr)
        return 0;
    if (addStateItem) {
        menu->AddItem(new UIMenuItem("Add Current VSTi State As New Preset", kAddStateCode, 0, 0));
        menu->AddSeparator();
    }
    Record2* record = nullptr;
    // Asking for instrument 0 is the test for an empty group, so the placeholder is added before
    // the loop starts.
    if (gInstrumentDB == nullptr || group == nullptr ||
        gInstrumentDB->InstrumentInGroup(group, 0, &record) == nullptr) {
        menu->AddItem(new UIMenuItem("<no instruments found>", nullptr, 0, 0));
        return 0;
    }
    bool marked = false;
    UIMenu* submenu = nullptr;
    std::string submenuGroup;
    for (int32 i = 0;; ++i) {
        const Instrument* instrument = gInstrumentDB->InstrumentInGroup(group, i, &record);
        if (instrument == nullptr)
            break;
        CxMessage message(kPresetCode);
        message.AddString("preset", instrument->name.Text());
        UIMenuItem* item = MessageItem(instrument->name.Text(), message);
        // Names can repeat within a group, so the flag keeps the mark to the first match.
        if (!marked && currentPreset != nullptr && instrument->name == currentPreset) {
            item->SetMarked(true);
            marked = true;
        }
        const char* recordGroup = groupSubmenus ? gInstrumentDB->GroupOfRecord(record) : nullptr;
        // A preset without a library group goes straight into the menu and leaves the open submenu
        // in place. For the groups A, none, A, the third preset therefore joins the first one's
        // submenu, above the second preset.
        if (recordGroup == nullptr || recordGroup[0] == '\0') {
            menu->AddItem(item);
            continue;
        }
        // Consecutive presets of one library group share a submenu; a later run of it gets a new one.
        if (submenu == nullptr || submenuGroup != recordGroup) {
            submenu = new UIMenu();
            submenuGroup = recordGroup;
            menu->AddSubmenu(recordGroup, submenu);
        }
        submenu->AddItem(item);
    }
    return 0;
}

void FillProcessorMenu(UIMenu* menu, const Track* track) {
    if (menu == nullptr || gScriptDB == nullptr)
        return;
    CxList objects;
    Database2::CollectObjects(gScriptDB, &objects);
    for (int32 i = 0; i < objects.CountItems(); ++i) {
        const auto* descriptor = static_cast<const GeneratorDescriptor*>(objects.ItemAt(i));
        if (descriptor == nullptr)
            continue;
        const uint32 flags = descriptor->flags;
        const bool audioOnly = (flags & GeneratorDescriptor::kAudioTracksOnly) != 0;
        bool listed = false;
        // Without a track, processors bound to tracks of either sort are left out. With one, only
        // the audio flag decides, so a kTracksOnly processor is listed for non-audio tracks.
        if (track == nullptr)
            listed =
                (flags & (GeneratorDescriptor::kAudioTracksOnly | GeneratorDescriptor::kTracksOnly)) == 0;
        else if (track->GetKind() == kAudioTrackKind)
            listed = audioOnly;
        else
            listed = !audioOnly;
        if (!listed)
            continue;
        CxMessage message(kProcessorCode);
        message.AddString("name", descriptor->GetName());
        UIMenuItem* item = MessageItem(descriptor->GetName(), message);
        if (std::string(descriptor->GetName()) == "Expression")
            item->SetEnabled(false);
        menu->AddItem(item);
    }
}
