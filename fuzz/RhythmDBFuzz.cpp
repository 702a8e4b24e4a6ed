// Rhythm library files: every record line the rhythm library accepts is written and read again, and reads
// back with the same name, length and notes.
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>

namespace {

constexpr size_t kMaxInput = 1 << 16;
constexpr int32 kMaxLines = 4096;

bool SameRhythm(const PhraseDefinition& a, const PhraseDefinition& b) {
    // Equal note counts are settled here, so the loop below can use one index for both phrases.
    if (std::strcmp(a.name.Text(), b.name.Text()) != 0 || a.length != b.length ||
        std::strcmp(a.explanation.Text(), b.explanation.Text()) != 0 || a.CountNotes() != b.CountNotes())
        return false;
    for (int32 i = 0; i < a.CountNotes(); ++i) {
        const PhraseNote& x = a.NoteAt(i);
        const PhraseNote& y = b.NoteAt(i);
        // These five fields decide; the noteflags of a note are not compared.
        if (x.startbeat != y.startbeat || x.notelength != y.notelength || x.level != y.level ||
            x.octaveoffset != y.octaveoffset || x.pitch != y.pitch)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (data == nullptr || size > kMaxInput)
        return 0;
    // Built on the first input that gets this far and kept for the whole run, so every later input
    // uses the same library and each record has to be handed back below.
    static RhythmDB* library = new RhythmDB(nullptr, nullptr);
    ForEachLibraryLine(data, size, kMaxLines, [&](PropertyList& line) {
        Record2 record;
        if (library->ReadRecord(&record, &line) == 0) {
            Record2 reread;
            FUZZ_CHECK(RewriteLibraryRecord(*library, &record, &reread));
            const bool same = SameRhythm(*static_cast<PhraseDefinition*>(record.object),
                                         *static_cast<PhraseDefinition*>(reread.object));
            // The comparison reads through reread.object, so its result is taken before the record
            // is given up and checked only afterwards.
            library->DeleteObject(&reread);
            FUZZ_CHECK(same);
        }
        // Runs for refused lines too, so whatever ReadRecord had put into the record before
        // refusing is also handed back.
        library->DeleteObject(&record);
    });
    return 0;
}
