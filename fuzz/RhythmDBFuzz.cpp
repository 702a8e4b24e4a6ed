// Rhythm library files: every record line the rhythm library accepts is written and read again, and reads
// back with the same name, length and notes.
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kMaxInput = 1 << 16;
constexpr int32 kMaxLines = 4096;

bool SameRhythm(const PhraseDefinition& a, const PhraseDefinition& b) {
    if (std::strcmp(a.name.Text(), b.name.Text()) != 0 || a.length != b.length ||
        std::strcmp(a.explanation.Text(), b.explanation.Text()) != 0 || a.CountNotes() != b.CountNotes())
        return false;
    for (int32 i = 0; i < a.CountNotes(); ++i) {
        const PhraseNote& x = a.NoteAt(i);
        const PhraseNote& y = b.NoteAt(i);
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
    static RhythmDB* library = new RhythmDB(nullptr, nullptr);
    PropertyList file;
    if (file.SetToFileBytes(data, size) != 0)
        return 0;
    for (int32 lines = 0; lines < kMaxLines && file.cursor < file.TextEnd() && *file.cursor != 0; ++lines) {
        if (*file.cursor != '#' && *file.cursor != '\r' && *file.cursor != '\n') {
            PropertyList line(file, false);
            Record2 record;
            if (library->ReadRecord(&record, &line) == 0) {
                PropertyList out;
                library->WriteRecord(&record, &out);
                out.EndLine();
                PropertyList again(out.Text(), out.TextEnd());
                Record2 reread;
                if (library->ReadRecord(&reread, &again) != 0)
                    std::abort();
                const bool same = SameRhythm(*static_cast<PhraseDefinition*>(record.object),
                                             *static_cast<PhraseDefinition*>(reread.object));
                library->DeleteObject(&reread);
                if (!same)
                    std::abort();
            }
            library->DeleteObject(&record);
        }
        if (file.NextLine() != 0)
            break;
    }
    return 0;
}
