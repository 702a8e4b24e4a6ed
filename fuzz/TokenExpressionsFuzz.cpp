// Expressions typed into the library browsers' option and search fields, expanded for records with and
// without tags in both modes: results stay within their buffer and are the same every time.
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "BaseClasses/Libraries/TokenExpressions.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (data == nullptr || size > 4096)
        return 0;
    // Supplies the terminator the input lacks; a zero byte inside the input ends the expression
    // early.
    const std::string expression(reinterpret_cast<const char*>(data), size);
    // Built on the first call and kept for the whole run, so a change that an expansion made to a
    // record would carry over to later inputs.
    static Database2* library = [] {
        auto* made = new Database2();
        auto* tagged = new Record2();
        // Both names contain expression characters themselves, so these can come from the record
        // as well as from the typed text.
        tagged->SetName("Ballad {group}");
        tagged->taglist = TagSetParse("genre=pop; @live; empty=; n=12");
        tagged->physical_or_virtual_group_id = made->FindOrAddGroup("Pop\\Slow");
        tagged->file_id = made->FindOrAddFile("/lib/Pop.qvPHRS");
        made->InsertRecord(tagged);
        auto* bare = new Record2();
        bare->SetName("(5>3)");
        made->InsertRecord(bare);
        return made;
    }();
    char first[kExpandBufferSize + 1];
    char second[kExpandBufferSize + 1];
    // One guard byte past the size ExpandTokens may fill: any other value there afterwards means a
    // write beyond the buffer.
    first[kExpandBufferSize] = second[kExpandBufferSize] = 'x';
    for (int32 i = 0; i < library->CountRecords(); ++i) {
        for (const bool condition : {false, true}) {
            ExpandTokens(library, library->RecordAt(i), expression.c_str(), first, condition, 0);
            ExpandTokens(library, library->RecordAt(i), expression.c_str(), second, condition, 0);
            // The terminator is looked for first, so strcmp runs only when first ends inside its
            // buffer, and it stops there at the latest.
            if (std::memchr(first, 0, kExpandBufferSize) == nullptr || first[kExpandBufferSize] != 'x' ||
                std::strcmp(first, second) != 0)
                std::abort();
        }
    }
    return 0;
}
