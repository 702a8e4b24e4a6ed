/*
 * Loads a folder of drum map files into library records and turns the maps into menu data. The
 * constructor starts the load, ReadRecord parses a file into a DrumMap hung on its record, and
 * DeleteObject frees that map again. The menu builders return plain entries whose values are
 * record indexes, MIDI notes or negative chord note codes, so a caller must know which menu an
 * entry came from.
 */
#include "BaseClasses/Libraries/DrumMapDB.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "BaseClasses/Harmony/NoteNames.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxString.h"

namespace {

constexpr int32 kReadNameSize = 1024;

// Indexed by note minus kFirstPercussionNote: note 42 gives index 7, "Closed Hi-hat". The 47 names
// must match the range 35 to 81, as GeneralMidiPercussionName checks the note against that range
// and not against the table.
const char* const kPercussionNames[] = {
    "Bass Drum 2",   "Bass Drum 1",     "Side Stick",      "Snare Drum 1",    "Hand Clap",
    "Snare Drum 2",  "Low Tom 2",       "Closed Hi-hat",   "Low Tom 1",       "Pedal Hi-hat",
    "Mid Tom 2",     "Open Hi-hat",     "Mid Tom 1",       "High Tom 2",      "Crash Cymbal 1",
    "High Tom 1",    "Ride Cymbal 1",   "Chinese Cymbal",  "Ride Bell",       "Tambourine",
    "Splash Cymbal", "Cowbell",         "Crash Cymbal 2",  "Vibra Slap",      "Ride Cymbal 2",
    "High Bongo",    "Low Bongo",       "Mute High Conga", "Open High Conga", "Low Conga",
    "High Timbale",  "Low Timbale",     "High Agogo",      "Low Agogo",       "Cabasa",
    "Maracas",       "Short Whistle",   "Long Whistle",    "Short Guiro",     "Long Guiro",
    "Claves",        "High Wood Block", "Low Wood Block",  "Mute Cuica",      "Open Cuica",
    "Mute Triangle", "Open Triangle"};

struct NoteCode {
    int32 code;
    const char* label;
};

// The codes share the row's note field with real notes, so they are negative to stay clear of 0 to
// 127. Rows hold the numbers themselves, so renumbering an entry would change what existing rows
// mean.
const NoteCode kNoteCodes[] = {{-1, "Chord Root"},
                               {-2, "Chord 3rd"},
                               {-3, "Chord 5th"},
                               {-4, "Chord 7th"},
                               {-5, "Chord 9th"},
                               {-6, "Chord 11th"},
                               {-7, "Chord 13th"},
                               {-10, "Bass Note -1 Octave"},
                               {-11, "Bass Note -2 Octaves"},
                               {-12, "Bass Note -3 Octaves"},
                               {-13, "Bass Note -4 Octaves"}};

std::string NoteWithOctave(int32 note) {
    CxString text;
    NoteNameString(text, int16(note), true, nullptr, false);
    return text.Text();
}

DrumMenuEntry Item(std::string label, int32 value, bool marked) {
    DrumMenuEntry entry;
    entry.label = std::move(label);
    entry.value = value;
    entry.marked = marked;
    return entry;
}

} // namespace

const char* GeneralMidiPercussionName(int32 note) {
    if (note < DrumMapDB::kFirstPercussionNote || note > DrumMapDB::kLastPercussionNote)
        return nullptr;
    return kPercussionNames[note - DrumMapDB::kFirstPercussionNote];
}

// ---- library ----

DrumMapDB::DrumMapDB(const char* folder) {
    // A null folder leaves an empty library with no path or extension set.
    if (folder == nullptr)
        return;
    SetDefaultPath(folder, 0);
    SetExtension(kExtension);
    // Called from this constructor's body, where virtual calls already reach this class's
    // ReadRecord; from the Database2 constructor they would not.
    LoadAll(folder, "*.qvDRUM", kLoadOneRecordFiles | kLoadKindReadsFile);
}

DrumMapDB::~DrumMapDB() {
    // Saving must come before the records go. Both steps belong in this destructor, because by the
    // time the base destructor runs, virtual calls no longer reach this class's overrides.
    SaveModified();
    DeleteAllRecords();
}

