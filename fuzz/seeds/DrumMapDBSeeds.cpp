/*
 * Writes one line per percussion note, then adds a text of comments only and one with a very long
 * name.
 */
#include "BaseClasses/Libraries/DrumMapDB.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "fuzz/FuzzSeeds.h"

#include <string>

VELLATONE_FUZZ_SEEDS(DrumMapDB) {
    // Written as the shipped General MIDI drum map is written.
    PropertyList out;
    out.AddComment("Drum map");
    for (int32 note = DrumMapDB::kFirstPercussionNote; note <= DrumMapDB::kLastPercussionNote; ++note) {
        out.SetString("name", GeneralMidiPercussionName(note));
        out.SetInt("note", note);
        // Notes up to 53 are shown, those from 54 on are hidden.
        out.SetInt("show", note <= 53 ? 1 : 0);
        out.EndLine();
    }
    seeds.Add("general-midi", std::string(out.Text(), size_t(out.TextLength())));
    seeds.Add("comments-only", std::string("# a\r\n# b\r\n"));
    // The second line has no name.
    seeds.Add("long-name", "name=\"" + std::string(200, 'x') + "\"; note=36; \r\nnote=38; show=0; \r\n");
}
