/*
 * Turns the list of connected clients into library instruments and moves the application over to
 * them. Apply waits for start-up, switches to bridge mode if that has not happened yet, empties
 * and refills the library under its lock, then has the host re-point its targets and refresh its
 * views. The order matters, because the re-pointing looks instruments up in the refilled group.
 */
#include "BaseClasses/Audio/BridgeConnection.h"

#include "BaseClasses/Core/BridgeMode.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"

#include <cstdio>

// Client numbers start at 0 but names count from 1: number 0 in Host gives "Plug-in #1 in Host".
// Text beyond 255 bytes is cut.
std::string BridgeConnection::InstrumentName(int32 number, const char* host) {
    char name[256];
    std::snprintf(name, sizeof name, "Plug-in #%d in %s", number + 1, host != nullptr ? host : "");
    return name;
}

bool BridgeConnection::RebuildVSTOutputInstruments(InstrumentDB* library,
                                                   const std::vector<PluginBridge::ClientInfo>& clients) {
    if (library == nullptr)
        return false;
    CxAutoLock guard(library->lock.get());
    // A library that has no lock object is filled anyway; only a lock that could not be taken ends
    // the call.
    if (library->lock && !guard.IsLocked())
        return false;
    // Notification is off during the inserts and no return lies before it is switched on again, so
    // it cannot be left off.
    library->SetNotifyEnabled(false);
    const int32 file = library->FindOrAddFile(InstrumentDB::kVSTOutputGroup);
    for (const PluginBridge::ClientInfo& client : clients) {
        auto* instrument = new Instrument();
        instrument->name.SetTo(InstrumentName(client.number, client.name.c_str()).c_str());
        instrument->kind = Instrument::kMidi;
        // The port the bridge render sends a track's events to: the client of that number.
        instrument->source_index = client.number;
        auto* record = new Record2();
        record->SetName(instrument->name.Text());
        record->object = instrument;
        record->write_protected = 1;
        record->physical_or_virtual_group_id = -1;
        record->file_id = file;
        record->file_position = client.number + 1;
        instrument->record = record;
        library->InsertRecord(record);
    }
    library->SetNotifyEnabled(true);
    return true;
}

Instrument* BridgeConnection::PickVSTOutput(InstrumentDB* library, const char* name, bool* fellBack) {
    if (fellBack != nullptr)
        *fellBack = false;
    if (library == nullptr)
        return nullptr;
    if (Instrument* found =
            library->FindInstrument(InstrumentDB::kVSTOutputGroup, name != nullptr ? name : ""))
        return found;
    Instrument* first = library->InstrumentInGroup(InstrumentDB::kVSTOutputGroup, 0);
    // With an empty group fellBack stays false, so it is true only together with a non-null
    // result.
    if (first != nullptr && fellBack != nullptr)
        *fellBack = true;
    return first;
}

void BridgeConnection::Apply(const std::vector<PluginBridge::ClientInfo>& clients) {
    if (mHost == nullptr || !mHost->WaitForStartup())
        return;
    // Bridge mode lasts for the rest of the run; an application the companion started is in it already.
    if (gVSTBridgeMode.exchange(1) == 0)
        mHost->EnterBridgeMode();
    InstrumentDB* library = mHost->InstrumentLibrary();
    if (library == nullptr)
        return;
    {
        // Held across both calls so that other threads taking the lock never find the library
        // emptied but not refilled. The rebuild takes it again on this thread. It is released at
        // the end of the scope, before RetargetInstruments takes the song lock.
        CxAutoLock guard(library->lock.get());
        if (library->lock && !guard.IsLocked())
            return;
        library->DeleteAllRecords();
        RebuildVSTOutputInstruments(library, clients);
    }
    mHost->RetargetInstruments(
        [library](const char* name, bool* fellBack) { return PickVSTOutput(library, name, fellBack); });
    mHost->LibraryRebuilt();
}
