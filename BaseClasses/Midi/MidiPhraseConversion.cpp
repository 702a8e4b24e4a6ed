/*
 * Turns the tracks of MIDI files into phrase records of a library. The single-file function parses
 * the file into a model, has a temporary song built from it and stores a copy of each track's
 * first phrase, unless it holds no notes or its name is taken in the group. The folder function
 * runs that over each matching entry, adds up the counts and calls SaveModified once, after the
 * loop.
 */
#include "BaseClasses/Midi/MidiPhraseConversion.h"

#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Midi/MidiFileModel.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxFile.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr size_t kPathSize = 1024;

} // namespace

int32 ConvertMidiFileToPhrases(PhraseDB& library, const char* path, char* name, const char* group,
                               bool convertToRelative, const MidiConversionProgress& progress) {
    if (path == nullptr || name == nullptr)
        return 0;
    if (progress)
        progress(name);
    // Cut only after progress has seen the full name, and even when the file then fails to read;
    // "a.b.mid" becomes "a.b".
    if (char* dot = std::strrchr(name, '.'))
        *dot = '\0';
    MidiFileModel model(path);
    if (model.tempo < 1 || model.division < 1)
        return 0;
    std::unique_ptr<Song> song(BuildSongFromMidiModel(model, convertToRelative));
    if (song == nullptr)
        return 0;
    const char* g = group != nullptr && group[0] != '\0' ? group : kConvertedPhraseGroup;
    int32 added = 0;
    for (int32 i = 0; i < song->CountTracks(); ++i) {
        Track* track = song->TrackAt(i);
        Phrase* phrase = track != nullptr ? track->TrackPhraseAt(0) : nullptr;
        if (phrase == nullptr || phrase->Definition()->CountNotes() == 0)
            continue;
        auto definition = std::make_unique<PhraseDefinition>();
        definition->CopyFrom(*phrase->Definition(), true);
        definition->explanation = kConvertedPhraseExplanation;
        char recordName[kPathSize];
        // The suffix is the track's position, not a count of records: with notes in tracks 0 and 2
        // only, "song" gives "song" and "song_3".
        if (i == 0)
            std::snprintf(recordName, sizeof recordName, "%s", name);
        else
            std::snprintf(recordName, sizeof recordName, "%s_%d", name, i + 1);
        definition->name = recordName;
        // On a duplicate, the unique_ptr frees the unused copy.
        if (library.FindByName(recordName, g) != nullptr)
            continue;
        library.StorePhrase(0, definition.release(), g);
        ++added;
    }
    return added;
}

int32 ConvertMidiFolderToPhrases(PhraseDB& library, const char* folder, const char* group,
                                 bool convertToRelative, const MidiConversionProgress& progress) {
    // Leaves room for the slash added below and the terminator.
    if (folder == nullptr || std::strlen(folder) >= kPathSize - 1)
        return 0;
    CxFile directory(folder, kCxFileReadOnly);
    std::string base = folder;
    if (base.empty() || base.back() != '/')
        base += '/';
    char entry[kCxFileNameBufferSize] = {};
    bool isDirectory = false;
    if (directory.GetFirstEntry(entry, "*.mid", &isDirectory) != 0)
        return 0;
    int32 total = 0;
    int32 entries = 0;
    do {
        // Directories count towards the limit too.
        if (++entries > kMaxConvertedFolderEntries)
            break;
        // In this do-while, continue still fetches the next entry.
        if (isDirectory)
            continue;
        // A copy, because the conversion shortens the name in place.
        char name[kPathSize];
        std::snprintf(name, sizeof name, "%s", entry);
        const std::string path = base + entry;
        if (path.size() >= kPathSize)
            continue;
        total += ConvertMidiFileToPhrases(library, path.c_str(), name, group, convertToRelative, progress);
    } while (directory.GetNextEntry(entry, &isDirectory) == 0);
    library.SaveModified();
    return total;
}
