#include "BaseClasses/Session/TrackTemplateDB.h"

#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

TrackTemplateDB::TrackTemplateDB(const char* folder, const char* fileName) {
    // Every template is one binary record, also when the folder held none to load: a template stored
    // into an empty library must not become a text file that no template reader takes.
    binary_records = 1;
    if (fileName != nullptr) {
        if (const char* dot = std::strchr(fileName, '.'))
            SetExtension(dot + 1);
    }
    if (folder == nullptr)
        return;
    SetDefaultPath(folder, 0);
    const std::string pattern = std::string("*.") + GetExtension();
    LoadAll(folder, pattern.c_str(), kLoadFlags);
}

TrackTemplateDB::~TrackTemplateDB() {
    SaveModified();
    DeleteAllRecords();
}

void TrackTemplateDB::WriteBinaryRecord(Record2* record, CxBuffer* data) {
    if (record == nullptr || data == nullptr || record->object == nullptr)
        return;
    if ((record->flags & kBufferObject) != 0)
        data->Append(*static_cast<CxBuffer*>(record->object));
    else
        static_cast<Track*>(record->object)->WriteTemplateChunks(*data);
}

void TrackTemplateDB::DeleteObject(Record2* record) {
    if (record == nullptr || record->object == nullptr)
        return;
    if ((record->flags & kBufferObject) != 0)
        delete static_cast<CxBuffer*>(record->object);
    else
        delete static_cast<Track*>(record->object);
    record->object = nullptr;
}

Track* TrackTemplateDB::CreateTrack(const Record2* record, Song* song) const {
    if (record == nullptr)
        return nullptr;
    const CxString path = RecordFilePath(record);
    void* block = nullptr;
    const int32 size = ReadFileToBuffer(path.Text(), &block);
    Track* track =
        size > 0 ? Track::FromTemplateBytes(static_cast<const uint8*>(block), size, song) : nullptr;
    std::free(block);
    if (track == nullptr)
        return nullptr;
    // The template's instrument is assigned again, through a copy as the track cannot load from itself: it
    // takes a free channel of the song unless its channel was chosen by hand. A plug-in that could not be
    // loaded leaves the instrument as the template stored it.
    const Instrument& own = track->GetInstrument();
    if (own.kind != Instrument::kVSTi || own.GetVSTi() != nullptr) {
        Instrument again;
        again.CopyFields(own);
        again.vsti = own.GetVSTi();
        // The instance holds the restored state; a stored state must not replace it by a new instance.
        if (again.vsti != nullptr)
            again.chunk.SetTo("");
        track->SetInstrument(&again, track->channelAssigned != 0 ? int32(track->GetMidiChannel()) : -1);
        again.vsti = nullptr;
    }
    return track;
}

int32 TrackTemplateDB::StoreTrack(Track* track, const char* name, const char* group) {
    if (track == nullptr)
        return -1;
    const CxString displayName = track->GetDisplayName();
    const char* recordName = name != nullptr ? name : displayName.Text();
    const char* groupPath = group != nullptr ? group : "";
    while (*groupPath == '/')
        ++groupPath;
    auto data = std::make_unique<CxBuffer>();
    track->WriteTemplateChunks(*data);

    if (Record2* older = FindByName(recordName, groupPath)) {
        DeleteObject(older);
        older->object = data.release();
        older->flags |= kBufferObject;
        older->is_dirty = 1;
        return SaveModified();
    }
    auto record = std::make_unique<Record2>();
    record->SetName(recordName);
    record->object = data.release();
    record->flags = kBufferObject;
    record->is_dirty = 1;
    record->write_protected = 0;
    record->taglist = new TagSet();
    // The library owns the record from here, also when its file cannot be written.
    return Save(record.release(), groupPath, nullptr, false);
}
