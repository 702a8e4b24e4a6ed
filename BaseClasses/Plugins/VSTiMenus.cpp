// The plug-in menus' entries and the roster's handling of the commands they send.
#include "BaseClasses/Plugins/VSTiMenus.h"

#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {

std::string InstanceLabel(VSTiRoster& roster, VSTiInstance* instance, Song* song) {
    const int32 index = roster.InstanceIndex(instance, song);
    if (index < 1)
        return instance->effectName.Text();
    char label[300];
    std::snprintf(label, sizeof label, "%s Instance %d", instance->effectName.Text(), index);
    return label;
}

// The plug-in's library path as the list holds it; the bare file name, which the roster resolves through
// the instrument library, when the list does not know it.
std::string PluginPathOf(const VSTiRoster& roster, const VSTiInstance* instance) {
    const VSTiPluginEntry* entry = roster.PluginAt(roster.FindPluginIndex(instance->fileName.Text()));
    return entry ? entry->path : instance->fileName.Text();
}

struct SongInstance {
    VSTiInstance* instance;
    int32 ownerTrack;
};

// The instances recorded for the song, in record order; empty when the lock is held elsewhere.
std::vector<SongInstance> InstancesOf(VSTiRoster& roster, Song* song) {
    std::vector<SongInstance> found;
    std::unique_lock<std::recursive_mutex> guard(roster.InstanceLock(), std::try_to_lock);
    if (!guard.owns_lock())
        return found;
    Song* owner = nullptr;
    int32 ownerTrack = 0;
    for (int32 i = 0; VSTiInstance* instance = roster.InstanceAt(i, &owner, &ownerTrack); ++i)
        if (owner == song)
            found.push_back(SongInstance{instance, ownerTrack});
    return found;
}

} // namespace

CxMessage VSTiMenuEntry::Message() const {
    CxMessage message(command);
    if (!plugin.empty()) {
        message.AddString("dllname", plugin.c_str());
        if (command == kVstChooseInstance)
            message.AddString("group", plugin.c_str());
    }
    if (instance)
        message.AddPointer("vsti", instance);
    return message;
}

std::vector<VSTiMenuEntry> VSTiMenus::InstanceEntries(VSTiRoster& roster, Song* song, VSTiInstance* current) {
    std::vector<VSTiMenuEntry> entries;
    std::vector<SongInstance> shared = InstancesOf(roster, song);
    std::erase_if(shared, [](const SongInstance& s) { return s.ownerTrack >= 0; });
    std::vector<int32> seen;
    for (const SongInstance& first : shared) {
        const int32 uniqueId = first.instance->uniqueID;
        if (std::find(seen.begin(), seen.end(), uniqueId) != seen.end())
            continue;
        seen.push_back(uniqueId);
        const std::string path = PluginPathOf(roster, first.instance);
        for (const SongInstance& same : shared) {
            if (same.instance->uniqueID != uniqueId)
                continue;
            VSTiMenuEntry item;
            item.label = InstanceLabel(roster, same.instance, song);
            item.command = kVstChooseInstance;
            item.plugin = path;
            item.instance = same.instance;
            item.marked = same.instance == current;
            entries.push_back(item);
        }
        VSTiMenuEntry fresh;
        fresh.label = std::string("New Instance Of ") + first.instance->effectName.Text();
        fresh.command = kVstNewInstance;
        fresh.plugin = path;
        entries.push_back(fresh);
        entries.push_back(VSTiMenuEntry{});
    }
    return entries;
}

std::vector<VSTiMenuEntry> VSTiMenus::EditorEntries(VSTiRoster& roster, Song* song) {
    std::vector<VSTiMenuEntry> entries;
    for (const SongInstance& each : InstancesOf(roster, song)) {
        if (!each.instance->hasEditor)
            continue;
        VSTiMenuEntry item;
        item.label = InstanceLabel(roster, each.instance, song);
        item.command = kVstOpenEditor;
        item.instance = each.instance;
        entries.push_back(item);
    }
    return entries;
}

