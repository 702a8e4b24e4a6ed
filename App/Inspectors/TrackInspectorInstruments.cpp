// The instrument pickers' catalog over the instrument library and the plug-in roster.
#include "App/Inspectors/TrackInspector.h"

#include "App/MusicControls/InstrumentController.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Plugins/VSTiMenus.h"
#include "BaseClasses/Plugins/VSTiRoster.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace {

// Any kind other than the plug-in and SoundFont ones reads "MIDI".
const char* KindText(uint32 kind) {
    return kind == Instrument::kVSTi ? "VSTi" : kind == Instrument::kSoundFont ? "SF2" : "MIDI";
}

// Stateless apart from the callback map: each query reads gInstrumentDB or the roster afresh, and
// a missing library or roster gives an empty or false answer.
class LibraryInstrumentCatalog : public InstrumentCatalog {
public:
    // Plug-in instances come first, then one entry for each library group. A null owner leaves out
    // the instances, and without a library the list ends after them. A separator is passed on as
    // an entry with an empty label.
    std::vector<Entry> InstrumentEntries(Song* owner) override {
        std::vector<Entry> entries;
        if (owner != nullptr)
            if (VSTiRoster* roster = VSTiRoster::Existing())
                for (const VSTiMenuEntry& entry : VSTiMenus::InstanceEntries(*roster, owner, nullptr))
                    entries.push_back({entry.IsSeparator() ? std::string() : entry.label, entry.Message()});
        if (gInstrumentDB == nullptr)
            return entries;
        const int32 groups = gInstrumentDB->CountGroups();
        for (int32 g = 0; g < groups; ++g) {
            const char* named = gInstrumentDB->GroupName(g);
            const std::string group = named != nullptr ? named : "";
            // The first instrument stands for its whole group: if it is a SoundFont, a group
            // "Strings" is labelled "SF2: Strings" whatever follows it. A group with no instrument
            // gets no entry.
            const Instrument* first = gInstrumentDB->InstrumentInGroup(group.c_str(), 0);
            if (first == nullptr)
                continue;
            // A long group name is cut in the label at 599 bytes, but the message carries it
            // whole, so the choice still names the right group.
            char label[600];
            std::snprintf(label, sizeof(label), "%s: %s", KindText(first->kind), group.c_str());
            CxMessage message(FourCC("TRIn"));
            message.AddString("group", group.c_str());
            entries.push_back({label, message});
        }
        return entries;
    }
    std::vector<Preset> Presets(const char* group) override {
        std::vector<Preset> presets;
        // The library is walked by index until it returns null, so no count is needed. A null
        // group or library gives an empty list.
        for (int32 i = 0; gInstrumentDB != nullptr && group != nullptr; ++i) {
            const Instrument* instrument = gInstrumentDB->InstrumentInGroup(group, i);
            if (instrument == nullptr)
                break;
            presets.push_back({instrument->name.Text(), instrument->category.Text()});
        }
        return presets;
    }
    Facts Describe(const Instrument* instrument) override {
        Facts facts;
        if (instrument == nullptr)
            return facts;
        // An instrument without a library record keeps the default group of Facts.
        if (instrument->record != nullptr && gInstrumentDB != nullptr)
            facts.group = gInstrumentDB->RecordPath(instrument->record).Text();
        facts.name = instrument->name.Text();
        facts.instance = instrument->GetVSTi();
        facts.plugin = facts.instance != nullptr;
        facts.editor = facts.instance != nullptr && facts.instance->hasEditor;
        return facts;
    }
    const Instrument* Find(const char* group, const char* name) override {
        return gInstrumentDB != nullptr ? gInstrumentDB->FindInstrument(group, name) : nullptr;
    }
    void Load(Instrument* target, const Instrument* source, Song* owner, int32 ownerNumber,
              CxString* errors) override {
        target->Load(source, owner, ownerNumber, errors);
    }
    // Puts the library's default instrument into the target but keeps the target's own channel and
    // port references. They are saved before the copy and restored after it, since the copy may
    // replace them.
    void Reset(Instrument* target) override {
        if (gInstrumentDB == nullptr)
            return;
        uint8* channel = target->channel_ref;
        int32* port = target->output_port_ref;
        gInstrumentDB->CopyDefaultInstrument(target);
        target->channel_ref = channel;
        target->output_port_ref = port;
    }
    // Takes an instance already in the roster or creates one from a plug-in name, then binds it to
    // the target. Every false return comes before the target is touched; any other command leaves
    // the instance null and ends there too.
    bool UseInstance(Instrument* target, const CxMessage& command, Song* owner, int32 ownerNumber,
                     CxString* errors) override {
        VSTiRoster* roster = VSTiRoster::Existing();
        if (roster == nullptr)
            return false;
        VSTiInstance* instance = nullptr;
        if (command.what == kVstChooseInstance) {
            void* pointer = nullptr;
            // A pointer from a menu is used only while the roster still records it.
            if (command.FindPointer("vsti", &pointer, 0) != kCxOk ||
                !roster->ContainsInstance(static_cast<VSTiInstance*>(pointer)))
                return false;
            instance = static_cast<VSTiInstance*>(pointer);
        } else if (command.what == kVstNewInstance) {
            const char* plugin = nullptr;
            if (command.FindString("dllname", &plugin, 0) != kCxOk)
                return false;
            instance = roster->Instantiate(plugin, true, owner, ownerNumber, false, -1);
        }
        if (instance == nullptr)
            return false;
        target->UseVSTiInstance(instance, owner, ownerNumber, errors);
        return true;
    }
    // The listener is added before the editor is requested, so it is registered by the time the
    // request is handled. The instance must not be null when a listener is given.
    void ShowEditor(VSTiInstance* instance, CxLooper* listener, void* cookie) override {
        if (listener != nullptr)
            instance->AddListener(listener, cookie);
        if (VSTiRoster* roster = VSTiRoster::Existing())
            roster->PostShowEditor(instance);
    }
    std::string ProgramName(VSTiInstance* instance) override {
        // Zero filling makes the result "" when the plug-in writes nothing, and the forced last
        // zero ends a name that fills the buffer.
        char name[InstrumentController::kProgramNameSize] = {};
        instance->GetProgramName(name, int32(sizeof(name)));
        name[sizeof(name) - 1] = '\0';
        return name;
    }
    void Rename(Instrument* target, const char* name) override { target->name.SetTo(name); }
    void Listen(void* cookie, void (*callback)(void*, int32)) override {
        if (gInstrumentDB == nullptr)
            return;
        {
            // The callback is stored before the library knows the cookie, so a change reported at
            // once already finds it. The lock is released before AddListener, so the library is
            // not called with it held.
            std::lock_guard<std::mutex> hold(mMutex);
            mCallbacks[cookie] = callback;
        }
        gInstrumentDB->AddListener(cookie, &LibraryInstrumentCatalog::Changed);
    }
    void Unlisten(void* cookie) override {
        // Reverse order of Listen: the library drops the cookie first, then its callback is
        // erased.
        if (gInstrumentDB != nullptr)
            gInstrumentDB->RemoveListener(cookie);
        std::lock_guard<std::mutex> hold(mMutex);
        mCallbacks.erase(cookie);
    }

private:
    // The library's listener for every cookie. It copies the callback under the lock and calls it
    // after release, so a callback may itself call Listen or Unlisten without locking the mutex
    // twice. A cookie no longer in the map is ignored.
    static void Changed(Database2*, void* cookie, int32 event) {
        void (*callback)(void*, int32) = nullptr;
        {
            std::lock_guard<std::mutex> hold(Instance().mMutex);
            auto found = Instance().mCallbacks.find(cookie);
            if (found != Instance().mCallbacks.end())
                callback = found->second;
        }
        if (callback != nullptr)
            callback(cookie, event);
    }

public:
    // Built on first use and kept until the program exits, so the pointer given to SetCurrent
    // stays valid while pages come and go.
    static LibraryInstrumentCatalog& Instance() {
        static LibraryInstrumentCatalog catalog;
        return catalog;
    }

private:
    std::mutex mMutex;
    // Guarded by mMutex. One callback per cookie: listening again with the same cookie replaces
    // the earlier one.
    std::map<void*, void (*)(void*, int32)> mCallbacks;
};

} // namespace

void InstallLibraryInstrumentCatalog() {
    // A catalog set earlier stays in place, so constructing further pages does not displace it.
    if (InstrumentCatalog::Current() == nullptr)
        InstrumentCatalog::SetCurrent(&LibraryInstrumentCatalog::Instance());
}
