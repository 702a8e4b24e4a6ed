// gmgen: writes the library files the program ships into DIR/DB: the chord types and scales (from the
// standard harmony sets), the General MIDI instruments, drum notes, drum map and controller set (from
// the public General MIDI Level 1 lists). Usage: gmgen DIR
#include <cstdio>
#include <filesystem>
#include <string>

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Libraries/ChordDB.h"
#include "BaseClasses/Libraries/DrumMapDB.h"
#include "BaseClasses/Libraries/InstrumentCategory.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/ScaleDB.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "tools/ToolArguments.h"

namespace {
// The index is the zero-based program number that WriteInstruments stores as "_program", so entry
// 0 is Acoustic Piano and entry 40 is Violin, while the published list counts from 1. Order
// therefore matters: moving a name changes its program number and possibly its family. The text
// matters too, because it is handed to GuessInstrumentCategory, so rewording a name can change the
// function and chord values written for it.
const char* const kPrograms[128] = {"Acoustic Piano",
                                    "Bright Acoustic Piano",
                                    "Electric Grand Piano",
                                    "Honky-tonk Piano",
                                    "Electric Piano 1",
                                    "Electric Piano 2",
                                    "Harpsichord",
                                    "Clavi",
                                    "Celesta",
                                    "Glockenspiel",
                                    "Music Box",
                                    "Vibraphone",
                                    "Marimba",
                                    "Xylophone",
                                    "Tubular Bells",
                                    "Dulcimer",
                                    "Drawbar Organ",
                                    "Percussive Organ",
                                    "Rock Organ",
                                    "Church Organ",
                                    "Reed Organ",
                                    "Accordion",
                                    "Harmonica",
                                    "Tango Accordion",
                                    "Acoustic Guitar (nylon)",
                                    "Acoustic Guitar (steel)",
                                    "Electric Guitar (jazz)",
                                    "Electric Guitar (clean)",
                                    "Electric Guitar (muted)",
                                    "Overdriven Guitar",
                                    "Distortion Guitar",
                                    "Guitar harmonics",
                                    "Acoustic Bass",
                                    "Electric Bass (finger)",
                                    "Electric Bass (pick)",
                                    "Fretless Bass",
                                    "Slap Bass 1",
                                    "Slap Bass 2",
                                    "Synth Bass 1",
                                    "Synth Bass 2",
                                    "Violin",
                                    "Viola",
                                    "Cello",
                                    "Contrabass",
                                    "Tremolo Strings",
                                    "Pizzicato Strings",
                                    "Orchestral Harp",
                                    "Timpani",
                                    "String Ensemble 1",
                                    "String Ensemble 2",
                                    "SynthStrings 1",
                                    "SynthStrings 2",
                                    "Choir Aahs",
                                    "Voice Oohs",
                                    "Synth Voice",
                                    "Orchestra Hit",
                                    "Trumpet",
                                    "Trombone",
                                    "Tuba",
                                    "Muted Trumpet",
                                    "French Horn",
                                    "Brass Section",
                                    "SynthBrass 1",
                                    "SynthBrass 2",
                                    "Soprano Sax",
                                    "Alto Sax",
                                    "Tenor Sax",
                                    "Baritone Sax",
                                    "Oboe",
                                    "English Horn",
                                    "Bassoon",
                                    "Clarinet",
                                    "Piccolo",
                                    "Flute",
                                    "Recorder",
                                    "Pan Flute",
                                    "Blown Bottle",
                                    "Shakuhachi",
                                    "Whistle",
                                    "Ocarina",
                                    "Lead 1 (square)",
                                    "Lead 2 (sawtooth)",
                                    "Lead 3 (calliope)",
                                    "Lead 4 (chiff)",
                                    "Lead 5 (charang)",
                                    "Lead 6 (voice)",
                                    "Lead 7 (fifths)",
                                    "Lead 8 (bass + lead)",
                                    "Pad 1 (new age)",
                                    "Pad 2 (warm)",
                                    "Pad 3 (polysynth)",
                                    "Pad 4 (choir)",
                                    "Pad 5 (bowed)",
                                    "Pad 6 (metallic)",
                                    "Pad 7 (halo)",
                                    "Pad 8 (sweep)",
                                    "FX 1 (rain)",
                                    "FX 2 (soundtrack)",
                                    "FX 3 (crystal)",
                                    "FX 4 (atmosphere)",
                                    "FX 5 (brightness)",
                                    "FX 6 (goblins)",
                                    "FX 7 (echoes)",
                                    "FX 8 (sci-fi)",
                                    "Sitar",
                                    "Banjo",
                                    "Shamisen",
                                    "Koto",
                                    "Kalimba",
                                    "Bag pipe",
                                    "Fiddle",
                                    "Shanai",
                                    "Tinkle Bell",
                                    "Agogo",
                                    "Steel Drums",
                                    "Woodblock",
                                    "Taiko Drum",
                                    "Melodic Tom",
                                    "Synth Drum",
                                    "Reverse Cymbal",
                                    "Guitar Fret Noise",
                                    "Breath Noise",
                                    "Seashore",
                                    "Bird Tweet",
                                    "Telephone Ring",
                                    "Helicopter",
                                    "Applause",
                                    "Gunshot"};

// One name for each run of eight consecutive programs, so 16 entries cover all 128. The order has
// to follow kPrograms: entry 4, Bass, covers programs 32 to 39, from Acoustic Bass to Synth Bass
// 2.
const char* const kFamilies[16] = {"Piano",         "Chromatic Percussion",
                                   "Organ",         "Guitar",
                                   "Bass",          "Strings",
                                   "Ensemble",      "Brass",
                                   "Reed",          "Pipe",
                                   "Synth Lead",    "Synth Pad",
                                   "Synth Effects", "Ethnic",
                                   "Percussive",    "Sound Effects"};

// Lowest note number in the percussion list. The instrument and drum map loops both add 0 to 46 to
// it, giving notes 35 to 81, so the two files describe the same set of notes.
constexpr int32 kFirstDrumNote = 35;

// One row of the controller set. The status decides which of the other fields reach the file: a
// control change row uses number and ignores bytes, and the other rows do the reverse.
struct Controller {
    const char* name;
    // MIDI status byte with the channel bits at zero: 176 is control change, 208 is channel
    // pressure and 224 is pitch bend.
    int32 status;
    // Meaningful for control change rows only; the pitch bend and channel pressure rows hold 0
    // here and it is not written.
    int32 number;
    // Count of data bytes after the status byte. Pitch bend needs 2 because its value has 14 bits;
    // channel pressure needs 1.
    int32 bytes;
    // Default value, which has to fit the data bytes: 0 to 127 for one byte, 0 to 16383 for two.
    // Pitch bend uses 8192, the middle of its range, which means no bend; Pan uses 64 for the
    // centre in the same way.
    int32 value;
};
// WriteControllers walks the rows in this order and takes the count from the array itself, so a
// row can be added without changing the loop.
const Controller kControllers[] = {
    {"Modulation", 176, 1, 1, 0},    {"Breath", 176, 2, 1, 0},          {"Volume", 176, 7, 1, 100},
    {"Pan", 176, 10, 1, 64},         {"Expression", 176, 11, 1, 127},   {"Sustain", 176, 64, 1, 0},
    {"Portamento", 176, 65, 1, 0},   {"Sostenuto", 176, 66, 1, 0},      {"Soft", 176, 67, 1, 0},
    {"Resonance", 176, 71, 1, 64},   {"Release", 176, 72, 1, 64},       {"Attack", 176, 73, 1, 64},
    {"Brightness", 176, 74, 1, 64},  {"Reverb", 176, 91, 1, 40},        {"Chorus", 176, 93, 1, 0},
    {"Pitch Bend", 224, 0, 2, 8192}, {"Channel Pressure", 208, 0, 1, 0}};

// Produces two files, the melodic programs first and the percussion notes second. Each pass of a
// loop sets the fields of one entry and closes it with EndLine. The result is false as soon as one
// file fails to write, in which case the percussion file is not started after a failure of the
// first.
bool WriteInstruments(const std::string& db) {
    PropertyList out(LibraryPath(db.c_str(), "GeneralMIDI.qvINST").c_str(), true, false);
    out.AddComment("General MIDI instruments");
    for (int32 program = 0; program < 128; ++program) {
        // Integer division picks the family: program 40 (Violin) gives 5, Strings, and the last
        // program, 127, gives 15, Sound Effects, so the index stays inside kFamilies.
        const int32 family = program / 8;
        out.SetString("name", kPrograms[program]);
        out.SetString("kind", "MIDI");
        out.SetInt("_program", program);
        out.SetString("category", kFamilies[family]);
        // Both results start again from 0 for each program, so a value found for the previous one
        // cannot carry over if the guess leaves them untouched.
        int32 function = 0;
        int32 chord = 0;
        // Only the function and chord values are taken from the name; the category written above
        // comes from the family table instead.
        GuessInstrumentCategory(kPrograms[program], &function, nullptr, &chord);
        out.SetInt("function", function);
        // The key is left out when the value is 0, so an entry without "_chord" stands for zero.
        if (chord != 0)
            out.SetInt("_chord", chord);
        out.SetString("group2", "General MIDI");
        out.EndLine();
    }
    // WriteToFile reports success as 0, which is turned into this function's true or false.
    if (out.WriteToFile() != 0)
        return false;
    PropertyList drums(LibraryPath(db.c_str(), "GeneralMIDIPercussion.qvINST").c_str(), true, false);
    drums.AddComment("General MIDI percussion");
    // 47 entries take the notes from 35 to 81, the range of the General MIDI percussion list. The
    // drum map loop uses the same count, so change both together.
    for (int32 i = 0; i < 47; ++i) {
        drums.SetString("name", GeneralMidiPercussionName(kFirstDrumNote + i));
        drums.SetString("kind", "MIDI");
        // Every percussion entry shares program 0; "_note" is what tells one from another.
        drums.SetInt("_program", 0);
        drums.SetInt("_note", kFirstDrumNote + i);
        drums.SetString("category", "Drums");
        drums.SetInt("function", kFunctionPercussion);
        drums.SetString("group2", "General MIDI Percussion");
        drums.EndLine();
    }
    return drums.WriteToFile() == 0;
}

// Writes one entry for each percussion note, naming it through the same lookup as the percussion
// instruments so that the names agree in both files.
bool WriteDrumMap(const std::string& db) {
    PropertyList out(LibraryPath(db.c_str(), "GeneralMIDI.qvDRUM").c_str(), true, false);
    out.AddComment("Drum map GeneralMIDI");
    for (int32 i = 0; i < 47; ++i) {
        const int32 note = kFirstDrumNote + i;
        out.SetString("name", GeneralMidiPercussionName(note));
        out.SetInt("note", note);
        // The conditional operator binds more loosely than the comparisons, so the whole test
        // selects 1 or 0. Notes 35 to 53 plus 55 and 57 get 1, which makes 21 notes; 54, 56 and 58
        // to 81 get 0.
        out.SetInt("show", note <= 53 || note == 55 || note == 57 ? 1 : 0);
        out.EndLine();
    }
    return out.WriteToFile() == 0;
}

// The file has two parts: a line that names the set, closed by its own EndLine, then the
// controller blocks, closed by a second EndLine after the loop.
bool WriteControllers(const std::string& db) {
    PropertyList out(LibraryPath(db.c_str(), "GeneralMIDI.qvCTRL").c_str(), true, false);
    // The header text is taken from ArticulationDB's constant rather than repeated here, so this
    // file follows any change to it.
    out.AddComment(ArticulationDB::kHeader);
    out.SetString("controllerset", "General MIDI");
    out.EndLine();
    for (const Controller& controller : kControllers) {
        // A new block for each row keeps keys from leaking between rows: "status" and "numbytes"
        // appear only where the row sets them.
        PropertyList block;
        block.SetString("name", controller.name);
        // A control change is identified by its number alone, while other messages need their
        // status and length. Volume gives num 7 and default 100; Pitch Bend gives status 224,
        // numbytes 2 and default 8192.
        if (controller.status == ArticulationDB::kControlChangeStatus) {
            block.SetInt("num", controller.number);
        } else {
            block.SetInt("status", controller.status);
            block.SetInt("numbytes", controller.bytes);
        }
        block.SetInt("default", controller.value);
        out.SetBlock("controller", block);
    }
    out.EndLine();
    return out.WriteToFile() == 0;
}

// Fills in-memory libraries with the standard sets, then copies each entry into a record and saves
// it through ChordDB or ScaleDB. The first failed Save ends the function with false, so a chord
// failure means no scale is saved.
bool WriteHarmony(const std::string& db) {
    MemoryChordLibrary chords;
    chords.AddStandardChords();
    MemoryScaleLibrary scales;
    scales.AddStandardScales();
    // Files from an earlier run are removed before either database object is created, so the new
    // entries are not added to old ones. A missing file is not an error for remove; a real failure
    // throws filesystem_error, which main catches.
    std::filesystem::remove(LibraryPath(db.c_str(), "Chords.qvCHRD"));
    std::filesystem::remove(LibraryPath(db.c_str(), "Scales.qvSCAL"));
    {
        // The enclosing braces end this object's life before the ScaleDB is created, and let the
        // scale half reuse the names library and file.
        ChordDB library(db.c_str());
        const std::string file = LibraryPath(db.c_str(), "Chords.qvCHRD");
        // The loop has no count to rely on: ChordAt returns null past the last entry, and that
        // ends it.
        for (int32 i = 0; chords.ChordAt(i) != nullptr; ++i) {
            auto* record = new Record2();
            // The record gets its own copy, so it does not point into the in-memory library, which
            // is destroyed when this function returns.
            auto* chord = new Chord(*chords.ChordAt(i));
            record->SetName(chord->name);
            record->object = chord;
            record->is_dirty = 1;
            record->taglist = new TagSet();
            // Fixed dates keep the generated file the same on every run.
            record->taglist->Set("creationdate", "2026-01-01");
            record->taglist->Set("creationdatetime", "2026-01-01 00:00:00");
            if (library.Save(record, nullptr, file.c_str(), false) != 0)
                return false;
        }
    }
    ScaleDB library(db.c_str());
    const std::string file = LibraryPath(db.c_str(), "Scales.qvSCAL");
    // Same steps as for the chords, with a null from ScaleAt as the end mark. The date strings are
    // repeated here, so a change to them has to be made in both loops.
    for (int32 i = 0; scales.ScaleAt(i) != nullptr; ++i) {
        auto* record = new Record2();
        auto* scale = new Scale(*scales.ScaleAt(i));
        record->SetName(scale->name);
        record->object = scale;
        record->is_dirty = 1;
        record->taglist = new TagSet();
        record->taglist->Set("creationdate", "2026-01-01");
        record->taglist->Set("creationdatetime", "2026-01-01 00:00:00");
        if (library.Save(record, nullptr, file.c_str(), false) != 0)
            return false;
    }
    return true;
}
} // namespace

