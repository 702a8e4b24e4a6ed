/*
 * Parses a short hand-written library line by line into records, writes them out again through the
 * same library object and adds the result as one seed. A second seed is raw text that goes in
 * without passing through the parser.
 */
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "fuzz/FuzzSeeds.h"

#include <string>

VELLATONE_FUZZ_SEEDS(ArticulationDB) {
    // A library read from a hand-written file and written again by the library's writer.
    const char* text =
        "controllerset=\"Strings\"; \r\n"
        "controller={name=\"Dynamics\"; num=1; default=64; },{name=\"Bend\"; status=224; numbytes=2; "
        "default=8192; }; \r\n"
        "group=\"Bows\"; articulation=\"Legato\"; keyswitch=C3; keyvelocity=90; \r\n"
        "group=\"Plucks\"; articulation=\"Pizzicato\"; ctrl=32; ctrlval=5; @fast; \r\n"
        "controllerset=\"Brass\"; \r\n"
        "group=\"Mutes\"; articulation=\"Harmon\"; keyswitch=\"D#1\"; \r\n";
    ArticulationDB library(nullptr);
    PropertyList file(text, nullptr);
    while (file.cursor < file.TextEnd() && *file.cursor != 0) {
        PropertyList line(file, false);
        auto* record = new Record2();
        // Only a record that reads with 0 goes into the library. A refused one was never inserted,
        // so it is released here, with DeleteObject called while the record still exists.
        if (library.ReadRecord(record, &line) == 0) {
            library.InsertRecord(record);
        } else {
            library.DeleteObject(record);
            delete record;
        }
        if (file.NextLine() != 0)
            break;
    }
    PropertyList out;
    library.WriteHeader(&out);
    for (int32 i = 0; i < library.CountRecords(); ++i) {
        library.WriteRecord(library.RecordAt(i), &out);
        out.EndLine();
    }
    seeds.Add("two-sets", std::string(out.Text(), size_t(out.TextLength())));
    // The middle line names a group but no articulation, between two complete lines of the same
    // group.
    seeds.Add(
        "stops",
        std::string(
            "group=\"A\"; articulation=\"x\"; \r\ngroup=\"A\"; \r\ngroup=\"A\"; articulation=\"y\"; \r\n"));
}
