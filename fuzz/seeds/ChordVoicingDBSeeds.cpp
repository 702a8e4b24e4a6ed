/*
 * Writes three voicing strings through the library into one text, ranging from several groups to
 * none after the @.
 */
#include "BaseClasses/Libraries/ChordVoicingDB.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "fuzz/FuzzSeeds.h"

#include <initializer_list>
#include <string>

VELLATONE_FUZZ_SEEDS(ChordVoicingDB) {
    ChordVoicingDB library(nullptr);
    PropertyList out;
    library.WriteHeader(&out);
    for (const char* voicing : {"1ST INV@1;0;0$1;0;0;0$+7:1;0;0;0", "Bare@", "Drop@0;-1,0;0;0"}) {
        Record2 record;
        record.object = new CxString(voicing);
        record.taglist = TagSetParse("creationdate=\"2020-01-02\"; @mine");
        library.WriteRecord(&record, &out);
        out.EndLine();
        // The CxString was allocated for this record alone and is released as soon as its line is
        // written.
        library.DeleteObject(&record);
    }
    seeds.Add("voicings", std::string(out.Text(), size_t(out.TextLength())));
}
