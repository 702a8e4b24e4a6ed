/*
 * Keeps track templates as files, writing a record's object as raw template data or as a track's
 * chunks, and builds new tracks by reading the file again rather than using the record's object.
 */
#include "BaseClasses/Libraries/TrackTemplateDB.h"

#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

#include <cstdlib>
#include <cstring>
#include <string>

TrackTemplateDB::TrackTemplateDB(const char* folder, const char* fileName) {
    if (fileName != nullptr) {
        if (const char* dot = std::strchr(fileName, '.'))
            SetExtension(dot + 1);
    }
    if (folder == nullptr)
        return;
    SetDefaultPath(folder, 0);
    // Needs the extension set above: a file name of "*.qvTRAK" gives the pattern "*.qvTRAK".
    const std::string pattern = std::string("*.") + GetExtension();
    LoadAll(folder, pattern.c_str(), kLoadFlags);
}

TrackTemplateDB::~TrackTemplateDB() {
    // Saving comes first because it needs the objects. Done here, virtual calls still reach this
    // class's overrides; from the base destructor they would not.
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
    // The object is untyped, so this flag alone selects the destructor and must match what was
    // stored.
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
    return track;
}
