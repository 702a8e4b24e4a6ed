// Phrase library files: every record line the phrase library accepts is written, and the written line
// reads back as a phrase that is written as the same line (files read and saved keep their bytes). Saved
// alone as the library saves a file (its header, then the line), the record is read from the file again
// under its own name.
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t kMaxInput = 1 << 16;
constexpr int32 kMaxLines = 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (data == nullptr || size > kMaxInput)
        return 0;
    static GeneratorRegistry* registry = [] {
        auto* built = new GeneratorRegistry();
        BuildGeneratorRegistry(*built);
        return built;
    }();
    static PhraseDB* library = new PhraseDB(nullptr, nullptr, registry);
    PhraseLibraryLookup::SetCurrent(library);
    ForEachLibraryLine(data, size, kMaxLines, [&](PropertyList& line) {
        Record2 record;
        if (library->ReadRecord(&record, &line) == 0) {
            const std::string written = WrittenLibraryLine(*library, &record);
            PropertyList again(written.data(), written.data() + written.size());
            Record2 reread;
            FUZZ_CHECK(library->ReadRecord(&reread, &again) == 0);
            const bool stable = WrittenLibraryLine(*library, &reread) == written;
            library->DeleteObject(&reread);
            FUZZ_CHECK(stable);

            PropertyList file;
            library->WriteHeader(&file);
            const std::string saved = std::string(file.Text(), size_t(file.TextLength())) + written;
            int32 names = 0;
            ForEachLibraryLine(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(), 2,
                               [&](PropertyList& line) {
                                   Record2 loaded;
                                   FUZZ_CHECK(library->ReadRecord(&loaded, &line) == 0);
                                   FUZZ_CHECK(std::strcmp(loaded.name, record.name) == 0);
                                   library->DeleteObject(&loaded);
                                   ++names;
                               });
            if (names != 1)
                std::fprintf(stderr, "saved alone, %d records read back:\n%s", int(names), saved.c_str());
            FUZZ_CHECK(names == 1);
        }
        library->DeleteObject(&record);
    });
    return 0;
}