// Checks the arguments, prepares the folders, then runs the writers; each stage returns its own
// status early, so nothing is written until both folders are ready.
int main(int argc, char** argv) {
    ToolArguments arguments("gmgen",
                            "usage: gmgen DIR\n"
                            "writes the shipped library files into DIR/DB (DIR is made when its parent "
                            "folder exists)\n",
                            argc, argv);
    // Help is answered before the operand is looked at, so asking for it does not require a
    // folder.
    if (arguments.WantsHelp())
        return arguments.Help();
    const char* folder = arguments.SingleOperand("folder");
    if (folder == nullptr)
        return arguments.ErrorStatus();
    if (arguments.PrepareOutputFolder(folder) != ToolArguments::kDone)
        return ToolArguments::kFailed;
    // The library folder lies inside the folder given by the user, so the outer one has to be
    // prepared first.
    const std::string db = LibraryPath(folder, kLibraryFolder);
    if (arguments.PrepareOutputFolder(db) != ToolArguments::kDone)
        return ToolArguments::kFailed;
    try {
        // The || chain stops at the first writer that returns false. Files finished by earlier
        // writers stay on disk, and the later ones are not attempted.
        if (!WriteHarmony(db) || !WriteInstruments(db) || !WriteDrumMap(db) || !WriteControllers(db))
            return arguments.Fail("cannot write the files in %s", db.c_str());
    } catch (const std::filesystem::filesystem_error& error) {
        // Reached when a file system call throws, such as remove in WriteHarmony; what() adds the
        // cause, which the plain failure message above cannot give.
        return arguments.Fail("cannot write the files in %s: %s", db.c_str(), error.what());
    }
    return ToolArguments::kDone;
}
