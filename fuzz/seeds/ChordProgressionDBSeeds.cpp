/*
 * Produces chord progression database texts, two written by the library itself and one typed out
 * by hand. Progression builds a named list of chords that share one length, and ProgressionFile
 * writes the header and a tagged line for it.
 */
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionDB.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "fuzz/FuzzSeeds.h"

#include <initializer_list>
#include <string>

namespace {

// The caller gets a heap object that must be released; here ProgressionFile does so. A length of 0
// is passed on unchanged to the chords.
ChordProgression* Progression(const char* name, std::initializer_list<const char*> chords, int32 length) {
    auto* progression = new ChordProgression();
    progression->SetName(name);
    for (const char* text : chords) {
        Chord chord = Chord::ChordFromText(text);
        chord.length = length;
        progression->AddChord(chord);
    }
    return progression;
}

// A file as the library writes it: the header, then one line per progression.
std::string ProgressionFile(ChordProgressionDB& library,
                            std::initializer_list<ChordProgression*> progressions) {
    PropertyList out;
    library.WriteHeader(&out);
    for (ChordProgression* progression : progressions) {
        Record2 record;
        record.object = progression;
        record.taglist = TagSetParse("group2=Pop; creationdate=\"2020-01-02\"");
        library.WriteRecord(&record, &out);
        out.EndLine();
        // Releases the progression once its line is written, so the pointers passed in cannot be
        // used after the call.
        library.DeleteObject(&record);
    }
    return std::string(out.Text(), size_t(out.TextLength()));
}

} // namespace

VELLATONE_FUZZ_SEEDS(ChordProgressionDB) {
    StandardHarmonyLibraries libraries;
    ChordProgressionDB library(nullptr);
    seeds.Add("degrees", ProgressionFile(library, {Progression("Pop", {"I", "V", "VIm", "IV"}, 1024),
                                                   Progression("Minor", {"Im", "IVm", "V7"}, 0)}));
    seeds.Add("letters", ProgressionFile(library, {Progression("Blues", {"C7", "F7", "G7"}, 512)}));
    // The chords share one property, joined by " - ".
    seeds.Add("joined",
              std::string("#Chord Progression Database\r\nname=\"*\"; chords=\"I - V - bVII - IV\"; \r\n"));
}
