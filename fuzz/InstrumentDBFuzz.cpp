// Instrument library files: every record line the library accepts is written and read again, and a
// second round gives the same instrument as the first (the writer's form is a fixed point).
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/QuietInstrumentSources.h"

#include <cstring>
#include <memory>

namespace {

constexpr size_t kMaxInput = 1 << 16;
constexpr int32 kMaxLines = 4096;

bool SameInstrument(const Instrument& a, const Instrument& b) {
    return a.name == b.name && a.category == b.category && a.function == b.function && a.chord == b.chord &&
           a.program == b.program && a.bank_msb == b.bank_msb && a.bank_lsb == b.bank_lsb &&
           a.kind == b.kind && a.file == b.file && a.chunk == b.chunk && a.chunk_channel == b.chunk_channel &&
           a.send_bank_select == b.send_bank_select;
}

// Writes the record and reads the line back into a new record of the library; null when it is refused.
std::unique_ptr<Record2> WriteAndRead(InstrumentDB& library, Record2& record) {
    library.preamble_written = 1;
    auto reread = std::make_unique<Record2>();
    if (!RewriteLibraryRecord(library, &record, reread.get()))
        return nullptr;
    return reread;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (data == nullptr || size > kMaxInput)
        return 0;
    static QuietInstrumentSources sources;
    // Each input is a library of its own: the folder table of an earlier one must not fill up and refuse
    // this one's folders.
    sources.folders.clear();
    InstrumentSources::SetCurrent(&sources);
    InstrumentDB library(nullptr);
    ForEachLibraryLine(data, size, kMaxLines, [&](PropertyList& line) {
        Record2 record;
        if (library.ReadRecord(&record, &line) == 0) {
            FUZZ_CHECK(record.object != nullptr);
            FUZZ_CHECK(std::strlen(record.name) < size_t(kRecordNameSize));
            std::unique_ptr<Record2> first = WriteAndRead(library, record);
            FUZZ_CHECK(first != nullptr);
            std::unique_ptr<Record2> second = WriteAndRead(library, *first);
            FUZZ_CHECK(second != nullptr);
            FUZZ_CHECK(SameInstrument(*InstrumentDB::InstrumentOf(first.get()),
                                      *InstrumentDB::InstrumentOf(second.get())));
            library.DeleteObject(first.get());
            library.DeleteObject(second.get());
        }
        library.DeleteObject(&record);
    });
    InstrumentSources::SetCurrent(nullptr);
    return 0;
}
