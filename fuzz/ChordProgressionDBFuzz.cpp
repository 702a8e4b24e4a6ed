// Chord progression library files: every record line the library accepts is written and read again, reads
// back with the same number of chords and lengths, writes as the same line again, and keeps every pair of
// it among the record's tags. Loaded as a library file, every record is found again by its name in the
// group its tags name.
#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/ChordProgression/ChordProgressionDB.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxInput = 1 << 16;
constexpr int32 kMaxLines = 4096;

bool SameLengths(const ChordProgression& a, const ChordProgression& b) {
    if (a.CountChords() != b.CountChords())
        return false;
    // Lengths are written only when the first chord has one.
    if (a.CountChords() == 0 || a.ChordAt(0)->length <= 0)
        return true;
    for (int32 i = 0; i < a.CountChords(); ++i) {
        if (a.ChordAt(i)->length != b.ChordAt(i)->length)
            return false;
    }
    return true;
}

// The keys of a record line, in order, as the list's own pair walk finds them.
std::vector<std::string> KeysOf(const std::string& text) {
    PropertyList line(text.data(), text.data() + text.size());
    std::vector<std::string> keys;
    const char* p = line.CurrentLine();
    const char* end = line.CurrentLineEnd();
    while (p != nullptr && p < end) {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
        if (p >= end || *p == '\r' || *p == '\n')
            break;
        const char* keyEnd = p;
        while (keyEnd < end && *keyEnd != '=' && *keyEnd != ';' && *keyEnd != ' ')
            ++keyEnd;
        keys.emplace_back(p, keyEnd);
        const char* next = line.SkipPair(p);
        if (next == nullptr || next <= p)
            break;
        p = next < end && *next == ';' ? next + 1 : next;
    }
    return keys;
}

// A line the library wrote reads back with every pair of it among the record's tags (but the chord list
// and the two columns the reader leaves out on purpose): nothing behind the chord list is lost on the next
// start.
bool KeepsEveryPair(ChordProgressionDB& library, Record2* record) {
    const std::string written = WrittenLibraryLine(library, record);
    PropertyList line(written.data(), written.data() + written.size());
    Record2 reread;
    bool kept = library.ReadRecord(&reread, &line) == 0 && reread.taglist != nullptr;
    for (const std::string& key : kept ? KeysOf(written) : std::vector<std::string>()) {
        if (key != "chords" && key != "chordcount" && key != "complexity" &&
            !reread.taglist->Has(key.c_str())) {
            std::fprintf(stderr, "lost \"%s\" of %s", key.c_str(), written.c_str());
            kept = false;
        }
    }
    library.DeleteObject(&reread);
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (data == nullptr || size > kMaxInput)
        return 0;
    static StandardHarmonyLibraries* libraries = new StandardHarmonyLibraries();
    static ChordProgressionDB* library = new ChordProgressionDB(nullptr);
    (void)libraries;
    ForEachLibraryLine(data, size, kMaxLines, [&](PropertyList& line) {
        Record2 record;
        if (library->ReadRecord(&record, &line) == 0) {
            const auto* progression = static_cast<const ChordProgression*>(record.object);
            FUZZ_CHECK(progression != nullptr);
            char column[256];
            for (const char* key :
                 {"progkind", "chordcount", "length", "namewithlength", "complexity", "chordlist"})
                FUZZ_CHECK(library->ColumnValue(&record, key, column, int32(sizeof(column))));
            Record2 reread;
            FUZZ_CHECK(RewriteLibraryRecord(*library, &record, &reread));
            FUZZ_CHECK(SameLengths(*progression, *static_cast<const ChordProgression*>(reread.object)));
            FUZZ_CHECK(KeepsEveryPair(*library, &reread));
            library->DeleteObject(&reread);
        }
        library->DeleteObject(&record);
    });

    const std::string folder = FuzzScratchFolder() + "/Progressions";
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directory(folder, error);
    FuzzWriteFile(folder + "/Fuzz.qvCHPR", data, size);
    ChordProgressionDB loaded(folder.c_str());
    for (int32 i = 0; i < loaded.CountRecords() && i < kMaxLines; ++i) {
        const Record2* record = loaded.RecordAt(i);
        CxString group;
        if (record->taglist == nullptr || !record->taglist->GetValue("group2", group))
            continue;
        FUZZ_CHECK(loaded.FindByName(record->name, group.Text()) != nullptr);
    }
    return 0;
}
