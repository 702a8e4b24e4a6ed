// Controller and articulation files: what the library reads it writes so that a second library reads
// the same sets, controllers and articulations, and a third reading of that text changes nothing.
#include "BaseClasses/Libraries/ArticulationDB.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "fuzz/FuzzSupport.h"

#include <memory>
#include <string>

namespace {

constexpr size_t kMaxInput = 1 << 16;
// Lines skipped as comments or blanks count towards this too, since the loop counts each pass and
// not each record.
constexpr int32 kMaxLines = 4096;

// Reads the text line by line as the loader does; the records are appended to the library.
void ReadLines(ArticulationDB& library, const char* text, const char* end) {
    PropertyList file(text, end);
    // Reading stops at the end of the range, at a zero byte or after kMaxLines passes, whichever
    // comes first.
    for (int32 lines = 0; lines < kMaxLines && file.cursor < file.TextEnd() && *file.cursor != 0; ++lines) {
        if (*file.cursor != '#' && *file.cursor != '\r' && *file.cursor != '\n') {
            PropertyList line(file, false);
            // The record is allocated before its line is parsed: result 0 hands it to the library,
            // any other result has it freed here.
            auto* record = new Record2();
            const int32 result = library.ReadRecord(record, &line);
            if (result == 0) {
                library.InsertRecord(record);
            } else {
                // DeleteObject takes the record, so it has to run before the record itself is
                // deleted. A result of -1 then ends the whole reading, while other failures drop
                // just this line.
                library.DeleteObject(record);
                delete record;
                if (result == -1)
                    break;
            }
        }
        if (file.NextLine() != 0)
            break;
    }
}

// The library's records as one file.
std::string WriteAll(ArticulationDB& library) {
    PropertyList out;
    library.WriteHeader(&out);
    library.preamble_written = 0;
    for (int32 i = 0; i < library.CountRecords(); ++i) {
        library.WriteRecord(library.RecordAt(i), &out);
        out.EndLine();
    }
    // The length is passed explicitly, so the string's size comes from TextLength and not from a
    // search for a terminating zero.
    return std::string(out.Text(), size_t(out.TextLength()));
}

// Flattens the library to one string, so a single comparison covers everything. An articulation
// named A with hashes 1 and 2 and switch 3 gives "A|1|2|3;". Entries keep list order, so a
// reordering alone makes two summaries differ.
std::string Summary(const ArticulationDB& library) {
    std::string summary;
    for (int32 i = 0; i < library.CountRecords(); ++i) {
        const auto* articulation = static_cast<const Articulation*>(library.RecordAt(i)->object);
        summary += std::string(articulation->name.Text()) + "|" +
                   std::to_string(articulation->controller_set_hash) + "|" +
                   std::to_string(articulation->articulation_set_hash) + "|" +
                   std::to_string(articulation->packed_switch) + ";";
    }
    for (int32 i = 0; i < library.controllers.CountItems(); ++i) {
        const ControllerDefinition* controller = library.controllers.ItemAt(i);
        summary += std::string(controller->name.Text()) + "|" + std::to_string(controller->number) + "|" +
                   std::to_string(controller->status) + "|" + std::to_string(controller->default_value) + ";";
    }
    return summary;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An input of exactly 65,536 bytes is still read.
    if (data == nullptr || size > kMaxInput)
        return 0;
    PropertyList file;
    if (file.SetToFileBytes(data, size) != 0)
        return 0;
    ArticulationDB first(nullptr);
    ReadLines(first, file.Text(), file.TextEnd());
    for (int32 i = 0; i < first.CountRecords(); ++i)
        FUZZ_CHECK(first.RecordAt(i)->object != nullptr);
    const std::string written = WriteAll(first);
    ArticulationDB second(nullptr);
    ReadLines(second, written.data(), written.data() + written.size());
    // Between the first two libraries the record counts must match. Field values are compared from
    // the second reading on, when both sides come from text that WriteAll produced.
    FUZZ_CHECK(second.CountRecords() == first.CountRecords());
    const std::string again = WriteAll(second);
    ArticulationDB third(nullptr);
    ReadLines(third, again.data(), again.data() + again.size());
    FUZZ_CHECK(Summary(third) == Summary(second));
    return 0;
}
