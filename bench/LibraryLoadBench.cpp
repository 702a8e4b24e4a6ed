// Loading a library of 10 000 records in 500 files (20 record lines each), as a kind reads them: the tag
// set of each line, its name, and a note list. Goal: under 100 ms.

#include <benchmark/benchmark.h>

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "CORVEX/UtilityKit/CxString.h"

namespace {

// The product of the two counts, 500 * 20 = 10 000, is the record count that each load is checked
// against.
constexpr int kFiles = 500;
constexpr int kRecordsPerFile = 20;

class NamedLibrary : public Database2 {
public:
    int32 ReadRecord(Record2* record, PropertyList* line) override {
        // The base class reads the line first; a result other than 0 goes straight back to the
        // caller, and neither name nor notes are taken from that line.
        const int32 result = Database2::ReadRecord(record, line);
        if (result != 0)
            return result;
        char name[kRecordNameSize];
        if (line->GetString("name", name, 0) == 0)
            record->SetName(name);
        int32 note = 0;
        // The index runs up until GetInt returns something other than 0, so a line may hold any
        // number of notes, even none. A line with the notes 2, 6, 9 and 13 adds 30.
        for (int32 i = 0; line->GetInt("notes", &note, i) == 0; ++i)
            notes += note;
        return 0;
    }
    // Sum over the records read so far. The benchmark hands it to DoNotOptimize, so the reading of
    // the notes has a result that is used.
    int64 notes = 0;
};

// The library folder, written once with the library writer and removed at exit.
class LibraryFolder {
public:
    LibraryFolder() {
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        // If it fails, mPath stays empty and the destructor removes nothing.
        char pattern[] = "/tmp/vellatone-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return;
        mPath = pattern;
        for (int f = 0; f < kFiles; ++f) {
            // The ending must match the pattern given to LoadAll, or the files are not found.
            const std::string path = mPath + "/Lib" + std::to_string(f) + ".qvBNCH";
            PropertyList out(path.c_str(), true, false);
            out.AddComment("This is a library file.");
            out.AddComment("name, group, notes, tags");
            for (int r = 0; r < kRecordsPerFile; ++r) {
                const CxString name("Record %d-%d", f, r);
                const CxString group("Group%d/Sub%d", f % 17, r % 3);
                out.SetString("name", name.Text());
                out.SetString("group", group.Text());
                // The notes are shifted by the record's place in its file: record 2 sets 2, 6, 9
                // and 13, under one key.
                for (int n : {0, 4, 7, 11})
                    out.SetInt("notes", n + r);
                out.SetString("creationdate", "2024-02-03");
                out.SetString("author", "Bench");
                out.AddText("@live; @rock; ");
                out.EndLine();
            }
        }
    }
    ~LibraryFolder() {
        // FTW_DEPTH visits the contents before their folder, since remove() fails on a folder that
        // is not empty. FTW_PHYS keeps the walk from following symbolic links.
        if (!mPath.empty())
            ::nftw(
                mPath.c_str(),
                [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
                FTW_DEPTH | FTW_PHYS);
    }
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};

void BM_LoadLibrary10000Records500Files(benchmark::State& state) {
    // The benchmark library may call this function several times to settle the iteration count;
    // being static, the folder is written on the first call only, outside the timed loop.
    static LibraryFolder folder;
    for (auto _ : state) {
        auto library = std::make_unique<NamedLibrary>();
        library->LoadAll(folder.Path().c_str(), "*.qvBNCH", 0);
        benchmark::DoNotOptimize(library->notes);
        // Only the loading is measured; the library's clean-up is not.
        state.PauseTiming();
        // The result is kept in a local because the library is gone by the time it is checked.
        const bool complete = library->CountRecords() == kFiles * kRecordsPerFile;
        library.reset();
        state.ResumeTiming();
        if (!complete) {
            state.SkipWithError("wrong record count");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles * kRecordsPerFile);
}

} // namespace

BENCHMARK(BM_LoadLibrary10000Records500Files)->Unit(benchmark::kMillisecond);
