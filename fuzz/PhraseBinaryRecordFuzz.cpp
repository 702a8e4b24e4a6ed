// One-record binary phrase files (after their marker): a record the phrase library accepts is written, and
// the written bytes read back as a record with the same tags that is written as the same bytes.
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string TagText(const TagSet& tags) {
    std::vector<char> text(size_t(4096 + 128 * tags.CountEntries() + tags.TextLength()), 0);
    tags.Format(text.data(), int32(text.size()));
    return text.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (data == nullptr || size > (1 << 16))
        return 0;
    static GeneratorRegistry* registry = [] {
        auto* built = new GeneratorRegistry();
        BuildGeneratorRegistry(*built);
        return built;
    }();
    static PhraseDB* library = new PhraseDB(nullptr, nullptr, registry);
    PhraseLibraryLookup::SetCurrent(library);
    const std::vector<uint8> bytes(data, data + size);
    CxBuffer in(bytes.data(), int32(bytes.size()));
    Record2 record;
    if (library->ReadBinaryRecord(&record, &in) != 0) {
        FUZZ_CHECK(record.object == nullptr);
        return 0;
    }
    CxBuffer out;
    library->WriteBinaryRecord(&record, &out);
    CxBuffer again(out.buffer, out.offset);
    Record2 reread;
    FUZZ_CHECK(library->ReadBinaryRecord(&reread, &again) == 0);
    CxBuffer rewritten;
    library->WriteBinaryRecord(&reread, &rewritten);
    const bool stable = rewritten.offset == out.offset &&
                        std::memcmp(rewritten.buffer, out.buffer, size_t(out.offset)) == 0 &&
                        TagText(*record.taglist) == TagText(*reread.taglist);
    library->DeleteObject(&record);
    library->DeleteObject(&reread);
    FUZZ_CHECK(stable);
    return 0;
}
