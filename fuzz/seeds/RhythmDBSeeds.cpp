/*
 * Builds rhythms as phrase definitions, has the library write them as text, and seeds the files.
 * One file holds two rhythms, the other a rhythm without notes. The definitions belong to the seed
 * function from creation to deletion, and the records only borrow them.
 */
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "fuzz/FuzzSeeds.h"

#include <string>

namespace {

// A file as the library writes it: the header, then one line per rhythm.
std::string RhythmFile(RhythmDB& library, std::initializer_list<PhraseDefinition*> definitions) {
    PropertyList out;
    library.WriteHeader(&out);
    for (PhraseDefinition* definition : definitions) {
        Record2 record;
        record.object = definition;
        record.taglist = TagSetParse("creationdate=\"2020-01-02\"; @groove");
        library.WriteRecord(&record, &out);
        out.EndLine();
        // Lets go of the definition before the record is destroyed, since the caller deletes it
        // later.
        record.object = nullptr;
    }
    return std::string(out.Text(), size_t(out.TextLength()));
}

// Makes one note per start, all of length 64 and the same pitch, and returns a definition the
// caller must delete. An empty list of starts gives a rhythm with a length but no notes.
PhraseDefinition* Rhythm(const char* name, int32 length, std::initializer_list<int32> starts, int8 octave) {
    auto* definition = new PhraseDefinition();
    definition->name.SetTo(name);
    definition->length = length;
    definition->flags = RhythmDB::kRhythmFlag;
    int8 level = -1;
    for (const int32 start : starts) {
        PhraseNote note;
        note.startbeat = start;
        note.notelength = 64;
        note.level = level;
        note.octaveoffset = octave;
        note.pitch = RhythmDB::kRhythmPitch;
        // Levels run -1, -2, -3 and then start again at -1, so the four notes of "Straight
        // Eighths" get -1, -2, -3, -1.
        level = level == -3 ? int8(-1) : int8(level - 1);
        definition->AddNote(note);
    }
    return definition;
}

} // namespace

VELLATONE_FUZZ_SEEDS(RhythmDB) {
    RhythmDB library(nullptr, nullptr);
    PhraseDefinition* straight = Rhythm("Straight Eighths", 512, {0, 128, 256, 384}, 0);
    // The quotes in the name, and the line break in the explanation below, have to survive in a
    // format that gives each rhythm one line.
    PhraseDefinition* shifted = Rhythm("Octave \"Jump\"", 1024, {0, 300, 700}, -1);
    shifted->explanation.SetTo("Added 2015-03-12 14:22:05\nby hand");
    PhraseDefinition* empty = Rhythm("Silence", 256, {}, 0);
    seeds.Add("two", RhythmFile(library, {straight, shifted}));
    seeds.Add("empty", RhythmFile(library, {empty}));
    delete straight;
    delete shifted;
    delete empty;
}
