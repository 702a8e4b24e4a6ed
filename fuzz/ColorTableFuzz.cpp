// A colour table from a theme: whole 12-byte records are applied, a trailing partial one ignored; what was
// imported exports again and reads back to the same table.
#include "Duolith/Colors/ColorManager.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1u << 16)
        return 0;
    const int32 count = int32(size);
    ColorManager manager;
    manager.BuildScheme();
    if (manager.ImportTable(data, count, (size & 1) != 0) != count / 12)
        std::abort();
    const std::vector<uint8> table = manager.ExportTable();
    ColorManager again;
    again.BuildScheme();
    again.ImportTable(table.data(), int32(table.size()), false);
    if (again.ExportTable() != table)
        std::abort();
    return 0;
}
