#pragma once
// TrackTemplateDB: the library of the track templates, one ".qvTRAK" file per template: the binary record
// marker and the template chunks of a track (its 'trak' chunk and, for a plug-in track, the plug-in's
// state). A record holds a CxBuffer of template data (flag kBufferObject) once one is stored; loading
// reads the names only, and CreateTrack reads the record's file when a template is used.

#include "BaseClasses/Libraries/Database2.h"

class Song;
class Track;

class TrackTemplateDB : public Database2 {
public:
    // The record's object is a CxBuffer holding the template data.
    static constexpr int32 kBufferObject = 0x400;
    static constexpr int32 kLoadFlags = kLoadBinaryRecords | kLoadNamesOnly;

    // Loads the names of every template file of the folder; the extension is the file name's part after
    // its first '.'.
    TrackTemplateDB(const char* folder, const char* fileName);
    ~TrackTemplateDB() override;

    void WriteBinaryRecord(Record2* record, CxBuffer* data) override;
    void DeleteObject(Record2* record) override;
    // A new track from the record's file, read for the song and attached to it (not added to its list),
    // its instrument assigned anew so that it sounds and takes a free channel of the song (its stored one
    // when the channel was chosen by hand); null when the file cannot be read or is no template.
    Track* CreateTrack(const Record2* record, Song* song) const;
    // Stores the track as the template of the name (null: the track's display name) in the group (leading
    // '/' skipped; a '/' inside becomes '^' in the file's path): a record of that name and group gets the
    // new data, otherwise a new record is added. Each template goes to a file of its own, replaced as a
    // whole. 0, or -1 when the file could not be written (the record stays, marked modified).
    int32 StoreTrack(Track* track, const char* name, const char* group);
};