// Opens the file through the record's file_id and leaves the PropertyList argument unused.
// record->object is set only on success, so a failed read leaves it as it was.
int32 DrumMapDB::ReadRecord(Record2* record, PropertyList*) {
    if (record == nullptr)
        return -1;
    PropertyList file(FilePath(record->file_id), false, false);
    if (file.Status() != 0)
        return -1;
    auto* map = new DrumMap();
    map->notes.owns_notes = 1;
    PropertyList line(file, false);
    while (file.cursor != nullptr && file.cursor < file.TextEnd() && *file.cursor != 0) {
        // Lines starting with '#' are skipped as comments.
        if (*file.cursor != '#') {
            // A fresh view per line: the integer cache belongs to one line.
            line.SetTo(file, false);
            char noteName[kReadNameSize];
            int32 number = 0;
            // A line needs both name and note; one lacking either is passed over without failing
            // the file.
            if (line.GetString("name", noteName, 0) == 0 && line.GetInt("note", &number, 0) == 0) {
                auto* note = new DrumNote();
                DrumMap::CopyName(note->name, noteName);
                note->note = int16(number);
                // The field is optional: the result of GetInt is ignored and a line without it
                // counts as shown.
                int32 show = 1;
                line.GetInt("show", &show, 0);
                note->show = int16(show);
                map->notes.AddItem(note);
            }
        }
        if (file.NextLine() != 0)
            break;
    }
    // The map takes the record's name, which is also the name FindDrumMap searches by.
    DrumMap::CopyName(map->name, record->name);
    if (map->notes.CountItems() == 0) {
        delete map;
        return -1;
    }
    record->object = map;
    return 0;
}

void DrumMapDB::DeleteObject(Record2* record) {
    if (record == nullptr)
        return;
    delete static_cast<DrumMap*>(record->object);
    // Cleared so that a repeated call deletes null, which does nothing.
    record->object = nullptr;
}

DrumMap* DrumMapDB::FindDrumMap(const char* name) const {
    const Record2* record = name != nullptr ? FindByName(name, nullptr) : nullptr;
    return record != nullptr ? static_cast<DrumMap*>(record->object) : nullptr;
}

std::vector<DrumMenuEntry> DrumMapDB::DrumMapMenuEntries(const char* current) const {
    std::vector<DrumMenuEntry> entries;
    for (int32 i = 0; RecordAt(i) != nullptr && RecordAt(i)->object != nullptr; ++i) {
        auto* map = static_cast<DrumMap*>(RecordAt(i)->object);
        // The value is the record's index at this moment, so sorting the library makes it stale;
        // entry.map identifies the map directly. The mark needs an exact match, while FindDrumMap
        // ignores case.
        DrumMenuEntry entry = Item(map->name, i, current != nullptr && std::strcmp(map->name, current) == 0);
        entry.map = map;
        entries.push_back(std::move(entry));
    }
    if (entries.empty()) {
        DrumMenuEntry none = Item("None found", 0, true);
        none.enabled = false;
        entries.push_back(std::move(none));
    }
    return entries;
}

std::vector<DrumMenuEntry> DrumMapDB::NoteMenuEntries(const DrumMap* map, int32 rowNote, bool withChordNotes,
                                                      bool showNumbers) {
    std::vector<DrumMenuEntry> entries;
    // A map without notes is treated like no map at all. showNumbers matters only in this branch;
    // the fallback list always shows numbers.
    if (map != nullptr && map->notes.CountItems() > 0) {
        for (int32 i = 0; i < map->notes.CountItems(); ++i) {
            const DrumNote* note = map->notes.NoteAt(i);
            const std::string label =
                showNumbers ? std::string(CxString("Note %d/%s (%s)", int(note->note),
                                                   NoteWithOctave(note->note).c_str(), note->name)
                                              .Text())
                            : std::string(note->name);
            // Notes of the map that share a pitch are all marked when the row holds it.
            entries.push_back(Item(label, note->note, rowNote == note->note));
        }
    } else {
        // The hint's value 0 equals that of MIDI note 0, so it is disabled to keep it from being
        // picked as one.
        DrumMenuEntry hint = Item("Please set a drum map in the track!", 0, false);
        hint.enabled = false;
        entries.push_back(std::move(hint));
        for (int32 n = 0; n < 128; ++n) {
            std::string label = CxString("Note %d/%s", int(n), NoteWithOctave(n).c_str()).Text();
            // Note 60 gets " (High Bongo)" appended, while note 34 lies below the named range and
            // keeps the bare label.
            if (const char* percussion = GeneralMidiPercussionName(n))
                label += CxString(" (%s)", percussion).Text();
            entries.push_back(Item(label, n, rowNote == n));
        }
    }
    if (withChordNotes) {
        DrumMenuEntry separator;
        separator.separator = true;
        entries.push_back(std::move(separator));
        DrumMenuEntry header = Item("Chord Notes (Advanced Use):", 0, false);
        header.enabled = false;
        entries.push_back(std::move(header));
        // A row holding -3 marks "Chord 5th". Without this section such a row matches none of the
        // 128 fallback notes.
        for (const NoteCode& code : kNoteCodes)
            entries.push_back(Item(code.label, code.code, rowNote == code.code));
    }
    return entries;
}