std::vector<VSTiMenuEntry> VSTiMenus::ScanEntries(const VSTiRoster& roster) {
    std::vector<VSTiMenuEntry> entries;
    VSTiMenuEntry rescan;
    rescan.label = "Rescan Plug-in Folders";
    rescan.command = kVstRescan;
    entries.push_back(rescan);
    entries.push_back(VSTiMenuEntry{});
    for (int32 i = 0; const VSTiPluginEntry* plugin = roster.PluginAt(i); ++i) {
        VSTiMenuEntry item;
        item.label = std::string(plugin->name) + " (" + plugin->info + ")";
        item.plugin = plugin->path;
        entries.push_back(item);
    }
    if (roster.CountPlugins() == 0) {
        VSTiMenuEntry none;
        none.label = "<no plug-ins found>";
        entries.push_back(none);
    }
    return entries;
}

bool VSTiRoster::HandleInstanceCommand(const CxMessage& message, Track* track) {
    if (!track)
        return false;
    Song* song = track->GetSong();
    Instrument& instrument = track->GetInstrument();
    VSTiInstance* instance = nullptr;
    if (message.what == kVstChooseInstance) {
        void* pointer = nullptr;
        // A pointer from a message is trusted only when it names an instance of the track's composition.
        if (message.FindPointer("vsti", &pointer) != 0 || !pointer)
            return false;
        instance = static_cast<VSTiInstance*>(pointer);
        {
            std::lock_guard<std::recursive_mutex> guard(mInstanceLock);
            auto record = std::find_if(mRecords.begin(), mRecords.end(),
                                       [&](const VSTiInstanceRecord& r) { return r.instance == instance; });
            if (record == mRecords.end() || record->song != song)
                return false;
        }
        if (instrument.GetVSTi() == instance)
            return true;
    } else if (message.what == kVstNewInstance) {
        const char* path = nullptr;
        if (message.FindString("dllname", &path) != 0 || !path || !*path)
            return false;
        // Not referenced yet: the instrument takes the reference when it switches to it.
        instance = Instantiate(path, true, song, track->GetId(), false, -1);
        if (!instance)
            return false;
    } else {
        return false;
    }
    // A shared instance plays each of its tracks on a channel of its own.
    const uint8 channel =
        song ? song->FindFreeMidiChannel(Track::kVstInstrument, nullptr, instance) : track->GetMidiChannel();
    CxString errors;
    instrument.UseVSTiInstance(instance, song, track->GetId(), &errors);
    if (instrument.GetVSTi() != instance) {
        if (message.what == kVstNewInstance)
            ReleaseInstance(instance);
        return false;
    }
    track->SetInstrumentKind(Track::kVstInstrument);
    track->pluginInstanceId = InstanceId(instance);
    if (song)
        track->SetMidiChannel(channel);
    return true;
}

bool VSTiRoster::HandlePluginCommand(const CxMessage& message, std::vector<std::string>* added) {
    if (message.what == kVstOpenEditor) {
        void* pointer = nullptr;
        if (message.FindPointer("vsti", &pointer) != 0 || !pointer)
            return false;
        auto* instance = static_cast<VSTiInstance*>(pointer);
        if (!ContainsInstance(instance))
            return false;
        PostShowEditor(instance);
        return true;
    }
    if (message.what == kVstRescan) {
        const char* folder = nullptr;
        message.FindString("folder", &folder);
        int32 oneInstance = 0;
        int32 createFiles = 0;
        message.FindInt32("VST1instance", &oneInstance);
        message.FindInt32("VSTcreateINST", &createFiles);
        std::vector<std::string> found = Rescan(folder, oneInstance, createFiles);
        if (added)
            *added = std::move(found);
        return true;
    }
    return false;
}

std::vector<std::string> VSTiRoster::Rescan(const char* folder, int32 oneInstance, int32 createFiles,
                                            const ScanProgress& progress) {
    if (folder && *folder) {
        ClearFoundPlugins();
        ScanFolder(folder, kScanDepth);
    } else {
        ScanPluginFolders();
    }
    if (progress)
        progress(nullptr);
    std::vector<std::string> added;
    for (int32 i = 0; const char* path = FoundPluginAt(i); ++i) {
        if (progress)
            progress(CxString(path).FileNamePart().Text());
        if (AddPlugin(path, nullptr, nullptr, nullptr, oneInstance, createFiles, false) != 0)
            added.emplace_back(path);
    }
    return added;
}
