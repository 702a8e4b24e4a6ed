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
    // A new track from the record's file, read for the song and attached to it (not added to its list);
    // null when the file cannot be read or is no template.
    Track* CreateTrack(const Record2* record, Song* song) const;
};
